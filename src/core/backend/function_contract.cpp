/*
 * Holds the rules for a request to the model from start to end: which bodies are accepted, what
 * the model is told, and how its reply is read and judged. A generation runs from
 * checkGenerateRequest through systemPrompt, whose text goes into chatMessages, to readModelReply
 * or readStreamData. For a step list, parseAnswer and checkAnswer follow; if the check fails,
 * repairOf makes the pair that chatMessages adds for another try. The caller makes these calls in
 * order and carries the results, as the only thing kept between calls is the step catalogue's
 * text. Bad outside input comes back as a Refusal, an empty optional or an error text.
 */
#include "core/backend/function_contract.h"

#include "core/checks/reference_checker.h"
#include "core/checks/script_linter.h"
#include "core/steps/fm_xml_reader.h"
#include "core/steps/generated_json.h"
#include "core/steps/step_registry.h"
#include "core/steps/step_xml.h"
#include "core/text/credit_estimate.h"
#include "core/text/json_text.h"
#include "core/text/utf16.h"
#include "core/xml/ecma_space.h"
#include "core/xml/fm_xml_inspector.h"
#include "core/xml/xml_validator.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace sw::backend {

namespace {

/// A refused value is echoed back, cut to this many bytes (whole characters).
constexpr std::size_t kEchoBytes = 100;

std::string echo(std::string_view text)
{
    // The dots are added only when something was cut, so a short value is echoed exactly.
    const std::size_t cut = utf8PrefixBytes(text, kEchoBytes);
    return cut < text.size() ? std::string(text.substr(0, cut)) + "..." : std::string(text);
}

Refusal refuse(std::string_view error)
{
    // Refusals made here share status 422: the body was received but its content is not
    // acceptable.
    return {422, std::string(error)};
}

/// A member that must be text when present: absent and null give nothing; another kind is a refusal.
std::variant<std::optional<std::string>, Refusal> textMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::optional<std::string>();
    }
    if (!it->is_string()) {
        return refuse("\"" + std::string(key) + "\" must be text.");
    }
    return std::optional<std::string>(it->get<std::string>());
}

bool isBlank(std::string_view text)
{
    return trimEcmaSpace(text).empty();
}

bool isWholeNumber(const Json& value)
{
    if (value.is_number_integer()) {
        return true;
    }
    if (!value.is_number_float()) {
        return false;
    }
    // JSON writers may give a whole number as 3.0, which is accepted; 3.5 is not. Infinity equals
    // its own floor, so it has to be excluded separately.
    const double d = value.get<double>();
    return std::isfinite(d) && std::floor(d) == d;
}

} // namespace

std::variant<GenerateRequest, Refusal> checkGenerateRequest(const Json& body)
{
    if (!body.is_object()) {
        return refuse(message::notAnObject);
    }
    GenerateRequest request;
    // The slots follow the order of the keys below, and the code after the loop reads them by
    // index; a new key has to be added at the same place in both.
    std::optional<std::string> values[5];
    const char* keys[] = {"mode", "outputFormat", "prompt", "scriptXml", "projectId"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        auto member = textMember(body, keys[i]);
        if (auto* refusal = std::get_if<Refusal>(&member)) {
            // The first member of the wrong kind ends the check, so a body with several faults
            // reports one at a time, in the order of the keys.
            return *refusal;
        }
        values[i] = std::get<std::optional<std::string>>(std::move(member));
    }
    // Defaults apply to absent and null members alone. An empty text is a value, so "mode": "" is
    // refused below as unknown.
    request.mode = values[0].value_or("generate");
    request.outputFormat = values[1].value_or("steps");
    request.prompt = values[2].value_or("");
    request.scriptXml = values[3].value_or("");
    request.projectId = values[4];
    if (request.mode != "generate" && request.mode != "improve" && request.mode != "explain") {
        return refuse("Unknown mode \"" + echo(request.mode) + "\".");
    }
    if (request.outputFormat != "steps" && request.outputFormat != "scripts"
        && request.outputFormat != "customFunction") {
        return refuse("Unknown output format \"" + echo(request.outputFormat) + "\".");
    }
    if (const auto it = body.find("stream"); it != body.end() && !it->is_null()) {
        if (!it->is_boolean()) {
            return refuse("\"stream\" must be true or false.");
        }
        request.stream = it->get<bool>();
    }
    // The client's estimate is checked for its kind and then dropped; the cost further down is
    // computed from the mode and the script, so a client cannot set its own price.
    if (const auto it = body.find("estimatedCredits"); it != body.end() && !it->is_null() && !isWholeNumber(*it)) {
        return refuse("\"estimatedCredits\" must be a whole number.");
    }
    const bool explain = request.mode == "explain";
    // What is required depends on the mode: an explanation needs a script, while the other modes
    // need a prompt. Text of nothing but white space counts as missing.
    if (!explain && isBlank(request.prompt)) {
        return refuse(message::promptRequired);
    }
    if (explain && isBlank(request.scriptXml)) {
        return refuse(message::scriptRequired);
    }
    // The two limits use different measures: the prompt is counted in UTF-16 units, as JavaScript
    // counts a string's length, and the script in bytes.
    if (utf16Length(request.prompt) > kMaxPromptChars) {
        return refuse(message::promptTooLong);
    }
    if (request.scriptXml.size() > kMaxScriptBytes) {
        return refuse(message::scriptTooLarge);
    }
    if (!explain) {
        // A step list has to be complete before it can be converted and checked, so the wish to
        // stream is dropped without a refusal.
        request.stream = false; // only explanations stream
    }
    // Worked out after the size checks, so an oversized script is refused before it is priced or
    // inspected.
    request.cost = generationCost(request.mode, request.scriptXml);
    if (explain) {
        // Steps copied without their script have no name to list them by.
        const std::optional<std::string> name = FmXmlInspector::inspect(request.scriptXml).scriptName;
        // A script named "Close Day" is recorded as "Explain: Close Day"; without a name, or with
        // an empty one, the record is just "Explain".
        request.record = name && !name->empty() ? "Explain: " + *name : std::string("Explain");
        request.recordType = "explain";
    } else {
        request.record = request.prompt;
        // An improvement is listed as one whatever it was written as; its step list says the rest.
        request.recordType = request.mode == "improve" ? std::string("improve") : request.outputFormat;
    }
    return request;
}

bool isFeedbackCategory(std::string_view category)
{
    for (const std::string_view known : {"empty_steps", "invalid_xml", "wrong_logic", "incomplete", "other"}) {
        if (category == known) {
            return true;
        }
    }
    return false;
}

std::variant<FeedbackRequest, Refusal> checkFeedbackRequest(const Json& body)
{
    if (!body.is_object()) {
        return refuse(message::notAnObject);
    }
    std::optional<std::string> values[5];
    const char* keys[] = {"generationId", "feedback", "feedbackCategory", "correctedXml", "feedbackNotes"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        auto member = textMember(body, keys[i]);
        if (auto* refusal = std::get_if<Refusal>(&member)) {
            // The first two keys are the required ones, so a wrong kind there gets the same
            // message as a missing value; the optional ones name the faulty key.
            return i < 2 ? refuse(message::feedbackRequired) : *refusal;
        }
        values[i] = std::get<std::optional<std::string>>(std::move(member));
    }
    // The verdict must be exactly "good" or "bad". This test also makes sure that both optionals
    // are set before they are dereferenced below.
    if (!values[0] || !values[1] || (*values[1] != "good" && *values[1] != "bad")) {
        return refuse(message::feedbackRequired);
    }
    FeedbackRequest request{*values[0], *values[1], values[2], values[3], values[4]};
    // The category may be left out, but one that is given must be on the list; an empty text is
    // not on it and is refused.
    if (request.category && !isFeedbackCategory(*request.category)) {
        return refuse("Unknown feedback category \"" + echo(*request.category) + "\".");
    }
    if ((request.correctedXml && request.correctedXml->size() > kMaxScriptBytes)
        || (request.notes && utf16Length(*request.notes) > kMaxPromptChars)) {
        return refuse(message::feedbackTooLong);
    }
    // Decided here once and kept in the request, because feedbackEarnsCredit relies on it later.
    request.detailed = isDetailedFeedback(request.category.has_value(), request.notes.value_or(""));
    return request;
}

// All four conditions must hold. A generation that failed or was charged 0 earns nothing, and
// alreadyRewarded stops a second credit for repeated feedback; the caller has to look that up.
bool feedbackEarnsCredit(const FeedbackRequest& request, bool alreadyRewarded, bool success, long long charged)
{
    return request.detailed && !alreadyRewarded && success && charged > 0;
}

// An answer is good when xml is set; otherwise error says why. The steps are converted first, then
// the XML is validated, and only an answer that passes both is linted. Findings are advice and do
// not take the xml back.
AnswerVerdict checkAnswer(const Json& answer, const Json& schema)
{
    AnswerVerdict verdict;
    if (!answer.is_object()) {
        // parseAnswer keeps content that is not JSON as a text value, so this message tells the
        // model that it wrote prose where an object was wanted.
        verdict.error = answer.is_string() ? "(top level): expected object, got text"
                                           : "(top level): expected object, got another value";
        return verdict;
    }
    try {
        FmXmlConverter converter(false);
        ConvertedSnippet snippet = convertGeneratedJson(answer, converter);
        const ValidationResult validation = XmlValidator().validate(snippet.xml);
        if (!validation.isValid) {
            verdict.error = validationMessage(validation);
            return verdict;
        }
        // Set only after validation, so a caller can't receive XML that was converted but found
        // invalid.
        verdict.xml = std::move(snippet.xml);
    } catch (const ConversionError& e) {
        verdict.error = e.what();
        return verdict;
    }
    std::vector<Finding> findings = ScriptLinter::lint(answer);
    // Names can be compared only with a known solution. With a null schema this step is skipped,
    // and an unknown field or layout is not reported.
    if (schema.is_object()) {
        const std::vector<Finding> references = ReferenceChecker(schema).checkStepList(answer);
        findings.insert(findings.end(), references.begin(), references.end());
    }
    for (const Finding& f : findings) {
        // The same findings as plain text: "message (where)", or the message alone when it has no
        // place.
        verdict.lintWarnings.push_back(f.where.empty() ? f.message : f.message + " (" + f.where + ")");
    }
    verdict.findings = std::move(findings);
    return verdict;
}

Json parseAnswer(std::string_view content)
{
    Json json = parseOutsideJson(content);
    // Text that does not parse is kept whole as a JSON string, so that repairOf can still show the
    // model what it wrote.
    return json.is_discarded() ? Json(std::string(content)) : json;
}

std::pair<std::string, std::string> repairOf(const Json& answer, const std::string& error)
{
    // A text answer is given back as it was; dumping it would add quotes and escapes the model
    // never wrote.
    return {answer.is_string() ? answer.get<std::string>()
                               : answer.dump(-1, ' ', false, Json::error_handler_t::replace),
            error};
}

// Builds the prompt in up to three parts: the task for the mode, the step catalogue (not for
// "explain"), and the names from the schema if there is one. The mode and output format are not
// checked here: an unknown mode is treated as writing steps, and an unknown format gets the plain
// "steps" shape.
std::string systemPrompt(std::string_view mode,
                         std::string_view outputFormat,
                         const Json* schema,
                         std::string_view locale,
                         long long schemaChars)
{
    // Chooses the language of the explanation's text and headings and of the comments in an
    // improved script; the instructions themselves stay English.
    const bool spanish = locale == "es";
    std::string text;
    if (mode == "explain") {
        text = "You explain FileMaker scripts to FileMaker developers. Answer in Markdown, in "
               + std::string(spanish ? "Spanish" : "English")
               + ", with third-level headings (###). Describe what the script does step by step. When you find "
                 "problems, list them under the heading "
               + (spanish ? "\"### Problemas detectados\"" : "\"### Problems detected\"")
               + ", then what could be better under " + (spanish ? "\"### Sugerencias\"" : "\"### Suggestions\"")
               + ", one item a line. When there is nothing to fix, say "
               + (spanish ? "\"No se detectaron problemas.\"" : "\"No issues detected.\"") + "\n";
    } else {
        text = "You write FileMaker scripts. Answer with JSON only: ";
        if (outputFormat == "scripts") {
            text += R"({"scripts": [{"name": "...", "steps": [...]}], "folder": "..."})";
        } else if (outputFormat == "customFunction") {
            text += R"({"customFunctions": [{"name": "...", "parameters": "a;b", "calculation": "..."}]})";
        } else {
            text += R"({"steps": [...]})";
        }
        text +=
            ". Each step is an object whose \"step\" is a step name from the catalogue below, with its parameters "
            "as JSON text (booleans where a parameter says on/off). Blocks: {\"step\": \"If\", \"condition\": "
            "\"...\", \"steps\": [...], \"elseIf\": [{\"condition\": \"...\", \"steps\": [...]}], \"else\": [...]}; "
            "{\"step\": \"Loop\", \"steps\": [...], \"exitCondition\": \"...\"}. Example: {\"steps\": "
            "[{\"step\": \"Set Variable\", \"variable\": \"$total\", \"value\": \"Sum ( Lines::Amount )\"}]}.\n";
        if (mode == "improve") {
            text += std::string("Improve the given script as asked; write comments in ")
                    + (spanish ? "Spanish" : "English") + ".\n";
        }
        // The catalogue never changes: its text is written once.
        static const std::string catalogue = [] {
            std::string lines = "\nStep catalogue (name: parameters):\n";
            for (const StepDef& def : StepRegistry::all()) {
                // Steps not marked as offered are kept out of the catalogue, so the model is not
                // told about them.
                if (!def.offered) {
                    continue;
                }
                lines += "- " + std::string(def.name);
                std::string params;
                for (const ParamSpec& p : def.params) {
                    // The keys are joined with commas, so a step with the keys a and b reads "-
                    // Name: a, b", and one without parameters has no colon.
                    params += (params.empty() ? "" : ", ") + std::string(p.key);
                }
                lines += params.empty() ? "\n" : ": " + params + "\n";
            }
            return lines;
        }();
        text += catalogue;
    }
    if (schema != nullptr && schema->is_object()) {
        // Names only, never formulas: what the solution holds that a script may name.
        std::string names = "\nThe user's solution:\n";
        auto nameOf = [](const Json& item) -> const std::string* {
            if (!item.is_object()) {
                return nullptr;
            }
            const auto it = item.find("name");
            // Points into the schema instead of copying; the pointer is good only while the schema
            // stays unchanged, which holds during this call.
            return it != item.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
        };
        auto list = [&](const char* key, const char* title) {
            const auto it = schema->find(key);
            // A missing or malformed list leaves out its heading as well; an empty array still
            // writes the heading, which tells the model that there are none.
            if (it == schema->end() || !it->is_array()) {
                return;
            }
            names += std::string(title) + ":";
            for (const Json& item : *it) {
                if (const std::string* name = nameOf(item)) {
                    names += " " + *name + ";";
                }
            }
            names += "\n";
        };
        if (const auto tables = schema->find("tables"); tables != schema->end() && tables->is_array()) {
            for (const Json& table : *tables) {
                const std::string* tableName = nameOf(table);
                if (tableName == nullptr) {
                    // A table without a usable name is skipped with its fields, since a script
                    // could not refer to them.
                    continue;
                }
                names += "Table " + *tableName + ":";
                if (const auto fields = table.find("fields"); fields != table.end() && fields->is_array()) {
                    for (const Json& field : *fields) {
                        if (const std::string* fieldName = nameOf(field)) {
                            names += " " + *fieldName;
                            if (const auto type = field.find("type"); type != field.end() && type->is_string()) {
                                // With its type a field reads " Amount (number);", without one
                                // just " Amount;".
                                names += " (" + type->get<std::string>() + ")";
                            }
                            names += ";";
                        }
                    }
                }
                names += "\n";
            }
        }
        // The order matters when the text is too long: the cut takes from the end, so custom
        // functions are lost first and tables last.
        list("layouts", "Layouts");
        list("scripts", "Scripts");
        list("valueLists", "Value lists");
        list("customFunctions", "Custom functions");
        if (static_cast<long long>(utf16Length(names)) > schemaChars) {
            // A negative limit is raised to 0 first, because as an unsigned size it would become
            // huge and nothing would be cut. The cut keeps whole characters, and the note after it
            // tells the model that the list is incomplete. The note comes on top of the limit.
            names.resize(utf8PrefixBytes(names, static_cast<std::size_t>(std::max<long long>(0, schemaChars))));
            names += "\n(trimmed)\n";
        }
        text += names;
    }
    return text;
}

namespace {

/// Takes out what only FileMaker's file needs: the ids beside the names (FileMaker finds a pasted reference by its
/// name), and the ids and menu settings of scripts and functions.
void dropIds(Json& value)
{
    // Walks the whole tree in place, so steps nested in blocks lose their ids as well.
    if (value.is_array()) {
        for (Json& item : value) {
            dropIds(item);
        }
        return;
    }
    if (!value.is_object()) {
        return;
    }
    for (const ReferenceIdKind& kind : kReferenceIdKinds) {
        value.erase(std::string(kind.key));
    }
    value.erase("folderId");
    // An object with a "step" key keeps its "id"; elsewhere an "id" is the script's or function's
    // own number and goes.
    if (!value.contains("step")) {
        value.erase("id");
    }
    // The erasing above is finished before this loop starts, as removing keys while iterating
    // would invalidate the iterator. The recursion changes only what is inside a member.
    for (auto& [key, member] : value.items()) {
        if (member.is_structured()) {
            dropIds(member);
        }
    }
}

} // namespace

// Turns a copied script into the JSON form the model itself answers in, or gives nothing when the
// text cannot be read as FileMaker's XML; chatMessages then sends the original text.
std::optional<std::string> scriptAsStepList(std::string_view scriptXml)
{
    try {
        Json json = FmXmlReader::read(scriptXml).json;
        dropIds(json);
        // An indent of one keeps the nesting visible to the model while spending few characters on
        // white space.
        return json.dump(1, ' ', false, Json::error_handler_t::replace);
    } catch (const FmXmlReadError&) {
        return std::nullopt;
    }
}

// Lays out the conversation as system, then user; a repair adds the model's earlier answer and a
// user turn with the reason. The whole exchange is rebuilt for each request, so the original task
// is still there when the model corrects itself.
Json chatMessages(std::string_view mode,
                  std::string_view prompt,
                  std::string_view scriptXml,
                  std::string_view system,
                  const std::optional<std::pair<std::string, std::string>>& repair)
{
    Json messages = Json::array();
    messages.push_back({{"role", "system"}, {"content", system}});
    std::string user;
    // A script copied out of FileMaker goes to the model as the step list it answers in, names in place of ids;
    // a text that is not FileMaker's XML goes as it is.
    std::string script;
    std::string_view form = "FileMaker clipboard XML";
    // In other modes the script is ignored, even when the caller passes one.
    if (mode == "explain" || mode == "improve") {
        if (std::optional<std::string> steps = scriptAsStepList(scriptXml)) {
            script = std::move(*steps);
            form = "as a step list";
        } else {
            script = scriptXml;
        }
    }
    if (mode == "explain") {
        // The form in brackets tells the model which notation follows, since the script may be a
        // step list or the original XML.
        user = "Explain this FileMaker script (" + std::string(form) + "):\n\n" + script;
    } else if (mode == "improve") {
        user = std::string(prompt) + "\n\nThe script to improve (" + std::string(form) + "):\n\n" + script;
    } else {
        user = std::string(prompt);
    }
    messages.push_back({{"role", "user"}, {"content", user}});
    if (repair) {
        // The failed answer is given back in the assistant's role, so the correction asked for
        // next refers to something the model can see.
        messages.push_back({{"role", "assistant"}, {"content", repair->first}});
        messages.push_back({{"role", "user"},
                            {"content",
                             "That step list cannot be converted: " + repair->second
                                 + ". Answer the whole step list again, corrected, as JSON only."}});
    }
    return messages;
}

namespace {

/// The text at object[key] of each key in turn, or null.
const Json* pathOf(const Json& root, std::initializer_list<std::variant<const char*, std::size_t>> path)
{
    // Goes one level down per step and gives up with null at the first level that is missing or of
    // the wrong kind, so callers can read outside JSON without testing each level. An empty path
    // gives the root.
    const Json* at = &root;
    for (const auto& step : path) {
        if (const char* const* key = std::get_if<const char*>(&step)) {
            if (!at->is_object()) {
                return nullptr;
            }
            const auto it = at->find(*key);
            if (it == at->end()) {
                return nullptr;
            }
            at = &*it;
        } else {
            const std::size_t index = std::get<std::size_t>(step);
            // Guards the access below, which on a const array does no bounds check: index 0 needs
            // at least one element.
            if (!at->is_array() || at->size() <= index) {
                return nullptr;
            }
            at = &(*at)[index];
        }
    }
    return at;
}

std::optional<long long> usageOf(const Json& reply)
{
    const Json* total = pathOf(reply, {"usage", "total_tokens"});
    // A negative or fractional total is treated as not reported, so it can't reach a caller's
    // sums.
    if (total != nullptr && total->is_number_integer() && total->get<long long>() >= 0) {
        return total->get<long long>();
    }
    return std::nullopt;
}

} // namespace

// Builds one line from the status, the waiting time if there is one, and the service's own words.
// Status 429 with "20" and the message "Slow down" gives "The model service is limiting requests
// (HTTP 429); try again in 20 s: Slow down".
std::string modelRefusal(int status, std::string_view body, std::string_view retryAfter)
{
    const Json json = parseOutsideJson(body);
    std::string said;
    // Services write the error either as a plain text or as an object with a "message"; both are
    // read. A body that is neither, such as an HTML page, adds nothing.
    if (const Json* error = pathOf(json, {"error"})) {
        if (error->is_string()) {
            said = error->get<std::string>();
        } else if (const Json* text = pathOf(*error, {"message"}); text != nullptr && text->is_string()) {
            said = text->get<std::string>();
        }
    }
    if (utf16Length(said) > 500) {
        // Keeps a long outside message from filling the display, without splitting a character.
        said.resize(utf8PrefixBytes(said, 500));
    }
    const std::string code = "HTTP " + std::to_string(status);
    std::string text;
    switch (status) {
    case 400:
        text = "The model service refused the request (" + code + ")";
        break;
    case 401:
        text = "The model service refused the key (" + code + ")";
        break;
    case 403:
        text = "The model service refused access with this key (" + code + ")";
        break;
    case 404:
        text = "The model service does not know this model or address (" + code + ")";
        break;
    case 429: {
        text = "The model service is limiting requests (" + code + ")";
        const std::string_view seconds = trimEcmaSpace(retryAfter);
        // Retry-After may also hold a date; only one to six digits are shown as seconds, and
        // anything else is left out.
        if (!seconds.empty() && seconds.size() <= 6
            && seconds.find_first_not_of("0123456789") == std::string_view::npos) {
            text += "; try again in " + std::string(seconds) + " s";
        }
        break;
    }
    case 529:
        text = "The model service is overloaded (" + code + "); try again shortly";
        break;
    default:
        text = "The model server answered " + code;
        break;
    }
    return said.empty() ? text : text + ": " + said;
}

ModelReply readModelReply(int status, std::string_view body)
{
    ModelReply reply;
    if (status < 200 || status > 299) {
        // No waiting time is known here; a caller that has the header calls modelRefusal itself.
        reply.error = modelRefusal(status, body);
        return reply;
    }
    const Json json = parseOutsideJson(body);
    // The index is written as std::size_t so that it selects the path's array alternative.
    const Json* content = pathOf(json, {"choices", std::size_t(0), "message", "content"});
    // A null content, which a reply may carry, is an error here, while an empty text is accepted
    // as content.
    if (content == nullptr || !content->is_string()) {
        reply.error = "The model server's answer holds no message.";
        return reply;
    }
    reply.content = content->get<std::string>();
    reply.tokens = usageOf(json);
    return reply;
}

// Gives the ids on success and otherwise the text to show; the two alternatives have different
// types, so a caller tells them apart by which one is held. An empty list is a success.
std::variant<std::vector<std::string>, std::string>
readModelList(int status, std::string_view body, std::string_view retryAfter)
{
    if (status < 200 || status > 299) {
        return modelRefusal(status, body, retryAfter);
    }
    const Json json = parseOutsideJson(body);
    const Json* data = pathOf(json, {"data"});
    if (data == nullptr || !data->is_array()) {
        return std::string("The model service did not list its models.");
    }
    std::vector<std::string> ids;
    for (const Json& entry : *data) {
        // One malformed entry is skipped and does not spoil the rest of the list.
        if (const Json* id = pathOf(entry, {"id"});
            id != nullptr && id->is_string() && !id->get<std::string>().empty()) {
            ids.push_back(id->get<std::string>());
        }
    }
    std::sort(ids.begin(), ids.end());
    // unique() removes equal neighbours only, so the sort has to come first: b, a, b becomes a, b.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

StreamData readStreamData(std::string_view data)
{
    StreamData out;
    data = trimEcmaSpace(data);
    // The end marker is not JSON and has to be recognised before parsing.
    if (data == "[DONE]") {
        out.done = true;
        return out;
    }
    const Json json = parseOutsideJson(data);
    if (const Json* piece = pathOf(json, {"choices", std::size_t(0), "delta", "content"});
        piece != nullptr && piece->is_string()) {
        out.piece = piece->get<std::string>();
    }
    // Read whether or not there was a piece, since a chunk may report the usage with an empty
    // "choices". Data that does not parse gives neither.
    out.tokens = usageOf(json);
    return out;
}

long long estimatedTokens(std::string_view text)
{
    // About four UTF-16 units a token, rounded up: 5 units give (5 + 3) / 4 = 2, and empty text
    // gives 0.
    return static_cast<long long>((utf16Length(text) + 3) / 4);
}

std::string_view promptLocale(std::string_view profileLocale)
{
    // The match is exact, so "es-MX" or an empty locale gives "en"; systemPrompt compares with the
    // same "es".
    return profileLocale == "es" ? "es" : "en";
}

} // namespace sw::backend
