// The edge functions under Deno against the migrated PostgreSQL database (SUPABASE_DB_URL, set by tests/run) and a
// small OpenAI-compatible server written for the test, which answers what each case scripts.
import { assert, assertEquals, assertMatch } from "./assert.ts";
import { callerOf } from "../functions/_shared/auth.ts";
import { configFrom } from "../functions/_shared/config.ts";
import { closeDatabases, database } from "../functions/_shared/db.ts";
import { handleGenerate } from "../functions/generate/handler.ts";
import { handleFeedback } from "../functions/submit-feedback/handler.ts";
import { handlePayment } from "../functions/payment-webhook/handler.ts";
import { base64Url, hs256Token, signedInUser } from "./users.ts";

const dbUrl = Deno.env.get("SUPABASE_DB_URL") ?? "";
const secret = "test-secret-of-at-least-thirty-two-characters";
const sql = database(dbUrl);

// ---- a model server that answers as each case scripts ----------------------------------------------------------

type Answer = { json?: unknown; text?: string; chunks?: string[]; status?: number; delayMs?: number };
const answers: Answer[] = [];
const received: any[] = [];
const model = Deno.serve({ port: 0, hostname: "127.0.0.1", onListen() {} }, async (request) => {
    const body = await request.json();
    received.push(body);
    const answer = answers.shift() ?? { status: 500 };
    if (answer.delayMs) {
        await new Promise((resolve) => setTimeout(resolve, answer.delayMs));
    }
    if (answer.status) {
        return Response.json({ error: { message: "scripted failure" } }, { status: answer.status });
    }
    if (body.stream) {
        const pieces = answer.chunks ?? [answer.text ?? ""];
        const stream = new ReadableStream({
            async start(controller) {
                for (const piece of pieces) {
                    controller.enqueue(new TextEncoder().encode(
                        `data: ${JSON.stringify({ choices: [{ delta: { content: piece } }] })}\n\n`,
                    ));
                    await new Promise((resolve) => setTimeout(resolve, 5));
                }
                controller.enqueue(new TextEncoder().encode("data: [DONE]\n\n"));
                controller.close();
            },
        });
        return new Response(stream, { headers: { "Content-Type": "text/event-stream" } });
    }
    const content = answer.text ?? JSON.stringify(answer.json);
    return Response.json({ choices: [{ message: { content } }], usage: { total_tokens: 42 } });
});

const config = configFrom((name) =>
    ({
        SUPABASE_DB_URL: dbUrl,
        SUPABASE_JWT_SECRET: secret,
        STEPWRIGHT_LLM_BASE_URL: `http://127.0.0.1:${model.addr.port}/v1`,
        STEPWRIGHT_LLM_MODEL: "scripted",
        STEPWRIGHT_MIN_INTERVAL_MS: "0",
        STRIPE_WEBHOOK_SECRET: "whsec_test",
    } as Record<string, string>)[name]
);

// ---- users and their tokens -------------------------------------------------------------------------------------

function tokenFor(
    userId: string,
    role = "authenticated",
    key = secret,
    expiresIn = 3600,
    sessionId: string = sessions.get(userId) ?? crypto.randomUUID(),
): Promise<string> {
    return hs256Token(key, {
        sub: userId,
        role,
        exp: Math.floor(Date.now() / 1000) + expiresIn,
        session_id: sessionId,
    });
}

const sessions = new Map<string, string>();

async function newUser(credits: number): Promise<{ id: string; token: string }> {
    const user = await signedInUser(sql, secret, credits);
    sessions.set(user.id, user.session);
    return user;
}

function call(token: string | null, body: unknown): Request {
    return new Request("http://functions/generate", {
        method: "POST",
        headers: { "Content-Type": "application/json", ...(token ? { Authorization: `Bearer ${token}` } : {}) },
        body: typeof body === "string" ? body : JSON.stringify(body),
    });
}

async function balance(userId: string): Promise<number> {
    const [profile] = await sql`select credits from public.profiles where id = ${userId}`;
    return profile.credits;
}

const beep = { steps: [{ step: "Beep" }] };

// ---- generate -----------------------------------------------------------------------------------------------------

Deno.test("generate refuses what it must before asking the model", async () => {
    const ana = await newUser(5);
    const poor = await newUser(0);
    const bo = await newUser(5);
    const [bosProject] = await sql`insert into public.user_projects (user_id, name, schema_json)
                                   values (${bo.id}, 'Bo''s', '{}') returning id`;
    const cases: [string, string | null, unknown, number, string][] = [
        ["no session", null, { prompt: "x" }, 401, "Not authenticated"],
        [
            "a forged token",
            await tokenFor(ana.id, "authenticated", "another-secret-of-thirty-two-chars!"),
            {
                prompt: "x",
            },
            401,
            "Not authenticated",
        ],
        [
            "an expired token",
            await tokenFor(ana.id, "authenticated", secret, -10),
            { prompt: "x" },
            401,
            "Not authenticated",
        ],
        ["the anonymous role", await tokenFor(ana.id, "anon"), { prompt: "x" }, 401, "Not authenticated"],
        ["not an object", ana.token, "[1]", 422, "The request body must be a JSON object."],
        ["an unknown mode", ana.token, { prompt: "x", mode: "sing" }, 422, 'Unknown mode "sing".'],
        ["an unknown format", ana.token, { prompt: "x", outputFormat: "poem" }, 422, 'Unknown output format "poem".'],
        ["a prompt of blanks", ana.token, { prompt: "  " }, 422, "A prompt is required."],
        ["a prompt that is not text", ana.token, { prompt: 3 }, 422, '"prompt" must be text.'],
        [
            "an explanation without script",
            ana.token,
            { mode: "explain" },
            422,
            "An explanation needs the script (scriptXml).",
        ],
        [
            "a prompt too long",
            ana.token,
            { prompt: "x".repeat(20001) },
            422,
            "The prompt is longer than 20,000 characters.",
        ],
        ["another user's project", ana.token, { prompt: "x", projectId: bosProject.id }, 422, "Unknown project."],
        [
            "a project id that is no id",
            ana.token,
            { prompt: "x", projectId: "1; drop table x" },
            422,
            "Unknown project.",
        ],
        ["no credits", poor.token, { prompt: "x" }, 402, "No credits remaining. Purchase more to continue."],
        [
            "improving a script that costs more than the balance",
            ana.token,
            { prompt: "x", mode: "improve", scriptXml: "x".repeat(80004) },
            402,
            "No credits remaining. Purchase more to continue.",
        ],
        [
            "a signed token whose subject is no id",
            await tokenFor("1; drop table x"),
            { prompt: "x" },
            401,
            "Not authenticated",
        ],
        [
            "a token without a session",
            await tokenFor(ana.id, "authenticated", secret, 3600, ""),
            { prompt: "x" },
            401,
            "Not authenticated",
        ],
        [
            "a token of another session",
            await tokenFor(ana.id, "authenticated", secret, 3600, crypto.randomUUID()),
            { prompt: "x" },
            401,
            "Not authenticated",
        ],
        [
            "a body nested 100,000 deep",
            ana.token,
            "[".repeat(100000) + "]".repeat(100000),
            422,
            "The request body must be a JSON object.",
        ],
    ];
    for (const [label, token, body, status, error] of cases) {
        const answer = await handleGenerate(call(token, body), config, sql);
        assertEquals(answer.status, status, label);
        assertEquals((await answer.json()).error, error, label);
    }
    // A body over the limit is refused as the local server refuses it.
    const huge = await handleGenerate(
        new Request("http://functions/generate", {
            method: "POST",
            headers: { Authorization: `Bearer ${ana.token}` },
            body: new Uint8Array(33 * 1024 * 1024),
        }),
        config,
        sql,
    );
    assertEquals(huge.status, 413);
    assertEquals(await huge.json(), { code: 413, message: "request body larger than 32 MiB" });
    assertEquals(received.length, 0, "the model was never asked");
    assertEquals(await balance(ana.id), 5);
});

Deno.test("generate charges one credit for a step list and stores it", async () => {
    const ana = await newUser(5);
    answers.push({ json: beep });
    const answer = await handleGenerate(call(ana.token, { prompt: "Beep once" }), config, sql);
    assertEquals(answer.status, 200);
    const body = await answer.json();
    assertEquals(body.success, true);
    assertEquals(body.json, beep);
    assertEquals(body.creditsRemaining, 4);
    assertEquals(await balance(ana.id), 4);
    const [row] =
        await sql`select prompt, success, type, user_id from public.generations where id = ${body.generationId}`;
    assertEquals([row.prompt, row.success, row.type, row.user_id], ["Beep once", true, "steps", ana.id]);
    const asked = received.shift();
    assertEquals(asked.response_format.type, "json_schema", "the step list's schema goes with the request");
    assertMatch(asked.messages[0].content, /Step catalogue/);
});

Deno.test("a step list that cannot be used gets one repair round, then a clear failure and no charge", async () => {
    const ana = await newUser(5);
    const blank = { customFunctions: [{ name: "f", parameters: "a;;b", calculation: "1" }] };
    answers.push({ json: blank }, { json: beep });
    let answer = await handleGenerate(call(ana.token, { prompt: "Beep" }), config, sql);
    assertEquals(answer.status, 200);
    assertEquals((await answer.json()).json, beep);
    received.shift();
    const repair = received.shift();
    assertMatch(
        repair.messages.at(-1).content,
        /^That step list cannot be converted: customFunctions\[0\]\.parameters/,
    );

    answers.push({ text: "not JSON at all" }, { json: blank });
    answer = await handleGenerate(call(ana.token, { prompt: "Dance" }), config, sql);
    assertEquals(answer.status, 500);
    assertMatch(
        (await answer.json()).error,
        /^The generated script could not be used: customFunctions\[0\]\.parameters/,
    );
    assertEquals(await balance(ana.id), 4, "only the first was charged");
    const [failed] = await sql`select success from public.generations where user_id = ${ana.id} and prompt = 'Dance'`;
    assertEquals(failed.success, false);
    received.length = 0;
});

Deno.test("the model's failure and a spent budget are reported without a charge", async () => {
    const ana = await newUser(5);
    answers.push({ status: 503 });
    let answer = await handleGenerate(call(ana.token, { prompt: "Beep" }), config, sql);
    assertEquals(answer.status, 500);
    assertMatch((await answer.json()).error, /^The model server answered HTTP 503: scripted failure/);

    answers.push({ json: beep, delayMs: 1500 });
    const hurried = { ...config, budgetMs: 300 };
    answer = await handleGenerate(call(ana.token, { prompt: "Beep" }), hurried, sql);
    assertEquals(answer.status, 500);
    assertEquals((await answer.json()).error, "The generation took too long. Please try again.");
    assertEquals(await balance(ana.id), 5);
    await new Promise((resolve) => setTimeout(resolve, 1300)); // the slow answer ends before the next case
    received.length = 0;
});

Deno.test("one generation every few seconds a user", async () => {
    const ana = await newUser(5);
    const bo = await newUser(5);
    const strict = { ...config, minIntervalMs: 60000 };
    answers.push({ json: beep }, { json: beep });
    assertEquals((await handleGenerate(call(ana.token, { prompt: "Beep" }), strict, sql)).status, 200);
    const again = await handleGenerate(call(ana.token, { prompt: "Beep" }), strict, sql);
    assertEquals(again.status, 429);
    assertEquals((await again.json()).error, "Please wait a few seconds before generating again.");
    assertEquals((await handleGenerate(call(bo.token, { prompt: "Beep" }), strict, sql)).status, 200, "per user");
    received.length = 0;
});

Deno.test("an explanation streams its pieces and is charged by the script's size when done", async () => {
    const ana = await newUser(5);
    answers.push({ chunks: ["### What it does\n", "It beeps.\n", "### Problems detected\n- none"] });
    const script =
        '<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" runFullAccess="False" id="1" name="Ring"><Step id="93" name="Beep"/></Script></fmxmlsnippet>';
    const answer = await handleGenerate(
        call(ana.token, { mode: "explain", scriptXml: script, stream: true }),
        config,
        sql,
    );
    assertEquals(answer.status, 200);
    assertEquals(answer.headers.get("Content-Type"), "text/event-stream; charset=utf-8");
    const events = (await answer.text()).split("\n\n").filter((e) => e).map((e) => JSON.parse(e.slice(6)));
    assertEquals(events.filter((e) => e.type === "text_delta").map((e) => e.text), [
        "### What it does\n",
        "It beeps.\n",
        "### Problems detected\n- none",
    ]);
    const done = events.at(-1);
    assertEquals(done.type, "done");
    assertEquals(done.creditsRemaining, 4, "an explanation costs one credit");
    const [row] = await sql`select prompt, type, output_json from public.generations where id = ${done.generationId}`;
    assertEquals([row.prompt, row.type], ["Explain: Ring", "explain"]);
    assertMatch(row.output_json.text, /It beeps/);

    answers.push({ status: 500 });
    const failed = await handleGenerate(
        call(ana.token, { mode: "explain", scriptXml: script, stream: true }),
        config,
        sql,
    );
    const last = (await failed.text()).split("\n\n").filter((e) => e).map((e) => JSON.parse(e.slice(6))).at(-1);
    assertEquals(last.type, "error");
    assertEquals(await balance(ana.id), 4, "a failed explanation costs nothing");
    received.length = 0;
});

Deno.test("a reader who leaves before any text is refunded; one who read text has paid", async () => {
    const ana = await newUser(5);
    const script =
        '<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" runFullAccess="False" id="1" name="Ring"></Script></fmxmlsnippet>';
    for (const readText of [false, true]) {
        answers.push({ chunks: ["one ", "two ", "three ", "four"], delayMs: readText ? 0 : 300 });
        const controller = new AbortController();
        const request = new Request("http://functions/generate", {
            method: "POST",
            headers: { "Content-Type": "application/json", Authorization: `Bearer ${ana.token}` },
            body: JSON.stringify({ mode: "explain", scriptXml: script, stream: true }),
            signal: controller.signal,
        });
        const answer = await handleGenerate(request, config, sql);
        const reader = answer.body!.getReader();
        if (readText) {
            await reader.read();
        }
        await reader.cancel();
        controller.abort();
        await new Promise((resolve) => setTimeout(resolve, 600));
        assertEquals(await balance(ana.id), readText ? 4 : 5, readText ? "after text" : "before text");
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
    received.length = 0;
    answers.length = 0;
});

Deno.test("one generation at a time a user, and no model call that was not paid for", async () => {
    const ana = await newUser(2);
    answers.push({ json: beep, delayMs: 300 });
    const [first, second] = await Promise.all([
        handleGenerate(call(ana.token, { prompt: "Beep" }), config, sql),
        new Promise((resolve) => setTimeout(resolve, 100)).then(() =>
            handleGenerate(call(ana.token, { prompt: "Beep" }), config, sql)
        ),
    ]);
    assertEquals(first.status, 200);
    assertEquals(second.status, 429);
    assertEquals((await second.json()).error, "A generation is already running.");
    await first.body?.cancel();
    assertEquals(await balance(ana.id), 1);
    assertEquals(received.length, 1, "one model call");
    received.length = 0;
});

// ---- submit-feedback ----------------------------------------------------------------------------------------------

Deno.test("feedback: a useful report earns one credit once; another user's generation is not found", async () => {
    const ana = await newUser(5);
    const bo = await newUser(5);
    const [generation] = await sql`insert into public.generations (user_id, prompt, success, credits_charged)
                                   values (${ana.id}, 'Beep', true, 1) returning id`;
    const [failed] = await sql`insert into public.generations (user_id, prompt, success)
                               values (${ana.id}, 'Beep', false) returning id`;
    const feedback = (token: string, body: unknown) =>
        handleFeedback(
            new Request("http://functions/submit-feedback", {
                method: "POST",
                headers: { Authorization: `Bearer ${token}` },
                body: JSON.stringify(body),
            }),
            config,
            sql,
        );
    let answer = await feedback(ana.token, { generationId: generation.id, feedback: "good" });
    assertEquals(await answer.json(), { success: true });
    for (
        const [label, id, notes] of [
            ["a failed generation earns nothing", failed.id, "The field is misspelt badly."],
            ["notes of no-break spaces are not detailed", generation.id, "\u00A0".repeat(30)],
            ["notes too short once trimmed", generation.id, "   misspelt   "],
        ]
    ) {
        answer = await feedback(ana.token, {
            generationId: id,
            feedback: "bad",
            feedbackCategory: "wrong_logic",
            feedbackNotes: notes,
        });
        assertEquals(await answer.json(), { success: true }, label);
    }
    answer = await feedback(ana.token, {
        generationId: generation.id,
        feedback: "bad",
        feedbackCategory: "wrong_logic",
        feedbackNotes: "The field is misspelt.",
    });
    assertEquals(await answer.json(), { success: true, creditsRemaining: 6 });
    answer = await feedback(ana.token, {
        generationId: generation.id,
        feedback: "bad",
        feedbackCategory: "other",
        feedbackNotes: "Again.",
    });
    assertEquals(await answer.json(), { success: true }, "once per generation");
    const [profile] = await sql`select credits, pending_feedback_rewards, feedback_credits_earned
                                from public.profiles where id = ${ana.id}`;
    assertEquals([profile.credits, profile.pending_feedback_rewards, profile.feedback_credits_earned], [6, 1, 1]);
    answer = await feedback(bo.token, { generationId: generation.id, feedback: "bad" });
    assertEquals(answer.status, 404);
    answer = await feedback(ana.token, { generationId: generation.id, feedback: "meh" });
    assertEquals(answer.status, 422);
    answer = await feedback(ana.token, { generationId: generation.id, feedback: "bad", feedbackCategory: "nope" });
    assertEquals(answer.status, 422);
});

// ---- payment-webhook ----------------------------------------------------------------------------------------------

async function signed(payload: string, secretKey: string, timestamp: number): Promise<string> {
    const key = await crypto.subtle.importKey(
        "raw",
        new TextEncoder().encode(secretKey),
        { name: "HMAC", hash: "SHA-256" },
        false,
        ["sign"],
    );
    const mac = await crypto.subtle.sign("HMAC", key, new TextEncoder().encode(`${timestamp}.${payload}`));
    const hex = [...new Uint8Array(mac)].map((b) => b.toString(16).padStart(2, "0")).join("");
    return `t=${timestamp},v1=${hex}`;
}

Deno.test("a paid checkout credits its pack once, and only with a valid signature", async () => {
    const ana = await newUser(5);
    const payload = JSON.stringify({
        id: `evt_${crypto.randomUUID()}`,
        type: "checkout.session.completed",
        data: {
            object: {
                id: `cs_${crypto.randomUUID()}`,
                payment_status: "paid",
                payment_intent: `pi_${crypto.randomUUID()}`,
                client_reference_id: ana.id,
                customer: "cus_123",
                metadata: { pack: "starter" },
            },
        },
    });
    const post = (signature: string) =>
        handlePayment(
            new Request("http://functions/payment-webhook", {
                method: "POST",
                headers: { "Stripe-Signature": signature },
                body: payload,
            }),
            config,
            sql,
        );
    const now = Math.floor(Date.now() / 1000);
    assertEquals((await post(await signed(payload, "whsec_other", now))).status, 400, "another secret");
    assertEquals((await post(await signed(payload, "whsec_test", now - 3600))).status, 400, "an old notice");
    assertEquals((await post("v1=abc")).status, 400, "no timestamp");
    let answer = await post(await signed(payload, "whsec_test", now));
    assertEquals(await answer.json(), { received: true, credited: true });
    answer = await post(await signed(payload, "whsec_test", now));
    assertEquals(await answer.json(), { received: true, credited: false }, "a replay changes nothing");
    const [profile] = await sql`select credits, has_purchased, stripe_customer_id from public.profiles
                                where id = ${ana.id}`;
    assertEquals([profile.credits, profile.has_purchased, profile.stripe_customer_id], [55, true, "cus_123"]);
});

Deno.test("a delayed payment is credited when it arrives, and a refund takes the pack back once", async () => {
    const ana = await newUser(5);
    const checkout = `cs_${crypto.randomUUID()}`;
    const intent = `pi_${crypto.randomUUID()}`;
    const object = { id: checkout, payment_intent: intent, client_reference_id: ana.id, metadata: { pack: "micro" } };
    const post = async (notice: unknown) => {
        const payload = JSON.stringify(notice);
        const answer = await handlePayment(
            new Request("http://functions/payment-webhook", {
                method: "POST",
                headers: { "Stripe-Signature": await signed(payload, "whsec_test", Math.floor(Date.now() / 1000)) },
                body: payload,
            }),
            config,
            sql,
        );
        return await answer.json();
    };
    const cases: [string, unknown, unknown, number][] = [
        [
            "a checkout not yet paid",
            {
                id: `evt_${crypto.randomUUID()}`,
                type: "checkout.session.completed",
                data: { object: { ...object, payment_status: "unpaid" } },
            },
            { received: true, ignored: true },
            5,
        ],
        [
            "the delayed payment",
            {
                id: `evt_${crypto.randomUUID()}`,
                type: "checkout.session.async_payment_succeeded",
                data: { object: { ...object, payment_status: "paid" } },
            },
            { received: true, credited: true },
            15,
        ],
        [
            "the same payment told again in another notice",
            {
                id: `evt_${crypto.randomUUID()}`,
                type: "checkout.session.completed",
                data: { object: { ...object, payment_status: "paid" } },
            },
            { received: true, credited: false },
            15,
        ],
        [
            "the refund",
            {
                id: `evt_${crypto.randomUUID()}`,
                type: "charge.refunded",
                data: { object: { payment_intent: intent } },
            },
            { received: true, refunded: true },
            5,
        ],
        [
            "the refund told twice",
            {
                id: `evt_${crypto.randomUUID()}`,
                type: "charge.refunded",
                data: { object: { payment_intent: intent } },
            },
            { received: true, refunded: false },
            5,
        ],
        [
            "a refund of an unknown payment",
            {
                id: `evt_${crypto.randomUUID()}`,
                type: "charge.refunded",
                data: { object: { payment_intent: "pi_unknown" } },
            },
            { received: true, ignored: true },
            5,
        ],
    ];
    for (const [label, notice, expected, credits] of cases) {
        assertEquals(await post(notice), expected, label);
        assertEquals(await balance(ana.id), credits, label);
    }
    // A refund after the credits were spent takes the balance to nothing, never below.
    const bo = await newUser(0);
    const boIntent = `pi_${crypto.randomUUID()}`;
    await post({
        id: `evt_${crypto.randomUUID()}`,
        type: "checkout.session.completed",
        data: {
            object: {
                id: `cs_${crypto.randomUUID()}`,
                payment_status: "paid",
                payment_intent: boIntent,
                client_reference_id: bo.id,
                metadata: { pack: "micro" },
            },
        },
    });
    await sql`update public.profiles set credits = 3 where id = ${bo.id}`;
    await post({
        id: `evt_${crypto.randomUUID()}`,
        type: "charge.refunded",
        data: { object: { payment_intent: boIntent } },
    });
    assertEquals(await balance(bo.id), 0);
});

// ---- who is calling ------------------------------------------------------------------------------------------------

Deno.test("a token signed with the project's published keys is checked against them", async () => {
    const pair = await crypto.subtle.generateKey({ name: "ECDSA", namedCurve: "P-256" }, true, ["sign", "verify"]);
    const stranger = await crypto.subtle.generateKey({ name: "ECDSA", namedCurve: "P-256" }, true, ["sign", "verify"]);
    const published = { ...(await crypto.subtle.exportKey("jwk", pair.publicKey)), kid: "key-1", alg: "ES256" };
    let asked = 0;
    const auth = Deno.serve({ port: 0, hostname: "127.0.0.1", onListen() {} }, (request) => {
        asked++;
        return new URL(request.url).pathname === "/auth/v1/.well-known/jwks.json"
            ? Response.json({ keys: [published] })
            : new Response("", { status: 404 });
    });
    try {
        const { id } = await newUser(0);
        const sign = async (key: CryptoKey, claims: Record<string, unknown>, kid = "key-1") => {
            const head = base64Url(JSON.stringify({ alg: "ES256", typ: "JWT", kid }));
            const body = base64Url(JSON.stringify(claims));
            const signature = await crypto.subtle.sign(
                { name: "ECDSA", hash: "SHA-256" },
                key,
                new TextEncoder().encode(`${head}.${body}`),
            );
            return `${head}.${body}.${base64Url(new Uint8Array(signature))}`;
        };
        const now = Math.floor(Date.now() / 1000);
        const claims = { sub: id, role: "authenticated", exp: now + 3600, session_id: sessions.get(id) };
        const env = { supabaseUrl: `http://127.0.0.1:${auth.addr.port}` };
        const who = async (token: string, withSecret = false) =>
            await callerOf(
                new Request("http://functions/generate", { headers: { Authorization: `Bearer ${token}` } }),
                withSecret ? { ...env, jwtSecret: secret } : env,
                sql,
            );
        assertEquals(await who(await sign(pair.privateKey, claims)), { userId: id });
        assertEquals(await who(await sign(stranger.privateKey, claims)), null, "signed with another key");
        assertEquals(await who(await sign(pair.privateKey, claims, "key-2")), null, "a key the project does not have");
        assertEquals(await who(await sign(pair.privateKey, { ...claims, exp: now - 1 })), null, "expired");
        assertEquals(
            await who(await sign(pair.privateKey, { ...claims, session_id: crypto.randomUUID() })),
            null,
            "a session that ended",
        );
        assertEquals(await who(await sign(pair.privateKey, { ...claims, role: "anon" })), null, "the anonymous role");
        // A project moving to the new keys has both: either kind of token is checked, the old one with the secret.
        assertEquals(await who(await sign(pair.privateKey, claims), true), { userId: id });
        assertEquals(await who(await tokenFor(id), true), { userId: id });
        assertEquals(asked, 1, "the keys are asked once and kept");
    } finally {
        await auth.shutdown();
    }
});

Deno.test("the JWT secret comes from STEPWRIGHT_JWT_SECRET, which the Supabase CLI can set", () => {
    const secretOf = (values: Record<string, string>) => configFrom((name) => values[name]).jwtSecret;
    assertEquals(secretOf({ STEPWRIGHT_JWT_SECRET: "set-by-the-cli" }), "set-by-the-cli");
    assertEquals(secretOf({ SUPABASE_JWT_SECRET: "set-by-the-platform" }), "set-by-the-platform");
    assertEquals(secretOf({ STEPWRIGHT_JWT_SECRET: "set-by-the-cli", SUPABASE_JWT_SECRET: "other" }), "set-by-the-cli");
    assertEquals(secretOf({}), undefined);
});

Deno.test({
    name: "(closing the database and the model server)",
    fn: async () => {
        await closeDatabases();
        await model.shutdown();
        assert(answers.length === 0, "every scripted answer was used");
    },
});
