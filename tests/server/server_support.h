#pragma once

// A real stepwright-server on a loopback port with a fresh data folder, and a small synchronous HTTP client for the
// tests that talk to it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sw::test {

using Json = nlohmann::ordered_json;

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

struct Response
{
    int status = 0;
    QByteArray body;
    std::map<QByteArray, QByteArray> headers; ///< lower-case names
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    Json json() const { return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false); }

    QByteArray header(const QByteArray& name) const
    {
        const auto it = headers.find(name);
        return it == headers.end() ? QByteArray() : it->second;
    }
};

class HttpClient
{
public:
    Response send(const QByteArray& method,
                  const QString& url,
                  const std::map<QByteArray, QByteArray>& headers = {},
                  const QByteArray& body = {},
                  int timeoutMs = 15000)
    {
        QNetworkRequest request{QUrl(url)};
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        if (!body.isEmpty() && !headers.contains("Content-Type")) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        }
        request.setTransferTimeout(timeoutMs);
        QNetworkReply* reply = _network.sendCustomRequest(request, method, body);
        waitFor([reply] { return reply->isFinished(); }, timeoutMs + 1000);
        Response r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        r.error = reply->error();
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            r.headers[name.toLower()] = value;
        }
        reply->deleteLater();
        return r;
    }

    QNetworkAccessManager& network() { return _network; }

private:
    QNetworkAccessManager _network;
};

/// One server process for a test, stopped at the end.
class ServerProcess
{
public:
    using Environment = std::map<QString, QString>;

    explicit ServerProcess(const Environment& environment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STEPWRIGHT_MIN_INTERVAL_MS"), QStringLiteral("0"));
        for (const auto& [name, value] : environment) {
            env.insert(name, value);
        }
        _process.setProcessEnvironment(env);
        _process.start(QStringLiteral(STEPWRIGHT_SERVER_BINARY),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"), _dir.path()});
        const bool up = waitFor([this] {
            _log += _process.readAllStandardError();
            return (_log.contains("listening on ") && _log.indexOf('\n', _log.indexOf("listening on ")) > 0)
                   || _process.state() == QProcess::NotRunning;
        });
        const qsizetype at = _log.indexOf("listening on ");
        if (!up || at < 0) {
            ADD_FAILURE() << "the server did not start: " << _log.toStdString();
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
};

/// A signed-in user of a test server.
struct TestUser
{
    std::string id;
    QByteArray accessToken;
    std::string refreshToken;
    std::string email;
};

/// The usual headers of a client: the key, and the user's token (or the key) as bearer.
inline std::map<QByteArray, QByteArray>
clientHeaders(const ServerProcess& server, const TestUser* user = nullptr, std::map<QByteArray, QByteArray> more = {})
{
    more["apikey"] = server.anonKey();
    more["Authorization"] = "Bearer " + (user != nullptr ? user->accessToken : server.anonKey());
    more["X-Supabase-Api-Version"] = "2024-01-01";
    return more;
}

inline TestUser signUp(HttpClient& http,
                       const ServerProcess& server,
                       const std::string& email,
                       const std::string& password = "S3cret-pass")
{
    const Response r = http.send("POST",
                                 server.url() + "/auth/v1/signup",
                                 clientHeaders(server),
                                 QByteArray::fromStdString(Json{{"email", email}, {"password", password}}.dump()));
    const Json json = r.json();
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    if (!json.is_object() || !json.contains("access_token")) {
        return {};
    }
    return {json["user"]["id"].get<std::string>(),
            QByteArray::fromStdString(json["access_token"].get<std::string>()),
            json["refresh_token"].get<std::string>(),
            email};
}

inline QByteArray body(const Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

} // namespace sw::test
