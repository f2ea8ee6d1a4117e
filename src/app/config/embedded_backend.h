#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace sw {

/// The local backend the application starts itself: when the configured backend is the local default address and
/// nothing answers there, `stepwright-server` is started on that loopback port with its default data folder (the
/// one a hand-started server uses, so both see the same accounts), and stopped again with this object. When a server
/// answers there that does not take this data folder's key (another user's, another folder's, another program), it
/// is left alone: ours starts on a free port and the configuration points there. The
/// anonymous key of the local default comes from that data folder (`stepwright-server --print-client-env`) and is
/// loaded into SupabaseConfig; a hosted project configured in ".env" is left alone.
class EmbeddedBackend
{
public:
    EmbeddedBackend() = default;
    ~EmbeddedBackend();

    EmbeddedBackend(const EmbeddedBackend&) = delete;
    EmbeddedBackend& operator=(const EmbeddedBackend&) = delete;

    /// Makes the configured backend reachable. False with `error()` when the local backend was needed and could
    /// not be started (the program is missing, or it did not answer within `timeoutMs`).
    bool ensure(const QString& serverProgram, int timeoutMs = 15000);

    /// Whether this object started the backend (and will stop it).
    bool started() const { return _process != nullptr; }

    QString error() const { return _error; }

    /// Stops a backend this object started.
    void stop();

    /// The server program beside the running executable (or STEPWRIGHT_SERVER_PROGRAM).
    static QString defaultServerProgram();

private:
    /// Starts the server program on host:port (0: a free one, kept in `_port`) and waits until it listens.
    bool start(const QString& serverProgram, const QString& host, quint16 port, int timeoutMs);
    /// Loads the address and key of the server at host:port from its data folder (unless a key is configured and
    /// not `always`).
    bool loadKey(const QString& serverProgram, const QString& host, quint16 port, bool always, int timeoutMs);

    std::unique_ptr<QProcess> _process;
    quint16 _port = 0;
    QString _error;
};

/// Whether something accepts connections at host:port within `ms`.
bool isListening(const QString& host, quint16 port, int ms = 500);

/// Whether the server at host:port takes `anonKey` (a Stepwright server of the data folder the key is from does).
bool acceptsKey(const QString& host, quint16 port, const QString& anonKey, int ms = 3000);

} // namespace sw
