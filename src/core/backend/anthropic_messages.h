#pragma once

// Anthropic's Messages API as both backends speak it: the request (instructions in the top-level "system", a step
// list forced through one tool whose input is the step list's JSON Schema), the answer, and the events of a stream.

#include "core/backend/function_contract.h"

namespace sw::backend {

/// The name of the one tool a step list is answered through.
inline constexpr std::string_view kStepListTool = "step_list";
/// The version header every request carries.
inline constexpr std::string_view kAnthropicVersion = "2023-06-01";
/// `max_tokens` when none is configured.
inline constexpr long long kAnthropicMaxTokens = 8192;

/// The JSON body of a request: `messages` as chatMessages makes them (its system message becomes "system"); a step
/// list (any mode but "explain") is asked for through the forced tool; an explanation may stream.
Json anthropicRequest(
    std::string_view model, long long maxTokens, std::string_view mode, const Json& messages, bool stream);

/// What an answer that was not streamed holds: for a step list the tool's input as JSON text, for an explanation the
/// text of its text blocks; the tokens of its usage; or the error to show (a refusal by status, or an answer
/// without the expected block).
ModelReply readAnthropicReply(int status, std::string_view body, std::string_view retryAfter, std::string_view mode);

/// One event of a streamed answer (the text after "data:"): the next piece of text, the tokens reported so far
/// (input and output), the end, or the error the service reported.
struct AnthropicEvent
{
    std::string piece;
    std::optional<long long> inputTokens;
    std::optional<long long> outputTokens;
    bool done = false;
    std::optional<std::string> error;
};

AnthropicEvent readAnthropicEvent(std::string_view data);

} // namespace sw::backend
