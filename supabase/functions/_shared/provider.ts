// The model service: any OpenAI-compatible chat-completions server (a step list answered as JSON with the step
// list's JSON Schema where the server takes it) or Anthropic's Messages API (a step list through one forced tool);
// explanations streamed as they are written. The messages, the request bodies and the reading of every answer and
// stream line are the engine's, as on the local server.
import type { Config } from "./config.ts";
import type { Engine } from "./engine.ts";

export interface ChatRequest {
    mode: string;
    prompt: string;
    scriptXml: string;
    system: string;
    /// A repair round: the previous answer and why it cannot be used.
    repair?: [string, string];
}

export class ProviderError extends Error {}

function messagesOf(engine: Engine, request: ChatRequest): unknown {
    return engine.call("chatMessages", { ...request, repair: request.repair ?? null }).messages;
}

/// The request body for the configured service.
function bodyOf(engine: Engine, config: Config, request: ChatRequest, stream: boolean): Record<string, unknown> {
    if (config.llmProvider === "anthropic") {
        return engine.call("anthropicRequest", {
            model: config.llmModel,
            maxTokens: config.llmMaxTokens ?? null,
            mode: request.mode,
            messages: messagesOf(engine, request),
            stream,
        }).body;
    }
    const body: Record<string, unknown> = { model: config.llmModel, messages: messagesOf(engine, request) };
    if (stream) {
        body.stream = true;
        body.stream_options = { include_usage: true };
    }
    return body;
}

async function post(config: Config, body: unknown, signal: AbortSignal): Promise<Response> {
    const anthropic = config.llmProvider === "anthropic";
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    if (anthropic) {
        headers["anthropic-version"] = "2023-06-01";
        if (config.llmApiKey) {
            headers["x-api-key"] = config.llmApiKey;
        }
    } else if (config.llmApiKey) {
        headers.Authorization = `Bearer ${config.llmApiKey}`;
    }
    try {
        return await fetch(`${config.llmBaseUrl}${anthropic ? "/v1/messages" : "/chat/completions"}`, {
            method: "POST",
            headers,
            body: JSON.stringify(body),
            signal,
        });
    } catch (e) {
        if (signal.aborted) {
            throw e;
        }
        throw new ProviderError(`The model server could not be reached: ${(e as Error).message}`);
    }
}

/// The text of an answer (a model server's error page may be anything).
async function answerText(answer: Response, signal: AbortSignal): Promise<string> {
    try {
        return await answer.text();
    } catch (e) {
        if (signal.aborted) {
            throw e;
        }
        throw new ProviderError(`The model server could not be reached: ${(e as Error).message}`);
    }
}

/// The engine's reading of a whole answer: its content and tokens, or the error to show.
async function readReply(engine: Engine, config: Config, mode: string, answer: Response, signal: AbortSignal) {
    return engine.call(config.llmProvider === "anthropic" ? "readAnthropicReply" : "readModelReply", {
        status: answer.status,
        body: await answerText(answer, signal),
        retryAfter: answer.headers.get("retry-after") ?? "",
        mode,
    });
}

/// The model's answer as it wrote it (the engine reads it as a step list) and the tokens it used, as its usage
/// reports them or estimated from the text.
export async function completeStepList(
    engine: Engine,
    config: Config,
    request: ChatRequest,
    signal: AbortSignal,
): Promise<{ content: string; tokens: number }> {
    const body = bodyOf(engine, config, request, false);
    const openai = config.llmProvider !== "anthropic";
    if (openai) {
        body.response_format = {
            type: "json_schema",
            json_schema: { name: "step_list", schema: engine.contract.stepListSchema },
        };
    }
    let answer = await post(config, body, signal);
    if (openai && answer.status === 400) {
        // A server that does not take json_schema: ask once more for plain JSON.
        await answer.body?.cancel();
        body.response_format = { type: "json_object" };
        answer = await post(config, body, signal);
    }
    const reply = await readReply(engine, config, request.mode, answer, signal);
    if (!reply.ok) {
        throw new ProviderError(reply.error);
    }
    const tokens = reply.tokens ?? engine.call("estimatedTokens", { text: reply.content }).tokens;
    return { content: reply.content, tokens };
}

/// The explanation's pieces as the model writes them, then (as a number) the tokens its usage reported, if it did.
export async function* streamExplanation(
    engine: Engine,
    config: Config,
    request: ChatRequest,
    signal: AbortSignal,
): AsyncGenerator<string | number> {
    const anthropic = config.llmProvider === "anthropic";
    const answer = await post(config, bodyOf(engine, config, request, true), signal);
    if (!answer.ok || !answer.body) {
        const refused = await readReply(engine, config, request.mode, answer, signal);
        throw new ProviderError(refused.error ?? `The model server answered HTTP ${answer.status}`);
    }
    const reader = answer.body.pipeThrough(new TextDecoderStream()).getReader();
    let pending = "";
    let tokens: number | null = null;
    let input = 0;
    let output = 0;
    for (;;) {
        let read;
        try {
            read = await reader.read();
        } catch (e) {
            if (signal.aborted) {
                throw e;
            }
            throw new ProviderError(engine.contract.messages.streamBroken);
        }
        if (read.done) {
            break;
        }
        pending += read.value;
        let end: number;
        while ((end = pending.indexOf("\n")) >= 0) {
            const line = pending.slice(0, end).trim();
            pending = pending.slice(end + 1);
            if (!line.startsWith("data:")) {
                continue;
            }
            if (anthropic) {
                const event = engine.call("readAnthropicEvent", { data: line.slice(5) });
                if (typeof event.inputTokens === "number") {
                    input = event.inputTokens;
                }
                if (typeof event.outputTokens === "number") {
                    output = event.outputTokens;
                }
                if (typeof event.inputTokens === "number" || typeof event.outputTokens === "number") {
                    tokens = input + output;
                }
                if (event.error) {
                    await reader.cancel().catch(() => {});
                    throw new ProviderError(event.error);
                }
                if (event.piece) {
                    yield event.piece as string;
                }
                continue;
            }
            const data = engine.call("readStreamData", { data: line.slice(5) });
            if (typeof data.tokens === "number") {
                tokens = data.tokens;
            }
            if (data.piece) {
                yield data.piece as string;
            }
        }
    }
    if (tokens !== null) {
        yield tokens;
    }
}
