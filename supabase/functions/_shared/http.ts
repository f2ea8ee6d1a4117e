import { type Caller, callerOf } from "./auth.ts";
import type { Sql } from "./db.ts";

// Answers and requests as the application's client expects them from the local server: JSON bodies with
// "success", and "error" on a failure; the event stream of an explanation.

export const corsHeaders: Record<string, string> = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Headers": "authorization, x-client-info, apikey, content-type",
};

export function json(status: number, body: unknown): Response {
    return new Response(JSON.stringify(body), {
        status,
        headers: { ...corsHeaders, "Content-Type": "application/json; charset=utf-8" },
    });
}

export function failure(status: number, error: string): Response {
    return json(status, { success: false, error });
}

/// One event of the explanation stream.
export function event(data: Record<string, unknown>): Uint8Array {
    return new TextEncoder().encode(`data: ${JSON.stringify(data)}\n\n`);
}

/// The largest request body a function reads.
export const maxBodyBytes = 32 * 1024 * 1024;

/// How deeply arrays and objects may nest in a request body (as on the local server).
export const maxJsonDepth = 256;

/// Whether no array or object in `text` nests deeper than `limit`: brackets outside strings, counted in one pass
/// before anything is parsed.
export function jsonDepthWithin(text: string, limit = maxJsonDepth): boolean {
    let depth = 0;
    let inString = false;
    for (let i = 0; i < text.length; ++i) {
        const c = text.charCodeAt(i);
        if (inString) {
            if (c === 0x5c) {
                ++i;
            } else if (c === 0x22) {
                inString = false;
            }
        } else if (c === 0x22) {
            inString = true;
        } else if (c === 0x5b || c === 0x7b) {
            if (++depth > limit) {
                return false;
            }
        } else if (c === 0x5d || c === 0x7d) {
            --depth;
        }
    }
    return true;
}

/// The body as text, read no further than `limit` bytes: null past it (a Content-Length over it is refused before
/// a byte is read).
export async function boundedText(request: Request, limit = maxBodyBytes): Promise<string | null> {
    const declared = Number(request.headers.get("Content-Length") ?? "0");
    if (Number.isFinite(declared) && declared > limit) {
        await request.body?.cancel();
        return null;
    }
    if (!request.body) {
        return "";
    }
    const reader = request.body.getReader();
    const pieces: Uint8Array[] = [];
    let size = 0;
    for (;;) {
        const { done, value } = await reader.read();
        if (done) {
            break;
        }
        size += value.byteLength;
        if (size > limit) {
            await reader.cancel();
            return null;
        }
        pieces.push(value);
    }
    const whole = new Uint8Array(size);
    let at = 0;
    for (const piece of pieces) {
        whole.set(piece, at);
        at += piece.byteLength;
    }
    return new TextDecoder().decode(whole);
}

/// The request's JSON object, or nothing when the body is not one, nests too deeply, or is over the limit.
export async function objectBody(request: Request): Promise<Record<string, unknown> | null> {
    const text = await boundedText(request);
    if (text === null || !jsonDepthWithin(text)) {
        return null;
    }
    try {
        const value = JSON.parse(text);
        return value !== null && typeof value === "object" && !Array.isArray(value) ? value : null;
    } catch {
        return null;
    }
}

/// A member that must be text when present: the text, undefined when absent or null, or an error.
export function textMember(object: Record<string, unknown>, key: string): string | undefined | Error {
    const value = object[key];
    if (value === undefined || value === null) {
        return undefined;
    }
    return typeof value === "string" ? value : new Error(`"${key}" must be text.`);
}

export { isUuid } from "./auth.ts";

/// The start every function the application calls shares: the preflight answer, the signed-in caller and the
/// request's JSON object; or the refusal to send.
export async function callerAndBody(
    request: Request,
    config: { jwtSecret?: string; supabaseUrl?: string; anonKey?: string },
    sql: Sql,
): Promise<Response | { caller: Caller; body: Record<string, unknown> }> {
    if (request.method === "OPTIONS") {
        return new Response("ok", { headers: corsHeaders });
    }
    const caller = await callerOf(request, config, sql);
    if (!caller) {
        return failure(401, "Not authenticated");
    }
    const body = await objectBody(request);
    if (!body) {
        return failure(422, "The request body must be a JSON object.");
    }
    return { caller, body };
}

/// Length in UTF-16 code units, as the application counts characters.
export function utf16Length(text: string): number {
    return text.length;
}
