#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace sw {

/// The model service the local backend asks, as it may be shown: never the key, only whether one is held.
struct ModelChoice
{
    QString provider = QStringLiteral("demo"); ///< "demo", "openai" or "anthropic"
    QString baseUrl;
    QString model;
    bool hasKey = false;

    bool isDemo() const { return provider == QLatin1String("demo"); }

    bool operator==(const ModelChoice&) const = default;

    /// What `model show` prints; nothing when it is not that.
    static std::optional<ModelChoice> fromJson(const QByteArray& json);
};

/// What a command of the local backend's program ended with: success and its answer, or the reason it gave.
struct LocalAnswer
{
    bool ok = false;
    QString text;
};

/// The local backend's own program, run for what only the owner of its data folder may do: its model settings and
/// the links in its mailbox. A key travels on the program's standard input, never in its arguments, and is never
/// kept here. Every command is bounded in time; a program that is missing, hangs or says nothing is a reason too.
class LocalBackendService
{
public:
    /// `dataDir` empty: the program's default data folder (the one the embedded backend uses).
    explicit LocalBackendService(QString serverProgram, QString dataDir = {});

    const QString& serverProgram() const { return _program; }

    /// The saved settings (`model show`).
    QCoro::Task<LocalAnswer> showModel();

    /// Saves `choice` (`model set`). `key`: nothing keeps the key held for that service at that address, a text
    /// replaces it (an empty one clears it).
    QCoro::Task<LocalAnswer> saveModel(ModelChoice choice, std::optional<QString> key);

    /// Sends a one-step request to `choice` as it stands, saved or not (`model test`).
    QCoro::Task<LocalAnswer> testModel(ModelChoice choice, std::optional<QString> key);

    /// The models the service of `choice` lists, one per line of the answer (`model list`).
    QCoro::Task<LocalAnswer> listModels(ModelChoice choice, std::optional<QString> key);

    /// The newest link of `type` ("recovery", "signup") the local mailbox holds for `email`.
    QCoro::Task<LocalAnswer> newestLink(QString email, QString type);

    /// The longest a model test may take (the service's own time-out, and a little).
    static constexpr int kTestTimeoutMs = 130000;

private:
    QCoro::Task<LocalAnswer> run(QStringList args, std::optional<QString> input, int timeoutMs);
    QStringList serviceArguments(const QString& verb, const ModelChoice& choice, bool withKey) const;

    QString _program;
    QString _dataDir;
};

} // namespace sw
