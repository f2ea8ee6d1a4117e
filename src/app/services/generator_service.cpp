/*
 * Sends prompts and scripts to the generate function and turns what comes back into results or
 * events. generate() builds a body, waits for the whole answer and lets readAnswer() check it,
 * convert its steps to XML and validate that XML. explainStream() reads its answer piece by piece:
 * the head decides whether the rest is one JSON answer or an event stream, which goes through a
 * UTF-8 decoder and ExplainFraming. Both paths classify failures through GenerationError, and a
 * cancelled request is not classified as an error.
 */
#include "app/services/generator_service.h"

#include "core/checks/script_linter.h"
#include "core/steps/generated_json.h"
#include "core/text/json_text.h"
#include "core/text/name_table.h"
#include "core/xml/xml_validator.h"
#include "supabase/cancel_token.h"
#include "supabase/supabase_client.h"

#include <QStringDecoder>

namespace sw {

using Json = nlohmann::ordered_json;

namespace {

Json parse(const QByteArray& body)
{
    // The view points into body without copying, so body has to live until the parse returns.
    return parseOutsideJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

/// The message of an error answer: its "error" text, the body itself when it is text, or "Generation failed".
std::string errorMessage(const QByteArray& body)
{
    const Json json = parse(body);
    // An object is never shown raw: without an "error" string it gives the general text.
    if (json.is_object()) {
        const auto it = json.find("error");
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string("Generation failed");
    }
    if (json.is_string()) {
        return json.get<std::string>();
    }
    // A body that is plain text is the message; any other JSON value says nothing.
    if (json.is_discarded() && !body.isEmpty()) {
        // Caps a long plain-text page at 2000 bytes.
        return body.left(2000).toStdString();
    }
    return "Generation failed";
}

// Events are built outside the coroutine: GCC 12 destroys some temporaries of a co_yield statement twice.
ExplainStreamEvent errorEvent(std::string message, std::optional<GenerationError> error)
{
    return ExplainStreamError{std::move(message), std::move(error)};
}

ExplainStreamEvent classifiedError(const GenerationError& error)
{
    // The sentence is copied out of the error so that a reader of the event finds it in the same
    // place as for an unclassified one.
    return ExplainStreamError{error.message, error};
}

ExplainStreamEvent deltaEvent(std::string text)
{
    return ExplainTextDelta{std::move(text)};
}

ExplainStreamEvent doneEvent(std::optional<long long> credits)
{
    return ExplainDone{credits};
}

GenerationResult failed(GenerationError error)
{
    GenerationResult r;
    // Copied before the next line moves the error away.
    r.error = error.message;
    r.generationError = std::move(error);
    return r;
}

QByteArray requestBody(const std::string& prompt,
                       std::optional<long long> estimatedCredits,
                       GenerationMode mode,
                       OutputFormat format,
                       const std::optional<std::string>& projectId,
                       const std::optional<std::string>& scriptXml)
{
    // Only the prompt is always sent; other fields appear when they are given or differ from the
    // default. A plain request for "x" in generate mode with the steps format is just
    // {"prompt":"x"}.
    Json body = {{"prompt", prompt}};
    if (projectId) {
        body["projectId"] = *projectId;
    }
    if (mode != GenerationMode::generate) {
        body["mode"] = std::string(toString(mode));
    }
    if (format != OutputFormat::steps) {
        body["outputFormat"] = std::string(toString(format));
    }
    if (scriptXml) {
        body["scriptXml"] = *scriptXml;
    }
    if (estimatedCredits) {
        body["estimatedCredits"] = *estimatedCredits;
    }
    // dump() throws on invalid UTF-8 by default; with replace, bad bytes in a prompt or script
    // become replacement characters and the request still goes out.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray streamBody(const std::optional<std::string>& projectId, const std::string& scriptXml)
{
    // The mode is written here directly instead of through toString(), so it must stay equal to
    // the explain entry in kModes.
    Json body = {{"mode", "explain"}, {"stream", true}, {"scriptXml", scriptXml}};
    if (projectId) {
        body["projectId"] = *projectId;
    }
    body["estimatedCredits"] = 1;
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

/// The answer of a 2xx generate call turned into a result (Part of `generate` after the call).
GenerationResult readAnswer(int status, const QByteArray& body, GenerationMode mode, bool commaDecimal)
{
    const Json json = parse(body);
    if (!json.is_object()) {
        return failed(
            GenerationError::fromException(GenerationError::Failure::other, "the answer is not a JSON object"));
    }
    // Only the JSON value true counts, not 1 or "true". A 2xx answer can therefore still be a
    // failure: status 200 with the error "busy" becomes the unknown type with the detail "HTTP
    // 200: busy".
    if (!(json.contains("success") && json["success"] == true)) {
        const std::string message = json.contains("error") && json["error"].is_string()
                                        ? json["error"].get<std::string>()
                                        : "Generation failed (HTTP " + std::to_string(status) + ")";
        return failed(GenerationError::fromStatusCode(status, message));
    }
    GenerationResult r;
    if (json.contains("generationId") && json["generationId"].is_string()) {
        r.generationId = json["generationId"].get<std::string>();
    }
    if (json.contains("creditsRemaining") && json["creditsRemaining"].is_number_integer()) {
        r.creditsRemaining = json["creditsRemaining"].get<long long>();
    }
    // A backend words its findings in English ("lintWarnings") and, when it is new enough, also as rules and names
    // ("findings") that the interface words in its own language.
    for (const char* key : {"findings", "lintWarnings"}) {
        // Both lists are checked before either is read, so a malformed "lintWarnings" fails the
        // answer even when "findings" is there to be used.
        if (json.contains(key) && !json[key].is_array()) {
            return failed(
                GenerationError::fromException(GenerationError::Failure::other, std::string(key) + " is not a list"));
        }
    }
    // The presence of "findings" decides, not its content: an empty list still keeps
    // "lintWarnings" from being read, so the same finding isn't listed twice.
    if (json.contains("findings")) {
        for (const Json& f : json["findings"]) {
            // The limit counts accepted findings, so entries that can't be read are skipped
            // without using up a place.
            if (r.findings.size() >= ScriptLinter::kMaxFindings) {
                break;
            }
            if (std::optional<Finding> finding = findingFromJson(f)) {
                r.findings.push_back(std::move(*finding));
            }
        }
    } else if (json.contains("lintWarnings")) {
        for (const Json& w : json["lintWarnings"]) {
            if (r.findings.size() >= ScriptLinter::kMaxFindings) {
                break;
            }
            if (w.is_string()) {
                // An older warning has only its English text; the rule and the other details stay
                // empty.
                r.findings.push_back({"", w.get<std::string>(), "", std::nullopt, {}});
            }
        }
    }
    // An explanation has no steps to convert, so it is finished here. A missing "text" still
    // succeeds, with an empty string.
    if (mode == GenerationMode::explain) {
        r.success = true;
        r.text = json.contains("text") && json["text"].is_string() ? json["text"].get<std::string>() : std::string();
        return r;
    }
    if (!json.contains("json")) {
        return failed(GenerationError::fromException(GenerationError::Failure::other, "the answer has no step list"));
    }
    try {
        FmXmlConverter converter(commaDecimal);
        ConvertedSnippet snippet = convertGeneratedJson(json["json"], converter);
        r.clipboardFormat = snippet.kind;
        // Validation has to read the XML before the next line moves it out of the snippet.
        const ValidationResult validation = XmlValidator().validate(snippet.xml);
        r.xml = std::move(snippet.xml);
        // The XML stays in the result next to the error, so a caller must look at success and not
        // at whether XML is present.
        if (!validation.isValid) {
            r.error = validationMessage(validation);
            return r;
        }
        r.success = true;
        return r;
    } catch (const ConversionError& e) {
        // The failure is a fresh result, so the id and the remaining credits the server reported
        // are carried over by hand; otherwise a caller would lose the new balance.
        GenerationResult f = failed(GenerationError::fromException(GenerationError::Failure::other, e.what()));
        f.generationId = r.generationId;
        f.creditsRemaining = r.creditsRemaining;
        return f;
    }
}

} // namespace

// requestBody() sends these names, so changing one changes what the server receives.
constexpr NameTable<GenerationMode, 3> kModes = {{{GenerationMode::generate, "generate"},
                                                  {GenerationMode::improve, "improve"},
                                                  {GenerationMode::explain, "explain"}}};

// As with the modes, these are the values sent as "outputFormat".
constexpr NameTable<OutputFormat, 3> kFormats = {{{OutputFormat::steps, "steps"},
                                                  {OutputFormat::scripts, "scripts"},
                                                  {OutputFormat::customFunction, "customFunction"}}};

std::string_view toString(GenerationMode mode)
{
    return nameIn(kModes, mode, "generate");
}

std::string_view toString(OutputFormat format)
{
    return nameIn(kFormats, format, "steps");
}

// Only a reference to the client is kept, so it must outlive the service and its running calls.
GeneratorService::GeneratorService(supabase::SupabaseClient& client, bool commaDecimal)
    : _client(client)
    , _commaDecimal(commaDecimal)
{}

// The parameters are taken by value because the coroutine outlives the calling expression:
// references to temporaries would dangle after the first wait.
QCoro::Task<GenerationResult> GeneratorService::generate(std::string prompt,
                                                         std::optional<long long> estimatedCredits,
                                                         GenerationMode mode,
                                                         OutputFormat outputFormat,
                                                         std::optional<std::string> projectId,
                                                         std::optional<std::string> scriptXml,
                                                         std::shared_ptr<supabase::CancelToken> cancel)
{
    const QByteArray body = requestBody(prompt, estimatedCredits, mode, outputFormat, projectId, scriptXml);
    const supabase::Result<supabase::SupabaseClient::Response> answer = co_await _client.send(
        "POST", QStringLiteral("/functions/v1/generate"), body, {}, true, _timeoutMs, std::move(cancel));
    if (!answer.ok()) {
        const supabase::SupabaseError& e = answer.error();
        // A stop by the caller is marked as cancelled and carries no generationError, so it can be
        // told apart from a failure.
        if (e.code() == "cancelled") {
            GenerationResult stopped;
            stopped.error = e.message();
            stopped.cancelled = true;
            co_return stopped;
        }
        // Every code other than "timeout" is reported as a network failure.
        co_return failed(GenerationError::fromException(
            e.code() == "timeout" ? GenerationError::Failure::timeout : GenerationError::Failure::network, e.what()));
    }
    const supabase::SupabaseClient::Response& response = answer.value();
    // For example, 429 with {"error":"slow down"} becomes rateLimited: the user sees the fixed
    // sentence and "slow down" is kept as the detail. Any 2xx status goes on to readAnswer(),
    // which judges the body.
    if (response.status < 200 || response.status > 299) {
        co_return failed(GenerationError::fromStatusCode(response.status, errorMessage(response.body)));
    }
    co_return readAnswer(response.status, response.body, mode, _commaDecimal);
}

QCoro::AsyncGenerator<ExplainStreamEvent> GeneratorService::explainStream(std::optional<std::string> projectId,
                                                                          std::string scriptXml,
                                                                          std::shared_ptr<supabase::CancelToken> cancel)
{
    using supabase::StreamEnd;
    using supabase::StreamHead;
    // The token is copied, not moved, and the same time limit applies as in generate().
    QCoro::AsyncGenerator<supabase::StreamPiece> stream =
        _client.invokeStream("generate", streamBody(projectId, scriptXml), cancel, _timeoutMs);
    auto piece = co_await stream.begin();
    if (piece == stream.end()) {
        co_return;
    }
    // The first piece is either an end or the head. This test has to come before
    // std::get<StreamHead> below, which throws on another kind.
    if (const StreamEnd* end = std::get_if<StreamEnd>(&*piece)) {
        // Over before an answer: nobody signed in, no server, no head in time, or stopped by the caller.
        std::optional<ExplainStreamEvent> event;
        switch (end->kind) {
        case StreamEnd::Kind::notSignedIn:
            event = errorEvent("Not authenticated", GenerationError::fromStatusCode(401, "Not authenticated"));
            break;
        case StreamEnd::Kind::timeout:
            event = classifiedError(GenerationError::fromException(GenerationError::Failure::timeout));
            break;
        case StreamEnd::Kind::network:
        // A connection that completes without ever giving a head brought no answer, so it counts
        // as a network failure too.
        case StreamEnd::Kind::complete:
            event = classifiedError(GenerationError::fromException(GenerationError::Failure::network));
            break;
        // The caller asked for the stop, so the sequence ends without an event.
        case StreamEnd::Kind::cancelled:
            break;
        }
        if (event) {
            co_yield *event;
        }
        co_return;
    }
    // Copied, because the current piece doesn't survive the iterator moving on, and the status is
    // still needed after the body is read.
    const StreamHead head = std::get<StreamHead>(*piece);

    // Only status 200 can open an event stream; a 201 is handled as a refusal.
    if (head.status != 200 || head.mediaType == QLatin1String("application/json")) {
        // A refusal, or an answer given whole: read to its end, then said in one piece.
        QByteArray body;
        for (co_await ++piece; piece != stream.end(); co_await ++piece) {
            // Pieces that are not bytes, such as the closing StreamEnd, add nothing; the body is
            // judged by what has arrived.
            if (const QByteArray* block = std::get_if<QByteArray>(&*piece)) {
                body += *block;
            }
        }
        const Json json = parse(body);
        const bool hasError = json.is_object() && json.contains("error") && json["error"].is_string();
        if (head.status != 200) {
            // A JSON object gets an error classified by its status, so 402 shows the credits
            // sentence. Any other body gives a bare message with the status and no
            // GenerationError.
            ExplainStreamEvent event =
                json.is_object()
                    ? classifiedError(GenerationError::fromStatusCode(
                        head.status, hasError ? json["error"].get<std::string>() : "Generation failed"))
                    : errorEvent("Generation failed (HTTP " + std::to_string(head.status) + ")", std::nullopt);
            co_yield event;
            co_return;
        }
        // A whole answer is replayed as one delta followed by a done event, so a reader needs no
        // separate path for it.
        if (json.is_object() && json.contains("success") && json["success"] == true && json.contains("text")
            && json["text"].is_string()) {
            {
                ExplainStreamEvent event = deltaEvent(json["text"].get<std::string>());
                co_yield event;
            }
            std::optional<long long> credits;
            if (json.contains("creditsRemaining") && json["creditsRemaining"].is_number_integer()) {
                credits = json["creditsRemaining"].get<long long>();
            }
            ExplainStreamEvent event = doneEvent(credits);
            co_yield event;
        } else {
            // Status 200 says nothing about the kind of failure, so the server's text is passed on
            // without a classification.
            ExplainStreamEvent event = errorEvent(
                hasError ? json["error"].get<std::string>() : std::string("Generation failed"), std::nullopt);
            co_yield event;
        }
        co_return;
    }

    // One decoder serves the whole stream, because it remembers a character split between blocks:
    // if "é" arrives as one byte in each of two blocks, the first byte waits for the second
    // instead of counting as an error.
    QStringDecoder decoder(QStringDecoder::Utf8);
    ExplainFraming framing;
    bool finished = false; // a "done" or an error event arrived
    for (co_await ++piece; piece != stream.end(); co_await ++piece) {
        if (const StreamEnd* end = std::get_if<StreamEnd>(&*piece)) {
            // A dropped connection is reported even after a done event, while a complete end is an
            // error only if neither a done nor an error event came before it.
            if (end->kind == StreamEnd::Kind::network) {
                // The connection dropped mid-stream.
                ExplainStreamEvent event =
                    classifiedError(GenerationError::fromException(GenerationError::Failure::network));
                co_yield event;
            } else if (end->kind == StreamEnd::Kind::complete && !finished) {
                // The body ended without its last event (a server that stopped, a cut the transfer encoding hid):
                // the reader is told, rather than left waiting for an end that will never come.
                ExplainStreamEvent event = classifiedError(GenerationError::endedUnexpectedly());
                co_yield event;
            }
            co_return;
        }
        const QByteArray* block = std::get_if<QByteArray>(&*piece);
        if (block == nullptr) {
            continue;
        }
        // Storing the result in a QString is what runs the decoding, so hasError() is meaningful
        // only after this line.
        QString text = decoder.decode(*block);
        const bool malformed = decoder.hasError();
        // The text is cut at the first replacement character: "ab", a bad byte, "cd" leaves "ab".
        // If none is found, indexOf() gives -1 and max() turns that into 0, so the whole piece is
        // dropped.
        if (malformed) {
            // What came complete before the bad bytes still counts.
            text.truncate(std::max<qsizetype>(0, text.indexOf(QChar(QChar::ReplacementCharacter))));
        }
        for (ExplainStreamEvent& next : framing.feed(text)) {
            ExplainStreamEvent event = std::move(next);
            // Noted before the event is handed out, and never reset: any event other than a text
            // delta counts as the end. Reading still goes on until the stream itself ends.
            finished = finished || !std::holds_alternative<ExplainTextDelta>(event);
            co_yield event;
        }
        // Comes after the loop so that the events completed by the good text reach the reader
        // before the error.
        if (malformed) {
            ExplainStreamEvent event = classifiedError(
                GenerationError::fromException(GenerationError::Failure::other, "malformed UTF-8 in the stream"));
            co_yield event;
            co_return;
        }
        // The framing's overflow error was already handed out as the last event of the loop above,
        // so nothing is added here.
        if (framing.failed()) {
            co_return;
        }
    }
}

} // namespace sw
