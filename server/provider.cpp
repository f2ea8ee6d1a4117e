#include "provider.h"

#include "core/steps/step_list_schema.h"
#include "core/steps/step_registry.h"
#include "core/text/json_text.h"
#include "core/text/utf16.h"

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
    if (f.size() > kMaxScriptedFileBytes) {
        throw std::runtime_error("the scripted responses " + file.toStdString() + " are larger than 16 MiB");
    }
    const QByteArray bytes = f.readAll();
    Json json = parseOutsideJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!json.is_object() || !json.contains("responses") || !json["responses"].is_array()) {
        throw std::runtime_error("the scripted responses " + file.toStdString()
                                 + " must be a JSON object with a \"responses\" list");
    }
    for (const Json& entry : json["responses"]) {
        if (!entry.is_object() || !entry.contains("mode") || !entry["mode"].is_string()) {
            throw std::runtime_error("every scripted response needs a \"mode\" text");
        }
    }
    _responses = std::move(json["responses"]);
}

const Json* ScriptedProvider::find(const ProviderRequest& request) const
{
    const std::string haystack = lower(request.mode == "explain" ? request.scriptXml : request.prompt);
    for (const Json& entry : _responses) {
        if (entry["mode"] != request.mode) {
            continue;
        }
        const std::string match = entry.contains("match") && entry["match"].is_string()
                                      ? lower(entry["match"].get<std::string>())
                                      : std::string();
        if (match.empty() || haystack.find(match) != std::string::npos) {
            return &entry;
        }
    }
    return nullptr;
}

namespace {

int delayOf(const Json& entry)
{
    const auto it = entry.find("delayMs");
    return it != entry.end() && it->is_number_integer()
               ? static_cast<int>(std::clamp<long long>(it->get<long long>(), 0, 600000))
               : 0;
}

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
            answer.tokensUsed = static_cast<long long>(answer.json.dump().size() / 4);
        } else {
            for (const std::string& chunk : chunksOf(*entry)) {
                answer.text += chunk;
            }
            answer.tokensUsed = static_cast<long long>(answer.text.size() / 4);
        }
    }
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
        call->after(entry == nullptr ? 0 : delayOf(*entry), [done = std::move(done), answer] { done(answer); });
        return call;
    }
    const int delay = delayOf(*entry);
    const std::vector<std::string> chunks = chunksOf(*entry);
    auto* timed = call.get();
    // Each piece delayMs after the one before, then the end.
    auto shared = std::make_shared<std::pair<Delta, Done>>(std::move(delta), std::move(done));
    std::string whole;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        whole += chunks[i];
        timed->after(delay * static_cast<int>(i + 1), [shared, piece = chunks[i]] { shared->first(piece); });
    }
    ProviderAnswer answer;
    answer.text = whole;
    answer.tokensUsed = static_cast<long long>(whole.size() / 4);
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
    Json messages = Json::array();
    messages.push_back({{"role", "system"}, {"content", request.systemPrompt}});
    std::string user;
    if (request.mode == "explain") {
        user = "Explain this FileMaker script:\n\n" + request.scriptXml;
    } else if (request.mode == "improve") {
        user = request.prompt + "\n\nThe script to improve (FileMaker clipboard XML):\n\n" + request.scriptXml;
    } else {
        user = request.prompt;
    }
    messages.push_back({{"role", "user"}, {"content", user}});
    if (request.repair) {
        messages.push_back({{"role", "assistant"}, {"content", request.repair->first}});
        messages.push_back({{"role", "user"},
                            {"content",
                             "That step list cannot be converted: " + request.repair->second
                                 + ". Answer the whole step list again, corrected, as JSON only."}});
    }
    return messages;
}

/// The reply a call is waiting for now (a retry replaces it).
using ReplySlot = std::shared_ptr<QPointer<QNetworkReply>>;

class NetworkCall : public ProviderCall
{
public:
    explicit NetworkCall(ReplySlot slot, std::shared_ptr<void> keep = {})
        : _slot(std::move(slot))
        , _keep(std::move(keep))
    {}

    ~NetworkCall() override
    {
        if (QNetworkReply* reply = *_slot) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    }

private:
    ReplySlot _slot;
    std::shared_ptr<void> _keep;
};

std::string replyError(QNetworkReply* reply, const QByteArray& body)
{
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        return "The model did not answer in time.";
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0) {
        const Json json = parseOutsideJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        std::string message;
        if (json.is_object() && json.contains("error")) {
            const Json& e = json["error"];
            message = e.is_object() ? e.value("message", std::string()) : (e.is_string() ? e.get<std::string>() : "");
        }
        return "The model server answered HTTP " + std::to_string(status)
               + (message.empty() ? "" : ": " + message.substr(0, 500));
    }
    return "The model server could not be reached: " + reply->errorString().toStdString();
}

} // namespace

OpenAiProvider::OpenAiProvider(QString baseUrl, QString apiKey, QString model, int timeoutMs)
    : _d(std::make_unique<Private>())
{
    while (baseUrl.endsWith(QLatin1Char('/'))) {
        baseUrl.chop(1);
    }
    _d->baseUrl = baseUrl;
    _d->apiKey = std::move(apiKey);
    _d->model = std::move(model);
    _d->timeoutMs = timeoutMs;
}

OpenAiProvider::~OpenAiProvider() = default;

namespace {

QNetworkRequest chatRequest(const QString& baseUrl, const QString& apiKey, int timeoutMs, bool stream)
{
    QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/chat/completions")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!apiKey.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    }
    if (stream) {
        request.setRawHeader("Accept", "text/event-stream");
    } else {
        request.setTransferTimeout(timeoutMs);
    }
    return request;
}

} // namespace

std::unique_ptr<ProviderCall> OpenAiProvider::complete(const ProviderRequest& request, Done done)
{
    auto slot = std::make_shared<QPointer<QNetworkReply>>();
    auto send = std::make_shared<std::function<void()>>();
    Private* d = _d.get();
    std::weak_ptr<std::function<void()>> again = send;
    *send = [d, request, done, slot, again] {
        Json body = {{"model", d->model.toStdString()}, {"messages", messagesOf(request)}};
        const bool withSchema = request.mode != "explain" && d->schemaAccepted.value_or(true);
        if (request.mode != "explain") {
            body["response_format"] =
                withSchema ? Json{{"type", "json_schema"},
                                  {"json_schema", {{"name", "step_list"}, {"schema", schemaOfStepLists()}}}}
                           : Json{{"type", "json_object"}};
        }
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
                d->schemaAccepted = false;
                if (const auto retry = again.lock()) {
                    (*retry)();
                }
                return;
            }
            ProviderAnswer answer;
            if (reply->error() != QNetworkReply::NoError) {
                answer.error = replyError(reply, bytes);
                done(answer);
                return;
            }
            if (withSchema) {
                d->schemaAccepted = true;
            }
            const Json json =
                parseOutsideJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
            const Json* content = nullptr;
            if (json.is_object() && json.contains("choices") && json["choices"].is_array()
                && !json["choices"].empty()) {
                const Json& choice = json["choices"][0];
                if (choice.is_object() && choice.contains("message") && choice["message"].is_object()
                    && choice["message"].contains("content") && choice["message"]["content"].is_string()) {
                    content = &choice["message"]["content"];
                }
            }
            if (content == nullptr) {
                answer.error = "The model server's answer has no message.";
                done(answer);
                return;
            }
            if (json.contains("usage") && json["usage"].is_object() && json["usage"].contains("total_tokens")
                && json["usage"]["total_tokens"].is_number_integer()) {
                answer.tokensUsed = json["usage"]["total_tokens"].get<long long>();
            }
            answer.text = content->get<std::string>();
            if (request.mode != "explain") {
                answer.json = parseOutsideJson(answer.text);
                if (answer.json.is_discarded()) {
                    answer.json = Json(answer.text); // not JSON: the pipeline reports it and asks for a repair
                }
            }
            done(answer);
        });
    };
    (*send)();
    return std::make_unique<NetworkCall>(slot, send);
}

std::unique_ptr<ProviderCall> OpenAiProvider::stream(const ProviderRequest& request, Delta delta, Done done)
{
    Json body = {{"model", _d->model.toStdString()}, {"messages", messagesOf(request)}, {"stream", true}};
    QNetworkReply* reply =
        _d->network.post(chatRequest(_d->baseUrl, _d->apiKey, _d->timeoutMs, true),
                         QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace)));
    auto buffer = std::make_shared<QByteArray>();
    auto whole = std::make_shared<std::string>();
    // No transfer time-out on a stream; a stream that says nothing for this long is given up.
    auto* silence = new QTimer(reply);
    silence->setSingleShot(true);
    silence->start(_d->timeoutMs);
    QObject::connect(silence, &QTimer::timeout, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, buffer, whole, delta, silence] {
        silence->start();
        buffer->append(reply->readAll());
        if (buffer->size() > 4 * 1024 * 1024) {
            reply->abort();
            return;
        }
        while (true) {
            const qsizetype end = buffer->indexOf('\n');
            if (end < 0) {
                break;
            }
            const QByteArray line = buffer->left(end).trimmed();
            buffer->remove(0, end + 1);
            if (!line.startsWith("data:")) {
                continue;
            }
            const QByteArray data = line.mid(5).trimmed();
            if (data == "[DONE]") {
                continue;
            }
            const Json json =
                parseOutsideJson(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
            if (!json.is_object() || !json.contains("choices") || !json["choices"].is_array()
                || json["choices"].empty()) {
                continue;
            }
            const Json& choice = json["choices"][0];
            if (choice.is_object() && choice.contains("delta") && choice["delta"].is_object()
                && choice["delta"].contains("content") && choice["delta"]["content"].is_string()) {
                const std::string piece = choice["delta"]["content"].get<std::string>();
                if (!piece.empty()) {
                    *whole += piece;
                    delta(piece);
                }
            }
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, whole, done] {
        reply->deleteLater();
        ProviderAnswer answer;
        if (reply->error() != QNetworkReply::NoError) {
            answer.error = replyError(reply, reply->readAll());
        }
        answer.text = *whole;
        answer.tokensUsed = static_cast<long long>(whole->size() / 4);
        done(answer);
    });
    return std::make_unique<NetworkCall>(std::make_shared<QPointer<QNetworkReply>>(reply));
}

// ---- choosing and instructing ----

std::unique_ptr<Provider> providerFromEnvironment(const QString& demoFile)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString kind = env.value(QStringLiteral("STEPWRIGHT_PROVIDER"));
    if (kind == QLatin1String("openai")) {
        const QString base =
            env.value(QStringLiteral("STEPWRIGHT_LLM_BASE_URL"), QStringLiteral("https://api.openai.com/v1"));
        const QString model = env.value(QStringLiteral("STEPWRIGHT_LLM_MODEL"));
        if (model.isEmpty()) {
            throw std::runtime_error(
                "STEPWRIGHT_PROVIDER=openai needs STEPWRIGHT_LLM_MODEL (and STEPWRIGHT_LLM_BASE_URL, "
                "STEPWRIGHT_LLM_API_KEY for a hosted service)");
        }
        bool ok = false;
        const int timeout = env.value(QStringLiteral("STEPWRIGHT_LLM_TIMEOUT_MS")).toInt(&ok);
        return std::make_unique<OpenAiProvider>(
            base, env.value(QStringLiteral("STEPWRIGHT_LLM_API_KEY")), model, ok && timeout > 0 ? timeout : 120000);
    }
    if (kind == QLatin1String("scripted")) {
        const QString file = env.value(QStringLiteral("STEPWRIGHT_SCRIPTED_FILE"));
        if (file.isEmpty()) {
            throw std::runtime_error("STEPWRIGHT_PROVIDER=scripted needs STEPWRIGHT_SCRIPTED_FILE");
        }
        return std::make_unique<ScriptedProvider>(file, "No scripted response matches this prompt.");
    }
    if (!kind.isEmpty()) {
        throw std::runtime_error("unknown STEPWRIGHT_PROVIDER '" + kind.toStdString() + "' (openai or scripted)");
    }
    return std::make_unique<ScriptedProvider>(
        demoFile,
        "No scripted response matches this prompt. The local server answers only the example prompts until a "
        "model is configured: set STEPWRIGHT_PROVIDER=openai with STEPWRIGHT_LLM_BASE_URL, "
        "STEPWRIGHT_LLM_MODEL and STEPWRIGHT_LLM_API_KEY (a local model server works too), then restart "
        "stepwright-server.");
}

std::string buildSystemPrompt(const std::string& mode,
                              const std::string& outputFormat,
                              const Json* schema,
                              const std::string& locale,
                              long long schemaChars)
{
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
                lines += "- " + std::string(def.name);
                std::string params;
                for (const ParamSpec& p : def.params) {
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
        auto list = [&](const char* key, const char* title) {
            if (!schema->contains(key) || !(*schema)[key].is_array()) {
                return;
            }
            names += std::string(title) + ":";
            for (const Json& item : (*schema)[key]) {
                if (item.is_object() && item.contains("name") && item["name"].is_string()) {
                    names += " " + item["name"].get<std::string>() + ";";
                }
            }
            names += "\n";
        };
        if (schema->contains("tables") && (*schema)["tables"].is_array()) {
            for (const Json& table : (*schema)["tables"]) {
                if (!table.is_object() || !table.contains("name") || !table["name"].is_string()) {
                    continue;
                }
                names += "Table " + table["name"].get<std::string>() + ":";
                if (table.contains("fields") && table["fields"].is_array()) {
                    for (const Json& field : table["fields"]) {
                        if (field.is_object() && field.contains("name") && field["name"].is_string()) {
                            names += " " + field["name"].get<std::string>();
                            if (field.contains("type") && field["type"].is_string()) {
                                names += " (" + field["type"].get<std::string>() + ")";
                            }
                            names += ";";
                        }
                    }
                }
                names += "\n";
            }
        }
        list("layouts", "Layouts");
        list("scripts", "Scripts");
        list("valueLists", "Value lists");
        list("customFunctions", "Custom functions");
        if (static_cast<long long>(utf16Length(names)) > schemaChars) {
            names.resize(utf8PrefixBytes(names, static_cast<std::size_t>(std::max<long long>(0, schemaChars))));
            names += "\n(trimmed)\n";
        }
        text += names;
    }
    return text;
}

} // namespace sw::server
