// `generate`: a step list (generate, improve) or an explanation, answered as JSON or as an event stream, with the
// contract the local server keeps: the statuses, charging only what succeeded, one request every few seconds a
// user, and only the caller's own project as context.
import type { Config } from "../_shared/config.ts";
import type { Sql } from "../_shared/db.ts";
import { callerAndBody, corsHeaders, event, failure, isUuid, json, textMember, utf16Length } from "../_shared/http.ts";
import { systemPrompt } from "../_shared/prompt.ts";
import { type ChatRequest, completeStepList, ProviderError, streamExplanation } from "../_shared/provider.ts";
import { stepListProblem } from "../_shared/step_list.ts";

const maxPromptChars = 20000;
const maxScriptBytes = 5 * 1024 * 1024;
const noCredits = "No credits remaining. Purchase more to continue.";
const tooLong = "The generation took too long. Please try again.";

/// The credits a pasted script is expected to cost (as the application estimates them).
export function estimateCredits(scriptXml: string): number {
    const tokens = Math.floor(utf16Length(scriptXml) / 4);
    return Math.max(1, Math.ceil(tokens / 4000) + 1);
}

function scriptNameOf(xml: string): string {
    const match = /<Script\b[^>]*\bname="([^"]*)"/.exec(xml);
    return match ? match[1] : "script";
}

interface Job {
    userId: string;
    mode: string;
    format: string;
    record: string;
    cost: number;
}

/// Spends the credits and stores the generation in one transaction: the new balance and the row's id, or null
/// when the credits ran out meanwhile (nothing is stored then).
async function charge(sql: Sql, job: Job, output: unknown, tokens: number) {
    return await sql.begin(async (tx: Sql) => {
        const [spent] = await tx`
            update public.profiles
            set credits = credits - ${job.cost}, generations_this_month = generations_this_month + 1
            where id = ${job.userId} and credits >= ${job.cost}
            returning credits`;
        if (!spent) {
            return null;
        }
        const [row] = await tx`
            insert into public.generations (user_id, prompt, type, output_json, tokens_used, success)
            values (${job.userId}, ${job.record}, ${job.mode === "explain" ? "explain" : job.format},
                    ${tx.json(output)}, ${tokens}, true)
            returning id`;
        return { remaining: spent.credits as number, generationId: row.id as string };
    });
}

async function storeFailure(sql: Sql, job: Job, output: unknown, tokens: number): Promise<void> {
    await sql`
        insert into public.generations (user_id, prompt, type, output_json, tokens_used, success)
        values (${job.userId}, ${job.record}, ${job.mode === "explain" ? "explain" : job.format},
                ${output === undefined ? null : sql.json(output)}, ${tokens}, false)`;
}

export async function handleGenerate(request: Request, config: Config, sql: Sql): Promise<Response> {
    const start = await callerAndBody(request, config);
    if (start instanceof Response) {
        return start;
    }
    const { caller, body } = start;
    const mode = textMember(body, "mode") ?? "generate";
    const format = textMember(body, "outputFormat") ?? "steps";
    if (mode instanceof Error || !["generate", "improve", "explain"].includes(mode)) {
        return failure(422, `Unknown mode "${mode instanceof Error ? "" : mode}".`);
    }
    if (format instanceof Error || !["steps", "scripts", "customFunction"].includes(format)) {
        return failure(422, `Unknown output format "${format instanceof Error ? "" : format}".`);
    }
    const prompt = textMember(body, "prompt");
    const scriptXml = textMember(body, "scriptXml");
    const projectId = textMember(body, "projectId");
    for (const member of [prompt, scriptXml, projectId]) {
        if (member instanceof Error) {
            return failure(422, member.message);
        }
    }
    const promptText = (prompt as string | undefined) ?? "";
    const script = (scriptXml as string | undefined) ?? "";
    if (mode !== "explain" && promptText.trim() === "") {
        return failure(422, "A prompt is required.");
    }
    if (mode === "explain" && script === "") {
        return failure(422, "An explanation needs the script (scriptXml).");
    }
    if (utf16Length(promptText) > maxPromptChars) {
        return failure(422, "The prompt is longer than 20,000 characters.");
    }
    if (new TextEncoder().encode(script).length > maxScriptBytes) {
        return failure(422, "The script is larger than 5 MB.");
    }
    // Never less than the server's own count: 1 for a generation, the estimate of the script otherwise.
    let cost = mode !== "generate" && script ? estimateCredits(script) : 1;
    if (Number.isInteger(body.estimatedCredits)) {
        cost = Math.max(cost, Math.min(body.estimatedCredits as number, 1000));
    }
    let schema: Record<string, unknown> | null = null;
    if (typeof projectId === "string") {
        // Another user's project is never read, and not told apart from one that does not exist.
        const uuid = isUuid(projectId);
        const [project] = uuid
            ? await sql`select schema_json from public.user_projects where id = ${projectId} and user_id = ${caller.userId}`
            : [];
        if (!project) {
            return failure(422, "Unknown project.");
        }
        schema = project.schema_json;
    }
    const [profile] = await sql`select credits, locale from public.profiles where id = ${caller.userId}`;
    if (!profile) {
        return failure(401, "Not authenticated");
    }
    if (profile.credits < cost) {
        return failure(402, noCredits);
    }
    const [allowed] = await sql`
        insert into private.generation_times (user_id, last_at) values (${caller.userId}, now())
        on conflict (user_id) do update set last_at = now()
        where private.generation_times.last_at <= now() - make_interval(secs => ${config.minIntervalMs / 1000})
        returning 1`;
    if (!allowed) {
        return failure(429, "Please wait a few seconds before generating again.");
    }
    const locale = profile.locale === "es" ? "es" : "en";
    const job: Job = {
        userId: caller.userId,
        mode,
        format,
        cost,
        record: mode === "explain" ? `Explain: ${scriptNameOf(script)}` : promptText,
    };
    const chat: ChatRequest = {
        mode,
        prompt: promptText,
        scriptXml: script,
        system: systemPrompt(mode, format, schema, locale, config.schemaPromptChars),
    };
    // The provider call and its repair share one budget; a client that leaves stops them.
    const deadline = AbortSignal.timeout(config.budgetMs);
    const signal = AbortSignal.any([deadline, request.signal]);
    if (mode === "explain") {
        return body.stream === true ? explainStream(sql, config, job, chat, signal, deadline) :
            await explainOnce(sql, config, job, chat, signal, deadline);
    }
    return await stepList(sql, config, job, chat, signal, deadline);
}

async function stepList(
    sql: Sql,
    config: Config,
    job: Job,
    chat: ChatRequest,
    signal: AbortSignal,
    deadline: AbortSignal,
): Promise<Response> {
    let tokens = 0;
    let answer: unknown;
    try {
        for (let round = 0; round < 2; ++round) {
            const reply = await completeStepList(config, chat, signal);
            tokens += reply.tokens;
            answer = reply.json;
            const problem = stepListProblem(answer);
            if (problem === null) {
                const charged = await charge(sql, job, answer, tokens);
                if (!charged) {
                    return failure(402, noCredits);
                }
                return json(200, {
                    success: true,
                    json: answer,
                    generationId: charged.generationId,
                    creditsRemaining: charged.remaining,
                    lintWarnings: [],
                });
            }
            if (round === 1) {
                await storeFailure(sql, job, answer, tokens);
                return failure(500, `The generated script could not be used: ${problem}`);
            }
            // One repair round with the exact reason.
            chat.repair = [typeof answer === "string" ? answer : JSON.stringify(answer), problem];
        }
    } catch (e) {
        if (deadline.aborted) {
            await storeFailure(sql, job, answer, tokens);
            return failure(504, tooLong);
        }
        if (e instanceof ProviderError) {
            await storeFailure(sql, job, answer, tokens);
            return failure(500, e.message);
        }
        throw e;
    }
    return failure(500, "Generation failed");
}

async function explainOnce(
    sql: Sql,
    config: Config,
    job: Job,
    chat: ChatRequest,
    signal: AbortSignal,
    deadline: AbortSignal,
): Promise<Response> {
    let text = "";
    try {
        for await (const piece of streamExplanation(config, chat, signal)) {
            text += piece;
        }
    } catch (e) {
        if (deadline.aborted) {
            return failure(504, tooLong);
        }
        if (e instanceof ProviderError) {
            return failure(500, e.message);
        }
        throw e;
    }
    const charged = await charge(sql, job, { text }, Math.ceil(text.length / 4));
    if (!charged) {
        return failure(402, noCredits);
    }
    return json(200, {
        success: true,
        text,
        generationId: charged.generationId,
        creditsRemaining: charged.remaining,
        lintWarnings: [],
    });
}

function explainStream(
    sql: Sql,
    config: Config,
    job: Job,
    chat: ChatRequest,
    signal: AbortSignal,
    deadline: AbortSignal,
): Response {
    const body = new ReadableStream<Uint8Array>({
        async start(controller) {
            let text = "";
            try {
                for await (const piece of streamExplanation(config, chat, signal)) {
                    text += piece;
                    controller.enqueue(event({ type: "text_delta", text: piece }));
                }
                const charged = await charge(sql, job, { text }, Math.ceil(text.length / 4));
                controller.enqueue(
                    charged
                        ? event({
                            type: "done",
                            creditsRemaining: charged.remaining,
                            generationId: charged.generationId,
                        })
                        : event({ type: "error", error: noCredits }),
                );
            } catch (e) {
                if (signal.aborted && !deadline.aborted) {
                    controller.close(); // the client left: nothing is charged
                    return;
                }
                const message = deadline.aborted
                    ? tooLong
                    : e instanceof ProviderError
                    ? e.message
                    : "Generation failed";
                controller.enqueue(event({ type: "error", error: message }));
            }
            controller.close();
        },
    });
    return new Response(body, {
        status: 200,
        headers: { ...corsHeaders, "Content-Type": "text/event-stream; charset=utf-8", "Cache-Control": "no-cache" },
    });
}
