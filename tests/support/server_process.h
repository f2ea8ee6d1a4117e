#pragma once

// A real stepwright-server for the tests and the benchmark that talk to it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <sys/resource.h>

namespace sw::test {

/// Runs the event loop until `done` holds or `ms` pass; returns whether it held.
template <typename Predicate>
bool waitFor(Predicate done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// One stepwright-server process with a fresh data folder, on a free loopback port; stopped with the object.
class ServerProcess
{
public:
    using Environment = std::map<QString, QString>;

    /// `descriptorLimit` above 0 starts the server as `ulimit -n` with that number would.
    explicit ServerProcess(const Environment& environment = {}, bool quiet = false, int descriptorLimit = 0)
    {
        if (descriptorLimit > 0) {
            _process.setChildProcessModifier([descriptorLimit] {
                const rlimit limit{static_cast<rlim_t>(descriptorLimit), static_cast<rlim_t>(descriptorLimit)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STEPWRIGHT_MIN_INTERVAL_MS"), QStringLiteral("0"));
        for (const auto& [name, value] : environment) {
            env.insert(name, value);
        }
        _process.setProcessEnvironment(env);
        _process.start(
            QStringLiteral(STEPWRIGHT_SERVER_BINARY),
            QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), _dir.path()}
                + (quiet ? QStringList{QStringLiteral("--quiet")} : QStringList{}));
        const bool up = waitFor([this] {
            _log += _process.readAllStandardError();
            return (_log.contains("listening on ") && _log.indexOf('\n', _log.indexOf("listening on ")) > 0)
                   || _process.state() == QProcess::NotRunning;
        });
        const qsizetype at = _log.indexOf("listening on ");
        if (!up || at < 0) {
            _error = "the server did not start: " + _log.toStdString();
            return;
        }
        _url = QString::fromUtf8(_log.mid(at + 13, _log.indexOf('\n', at) - at - 13)).trimmed();
        QProcess print;
        print.setProcessEnvironment(env);
        print.start(QStringLiteral(STEPWRIGHT_SERVER_BINARY),
                    {QStringLiteral("--print-client-env"), QStringLiteral("--data-dir"), _dir.path()});
        print.waitForFinished(10000);
        for (const QByteArray& line : print.readAllStandardOutput().split('\n')) {
            if (line.startsWith("SUPABASE_ANON_KEY=")) {
                _anonKey = line.mid(18);
            }
        }
    }

    ~ServerProcess()
    {
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(2000);
        }
    }

    /// Why the server is not there; empty when it started.
    const std::string& error() const { return _error; }

    const QString& url() const { return _url; }

    const QByteArray& anonKey() const { return _anonKey; }

    QString dataDir() const { return _dir.path(); }

    /// What the server wrote to standard error so far (its request log).
    QByteArray log()
    {
        _log += _process.readAllStandardError();
        return _log;
    }

    bool running() const { return _process.state() == QProcess::Running; }

    qint64 pid() const { return _process.processId(); }

    /// The server's resident memory in KiB (VmRSS), or -1.
    long long residentKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly)) {
            return -1;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
            }
        }
        return -1;
    }

    /// The administrator's command: credits for an account.
    bool grantCredits(const std::string& email, int credits) const
    {
        QProcess grant;
        grant.start(QStringLiteral(STEPWRIGHT_SERVER_BINARY),
                    {QStringLiteral("grant-credits"),
                     QString::fromStdString(email),
                     QString::number(credits),
                     QStringLiteral("--data-dir"),
                     _dir.path()});
        return grant.waitForFinished(10000) && grant.exitCode() == 0;
    }

private:
    QTemporaryDir _dir;
    QProcess _process;
    QByteArray _log;
    QString _url;
    QByteArray _anonKey;
    std::string _error;
};

/// The environment of a server whose model answers from `responses` (the scripted provider's JSON), written to a
/// file that lives as long as the process.
inline ServerProcess::Environment scriptedProvider(const char* responses)
{
    static QTemporaryDir dir;
    static int files = 0;
    const QString path = dir.filePath(QStringLiteral("responses-%1.json").arg(++files));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(responses);
    }
    return {{QStringLiteral("STEPWRIGHT_PROVIDER"), QStringLiteral("scripted")},
            {QStringLiteral("STEPWRIGHT_SCRIPTED_FILE"), path}};
}

} // namespace sw::test
