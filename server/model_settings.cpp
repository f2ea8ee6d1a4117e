/*
 * Decides which model service answers a request. Settings are parsed from a JSON file, checked by
 * `checkModelSettings` on reading and on writing, and turned into a `Provider` by `providerFor`.
 * Unless the environment picks the provider, `configuredProvider` gives a wrapper that looks at
 * the file at each request, rebuilds the inner provider when the settings differ, and ties each
 * running call to the provider it began on. `listModels` and `testProvider` wait for a service in
 * a local event loop, so they return only with an answer, a failure or a time-out.
 */
#include "model_settings.h"

#include "core/backend/anthropic_messages.h"
#include "core/backend/function_contract.h"
#include "core/text/json_text.h"
#include "network_call.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace sw::server {

using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kAnthropicBaseUrl = "https://api.anthropic.com";

// An absent key and a null both read as empty text, so the caller decides what empty means.
// Another type throws with the key's name; `readModelSettings` puts the path in front of it.
std::string textOf(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return {};
    }
    if (!it->is_string()) {
        throw std::runtime_error(std::string("\"") + key + "\" must be text");
    }
    return it->get<std::string>();
}

// The bounds are inclusive, and an absent key or a null gives `fallback` without a range check.
// 1.5 and "8" are refused for their type. With the range 1000 to 3600000, 500 is refused and 1000
// is taken.
long long numberOf(const Json& json, const char* key, long long fallback, long long low, long long high)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_number_integer() || it->get<long long>() < low || it->get<long long>() > high) {
        throw std::runtime_error(std::string("\"") + key + "\" must be a whole number from " + std::to_string(low)
                                 + " to " + std::to_string(high));
    }
    return it->get<long long>();
}

} // namespace

void checkModelSettings(ModelSettings& s, bool needsModel)
{
    if (s.provider != "demo" && s.provider != "openai" && s.provider != "anthropic") {
        throw std::runtime_error("unknown provider '" + s.provider + "' (demo, openai or anthropic)");
    }
    // The demo uses no address, model or key, so whatever those fields hold is left unchecked.
    if (s.provider == "demo") {
        return;
    }
    // This comes before the URL check, so an empty address passes for Anthropic, while for an
    // OpenAI-compatible service it is refused below for lack of a host.
    if (s.provider == "anthropic" && s.baseUrl.empty()) {
        s.baseUrl = kAnthropicBaseUrl;
    }
    // Strict mode reports a malformed address as invalid; QUrl's default mode would try to repair
    // it.
    const QUrl url(QString::fromStdString(s.baseUrl), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty()) {
        throw std::runtime_error("the base URL must be an http:// or https:// address");
    }
    if (needsModel && s.model.empty()) {
        throw std::runtime_error("a model name is needed");
    }
    // The key is sent as an HTTP header value, and a line break would end that header. An empty
    // key passes: the requests then leave the header out.
    if (s.apiKey.find_first_of("\r\n") != std::string::npos) {
        throw std::runtime_error("the key must be one line");
    }
}

QString modelSettingsPath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("model.json"));
}

ModelSettings readModelSettings(const QString& path)
{
    ModelSettings s;
    QFile file(path);
    if (!file.exists()) {
        return s;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    // At most 1 MiB is read, which bounds the memory a wrong or huge file can take.
    const QByteArray bytes = file.read(1024 * 1024);
    const Json json = parseOutsideJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // Looking up a key in a JSON array or number finds nothing, so without this test a file
    // holding `[]` would pass for empty settings and select the demo.
    if (!json.is_object()) {
        throw std::runtime_error(path.toStdString() + " is not a JSON object");
    }
    try {
        s.provider = textOf(json, "provider");
        // `textOf` has overwritten the default with empty text when the key is absent, so the demo
        // is put back here.
        if (s.provider.empty()) {
            s.provider = "demo";
        }
        s.baseUrl = textOf(json, "baseUrl");
        s.model = textOf(json, "model");
        s.apiKey = textOf(json, "apiKey");
        s.maxTokens = numberOf(json, "maxTokens", s.maxTokens, 1, 1000000);
        // The upper bound of 3600000 fits an int, so the cast loses nothing. An absent key keeps
        // the struct's default of 120000.
        s.timeoutMs = static_cast<int>(numberOf(json, "timeoutMs", s.timeoutMs, 1000, 3600000));
        // A file edited by hand gets the same check as one written by the program. The check may
        // also fill in the base URL, so the result can hold more than the file says.
        checkModelSettings(s);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path.toStdString() + ": " + e.what());
    }
    return s;
}

// Works on its own copy: the default base URL filled in by the check is written to the file, but
// the caller's settings stay as they were.
void writeModelSettings(const QString& path, ModelSettings settings)
{
    checkModelSettings(settings);
    Json json = {{"provider", settings.provider}};
    // For the demo the provider alone is stored, so changing to it also removes an earlier
    // service's key from the file.
    if (settings.provider != "demo") {
        json["baseUrl"] = settings.baseUrl;
        json["model"] = settings.model;
        json["apiKey"] = settings.apiKey;
        json["maxTokens"] = settings.maxTokens;
        json["timeoutMs"] = settings.timeoutMs;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The text goes to a temporary file that takes the real name at `commit`. A reader sees the
    // old file or the new one whole, and an early exit leaves the old one in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    // Owner-only before a byte of the key is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no test here: QSaveFile remembers a failed write, and `commit` then returns
    // false.
    file.write(QByteArray::fromStdString(json.dump(2) + "\n"));
    if (!file.commit()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

Json describeModel(const ModelSettings& settings)
{
    return {{"provider", settings.provider},
            {"baseUrl", settings.baseUrl},
            {"model", settings.model},
            {"hasKey", !settings.apiKey.empty()}};
}

// Checks nothing itself: any provider name but the two services falls through to the demo, so the
// settings should have passed `checkModelSettings`. The token limit is passed to Anthropic's
// provider alone. Building the demo reads `demoFile` and throws when that cannot be used.
std::unique_ptr<Provider> providerFor(const ModelSettings& settings, const QString& demoFile)
{
    const QString base = QString::fromStdString(settings.baseUrl);
    const QString key = QString::fromStdString(settings.apiKey);
    const QString model = QString::fromStdString(settings.model);
    if (settings.provider == "openai") {
        return std::make_unique<OpenAiProvider>(base, key, model, settings.timeoutMs);
    }
    if (settings.provider == "anthropic") {
        return std::make_unique<AnthropicProvider>(base, key, model, settings.maxTokens, settings.timeoutMs);
    }
    return std::make_unique<ScriptedProvider>(demoFile, std::string(backend::message::demoMode));
}

namespace {

/// A call that keeps the provider it began on alive until it ends.
class HeldCall : public ProviderCall
{
public:
    HeldCall(std::shared_ptr<Provider> provider, std::unique_ptr<ProviderCall> call)
        : _provider(std::move(provider))
        , _call(std::move(call))
    {}

private:
    // Members are destroyed in reverse order, so this must stay declared before `_call`. Ending a
    // network call aborts a reply that belongs to the provider's network manager, which must still
    // exist then.
    std::shared_ptr<Provider> _provider; // destroyed after the call
    std::unique_ptr<ProviderCall> _call;
};

// Stands in for the provider the settings file describes. Nothing is read when it is built; the
// first request does that through `current`.
class FileProvider : public Provider
{
public:
    FileProvider(QString path, QString demoFile)
        : _path(std::move(path))
        , _demoFile(std::move(demoFile))
    {}

    std::unique_ptr<ProviderCall> complete(const ProviderRequest& request, Done done) override
    {
        // This share keeps the provider alive for the call even if a later request finds a changed
        // file and replaces `_provider`.
        std::shared_ptr<Provider> provider = current();
        return std::make_unique<HeldCall>(provider, provider->complete(request, std::move(done)));
    }

    std::unique_ptr<ProviderCall> stream(const ProviderRequest& request, Delta delta, Done done) override
    {
        std::shared_ptr<Provider> provider = current();
        return std::make_unique<HeldCall>(provider, provider->stream(request, std::move(delta), std::move(done)));
    }

private:
    /// The provider for the file as it is now.
    std::shared_ptr<Provider> current()
    {
        // The file is replaced whole when written: its inode, size and time to the nanosecond tell a change.
        struct stat info = {};
        // The stamp joins inode, size and time: inode 42, 310 bytes and time 1000.5 give
        // "42/310/1000.5". A file that cannot be examined gives an empty stamp.
        const QByteArray local = QFile::encodeName(_path);
        const QString stamp = ::stat(local.constData(), &info) == 0 ? QStringLiteral("%1/%2/%3.%4")
                                                                          .arg(info.st_ino)
                                                                          .arg(info.st_size)
                                                                          .arg(info.st_mtim.tv_sec)
                                                                          .arg(info.st_mtim.tv_nsec)
                                                                    : QString();
        // The test of `_provider` matters at the first request: with no file the stamp is empty,
        // as `_stamp` still is, and a null provider would be returned.
        if (_provider && stamp == _stamp) {
            return _provider;
        }
        // Kept before the file is read, so a faulty file is tried and logged once, not again at
        // each request until it changes.
        _stamp = stamp;
        try {
            ModelSettings settings = readModelSettings(_path);
            // A file rewritten with equal settings keeps the provider, and with it what that has
            // learnt about its service.
            if (!_provider || settings != _settings) {
                _provider = providerFor(settings, _demoFile);
                _settings = std::move(settings);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "stepwright-server: the model settings were not read: %s\n", e.what());
            // With no earlier provider to fall back on, the demo answers. `_settings` still holds
            // the defaults then, which describe the demo too.
            if (!_provider) {
                _provider = providerFor(ModelSettings(), _demoFile);
            }
        }
        return _provider;
    }

    QString _path;
    QString _demoFile;
    QString _stamp;
    ModelSettings _settings;
    std::shared_ptr<Provider> _provider;
};

} // namespace

std::unique_ptr<Provider> configuredProvider(const QString& dataDir, const QString& demoFile)
{
    // An empty variable counts as unset. The choice is made once, here, so later changes to the
    // file have no effect when the environment decides.
    if (!QProcessEnvironment::systemEnvironment().value(QStringLiteral("STEPWRIGHT_PROVIDER")).isEmpty()) {
        return providerFromEnvironment(demoFile);
    }
    return std::make_unique<FileProvider>(modelSettingsPath(dataDir), demoFile);
}

std::variant<std::vector<std::string>, std::string> listModels(const ModelSettings& settings)
{
    const bool anthropic = settings.provider == "anthropic";
    // For Anthropic a base ending in "/v1/" loses that part and gets it back with "/v1/models".
    // For the others "/v1/" becomes "/v1" and the request goes to "/v1/models" as well.
    const QString base = serviceBase(QString::fromStdString(settings.baseUrl), anthropic);
    QNetworkRequest request(QUrl(base + (anthropic ? QStringLiteral("/v1/models") : QStringLiteral("/models"))));
    // A listing waits at most 30 seconds without data: the default of 120000 becomes 30000, while
    // 5000 stays.
    request.setTransferTimeout(std::min(settings.timeoutMs, 30000));
    if (anthropic) {
        request.setRawHeader("anthropic-version", QByteArray::fromStdString(std::string(backend::kAnthropicVersion)));
        if (!settings.apiKey.empty()) {
            request.setRawHeader("x-api-key", QByteArray::fromStdString(settings.apiKey));
        }
    } else if (!settings.apiKey.empty()) {
        request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(settings.apiKey));
    }
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that had already finished would not signal again, and the loop would have nothing to
    // end it.
    if (!reply->isFinished()) {
        loop.exec();
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // No status means that no HTTP answer came at all. A refusal such as 401 has one and goes on
    // to `readModelList` with its body.
    if (status == 0) {
        return reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError
                   ? std::string("The model service did not answer in time.")
                   : "The model server could not be reached: " + reply->errorString().toStdString();
    }
    const QByteArray body = reply->read(4 * 1024 * 1024);
    return backend::readModelList(status,
                                  std::string_view(body.constData(), static_cast<std::size_t>(body.size())),
                                  reply->rawHeader("retry-after").toStdString());
}

std::optional<std::string> testProvider(Provider& provider, int timeoutMs)
{
    ProviderRequest request;
    request.mode = "generate";
    request.outputFormat = "steps";
    request.prompt = "Write a script of one step: Beep.";
    request.locale = "en";
    request.systemPrompt = backend::systemPrompt("generate", "steps", nullptr, "en", 0);
    std::optional<ProviderAnswer> answer;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The callback refers to `answer` and `loop` on this stack, so the call must not outlive this
    // function.
    std::unique_ptr<ProviderCall> call = provider.complete(request, [&](ProviderAnswer a) {
        answer = std::move(a);
        loop.quit();
    });
    // An answer given while `complete` ran has called `quit` on a loop not yet started, which does
    // nothing; entering the loop would then wait out the whole time-out.
    if (!answer) {
        timer.start(timeoutMs);
        loop.exec();
    }
    // Ends the call, which after a time-out may still be running, before the result is judged.
    call.reset();
    if (!answer) {
        return std::string(backend::message::tooLong);
    }
    if (answer->error) {
        return answer->error;
    }
    // An answer that arrived can still fail: it counts as usable when the check yields a script
    // from its JSON.
    const backend::AnswerVerdict verdict = backend::checkAnswer(answer->json, Json());
    if (!verdict.xml) {
        return "The model answered, but not with a usable step list: " + verdict.error;
    }
    return std::nullopt;
}

} // namespace sw::server
