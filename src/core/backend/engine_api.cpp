/*
 * Puts the engine's backend functions behind one call that takes and gives JSON text. callEngine
 * hands the name and input to dispatch, which picks the function, reads its arguments leniently
 * out of the JSON and wraps the result in an object whose "ok" tells success from failure. The
 * decisions themselves are made in the contract and Anthropic functions; the code here only
 * converts between their C++ types and JSON. No state is kept between calls, so whatever a later
 * step needs, such as a repair pair, travels through the caller.
 */
#include "core/backend/engine_api.h"

#include "core/backend/anthropic_messages.h"
#include "core/backend/function_contract.h"
#include "core/steps/step_list_schema.h"
#include "core/text/json_text.h"

#include <exception>

namespace sw::backend {

namespace {

// The answer for a failure that has no HTTP status; refusal() is the form for a rejected request
// body, which has one.
Json failure(std::string error)
{
    return {{"ok", false}, {"error", std::move(error)}};
}

Json refusal(const Refusal& r)
{
    return {{"ok", false}, {"status", r.status}, {"error", r.error}};
}

// Absent text is written as null, so the key is present either way and a reader need not test for
// it.
Json optionalText(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

std::string textOf(const Json& input, const char* key)
{
    const auto it = input.find(key);
    // A missing key and a value of another kind both read as empty text; the functions called with
    // it decide what empty means.
    return it != input.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::pair<std::string, std::string>> repairIn(const Json& input)
{
    const auto it = input.find("repair");
    // Anything but an array of exactly two texts counts as no repair, so chatMessages then builds
    // an ordinary first request.
    if (it == input.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_string() || !(*it)[1].is_string()) {
        return std::nullopt;
    }
    return std::pair((*it)[0].get<std::string>(), (*it)[1].get<std::string>());
}

Json generateRequest(std::string_view body)
{
    // The check gives either a Refusal or a finished request. The refusal must be ruled out first,
    // since std::get on the wrong alternative throws.
    const auto checked = checkGenerateRequest(parseOutsideJson(body));
    if (const auto* r = std::get_if<Refusal>(&checked)) {
        return refusal(*r);
    }
    const GenerateRequest& g = std::get<GenerateRequest>(checked);
    // The request goes back with its defaults filled in and with the cost and record worked out
    // here, so the caller need not derive them again.
    return {{"ok", true},
            {"request",
             {{"mode", g.mode},
              {"outputFormat", g.outputFormat},
              {"prompt", g.prompt},
              {"scriptXml", g.scriptXml},
              {"projectId", optionalText(g.projectId)},
              {"stream", g.stream},
              {"cost", g.cost},
              {"record", g.record},
              {"recordType", g.recordType}}}};
}

Json feedbackRequest(std::string_view body)
{
    const auto checked = checkFeedbackRequest(parseOutsideJson(body));
    if (const auto* r = std::get_if<Refusal>(&checked)) {
        return refusal(*r);
    }
    const FeedbackRequest& f = std::get<FeedbackRequest>(checked);
    return {{"ok", true},
            {"request",
             {{"generationId", f.generationId},
              {"feedback", f.feedback},
              {"feedbackCategory", optionalText(f.category)},
              {"correctedXml", optionalText(f.correctedXml)},
              {"feedbackNotes", optionalText(f.notes)},
              {"detailed", f.detailed}}}};
}

Json answerVerdict(const Json& input)
{
    const Json answer = parseAnswer(textOf(input, "content"));
    const auto schema = input.find("schema");
    // Without a schema a null is passed; checkAnswer then skips the comparison with the solution's
    // names and still checks the steps.
    const AnswerVerdict verdict = checkAnswer(answer, schema != input.end() ? *schema : Json());
    if (!verdict.xml) {
        const auto [previous, reason] = repairOf(answer, verdict.error);
        // "repair" is written as a two-element array, the shape repairIn() accepts, so a caller
        // can hand it on to "chatMessages" unchanged. "answer" is included on failure too.
        return {{"ok", false}, {"answer", answer}, {"error", verdict.error}, {"repair", {previous, reason}}};
    }
    return {{"ok", true},
            {"answer", answer},
            {"xml", *verdict.xml},
            {"lintWarnings", verdict.lintWarnings},
            {"findings", findingsJson(verdict.findings)}};
}

// Lets a caller written in another language use the same limits, message texts and step list
// schema as this code, in place of copies that could drift apart.
Json contract()
{
    return {{"ok", true},
            {"limits",
             {{"promptChars", kMaxPromptChars},
              {"scriptBytes", kMaxScriptBytes},
              {"schemaBytes", kMaxSchemaBytes},
              {"explanationBytes", kMaxExplanationBytes},
              {"schemaPromptChars", kSchemaPromptChars},
              {"budgetMs", kBudgetMs}}},
            {"messages",
             {{"notAuthenticated", message::notAuthenticated},
              {"notAnObject", message::notAnObject},
              {"unknownProject", message::unknownProject},
              {"noCredits", message::noCredits},
              {"running", message::running},
              {"wait", message::wait},
              {"tooLong", message::tooLong},
              {"explanationTooLong", message::explanationTooLong},
              {"emptyExplanation", message::emptyExplanation},
              {"failed", message::failed},
              {"streamBroken", message::streamBroken},
              {"unusable", message::unusable},
              {"generationNotFound", message::generationNotFound}}},
            {"stepListSchema", stepListJsonSchema()}};
}

Json dispatch(std::string_view function, std::string_view input)
{
    // The two request checks come before the parsing below because they take the raw body and
    // answer a body that is not an object with their own refusal, status included.
    if (function == "checkGenerateRequest") {
        return generateRequest(input);
    }
    if (function == "checkFeedbackRequest") {
        return feedbackRequest(input);
    }
    const Json json = parseOutsideJson(input);
    // From here on the helpers look up members by key, so an input that is not an object ends here
    // with an error naming the function.
    if (!json.is_object()) {
        return failure("The input of " + std::string(function) + " must be a JSON object.");
    }
    if (function == "checkAnswer") {
        return answerVerdict(json);
    }
    if (function == "systemPrompt") {
        const auto schema = json.find("schema");
        const auto chars = json.find("schemaChars");
        // A missing schema becomes a null pointer, which leaves the solution's names out of the
        // prompt. The locale goes through promptLocale, so an unknown one gives English. A
        // "schemaChars" that is not an integer falls back to the default limit.
        return {{"ok", true},
                {"text",
                 systemPrompt(textOf(json, "mode"),
                              textOf(json, "outputFormat"),
                              schema != json.end() ? &*schema : nullptr,
                              promptLocale(textOf(json, "locale")),
                              chars != json.end() && chars->is_number_integer() ? chars->get<long long>()
                                                                                : kSchemaPromptChars)}};
    }
    if (function == "chatMessages") {
        return {{"ok", true},
                {"messages",
                 chatMessages(textOf(json, "mode"),
                              textOf(json, "prompt"),
                              textOf(json, "scriptXml"),
                              textOf(json, "system"),
                              repairIn(json))}};
    }
    if (function == "readModelReply" || function == "readAnthropicReply") {
        const auto status = json.find("status");
        // A missing status becomes 0, which lies outside 200 to 299, so the reply is reported as a
        // refusal ("HTTP 0") and its body is not read as an answer.
        const int code = status != json.end() && status->is_number_integer() ? status->get<int>() : 0;
        ModelReply reply;
        if (function == "readAnthropicReply") {
            reply = readAnthropicReply(code, textOf(json, "body"), textOf(json, "retryAfter"), textOf(json, "mode"));
        } else if (code >= 200 && code <= 299) {
            // readModelReply takes no retry-after value, so a refused call is turned into its text
            // in the branch below, where the waiting time can be included.
            reply = readModelReply(code, textOf(json, "body"));
        } else {
            reply.error = modelRefusal(code, textOf(json, "body"), textOf(json, "retryAfter"));
        }
        // Content that is set but empty still counts as an answer; only unset content is a
        // failure.
        if (!reply.content) {
            return failure(reply.error);
        }
        return {
            {"ok", true}, {"content", *reply.content}, {"tokens", reply.tokens ? Json(*reply.tokens) : Json(nullptr)}};
    }
    if (function == "anthropicRequest") {
        const auto messages = json.find("messages");
        const auto maxTokens = json.find("maxTokens");
        const auto stream = json.find("stream");
        // Values of the wrong kind take defaults: the standard token limit, no messages, no
        // streaming. A limit of 0 or less passes through here and is replaced inside
        // anthropicRequest.
        return {
            {"ok", true},
            {"body",
             anthropicRequest(textOf(json, "model"),
                              maxTokens != json.end() && maxTokens->is_number_integer() ? maxTokens->get<long long>()
                                                                                        : kAnthropicMaxTokens,
                              textOf(json, "mode"),
                              messages != json.end() ? *messages : Json::array(),
                              stream != json.end() && stream->is_boolean() && stream->get<bool>())}};
    }
    if (function == "readAnthropicEvent") {
        const AnthropicEvent event = readAnthropicEvent(textOf(json, "data"));
        auto optional = [](const std::optional<long long>& n) { return n ? Json(*n) : Json(nullptr); };
        // "ok" says that the event was read. An error the service reported in the stream comes in
        // "error" with "ok" still true, so a caller must look at both.
        return {{"ok", true},
                {"piece", event.piece},
                {"inputTokens", optional(event.inputTokens)},
                {"outputTokens", optional(event.outputTokens)},
                {"done", event.done},
                {"error", event.error ? Json(*event.error) : Json(nullptr)}};
    }
    if (function == "readStreamData") {
        const StreamData data = readStreamData(textOf(json, "data"));
        return {{"ok", true},
                {"piece", data.piece},
                {"tokens", data.tokens ? Json(*data.tokens) : Json(nullptr)},
                {"done", data.done}};
    }
    if (function == "estimatedTokens") {
        return {{"ok", true}, {"tokens", estimatedTokens(textOf(json, "text"))}};
    }
    if (function == "contract") {
        return contract();
    }
    return failure("Unknown engine function \"" + std::string(function) + "\".");
}

} // namespace

// The one place where exceptions stop: whatever derives from std::exception below this call
// becomes an ordinary failure object, so a caller across a language border gets JSON to read.
std::string callEngine(std::string_view function, std::string_view input)
{
    try {
        // Model text and scripts may hold invalid UTF-8, on which a strict dump throws; the
        // replace handler writes a substitute character.
        return dispatch(function, input).dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& e) {
        // The exception's own text may be invalid UTF-8 as well, and a throw from inside this
        // handler would leave the function, hence the same replace handler.
        return failure(std::string("The engine failed: ") + e.what())
            .dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

} // namespace sw::backend
