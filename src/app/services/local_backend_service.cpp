/*
 * Each command here runs a separate program once and turns what it prints into a LocalAnswer. The
 * public coroutines build an argument list, hand it to run() with an optional key and a time
 * limit, and pass on or reshape the text that comes back. serviceArguments() is shared by the
 * commands that take a ModelChoice, so set, test and list spell the same settings the same way.
 * The object holds just the program and the data folder, so calls need no order among themselves.
 */
#include "app/services/local_backend_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroProcess>
#include <QPointer>
#include <QProcess>

#include <memory>
#include <nlohmann/json.hpp>

namespace sw {

std::optional<ModelChoice> ModelChoice::fromJson(const QByteArray& json)
{
    // With exceptions off, bad JSON gives a discarded value. That is not an object either, so
    // malformed text and a JSON array both end as nothing.
    const auto parsed = nlohmann::ordered_json::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    // A missing key and a value of another type look the same here. The provider can so be
    // required below, while baseUrl and model fall back to empty text.
    auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = parsed.find(key);
        if (it == parsed.end() || !it->is_string()) {
            return std::nullopt;
        }
        return QString::fromStdString(it->get<std::string>());
    };
    const auto provider = text("provider");
    const auto hasKey = parsed.find("hasKey");
    if (!provider || hasKey == parsed.end() || !hasKey->is_boolean()) {
        return std::nullopt;
    }
    return ModelChoice{
        *provider, text("baseUrl").value_or(QString()), text("model").value_or(QString()), hasKey->get<bool>()};
}

LocalBackendService::LocalBackendService(QString serverProgram, QString dataDir)
    : _program(std::move(serverProgram))
    , _dataDir(std::move(dataDir))
{}

QStringList LocalBackendService::serviceArguments(const QString& verb, const ModelChoice& choice, bool withKey) const
{
    QStringList args{QStringLiteral("model"), verb};
    // For the demo the address, the model and withKey are ignored. The result is "model set demo"
    // for set, but plain "model test" for test.
    if (choice.isDemo()) {
        if (verb == QLatin1String("set")) {
            args << QStringLiteral("demo");
        }
        return args;
    }
    args << choice.provider;
    if (!choice.baseUrl.trimmed().isEmpty()) {
        args << QStringLiteral("--base-url") << choice.baseUrl.trimmed();
    }
    // Listing comes before a model is chosen, so list leaves it out: "model list openai" against
    // "model set openai --model m".
    if (verb != QLatin1String("list")) {
        args << QStringLiteral("--model") << choice.model.trimmed();
    }
    if (withKey) {
        args << QStringLiteral("--api-key-stdin");
    }
    return args;
}

QCoro::Task<LocalAnswer> LocalBackendService::showModel()
{
    const QStringList args{QStringLiteral("model"), QStringLiteral("show")};
    co_return co_await run(args, std::nullopt, 15000);
}

QCoro::Task<LocalAnswer> LocalBackendService::saveModel(ModelChoice choice, std::optional<QString> key)
{
    // The key's presence counts, not its content: an empty key still passes --api-key-stdin and
    // sends one empty line, while no key does neither.
    LocalAnswer saved = co_await run(serviceArguments(QStringLiteral("set"), choice, key.has_value()), key, 15000);
    if (!saved.ok) {
        co_return saved;
    }
    // "saved {settings as shown} (...)": the settings as `show` prints them, without asking again.
    const qsizetype open = saved.text.indexOf(QLatin1Char('{'));
    // In 'saved {"a":1} (x)' the braces stand at 6 and 12, so 7 characters are cut out. A brace in
    // the trailing words would widen the cut, and the parse below then rejects it.
    const qsizetype close = saved.text.lastIndexOf(QLatin1Char('}'));
    if (saved.text.startsWith(QLatin1String("saved ")) && open > 0 && close > open) {
        const QString shown = saved.text.mid(open, close - open + 1);
        if (nlohmann::ordered_json::parse(shown.toStdString(), nullptr, false).is_object()) {
            co_return LocalAnswer{true, shown};
        }
    }
    // The save itself has succeeded here, but its reply had another form. The caller gets the
    // outcome of this second command.
    co_return co_await showModel();
}

QCoro::Task<LocalAnswer> LocalBackendService::testModel(ModelChoice choice, std::optional<QString> key)
{
    co_return co_await run(serviceArguments(QStringLiteral("test"), choice, key.has_value()), key, kTestTimeoutMs);
}

QCoro::Task<LocalAnswer> LocalBackendService::listModels(ModelChoice choice, std::optional<QString> key)
{
    LocalAnswer listed = co_await run(serviceArguments(QStringLiteral("list"), choice, key.has_value()), key, 30000);
    if (!listed.ok) {
        co_return listed;
    }
    // A JSON list of names, one per line here; anything else is not a list.
    const auto names = nlohmann::ordered_json::parse(listed.text.toStdString(), nullptr, false);
    QStringList lines;
    if (names.is_array()) {
        for (const auto& name : names) {
            if (name.is_string() && !name.get<std::string>().empty() && lines.size() < 1000) {
                lines << QString::fromStdString(name.get<std::string>()).left(200);
            }
        }
    }
    // An empty array is a success with empty text; a reply that is no array fails without a
    // reason.
    co_return LocalAnswer{names.is_array(), lines.join(QLatin1Char('\n'))};
}

QCoro::Task<LocalAnswer> LocalBackendService::newestLink(QString email, QString type)
{
    const QStringList args{QStringLiteral("mail"), QStringLiteral("link"), email.trimmed(), type};
    LocalAnswer link = co_await run(args, std::nullopt, 15000);
    // Only a web address of the local backend's own is opened.
    if (link.ok && !link.text.startsWith(QLatin1String("http://"))
        && !link.text.startsWith(QLatin1String("https://"))) {
        // The reason is left empty, unlike a failure that comes from run(), which keeps its text.
        link = {false, QString()};
    }
    co_return link;
}

QCoro::Task<LocalAnswer> LocalBackendService::run(QStringList args, std::optional<QString> input, int timeoutMs)
{
    if (!_dataDir.isEmpty()) {
        args << QStringLiteral("--data-dir") << _dataDir;
    }
    auto process = std::make_unique<QProcess>();
    // The answer may be parsed as JSON, so error output must not be mixed into it.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(_program, args);
    if (!co_await qCoro(*process).waitForStarted(10000)) {
        co_return LocalAnswer{
            false,
            QCoreApplication::translate("LocalBackendService", "The local backend's program could not be run (%1).")
                .arg(_program)};
    }
    if (input) {
        process->write(input->toUtf8() + '\n');
    }
    // End of input lets a program that reads to the end go on, instead of waiting until the time
    // limit.
    process->closeWriteChannel();
    if (!co_await qCoro(*process).waitForFinished(timeoutMs)) {
        process->kill();
        // Gives the killed process up to 2 seconds to end before its QProcess is destroyed. This
        // wait blocks the thread, unlike the awaited ones.
        process->waitForFinished(2000);
        co_return LocalAnswer{
            false,
            QCoreApplication::translate("LocalBackendService", "No answer within %1 seconds.").arg(timeoutMs / 1000)};
    }
    const QString out = QString::fromUtf8(process->readAllStandardOutput().left(1024 * 1024)).trimmed();
    QString err = QString::fromUtf8(process->readAllStandardError().left(64 * 1024)).trimmed();
    err.remove(QStringLiteral("stepwright-server: "));
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    // Groups as (ok || err.isEmpty()) ? out : err, so a failure that wrote nothing to standard
    // error still reports its standard output.
    co_return LocalAnswer{ok, ok || err.isEmpty() ? out : err};
}

} // namespace sw
