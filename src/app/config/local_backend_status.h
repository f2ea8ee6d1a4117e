#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace sw {

/// Whether the local backend this process supervises is up. Set by the supervisor; read wherever a failure to
/// reach the backend is put into words, so that a local backend that is down is never called a lost connection.
class LocalBackendStatus : public QObject
{
    Q_OBJECT

public:
    enum class Health
    {
        none, ///< no local backend is supervised here (a hosted project, the command line)
        running,
        restarting,
        stopped,
    };

    /// The one status of this process.
    static LocalBackendStatus& instance();

    Health health() const { return _health; }

    /// The last error line the backend wrote before it ended (for `stopped`).
    const QString& lastError() const { return _lastError; }

    void set(Health health, const QString& lastError = {});

    /// What a request that could not reach the backend says while a supervised local backend is not running, in
    /// the interface's language: "The local backend is restarting…", or that it stopped with its last error line.
    /// Nothing when no local backend is supervised.
    static std::optional<QString> unreachableMessage();

signals:
    void changed();

private:
    Health _health = Health::none;
    QString _lastError;
};

} // namespace sw
