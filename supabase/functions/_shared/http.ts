import { type Caller, callerOf } from "./auth.ts";
import type { Sql } from "./db.ts";

// Answers and requests as the application's client expects them from the local server: JSON bodies with
// "success", and "error" on a failure; the event stream of an explanation.

export const corsHeaders: Record<string, string> = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Headers": "authorization, x-client-info, apikey, content-type",
};

/// The answer to a browser's preflight request, as the local server gives it.
export const preflightHeaders: Record<string, string> = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
    "Access-Control-Allow-Headers": "authorization, apikey, content-type, x-client-info, prefer, accept, " +
        "accept-profile, content-profile, x-supabase-api-version",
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

/// The body's bytes, read no further than `limit` bytes: null past it (a Content-Length over it is refused before a
/// byte is read).
export async function boundedBytes(request: Request, limit = maxBodyBytes): Promise<Uint8Array | null> {
    const declared = Number(request.headers.get("Content-Length") ?? "0");
    if (Number.isFinite(declared) && declared > limit) {
        await request.body?.cancel();
        return null;
    }
    if (!request.body) {
        return new Uint8Array();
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
    return whole;
}

export { isUuid } from "./auth.ts";

/// The start every function the application calls shares: the preflight answer, the signed-in caller and the
/// request body's bytes (the engine reads them, exactly as the local server does); or the refusal to send.
export async function callerAndBody(
    request: Request,
    config: { jwtSecret?: string; supabaseUrl?: string; anonKey?: string },
    sql: Sql,
): Promise<Response | { caller: Caller; body: Uint8Array }> {
    if (request.method === "OPTIONS") {
        return new Response(null, { status: 204, headers: preflightHeaders });
    }
    const caller = await callerOf(request, config, sql);
    if (!caller) {
        return failure(401, "Not authenticated");
    }
    const body = await boundedBytes(request);
    if (!body) {
        // As the local server refuses a body over its limit.
        return json(413, { code: 413, message: `request body larger than ${maxBodyBytes >> 20} MiB` });
    }
    return { caller, body };
}
