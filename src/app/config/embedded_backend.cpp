#include "app/config/embedded_backend.h"

#include "app/config/supabase_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

#if defined(__linux__)
#include <csignal>
#include <sys/prctl.h>
#endif

namespace sw {

bool isListening(const QString& host, quint16 port, int ms)
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    return socket.waitForConnected(ms);
}

QString EmbeddedBackend::defaultServerProgram()
{
    const QString given = qEnvironmentVariable("STEPWRIGHT_SERVER_PROGRAM");
    if (!given.isEmpty()) {
        return given;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("stepwright-server"));
}

EmbeddedBackend::~EmbeddedBackend()
{
    stop();
}

void EmbeddedBackend::stop()
{
    if (!_process) {
        return;
    }
    _process->terminate();
    if (!_process->waitForFinished(5000)) {
        _process->kill();
        _process->waitForFinished(2000);
    }
    _process.reset();
}

bool acceptsKey(const QString& host, quint16 port, const QString& anonKey, int ms)
{
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(ms)) {
        return false;
    }
    const QByteArray key = anonKey.toUtf8();
    socket.write("GET /rest/v1/profiles?select=id&limit=0 HTTP/1.1\r\nHost: " + host.toUtf8() + "\r\napikey: " + key
                 + "\r\nAuthorization: Bearer " + key + "\r\nConnection: close\r\n\r\n");
    QByteArray head;
    QElapsedTimer clock;
    clock.start();
    while (!head.contains("\r\n") && head.size() < 4096 && clock.elapsed() < ms) {
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, ms - clock.elapsed())))) {
            break;
        }
        head += socket.readAll();
    }
    // "HTTP/1.1 200 ...": the anonymous key of this data folder is taken there.
    return head.startsWith("HTTP/1.") && head.mid(9, 3) == "200";
}

bool EmbeddedBackend::start(const QString& serverProgram, const QString& host, quint16 port, int timeoutMs)
{
    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::SeparateChannels);
    _process->setStandardOutputFile(QProcess::nullDevice());
#if defined(__linux__)
    // Should this process end without stopping it (a crash, a kill), the backend ends too.
    _process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    _process->start(
        serverProgram,
        {QStringLiteral("--host"), host, QStringLiteral("--port"), QString::number(port), QStringLiteral("--quiet")});
    if (!_process->waitForStarted(timeoutMs)) {
        _error = QCoreApplication::translate("EmbeddedBackend", "The local backend could not be started (%1).")
                     .arg(serverProgram);
        _process.reset();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray log;
    while (!log.contains("listening on ") || !log.mid(log.indexOf("listening on ")).contains('\n')) {
        if (_process->state() != QProcess::Running || clock.elapsed() > timeoutMs) {
            _error = QCoreApplication::translate("EmbeddedBackend", "The local backend did not start: %1")
                         .arg(QString::fromUtf8(log.trimmed().right(400)));
            stop();
            return false;
        }
        _process->waitForReadyRead(100);
        log += _process->readAllStandardError();
    }
    // "listening on http://HOST:PORT": the port it took (the one asked for, or a free one for 0).
    const QByteArray line = log.mid(log.indexOf("listening on ") + 13);
    const QUrl listening(QString::fromUtf8(line.left(line.indexOf('\n')).trimmed()));
    _port = static_cast<quint16>(listening.port(port));
    // Whatever it says later is read and dropped, so that a full pipe never stops it.
    QProcess* process = _process.get();
    QObject::connect(
        process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
    return true;
}

bool EmbeddedBackend::loadKey(
    const QString& serverProgram, const QString& host, quint16 port, bool always, int timeoutMs)
{
    // The local default's key belongs to its data folder: ask the server program for it (with the address).
    if (!always && !SupabaseConfig::anonKey().isEmpty()) {
        return true;
    }
    QProcess print;
    print.start(serverProgram,
                {QStringLiteral("--print-client-env"),
                 QStringLiteral("--host"),
                 host,
                 QStringLiteral("--port"),
                 QString::number(port)});
    if (!print.waitForFinished(timeoutMs) || print.exitCode() != 0) {
        _error = QCoreApplication::translate("EmbeddedBackend", "The local backend's key could not be read.");
        return false;
    }
    const QByteArray env = print.readAllStandardOutput();
    SupabaseConfig::loadEnvironment(std::string_view(env.constData(), static_cast<std::size_t>(env.size())));
    return true;
}

bool EmbeddedBackend::ensure(const QString& serverProgram, int timeoutMs)
{
    const QString configured = SupabaseConfig::url();
    if (configured != SupabaseConfig::defaultUrl()) {
        return true; // a backend of the deployment's own: used as it is
    }
    const QUrl url(configured);
    const QString host = url.host();
    const auto port = static_cast<quint16>(url.port(54321));
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")) {
        return true; // only a loopback default is ours to start
    }
    if (!isListening(host, port)) {
        return start(serverProgram, host, port, timeoutMs) && loadKey(serverProgram, host, port, false, timeoutMs);
    }
    // Something answers there already: a server of this data folder (started by hand, or by another window) is
    // used; anything else (another user's, another folder's, another program) is left alone and ours runs on a free
    // port, so that accounts never land on a server that is not this folder's.
    if (!loadKey(serverProgram, host, port, false, timeoutMs)) {
        return false;
    }
    if (acceptsKey(host, port, SupabaseConfig::anonKey(), std::min(timeoutMs, 3000))) {
        return true;
    }
    return start(serverProgram, host, 0, timeoutMs) && loadKey(serverProgram, host, _port, true, timeoutMs);
}

} // namespace sw
