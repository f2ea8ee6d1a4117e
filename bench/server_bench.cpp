// stepwright-server under load over loopback: REST reads and sign-ins from 8 concurrent clients on raw sockets
// (so that the load generator costs little next to the server), 50 explanation streams at once, and the delay from a
// profile update to its realtime event. The reference measured in the same run is the bare HTTP round trip (a
// request the server answers 404 after checking the key).
#include "../tests/support/server_process.h"
#include "smoke.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QWebSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using sw::test::ServerProcess;
using sw::test::waitFor;

// The user count is never below this: client i sends the request at index i of the prepared lists,
// so fewer users than clients would read past their end.
constexpr int kClients = 8;

struct User
{
    QByteArray token;
    std::string id;
    std::string email;
};

// Takes a copy so that sorting leaves the caller's values in order of arrival. The index is p
// times the size, cut to a whole number: of 200 values, 0.99 gives index 198 and 0.5 gives index
// 100. The cap at the last index matters for p = 1, which would otherwise point one past the end.
// An empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// An empty token puts the key in the Authorization header too, which is how the sign-ups are sent
// before a user has a session.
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

    // The rate counts every recorded latency, and run() records one for an answer with the wrong
    // status too, so read it together with the error count.
    double perSecond() const { return static_cast<double>(latencies.size()) / seconds; }

    // Adding slices pools the raw latencies and sums the measured times. The rate then becomes
    // total answers over total time, not a mean of rates, and the percentiles are those of all
    // slices together.
    LoadResult& operator+=(const LoadResult& more)
    {
        latencies.insert(latencies.end(), more.latencies.begin(), more.latencies.end());
        errors += more.errors;
        seconds += more.seconds;
        return *this;
    }
};

/// One request as bytes on the wire: HTTP/1.1, kept alive, with the key and the token as the official client sends
/// them.
std::string rawRequest(const ServerProcess& server,
                       const char* method,
                       const std::string& path,
                       const QByteArray& token,
                       const std::string& body = {},
                       const char* accept = nullptr)
{
    std::string r = std::string(method) + " " + path
                    + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + server.anonKey().toStdString()
                    + "\r\nAuthorization: Bearer " + (token.isEmpty() ? server.anonKey() : token).toStdString()
                    + "\r\nX-Supabase-Api-Version: 2024-01-01\r\nContent-Type: application/json\r\n";
    if (accept != nullptr) {
        r += std::string("Accept: ") + accept + "\r\n";
    }
    // The length goes out even for an empty body, as 0, and the blank line after it ends the head.
    return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

/// A load generator on raw sockets, so that the client costs little next to the server: `kClients` kept-alive
/// connections, each sending its next request (`requestOf(client)`) as soon as the last one was answered, for
/// `seconds`. An answer of another status than `expected`, or a connection lost, counts as an error.
class RawLoad
{
public:
    // `requestOf` is called with the client's index, 0 to kClients - 1, each time a request is
    // about to be written, so it should do little more than hand over a prepared string.
    RawLoad(quint16 port, std::function<std::string(int)> requestOf, int expected)
        : _port(port)
        , _requestOf(std::move(requestOf))
        , _expected(expected)
    {}

    // One thread serves all connections through poll(). Each connection has at most one request in
    // flight, so a slow server lowers the rate instead of building up a queue. The deadline is
    // looked at only when an answer is in, so a run lasts slightly longer than `seconds`, and the
    // real duration is what goes into the result.
    LoadResult run(double seconds)
    {
        LoadResult result;
        std::vector<Connection> connections(kClients);
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::duration<double>(seconds);
        for (int i = 0; i < kClients; ++i) {
            send(connections[static_cast<std::size_t>(i)], i, result);
        }
        std::vector<pollfd> polled(kClients);
        int open = kClients;
        while (open > 0) {
            for (int i = 0; i < kClients; ++i) {
                // The entries are rebuilt every round because descriptors change on a reconnect. A
                // closed connection has -1 here, which poll() skips.
                polled[static_cast<std::size_t>(i)] = {connections[static_cast<std::size_t>(i)].fd, POLLIN, 0};
            }
            // After an interrupting signal the revents are still the zeros set above, so the loop
            // below passes over every connection and poll() is called again.
            if (::poll(polled.data(), polled.size(), 1000) < 0 && errno != EINTR) {
                break;
            }
            for (int i = 0; i < kClients; ++i) {
                Connection& c = connections[static_cast<std::size_t>(i)];
                // Hang-ups and socket errors are let through as well: recv() then reports the end
                // or the failure, and receive() turns it into a failed answer.
                if (c.fd < 0 || (polled[static_cast<std::size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const std::optional<bool> answered = receive(c);
                if (!answered) {
                    continue; // more to come
                }
                // Taken once, so that the latency and the deadline check use the same moment.
                const auto now = std::chrono::steady_clock::now();
                result.latencies.push_back(std::chrono::duration<double, std::milli>(now - c.sent).count());
                if (!*answered) {
                    ++result.errors;
                }
                // After the deadline a connection is closed where it would have sent again, so
                // requests already under way are still answered and counted.
                if (now >= deadline) {
                    ::close(c.fd);
                    c.fd = -1;
                    --open;
                } else {
                    send(c, i, result);
                }
            }
        }
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    }

private:
    // `fd` is -1 while there is no connection. `in` gathers the bytes of the current answer only,
    // `sent` is when its request began to be written, and `closeAfter` tells send() to open a new
    // connection before the next request.
    struct Connection
    {
        int fd = -1;
        std::string in;
        std::chrono::steady_clock::time_point sent;
        bool closeAfter = false;
    };

    // On failure the descriptor stays in `c.fd`, and send() closes it. TCP_NODELAY keeps the
    // kernel from holding back a small segment while earlier data is unacknowledged, which would
    // show up as server latency.
    bool connectTo(Connection& c)
    {
        c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return ::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    // Opens the connection when there is none or the last answer ended it, then writes the whole
    // request. The second attempt covers a kept-alive connection that turns out to be dead on
    // writing. Each failed attempt counts as an error of its own, so one request can add two.
    void send(Connection& c, int client, LoadResult& result)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (c.fd < 0 || c.closeAfter) {
                if (c.fd >= 0) {
                    ::close(c.fd);
                }
                c.closeAfter = false;
                if (!connectTo(c)) {
                    ::close(c.fd);
                    c.fd = -1;
                    ++result.errors;
                    continue;
                }
            }
            const std::string bytes = _requestOf(client);
            // receive() parses from the start of `in`, so bytes left from the previous answer
            // would be taken for the new one.
            c.in.clear();
            // The clock starts after connecting, so a reconnect costs throughput but does not
            // appear in the latency.
            c.sent = std::chrono::steady_clock::now();
            std::size_t written = 0;
            while (written < bytes.size()) {
                // The kernel may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns
                // a write to a connection closed by the peer into an error return; without it
                // SIGPIPE would end the whole bench.
                const ssize_t n = ::send(c.fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                written += static_cast<std::size_t>(n);
            }
            if (written == bytes.size()) {
                return;
            }
            ::close(c.fd);
            c.fd = -1;
            ++result.errors;
        }
    }

    /// Reads what has arrived: nullopt while the answer is incomplete, else whether it had the expected status.
    std::optional<bool> receive(Connection& c)
    {
        // One recv() per wake-up is enough: poll() reports the socket again as long as unread
        // bytes remain.
        char buffer[16384];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        // Both an orderly close and an error end up here. The answer counts as failed, and the
        // flag makes send() replace the connection instead of writing to it.
        if (n <= 0) {
            c.closeAfter = true;
            return false;
        }
        c.in.append(buffer, static_cast<std::size_t>(n));
        const std::size_t headEnd = c.in.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            return std::nullopt;
        }
        std::string head = c.in.substr(0, headEnd);
        // Header names are case-insensitive, so the searches below run on a lower-case copy. The
        // status digits are not affected.
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char ch) { return std::tolower(ch); });
        std::size_t need = headEnd + 4;
        if (const std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
            // 17 is the length of the searched text, line break and colon included, and strtoul
            // skips the space after it. With the head ending at byte 120 and a content length of
            // 35, the answer is complete at 120 + 4 + 35 = 159 bytes.
            need += std::strtoul(head.c_str() + at + 17, nullptr, 10);
        } else if (head.find("transfer-encoding: chunked") != std::string::npos) {
            // The search starts at the end of the head, not behind its blank line, so that a body
            // consisting of just the final zero chunk is found too: the line break before its 0
            // belongs to the head.
            if (c.in.find("\r\n0\r\n\r\n", headEnd) == std::string::npos) {
                return std::nullopt;
            }
            // With one request in flight, everything in the buffer belongs to this answer. If
            // neither header is present, `need` stays at the end of the head and the answer has no
            // body.
            need = c.in.size();
        }
        if (c.in.size() < need) {
            return std::nullopt;
        }
        c.closeAfter = head.find("\r\nconnection: close") != std::string::npos;
        // In "http/1.1 404 not found" the code starts at offset 9, and atoi stops at the space
        // after it. A head too short to hold a code gives 0, which matches no expected status.
        const int status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
        return status == _expected;
    }

    quint16 _port;
    std::function<std::string(int)> _requestOf;
    int _expected;
};

void report(const char* what, const LoadResult& r)
{
    std::printf("%-34s %9.0f /s   p50 %7.2f ms   p99 %7.2f ms   errors %d\n",
                what,
                r.perSecond(),
                percentile(r.latencies, 0.5),
                percentile(r.latencies, 0.99),
                r.errors);
}

// Gives 0 when the reply ended without any HTTP response, so a lost connection never passes for a
// 200.
int status(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

int main(int argc, char** argv)
{
    // The flag has to be out of the arguments before Qt gets them.
    const bool smoke = sw::bench::takeSmokeFlag(argc, argv);
    QCoreApplication app(argc, argv);
    // The environment variable wins over both defaults, also in a smoke run.
    const double seconds = qEnvironmentVariableIsSet("STEPWRIGHT_BENCH_SECONDS")
                               ? qEnvironmentVariable("STEPWRIGHT_BENCH_SECONDS").toDouble()
                           : smoke ? 0.3
                                   : 5.0;
    // Declared before the server, so it is destroyed after it, and the answers file is there for
    // as long as the server runs.
    QTemporaryDir scripts;
    const QString responses = scripts.filePath(QStringLiteral("responses.json"));
    {
        // The inner block closes the file, and so flushes it, before the server is started with
        // its path.
        QFile file(responses);
        file.open(QIODevice::WriteOnly);
        // The number of pieces is tied to the check for 20 deltas further down. At 25 ms each they
        // make a stream last about half a second.
        Json chunks = Json::array();
        for (int i = 0; i < 20; ++i) {
            chunks.push_back("Piece " + std::to_string(i) + " of the explanation. ");
        }
        file.write(QByteArray::fromStdString(Json{
            {"responses", Json::array({{{"mode", "explain"}, {"match", ""}, {"chunks", chunks}, {"delayMs", 25}}})}}
                                                 .dump()));
    }
    // The limits are raised because sign-ins are sent in a tight loop here, and a refused one
    // would be counted as an error instead of measured.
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
    // Sends one request and waits up to 30 s for it. A null body is sent as no bytes at all.
    // Parsing runs with exceptions off, so an answer that is not JSON gives a discarded value
    // instead of a throw.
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
    const quint16 port = static_cast<quint16>(QUrl(server.url()).port());
    // All requests are built before the measurements, which leaves only a string copy per request
    // inside the timed loop.
    const std::string bareRequest = rawRequest(server, "GET", "/nowhere", {});
    std::vector<std::string> readRequests;
    std::vector<std::string> signInRequests;
    for (const User& u : users) {
        readRequests.push_back(rawRequest(server,
                                          "GET",
                                          "/rest/v1/profiles?select=*&id=eq." + u.id,
                                          u.token,
                                          {},
                                          "application/vnd.pgrst.object+json"));
        signInRequests.push_back(rawRequest(server,
                                            "POST",
                                            "/auth/v1/token?grant_type=password",
                                            {},
                                            Json{{"email", u.email}, {"password", "S3cret-pass"}}.dump()));
    }
    // The reference and the REST reads take turns in short slices, so that both meet the same machine: a shared
    // two-core machine swings by a third from one second to the next.
    const int slices = smoke ? 1 : 10;
    LoadResult bare;
    LoadResult reads;
    for (int i = 0; i < slices; ++i) {
        bare += RawLoad(
                    port, [&](int) { return bareRequest; }, 404)
                    .run(seconds / slices);
        reads += RawLoad(
                     port, [&](int client) { return readRequests[static_cast<std::size_t>(client)]; }, 200)
                     .run(seconds / slices);
    }
    report("reference: bare round trip (404)", bare);
    report("REST read of one's own profile", reads);
    // Sign-ins run on their own afterwards: hashing keeps the processor busy and would distort the
    // other two measurements.
    const LoadResult signIns =
        RawLoad(
            port, [&](int client) { return signInRequests[static_cast<std::size_t>(client)]; }, 200)
            .run(seconds);
    report("password sign-in (Argon2id)", signIns);

    // An explanation stream per user, all at once.
    int completed = 0;
    int streamErrors = 0;
    QElapsedTimer streamClock;
    streamClock.start();
    // QNetworkAccessManager opens at most six HTTP/1.1 connections to one host and queues the
    // rest. One manager per stream is what lets all streams run at once. They are kept here
    // because destroying a manager also destroys its replies.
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
            // A stream counts as complete only with a 200, all 20 pieces and the closing event, so
            // one cut off midway is an error despite its good status.
            if (status(reply) == 200 && body.count("text_delta") == 20 && body.contains("\"type\":\"done\"")) {
                ++completed;
            } else {
                ++streamErrors;
            }
            reply->deleteLater();
        });
    }
    // Each reply finishes once and raises exactly one of the two counters. A stream still running
    // after 60 s is in neither, and shows as missing from the completed count.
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
    // Arrival times are read from the same clock as the sending time below, so their difference is
    // a plain duration.
    std::deque<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    bool joined = false;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        const Json frame = Json::parse(text.toStdString(), nullptr, false);
        // Frames are arrays of join reference, message reference, topic, event and payload, so
        // index 3 is the event name. Frames of another shape are ignored.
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
    // A message sent before the handshake is finished would not go out.
    waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    // The filter limits the subscription to the watcher's own row, the one updated below.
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
    // Without waiting for the join to be answered, the first update could come before the
    // subscription and its event be missed.
    waitFor([&] { return joined; });
    std::vector<double> delays;
    int realtimeErrors = 0;
    // Updates go one at a time, so an arrival can be matched to its request without an identifier.
    for (int i = 0; i < 200; ++i) {
        arrivals.clear();
        const qint64 sent = clock.nsecsElapsed();
        QNetworkReply* reply =
            network.post(request(server, QStringLiteral("/rest/v1/rpc/update_profile_locale"), watcher.token),
                         QByteArray::fromStdString(Json{{"p_locale", i % 2 ? "es" : "en"}}.dump()));
        // The event may come before or after the HTTP answer, so it is waited for first and on its
        // own. After 2 s it counts as missed and adds no delay to the percentiles.
        if (!waitFor([&] { return !arrivals.empty(); }, 2000)) {
            ++realtimeErrors;
        } else {
            delays.push_back(static_cast<double>(arrivals.front() - sent) / 1e6);
        }
        // The request has to be finished before the next round starts, or two updates would
        // overlap.
        waitFor([reply] { return reply->isFinished(); });
        reply->deleteLater();
    }
    std::printf("%-34s p50 %7.2f ms   p99 %7.2f ms   missed %d of 200\n",
                "profile update to realtime event",
                percentile(delays, 0.5),
                percentile(delays, 0.99),
                realtimeErrors);

    std::printf("\nratios to the reference (target for the REST read >= 0.5): REST read %.2f, sign-in %.3f\n",
                reads.perSecond() / bare.perSecond(),
                signIns.perSecond() / bare.perSecond());
    // A measurement without a single answer is a broken server or bench, not a slow one.
    const bool answered = !bare.latencies.empty() && !reads.latencies.empty() && !signIns.latencies.empty()
                          && completed > 0 && !delays.empty();
    return answered ? 0 : 1;
}
