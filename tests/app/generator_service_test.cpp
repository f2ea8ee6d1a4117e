/*
 * Tests how a generation request or a streamed explanation becomes results, events and classified
 * errors. The framing and the error table are tried alone first, then the service runs against a
 * real server process with scripted model answers, and last against RawServer, a local socket that
 * sends fixed bytes and can stall, dribble or hang up. Streams are drained by collect() and turned
 * into short strings by describe(), so a whole stream is compared as one list of strings. Client,
 * service and RawServer share the test's thread, so sockets make progress while run() or
 * waitUntil() turns the event loop.
 */
#include "../support/run.h"
#include "../support/server_process.h"
#include "../support/wait.h"
#include "app/services/explain_framing.h"
#include "app/services/generator_service.h"
#include "supabase/coroutine_run.h"
#include "supabase/supabase_client.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <type_traits>

namespace sw {
namespace {

using supabase::FileSecretStore;
using supabase::Session;
using supabase::SupabaseClient;
using Json = nlohmann::ordered_json;

using test::run;

/// Every event of a stream, in order.
std::vector<ExplainStreamEvent> collect(QCoro::AsyncGenerator<ExplainStreamEvent> stream)
{
    // The coroutine reads `stream` through the closure's captures, so the closure has to outlive
    // it. That is why the lambda is a named local and is not called in place as a temporary; it
    // stays alive until run() has returned the list.
    auto all = [&]() -> QCoro::Task<std::vector<ExplainStreamEvent>> {
        std::vector<ExplainStreamEvent> events;
        QCORO_FOREACH(const ExplainStreamEvent& event, stream)
        {
            events.push_back(event);
        }
        co_return events;
    };
    return run(all());
}

// Gives an event a compact form that the tests compare literally: "delta:two", "done:7", "done:-"
// when no balance came with it, and "error:No" or "error:No/1" for errors. The number after the
// slash is the enum value of the classified error, and it is missing when the error carries none.
// Reordering GenerationErrorType therefore changes expected strings throughout the tests.
std::string describe(const ExplainStreamEvent& event)
{
    if (const auto* d = std::get_if<ExplainTextDelta>(&event)) {
        return "delta:" + d->text;
    }
    if (const auto* d = std::get_if<ExplainDone>(&event)) {
        return "done:" + (d->creditsRemaining ? std::to_string(*d->creditsRemaining) : std::string("-"));
    }
    // With the two other alternatives ruled out, std::get throws std::bad_variant_access should
    // the variant ever hold a further kind, so a new event type fails loudly here.
    const auto& e = std::get<ExplainStreamError>(event);
    return "error:" + e.message + (e.error ? "/" + std::to_string(static_cast<int>(e.error->type)) : std::string());
}

std::vector<std::string> describe(const std::vector<ExplainStreamEvent>& events)
{
    std::vector<std::string> out;
    for (const ExplainStreamEvent& e : events) {
        out.push_back(describe(e));
    }
    return out;
}

// ---- the framing alone ----

TEST(ExplainFraming, CutsBlocksWhereverThePiecesEnd)
{
    // Three of the seven blocks survive. Text that is not JSON, a text_delta whose text is a
    // number and an unknown type are skipped without an error, and the `event:` line ahead of the
    // first data line does no harm. The last block ends in a single newline, so it is never
    // complete and its text must not come out, even though it follows the done event.
    const QString stream = QStringLiteral("event: message\ndata: {\"type\":\"text_delta\",\"text\":\"Año \"}\n\n"
                                          "data: {\"type\":\"text_delta\",\"text\":\"two\"}\n\n"
                                          "data: not json\n\n"
                                          "data: {\"type\":\"text_delta\",\"text\":3}\n\n"
                                          "data: {\"type\":\"mystery\"}\n\n"
                                          "data: {\"type\":\"done\",\"creditsRemaining\":7}\n\n"
                                          "data: {\"type\":\"text_delta\",\"text\":\"left without an end\"}\n");
    const std::vector<std::string> expected = {"delta:Año ", "delta:two", "done:7"};
    // Both ends are included: at 0 the first feed is empty, at size() the second one is. A new
    // framing is needed for each cut because it keeps the unfinished block between feeds.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        ExplainFraming framing;
        std::vector<ExplainStreamEvent> events = framing.feed(stream.left(cut));
        for (ExplainStreamEvent& e : framing.feed(stream.mid(cut))) {
            events.push_back(std::move(e));
        }
        ASSERT_EQ(describe(events), expected) << "cut at " << cut;
    }
    // One character per feed is the harshest split: the two newlines of every separator arrive in
    // different calls, so the end of a block has to be found in the gathered text and not in the
    // newest piece.
    ExplainFraming oneByOne;
    std::vector<ExplainStreamEvent> events;
    for (const QChar c : stream) {
        for (ExplainStreamEvent& e : oneByOne.feed(QString(c))) {
            events.push_back(std::move(e));
        }
    }
    EXPECT_EQ(describe(events), expected);
}

TEST(ExplainFraming, OtherSeparatorsErrorsAndRunawayBlocks)
{
    ExplainFraming crlf;
    // "\r\n\r\n" holds no two adjacent newlines, and "\n\n" is what ends a block, so this text
    // stays in the buffer as an unfinished one.
    EXPECT_TRUE(crlf.feed(QStringLiteral("data: {\"type\":\"text_delta\",\"text\":\"x\"}\r\n\r\n")).empty());
    ExplainFraming error;
    // An error event without text gets the default "Stream error". Neither string has a slash,
    // because errors sent inside the stream are passed on without a classified type.
    EXPECT_EQ(describe(error.feed(
                  QStringLiteral("data: {\"type\":\"error\"}\n\ndata: {\"type\":\"error\",\"error\":\"No\"}\n\n"))),
              (std::vector<std::string>{"error:Stream error", "error:No"}));
    // The argument limits the text held for an unfinished block. 60 characters fit within 64; the
    // next 5 make 65 and give a single error of type 5 in place of more buffering.
    ExplainFraming runaway(64);
    EXPECT_TRUE(runaway.feed(QString(60, QLatin1Char('x'))).empty());
    const std::vector<ExplainStreamEvent> overflow = runaway.feed(QStringLiteral("yyyyy"));
    ASSERT_EQ(overflow.size(), 1u);
    EXPECT_EQ(describe(overflow[0]), "error:Something went wrong. Please try again./5");
    // The overflow is final: the newlines would close the runaway block and the done block after
    // them is well formed, yet neither yields an event, so a reader never sees a done after the
    // error.
    EXPECT_TRUE(runaway.feed(QStringLiteral("\n\ndata: {\"type\":\"done\"}\n\n")).empty()) << "nothing after the error";
}

TEST(GenerationError, ClassifiesStatusesAndFailures)
{
    // "m" stands for the server's own text. It is shown to the user for 500 alone; the other
    // statuses get a fixed sentence and keep "m" in the details. 503 and 200 fall to the unknown
    // type, where the details also carry the status, as in "HTTP 503: m".
    const struct
    {
        int status;
        GenerationErrorType type;
        const char* message;
        const char* details;
    } cases[] = {
        {401, GenerationErrorType::authExpired, "Your session has expired. Please sign in again.", "m"},
        {402, GenerationErrorType::noCredits, "No credits remaining. Purchase more to continue.", "m"},
        {422, GenerationErrorType::validation, "Invalid input. Please check your prompt and try again.", "m"},
        {429, GenerationErrorType::rateLimited, "Please wait a few seconds before generating again.", "m"},
        {500, GenerationErrorType::serverError, "m", "m"},
        {503, GenerationErrorType::unknown, "Something went wrong. Please try again.", "HTTP 503: m"},
        {200, GenerationErrorType::unknown, "Something went wrong. Please try again.", "HTTP 200: m"},
    };

    for (const auto& c : cases) {
        const GenerationError e = GenerationError::fromStatusCode(c.status, "m");
        EXPECT_EQ(e.type, c.type) << c.status;
        EXPECT_EQ(e.message, c.message) << c.status;
        EXPECT_EQ(e.details, c.details) << c.status;
    }
    EXPECT_EQ(GenerationError::fromException(GenerationError::Failure::timeout).message,
              "Generation is taking too long. Please try again.");
    EXPECT_EQ(GenerationError::fromException(GenerationError::Failure::network).type, GenerationErrorType::network);
    // The second argument is kept as the details, so the cause is not lost behind the general
    // message.
    EXPECT_EQ(GenerationError::fromException(GenerationError::Failure::other, "why").details, "why");
}

// ---- against the real server ----

class GeneratorAgainstServer : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp makes GoogleTest skip the test body, so a server that did not
    // start is reported once here and not as a row of network errors. Signing up also gives the
    // client the session that the tests below work with.
    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        run(client.signUp("ana@example.org", "S3cret-pass", Json::object()));
    }

    // Members are built in the order of declaration, and the order matters: the client needs the
    // server's address and key and the secrets folder, and the service needs the client.
    // Destruction runs the other way, so the server and the folder outlast their users. The
    // prompts in the tests contain the "match" words of the replies they expect, so the two have
    // to be changed together.
    test::ServerProcess server{test::scriptedProvider(R"({"responses": [
            {"mode": "generate", "match": "beep", "json": {"steps": [{"step": "Beep"}]}},
            {"mode": "generate", "match": "scripts", "json": {"scripts": [{"name": "A"}], "customFunctions": []}},
            {"mode": "generate", "match": "down", "error": "The model is down."},
            {"mode": "explain", "match": "", "chunks": ["One ", "two."], "delayMs": 20}]})"),
                               true};
    QTemporaryDir secrets;
    SupabaseClient client{
        server.url(), QString::fromUtf8(server.anonKey()), std::make_shared<FileSecretStore>(secrets.path())};
    GeneratorService service{client, false};
};

TEST_F(GeneratorAgainstServer, GeneratesConvertsAndClassifies)
{
    // The balance of 4 is what remains after this request, the first one the new account makes. A
    // generation placed ahead of it in this test would change the number.
    GenerationResult r = run(service.generate(
        "make it beep", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt));
    ASSERT_TRUE(r.success) << r.error.value_or("");
    EXPECT_NE(r.xml->find("name=\"Beep\""), std::string::npos);
    EXPECT_EQ(r.clipboardFormat, ClipboardFormat::steps);
    EXPECT_EQ(r.creditsRemaining, 4);
    EXPECT_TRUE(r.generationId);

    // The answer decides the format, not the request.
    r = run(service.generate("scripts please",
                             std::nullopt,
                             GenerationMode::generate,
                             OutputFormat::customFunction,
                             std::nullopt,
                             std::nullopt));
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.clipboardFormat, ClipboardFormat::scripts);

    // The server charges its own price, whatever the client estimated: improving a long script costs more than
    // the balance.
    r = run(service.generate(
        "beep", 1, GenerationMode::improve, OutputFormat::steps, std::nullopt, std::string(200000, 'x')));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.generationError->type, GenerationErrorType::noCredits);
    EXPECT_EQ(r.error, "No credits remaining. Purchase more to continue.");

    // The provider's failure arrives as a server error whose own text is shown unchanged, as the
    // 500 row of the classification table has it.
    r = run(service.generate(
        "the model is down", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt));
    EXPECT_EQ(r.generationError->type, GenerationErrorType::serverError);
    EXPECT_EQ(r.error, "The model is down.");

    // An empty prompt is a validation error and not a general failure.
    r = run(
        service.generate("", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt));
    EXPECT_EQ(r.generationError->type, GenerationErrorType::validation);
}

TEST_F(GeneratorAgainstServer, StreamsAnExplanation)
{
    // The two scripted chunks come through as two deltas, not merged into one, followed by the
    // closing event. Just the prefix of that event is compared, so this test does not depend on
    // the price of an explanation.
    const std::vector<std::string> events =
        describe(collect(service.explainStream(std::nullopt, "<Script name=\"A\" includeInMenu=\"True\"/>")));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "delta:One ");
    EXPECT_EQ(events[1], "delta:two.");
    EXPECT_TRUE(events[2].starts_with("done:")) << events[2];

    // Without a session the stream does not throw and is not empty: it yields one error of type 0
    // and ends, so a caller handles this like any other failure.
    run(client.signOut());
    EXPECT_EQ(describe(collect(service.explainStream(std::nullopt, "<Script/>"))),
              (std::vector<std::string>{"error:Not authenticated/0"}));
}

// ---- against servers that misbehave ----

/// Answers every request with the same raw bytes: at once then closing, at once and keeping the connection, one
/// byte a millisecond (every cut the network can make), or never. Keeps what it was sent.
class RawServer
{
public:
    // `close` is the default and suits answers whose end is marked by the connection closing. With
    // `keepOpen` and `silent` the server never hangs up by itself, so a disconnect counted in
    // those modes was started by the client.
    enum class Mode
    {
        close,
        keepOpen,
        dribble,
        silent,
    };

    explicit RawServer(QByteArray answer, Mode mode = Mode::close)
    {
        // Port 0 lets the system pick a free port, which url() reads back, so several servers can
        // live at once and tests do not collide.
        _server.listen(QHostAddress::LocalHost, 0);
        // `answer` and `mode` are captured by value because the handlers run long after the
        // constructor's arguments are gone.
        QObject::connect(&_server, &QTcpServer::newConnection, [this, answer, mode] {
            // One newConnection signal may stand for several waiting connections, hence the loop
            // until none is left.
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                // Turns off the gathering of small writes in TCP, which could otherwise join the
                // dribbled bytes into larger pieces.
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                QObject::connect(socket, &QTcpSocket::disconnected, [this] { ++_disconnects; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, answer, mode] {
                    // The buffer is shared by every connection of this server and is never
                    // cleared. A second request is appended to the first, and body() still looks
                    // behind the first head, so a test that checks a body uses a new server for
                    // it.
                    _received += socket->readAll();
                    // A request may arrive in several reads, so nothing is sent until the blank
                    // line that ends the head is in. The "answered" mark belongs to the socket:
                    // without it, the rest of a body arriving later would set off a second answer.
                    if (mode == Mode::silent || !_received.contains("\r\n\r\n")
                        || socket->property("answered").toBool()) {
                        return;
                    }
                    socket->setProperty("answered", true);
                    if (mode != Mode::dribble) {
                        socket->write(answer);
                        // disconnectFromHost() closes after the pending bytes are written, so the
                        // answer is not cut short.
                        if (mode == Mode::close) {
                            socket->disconnectFromHost();
                        }
                        return;
                    }
                    // The timer is a child of the socket, so when the client leaves early and the
                    // socket is deleted, the ticking ends with it.
                    auto* timer = new QTimer(socket);
                    // The position lives behind a shared pointer because the lambda's captures are
                    // const; the pointee can still advance from tick to tick.
                    auto next = std::make_shared<qsizetype>(0);
                    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, answer, next] {
                        // The close comes one tick after the last byte. An empty answer closes at
                        // the first tick.
                        if (*next == answer.size()) {
                            timer->stop();
                            socket->disconnectFromHost();
                            return;
                        }
                        socket->write(answer.mid((*next)++, 1));
                        // Pushes the byte out now and does not leave it in Qt's write buffer,
                        // where the next one could join it.
                        socket->flush();
                    });
                    timer->start(1);
                });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

    /// The request's body (what follows the head).
    QByteArray body() const { return _received.mid(_received.indexOf("\r\n\r\n") + 4); }

    int disconnects() const { return _disconnects; }

private:
    QTcpServer _server;
    QByteArray _received;
    int _disconnects = 0;
};

/// An HTTP/1.1 answer with a body of known length.
QByteArray answer(int status, const QByteArray& contentType, const QByteArray& body)
{
    // Content-Length is taken from the body itself, so the client knows where the answer ends
    // without waiting for the close. An empty content type leaves the header out altogether.
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\n"
           + (contentType.isEmpty() ? QByteArray() : "Content-Type: " + contentType + "\r\n")
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

/// A client of `url` holding a session that needs no refresh.
std::unique_ptr<SupabaseClient> signedInClient(const QString& url, const QString& folder)
{
    // The session is put into the store by hand and then restored, so no sign-in request reaches
    // the server under test. The client is made before the write because its storageKey() names
    // the entry that restoreSession() reads.
    auto store = std::make_shared<FileSecretStore>(folder);
    auto client = std::make_unique<SupabaseClient>(url, QStringLiteral("anon"), store);
    // Has the shape of a JWT: three parts joined by dots, the middle one being base64url JSON with
    // the expiry. The expiry lies far in the future and equals `expiresAt` below, so neither value
    // calls for a refresh, which would be an extra request to the test server.
    const std::string token =
        "x." + QByteArray(R"({"exp":4102444800})").toBase64(QByteArray::Base64UrlEncoding).toStdString() + ".y";
    Session session;
    session.accessToken = token;
    session.refreshToken = "refresh-token-of-test";
    session.expiresAt = 4102444800;
    session.user = {{"id", "u1"}};
    store->write(client->storageKey(), session.toJson().dump());
    run(client->restoreSession());
    return client;
}

TEST(GeneratorMisbehavingServers, EveryFailureEndsTheStreamWithOneClassifiedError)
{
    QTemporaryDir secrets;
    // There is no Content-Length, so the body ends when the server closes the connection. That
    // close is how the client learns that a stream has ended.
    const QByteArray sseHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";

    // `events` is the complete stream, so an extra event after the error fails too. The 503 keeps
    // its status in the message and has no type, while the 402 is classified and hides the body's
    // "No". A plain JSON answer to a stream request is turned into one delta and a done. Text that
    // arrived before the malformed bytes is still delivered, but the unfinished block's "lost" is
    // dropped in favour of an error.
    const struct
    {
        const char* label;
        QByteArray answer;
        std::vector<std::string> events;
    } cases[] = {
        {"a 503 without JSON",
         "HTTP/1.1 503 X\r\nConnection: close\r\n\r\ndown",
         {"error:Generation failed (HTTP 503)"}},
        {"a 402 with JSON",
         "HTTP/1.1 402 X\r\nContent-Type: application/json\r\nConnection: "
         "close\r\n\r\n{\"success\":false,\"error\":\"No\"}",
         {"error:No credits remaining. Purchase more to continue./1"}},
        {"JSON with parameters in its media type",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\n\r\n"
         "{\"success\":true,\"text\":\"Whole text\",\"creditsRemaining\":7}",
         {"delta:Whole text", "done:7"}},
        {"JSON that failed",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{\"success\":false}",
         {"error:Generation failed"}},
        {"malformed UTF-8",
         sseHead + "data: {\"type\":\"text_delta\",\"text\":\"ok\"}\n\ndata: \xff\xfe\n\n",
         {"delta:ok", "error:Something went wrong. Please try again./5"}},
        {"a stream that never closes a block",
         sseHead + "data: {\"type\":\"text_delta\",\"text\":\"lost\"}",
         {"error:The explanation ended unexpectedly. Please try again./5"}},
    };

    for (const auto& c : cases) {
        RawServer server(c.answer);
        // Each case gets a folder named after its label, so no stored session is carried from one
        // case to the next.
        auto client = signedInClient(server.url(), secrets.filePath(QString::fromLatin1(c.label)));
        // Declared after the client it is built on, and so destroyed before it.
        GeneratorService service(*client, false);
        EXPECT_EQ(describe(collect(service.explainStream(std::nullopt, "<Script/>"))), c.events) << c.label;
    }

    // Nothing answers within the limit.
    RawServer silent({}, RawServer::Mode::silent);
    auto client = signedInClient(silent.url(), secrets.filePath(QStringLiteral("silent")));
    GeneratorService service(*client, false);
    // Shortens the limit to 300 ms so the test does not wait for the default. The same setting
    // covers the stream and the plain generate call that follows.
    service.setTimeoutMs(300);
    EXPECT_EQ(describe(collect(service.explainStream(std::nullopt, "<Script/>"))),
              (std::vector<std::string>{"error:Generation is taking too long. Please try again./6"}));
    const GenerationResult timedOut = run(
        service.generate("x", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt));
    EXPECT_EQ(timedOut.generationError->type, GenerationErrorType::timeout);

    // Nothing listens at all.
    auto nowhere = signedInClient(QStringLiteral("http://127.0.0.1:9"), secrets.filePath(QStringLiteral("nowhere")));
    // Relies on port 9 of the local machine having no listener. The connection is then refused at
    // once, so this gives the network type (7) and not the timeout (6).
    GeneratorService refused(*nowhere, false);
    EXPECT_EQ(describe(collect(refused.explainStream(std::nullopt, "<Script/>"))),
              (std::vector<std::string>{"error:No internet connection. Please check your network./7"}));
    EXPECT_EQ(run(refused.generate(
                      "x", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt))
                  .generationError->type,
              GenerationErrorType::network);
}

using test::waitUntil;

TEST(GeneratorMisbehavingServers, StreamsSurviveEveryCutAndOddFraming)
{
    QTemporaryDir secrets;
    const QByteArray sseHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
    const QByteArray chunkedHead =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
    // In UTF-8 the "ñ" takes two bytes, so sending one byte at a time puts them in different
    // reads. The decoder has to hold the first until the second arrives; decoding each read alone
    // would spoil the character. Despite the name there are three blocks, the done event included.
    const QByteArray twoEvents = "event: message\ndata: {\"type\":\"text_delta\",\"text\":\"Año \"}\n\n"
                                 "data: {\"type\":\"text_delta\",\"text\":\"two\"}\n\n"
                                 "data: {\"type\":\"done\",\"creditsRemaining\":7}\n\n";
    // The block is 43 bytes long, so the chunk that carries it below is announced as 2b in
    // hexadecimal. The chunk after it promises 40, which is 64 bytes, but 10 arrive before the
    // connection closes.
    const QByteArray firstBlock = "data: {\"type\":\"text_delta\",\"text\":\"kept\"}\n\n";

    // The rows repeat the framing rules over a real connection. A block with broken JSON is passed
    // over and the stream goes on, while a stream with CRLF separators never completes a block and
    // ends in an error. A done without a balance reads "done:-".
    const struct
    {
        const char* label;
        QByteArray answer;
        RawServer::Mode mode;
        std::vector<std::string> events;
    } cases[] = {
        {"a byte at a time, a character split between two reads",
         sseHead + twoEvents,
         RawServer::Mode::dribble,
         {"delta:Año ", "delta:two", "done:7"}},
        {"every event in one piece",
         sseHead + twoEvents,
         RawServer::Mode::close,
         {"delta:Año ", "delta:two", "done:7"}},
        {"blocks separated by CRLF are not blocks",
         sseHead + "data: {\"type\":\"text_delta\",\"text\":\"x\"}\r\n\r\ndata: {\"type\":\"done\"}\r\n\r\n",
         RawServer::Mode::close,
         {"error:The explanation ended unexpectedly. Please try again./5"}},
        {"a line of invalid JSON between two good ones",
         sseHead
             + "data: {\"type\":\"text_delta\",\"text\":\"a\"}\n\ndata: {oops\n\n"
               "data: {\"type\":\"text_delta\",\"text\":\"b\"}\n\ndata: {\"type\":\"done\"}\n\n",
         RawServer::Mode::close,
         {"delta:a", "delta:b", "done:-"}},
    };

    for (const auto& c : cases) {
        RawServer server(c.answer, c.mode);
        auto client = signedInClient(server.url(), secrets.filePath(QString::fromLatin1(c.label)));
        GeneratorService service(*client, false);
        EXPECT_EQ(describe(collect(service.explainStream(std::nullopt, "<Script/>"))), c.events) << c.label;
    }

    // A chunked body cut off mid-chunk: Qt reports the closed connection, or (depending on when the close is read)
    // an ended body; either way the text so far arrives and one error ends the stream.
    RawServer cut(chunkedHead + QByteArray::number(firstBlock.size(), 16) + "\r\n" + firstBlock
                  + "\r\n40\r\ndata: {\"ty");
    auto client = signedInClient(cut.url(), secrets.filePath(QStringLiteral("cut")));
    GeneratorService service(*client, false);
    const std::vector<std::string> events = describe(collect(service.explainStream(std::nullopt, "<Script/>")));
    // Exactly two events: the finished block is not lost, and the half-received one adds nothing
    // beyond the single error.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "delta:kept");
    EXPECT_TRUE(events[1] == "error:No internet connection. Please check your network./7"
                || events[1] == "error:The explanation ended unexpectedly. Please try again./5")
        << events[1];
}

TEST(GeneratorMisbehavingServers, GenerateClassifiesEveryAnswer)
{
    QTemporaryDir secrets;
    const QByteArray json = "application/json";

    // A row fixes both what the user reads and what is kept as details. The status outranks the
    // body: a 402 stays noCredits even when its JSON claims success. With 200 the shape is checked
    // as well, so wrongly typed lists and a missing step list become unknown errors whose details
    // name the fault. When the body has no error text a default takes its place, such as
    // "Generation failed" for the 401.
    const struct
    {
        const char* label;
        QByteArray answer;
        GenerationMode mode;
        std::optional<GenerationErrorType> type; ///< none: a success, or a result that failed validation only
        std::string errorOrText;                 ///< the failure's message, or the explanation
        // Compared in full; an empty string also matches a result without details.
        std::string details;
    } cases[] = {
        {"200 without success or error",
         answer(200, json, "{\"success\":false}"),
         GenerationMode::generate,
         GenerationErrorType::unknown,
         "Something went wrong. Please try again.",
         "HTTP 200: Generation failed (HTTP 200)"},
        {"402 whatever its body says",
         answer(402, json, "{\"success\":true,\"error\":\"Top up\"}"),
         GenerationMode::generate,
         GenerationErrorType::noCredits,
         "No credits remaining. Purchase more to continue.",
         "Top up"},
        {"402 with a text body",
         answer(402, "text/plain", "Payment needed"),
         GenerationMode::generate,
         GenerationErrorType::noCredits,
         "No credits remaining. Purchase more to continue.",
         "Payment needed"},
        {"401",
         answer(401, json, "{}"),
         GenerationMode::generate,
         GenerationErrorType::authExpired,
         "Your session has expired. Please sign in again.",
         "Generation failed"},
        {"422",
         answer(422, json, "{\"error\":\"empty\"}"),
         GenerationMode::generate,
         GenerationErrorType::validation,
         "Invalid input. Please check your prompt and try again.",
         "empty"},
        {"429",
         answer(429, json, "{\"error\":\"slow down\"}"),
         GenerationMode::generate,
         GenerationErrorType::rateLimited,
         "Please wait a few seconds before generating again.",
         "slow down"},
        {"500 with its own text",
         answer(500, json, "{\"error\":\"Model down\"}"),
         GenerationMode::generate,
         GenerationErrorType::serverError,
         "Model down",
         "Model down"},
        {"503 with a text body",
         answer(503, "text/html", "down"),
         GenerationMode::generate,
         GenerationErrorType::unknown,
         "Something went wrong. Please try again.",
         "HTTP 503: down"},
        {"200 that is not JSON",
         answer(200, json, "<html>"),
         GenerationMode::generate,
         GenerationErrorType::unknown,
         "Something went wrong. Please try again.",
         "the answer is not a JSON object"},
        {"lint warnings that are not a list",
         answer(200, json, R"({"success":true,"json":{"steps":[]},"lintWarnings":"x"})"),
         GenerationMode::generate,
         GenerationErrorType::unknown,
         "Something went wrong. Please try again.",
         "lintWarnings is not a list"},
        {"findings that are not a list",
         answer(200, json, R"({"success":true,"json":{"steps":[]},"findings":{}})"),
         GenerationMode::generate,
         GenerationErrorType::unknown,
         "Something went wrong. Please try again.",
         "findings is not a list"},
        {"no step list",
         answer(200, json, R"({"success":true})"),
         GenerationMode::generate,
         GenerationErrorType::unknown,
         "Something went wrong. Please try again.",
         "the answer has no step list"},
        {"an explanation",
         answer(200, json, R"({"success":true,"text":"It loops.","creditsRemaining":3})"),
         GenerationMode::explain,
         std::nullopt,
         "It loops.",
         ""},
    };

    for (const auto& c : cases) {
        RawServer server(c.answer);
        auto client = signedInClient(server.url(), secrets.filePath(QString::fromLatin1(c.label)));
        GeneratorService service(*client, false);
        const GenerationResult r =
            run(service.generate("p", std::nullopt, c.mode, OutputFormat::steps, std::nullopt, std::nullopt));
        // A row with an error type must fail and a row without one must succeed.
        EXPECT_EQ(r.success, !c.type) << c.label;
        // Fatal, because the branch below reads through the optional. The first row that disagrees
        // ends the whole test, so later rows are not run.
        ASSERT_EQ(r.generationError.has_value(), c.type.has_value()) << c.label;
        if (c.type) {
            EXPECT_EQ(r.generationError->type, *c.type) << c.label;
            EXPECT_EQ(r.error, c.errorOrText) << c.label;
            EXPECT_EQ(r.generationError->details.value_or(""), c.details) << c.label;
        } else {
            EXPECT_EQ(r.text, c.errorOrText) << c.label;
            // The 3 is the balance in the one explanation row and is not part of the table.
            // Another row without an error type has to send the same balance or bring a field of
            // its own.
            EXPECT_EQ(r.creditsRemaining, 3) << c.label;
        }
    }

    // The answer decides the format; warnings and the record's id are kept.
    const struct
    {
        // This is spliced into the "json" member of the answer. The requests below all ask for a
        // custom function, so the first two rows show that the content wins. Scripts also win over
        // custom functions sent beside them, and a function is accepted as a list or as a single
        // object.
        QByteArray json;
        ClipboardFormat format;
    } shapes[] = {
        {R"({"scripts":[{"name":"A"}],"customFunctions":[{"name":"F","calculation":"1"}]})", ClipboardFormat::scripts},
        {R"({"steps":[{"step":"Beep"}]})", ClipboardFormat::steps},
        {R"({"customFunctions":[{"name":"F","calculation":"1"}]})", ClipboardFormat::customFunction},
        {R"({"customFunction":{"name":"F","calculation":"1"}})", ClipboardFormat::customFunction},
    };

    for (const auto& shape : shapes) {
        RawServer server(answer(
            200, json, R"({"success":true,"generationId":"g1","lintWarnings":["w"],"json":)" + shape.json + "}"));
        // The JSON is written in hex because its quotes and brackets do not suit a file name. 40
        // digits cover 20 bytes, which is enough to tell the rows apart: the last two first differ
        // at byte 17, where one has the plural "s" and the other the closing quote.
        auto client = signedInClient(server.url(), secrets.filePath(QString::fromUtf8(shape.json.toHex().left(40))));
        GeneratorService service(*client, false);
        const GenerationResult r = run(service.generate(
            "p", std::nullopt, GenerationMode::generate, OutputFormat::customFunction, std::nullopt, std::nullopt));
        EXPECT_TRUE(r.success) << shape.json.toStdString() << " " << r.error.value_or("");
        EXPECT_EQ(r.clipboardFormat, shape.format) << shape.json.toStdString();
        EXPECT_EQ(r.generationId, "g1");
        // A plain warning line becomes a finding whose message is that line. The assertion is
        // fatal because the next line indexes the list.
        ASSERT_EQ(r.findings.size(), 1u);
        EXPECT_EQ(r.findings[0].message, "w");
    }

    // Findings as rules and names are preferred to the English lines; whatever is not a finding is dropped.
    {
        // Of six entries, one is kept. The others have an argument that is a number, arguments
        // given as a list, a rule that is a number, no rule, or are bare text. They are dropped
        // without failing the generation, unlike a `findings` member that is not a list at all.
        // The empty step list counts as a success, where a missing one does not.
        RawServer server(answer(200, json, R"({"success":true,"json":{"steps":[]},"lintWarnings":["English"],
            "findings":[{"rule":"unknown-field","message":"Field \"T::X\" is not in the project","where":"step 2",
                         "suggestion":"T::Y","args":{"name":"T::X"}},
                        {"rule":"unknown-table","message":"m","args":{"name":7}},
                        {"rule":"unknown-table","message":"m","args":["name"]},
                        {"rule":3,"message":"m"},
                        {"message":"no rule"},
                        "text"]})"));
        auto client = signedInClient(server.url(), secrets.filePath(QStringLiteral("findings")));
        GeneratorService service(*client, false);
        const GenerationResult r = run(service.generate(
            "p", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt));
        ASSERT_TRUE(r.success) << r.error.value_or("");
        // A count of one shows two things: the malformed entries are gone, and "English" from
        // lintWarnings was not added beside the structured finding.
        ASSERT_EQ(r.findings.size(), 1u);
        EXPECT_EQ(r.findings[0].rule, "unknown-field");
        EXPECT_EQ(r.findings[0].where, "step 2");
        EXPECT_EQ(r.findings[0].suggestion, "T::Y");
        EXPECT_EQ(r.findings[0].arg("name"), "T::X");
    }
}

TEST(GeneratorMisbehavingServers, RequestBodiesAreExact)
{
    QTemporaryDir secrets;
    RawServer server(answer(200, "application/json", "{\"success\":false}"));
    auto client = signedInClient(server.url(), secrets.filePath(QStringLiteral("s")));
    GeneratorService service(*client, false);
    // The bodies are compared as whole strings, so the order of the fields and the absence of
    // spaces matter as much as the values. The estimate of 3 is sent as given. The answer is a
    // failure, but its result is not looked at; it just ends the call.
    run(service.generate("p", 3, GenerationMode::improve, OutputFormat::scripts, "pr", "<x/>"));
    EXPECT_EQ(
        server.body(),
        R"({"prompt":"p","projectId":"pr","mode":"improve","outputFormat":"scripts","scriptXml":"<x/>","estimatedCredits":3})");

    RawServer streamed(answer(200, "application/json", "{\"success\":false}"));
    auto streamClient = signedInClient(streamed.url(), secrets.filePath(QStringLiteral("t")));
    GeneratorService streamService(*streamClient, false);
    // An AsyncGenerator does nothing until it is read, so the stream has to be drained for the
    // request to go out, although its events are ignored. The expected body has an estimate of 1
    // that the caller did not pass.
    collect(streamService.explainStream("pr", "<x/>"));
    EXPECT_EQ(streamed.body(),
              R"({"mode":"explain","stream":true,"scriptXml":"<x/>","projectId":"pr","estimatedCredits":1})");
}

TEST(GeneratorMisbehavingServers, CancellingClosesTheConnection)
{
    QTemporaryDir secrets;
    RawServer silent({}, RawServer::Mode::silent);
    auto client = signedInClient(silent.url(), secrets.filePath(QStringLiteral("silent")));
    GeneratorService service(*client, false);
    auto token = std::make_shared<supabase::CancelToken>();
    // Fires from the event loop while the call below is waiting on the silent server, so the
    // request is cancelled midway. With the token as context object, the timer does nothing once
    // the token is gone.
    QTimer::singleShot(100, token.get(), &supabase::CancelToken::cancel);
    const GenerationResult r = run(service.generate(
        "p", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt, token));
    // Cancelling is a third outcome, neither a success nor an error: callers have to look at
    // `cancelled` before they treat a missing success as a failure to show.
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.generationError) << "nothing to tell the user";
    // The server notices the close through its own socket events, which may come after the call
    // has returned, so the count is waited for and not read at once.
    EXPECT_TRUE(waitUntil([&] { return silent.disconnects() == 1; }));

    // Already cancelled: nothing is sent at all.
    const GenerationResult again = run(service.generate(
        "p", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt, token));
    EXPECT_TRUE(again.cancelled);
    // The count is still the 1 left by the first call.
    EXPECT_EQ(silent.disconnects(), 1);

    // A reader that stops after the first event ends the stream's request.
    RawServer open("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n"
                   "data: {\"type\":\"text_delta\",\"text\":\"first\"}\n\n",
                   RawServer::Mode::keepOpen);
    // This server sends one block and keeps the connection open without announcing a length, so
    // the answer has no end of its own and the client has to be the one that leaves.
    auto streamClient = signedInClient(open.url(), secrets.filePath(QStringLiteral("open")));
    GeneratorService streamService(*streamClient, false);
    // The stream is taken by value, so it belongs to the coroutine and is destroyed with it. That
    // destruction is what gives up the request, without a cancel token.
    auto first = [](QCoro::AsyncGenerator<ExplainStreamEvent> stream) -> QCoro::Task<std::string> {
        auto it = co_await stream.begin();
        // The text is copied out while the generator is alive, as the event behind the iterator
        // goes away with it.
        const std::string text = describe(*it);
        co_return text;
    };
    EXPECT_EQ(run(first(streamService.explainStream(std::nullopt, "<Script/>"))), "delta:first");
    // The server never closes in this mode, so the wait succeeds because dropping the generator
    // closed the connection.
    EXPECT_TRUE(waitUntil([&] { return open.disconnects() == 1; }));
}

} // namespace
} // namespace sw
