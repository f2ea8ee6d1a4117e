/*
 * Answers prompts either from a file of prepared responses or by asking a chat-completions service
 * over HTTP, and picks a provider from environment variables. `complete` and `stream` return a
 * call object at once and report later from the event loop, which must be running; destroying that
 * object cancels the call. Prepared responses are looked up by mode and text and delivered by
 * timers. The HTTP provider posts JSON and reads one reply or a stream of lines; its calls share
 * one network manager and what `complete` learnt about schema support, so the provider must
 * outlive them.
 */
#include "provider.h"

#include "core/backend/function_contract.h"
#include "core/steps/step_list_schema.h"
#include "core/text/json_text.h"
#include "network_call.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>

namespace sw::server {

using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 kMaxScriptedFileBytes = 16 * 1024 * 1024;

// Changes ASCII letters alone, whatever the locale: "BEEP" becomes "beep", while the bytes of
// accented UTF-8 letters stay as they are and so match in the same case only.
std::string lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

/// A call made of timers: cancelled with the object, which owns every timer.
class TimedCall : public ProviderCall
{
public:
    TimedCall()
        : _owner(std::make_unique<QObject>())
    {}

    // The owner is the timer's context object, so a callback still pending when the call is
    // destroyed does not run. A negative delay counts as 0.
    void after(int ms, std::function<void()> what)
    {
        QTimer::singleShot(std::max(0, ms), _owner.get(), std::move(what));
    }

private:
    std::unique_ptr<QObject> _owner;
};

} // namespace

// ---- scripted ----

ScriptedProvider::ScriptedProvider(const QString& file, std::string noMatchMessage)
    : _noMatch(std::move(noMatchMessage))
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the scripted responses " + file.toStdString());
    }
    // Tested before `readAll`, so a file that is too large is refused without being loaded.
    if (f.size() > kMaxScriptedFileBytes) {
        throw std::runtime_error("the scripted responses " + file.toStdString() + " are larger than 16 MiB");
    }
    const QByteArray bytes = f.readAll();
    Json json = parseOutsideJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // The order matters: `[]` on this non-const object would insert a missing "responses" as null,
    // and on a JSON array it would throw an error of its own.
    if (!json.is_object() || !json.contains("responses") || !json["responses"].is_array()) {
        throw std::runtime_error("the scripted responses " + file.toStdString()
                                 + " must be a JSON object with a \"responses\" list");
    }
    // `find` reads "mode" from const entries, where a missing key is undefined behaviour, so each
    // entry is checked before the list is kept.
    for (const Json& entry : json["responses"]) {
        if (!entry.is_object() || !entry.contains("mode") || !entry["mode"].is_string()) {
            throw std::runtime_error("every scripted response needs a \"mode\" text");
        }
    }
    _responses = std::move(json["responses"]);
}

// The first fitting entry in file order wins, so an entry without a "match" belongs after the
// specific ones of its mode. Null means that nothing fits. The pointer leads into `_responses` and
// is good as long as the provider is.
const Json* ScriptedProvider::find(const ProviderRequest& request) const
{
    // For "explain" the text searched is the script itself; the prompt is not looked at.
    const std::string haystack = lower(request.mode == "explain" ? request.scriptXml : request.prompt);
    for (const Json& entry : _responses) {
        if (entry["mode"] != request.mode) {
            continue;
        }
        const std::string match = entry.contains("match") && entry["match"].is_string()
                                      ? lower(entry["match"].get<std::string>())
                                      : std::string();
        // Both sides are in lower case: the match "Beep" is found in "make it BEEP twice". A match
        // that is absent, empty or not a text accepts each request of its mode.
        if (match.empty() || haystack.find(match) != std::string::npos) {
            return &entry;
        }
    }
    return nullptr;
}

namespace {

// Anything but a whole number means no delay, and the rest is held between 0 and ten minutes: -5
// gives 0 and 900000 gives 600000.
int delayOf(const Json& entry)
{
    const auto it = entry.find("delayMs");
    return it != entry.end() && it->is_number_integer()
               ? static_cast<int>(std::clamp<long long>(it->get<long long>(), 0, 600000))
               : 0;
}

// A "chunks" list goes before "text", and its items that are not texts are skipped. With neither
// key the result is empty, which ends as an empty answer rather than an error.
std::vector<std::string> chunksOf(const Json& entry)
{
    std::vector<std::string> chunks;
    if (entry.contains("chunks") && entry["chunks"].is_array()) {
        for (const Json& c : entry["chunks"]) {
            if (c.is_string()) {
                chunks.push_back(c.get<std::string>());
            }
        }
    } else if (entry.contains("text") && entry["text"].is_string()) {
        chunks.push_back(entry["text"].get<std::string>());
    }
    return chunks;
}

} // namespace

// An entry's "error" goes before its "json", and that before its text. Pieces meant for streaming
// are joined here, so one entry can serve both ways of asking.
std::unique_ptr<ProviderCall> ScriptedProvider::complete(const ProviderRequest& request, Done done)
{
    auto call = std::make_unique<TimedCall>();
    const Json* entry = find(request);
    ProviderAnswer answer;
    int delay = 0;
    if (entry == nullptr) {
        answer.error = _noMatch;
    } else {
        delay = delayOf(*entry);
        if (entry->contains("error")) {
            answer.error = entry->value("error", std::string("The scripted provider failed."));
        } else if (entry->contains("json")) {
            answer.json = (*entry)["json"];
            // The tokens are estimated from the JSON as compact text. Invalid UTF-8 is replaced,
            // since `dump` would otherwise throw.
            answer.tokensUsed =
                backend::estimatedTokens(answer.json.dump(-1, ' ', false, Json::error_handler_t::replace));
        } else {
            for (const std::string& chunk : chunksOf(*entry)) {
                answer.text += chunk;
            }
            answer.tokensUsed = backend::estimatedTokens(answer.text);
        }
    }
    // Even with a delay of 0 the callback runs from the event loop, after the caller has received
    // the call object. The answer is copied into it, so nothing refers to the entry any more.
    call->after(delay, [done = std::move(done), answer = std::move(answer)] { done(answer); });
    return call;
}

std::unique_ptr<ProviderCall> ScriptedProvider::stream(const ProviderRequest& request, Delta delta, Done done)
{
    auto call = std::make_unique<TimedCall>();
    const Json* entry = find(request);
    // An entry with pieces and an error streams the pieces, then fails.
    if (entry == nullptr || (entry->contains("error") && !entry->contains("chunks"))) {
        ProviderAnswer answer;
        answer.error =
            entry == nullptr ? _noMatch : entry->value("error", std::string("The scripted provider failed."));
        // The "delayMs" of an entry holds for its failure too; a request that no entry fits fails
        // without delay.
        call->after(entry == nullptr ? 0 : delayOf(*entry), [done = std::move(done), answer] { done(answer); });
        return call;
    }
    const int delay = delayOf(*entry);
    const std::vector<std::string> chunks = chunksOf(*entry);
    auto* timed = call.get();
    // Each piece delayMs after the one before, then the end.
    auto shared = std::make_shared<std::pair<Delta, Done>>(std::move(delta), std::move(done));
    std::string whole;
    // With a delay of 100 and three pieces, the pieces come at 100, 200 and 300 ms and the end at
    // 400. All timers are set now, so each delay counts from the start of the call.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        whole += chunks[i];
        // Each timer holds a share of the two callbacks, so they last until the final one has run
        // or the call is destroyed.
        timed->after(delay * static_cast<int>(i + 1), [shared, piece = chunks[i]] { shared->first(piece); });
    }
    ProviderAnswer answer;
    answer.text = whole;
    answer.tokensUsed = backend::estimatedTokens(whole);
    // The error joins the text already streamed, so the caller gets both in the final answer.
    if (entry->contains("error")) {
        answer.error = entry->value("error", std::string("The scripted provider failed."));
    }
    timed->after(delay * static_cast<int>(chunks.size() + 1), [shared, answer] { shared->second(answer); });
    return call;
}

// ---- OpenAI-compatible ----

struct OpenAiProvider::Private
{
    QString baseUrl;
    QString apiKey;
    QString model;
    int timeoutMs;
    // Replies belong to this manager, so destroying the provider destroys those still running; a
    // call has to be ended before its provider goes.
    QNetworkAccessManager network;
    std::optional<bool> schemaAccepted; ///< learnt from the first answer: does the server take json_schema?
};

namespace {

/// The step list's JSON Schema, built once.
const Json& schemaOfStepLists()
{
    static const Json schema = stepListJsonSchema();
    return schema;
}

/// The chat messages of a request.
Json messagesOf(const ProviderRequest& request)
{
    return backend::chatMessages(request.mode, request.prompt, request.scriptXml, request.systemPrompt, request.repair);
}

} // namespace

OpenAiProvider::OpenAiProvider(QString baseUrl, QString apiKey, QString model, int timeoutMs)
    : _d(std::make_unique<Private>())
{
    // With `false` a final "/v1" stays, since the request path added later is just
    // "/chat/completions". Trailing slashes go, so that the joined address has no double one.
    _d->baseUrl = serviceBase(std::move(baseUrl), false);
    _d->apiKey = std::move(apiKey);
    _d->model = std::move(model);
    _d->timeoutMs = timeoutMs;
}

// Defined here because the unique_ptr needs the complete `Private` to delete it, and the header
// can do without that type.
OpenAiProvider::~OpenAiProvider() = default;

namespace {

QNetworkRequest chatRequest(const QString& baseUrl, const QString& apiKey, int timeoutMs, bool stream)
{
    QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/chat/completions")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A service that needs no key, such as one on the same machine, gets no Authorization header
    // at all.
    if (!apiKey.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    }
    if (stream) {
        request.setRawHeader("Accept", "text/event-stream");
    } else {
        // Qt aborts a transfer that moves no bytes for this long. A stream is left out because
        // `stream` sets its own silence timer.
        request.setTransferTimeout(timeoutMs);
    }
    return request;
}

} // namespace

// The request is a stored function so that it can be sent a second time. The returned call holds
// that function and the slot with the current reply, so destroying the call stops the first try or
// the retry, whichever is running.
std::unique_ptr<ProviderCall> OpenAiProvider::complete(const ProviderRequest& request, Done done)
{
    auto slot = std::make_shared<QPointer<QNetworkReply>>();
    auto send = std::make_shared<std::function<void()>>();
    Private* d = _d.get();
    // The function refers to itself weakly: a strong share inside its own captures would be a
    // cycle, and neither it nor the callbacks it holds would ever be freed.
    std::weak_ptr<std::function<void()>> again = send;
    *send = [d, request, done, slot, again] {
        Json body = {{"model", d->model.toStdString()}, {"messages", messagesOf(request)}};
        // Until a first answer has told otherwise, the schema is tried. "explain" asks for no
        // response format, because its answer is plain text.
        const bool withSchema = request.mode != "explain" && d->schemaAccepted.value_or(true);
        if (request.mode != "explain") {
            body["response_format"] =
                withSchema ? Json{{"type", "json_schema"},
                                  {"json_schema", {{"name", "step_list"}, {"schema", schemaOfStepLists()}}}}
                           : Json{{"type", "json_object"}};
        }
        // Invalid UTF-8 in a prompt is replaced, as `dump` would otherwise throw. The slot then
        // points to this reply, so that a cancel reaches the latest try.
        QNetworkReply* reply =
            d->network.post(chatRequest(d->baseUrl, d->apiKey, d->timeoutMs, false),
                            QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace)));
        *slot = reply;
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done, request, d, withSchema, again] {
            reply->deleteLater();
            const QByteArray bytes = reply->readAll();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A server that does not take json_schema says so with a 400: ask once more with json_object, and keep
            // to it from then on.
            if (status == 400 && withSchema) {
                // Set before the retry, which reads it and so sends no schema. A second 400 then
                // fails the test above and is reported as an error, so there is at most one retry.
                d->schemaAccepted = false;
                // The lock yields nothing once the call that owns the function is gone, and then
                // no retry is sent.
                if (const auto retry = again.lock()) {
                    (*retry)();
                }
                // `done` is not called here; the retry's own reply reports the outcome.
                return;
            }
            ProviderAnswer answer;
            if (reply->error() != QNetworkReply::NoError) {
                answer.error = replyError(reply, bytes);
                done(answer);
                return;
            }
            // Reached when the request went through without an error, so a server that took the
            // schema is remembered as such.
            if (withSchema) {
                d->schemaAccepted = true;
            }
            const backend::ModelReply read = backend::readModelReply(
                status, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            // A reply can succeed as HTTP and still hold no content; the reason then comes from
            // the reader of the body.
            if (!read.content) {
                answer.error = read.error;
                done(answer);
                return;
            }
            answer.text = *read.content;
            // The service's own count is preferred, and the estimate fills in when it sends none.
            answer.tokensUsed = read.tokens.value_or(backend::estimatedTokens(answer.text));
            if (request.mode != "explain") {
                answer.json = backend::parseAnswer(answer.text);
            }
            done(answer);
        });
    };
    (*send)();
    // The call's share of `send` is the one that lasts: the local one ends with this function, and
    // the lambda holds just a weak one.
    return std::make_unique<NetworkCall>(slot, send);
}

std::unique_ptr<ProviderCall> OpenAiProvider::stream(const ProviderRequest& request, Delta delta, Done done)
{
    // The usage comes in a last piece when the server is asked for it.
    Json body = {{"model", _d->model.toStdString()},
                 {"messages", messagesOf(request)},
                 {"stream", true},
                 {"stream_options", {{"include_usage", true}}}};
    // Unlike `complete`, this asks for no response format and has no retry, and the final answer
    // carries text without parsed JSON.
    QNetworkReply* reply =
        _d->network.post(chatRequest(_d->baseUrl, _d->apiKey, _d->timeoutMs, true),
                         QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace)));
    // These outlive this function: the two handlers below share them, one filling them as data
    // comes and the other reading them at the end.
    auto buffer = std::make_shared<QByteArray>();
    auto whole = std::make_shared<std::string>();
    auto tokens = std::make_shared<std::optional<long long>>();
    // No transfer time-out on a stream; a stream that says nothing for this long is given up.
    auto* silence = new QTimer(reply);
    silence->setSingleShot(true);
    silence->start(_d->timeoutMs);
    // The abort leads to the finished handler with a cancelled error, which `replyError` words as
    // a missing answer in time. The timer is a child of the reply and goes with it.
    QObject::connect(silence, &QTimer::timeout, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, buffer, whole, tokens, delta, silence] {
        // Starts the same interval again, so the limit counts from the last data received and a
        // long stream may go on while it keeps sending.
        silence->start();
        buffer->append(reply->readAll());
        // Bounds the memory that a server sending no line breaks could take. The abort ends the
        // call through the finished handler, so no more lines are read here.
        if (buffer->size() > 4 * 1024 * 1024) {
            reply->abort();
            return;
        }
        while (true) {
            // Network reads do not keep to lines. If "data: {" arrives first and the rest with its
            // line break later, the first part waits in the buffer and the line is read whole the
            // second time.
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) {
                break;
            }
            const QByteArray line = buffer->left(end).trimmed();
            buffer->remove(0, end + 1);
            // Blank lines between events and fields other than "data" carry no text. Trimming has
            // already removed the "\r" of a CRLF ending.
            if (!line.startsWith("data:")) {
                continue;
            }
            const QByteArray data = line.mid(5);
            const backend::StreamData read =
                backend::readStreamData(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
            // A later count replaces an earlier one, so the last one received is reported.
            if (read.tokens) {
                *tokens = *read.tokens;
            }
            // A piece that carries usage alone has no text and is not passed on.
            if (!read.piece.empty()) {
                *whole += read.piece;
                delta(read.piece);
            }
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, buffer, whole, tokens, done] {
        reply->deleteLater();
        ProviderAnswer answer;
        if (reply->error() != QNetworkReply::NoError) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Tells a stream that broke from one that was refused. Status 200 and a lost
            // connection give the broken-stream message; a 401, a silence time-out or a server out
            // of reach go to `replyError`.
            const bool began =
                status >= 200 && status <= 299 && reply->error() != QNetworkReply::OperationCanceledError;
            // A refusal's body was read as it came, like a stream's.
            answer.error =
                began ? std::string(backend::message::streamBroken) : replyError(reply, *buffer + reply->readAll());
        }
        // Set after a failure as well, so the caller still gets the text that came before the
        // break, with the tokens counted or estimated for it.
        answer.text = *whole;
        answer.tokensUsed = tokens->value_or(backend::estimatedTokens(*whole));
        done(answer);
    });
    // There is no retry to follow, so the slot keeps this one reply, and nothing else has to be
    // kept alive.
    return std::make_unique<NetworkCall>(std::make_shared<QPointer<QNetworkReply>>(reply));
}

// ---- choosing and instructing ----

std::unique_ptr<Provider> providerFromEnvironment(const QString& demoFile)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString kind = env.value(QStringLiteral("STEPWRIGHT_PROVIDER"));
    if (kind == QLatin1String("openai") || kind == QLatin1String("anthropic")) {
        const bool anthropic = kind == QLatin1String("anthropic");
        const QString base = env.value(QStringLiteral("STEPWRIGHT_LLM_BASE_URL"),
                                       anthropic ? QStringLiteral("https://api.anthropic.com")
                                                 : QStringLiteral("https://api.openai.com/v1"));
        const QString model = env.value(QStringLiteral("STEPWRIGHT_LLM_MODEL"));
        // There is no default model for either service, so a missing name is refused when the
        // provider is chosen rather than at the first request.
        if (model.isEmpty()) {
            throw std::runtime_error("STEPWRIGHT_PROVIDER=" + kind.toStdString()
                                     + " needs STEPWRIGHT_LLM_MODEL (and STEPWRIGHT_LLM_BASE_URL, "
                                       "STEPWRIGHT_LLM_API_KEY for a hosted service)");
        }
        bool ok = false;
        // A value that is unset, not a number, zero or negative gives 120000: "2m" and "0" both
        // do, while "5000" is used as it is.
        const int timeout = env.value(QStringLiteral("STEPWRIGHT_LLM_TIMEOUT_MS")).toInt(&ok);
        const QString key = env.value(QStringLiteral("STEPWRIGHT_LLM_API_KEY"));
        if (anthropic) {
            bool counted = false;
            // Read for Anthropic alone, by the same rule: anything but a positive whole number
            // gives 8192.
            const long long maxTokens = env.value(QStringLiteral("STEPWRIGHT_LLM_MAX_TOKENS")).toLongLong(&counted);
            return std::make_unique<AnthropicProvider>(
                base, key, model, counted && maxTokens > 0 ? maxTokens : 8192, ok && timeout > 0 ? timeout : 120000);
        }
        return std::make_unique<OpenAiProvider>(base, key, model, ok && timeout > 0 ? timeout : 120000);
    }
    if (kind == QLatin1String("scripted")) {
        const QString file = env.value(QStringLiteral("STEPWRIGHT_SCRIPTED_FILE"));
        if (file.isEmpty()) {
            throw std::runtime_error("STEPWRIGHT_PROVIDER=scripted needs STEPWRIGHT_SCRIPTED_FILE");
        }
        return std::make_unique<ScriptedProvider>(file, "No scripted response matches this prompt.");
    }
    // A misspelt name stops with an error instead of quietly becoming the demo; an empty or unset
    // variable goes on to the demo below.
    if (!kind.isEmpty()) {
        throw std::runtime_error("unknown STEPWRIGHT_PROVIDER '" + kind.toStdString()
                                 + "' (openai, anthropic or scripted)");
    }
    return std::make_unique<ScriptedProvider>(demoFile, std::string(backend::message::demoMode));
}

} // namespace sw::server
