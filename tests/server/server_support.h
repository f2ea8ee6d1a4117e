/*
 * Turns Qt's asynchronous networking into straight-line calls for tests. Each exchange starts a
 * request or opens a socket, sits in waitFor until a condition holds or the time is up, and hands
 * back plain values. JSON is parsed without exceptions, so malformed text becomes a discarded
 * value and not a throw. The user that signUp returns goes back into clientHeaders as the bearer
 * of later requests. On the realtime side a handler appends frames while next reads them forward
 * through an index.
 */
#pragma once

// A real stepwright-server on a loopback port with a fresh data folder, and a small synchronous HTTP client for the
// tests that talk to it.

#include "../support/server_process.h"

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
#include <QWebSocket>

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sw::test {

using Json = nlohmann::ordered_json;

struct Response
{
    // Stays 0 when no HTTP answer came at all.
    int status = 0;
    QByteArray body;
    std::map<QByteArray, QByteArray> headers; ///< lower-case names
    // Qt also reports HTTP answers such as 404 as errors, so look at status to tell a refusal from
    // a lost connection.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    Json json() const { return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false); }

    // Matches exactly, so ask in lower case. A missing header and an empty one both give an empty
    // array.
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
        // A large body gets more time: a sanitised debug build parses and checks about a megabyte a second when
        // the machine is busy.
        timeoutMs += static_cast<int>(std::min<qsizetype>(body.size() >> 20, 100) * 2000);
        // With the default 15000, a body of 3.5 MiB counts as 3 and gives 21000 ms. Below 1 MiB
        // nothing is added, and the cap of 100 limits the extra to 200000 ms.
        request.setTransferTimeout(timeoutMs);
        QNetworkReply* reply = _network.sendCustomRequest(request, method, body);
        // The extra second lets Qt abort a stalled transfer first, so the reply is finished and
        // carries its error when it is read below.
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
    // These three are set last, so they replace entries of the same name in `more`.
    more["apikey"] = server.anonKey();
    more["Authorization"] = "Bearer " + (user != nullptr ? user->accessToken : server.anonKey());
    more["X-Supabase-Api-Version"] = "2024-01-01";
    return more;
}

// Needs a server that signs users in at once. A status other than 200 is recorded without stopping
// the test, and an answer without a token returns a user with empty fields.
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

/// A realtime connection that keeps every frame it receives.
class RealtimeSocket
{
public:
    RealtimeSocket(const ServerProcess& server, const QByteArray& key, const char* vsn = "2.0.0")
    {
        QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            _frames.push_back(Json::parse(text.toStdString(), nullptr, false));
        });
        QString url = server.url();
        url.replace(QLatin1String("http://"), QLatin1String("ws://"));
        _socket.open(
            QUrl(url + "/realtime/v1/websocket?apikey=" + QString::fromUtf8(key) + "&vsn=" + QLatin1String(vsn)));
        bool failed = false;
        // The handler refers to a local variable, so it must be disconnected before the
        // constructor returns.
        QObject::connect(&_socket, &QWebSocket::disconnected, [&failed] { failed = true; });
        // A refused connection ends the wait early. The constructor returns either way, so callers
        // check connected().
        waitFor([&] { return failed || _socket.state() == QAbstractSocket::ConnectedState; }, 3000);
        QObject::disconnect(&_socket, &QWebSocket::disconnected, nullptr, nullptr);
    }

    bool connected() const { return _socket.state() == QAbstractSocket::ConnectedState; }

    void send(const Json& frame) { _socket.sendTextMessage(QString::fromStdString(frame.dump())); }

    /// The first frame (after those already taken) whose event is `event`, waiting up to `ms`.
    std::optional<Json> next(const std::string& event, int ms = 2000)
    {
        std::optional<Json> found;
        waitFor(
            [&] {
                for (std::size_t i = _taken; i < _frames.size(); ++i) {
                    const Json& f = _frames[i];
                    // Array frames carry the event as their fourth element, object frames under a
                    // key. An array must therefore have at least four elements.
                    const Json e = f.is_array() ? f[3] : f.value("event", Json());
                    if (e == event) {
                        found = f;
                        // Frames before the match are passed over for good: if frame 0 is a reply
                        // and frame 1 matches, the index becomes 2 and the reply can no longer be
                        // found. A timeout leaves the index alone.
                        _taken = i + 1;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }

    QWebSocket& socket() { return _socket; }

private:
    QWebSocket _socket;
    std::vector<Json> _frames;
    std::size_t _taken = 0;
};

inline QByteArray body(const Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

} // namespace sw::test
