#include "app/services/generator_service.h"

#include "core/steps/generated_json.h"
#include "core/text/json_text.h"
#include "core/text/name_table.h"
#include "core/xml/xml_validator.h"
#include "supabase/cancel_token.h"
#include "supabase/supabase_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>

namespace sw {

using Json = nlohmann::ordered_json;

namespace {

Json parse(const QByteArray& body)
{
    return parseOutsideJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

/// The message of an error answer: its "error" text, the body itself when it is text, or "Generation failed".
std::string errorMessage(const QByteArray& body)
{
    const Json json = parse(body);
    if (json.is_object()) {
        const auto it = json.find("error");
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string("Generation failed");
    }
    if (json.is_string()) {
        return json.get<std::string>();
    }
    // A body that is plain text is the message; any other JSON value says nothing.
    if (json.is_discarded() && !body.isEmpty()) {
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

/// The next bytes of the body, once some arrived or the reply ended (empty then). A reply that failed is closed and
/// has nothing more to read.
QCoro::Task<QByteArray> nextPiece(QNetworkReply* reply)
{
    if (!reply->isFinished() && reply->bytesAvailable() == 0) {
        co_await qCoro(reply).waitForReadyRead(-1);
    }
    QByteArray piece = reply->isOpen() ? reply->readAll() : QByteArray();
    co_return piece;
}

bool isCancelled(const std::shared_ptr<supabase::CancelToken>& cancel)
{
    return cancel && cancel->isCancelled();
}

GenerationResult failed(GenerationError error)
{
    GenerationResult r;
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
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QByteArray streamBody(const std::optional<std::string>& projectId, const std::string& scriptXml)
{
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
    if (json.contains("lintWarnings")) {
        if (!json["lintWarnings"].is_array()) {
            return failed(
                GenerationError::fromException(GenerationError::Failure::other, "lintWarnings is not a list"));
        }
        for (const Json& w : json["lintWarnings"]) {
            if (w.is_string()) {
                r.lintWarnings.push_back(w.get<std::string>());
            }
        }
    }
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
        const ValidationResult validation = XmlValidator().validate(snippet.xml);
        r.xml = std::move(snippet.xml);
        if (!validation.isValid) {
            r.error = validationMessage(validation);
            return r;
        }
        r.success = true;
        return r;
    } catch (const ConversionError& e) {
        GenerationResult f = failed(GenerationError::fromException(GenerationError::Failure::other, e.what()));
        f.generationId = r.generationId;
        f.creditsRemaining = r.creditsRemaining;
        return f;
    }
}

} // namespace

constexpr NameTable<GenerationMode, 3> kModes = {{{GenerationMode::generate, "generate"},
                                                  {GenerationMode::improve, "improve"},
                                                  {GenerationMode::explain, "explain"}}};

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

GeneratorService::GeneratorService(supabase::SupabaseClient& client, bool commaDecimal)
    : _client(client)
    , _commaDecimal(commaDecimal)
{}

QCoro::Task<GenerationResult> GeneratorService::generate(std::string prompt,
                                                         std::optional<long long> estimatedCredits,
                                                         GenerationMode mode,
                                                         OutputFormat outputFormat,
                                                         std::optional<std::string> projectId,
                                                         std::optional<std::string> scriptXml,
                                                         std::shared_ptr<supabase::CancelToken> cancel)
{
    const QByteArray body = requestBody(prompt, estimatedCredits, mode, outputFormat, projectId, scriptXml);
    supabase::SupabaseClient::Response response;
    try {
        response = co_await _client.send(
            "POST", QStringLiteral("/functions/v1/generate"), body, {}, true, _timeoutMs, std::move(cancel));
    } catch (const supabase::SupabaseError& e) {
        if (e.code() == "cancelled") {
            GenerationResult stopped;
            stopped.error = e.message();
            stopped.cancelled = true;
            co_return stopped;
        }
        co_return failed(GenerationError::fromException(
            e.code() == "timeout" ? GenerationError::Failure::timeout : GenerationError::Failure::network, e.what()));
    }
    if (response.status < 200 || response.status > 299) {
        co_return failed(GenerationError::fromStatusCode(response.status, errorMessage(response.body)));
    }
    co_return readAnswer(response.status, response.body, mode, _commaDecimal);
}

QCoro::AsyncGenerator<ExplainStreamEvent> GeneratorService::explainStream(std::optional<std::string> projectId,
                                                                          std::string scriptXml,
                                                                          std::shared_ptr<supabase::CancelToken> cancel)
{
    const std::optional<supabase::Session> session = co_await _client.freshSession();
    if (!session) {
        {
            ExplainStreamEvent event =
                errorEvent("Not authenticated", GenerationError::fromStatusCode(401, "Not authenticated"));
            co_yield event;
        }
        co_return;
    }
    // A client of its own for this call: closing it ends the request whatever the stream's state.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(_client.url() + QStringLiteral("/functions/v1/generate"))};
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(session->accessToken));
    request.setRawHeader("apikey", _client.anonKey().toUtf8());
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    if (isCancelled(cancel)) {
        co_return;
    }
    QNetworkReply* reply = network.post(request, streamBody(projectId, scriptXml));
    if (cancel) {
        QObject::connect(cancel.get(), &supabase::CancelToken::cancelled, reply, &QNetworkReply::abort);
    }

    bool headersArrived = false;
    bool timedOut = false;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&headersArrived] { headersArrived = true; });
    QTimer headTimer;
    headTimer.setSingleShot(true);
    QObject::connect(&headTimer, &QTimer::timeout, reply, [&] {
        if (!headersArrived) {
            timedOut = true;
            reply->abort();
        }
    });
    headTimer.start(_timeoutMs);

    QByteArray pending = co_await nextPiece(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        headTimer.stop();
        while (!reply->isFinished()) {
            co_await qCoro(reply).waitForFinished();
        }
        if (isCancelled(cancel)) {
            co_return;
        }
        const GenerationError e = GenerationError::fromException(timedOut ? GenerationError::Failure::timeout
                                                                          : GenerationError::Failure::network);
        {
            ExplainStreamEvent event = classifiedError(e);
            co_yield event;
        }
        co_return;
    }
    headTimer.stop();

    if (status != 200) {
        while (!reply->isFinished()) {
            pending += co_await nextPiece(reply);
        }
        pending += co_await nextPiece(reply);
        const Json json = parse(pending);
        if (json.is_object()) {
            const std::string message = json.contains("error") && json["error"].is_string()
                                            ? json["error"].get<std::string>()
                                            : "Generation failed";
            const GenerationError e = GenerationError::fromStatusCode(status, message);
            {
                ExplainStreamEvent event = classifiedError(e);
                co_yield event;
            }
        } else {
            {
                ExplainStreamEvent event =
                    errorEvent("Generation failed (HTTP " + std::to_string(status) + ")", std::nullopt);
                co_yield event;
            }
        }
        co_return;
    }

    const QString mediaType = reply->header(QNetworkRequest::ContentTypeHeader)
                                  .toString()
                                  .section(QLatin1Char(';'), 0, 0)
                                  .trimmed()
                                  .toLower();
    if (mediaType == QLatin1String("application/json")) {
        while (!reply->isFinished()) {
            pending += co_await nextPiece(reply);
        }
        pending += co_await nextPiece(reply);
        const Json json = parse(pending);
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
            {
                ExplainStreamEvent event = doneEvent(credits);
                co_yield event;
            }
        } else {
            {
                ExplainStreamEvent event =
                    errorEvent(json.is_object() && json.contains("error") && json["error"].is_string()
                                   ? json["error"].get<std::string>()
                                   : std::string("Generation failed"),
                               std::nullopt);
                co_yield event;
            }
        }
        co_return;
    }

    QStringDecoder decoder(QStringDecoder::Utf8);
    ExplainFraming framing;
    bool finished = false; // a "done" or an error event arrived
    while (true) {
        if (!pending.isEmpty()) {
            QString text = decoder.decode(pending);
            pending.clear();
            const bool malformed = decoder.hasError();
            if (malformed) {
                // What came complete before the bad bytes still counts.
                text.truncate(std::max<qsizetype>(0, text.indexOf(QChar(QChar::ReplacementCharacter))));
            }
            for (ExplainStreamEvent& next : framing.feed(text)) {
                ExplainStreamEvent event = std::move(next);
                finished = finished || !std::holds_alternative<ExplainTextDelta>(event);
                co_yield event;
            }
            if (malformed) {
                const GenerationError e =
                    GenerationError::fromException(GenerationError::Failure::other, "malformed UTF-8 in the stream");
                ExplainStreamEvent event = classifiedError(e);
                co_yield event;
                co_return;
            }
            if (framing.failed()) {
                co_return;
            }
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0) {
            break;
        }
        pending = co_await nextPiece(reply);
    }
    if (isCancelled(cancel)) {
        co_return;
    }
    if (reply->error() != QNetworkReply::NoError && reply->error() != QNetworkReply::OperationCanceledError) {
        // The connection dropped mid-stream.
        const GenerationError e = GenerationError::fromException(GenerationError::Failure::network);
        ExplainStreamEvent event = classifiedError(e);
        co_yield event;
    } else if (!finished) {
        // The body ended without its last event (a server that stopped, a cut the transfer encoding hid): the
        // reader is told, rather than left waiting for an end that will never come.
        const GenerationError e = GenerationError::endedUnexpectedly();
        ExplainStreamEvent event = classifiedError(e);
        co_yield event;
    }
}

} // namespace sw
