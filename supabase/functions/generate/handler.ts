// `generate`: a step list (generate, improve) or an explanation, answered as JSON or as an event stream, with the
// contract the local server keeps: the statuses, the one price reserved before the model is asked and kept only
// for what was delivered, one generation at a time and one request every few seconds a user, and only the
// caller's own project as context.
import type { Config } from "../_shared/config.ts";
import type { Sql } from "../_shared/db.ts";
import { callerAndBody, corsHeaders, event, failure, isUuid, json, textMember, utf16Length } from "../_shared/http.ts";
import { generationCost } from "../_shared/price.ts";
import { systemPrompt } from "../_shared/prompt.ts";
import { type ChatRequest, completeStepList, ProviderError, streamExplanation } from "../_shared/provider.ts";
import { stepListProblem } from "../_shared/step_list.ts";

export { estimateCredits } from "../_shared/price.ts";

const maxPromptChars = 20000;
const maxScriptBytes = 5 * 1024 * 1024;
const noCredits = "No credits remaining. Purchase more to continue.";
const tooLong = "The generation took too long. Please try again.";
const running = "A generation is already running.";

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
    reservation: string;
}

/// Ends the job's reservation and stores its row in one transaction: `charged` keeps the price, otherwise it is
/// refunded. The balance after and the row's id.
async function settle(
    sql: Sql,
    job: Job,
    outcome: { success: boolean; charged: boolean; output?: unknown; tokens: number },
) {
    return await sql.begin(async (tx: Sql) => {
        const [row] = await tx`
            insert into public.generations (user_id, prompt, type, output_json, tokens_used, success, credits_charged)
            values (${job.userId}, ${job.record}, ${job.mode === "explain" ? "explain" : job.format},
                    ${outcome.output === undefined ? null : tx.json(outcome.output)}, ${outcome.tokens},
                    ${outcome.success}, ${outcome.charged ? job.cost : 0})
            returning id`;
        const [settled] = await tx`select private.settle_generation(${job.reservation}, ${outcome.charged}) as credits`;
        return { remaining: settled.credits as number, generationId: row.id as string };
    });
}

/// Gives the reservation back without a row: the client left before anything reached it.
async function release(sql: Sql, job: Job): Promise<void> {
    await sql`select private.settle_generation(${job.reservation}, false)`;
}

export async function handleGenerate(request: Request, config: Config, sql: Sql): Promise<Response> {
    const start = await callerAndBody(request, config, sql);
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
    // The one price, whatever the client estimated.
    const cost = generationCost(mode, script);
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
    // Paid for before the model is asked, one generation at a time; a reservation left by a stopped instance
    // goes back once it is older than the longest run.
    const staleSeconds = Math.ceil(config.budgetMs / 1000) + 60;
    const [reserved] = await sql`
        select * from private.reserve_generation(${caller.userId}, ${cost}, ${staleSeconds})`;
    if (reserved.status === "running") {
        return failure(429, running);
    }
    if (reserved.status !== "ok") {
        return failure(402, noCredits);
    }
    const [allowed] = await sql`
        insert into private.generation_times (user_id, last_at) values (${caller.userId}, now())
        on conflict (user_id) do update set last_at = now()
        where private.generation_times.last_at <= now() - make_interval(secs => ${config.minIntervalMs / 1000})
        returning 1`;
    if (!allowed) {
        await sql`select private.settle_generation(${reserved.reservation}, false)`;
        return failure(429, "Please wait a few seconds before generating again.");
    }
    const locale = profile.locale === "es" ? "es" : "en";
    const job: Job = {
        userId: caller.userId,
        mode,
        format,
        cost,
        record: mode === "explain" ? `Explain: ${scriptNameOf(script)}` : promptText,
        reservation: reserved.reservation,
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
                const charged = await settle(sql, job, { success: true, charged: true, output: answer, tokens });
                return json(200, {
                    success: true,
                    json: answer,
                    generationId: charged.generationId,
                    creditsRemaining: charged.remaining,
                    lintWarnings: [],
                });
            }
            if (round === 1) {
                await settle(sql, job, { success: false, charged: false, output: answer, tokens });
                return failure(500, `The generated script could not be used: ${problem}`);
            }
            // One repair round with the exact reason.
            chat.repair = [typeof answer === "string" ? answer : JSON.stringify(answer), problem];
        }
    } catch (e) {
        if (deadline.aborted) {
            await settle(sql, job, { success: false, charged: false, output: answer, tokens });
            return failure(504, tooLong);
        }
        if (e instanceof ProviderError) {
            await settle(sql, job, { success: false, charged: false, output: answer, tokens });
            return failure(500, e.message);
        }
        await release(sql, job); // the client left, or something failed here: nothing is charged
        throw e;
    }
    await release(sql, job);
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
        const tokens = Math.ceil(text.length / 4);
        if (deadline.aborted) {
            await settle(sql, job, { success: false, charged: false, tokens });
            return failure(504, tooLong);
        }
        if (e instanceof ProviderError) {
            await settle(sql, job, { success: false, charged: false, tokens });
            return failure(500, e.message);
        }
        await release(sql, job);
        throw e;
    }
    const charged = await settle(sql, job, {
        success: true,
        charged: true,
        output: { text },
        tokens: Math.ceil(text.length / 4),
    });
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
    let gone = false;
    const closeQuietly = (controller: ReadableStreamDefaultController<Uint8Array>) => {
        try {
            controller.close();
        } catch {
            // the reader cancelled the stream already
        }
    };
    const body = new ReadableStream<Uint8Array>({
        cancel() {
            gone = true;
        },
        async start(controller) {
            let text = "";
            let delivered = false;
            try {
                for await (const piece of streamExplanation(config, chat, signal)) {
                    text += piece;
                    controller.enqueue(event({ type: "text_delta", text: piece }));
                    // From the first piece sent, the reservation is the charge: the reader has the text.
                    delivered = true;
                }
                const charged = await settle(sql, job, {
                    success: true,
                    charged: true,
                    output: { text },
                    tokens: Math.ceil(text.length / 4),
                });
                controller.enqueue(event({
                    type: "done",
                    creditsRemaining: charged.remaining,
                    generationId: charged.generationId,
                }));
            } catch (e) {
                const tokens = Math.ceil(text.length / 4);
                if (gone || (signal.aborted && !deadline.aborted)) {
                    // The client left: paid for when text reached it, refunded otherwise.
                    if (delivered) {
                        await settle(sql, job, { success: false, charged: true, output: { text }, tokens });
                    } else {
                        await release(sql, job);
                    }
                    closeQuietly(controller);
                    return;
                }
                // The explanation did not come to its end: nothing is charged, even for the text sent.
                await settle(sql, job, { success: false, charged: false, tokens });
                const message = deadline.aborted
                    ? tooLong
                    : e instanceof ProviderError
                    ? e.message
                    : "Generation failed";
                controller.enqueue(event({ type: "error", error: message }));
            }
            closeQuietly(controller);
        },
    });
    return new Response(body, {
        status: 200,
        headers: { ...corsHeaders, "Content-Type": "text/event-stream; charset=utf-8", "Cache-Control": "no-cache" },
    });
}
