/*
 * Translates between the engine's own chat form and the JSON of Anthropic's Messages API.
 * anthropicRequest builds the body, readAnthropicReply reads a whole answer and readAnthropicEvent
 * reads one event of a stream; none of them sends anything or keeps state between calls, so a
 * caller adds up the pieces of a stream itself. The mode decides the shape on both sides:
 * "explain" means plain text blocks, and any other mode means one forced tool call. The request
 * and the reader must therefore be given the same mode.
 */
#include "core/backend/anthropic_messages.h"

#include "core/steps/step_list_schema.h"
#include "core/text/json_text.h"
#include "core/xml/ecma_space.h"

namespace sw::backend {

namespace {

const Json* member(const Json& object, const char* key)
{
    // Makes lookups safe to chain on outside JSON: a value of another kind, including one that
    // failed to parse, simply has no members.
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<long long> count(const Json* value)
{
    // An unsigned number too large for long long turns negative in the conversion, so it is
    // refused along with real negatives.
    if (value != nullptr && value->is_number_integer() && value->get<long long>() >= 0) {
        return value->get<long long>();
    }
    return std::nullopt;
}

/// The tool's input schema: the step list's, without the keys that describe the document rather than the value.
const Json& toolSchema()
{
    static const Json schema = [] {
        Json s = stepListJsonSchema();
        s.erase("$schema");
        s.erase("title");
        return s;
    }();
    return schema;
}

} // namespace

Json anthropicRequest(
    std::string_view model, long long maxTokens, std::string_view mode, const Json& messages, bool stream)
{
    // Zero or a negative limit counts as not configured and takes the default.
    Json body = {{"model", model}, {"max_tokens", maxTokens > 0 ? maxTokens : kAnthropicMaxTokens}};
    Json turns = Json::array();
    std::string system;
    for (const Json& message : messages) {
        const Json* role = member(message, "role");
        const Json* content = member(message, "content");
        if (role == nullptr || content == nullptr || !role->is_string() || !content->is_string()) {
            // An entry without a text role and text content is left out; the rest of the
            // conversation is still sent.
            continue;
        }
        if (*role == "system") {
            // The API takes its instructions outside the turns, so system messages are gathered
            // here: "A" and "B" become "A\n\nB".
            system += (system.empty() ? "" : "\n\n") + content->get<std::string>();
        } else {
            turns.push_back({{"role", *role}, {"content", *content}});
        }
    }
    if (!system.empty()) {
        body["system"] = system;
    }
    body["messages"] = std::move(turns);
    if (mode != "explain") {
        body["tools"] = Json::array({{{"name", kStepListTool},
                                      {"description", "The FileMaker step list, as JSON that follows this schema."},
                                      {"input_schema", toolSchema()}}});
        // Offering the tool alone would let the model reply in prose; naming it here obliges it to
        // call the tool, which is where readAnthropicReply looks.
        body["tool_choice"] = {{"type", "tool"}, {"name", kStepListTool}};
    }
    if (stream) {
        body["stream"] = true;
    }
    return body;
}

ModelReply readAnthropicReply(int status, std::string_view body, std::string_view retryAfter, std::string_view mode)
{
    ModelReply reply;
    if (status < 200 || status > 299) {
        reply.error = modelRefusal(status, body, retryAfter);
        return reply;
    }
    const Json json = parseOutsideJson(body);
    const Json* content = member(json, "content");
    if (content == nullptr || !content->is_array()) {
        reply.error = "The model server's answer holds no message.";
        return reply;
    }
    // Stays unset until a fitting block is seen, which keeps an empty text block (a valid, empty
    // answer) apart from no block at all.
    std::optional<std::string> found;
    for (const Json& block : *content) {
        const Json* type = member(block, "type");
        if (type == nullptr) {
            continue;
        }
        if (mode != "explain" && *type == "tool_use") {
            if (const Json* input = member(block, "input")) {
                // The input arrives as parsed JSON and is turned back into text, so that callers
                // handle it like any other model's content. Invalid UTF-8 is replaced, as dump
                // would otherwise throw. The first tool block with an input ends the search.
                found = input->dump(-1, ' ', false, Json::error_handler_t::replace);
                break;
            }
        } else if (mode == "explain" && *type == "text") {
            if (const Json* text = member(block, "text"); text != nullptr && text->is_string()) {
                // An explanation may be split over several text blocks; they are joined with
                // nothing between them.
                found = found.value_or("") + text->get<std::string>();
            }
        }
    }
    if (!found) {
        reply.error = mode == "explain" ? "The model server's answer holds no message."
                                        : "The model answered without the step list.";
        return reply;
    }
    reply.content = std::move(found);
    if (const Json* usage = member(json, "usage")) {
        const std::optional<long long> in = count(member(*usage, "input_tokens"));
        const std::optional<long long> out = count(member(*usage, "output_tokens"));
        // One missing count is taken as 0, so 12 input tokens alone give 12. With both missing,
        // tokens stays empty: unknown is not the same as none.
        if (in || out) {
            reply.tokens = in.value_or(0) + out.value_or(0);
        }
    }
    return reply;
}

AnthropicEvent readAnthropicEvent(std::string_view data)
{
    AnthropicEvent event;
    const Json json = parseOutsideJson(trimEcmaSpace(data));
    const Json* type = member(json, "type");
    // Data that is not an object with a text "type" gives an event with nothing set, which a
    // caller can pass over.
    if (type == nullptr || !type->is_string()) {
        return event;
    }
    if (*type == "message_start") {
        if (const Json* message = member(json, "message")) {
            if (const Json* usage = member(*message, "usage")) {
                event.inputTokens = count(member(*usage, "input_tokens"));
                event.outputTokens = count(member(*usage, "output_tokens"));
            }
        }
    } else if (*type == "content_block_delta") {
        const Json* delta = member(json, "delta");
        const Json* kind = delta != nullptr ? member(*delta, "type") : nullptr;
        const Json* text = delta != nullptr ? member(*delta, "text") : nullptr;
        // Deltas of another kind, such as pieces of a tool's input, leave the piece empty.
        if (kind != nullptr && *kind == "text_delta" && text != nullptr && text->is_string()) {
            event.piece = text->get<std::string>();
        }
    } else if (*type == "message_delta") {
        if (const Json* usage = member(json, "usage")) {
            // A count the event does not carry stays empty, so a caller can keep the figure it had
            // from message_start.
            event.outputTokens = count(member(*usage, "output_tokens"));
            event.inputTokens = count(member(*usage, "input_tokens"));
        }
    } else if (*type == "message_stop") {
        event.done = true;
    } else if (*type == "error") {
        const Json* error = member(json, "error");
        const Json* kind = error != nullptr ? member(*error, "type") : nullptr;
        const Json* message = error != nullptr ? member(*error, "message") : nullptr;
        const bool overloaded = kind != nullptr && *kind == "overloaded_error";
        std::string text =
            overloaded ? "The model service is overloaded; try again shortly" : "The model service stopped the answer";
        // The service's own words follow when there are any: "The model service stopped the
        // answer: " and then its message.
        if (message != nullptr && message->is_string() && !message->get<std::string>().empty()) {
            text += ": " + message->get<std::string>();
        }
        event.error = std::move(text);
    }
    return event;
}

} // namespace sw::backend
