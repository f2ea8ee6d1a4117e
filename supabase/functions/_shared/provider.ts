// An OpenAI-compatible chat-completions server: a step list answered as JSON (with the step list's JSON Schema
// where the server takes it), or an explanation streamed as it is written.
import type { Config } from "./config.ts";
import { stepListSchema } from "./step_list.ts";

export interface ChatRequest {
    mode: string;
    prompt: string;
    scriptXml: string;
    system: string;
    /// A repair round: the previous answer and why it cannot be used.
    repair?: [string, string];
}

export class ProviderError extends Error {}

function messagesOf(request: ChatRequest) {
    const user = request.mode === "explain"
        ? `Explain this FileMaker script:\n\n${request.scriptXml}`
        : request.mode === "improve"
        ? `${request.prompt}\n\nThe script to improve (FileMaker clipboard XML):\n\n${request.scriptXml}`
        : request.prompt;
    const messages = [{ role: "system", content: request.system }, { role: "user", content: user }];
    if (request.repair) {
        messages.push({ role: "assistant", content: request.repair[0] });
        messages.push({
            role: "user",
            content: `That step list cannot be converted: ${
                request.repair[1]
            }. Answer the whole step list again, corrected, as JSON only.`,
        });
    }
    return messages;
}

async function post(config: Config, body: unknown, signal: AbortSignal): Promise<Response> {
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    if (config.llmApiKey) {
        headers.Authorization = `Bearer ${config.llmApiKey}`;
    }
    try {
        return await fetch(`${config.llmBaseUrl}/chat/completions`, {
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

async function refusal(answer: Response): Promise<ProviderError> {
    let message = "";
    try {
        const body = await answer.json();
        message = typeof body?.error === "string" ? body.error : (body?.error?.message ?? "");
    } catch {
        // no JSON body
    }
    return new ProviderError(
        `The model server answered HTTP ${answer.status}${message ? `: ${String(message).slice(0, 500)}` : ""}`,
    );
}

/// The step list the model answered (the raw text when it is not JSON, so that a repair can be asked) and the
/// tokens it used.
export async function completeStepList(
    config: Config,
    request: ChatRequest,
    signal: AbortSignal,
): Promise<{ json: unknown; tokens: number }> {
    const body: Record<string, unknown> = { model: config.llmModel, messages: messagesOf(request) };
    body.response_format = { type: "json_schema", json_schema: { name: "step_list", schema: stepListSchema } };
    let answer = await post(config, body, signal);
    if (answer.status === 400) {
        // A server that does not take json_schema: ask once more for plain JSON.
        await answer.body?.cancel();
        body.response_format = { type: "json_object" };
        answer = await post(config, body, signal);
    }
    if (!answer.ok) {
        throw await refusal(answer);
    }
    const reply = await answer.json();
    const text = reply?.choices?.[0]?.message?.content;
    if (typeof text !== "string") {
        throw new ProviderError("The model server's answer holds no message.");
    }
    const tokens = Number(reply?.usage?.total_tokens) || Math.ceil(text.length / 4);
    try {
        return { json: JSON.parse(text), tokens };
    } catch {
        return { json: text, tokens };
    }
}

/// The explanation's pieces as the model writes them.
export async function* streamExplanation(
    config: Config,
    request: ChatRequest,
    signal: AbortSignal,
): AsyncGenerator<string> {
    const answer = await post(config, { model: config.llmModel, messages: messagesOf(request), stream: true }, signal);
    if (!answer.ok || !answer.body) {
        throw await refusal(answer);
    }
    const reader = answer.body.pipeThrough(new TextDecoderStream()).getReader();
    let pending = "";
    while (true) {
        const { value, done } = await reader.read();
        if (done) {
            break;
        }
        pending += value;
        let end: number;
        while ((end = pending.indexOf("\n")) >= 0) {
            const line = pending.slice(0, end).trim();
            pending = pending.slice(end + 1);
            if (!line.startsWith("data:")) {
                continue;
            }
            const data = line.slice(5).trim();
            if (data === "[DONE]") {
                return;
            }
            try {
                const piece = JSON.parse(data)?.choices?.[0]?.delta?.content;
                if (typeof piece === "string" && piece) {
                    yield piece;
                }
            } catch {
                // a line that is not JSON carries nothing
            }
        }
    }
}
