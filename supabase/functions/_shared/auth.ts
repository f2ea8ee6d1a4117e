// Who is calling: the user of the session token, checked here (HS256 with the project's JWT secret) or, without
// the secret, by asking the project's auth server. Never the token's word alone.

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
): Promise<Caller | null> {
    const authorization = request.headers.get("Authorization") ?? "";
    const token = authorization.startsWith("Bearer ") ? authorization.slice(7).trim() : "";
    if (!token) {
        return null;
    }
    if (env.jwtSecret) {
        const claims = await verifiedClaims(token, env.jwtSecret);
        if (!claims || claims.role !== "authenticated" || typeof claims.sub !== "string") {
            return null;
        }
        if (typeof claims.exp !== "number" || claims.exp * 1000 <= Date.now()) {
            return null;
        }
        return { userId: claims.sub };
    }
    if (!env.supabaseUrl) {
        return null;
    }
    const answer = await fetch(`${env.supabaseUrl}/auth/v1/user`, {
        headers: { Authorization: `Bearer ${token}`, apikey: env.anonKey ?? "" },
    });
    if (!answer.ok) {
        await answer.body?.cancel();
        return null;
    }
    const user = await answer.json();
    return typeof user?.id === "string" ? { userId: user.id } : null;
}
