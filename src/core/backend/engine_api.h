#pragma once

// The engine's decisions for a backend as one call: a function's name and its input as JSON text in, JSON text out.
// The hosted functions reach the engine this way (compiled to WebAssembly); tests call it natively to show that both
// builds decide alike.

#include <string>
#include <string_view>

namespace sw::backend {

/// Runs `function` on `input` and answers a JSON object. Never throws: an unknown function or an input of the wrong
/// shape answers {"ok": false, "error": ...}.
///
/// - "checkGenerateRequest", "checkFeedbackRequest": `input` is the request body exactly as it arrived (bytes);
///   {"ok": true, "request": {...}} or {"ok": false, "status", "error"}.
/// - "checkAnswer": {"content": the model's text, "schema": the project's schema or null};
///   {"ok": true, "answer", "xml", "lintWarnings", "findings"} or {"ok": false, "answer", "error", "repair": [answer,
///   reason]}.
/// - "systemPrompt": {"mode", "outputFormat", "schema", "locale", "schemaChars"}; {"ok": true, "text"}.
/// - "chatMessages": {"mode", "prompt", "scriptXml", "system", "repair": [answer, reason] or null};
///   {"ok": true, "messages"}.
/// - "readModelReply" (OpenAI-compatible), "readAnthropicReply": {"status", "body", "retryAfter", "mode"};
///   {"ok": true, "content", "tokens" or null} or {"ok": false, "error"}.
/// - "anthropicRequest": {"model", "maxTokens", "mode", "messages", "stream"}; {"ok": true, "body"}.
/// - "readAnthropicEvent": {"data"}; {"ok": true, "piece", "inputTokens", "outputTokens", "done", "error"}.
/// - "readStreamData": {"data"}; {"ok": true, "piece", "tokens" or null, "done"}.
/// - "estimatedTokens": {"text"}; {"ok": true, "tokens"}.
/// - "contract": {}; {"ok": true, "limits", "messages", "stepListSchema"}.
std::string callEngine(std::string_view function, std::string_view input);

} // namespace sw::backend
