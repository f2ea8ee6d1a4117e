// The backend client over loopback: the latency the explanation stream adds to each delta (from the moment a server
// writes an event to the moment GeneratorService hands it over), and REST calls per second through SupabaseClient
// against stepwright-server. The reference of the REST figure, measured in the same run, is the same request sent
// with a bare QNetworkAccessManager.
#include "../tests/support/server_process.h"
#include "app/services/generator_service.h"
#include "smoke.h"
#include "supabase/coroutine_run.h"
#include "supabase/supabase_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

// Measures two separate costs of the backend client, each against real loopback sockets. First a
// small in-process server writes its own clock reading into every delta, and a coroutine reading
// GeneratorService's stream subtracts that reading from the same clock on arrival. Then a real
// server process is started, a user signs up, and one profile read is repeated for a fixed time,
// first bare and then through the client. Both ends of the stream run on this thread's event loop,
// so a session must be stored and restored before the stream is read.
double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        // An early return is needed because size() - 1 would wrap round to a huge index on an
        // empty list.
        return 0;
    }
    std::sort(values.begin(), values.end());
    // The index is cut down to a whole number and kept below the size. With 300 values p = 0.99
    // reads index 297 and p = 0.5 index 150; p = 1 would give 300 and is held at 299.
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = sw::bench::takeSmokeFlag(argc, argv);
    QCoreApplication app(argc, argv);
    // One clock serves writer and reader, so their readings can be subtracted directly.
    QElapsedTimer clock;
    clock.start();

    // A server that writes 300 events 5 ms apart, each carrying the time it was written.
    const int kEvents = smoke ? 20 : 300;
    QTcpServer sse;
    sse.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&sse, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = sse.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &clock, kEvents] {
            socket->readAll();
            // The head gives no Content-Length, so the body ends when the socket is closed after
            // the last event.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
            auto* timer = new QTimer(socket);
            // The count is on the heap because the timer's callback outlives this handler and
            // holds its captures as constants.
            auto sent = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, &clock, kEvents] {
                // Ticks 1 to kEvents send deltas. The next tick sends the closing event instead,
                // so a full run ticks 301 times for 300 deltas.
                if (++*sent > kEvents) {
                    socket->write("data: {\"type\":\"done\",\"creditsRemaining\":1}\n\n");
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                socket->write("data: {\"type\":\"text_delta\",\"text\":\"" + QByteArray::number(clock.nsecsElapsed())
                              + "\"}\n\n");
                // Without the flush the bytes would wait in Qt's buffer for the event loop, and
                // that wait would count as latency.
                socket->flush();
            });
            timer->start(5);
        });
    });
    QTemporaryDir secrets;
    auto store = std::make_shared<sw::supabase::FileSecretStore>(secrets.path());
    sw::supabase::SupabaseClient streamClient(
        QStringLiteral("http://127.0.0.1:%1").arg(sse.serverPort()), QStringLiteral("anon"), store);
    sw::supabase::Session session;
    // The token has the three dotted parts of a JWT, but only the middle one is real content: it
    // carries the same expiry as expiresAt below.
    session.accessToken =
        "x." + QByteArray(R"({"exp":4102444800})").toBase64(QByteArray::Base64UrlEncoding).toStdString() + ".y";
    session.refreshToken = "refresh-token-of-bench";
    session.expiresAt = 4102444800;
    session.user = {{"id", "u"}};
    // The session must lie under the client's own storage key before restoreSession runs.
    store->write(streamClient.storageKey(), session.toJson().dump());
    sw::runToEnd(streamClient.restoreSession());
    sw::GeneratorService service(streamClient, false);
    std::vector<double> added;
    // The coroutine uses the captures held in this lambda object, so the object is a named local
    // that lives until runToEnd returns.
    auto read = [&]() -> QCoro::Task<> {
        auto events = service.explainStream(std::nullopt, "<Script/>");
        QCORO_FOREACH(const sw::ExplainStreamEvent& event, events)
        {
            if (const auto* delta = std::get_if<sw::ExplainTextDelta>(&event)) {
                // The text is the writer's nanosecond reading. Written at 1,000,000,000 and
                // received at 1,000,400,000, a delta adds 0.4 ms.
                added.push_back(static_cast<double>(clock.nsecsElapsed() - std::stoll(delta->text)) / 1e6);
            }
        }
    };
    sw::runToEnd(read());
    std::printf("explanation stream, %zu deltas: added latency p50 %.3f ms, p99 %.3f ms (target < 2 ms)\n",
                added.size(),
                percentile(added, 0.5),
                percentile(added, 0.99));

    // REST calls per second through the client, against the bare request.
    sw::test::ServerProcess server({}, true);
    if (!server.error().empty()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    QTemporaryDir userSecrets;
    sw::supabase::SupabaseClient client(server.url(),
                                        QString::fromUtf8(server.anonKey()),
                                        std::make_shared<sw::supabase::FileSecretStore>(userSecrets.path()));
    sw::runToEnd(client.signUp("bench@example.org", "S3cret-pass", Json::object()));
    const std::string id = client.currentSession()->userId();
    const double seconds = smoke ? 0.2 : 3.0;
    // Calls run one after another until the time is up. The rate divides by the time really spent,
    // since the last call may overrun: 900 calls in 3.010 s give 299 per second.
    auto measure = [&](const std::function<void()>& call) {
        QElapsedTimer t;
        t.start();
        int n = 0;
        while (t.elapsed() < seconds * 1000) {
            call();
            ++n;
        }
        return n / (static_cast<double>(t.elapsed()) / 1000.0);
    };
    QNetworkAccessManager bare;
    QNetworkRequest request{
        QUrl(server.url() + QStringLiteral("/rest/v1/profiles?select=*&id=eq.") + QString::fromStdString(id))};
    request.setRawHeader("apikey", server.anonKey());
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(client.currentSession()->accessToken));
    // This media type asks PostgREST for a single object instead of an array, as single() is used
    // on the client's side.
    request.setRawHeader("Accept", "application/vnd.pgrst.object+json");
    const double reference = measure([&] {
        QNetworkReply* reply = bare.get(request);
        // Waiting here keeps one request in flight at a time, as in the client's measurement.
        sw::test::waitFor([reply] { return reply->isFinished(); });
        reply->deleteLater();
    });
    const double through =
        measure([&] { sw::runToEnd(client.from("profiles").select("*").eq("id", id).single().execute()); });
    // A ratio of 1 would mean the client costs nothing over the bare request; 800 against 1,000
    // calls per second prints 0.80.
    std::printf(
        "REST read of one's profile, one client: %.0f calls/s through SupabaseClient, %.0f/s bare; ratio %.2f\n",
        through,
        reference,
        through / reference);
    return 0;
}
