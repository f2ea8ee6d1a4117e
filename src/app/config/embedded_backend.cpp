#include "app/config/embedded_backend.h"

#include "app/config/local_backend_status.h"
#include "app/config/supabase_config.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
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
    _supervising = false;
    if (!_process) {
        return;
    }
    _process->disconnect(this);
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

void EmbeddedBackend::launch()
{
    if (_process) {
        _process->disconnect(this);
        _process.release()->deleteLater(); // it may be the one whose signal runs this
    }
    _listening = false;
    _output.clear();
    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::SeparateChannels);
    _process->setStandardOutputFile(QProcess::nullDevice());
#if defined(__linux__)
    // Should this process end without stopping it (a crash, a kill), the backend ends too.
    _process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // Whatever it writes is read at once (a full pipe would stop it); the start and the last lines are kept.
    connect(_process.get(), &QProcess::readyReadStandardError, this, &EmbeddedBackend::readOutput);
    connect(_process.get(), &QProcess::finished, this, &EmbeddedBackend::ended);
    connect(_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            ended();
        }
    });
    _process->start(
        _program,
        {QStringLiteral("--host"), _host, QStringLiteral("--port"), QString::number(_port), QStringLiteral("--quiet")});
}

void EmbeddedBackend::readOutput()
{
    if (!_process) {
        return;
    }
    _output += _process->readAllStandardError();
    if (_output.size() > 16384) {
        _output = _output.right(8192);
    }
    const qsizetype at = _output.indexOf("listening on ");
    if (_listening || at < 0 || !_output.mid(at).contains('\n')) {
        return;
    }
    // "listening on http://HOST:PORT": the port it took (the one asked for, or a free one for 0).
    const QByteArray line = _output.mid(at + 13);
    const QUrl listening(QString::fromUtf8(line.left(line.indexOf('\n')).trimmed()));
    _port = static_cast<quint16>(listening.port(_port));
    _listening = true;
    _output = _output.mid(at + 13 + line.indexOf('\n') + 1);
    if (_supervising) {
        LocalBackendStatus::instance().set(LocalBackendStatus::Health::running);
    }
}

void EmbeddedBackend::ended()
{
    if (!_supervising || !_process) {
        return; // stopped here, or still starting (start() reports that)
    }
    readOutput();
    // Its last line of error output; without one, how it ended.
    QString last;
    for (const QByteArray& line : _output.split('\n')) {
        if (!line.trimmed().isEmpty()) {
            last = QString::fromUtf8(line.trimmed()).left(300);
        }
    }
    last.remove(QStringLiteral("stepwright-server: "));
    if (last.isEmpty()) {
        last = _process->exitStatus() == QProcess::CrashExit || _process->error() == QProcess::FailedToStart
                   ? _process->errorString()
                   : QCoreApplication::translate("EmbeddedBackend", "it ended with exit code %1")
                         .arg(_process->exitCode());
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    _restarts.removeIf([now](qint64 at) { return now - at > 60000; });
    if (_restarts.size() >= kRestartsPerMinute) {
        _supervising = false;
        _process->disconnect(this);
        _process.release()->deleteLater();
        LocalBackendStatus::instance().set(LocalBackendStatus::Health::stopped, last);
        return;
    }
    _restarts << now;
    LocalBackendStatus::instance().set(LocalBackendStatus::Health::restarting, last);
    // A moment's pause, so that a port it held is free again.
    QTimer::singleShot(250, this, [this] {
        if (_supervising) {
            launch();
        }
    });
}

bool EmbeddedBackend::start(const QString& serverProgram, const QString& host, quint16 port, int timeoutMs)
{
    _program = serverProgram;
    _host = host;
    _port = port;
    launch();
    if (!_process->waitForStarted(timeoutMs)) {
        _error = QCoreApplication::translate("EmbeddedBackend", "The local backend could not be started (%1).")
                     .arg(serverProgram);
        _process.reset();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (!_listening) {
        if (_process->state() != QProcess::Running || clock.elapsed() > timeoutMs) {
            readOutput();
            _error = QCoreApplication::translate("EmbeddedBackend", "The local backend did not start: %1")
                         .arg(QString::fromUtf8(_output.trimmed().right(400)));
            stop();
            return false;
        }
        _process->waitForReadyRead(100);
    }
    _supervising = true;
    LocalBackendStatus::instance().set(LocalBackendStatus::Health::running);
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
    _local = true;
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
