// `generate`: a step list (generate, improve) or an explanation, answered as JSON or as an event stream, with the
// contract the local server keeps: the statuses, the one price reserved before the model is asked and kept only
// for what was delivered, one generation at a time and one request every few seconds a user, and only the
// caller's own project as context. What is decided about a request or an answer, the engine decides.
import type { Config } from "../_shared/config.ts";
import type { Sql } from "../_shared/db.ts";
import { type Engine, engine } from "../_shared/engine.ts";
import { callerAndBody, corsHeaders, event, failure, isUuid, json } from "../_shared/http.ts";
import { type ChatRequest, completeStepList, ProviderError, streamExplanation } from "../_shared/provider.ts";

interface Job {
    userId: string;
    recordType: string;
    record: string;
    cost: number;
    reservation: string;
}

/// What a running generation works with.
interface Run {
    sql: Sql;
    config: Config;
    core: Engine;
    job: Job;
    chat: ChatRequest;
    signal: AbortSignal;
    deadline: AbortSignal;
    schema: Record<string, unknown> | null;
}

/// Ends the job's reservation and stores its row in one transaction: `charged` keeps the price, otherwise it is
/// refunded. The balance after and the row's id.
async function settle(
    sql: Sql,
    job: Job,
    outcome: { success: boolean; charged: boolean; output?: unknown; xml?: string; tokens: number },
) {
    return await sql.begin(async (tx: Sql) => {
        const [row] = await tx`
            insert into public.generations (user_id, prompt, type, output_xml, output_json, tokens_used, success,
                                            credits_charged)
            values (${job.userId}, ${job.record}, ${job.recordType}, ${outcome.xml ?? null},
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
    const core = await engine();
    const texts = core.contract.messages;
    // The engine reads the body as it arrived: the checks, the limits, the price and the record are its own.
    const checked = core.call("checkGenerateRequest", body);
    if (!checked.ok) {
        return failure(checked.status, checked.error);
    }
    const asked = checked.request;
    let schema: Record<string, unknown> | null = null;
    if (typeof asked.projectId === "string") {
        // Another user's project is never read, and not told apart from one that does not exist.
        const [project] = isUuid(asked.projectId)
            ? await sql`select schema_json from public.user_projects
                        where id = ${asked.projectId} and user_id = ${caller.userId}`
            : [];
        if (!project) {
            return failure(422, texts.unknownProject);
        }
        schema = project.schema_json;
    }
    const [profile] = await sql`select credits, locale from public.profiles where id = ${caller.userId}`;
    if (!profile) {
        return failure(401, texts.notAuthenticated);
    }
    const cost: number = asked.cost;
    if (profile.credits < cost) {
        return failure(402, texts.noCredits);
    }
    const budgetMs: number = config.budgetMs ?? core.contract.limits.budgetMs;
    // Paid for before the model is asked, one generation at a time; a reservation left by a stopped instance
    // goes back once it is older than the longest run.
    const staleSeconds = Math.ceil(budgetMs / 1000) + 60;
    const [reserved] = await sql`
        select * from private.reserve_generation(${caller.userId}, ${cost}, ${staleSeconds})`;
    if (reserved.status === "running") {
        return failure(429, texts.running);
    }
    if (reserved.status !== "ok") {
        return failure(402, texts.noCredits);
    }
    const [allowed] = await sql`
        insert into private.generation_times (user_id, last_at) values (${caller.userId}, now())
        on conflict (user_id) do update set last_at = now()
        where private.generation_times.last_at <= now() - make_interval(secs => ${config.minIntervalMs / 1000})
        returning 1`;
    if (!allowed) {
        await sql`select private.settle_generation(${reserved.reservation}, false)`;
        return failure(429, texts.wait);
    }
    const job: Job = {
        userId: caller.userId,
        recordType: asked.recordType,
        cost,
        record: asked.record,
        reservation: reserved.reservation,
    };
    const chat: ChatRequest = {
        mode: asked.mode,
        prompt: asked.prompt,
        scriptXml: asked.scriptXml,
        system: core.call("systemPrompt", {
            mode: asked.mode,
            outputFormat: asked.outputFormat,
            schema,
            locale: profile.locale,
            schemaChars: config.schemaPromptChars ?? core.contract.limits.schemaPromptChars,
        }).text,
    };
    // The provider call and its repair (or the stream) share one budget; a client that leaves stops them.
    const deadline = AbortSignal.timeout(budgetMs);
    const signal = AbortSignal.any([deadline, request.signal]);
    const run: Run = { sql, config, core, job, chat, signal, deadline, schema };
    if (asked.mode === "explain") {
        return asked.stream ? explainStream(run) : await explainOnce(run);
    }
    return await stepList(run);
}

async function stepList({ sql, config, core, job, chat, signal, deadline, schema }: Run): Promise<Response> {
    const texts = core.contract.messages;
    let tokens = 0;
    let answer: unknown;
    try {
        for (let round = 0; round < 2; ++round) {
            const reply = await completeStepList(core, config, chat, signal);
            tokens += reply.tokens;
            // The engine converts, validates and lints, exactly as the application will.
            const verdict = core.call("checkAnswer", { content: reply.content, schema });
            answer = verdict.answer;
            if (verdict.ok) {
                const charged = await settle(sql, job, {
                    success: true,
                    charged: true,
                    output: answer,
                    xml: verdict.xml,
                    tokens,
                });
                return json(200, {
                    success: true,
                    json: answer,
                    generationId: charged.generationId,
                    creditsRemaining: charged.remaining,
                    lintWarnings: verdict.lintWarnings,
                    findings: verdict.findings,
                });
            }
            if (round === 1) {
                await settle(sql, job, { success: false, charged: false, output: answer, tokens });
                return failure(500, texts.unusable + verdict.error);
            }
            // One repair round with the engine's exact reason.
            chat.repair = verdict.repair;
        }
    } catch (e) {
        if (deadline.aborted) {
            await settle(sql, job, { success: false, charged: false, output: answer, tokens });
            return failure(500, texts.tooLong);
        }
        if (e instanceof ProviderError) {
            await settle(sql, job, { success: false, charged: false, output: answer, tokens });
            return failure(500, e.message);
        }
        await release(sql, job); // the client left, or something failed here: nothing is charged
        throw e;
    }
    await release(sql, job);
    return failure(500, texts.failed);
}

/// An explanation as it arrives: its text, its size against the limit, the usage the model reported.
class Explanation {
    text = "";
    bytes = 0;
    reported: number | null = null;
    readonly #encoder = new TextEncoder();

    constructor(readonly core: Engine) {}

    /// Takes a piece; false when it would pass the limit (it is then left out).
    add(piece: string): boolean {
        const size = this.#encoder.encode(piece).length;
        if (this.bytes + size > this.core.contract.limits.explanationBytes) {
            return false;
        }
        this.bytes += size;
        this.text += piece;
        return true;
    }

    tokens(): number {
        return this.reported ?? this.core.call("estimatedTokens", { text: this.text }).tokens;
    }

    /// Why the finished explanation cannot be delivered, or null.
    problem(): string | null {
        return this.text.trim() === "" ? this.core.contract.messages.emptyExplanation : null;
    }
}

async function explainOnce({ sql, config, core, job, chat, signal, deadline }: Run): Promise<Response> {
    const texts = core.contract.messages;
    const explanation = new Explanation(core);
    let problem: string | null = null;
    try {
        for await (const piece of streamExplanation(core, config, chat, signal)) {
            if (typeof piece === "number") {
                explanation.reported = piece;
            } else if (!explanation.add(piece)) {
                problem = texts.explanationTooLong;
                break;
            }
        }
    } catch (e) {
        if (!deadline.aborted && !(e instanceof ProviderError)) {
            await release(sql, job);
            throw e;
        }
        problem = deadline.aborted ? texts.tooLong : (e as Error).message;
    }
    problem ??= explanation.problem();
    if (problem !== null) {
        await settle(sql, job, { success: false, charged: false, tokens: explanation.tokens() });
        return failure(500, problem);
    }
    const charged = await settle(sql, job, {
        success: true,
        charged: true,
        output: { text: explanation.text },
        tokens: explanation.tokens(),
    });
    return json(200, {
        success: true,
        text: explanation.text,
        generationId: charged.generationId,
        creditsRemaining: charged.remaining,
        lintWarnings: [],
        findings: [],
    });
}

function explainStream({ sql, config, core, job, chat, signal, deadline }: Run): Response {
    const texts = core.contract.messages;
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
            const explanation = new Explanation(core);
            let delivered = false;
            let problem: string | null = null;
            try {
                for await (const piece of streamExplanation(core, config, chat, signal)) {
                    if (typeof piece === "number") {
                        explanation.reported = piece;
                        continue;
                    }
                    if (!explanation.add(piece)) {
                        // Cut where it passes the limit; nothing is charged.
                        problem = texts.explanationTooLong;
                        break;
                    }
                    controller.enqueue(event({ type: "text_delta", text: piece }));
                    // From the first piece sent, the reservation is the charge: the reader has the text.
                    delivered = true;
                }
            } catch (e) {
                if (gone || (signal.aborted && !deadline.aborted)) {
                    // The client left: paid for when text reached it, refunded otherwise.
                    if (delivered) {
                        await settle(sql, job, {
                            success: false,
                            charged: true,
                            output: { text: explanation.text },
                            tokens: explanation.tokens(),
                        });
                    } else {
                        await release(sql, job);
                    }
                    closeQuietly(controller);
                    return;
                }
                problem = deadline.aborted ? texts.tooLong : e instanceof ProviderError ? e.message : texts.failed;
            }
            problem ??= explanation.problem();
            if (problem !== null) {
                // The explanation did not come to its end: nothing is charged, even for the text sent.
                await settle(sql, job, { success: false, charged: false, tokens: explanation.tokens() });
                controller.enqueue(event({ type: "error", error: problem }));
            } else {
                const charged = await settle(sql, job, {
                    success: true,
                    charged: true,
                    output: { text: explanation.text },
                    tokens: explanation.tokens(),
                });
                controller.enqueue(event({
                    type: "done",
                    creditsRemaining: charged.remaining,
                    generationId: charged.generationId,
                }));
            }
            closeQuietly(controller);
        },
    });
    return new Response(body, {
        status: 200,
        headers: { ...corsHeaders, "Content-Type": "text/event-stream; charset=utf-8", "Cache-Control": "no-cache" },
    });
}
