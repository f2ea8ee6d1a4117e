// Who is calling: the user of the session token, checked here (HS256 with the project's JWT secret, or the project's
// published signing keys, and a session that has not ended) or, failing both, by asking the project's auth server.
// Never the token's word alone.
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

type Verifier = (
    header: Record<string, unknown>,
    signed: Uint8Array<ArrayBuffer>,
    signature: Uint8Array<ArrayBuffer>,
) => Promise<boolean>;

/// The token's claims when `verify` accepts its signature; null for anything malformed or refused.
async function verifiedClaims(token: string, verify: Verifier): Promise<Record<string, unknown> | null> {
    const parts = token.split(".");
    if (parts.length !== 3) {
        return null;
    }
    try {
        const header = JSON.parse(new TextDecoder().decode(base64UrlDecode(parts[0])));
        const signed = new TextEncoder().encode(`${parts[0]}.${parts[1]}`) as Uint8Array<ArrayBuffer>;
        if (
            typeof header !== "object" || header === null || !(await verify(header, signed, base64UrlDecode(parts[2])))
        ) {
            return null;
        }
        const claims = JSON.parse(new TextDecoder().decode(base64UrlDecode(parts[1])));
        return typeof claims === "object" && claims !== null ? claims : null;
    } catch {
        return null;
    }
}

/// HS256 with the project's JWT secret.
function secretVerifier(secret: string): Verifier {
    return async (header, signed, signature) => {
        if (header.alg !== "HS256") {
            return false;
        }
        const key = await crypto.subtle.importKey(
            "raw",
            new TextEncoder().encode(secret),
            { name: "HMAC", hash: "SHA-256" },
            false,
            ["verify"],
        );
        return await crypto.subtle.verify("HMAC", key, signature, signed);
    };
}

/// The asymmetric algorithms of the project's signing keys, as the token's header names them.
const keyAlgorithms: Record<
    string,
    { key: EcKeyImportParams | RsaHashedImportParams; verify: EcdsaParams | Algorithm }
> = {
    ES256: { key: { name: "ECDSA", namedCurve: "P-256" }, verify: { name: "ECDSA", hash: "SHA-256" } },
    RS256: { key: { name: "RSASSA-PKCS1-v1_5", hash: "SHA-256" }, verify: { name: "RSASSA-PKCS1-v1_5" } },
};

/// How long a worker keeps the project's public keys before it asks again (a rotated key is known within this).
const keysKeptMs = 10 * 60 * 1000;
let keptKeys: { url: string; at: number; keys: JsonWebKey[] } | null = null;

/// The project's public signing keys (its JWKS), asked with the same time limit as the user lookup.
async function signingKeys(supabaseUrl: string): Promise<JsonWebKey[]> {
    const url = `${supabaseUrl}/auth/v1/.well-known/jwks.json`;
    if (keptKeys && keptKeys.url === url && Date.now() - keptKeys.at < keysKeptMs) {
        return keptKeys.keys;
    }
    try {
        const answer = await fetch(url, { signal: AbortSignal.timeout(userLookupMs) });
        if (!answer.ok) {
            await answer.body?.cancel();
            return [];
        }
        const body = await answer.json();
        const keys: JsonWebKey[] = Array.isArray(body?.keys)
            ? body.keys.filter((key: unknown) => typeof key === "object" && key !== null)
            : [];
        keptKeys = { url, at: Date.now(), keys };
        return keys;
    } catch {
        return [];
    }
}

/// ES256 or RS256 with the project's public key of the token's "kid".
function keysVerifier(supabaseUrl: string): Verifier {
    return async (header, signed, signature) => {
        const algorithm = typeof header.alg === "string" && Object.hasOwn(keyAlgorithms, header.alg)
            ? keyAlgorithms[header.alg]
            : undefined;
        if (!algorithm || typeof header.kid !== "string") {
            return false;
        }
        const jwk = (await signingKeys(supabaseUrl)).find((key) =>
            (key as { kid?: unknown }).kid === header.kid && (key.alg === undefined || key.alg === header.alg)
        );
        if (!jwk) {
            return false;
        }
        const key = await crypto.subtle.importKey("jwk", jwk, algorithm.key, false, ["verify"]);
        return await crypto.subtle.verify(algorithm.verify, key, signature, signed);
    };
}

/// The algorithm a token's header names, without checking anything else.
function algorithmOf(token: string): string {
    try {
        const header = JSON.parse(new TextDecoder().decode(base64UrlDecode(token.split(".")[0] ?? "")));
        return typeof header?.alg === "string" ? header.alg : "";
    } catch {
        return "";
    }
}

/// A user's verified claims as a caller: signed in, not expired, and its session not ended (signed out, ended by a
/// password change, or its user deleted).
async function callerOfClaims(claims: Record<string, unknown> | null, sql: Sql): Promise<Caller | null> {
    if (!claims || claims.role !== "authenticated" || typeof claims.sub !== "string" || !isUuid(claims.sub)) {
        return null;
    }
    if (typeof claims.exp !== "number" || claims.exp * 1000 <= Date.now()) {
        return null;
    }
    if (typeof claims.session_id !== "string" || !isUuid(claims.session_id)) {
        return null;
    }
    const [session] = await sql`
        select 1 from auth.sessions where id = ${claims.session_id} and user_id = ${claims.sub}`;
    return session ? { userId: claims.sub } : null;
}

/// The signed-in user, or null for the anonymous key, an expired or forged token. With the project's JWT secret the
/// token is checked here (HS256); a token signed with the project's asymmetric keys (ES256, RS256) is checked
/// against its published keys; otherwise the project's auth server is asked.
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
    if (env.jwtSecret && algorithmOf(token) === "HS256") {
        return await callerOfClaims(await verifiedClaims(token, secretVerifier(env.jwtSecret)), sql);
    }
    if (!env.supabaseUrl) {
        return null;
    }
    if (Object.hasOwn(keyAlgorithms, algorithmOf(token))) {
        return await callerOfClaims(await verifiedClaims(token, keysVerifier(env.supabaseUrl)), sql);
    }
    if (env.jwtSecret) {
        return null; // an HS256 token the secret did not verify was refused above; nothing else is trusted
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
