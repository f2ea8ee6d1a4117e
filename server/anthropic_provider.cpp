// Anthropic's Messages API (POST {base}/v1/messages), its shapes written and read by the engine.
#include "core/backend/anthropic_messages.h"
#include "network_call.h"
#include "provider.h"

#include <QNetworkAccessManager>
#include <QTimer>
#include <QUrl>

namespace sw::server {

using Json = nlohmann::ordered_json;

// Sends prompts to a Messages API endpoint over HTTP and turns the reply into a ProviderAnswer,
// either whole or piece by piece. Both ways build the request in post, hang their handlers on the
// reply and return a NetworkCall that shares a pointer to that reply. The whole-answer way reads
// everything once the reply has finished. The streaming way cuts arriving bytes into lines,
// gathers text, counts and errors in a shared state, and settles the outcome when the reply
// finishes. In both, the finished handler calls done once and schedules the reply for deletion.
struct AnthropicProvider::Private
{
    QString baseUrl;
    QString apiKey;
    QString model;
    long long maxTokens;
    int timeoutMs;
    QNetworkAccessManager network;

    // The reply belongs to the network manager until a finished handler calls deleteLater on it,
    // so a new caller of post has to connect one.
    QNetworkReply* post(const ProviderRequest& request, bool stream)
    {
        QNetworkRequest http(QUrl(baseUrl + QStringLiteral("/v1/messages")));
        http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        http.setRawHeader(
            "anthropic-version",
            QByteArray(backend::kAnthropicVersion.data(), static_cast<qsizetype>(backend::kAnthropicVersion.size())));
        // With an empty key the header is left out altogether, not sent with an empty value.
        if (!apiKey.isEmpty()) {
            http.setRawHeader("x-api-key", apiKey.toUtf8());
        }
        if (stream) {
            http.setRawHeader("Accept", "text/event-stream");
        } else {
            // Qt aborts the transfer after this long without any bytes moving. A stream gets its
            // own timer in stream instead.
            http.setTransferTimeout(timeoutMs);
        }
        const Json messages = backend::chatMessages(
            request.mode, request.prompt, request.scriptXml, request.systemPrompt, request.repair);
        const Json body = backend::anthropicRequest(model.toStdString(), maxTokens, request.mode, messages, stream);
        // The replace handler writes U+FFFD for bytes that are not valid UTF-8. The default
        // handler would throw on them.
        return network.post(http, QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }
};

AnthropicProvider::AnthropicProvider(QString baseUrl, QString apiKey, QString model, long long maxTokens, int timeoutMs)
    : _d(std::make_unique<Private>())
{
    _d->baseUrl = serviceBase(std::move(baseUrl), true);
    _d->apiKey = std::move(apiKey);
    _d->model = std::move(model);
    _d->maxTokens = maxTokens;
    _d->timeoutMs = timeoutMs;
}

AnthropicProvider::~AnthropicProvider() = default;

std::unique_ptr<ProviderCall> AnthropicProvider::complete(const ProviderRequest& request, Done done)
{
    // The QPointer turns null when the reply is deleted, so the returned call never holds a
    // dangling pointer, however long the caller keeps it.
    auto slot = std::make_shared<QPointer<QNetworkReply>>();
    QNetworkReply* reply = _d->post(request, false);
    *slot = reply;
    // The mode is copied because the request is a reference that may be gone when the reply
    // finishes.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done, mode = request.mode] {
        reply->deleteLater();
        const QByteArray bytes = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        ProviderAnswer answer;
        // No HTTP status means no response arrived, as after a failed connection or a time-out, so
        // the error comes from the network layer. Refusals with a status go on to the engine's
        // reader.
        if (status == 0) {
            answer.error = replyError(reply, bytes);
            done(answer);
            return;
        }
        const backend::ModelReply read =
            backend::readAnthropicReply(status,
                                        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                        reply->rawHeader("retry-after").toStdString(),
                                        mode);
        if (!read.content) {
            answer.error = read.error;
            done(answer);
            return;
        }
        answer.text = *read.content;
        // A reply that reports no usage is counted by an estimate from its text.
        answer.tokensUsed = read.tokens.value_or(backend::estimatedTokens(answer.text));
        if (mode != "explain") {
            answer.json = backend::parseAnswer(answer.text);
        }
        done(answer);
    });
    return std::make_unique<NetworkCall>(slot);
}

std::unique_ptr<ProviderCall> AnthropicProvider::stream(const ProviderRequest& request, Delta delta, Done done)
{
    auto slot = std::make_shared<QPointer<QNetworkReply>>();
    QNetworkReply* reply = _d->post(request, true);
    *slot = reply;

    struct State
    {
        // Holds the unfinished last line between reads, or the body of a refusal.
        QByteArray buffer;
        std::string whole;
        long long inputTokens = 0;
        long long outputTokens = 0;
        // Tells a reported count of zero from no report at all.
        bool counted = false;
        std::optional<std::string> error;
    };

    // Both handlers hold the state, so it lives until the reply and its connections are gone.
    auto state = std::make_shared<State>();
    // No transfer time-out on a stream; a stream that says nothing for this long is given up.
    auto* silence = new QTimer(reply);
    silence->setSingleShot(true);
    // Every arrival restarts the timer with this same interval. When it runs out, abort leads to
    // the finished handler, so done is still called.
    silence->start(_d->timeoutMs);
    QObject::connect(silence, &QTimer::timeout, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, delta, silence] {
        silence->start();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        state->buffer.append(reply->readAll());
        if (status < 200 || status > 299) {
            return; // a refusal: read whole when it ends
        }
        // The limit of 4 MiB covers whatever is buffered before lines are taken out, so a line
        // that never ends cannot grow without bound.
        if (state->buffer.size() > 4 * 1024 * 1024) {
            reply->abort();
            return;
        }
        // A line is read once its newline is there. If "data: {" arrives first and "}" with a
        // newline later, the first part waits in the buffer.
        for (qsizetype end = state->buffer.indexOf('\n'); end >= 0; end = state->buffer.indexOf('\n')) {
            const QByteArray line = state->buffer.left(end).trimmed();
            state->buffer.remove(0, end + 1);
            if (!line.startsWith("data:")) {
                continue; // "event:" names what the data says again
            }
            const QByteArray data = line.mid(5);
            const backend::AnthropicEvent event =
                backend::readAnthropicEvent(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
            // Counts replace earlier ones and are not added up: output counts of 1 and then 40
            // leave 40.
            if (event.inputTokens) {
                state->inputTokens = *event.inputTokens;
                state->counted = true;
            }
            if (event.outputTokens) {
                state->outputTokens = *event.outputTokens;
                state->counted = true;
            }
            // The first error is kept. Pieces after it are dropped, while those already delivered
            // stay in the text.
            if (event.error && !state->error) {
                state->error = event.error;
            }
            if (!event.piece.empty() && !state->error) {
                state->whole += event.piece;
                delta(event.piece);
            }
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        ProviderAnswer answer;
        // The order matters: a refusal explains more than the network error that Qt also sets for
        // it, and an error event explains more than the broken connection that may follow.
        if (status != 0 && (status < 200 || status > 299)) {
            const QByteArray body = state->buffer + reply->readAll();
            answer.error =
                backend::modelRefusal(status,
                                      std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                                      reply->rawHeader("retry-after").toStdString());
        } else if (state->error) {
            answer.error = state->error;
        } else if (reply->error() != QNetworkReply::NoError) {
            // A stream that broke after its status arrived gets its own message, but a cancelled
            // one, such as after the silence timer, is described by replyError.
            answer.error = status != 0 && reply->error() != QNetworkReply::OperationCanceledError
                               ? std::string(backend::message::streamBroken)
                               : replyError(reply, QByteArray());
        }
        // The text received so far is handed over even when an error is set.
        answer.text = state->whole;
        answer.tokensUsed =
            state->counted ? state->inputTokens + state->outputTokens : backend::estimatedTokens(state->whole);
        done(answer);
    });
    return std::make_unique<NetworkCall>(slot);
}

} // namespace sw::server
