// `payment-webhook`: the payment provider's signed notices (Stripe's scheme: the "Stripe-Signature" header,
// HMAC-SHA256 over "timestamp.body" with the endpoint's secret). A checkout whose payment arrived credits the bought
// pack to the user the checkout names as its client reference, once per checkout: at completion when it was paid
// at once, or when a delayed payment succeeds. A refunded payment takes the pack's credits back, down to nothing,
// once. A replayed notice changes nothing.
import type { Config } from "../_shared/config.ts";
import type { Sql } from "../_shared/db.ts";
import { isUuid, json } from "../_shared/http.ts";

const toleranceSeconds = 300;

function hex(bytes: ArrayBuffer): string {
    return [...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, "0")).join("");
}

function equalInConstantTime(a: string, b: string): boolean {
    if (a.length !== b.length) {
        return false;
    }
    let difference = 0;
    for (let i = 0; i < a.length; ++i) {
        difference |= a.charCodeAt(i) ^ b.charCodeAt(i);
    }
    return difference === 0;
}

/// Whether `header` signs `payload` with `secret` within the tolerance of `now` (seconds).
export async function signatureHolds(payload: string, header: string, secret: string, now: number): Promise<boolean> {
    const parts = header.split(",").map((part) => part.trim().split("="));
    const timestamp = Number(parts.find(([key]) => key === "t")?.[1]);
    const signatures = parts.filter(([key]) => key === "v1").map(([, value]) => value ?? "");
    if (!Number.isFinite(timestamp) || signatures.length === 0 || Math.abs(now - timestamp) > toleranceSeconds) {
        return false;
    }
    const key = await crypto.subtle.importKey(
        "raw",
        new TextEncoder().encode(secret),
        { name: "HMAC", hash: "SHA-256" },
        false,
        ["sign"],
    );
    const expected = hex(await crypto.subtle.sign("HMAC", key, new TextEncoder().encode(`${timestamp}.${payload}`)));
    return signatures.some((signature) => equalInConstantTime(signature, expected));
}

export async function handlePayment(request: Request, config: Config, sql: Sql): Promise<Response> {
    if (request.method !== "POST") {
        return json(405, { error: "POST only" });
    }
    if (!config.stripeWebhookSecret) {
        return json(500, { error: "The webhook secret is not set (STRIPE_WEBHOOK_SECRET)." });
    }
    const payload = await request.text();
    const header = request.headers.get("Stripe-Signature") ?? "";
    if (!(await signatureHolds(payload, header, config.stripeWebhookSecret, Date.now() / 1000))) {
        return json(400, { error: "The signature does not match." });
    }
    let notice: any;
    try {
        notice = JSON.parse(payload);
    } catch {
        return json(400, { error: "The body is not JSON." });
    }
    if (notice?.type === "charge.refunded") {
        return await refund(notice, sql);
    }
    const paidNow = notice?.type === "checkout.session.completed" &&
        notice.data?.object?.payment_status === "paid";
    const paidLater = notice?.type === "checkout.session.async_payment_succeeded";
    if (!paidNow && !paidLater) {
        // Other notices, and a checkout whose payment is still on its way (it is credited when it succeeds).
        return json(200, { received: true, ignored: true });
    }
    const session = notice.data?.object ?? {};
    const userId = session.client_reference_id;
    const pack = session.metadata?.pack;
    const credits = typeof pack === "string" && Object.hasOwn(config.packCredits, pack)
        ? config.packCredits[pack]
        : undefined;
    if (
        typeof notice.id !== "string" || typeof userId !== "string" || !Number.isInteger(credits) ||
        !isUuid(userId) || typeof session.id !== "string"
    ) {
        return json(400, { error: "The checkout names no known user or pack." });
    }
    const customer = typeof session.customer === "string" ? session.customer : null;
    const intent = typeof session.payment_intent === "string" ? session.payment_intent : null;
    const credited = await sql.begin(async (tx: Sql) => {
        // Once per checkout, whichever of its notices arrives, however often.
        const [first] = await tx`
            insert into private.payment_events (id, user_id, credits, payment_intent)
            values (${session.id}, ${userId}, ${credits!}, ${intent})
            on conflict (id) do nothing returning id`;
        if (!first) {
            return false; // already credited
        }
        const [profile] = await tx`
            update public.profiles
            set credits = credits + ${credits!}, has_purchased = true,
                stripe_customer_id = coalesce(${customer}, stripe_customer_id)
            where id = ${userId} returning id`;
        if (!profile) {
            throw new Error("no profile");
        }
        return true;
    }).catch((e: Error) => (e.message === "no profile" ? null : Promise.reject(e)));
    if (credited === null) {
        return json(400, { error: "The checkout names no known user or pack." });
    }
    return json(200, { received: true, credited });
}

/// A refunded charge: the credits of the checkout it paid for go, down to nothing, once per payment.
// deno-lint-ignore no-explicit-any
async function refund(notice: any, sql: Sql): Promise<Response> {
    const intent = notice.data?.object?.payment_intent;
    if (typeof intent !== "string" || intent === "") {
        return json(400, { error: "The refund names no payment." });
    }
    const taken = await sql.begin(async (tx: Sql) => {
        const [paid] = await tx`select user_id, credits from private.payment_events where payment_intent = ${intent}`;
        if (!paid) {
            return null;
        }
        const [first] = await tx`
            insert into private.payment_refunds (id, user_id, credits) values (${intent}, ${paid.user_id}, ${paid.credits})
            on conflict (id) do nothing returning id`;
        if (!first) {
            return false;
        }
        await tx`update public.profiles set credits = greatest(0, credits - ${paid.credits}) where id = ${paid.user_id}`;
        return true;
    });
    return json(200, taken === null ? { received: true, ignored: true } : { received: true, refunded: taken });
}
