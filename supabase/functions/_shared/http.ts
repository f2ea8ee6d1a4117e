import { type Caller, callerOf } from "./auth.ts";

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

/// The request's JSON object, or nothing when the body is not one (bounded: 32 MiB).
export async function objectBody(request: Request): Promise<Record<string, unknown> | null> {
    const text = await request.text();
    if (text.length > 32 * 1024 * 1024) {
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

/// Whether a text is a UUID (what every row id is): anything else is never sent to the database as an id.
export function isUuid(text: string): boolean {
    return /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i.test(text);
}

/// The start every function the application calls shares: the preflight answer, the signed-in caller and the
/// request's JSON object; or the refusal to send.
export async function callerAndBody(
    request: Request,
    config: { jwtSecret?: string; supabaseUrl?: string; anonKey?: string },
): Promise<Response | { caller: Caller; body: Record<string, unknown> }> {
    if (request.method === "OPTIONS") {
        return new Response("ok", { headers: corsHeaders });
    }
    const caller = await callerOf(request, config);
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
