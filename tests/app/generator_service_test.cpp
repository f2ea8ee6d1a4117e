#include "../support/server_process.h"
#include "coroutine_run.h"
#include "explain_framing.h"
#include "generator_service.h"
#include "supabase_client.h"

#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <exception>
#include <gtest/gtest.h>
#include <type_traits>

namespace sw {
namespace {

using supabase::FileSecretStore;
using supabase::Session;
using supabase::SupabaseClient;
using Json = nlohmann::ordered_json;

constexpr auto run = [](auto task) { return sw::runToEnd(std::move(task)); };

/// Every event of a stream, in order.
std::vector<ExplainStreamEvent> collect(QCoro::AsyncGenerator<ExplainStreamEvent> stream)
{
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

std::string describe(const ExplainStreamEvent& event)
{
    if (const auto* d = std::get_if<ExplainTextDelta>(&event)) {
        return "delta:" + d->text;
    }
    if (const auto* d = std::get_if<ExplainDone>(&event)) {
        return "done:" + (d->creditsRemaining ? std::to_string(*d->creditsRemaining) : std::string("-"));
    }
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
    const QString stream = QStringLiteral("event: message\ndata: {\"type\":\"text_delta\",\"text\":\"Año \"}\n\n"
                                          "data: {\"type\":\"text_delta\",\"text\":\"two\"}\n\n"
                                          "data: not json\n\n"
                                          "data: {\"type\":\"text_delta\",\"text\":3}\n\n"
                                          "data: {\"type\":\"mystery\"}\n\n"
                                          "data: {\"type\":\"done\",\"creditsRemaining\":7}\n\n"
                                          "data: {\"type\":\"text_delta\",\"text\":\"left without an end\"}\n");
    const std::vector<std::string> expected = {"delta:Año ", "delta:two", "done:7"};
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        ExplainFraming framing;
        std::vector<ExplainStreamEvent> events = framing.feed(stream.left(cut));
        for (ExplainStreamEvent& e : framing.feed(stream.mid(cut))) {
            events.push_back(std::move(e));
        }
        ASSERT_EQ(describe(events), expected) << "cut at " << cut;
    }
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
    EXPECT_TRUE(crlf.feed(QStringLiteral("data: {\"type\":\"text_delta\",\"text\":\"x\"}\r\n\r\n")).empty());
    ExplainFraming error;
    EXPECT_EQ(describe(error.feed(
                  QStringLiteral("data: {\"type\":\"error\"}\n\ndata: {\"type\":\"error\",\"error\":\"No\"}\n\n"))),
              (std::vector<std::string>{"error:Stream error", "error:No"}));
    ExplainFraming runaway(64);
    EXPECT_TRUE(runaway.feed(QString(60, QLatin1Char('x'))).empty());
    const std::vector<ExplainStreamEvent> overflow = runaway.feed(QStringLiteral("yyyyy"));
    ASSERT_EQ(overflow.size(), 1u);
    EXPECT_EQ(describe(overflow[0]), "error:Something went wrong. Please try again./5");
    EXPECT_TRUE(runaway.feed(QStringLiteral("\n\ndata: {\"type\":\"done\"}\n\n")).empty()) << "nothing after the error";
}

TEST(GenerationError, ClassifiesStatusesAndFailures)
{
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
    EXPECT_EQ(GenerationError::fromException(GenerationError::Failure::other, "why").details, "why");
}

// ---- against the real server ----

class GeneratorAgainstServer : public ::testing::Test
{
protected:
    static QString responses()
    {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("responses.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(R"({"responses": [
            {"mode": "generate", "match": "beep", "json": {"steps": [{"step": "Beep"}]}},
            {"mode": "generate", "match": "scripts", "json": {"scripts": [{"name": "A"}], "customFunctions": []}},
            {"mode": "generate", "match": "down", "error": "The model is down."},
            {"mode": "explain", "match": "", "chunks": ["One ", "two."], "delayMs": 20}]})");
        return path;
    }

    void SetUp() override
    {
        ASSERT_EQ(server.error(), "");
        run(client.signUp("ana@example.org", "S3cret-pass", Json::object()));
    }

    test::ServerProcess server{
        test::ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_PROVIDER"), QStringLiteral("scripted")},
                                         {QStringLiteral("STEPWRIGHT_SCRIPTED_FILE"), responses()}},
        true};
    QTemporaryDir secrets;
    SupabaseClient client{
        server.url(), QString::fromUtf8(server.anonKey()), std::make_shared<FileSecretStore>(secrets.path())};
    GeneratorService service{client};
};

TEST_F(GeneratorAgainstServer, GeneratesConvertsAndClassifies)
{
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

    r = run(service.generate("beep", 99, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.generationError->type, GenerationErrorType::noCredits);
    EXPECT_EQ(r.error, "No credits remaining. Purchase more to continue.");

    r = run(service.generate(
        "the model is down", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt));
    EXPECT_EQ(r.generationError->type, GenerationErrorType::serverError);
    EXPECT_EQ(r.error, "The model is down.");

    r = run(
        service.generate("", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt));
    EXPECT_EQ(r.generationError->type, GenerationErrorType::validation);
}

TEST_F(GeneratorAgainstServer, StreamsAnExplanation)
{
    const std::vector<std::string> events =
        describe(collect(service.explainStream(std::nullopt, "<Script name=\"A\" includeInMenu=\"True\"/>")));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "delta:One ");
    EXPECT_EQ(events[1], "delta:two.");
    EXPECT_TRUE(events[2].starts_with("done:")) << events[2];

    run(client.signOut());
    EXPECT_EQ(describe(collect(service.explainStream(std::nullopt, "<Script/>"))),
              (std::vector<std::string>{"error:Not authenticated/0"}));
}

// ---- against servers that misbehave ----

/// Answers every request with the same raw bytes, then closes (or keeps the connection, or never answers).
class RawServer
{
public:
    explicit RawServer(QByteArray answer, bool close = true)
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this, answer, close] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, close] {
                    socket->readAll();
                    if (answer.isEmpty()) {
                        return; // never answers
                    }
                    socket->write(answer);
                    if (close) {
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

private:
    QTcpServer _server;
};

/// A client of `url` holding a session that needs no refresh.
std::unique_ptr<SupabaseClient> signedInClient(const QString& url, const QString& folder)
{
    auto store = std::make_shared<FileSecretStore>(folder);
    auto client = std::make_unique<SupabaseClient>(url, QStringLiteral("anon"), store);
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
    const QByteArray sseHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";

    const struct
    {
        const char* label;
        QByteArray answer;
        std::vector<std::string> events;
        bool close = true;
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
        {"a stream that never closes a block", sseHead + "data: {\"type\":\"text_delta\",\"text\":\"lost\"}", {}},
    };

    for (const auto& c : cases) {
        RawServer server(c.answer, c.close);
        auto client = signedInClient(server.url(), secrets.filePath(QString::fromLatin1(c.label)));
        GeneratorService service(*client);
        EXPECT_EQ(describe(collect(service.explainStream(std::nullopt, "<Script/>"))), c.events) << c.label;
    }

    // Nothing answers within the limit.
    RawServer silent({});
    auto client = signedInClient(silent.url(), secrets.filePath(QStringLiteral("silent")));
    GeneratorService service(*client);
    service.setTimeoutMs(300);
    EXPECT_EQ(describe(collect(service.explainStream(std::nullopt, "<Script/>"))),
              (std::vector<std::string>{"error:Generation is taking too long. Please try again./6"}));
    const GenerationResult timedOut = run(
        service.generate("x", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt));
    EXPECT_EQ(timedOut.generationError->type, GenerationErrorType::timeout);

    // Nothing listens at all.
    auto nowhere = signedInClient(QStringLiteral("http://127.0.0.1:9"), secrets.filePath(QStringLiteral("nowhere")));
    GeneratorService refused(*nowhere);
    EXPECT_EQ(describe(collect(refused.explainStream(std::nullopt, "<Script/>"))),
              (std::vector<std::string>{"error:No internet connection. Please check your network./7"}));
    EXPECT_EQ(run(refused.generate(
                      "x", std::nullopt, GenerationMode::generate, OutputFormat::steps, std::nullopt, std::nullopt))
                  .generationError->type,
              GenerationErrorType::network);
}

} // namespace
} // namespace sw
