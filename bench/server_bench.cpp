// stepwright-server under load over loopback: REST reads and sign-ins from 8 concurrent clients, 50 explanation
// streams at once, and the delay from a profile update to its realtime event. The reference measured in the same
// run is the bare HTTP round trip (a request the server answers 404 after checking the key).
#include "../tests/support/server_process.h"
#include "smoke.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using sw::test::ServerProcess;
using sw::test::waitFor;

constexpr int kClients = 8;

struct User
{
    QByteArray token;
    std::string id;
    std::string email;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

QNetworkRequest request(const ServerProcess& server, const QString& path, const QByteArray& token)
{
    QNetworkRequest r{QUrl(server.url() + path)};
    r.setRawHeader("apikey", server.anonKey());
    r.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? server.anonKey() : token));
    r.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
    r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return r;
}

/// Runs `kClients` loops, each sending its next request when the last one answered, for `seconds`; returns the
/// latencies (ms) and counts errors.
struct LoadResult
{
    std::vector<double> latencies;
    int errors = 0;
    double seconds = 0;

    double perSecond() const { return static_cast<double>(latencies.size()) / seconds; }
};

LoadResult load(double seconds,
                const std::function<QNetworkReply*(QNetworkAccessManager&, int)>& send,
                const std::function<bool(QNetworkReply*)>& ok)
{
    LoadResult result;
    std::vector<std::unique_ptr<QNetworkAccessManager>> networks;
    QElapsedTimer clock;
    clock.start();
    int running = kClients;
    std::function<void(int)> next = [&](int client) {
        if (clock.elapsed() > seconds * 1000) {
            --running;
            return;
        }
        QElapsedTimer* started = new QElapsedTimer;
        started->start();
        QNetworkReply* reply = send(*networks[static_cast<std::size_t>(client)], client);
        QObject::connect(reply, &QNetworkReply::finished, [&, reply, started, client] {
            result.latencies.push_back(static_cast<double>(started->nsecsElapsed()) / 1e6);
            delete started;
            if (!ok(reply)) {
                ++result.errors;
            }
            reply->deleteLater();
            next(client);
        });
    };
    for (int i = 0; i < kClients; ++i) {
        networks.push_back(std::make_unique<QNetworkAccessManager>());
    }
    for (int i = 0; i < kClients; ++i) {
        next(i);
    }
    waitFor([&] { return running == 0; }, static_cast<int>(seconds * 1000) + 30000);
    result.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    return result;
}

void report(const char* what, const LoadResult& r)
{
    std::printf("%-34s %9.0f /s   p50 %7.2f ms   p99 %7.2f ms   errors %d\n",
                what,
                r.perSecond(),
                percentile(r.latencies, 0.5),
                percentile(r.latencies, 0.99),
                r.errors);
}

int status(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = sw::bench::takeSmokeFlag(argc, argv);
    QCoreApplication app(argc, argv);
    const double seconds = qEnvironmentVariableIsSet("STEPWRIGHT_BENCH_SECONDS")
                               ? qEnvironmentVariable("STEPWRIGHT_BENCH_SECONDS").toDouble()
                           : smoke ? 0.3
                                   : 5.0;
    QTemporaryDir scripts;
    const QString responses = scripts.filePath(QStringLiteral("responses.json"));
    {
        QFile file(responses);
        file.open(QIODevice::WriteOnly);
        Json chunks = Json::array();
        for (int i = 0; i < 20; ++i) {
            chunks.push_back("Piece " + std::to_string(i) + " of the explanation. ");
        }
        file.write(QByteArray::fromStdString(Json{
            {"responses", Json::array({{{"mode", "explain"}, {"match", ""}, {"chunks", chunks}, {"delayMs", 25}}})}}
                                                 .dump()));
    }
    ServerProcess server(
        ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_PROVIDER"), QStringLiteral("scripted")},
                                   {QStringLiteral("STEPWRIGHT_SCRIPTED_FILE"), responses},
                                   {QStringLiteral("STEPWRIGHT_SIGNIN_LIMIT"), QStringLiteral("1000000")},
                                   {QStringLiteral("STEPWRIGHT_SIGNUP_LIMIT"), QStringLiteral("1000000")},
                                   {QStringLiteral("STEPWRIGHT_MIN_INTERVAL_MS"), QStringLiteral("0")}},
        true);
    if (!server.error().empty()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    QNetworkAccessManager network;
    auto call = [&](const QByteArray& method, const QString& path, const QByteArray& token, const Json& body) {
        QNetworkReply* reply =
            network.sendCustomRequest(request(server, path, token),
                                      method,
                                      body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
        waitFor([reply] { return reply->isFinished(); }, 30000);
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        return Json::parse(bytes.toStdString(), nullptr, false);
    };
    // Sign-ups hash passwords on purpose slowly: a smoke run makes one user per client only.
    const int userCount = smoke ? kClients : 50;
    std::vector<User> users;
    for (int i = 0; i < userCount; ++i) {
        const std::string email = "user" + std::to_string(i) + "@example.org";
        const Json session = call("POST", "/auth/v1/signup", {}, {{"email", email}, {"password", "S3cret-pass"}});
        users.push_back({QByteArray::fromStdString(session["access_token"].get<std::string>()),
                         session["user"]["id"].get<std::string>(),
                         email});
        server.grantCredits(email, 100);
    }

    std::printf("stepwright-server over loopback, %d concurrent clients, %.0f s a measurement\n\n", kClients, seconds);
    const LoadResult bare = load(
        seconds,
        [&](QNetworkAccessManager& n, int) { return n.get(request(server, QStringLiteral("/nowhere"), {})); },
        [](QNetworkReply* r) { return status(r) == 404; });
    report("reference: bare round trip (404)", bare);
    const LoadResult reads = load(
        seconds,
        [&](QNetworkAccessManager& n, int client) {
            const User& u = users[static_cast<std::size_t>(client)];
            QNetworkRequest r = request(
                server, QStringLiteral("/rest/v1/profiles?select=*&id=eq.") + QString::fromStdString(u.id), u.token);
            r.setRawHeader("Accept", "application/vnd.pgrst.object+json");
            return n.get(r);
        },
        [](QNetworkReply* r) { return status(r) == 200; });
    report("REST read of one's own profile", reads);
    const LoadResult signIns = load(
        seconds,
        [&](QNetworkAccessManager& n, int client) {
            const User& u = users[static_cast<std::size_t>(client)];
            return n.post(request(server, QStringLiteral("/auth/v1/token?grant_type=password"), {}),
                          QByteArray::fromStdString(Json{{"email", u.email}, {"password", "S3cret-pass"}}.dump()));
        },
        [](QNetworkReply* r) { return status(r) == 200; });
    report("password sign-in (Argon2id)", signIns);

    // An explanation stream per user, all at once.
    int completed = 0;
    int streamErrors = 0;
    QElapsedTimer streamClock;
    streamClock.start();
    std::vector<std::unique_ptr<QNetworkAccessManager>> streamNetworks;
    for (int i = 0; i < userCount; ++i) {
        streamNetworks.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkReply* reply = streamNetworks.back()->post(
            request(server, QStringLiteral("/functions/v1/generate"), users[static_cast<std::size_t>(i)].token),
            QByteArray::fromStdString(Json{
                {"mode", "explain"}, {"stream", true}, {"scriptXml", "<Script name=\"s\" includeInMenu=\"True\"/>"}}
                                          .dump()));
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            const QByteArray body = reply->readAll();
            if (status(reply) == 200 && body.count("text_delta") == 20 && body.contains("\"type\":\"done\"")) {
                ++completed;
            } else {
                ++streamErrors;
            }
            reply->deleteLater();
        });
    }
    waitFor([&] { return completed + streamErrors == userCount; }, 60000);
    std::printf("%-34s %6d of %d complete in %.2f s (each 20 deltas 25 ms apart: %.2f s alone)   errors %d\n",
                "concurrent explanation streams",
                completed,
                userCount,
                static_cast<double>(streamClock.elapsed()) / 1000.0,
                0.525,
                streamErrors);

    // Realtime: from the update's request to the event on the channel.
    const User& watcher = users[0];
    QWebSocket socket;
    std::deque<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    bool joined = false;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const Json frame = Json::parse(text.toStdString(), nullptr, false);
        if (frame.is_array() && frame.size() == 5) {
            if (frame[3] == "phx_reply") {
                joined = true;
            } else if (frame[3] == "postgres_changes") {
                arrivals.push_back(clock.nsecsElapsed());
            }
        }
    });
    QString ws = server.url();
    ws.replace(QLatin1String("http://"), QLatin1String("ws://"));
    socket.open(QUrl(ws + "/realtime/v1/websocket?apikey=" + QString::fromUtf8(server.anonKey()) + "&vsn=2.0.0"));
    waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    socket.sendTextMessage(
        QString::fromStdString(Json::array({"1",
                                            "1",
                                            "realtime:profile_credits",
                                            "phx_join",
                                            {{"config",
                                              {{"postgres_changes",
                                                Json::array({{{"event", "UPDATE"},
                                                              {"schema", "public"},
                                                              {"table", "profiles"},
                                                              {"filter", "id=eq." + watcher.id}}})}}},
                                             {"access_token", watcher.token.toStdString()}}})
                                   .dump()));
    waitFor([&] { return joined; });
    std::vector<double> delays;
    int realtimeErrors = 0;
    for (int i = 0; i < 200; ++i) {
        arrivals.clear();
        const qint64 sent = clock.nsecsElapsed();
        QNetworkReply* reply =
            network.post(request(server, QStringLiteral("/rest/v1/rpc/update_profile_locale"), watcher.token),
                         QByteArray::fromStdString(Json{{"p_locale", i % 2 ? "es" : "en"}}.dump()));
        if (!waitFor([&] { return !arrivals.empty(); }, 2000)) {
            ++realtimeErrors;
        } else {
            delays.push_back(static_cast<double>(arrivals.front() - sent) / 1e6);
        }
        waitFor([reply] { return reply->isFinished(); });
        reply->deleteLater();
    }
    std::printf("%-34s p50 %7.2f ms   p99 %7.2f ms   missed %d of 200\n",
                "profile update to realtime event",
                percentile(delays, 0.5),
                percentile(delays, 0.99),
                realtimeErrors);

    std::printf("\nratios to the reference: REST read %.2f, sign-in %.3f\n",
                reads.perSecond() / bare.perSecond(),
                signIns.perSecond() / bare.perSecond());
    // A measurement without a single answer is a broken server or bench, not a slow one.
    const bool answered = !bare.latencies.empty() && !reads.latencies.empty() && !signIns.latencies.empty()
                          && completed > 0 && !delays.empty();
    return answered ? 0 : 1;
}
