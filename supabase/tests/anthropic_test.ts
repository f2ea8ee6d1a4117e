// The functions with Anthropic's Messages API (STEPWRIGHT_PROVIDER=anthropic), against a stand-in written for the
// test that refuses any request not shaped as the API documents: the step list through the forced tool, an
// explanation's event stream, and a refusal explained as the local server explains it.
import { assert, assertEquals } from "./assert.ts";
import { configFrom } from "../functions/_shared/config.ts";
import { closeDatabases, database } from "../functions/_shared/db.ts";
import { handleGenerate } from "../functions/generate/handler.ts";
import { signedInUser } from "./users.ts";

// deno-lint-ignore no-explicit-any
type Json = any;

const dbUrl = Deno.env.get("SUPABASE_DB_URL") ?? "";
const secret = "anthropic-secret-of-at-least-thirty-two-characters";
const sql = database(dbUrl);

const answers: Response[] = [];
const violations: string[] = [];
const asked: Json[] = [];

function violation(request: Request, body: Json): string | null {
    const url = new URL(request.url);
    if (request.method !== "POST" || url.pathname !== "/v1/messages") return `not POST /v1/messages: ${url.pathname}`;
    if (request.headers.get("x-api-key") !== "anthropic-key") return "no x-api-key";
    if (request.headers.get("anthropic-version") !== "2023-06-01") return "no anthropic-version";
    if (request.headers.has("authorization")) return "an Authorization header";
    if (!Number.isInteger(body.max_tokens) || body.max_tokens <= 0) return "max_tokens";
    if (typeof body.system !== "string" || !body.system) return "the instructions belong in system";
    let expected = "user";
    for (const m of body.messages ?? []) {
        if (m.role !== expected) return `roles must alternate from user: ${m.role}`;
        expected = expected === "user" ? "assistant" : "user";
    }
    if (body.tools) {
        if (
            body.tools.length !== 1 || body.tools[0].name !== "step_list" ||
            body.tools[0].input_schema?.type !== "object"
        ) {
            return "the tool";
        }
        if (JSON.stringify(body.tool_choice) !== JSON.stringify({ type: "tool", name: "step_list" })) {
            return "not forced";
        }
    }
    return null;
}

const standIn = Deno.serve({ port: 0, hostname: "127.0.0.1", onListen() {} }, async (request) => {
    const body = await request.json();
    asked.push(body);
    const wrong = violation(request, body);
    if (wrong) {
        violations.push(wrong);
        return Response.json({ type: "error", error: { type: "invalid_request_error", message: wrong } }, {
            status: 400,
        });
    }
    return answers.shift() ?? Response.json({ type: "error", error: { message: "nothing queued" } }, { status: 500 });
});

const config = configFrom((name) =>
    ({
        SUPABASE_DB_URL: dbUrl,
        STEPWRIGHT_JWT_SECRET: secret,
        STEPWRIGHT_PROVIDER: "anthropic",
        STEPWRIGHT_LLM_BASE_URL: `http://127.0.0.1:${standIn.addr.port}/v1`,
        STEPWRIGHT_LLM_MODEL: "claude-test",
        STEPWRIGHT_LLM_API_KEY: "anthropic-key",
        STEPWRIGHT_MIN_INTERVAL_MS: "0",
    } as Record<string, string>)[name]
);

async function newUser(): Promise<string> {
    return (await signedInUser(sql, secret, 5)).token;
}

function generate(token: string, body: unknown): Promise<Response> {
    return handleGenerate(
        new Request("http://functions/generate", {
            method: "POST",
            headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
            body: JSON.stringify(body),
        }),
        config,
        sql,
    );
}

const tool = (input: unknown) =>
    Response.json({
        type: "message",
        role: "assistant",
        content: [{ type: "tool_use", id: "toolu_1", name: "step_list", input }],
        stop_reason: "tool_use",
        usage: { input_tokens: 100, output_tokens: 20 },
    });

Deno.test("Anthropic: the step list comes through the forced tool, with one repair, counted by its usage", async () => {
    const token = await newUser();
    answers.push(
        tool({ customFunctions: [{ name: "f", parameters: "a;;b", calculation: "1" }] }),
        tool({ steps: [{ step: "Beep" }] }),
    );
    const answer = await generate(token, { prompt: "Beep once" });
    assertEquals(answer.status, 200);
    assertEquals((await answer.json()).json, { steps: [{ step: "Beep" }] });
    assertEquals(asked.at(-1).messages.length, 3, "the repair in turns the API allows");
    const [row] = await sql`select tokens_used from public.generations order by created_at desc limit 1`;
    assertEquals(row.tokens_used, 240);
});

Deno.test("Anthropic: an explanation streams from its events; an error event ends it uncharged", async () => {
    const token = await newUser();
    const script =
        '<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" id="1" name="Ring"></Script></fmxmlsnippet>';
    const events = (list: [string, unknown][]) =>
        new Response(list.map(([name, data]) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`).join(""), {
            headers: { "Content-Type": "text/event-stream" },
        });
    answers.push(events([
        ["message_start", { type: "message_start", message: { usage: { input_tokens: 50 } } }],
        ["ping", { type: "ping" }],
        ["content_block_delta", { type: "content_block_delta", delta: { type: "text_delta", text: "It " } }],
        ["content_block_delta", { type: "content_block_delta", delta: { type: "text_delta", text: "beeps." } }],
        ["message_delta", { type: "message_delta", usage: { output_tokens: 7 } }],
        ["message_stop", { type: "message_stop" }],
    ]));
    let text = await (await generate(token, { mode: "explain", stream: true, scriptXml: script })).text();
    assert(text.includes('{"type":"text_delta","text":"It "}'), text);
    assert(text.includes('"type":"done"'), text);
    assertEquals(asked.at(-1).stream, true);

    answers.push(events([
        ["message_start", { type: "message_start", message: { usage: { input_tokens: 5 } } }],
        ["error", { type: "error", error: { type: "overloaded_error", message: "Overloaded" } }],
    ]));
    text = await (await generate(token, { mode: "explain", stream: true, scriptXml: script })).text();
    assert(
        text.includes('{"type":"error","error":"The model service is overloaded; try again shortly: Overloaded"}'),
        text,
    );
});

Deno.test("Anthropic: a refusal is explained as the local server explains it", async () => {
    const token = await newUser();
    answers.push(
        Response.json({ type: "error", error: { type: "rate_limit_error", message: "slow down" } }, {
            status: 429,
            headers: { "retry-after": "20" },
        }),
    );
    const answer = await generate(token, { prompt: "Beep" });
    assertEquals(answer.status, 500);
    assertEquals(
        (await answer.json()).error,
        "The model service is limiting requests (HTTP 429); try again in 20 s: slow down",
    );
});

Deno.test("(closing the database and the stand-in)", async () => {
    assertEquals(violations, []);
    await closeDatabases();
    await standIn.shutdown();
});
