// The table of cases both backends answer alike (tests/data/functions/cases.json), run against the hosted functions:
// Deno, the migrated PostgreSQL database (SUPABASE_DB_URL, set by tests/run) and a small OpenAI-compatible server
// that answers as each case scripts. The local server runs the same table in tests/server/function_cases_test.cpp.
import { assert, assertEquals } from "./assert.ts";
import { configFrom } from "../functions/_shared/config.ts";
import { closeDatabases, database } from "../functions/_shared/db.ts";
import { handleGenerate } from "../functions/generate/handler.ts";
import { handleFeedback } from "../functions/submit-feedback/handler.ts";
import { signedInUser } from "./users.ts";

// deno-lint-ignore no-explicit-any
type Json = any;

const table: Json = JSON.parse(
    await Deno.readTextFile(new URL("../../tests/data/functions/cases.json", import.meta.url)),
);
const dbUrl = Deno.env.get("SUPABASE_DB_URL") ?? "";
const secret = "contract-secret-of-at-least-thirty-two-characters";
const sql = database(dbUrl);

// ---- the scripted model ----------------------------------------------------------------------------------------

const answers: Json[] = [];
let calls = 0;
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const encoder = new TextEncoder();

const model = Deno.serve({ port: 0, hostname: "127.0.0.1", onListen() {} }, async (request) => {
    const asked = await request.json();
    ++calls;
    const answer = answers.shift() ?? { status: 500 };
    if (answer.status) {
        await pause(answer.delayMs ?? 0);
        return Response.json({ error: { message: "scripted failure" } }, { status: answer.status });
    }
    if (answer.raw !== undefined) {
        return Response.json(answer.raw);
    }
    const usage = answer.usage !== undefined ? { usage: { total_tokens: answer.usage } } : {};
    if (asked.stream) {
        const pieces: string[] = answer.chunks ?? [answer.text ?? JSON.stringify(answer.json)];
        const stream = new ReadableStream({
            async start(controller) {
                try {
                    for (const piece of pieces) {
                        await pause(answer.delayMs ?? 0);
                        controller.enqueue(encoder.encode(
                            `data: ${JSON.stringify({ choices: [{ delta: { content: piece } }] })}\n\n`,
                        ));
                    }
                    if (answer.usage !== undefined) {
                        controller.enqueue(encoder.encode(`data: ${JSON.stringify({ choices: [], ...usage })}\n\n`));
                    }
                    controller.enqueue(encoder.encode("data: [DONE]\n\n"));
                    controller.close();
                } catch {
                    // the function stopped reading
                }
            },
        });
        return new Response(stream, { headers: { "Content-Type": "text/event-stream" } });
    }
    await pause(answer.delayMs ?? 0);
    const content = answer.chunks ? answer.chunks.join("") : answer.text ?? JSON.stringify(answer.json);
    return Response.json({ choices: [{ message: { role: "assistant", content } }], ...usage });
});

const config = configFrom((name) =>
    ({
        SUPABASE_DB_URL: dbUrl,
        STEPWRIGHT_JWT_SECRET: secret,
        STEPWRIGHT_LLM_BASE_URL: `http://127.0.0.1:${model.addr.port}/v1`,
        STEPWRIGHT_LLM_MODEL: "scripted",
        STEPWRIGHT_MIN_INTERVAL_MS: "0",
        STEPWRIGHT_LLM_BUDGET_MS: String(table.budgetMs),
    } as Record<string, string>)[name]
);

// ---- users, requests, and what a case expects --------------------------------------------------------------------

function newUser(credits: number): Promise<{ id: string; token: string }> {
    return signedInUser(sql, secret, credits);
}

/// The body with the case's placeholders filled in.
function filled(value: Json, names: Record<string, string>): Json {
    if (typeof value === "string") {
        const long = /^\$long:(\d+)$/.exec(value);
        if (long) {
            return "x".repeat(Number(long[1]));
        }
        return value === "$script" ? table.script : names[value] ?? value;
    }
    if (Array.isArray(value)) {
        return value.map((item) => filled(item, names));
    }
    if (value && typeof value === "object") {
        return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, filled(v, names)]));
    }
    return value;
}

async function send(
    fn: string,
    method: string,
    token: string | null,
    body: string | undefined,
): Promise<Response> {
    const request = new Request(`http://functions/${fn}`, {
        method,
        headers: { "Content-Type": "application/json", ...(token ? { Authorization: `Bearer ${token}` } : {}) },
        body,
    });
    return fn === "submit-feedback"
        ? await handleFeedback(request, config, sql)
        : await handleGenerate(request, config, sql);
}

async function balance(userId: string): Promise<number> {
    const [profile] = await sql`select credits from public.profiles where id = ${userId}`;
    return profile.credits;
}

async function rows(userId: string): Promise<Json[]> {
    return await sql`select id, prompt, type, output_xml, output_json, tokens_used, success, credits_charged
                     from public.generations where user_id = ${userId}`;
}

/// Whether `actual` (text, or any value as its JSON) matches the pattern.
function matches(actual: Json, pattern: string): boolean {
    return new RegExp(pattern).test(typeof actual === "string" ? actual : JSON.stringify(actual));
}

function checkMembers(where: string, actual: Json, equal?: Json, patterns?: Json) {
    for (const [key, value] of Object.entries(equal ?? {})) {
        assertEquals(actual?.[key], value, `${where} ${key}`);
    }
    for (const [key, pattern] of Object.entries(patterns ?? {})) {
        assert(matches(actual?.[key], pattern as string), `${where} ${key}: ${JSON.stringify(actual?.[key])}`);
    }
}

for (const c of table.cases) {
    Deno.test(c.name, async () => {
        const user = await newUser(c.credits ?? 5);
        const names: Record<string, string> = {};
        if (c.project) {
            const [project] = await sql`insert into public.user_projects (user_id, name, schema_json)
                                        values (${user.id}, 'Case', ${sql.json(c.project)}) returning id`;
            names.$project = project.id;
        }
        for (const before of c.before ?? []) {
            const known = new Set((await rows(user.id)).map((r) => r.id));
            answers.push(...before.model);
            await (await send("generate", "POST", user.token, JSON.stringify(filled(before.body, names)))).text();
            names.$generationId = (await rows(user.id)).find((r) => !known.has(r.id))?.id;
        }
        const known = new Set((await rows(user.id)).map((r) => r.id));
        const credits = await balance(user.id);
        answers.length = 0;
        answers.push(...(c.model ?? []));
        calls = 0;
        const body = c.bodyText ?? (c.body === undefined ? undefined : JSON.stringify(filled(c.body, names)));
        const answer = await send(
            c.function ?? "generate",
            c.method ?? "POST",
            c.auth === "none" ? null : user.token,
            body,
        );
        const expect = c.expect;
        const text = await answer.text();
        assertEquals(answer.status, expect.status, `status (${text.slice(0, 300)})`);
        for (const [name, value] of Object.entries(expect.headers ?? {})) {
            assertEquals(answer.headers.get(name), value, name);
        }
        for (const [name, pattern] of Object.entries(expect.headersMatch ?? {})) {
            assert(matches(answer.headers.get(name) ?? "", pattern as string), name);
        }
        if (expect.bodyText !== undefined) {
            assertEquals(text, expect.bodyText, "body");
        }
        if (expect.events || expect.lastEvent) {
            const events = text.split("\n\n").filter((e) => e.startsWith("data: ")).map((e) => JSON.parse(e.slice(6)));
            if (expect.events) {
                assertEquals(events.length, expect.events.length, `events ${text}`);
                expect.events.forEach((e: Json, i: number) => checkMembers(`event ${i}`, events[i], e));
            }
            if (expect.lastEvent) {
                checkMembers("last event", events.at(-1), expect.lastEvent);
            }
        } else if (expect.body || expect.bodyExactly || expect.bodyMatches || expect.bodyHas) {
            const json = JSON.parse(text);
            if (expect.bodyExactly) {
                assertEquals(json, expect.bodyExactly, "body");
            }
            checkMembers("body", json, expect.body, expect.bodyMatches);
            for (const key of expect.bodyHas ?? []) {
                assert(key in json, `body has ${key}`);
            }
        }
        if (expect.charged !== undefined) {
            assertEquals(credits - await balance(user.id), expect.charged, "charged");
        }
        if (expect.stored !== undefined || expect.storedMatches !== undefined) {
            const added = (await rows(user.id)).filter((r) => !known.has(r.id));
            if (expect.stored === null) {
                assertEquals(added.length, 0, "rows added");
            } else {
                assertEquals(added.length, 1, "rows added");
                checkMembers("stored", added[0], expect.stored, expect.storedMatches);
            }
        }
        if (expect.modelCalls !== undefined) {
            assertEquals(calls, expect.modelCalls, "model calls");
        }
        // A stream cut by the budget leaves the model writing: let it finish before the next case.
        answers.length = 0;
    });
}

Deno.test("(closing the database and the model server)", async () => {
    await pause(3500); // the slowest scripted answers end
    await closeDatabases();
    await model.shutdown();
});
