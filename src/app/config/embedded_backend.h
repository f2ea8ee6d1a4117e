#pragma once

#include <QList>
#include <QObject>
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
///
/// A backend started here is supervised: should it end, it is started again on the same address (at most
/// `kRestartsPerMinute` times a minute), and LocalBackendStatus says meanwhile that it is restarting, or that it
/// stopped with the last error line it wrote.
class EmbeddedBackend : public QObject
{
    Q_OBJECT

public:
    EmbeddedBackend() = default;
    ~EmbeddedBackend() override;

    EmbeddedBackend(const EmbeddedBackend&) = delete;
    EmbeddedBackend& operator=(const EmbeddedBackend&) = delete;

    /// Makes the configured backend reachable. False with `error()` when the local backend was needed and could
    /// not be started (the program is missing, or it did not answer within `timeoutMs`).
    bool ensure(const QString& serverProgram, int timeoutMs = 15000);

    /// Whether this object started the backend (and will stop it, and start it again should it end).
    bool started() const { return _process != nullptr; }

    /// Whether the configured backend is a local one on this machine (started here or found running).
    bool isLocal() const { return _local; }

    /// The process id of the backend started here (0 when none runs).
    qint64 processId() const { return _process ? _process->processId() : 0; }

    QString error() const { return _error; }

    /// Stops a backend this object started.
    void stop();

    /// The server program beside the running executable (or STEPWRIGHT_SERVER_PROGRAM).
    static QString defaultServerProgram();

    /// The most restarts within a minute; one more ending stops the supervision.
    static constexpr int kRestartsPerMinute = 3;

private:
    /// Starts the server program on host:port (0: a free one, kept in `_port`) and waits until it listens.
    bool start(const QString& serverProgram, const QString& host, quint16 port, int timeoutMs);
    /// Starts the program and follows what it writes; `_listening` once it says where it listens.
    void launch();
    /// What it wrote to its error output: the address it listens on, then its last lines.
    void readOutput();
    /// The backend ended: started again, unless it was stopped here or ended too often.
    void ended();
    /// Loads the address and key of the server at host:port from its data folder (unless a key is configured and
    /// not `always`).
    bool loadKey(const QString& serverProgram, const QString& host, quint16 port, bool always, int timeoutMs);

    std::unique_ptr<QProcess> _process;
    QString _program;
    QString _host;
    quint16 _port = 0;
    bool _local = false;
    bool _listening = false;
    bool _supervising = false;
    QByteArray _output;      ///< what it wrote since it started (bounded)
    QList<qint64> _restarts; ///< when it was started again (ms since the epoch)
    QString _error;
};

/// Whether something accepts connections at host:port within `ms`.
bool isListening(const QString& host, quint16 port, int ms = 500);

/// Whether the server at host:port takes `anonKey` (a Stepwright server of the data folder the key is from does).
bool acceptsKey(const QString& host, quint16 port, const QString& anonKey, int ms = 3000);

} // namespace sw
