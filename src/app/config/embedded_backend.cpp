#include "app/config/embedded_backend.h"

#include "app/config/supabase_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QUrl>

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

bool EmbeddedBackend::ensure(const QString& serverProgram, int timeoutMs)
{
    const QString configured = SupabaseConfig::url();
    if (configured != SupabaseConfig::defaultUrl()) {
        return true; // a backend of the deployment's own: used as it is
    }
    const QUrl url(configured);
    const QString host = url.host();
    const int port = url.port(54321);
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")) {
        return true; // only a loopback default is ours to start
    }
    const QStringList where = {QStringLiteral("--host"), host, QStringLiteral("--port"), QString::number(port)};

    if (!isListening(host, static_cast<quint16>(port))) {
        _process = std::make_unique<QProcess>();
        _process->setProcessChannelMode(QProcess::SeparateChannels);
        _process->setStandardOutputFile(QProcess::nullDevice());
#if defined(__linux__)
        // Should this process end without stopping it (a crash, a kill), the backend ends too.
        _process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        _process->start(serverProgram, where + QStringList{QStringLiteral("--quiet")});
        if (!_process->waitForStarted(timeoutMs)) {
            _error = QCoreApplication::translate("EmbeddedBackend", "The local backend could not be started (%1).")
                         .arg(serverProgram);
            _process.reset();
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        QByteArray log;
        while (!log.contains("listening on ")) {
            if (_process->state() != QProcess::Running || clock.elapsed() > timeoutMs) {
                _error = QCoreApplication::translate("EmbeddedBackend", "The local backend did not start: %1")
                             .arg(QString::fromUtf8(log.trimmed().right(400)));
                stop();
                return false;
            }
            _process->waitForReadyRead(100);
            log += _process->readAllStandardError();
        }
        // Whatever it says later is read and dropped, so that a full pipe never stops it.
        QProcess* process = _process.get();
        QObject::connect(
            process, &QProcess::readyReadStandardError, process, [process] { process->readAllStandardError(); });
    }

    // The local default's key belongs to its data folder: ask the server program for it.
    if (SupabaseConfig::anonKey().isEmpty()) {
        QProcess print;
        print.start(serverProgram, QStringList{QStringLiteral("--print-client-env")} + where);
        if (!print.waitForFinished(timeoutMs) || print.exitCode() != 0) {
            _error = QCoreApplication::translate("EmbeddedBackend", "The local backend's key could not be read.");
            return false;
        }
        const QByteArray env = print.readAllStandardOutput();
        SupabaseConfig::loadEnvironment(std::string_view(env.constData(), static_cast<std::size_t>(env.size())));
    }
    return true;
}

} // namespace sw
