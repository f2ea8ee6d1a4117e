// Signed-in users for the function tests: a row in auth.users with a session, and an HS256 token as the project's
// auth service signs it.
import type { Sql } from "../functions/_shared/db.ts";

export function base64Url(data: Uint8Array | string): string {
    const bytes = typeof data === "string" ? new TextEncoder().encode(data) : data;
    return btoa(String.fromCharCode(...bytes)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/// A token of `claims` signed with `key` (HS256).
export async function hs256Token(key: string, claims: Record<string, unknown>): Promise<string> {
    const head = base64Url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
    const body = base64Url(JSON.stringify(claims));
    const hmac = await crypto.subtle.importKey(
        "raw",
        new TextEncoder().encode(key),
        { name: "HMAC", hash: "SHA-256" },
        false,
        ["sign"],
    );
    const signature = await crypto.subtle.sign("HMAC", hmac, new TextEncoder().encode(`${head}.${body}`));
    return `${head}.${body}.${base64Url(new Uint8Array(signature))}`;
}

/// A new user with `credits` and a session; its id, session and an hour's token signed with `secret`.
export async function signedInUser(
    sql: Sql,
    secret: string,
    credits: number,
): Promise<{ id: string; session: string; token: string }> {
    const [user] = await sql`insert into auth.users (email) values ('someone@example.org') returning id`;
    const [session] = await sql`insert into auth.sessions (user_id) values (${user.id}) returning id`;
    await sql`update public.profiles set credits = ${credits} where id = ${user.id}`;
    const token = await hs256Token(secret, {
        sub: user.id,
        role: "authenticated",
        exp: Math.floor(Date.now() / 1000) + 3600,
        session_id: session.id,
    });
    return { id: user.id, session: session.id, token };
}
