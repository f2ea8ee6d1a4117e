// Who is calling: the user of the session token, checked here (HS256 with the project's JWT secret, and a session
// that has not ended) or, without the secret, by asking the project's auth server. Never the token's word alone.
import type { Sql } from "./db.ts";

/// Whether a text is a UUID (what every row id is): anything else is never sent to the database as an id.
export function isUuid(text: string): boolean {
    return /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i.test(text);
}

/// How long the auth server may take to say who a token belongs to.
const userLookupMs = 5000;

function base64UrlDecode(text: string): Uint8Array<ArrayBuffer> {
    const padded = text.replace(/-/g, "+").replace(/_/g, "/") + "===".slice((text.length + 3) % 4);
    const binary = atob(padded);
    return Uint8Array.from(binary, (c) => c.charCodeAt(0)) as Uint8Array<ArrayBuffer>;
}

export interface Caller {
    userId: string;
}

async function verifiedClaims(token: string, secret: string): Promise<Record<string, unknown> | null> {
    const parts = token.split(".");
    if (parts.length !== 3) {
        return null;
    }
    try {
        const header = JSON.parse(new TextDecoder().decode(base64UrlDecode(parts[0])));
        if (header.alg !== "HS256") {
            return null;
        }
        const key = await crypto.subtle.importKey(
            "raw",
            new TextEncoder().encode(secret),
            { name: "HMAC", hash: "SHA-256" },
            false,
            ["verify"],
        );
        const signed = new TextEncoder().encode(`${parts[0]}.${parts[1]}`);
        if (!(await crypto.subtle.verify("HMAC", key, base64UrlDecode(parts[2]), signed))) {
            return null;
        }
        return JSON.parse(new TextDecoder().decode(base64UrlDecode(parts[1])));
    } catch {
        return null;
    }
}

/// The signed-in user, or null for the anonymous key, an expired or forged token.
export async function callerOf(
    request: Request,
    env: { jwtSecret?: string; supabaseUrl?: string; anonKey?: string },
    sql: Sql,
): Promise<Caller | null> {
    const authorization = request.headers.get("Authorization") ?? "";
    const token = authorization.startsWith("Bearer ") ? authorization.slice(7).trim() : "";
    if (!token) {
        return null;
    }
    if (env.jwtSecret) {
        const claims = await verifiedClaims(token, env.jwtSecret);
        if (!claims || claims.role !== "authenticated" || typeof claims.sub !== "string" || !isUuid(claims.sub)) {
            return null;
        }
        if (typeof claims.exp !== "number" || claims.exp * 1000 <= Date.now()) {
            return null;
        }
        // A signed token outlives its session: signed out, ended by a password change, or its user deleted.
        if (typeof claims.session_id !== "string" || !isUuid(claims.session_id)) {
            return null;
        }
        const [session] = await sql`
            select 1 from auth.sessions where id = ${claims.session_id} and user_id = ${claims.sub}`;
        return session ? { userId: claims.sub } : null;
    }
    if (!env.supabaseUrl) {
        return null;
    }
    try {
        const answer = await fetch(`${env.supabaseUrl}/auth/v1/user`, {
            headers: { Authorization: `Bearer ${token}`, apikey: env.anonKey ?? "" },
            signal: AbortSignal.timeout(userLookupMs),
        });
        if (!answer.ok) {
            await answer.body?.cancel();
            return null;
        }
        const user = await answer.json();
        return typeof user?.id === "string" && isUuid(user.id) ? { userId: user.id } : null;
    } catch {
        return null; // the auth server did not answer in time
    }
}
