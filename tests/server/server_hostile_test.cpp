// The local server against a hostile client: every attack is a row of a table for its entry point, run against a
// real server started with 256 descriptors (as `ulimit -n 256`). Each row names what it tries and what must come
// back; after every table the server must still answer.

#include "server_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>

#include <sys/stat.h>

namespace sw::test {
namespace {

// Handed to the fixture's server as its descriptor limit. HeldHeadsDoNotShutOutANewClient opens
// 300 connections so as to exceed it; raising this to 300 or more would leave that test passing
// without testing anything.
constexpr int kDescriptors = 256;

// Under AddressSanitizer freed memory is held back on purpose, so resident sizes say nothing there: the attacks
// still run, their memory bounds are checked in the ordinary build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasured = false;
#else
// Used in two ways: some tests only skip the bound on growth, while those that also depend on
// timing or on nothing but memory skip themselves whole.
constexpr bool kMemoryIsMeasured = true;
#endif

// Builds the nesting as plain text, so the test never holds or walks a deep value itself:
// nested(3, '[', ']') gives [[[1]]].
std::string nested(int levels, char open, char close, const std::string& inner = "1")
{
    return std::string(static_cast<std::size_t>(levels), open) + inner
           + std::string(static_cast<std::size_t>(levels), close);
}

/// Sends raw bytes on a fresh connection and collects what comes back until the server closes it or `ms` pass.
QByteArray rawExchange(const ServerProcess& server, const QByteArray& bytes, int ms = 3000)
{
    // A bare socket is used because an HTTP client would not send requests as broken as those in
    // the table.
    QTcpSocket socket;
    const QUrl url(server.url());
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!socket.waitForConnected(3000)) {
        // This text has no status line, so statusOf turns it into 0 and a row that expects a real
        // status fails with the text in its message.
        return "(no connection)";
    }
    socket.write(bytes);
    QByteArray answer;
    // The result is ignored on purpose: running out of time is no failure here, and the caller
    // judges whatever has arrived. A server that keeps the connection open costs the full `ms`, so
    // requests with "Connection: close" finish sooner.
    waitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        ms);
    // Picks up bytes that arrived after the predicate's last read, for instance just before the
    // time ran out.
    answer += socket.readAll();
    return answer;
}

int statusOf(const QByteArray& answer)
{
    // "HTTP/1.1 " is nine characters long, so "HTTP/1.1 431 ..." yields 431. An empty answer, or
    // one that starts otherwise, yields 0.
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// GoogleTest builds a new fixture for each test, so every test has its own server process and two
// fresh accounts. Credits, rate limits, ended sessions and memory growth in one test cannot
// disturb another.
class ServerHostile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the sign-ups, which need a running server. A fatal failure in SetUp
        // also keeps the test body from running.
        ASSERT_TRUE(server.error().empty()) << server.error();
        ana = signUp(http, server, "ana@example.org");
        bo = signUp(http, server, "bo@example.org");
    }

    /// The server still answers an ordinary request.
    void expectAlive(const char* after)
    {
        // Checked first, so that a crash is reported as such and not as a bad status. ASSERT only
        // leaves this helper; the calling test goes on.
        ASSERT_TRUE(server.running()) << "the server died after " << after;
        const Response r =
            http.send("GET", server.url() + "/rest/v1/profiles?select=credits", clientHeaders(server, &ana));
        EXPECT_EQ(r.status, 200) << "after " << after << ": " << r.body.toStdString();
    }

    // The path is appended as it stands, so callers include the query string and any escaping it
    // needs.
    Response rest(const QByteArray& method, const QString& path, const TestUser* user, const QByteArray& payload = {})
    {
        return http.send(method, server.url() + "/rest/v1/" + path, clientHeaders(server, user), payload);
    }

    Response function(const char* name, const TestUser& user, const QByteArray& payload)
    {
        return http.send("POST", server.url() + "/functions/v1/" + name, clientHeaders(server, &user), payload);
    }

    // Returns a head that is still open: the blank line has to come from `more`. Rows that want a
    // finished head end it with "\r\n\r\n", and the unfinished one leaves that out. The real key
    // is included so that a row is refused for the defect it names and not for a missing key.
    QByteArray head(const QByteArray& method, const QByteArray& path, const QByteArray& more = {})
    {
        return method + " " + path + " HTTP/1.1\r\nHost: x\r\napikey: " + server.anonKey() + "\r\n" + more;
    }

    // The script decides what the tests can provoke: a prompt with "beep" succeeds, one with
    // "down" fails. The 50 ms delay keeps a generation running long enough for parallel requests
    // to overlap, which the concurrency test relies on.
    ServerProcess server{scriptedProvider(R"({"responses": [
        {"mode": "generate", "match": "beep", "json": {"steps": [{"step": "Beep"}]}, "delayMs": 50},
        {"mode": "generate", "match": "down", "error": "The model is down."},
        {"mode": "explain", "match": "", "chunks": ["a", "b"], "delayMs": 20}]})"),
                         true,
                         kDescriptors};
    // Declared after the server and therefore destroyed before it, so the client goes away while
    // the server still exists.
    HttpClient http;
    TestUser ana;
    TestUser bo;
};

TEST_F(ServerHostile, TheHttpLayerRefusesMalformedAndOversizedRequests)
{
    struct Attack
    {
        const char* label;
        QByteArray bytes;
        int status;                   ///< 0: the connection closes without an answer
        const char* absent = nullptr; ///< what the answer must not hold
    };

    // The value alone is 71,680 bytes, above the limit of 65,536. It is sent both with and without
    // the closing blank line, so the limit has to hold while a head is still arriving, not only
    // once it is complete.
    const QByteArray bigHeader = "X-Big: " + QByteArray(70 * 1024, 'a') + "\r\n";
    // The rows that announce a large body never send it, so the answer has to come from the head
    // alone. They also pin the order of checks: 10,000,000 bytes without a valid key give 401,
    // while an excessive length with the real key gives 413. In the redirect rows %0D%0A decodes
    // to CR LF, which would start a new header line if copied into Location.
    const Attack attacks[] = {
        {"a complete head over 64 KiB", head("GET", "/rest/v1/profiles", bigHeader + "\r\n"), 431},
        {"an unfinished head over 64 KiB", head("GET", "/rest/v1/profiles", bigHeader), 431},
        {"a large body without a key",
         "POST /rest/v1/user_projects HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n",
         401},
        {"a large body with a forged key",
         "POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\napikey: x.y.z\r\nContent-Length: 10000000\r\n\r\n",
         401},
        {"a body larger than the limit", head("POST", "/auth/v1/signup", "Content-Length: 999999999999\r\n\r\n"), 413},
        {"a chunked body", head("POST", "/auth/v1/signup", "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"), 411},
        {"a negative length", head("POST", "/auth/v1/signup", "Content-Length: -5\r\n\r\n"), 400},
        {"a length that is not a number", head("POST", "/auth/v1/signup", "Content-Length: 1e9\r\n\r\n"), 400},
        {"no HTTP version", "GET /rest/v1/profiles\r\n\r\n", 400},
        {"a target without a slash", "GET rest HTTP/1.1\r\n\r\n", 400},
        {"a header without a colon", head("GET", "/rest/v1/profiles", "Broken\r\n\r\n"), 400},
        {"a page that takes no body with a large one",
         "POST /auth/v1/verify HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n",
         413},
        {"CR LF smuggled into a redirect",
         "GET /auth/v1/verify?token=x&type=signup&redirect_to=http%3A%2F%2F127.0.0.1%2F%0D%0ASet-Cookie%3A%20a%3Db "
         "HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
         303,
         "Set-Cookie"},
        {"a redirect to another scheme",
         "GET /auth/v1/verify?token=x&type=signup&redirect_to=javascript%3Aalert(1) HTTP/1.1\r\nHost: x\r\nConnection: "
         "close\r\n\r\n",
         303,
         "javascript"},
        {"a redirect to another host",
         "GET /auth/v1/verify?token=x&type=signup&redirect_to=https%3A%2F%2Fevil.example%2F HTTP/1.1\r\nHost: "
         "x\r\nConnection: close\r\n\r\n",
         303,
         "evil"},
        {"a redirect with a user name",
         "GET /auth/v1/verify?token=x&type=signup&redirect_to=http%3A%2F%2Fme%40127.0.0.1%2F HTTP/1.1\r\nHost: "
         "x\r\nConnection: close\r\n\r\n",
         303,
         "me@"},
    };
    for (const Attack& a : attacks) {
        const QByteArray answer = rawExchange(server, a.bytes);
        // EXPECT and not ASSERT, so one failing row does not hide the results of the rows after
        // it.
        EXPECT_EQ(statusOf(answer), a.status) << a.label << ": " << answer.left(300).toStdString();
        if (a.absent != nullptr) {
            // Only the head is searched, since that is where a bad redirect or an added header
            // would show. The same text quoted in a body does no harm.
            const QByteArray headPart = answer.left(answer.indexOf("\r\n\r\n"));
            EXPECT_FALSE(headPart.contains(a.absent)) << a.label << ": " << headPart.toStdString();
        }
    }
    expectAlive("malformed requests");

    // HEAD answers carry no body, only its length.
    const QByteArray headAnswer = rawExchange(
        server,
        head(
            "HEAD", "/rest/v1/profiles", "Authorization: Bearer " + ana.accessToken + "\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(statusOf(headAnswer), 200);
    // The connection is closed after the answer, so these are all the bytes sent. A body would
    // follow the blank line and the answer would no longer end with it.
    EXPECT_TRUE(headAnswer.endsWith("\r\n\r\n")) << headAnswer.toStdString();
}

TEST_F(ServerHostile, DeepJsonIsRefusedInEachProtocolsShape)
{
    const QByteArray deepArray = QByteArray::fromStdString(nested(100000, '[', ']'));
    // The helper above repeats a single character, but each object level needs a key as well, so
    // the opening text {"a": is repeated here and closed with as many braces.
    std::string deepObject;
    for (int i = 0; i < 100000; ++i) {
        deepObject += "{\"a\":";
    }
    deepObject += "1" + std::string(100000, '}');
    const QByteArray deepSignup =
        QByteArray::fromStdString(R"({"email":"x@example.org","password":"S3cret-pass","data":)" + deepObject + "}");

    Response r = http.send("POST", server.url() + "/auth/v1/signup", {{"apikey", server.anonKey()}}, deepSignup);
    EXPECT_EQ(r.status, 400);
    // Compares the whole body, so an extra or renamed field fails too. The auth routes use this
    // shape, while the REST routes below answer with a PGRST code and the functions with success
    // false.
    EXPECT_EQ(r.json(),
              (Json{{"code", 400}, {"error_code", "bad_json"}, {"msg", "Could not parse request body as JSON"}}));
    expectAlive("a deep sign-up");

    // The nesting sits inside one column of an otherwise ordinary row, so it is the depth that
    // gets refused and not the shape of the request.
    const QByteArray deepProject =
        QByteArray::fromStdString(R"({"name":"x","schema_json":)" + nested(100000, '[', ']') + "}");
    r = rest("POST", "user_projects", &ana, deepProject);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json()["code"], "PGRST102");
    // A call to a database function gets its own check, with the nested array as the whole body in
    // place of an object.
    r = rest("POST", "rpc/update_profile_locale", &ana, deepArray);
    EXPECT_EQ(r.json()["code"], "PGRST102");
    expectAlive("deep REST bodies");

    r = function("generate", ana, deepArray);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.json()["success"], false);
    r = function("submit-feedback", ana, QByteArray::fromStdString(R"({"generationId":)" + deepObject + "}"));
    EXPECT_EQ(r.status, 422);
    expectAlive("deep function bodies");

    // A realtime frame whose ref nests 100,000 deep gets an error reply; the connection stays usable.
    RealtimeSocket socket(server, server.anonKey());
    ASSERT_TRUE(socket.connected());
    // Sent as ready-made text through the underlying socket, so the client does not have to build
    // or serialise the nested value.
    socket.socket().sendTextMessage(
        QString::fromStdString(R"(["1",)" + nested(100000, '[', ']') + R"(,"phoenix","heartbeat",{}])"));
    const std::optional<Json> refused = socket.next("phx_reply");
    ASSERT_TRUE(refused.has_value());
    // A frame is an array of join ref, ref, topic, event and payload, so index 4 is the payload
    // that carries the status.
    EXPECT_EQ((*refused)[4]["status"], "error");
    // An ordinary heartbeat on the same socket shows that the bad frame was answered without
    // dropping the connection.
    socket.send(Json::array({nullptr, "2", "phoenix", "heartbeat", Json::object()}));
    const std::optional<Json> heartbeat = socket.next("phx_reply");
    ASSERT_TRUE(heartbeat.has_value());
    EXPECT_EQ((*heartbeat)[4]["status"], "ok");
    expectAlive("a deep realtime frame");
}

TEST_F(ServerHostile, NoUserMintsCreditsOrRewrites)
{
    const QString anaId = QString::fromStdString(ana.id);
    // A successful generation of ana's own. The PATCH rows below aim at it, so they are refused
    // although she owns the row.
    const std::string id =
        function("generate", ana, body({{"prompt", "beep"}})).json()["generationId"].get<std::string>();
    const QString generation = QString::fromStdString(id);
    // The failed call still stores a row, with success false. The next query finds its id that
    // way, because the test does not take it from the error answer.
    ASSERT_EQ(function("generate", ana, body({{"prompt", "down"}})).status, 500);
    const std::string failed =
        rest("GET", "generations?select=id&success=eq.false", &ana).json()[0]["id"].get<std::string>();

    struct Attack
    {
        const char* label;
        QByteArray method;
        QString path;
        Json json;
        int status;
    };

    // The two statuses mark two kinds of refusal. 403 is for rows and columns a user may not write
    // at all; 400 is for values that break a rule in a column the user may write, such as "great"
    // as feedback or a locale of 17 characters.
    const Attack attacks[] = {
        {"inserting a successful generation",
         "POST",
         "generations",
         {{"prompt", "free"}, {"success", true}, {"type", "steps"}},
         403},
        {"inserting a bare generation", "POST", "generations", {{"prompt", "free"}}, 403},
        {"marking a generation successful", "PATCH", "generations?id=eq." + generation, {{"success", true}}, 403},
        {"rewriting a stored script", "PATCH", "generations?id=eq." + generation, {{"output_xml", "<x/>"}}, 403},
        {"moving a generation to bo", "PATCH", "generations?id=eq." + generation, {{"user_id", bo.id}}, 403},
        {"feedback that is no verdict", "PATCH", "generations?id=eq." + generation, {{"feedback", "great"}}, 400},
        {"an unknown category", "PATCH", "generations?id=eq." + generation, {{"feedback_category", "rude"}}, 400},
        {"a schema over 20 MB",
         "POST",
         "user_projects",
         {{"name", "big"}, {"schema_json", {{"version", 2}, {"pad", std::string(21 * 1024 * 1024, 'x')}}}},
         400},
        {"a project name of 5,000 characters",
         "POST",
         "user_projects",
         {{"name", std::string(5000, 'n')}, {"schema_json", Json::object()}},
         400},
        {"a locale of 17 characters", "PATCH", "profiles?id=eq." + anaId, {{"locale", std::string(17, 'e')}}, 400},
    };
    for (const Attack& a : attacks) {
        const Response r = rest(a.method, a.path, &ana, body(a.json));
        // The body is cut to 300 bytes so that a failing row does not flood the log.
        EXPECT_EQ(r.status, a.status) << a.label << ": " << r.body.left(300).toStdString();
    }
    const Response rows = rest("GET", "generations?select=id", &ana);
    // One row from the successful call and one from the failed call. This catches an insert that
    // was answered with a refusal but stored all the same.
    EXPECT_EQ(rows.json().size(), 2u) << "only the backend's two rows";

    // Feedback earns nothing for a failed generation, however detailed.
    const Json detailed = {
        {"feedback", "bad"}, {"feedbackCategory", "wrong_logic"}, {"feedbackNotes", "It beeps twice and never stops."}};
    Json request = detailed;
    request["generationId"] = failed;
    // The exact match matters: a rewarded answer also carries creditsRemaining, so a body with
    // nothing but success means that no credit was given.
    EXPECT_EQ(function("submit-feedback", ana, body(request)).json(), (Json{{"success", true}}));
    // Notes of only no-break spaces, or too short once trimmed, are not detailed.
    for (const char* notes :
         {"\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0"
          "\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0",
          "      too short      "}) {
        // Starts again from the detailed request so that only the notes differ. The second sample
        // is padded with spaces, but only nine characters are left after trimming.
        request = detailed;
        request["generationId"] = id;
        request["feedbackNotes"] = notes;
        EXPECT_EQ(function("submit-feedback", ana, body(request)).json(), (Json{{"success", true}})) << notes;
    }
    request["feedbackNotes"] = detailed["feedbackNotes"];
    // A new account holds 5 credits. The successful generation took one, the failed one cost
    // nothing in the end, and this reward gives one back: 5 - 1 + 1 = 5. It also shows that the
    // poor notes sent before did not use up the reward for this generation.
    EXPECT_EQ(function("submit-feedback", ana, body(request)).json()["creditsRemaining"], 5);
    // The same request a second time is accepted but earns nothing, so a generation pays its
    // reward once.
    EXPECT_EQ(function("submit-feedback", ana, body(request)).json(), (Json{{"success", true}})) << "once";
    expectAlive("forged rows");
}

TEST_F(ServerHostile, ConcurrentGenerationsNeverSpendMoreThanTheBalance)
{
    ASSERT_TRUE(server.grantCredits("ana@example.org", 1)); // 6 credits
    std::vector<QNetworkReply*> replies;
    // A network manager owns the replies it creates, so these clients have to live until every
    // reply has been read.
    std::vector<std::unique_ptr<HttpClient>> clients;
    for (int i = 0; i < 12; ++i) {
        // One client for each request: a single QNetworkAccessManager opens only about six
        // connections to a host at a time and would queue the rest, which would weaken the race.
        clients.push_back(std::make_unique<HttpClient>());
        QNetworkRequest request{QUrl(server.url() + "/functions/v1/generate")};
        for (const auto& [name, value] : clientHeaders(server, &ana)) {
            request.setRawHeader(name, value);
        }
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        replies.push_back(clients.back()->network().post(request, body({{"prompt", "beep"}})));
    }
    ASSERT_TRUE(waitFor(
        [&] { return std::all_of(replies.begin(), replies.end(), [](auto* r) { return r->isFinished(); }); }, 15000));
    int succeeded = 0;
    int running = 0;
    for (QNetworkReply* reply : replies) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // With exceptions turned off, a body that is not JSON gives a discarded value instead of
        // ending the test with a throw.
        const Json json = Json::parse(reply->readAll().toStdString(), nullptr, false);
        succeeded += status == 200;
        if (status == 429) {
            ++running;
            EXPECT_EQ(json["error"], "A generation is already running.");
        }
        // 200 is a paid generation, 429 one refused because another was running, and 402 one
        // refused for lack of credits. Anything else is a failure, an internal error from the race
        // included.
        EXPECT_TRUE(status == 200 || status == 429 || status == 402) << status;
    }
    EXPECT_GE(succeeded, 1);
    // Holds only if requests really overlap, so it also proves that the test produced the race it
    // is about.
    EXPECT_GE(running, 1) << "one generation at a time";
    Response profile = rest("GET", "profiles?select=credits", &ana);
    // Refused requests must cost nothing, and successful ones exactly one credit each.
    EXPECT_EQ(profile.json()[0]["credits"], 6 - succeeded);
    // Every model call leaves a row, so a row beyond the successes would mean a call that ran
    // without payment.
    EXPECT_EQ(rest("GET", "generations?select=id", &ana).json().size(), static_cast<std::size_t>(succeeded))
        << "no model call that was not paid for";

    // One after the other, the rest of the balance buys exactly as many generations.
    int more = 0;
    // Twelve attempts are more than the credits left, so the balance has to reach zero and the
    // remaining attempts get 402. With 2 successes above, 4 more succeed here. A 429 is not
    // accepted, because nothing else is running now.
    for (int i = 0; i < 12; ++i) {
        const Response r = function("generate", ana, body({{"prompt", "beep"}}));
        more += r.status == 200;
        EXPECT_TRUE(r.status == 200 || r.status == 402) << r.body.toStdString();
    }
    EXPECT_EQ(succeeded + more, 6);
    profile = rest("GET", "profiles?select=credits,generations_this_month", &ana);
    EXPECT_EQ(profile.json()[0]["credits"], 0);
    // Counts the successes of both phases together, and none of the refused attempts.
    EXPECT_EQ(profile.json()[0]["generations_this_month"], 6);
    expectAlive("concurrent generations");
}

TEST_F(ServerHostile, EndedSessionsAreRefusedEverywhere)
{
    const TestUser before = ana;
    // Read first, so that an answer kept from before the sign-out would show.
    ASSERT_EQ(rest("GET", "profiles?select=credits", &before).status, 200);
    ASSERT_EQ(http.send("POST", server.url() + "/auth/v1/logout?scope=global", clientHeaders(server, &ana)).status,
              204);
    // The token worked a moment ago, so it is not its age that gets it refused. The server has to
    // check the session behind it, and REST, functions and realtime are each tried.
    EXPECT_EQ(rest("GET", "profiles?select=credits", &before).status, 401);
    EXPECT_EQ(function("generate", before, body({{"prompt", "beep"}})).status, 401);
    // The connection itself uses the public key and is allowed. The ended token travels in the
    // join payload, so the refusal is expected in the reply to the join.
    RealtimeSocket socket(server, server.anonKey());
    socket.send(Json::array({"1",
                             "1",
                             "realtime:profile_credits",
                             "phx_join",
                             {{"config", Json::object()}, {"access_token", before.accessToken.toStdString()}}}));
    const std::optional<Json> join = socket.next("phx_reply");
    ASSERT_TRUE(join.has_value());
    EXPECT_EQ((*join)[4]["status"], "error");

    // A password change ends the other sessions.
    const TestUser other = signUp(http, server, "cy@example.org");
    // Signing in again opens a second session for the same account, next to the one from the
    // sign-up.
    const Response second = http.send("POST",
                                      server.url() + "/auth/v1/token?grant_type=password",
                                      clientHeaders(server),
                                      body({{"email", "cy@example.org"}, {"password", "S3cret-pass"}}));
    TestUser elsewhere{other.id, QByteArray::fromStdString(second.json()["access_token"].get<std::string>()), {}, {}};
    // Shows that the second token works before the change, so the 401 below can only come from the
    // new password.
    ASSERT_EQ(rest("GET", "profiles?select=credits", &elsewhere).status, 200);
    ASSERT_EQ(http.send("PUT",
                        server.url() + "/auth/v1/user",
                        clientHeaders(server, &other),
                        body({{"password", "N3w-pass-word"}}))
                  .status,
              200);
    EXPECT_EQ(rest("GET", "profiles?select=credits", &elsewhere).status, 401);
    // The session that made the change stays signed in.
    EXPECT_EQ(rest("GET", "profiles?select=credits", &other).status, 200);
}

TEST_F(ServerHostile, AuthChecksAddressesLinksAndLimits)
{
    struct Address
    {
        const char* email;
        bool valid;
    };

    // One valid row guards against a server that refuses everything. The row with CR LF would add
    // a header to the outgoing mail if it were let through. In "\x01@" the escape ends at the @; a
    // hex digit in its place would be read as part of it.
    const Address addresses[] = {
        {"ok@example.org", true},
        {"a\x01@example.org", false},
        {"a@example.org\r\nBcc: x@example.org", false},
        {"@example.org", false},
        {"a@", false},
        {"a@localhost", false},
        {"a@.example.org", false},
        {"a@example..org", false},
        {"a@example.org.", false},
        {"a b@example.org", false},
    };
    for (const Address& a : addresses) {
        const Response r =
            http.send("POST", server.url() + "/auth/v1/recover", clientHeaders(server), body({{"email", a.email}}));
        if (a.valid) {
            // This address has no account, and the answer is still 200.
            EXPECT_EQ(r.status, 200) << a.email;
        } else {
            EXPECT_EQ(r.status, 400) << a.email;
            EXPECT_EQ(r.json().value("message", std::string()), "Unable to validate email address: invalid format")
                << a.email;
        }
    }

    // Recovery answers the same for a known and an unknown address, limits included.
    for (const char* email : {"ana@example.org", "nobody@example.org"}) {
        const Response first =
            http.send("POST", server.url() + "/auth/v1/recover", clientHeaders(server), body({{"email", email}}));
        const Response again =
            http.send("POST", server.url() + "/auth/v1/recover", clientHeaders(server), body({{"email", email}}));
        EXPECT_EQ(first.status, 200) << email;
        // If only known addresses were limited, the second answer would reveal which ones have an
        // account.
        EXPECT_EQ(again.status, 429) << email;
        EXPECT_EQ(again.json()["code"], "over_email_send_rate_limit") << email;
    }
}

TEST(ServerHostileAuth, LimitsAreKeptPerAddressAndLinksExpire)
{
    // These settings are given when the process starts, so the test runs its own server instead of
    // the fixture's: three sign-in attempts, links that last one second and no grace period for
    // reused refresh tokens.
    ServerProcess server(
        ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_SIGNIN_LIMIT"), QStringLiteral("3")},
                                   {QStringLiteral("STEPWRIGHT_LINK_EXPIRY_SECONDS"), QStringLiteral("1")},
                                   {QStringLiteral("STEPWRIGHT_REFRESH_REUSE_SECONDS"), QStringLiteral("0")}},
        true);
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    signUp(http, server, "bo@example.org");
    auto signIn = [&](const char* email, const char* password) {
        return http
            .send("POST",
                  server.url() + "/auth/v1/token?grant_type=password",
                  clientHeaders(server),
                  body({{"email", email}, {"password", password}}))
            .status;
    };
    // Five wrong passwords go past the limit of three whichever attempt the lock starts at, so
    // their statuses are not checked.
    for (int i = 0; i < 5; ++i) {
        signIn("ana@example.org", "wrong-password");
    }
    // The right password is refused as well. Bo signs in from the same machine straight
    // afterwards, which shows that the count belongs to the e-mail address and not to the client.
    EXPECT_EQ(signIn("ana@example.org", "S3cret-pass"), 429) << "ana's address is locked";
    EXPECT_EQ(signIn("bo@example.org", "S3cret-pass"), 200) << "bo's is not";

    // A refresh token is spent at once when there is no reuse window.
    auto refresh = [&](const std::string& token) {
        return http.send("POST",
                         server.url() + "/auth/v1/token?grant_type=refresh_token",
                         clientHeaders(server),
                         body({{"refresh_token", token}}));
    };
    EXPECT_EQ(refresh(ana.refreshToken).status, 200);
    // The same token as in the line before, which has just been exchanged.
    EXPECT_EQ(refresh(ana.refreshToken).json()["code"], "refresh_token_already_used");

    // A recovery link older than the expiry is refused as GoTrue refuses it.
    ASSERT_EQ(
        http.send("POST", server.url() + "/auth/v1/recover", clientHeaders(server), body({{"email", "bo@example.org"}}))
            .status,
        200);
    QDir mail(server.dataDir() + "/mail");
    // The server writes its mails as files. QDir::Time sorts the newest first, so the first entry
    // is the recovery mail just requested.
    const QFileInfoList files = mail.entryInfoList(QDir::Files, QDir::Time);
    ASSERT_FALSE(files.isEmpty());
    QFile file(files.first().filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const qsizetype at = text.indexOf("http://");
    const QString link = QString::fromUtf8(text.mid(at, text.indexOf('\n', at) - at));
    // The predicate is never true, so this waits the full 2.1 seconds, well past the one-second
    // life of the link.
    waitFor([] { return false; }, 2100);
    // The expected answer is itself a redirect. If the client followed it, the 303 and its
    // Location could not be checked.
    http.network().setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const Response expired = http.send("GET", link);
    EXPECT_EQ(expired.status, 303);
    EXPECT_TRUE(expired.header("location").contains("error_code=otp_expired"))
        << expired.header("location").toStdString();
}

TEST(ServerHostileRewards, FeedbackEarnsAtMostTheMonthsLimit)
{
    ServerProcess::Environment environment = scriptedProvider(
        R"({"responses": [{"mode": "generate", "match": "", "json": {"steps": [{"step": "Beep"}]}}]})");
    // Two rewards against three rounds of feedback, so the last round is the first over the limit.
    environment[QStringLiteral("STEPWRIGHT_FEEDBACK_REWARDS_PER_MONTH")] = QStringLiteral("2");
    ServerProcess server(environment, true);
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    auto post = [&](const char* name, const Json& json) {
        return http.send("POST", server.url() + "/functions/v1/" + name, clientHeaders(server, &ana), body(json))
            .json();
    };
    std::vector<Json> answers;
    // Each round generates anew, because a generation is rewarded only once. The balance goes 5,
    // 4, 5 in the first round and the same in the second; the third takes a credit and gives none
    // back, which leaves 4.
    for (int i = 0; i < 3; ++i) {
        const std::string id = post("generate", {{"prompt", "beep"}})["generationId"].get<std::string>();
        answers.push_back(post("submit-feedback",
                               {{"generationId", id},
                                {"feedback", "bad"},
                                {"feedbackCategory", "incomplete"},
                                {"feedbackNotes", "It should also beep a second time."}}));
    }
    // The default of -1 turns a missing field into a failed comparison instead of an exception.
    EXPECT_EQ(answers[0].value("creditsRemaining", -1), 5);
    EXPECT_EQ(answers[1].value("creditsRemaining", -1), 5);
    EXPECT_EQ(answers[2], (Json{{"success", true}})) << "over the month's limit";
    const Response profile = http.send(
        "GET", server.url() + "/rest/v1/profiles?select=credits,feedback_credits_earned", clientHeaders(server, &ana));
    EXPECT_EQ(profile.json()[0], (Json{{"credits", 4}, {"feedback_credits_earned", 2}}));
}

TEST(ServerHostileStart, AShortSecretIsRefusedAndFilesAreTheOwnersAlone)
{
    ServerProcess weak(ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_JWT_SECRET"), QStringLiteral("short")}},
                       true);
    // The server must refuse to start, and its message must name the required length; the secret
    // given here is five bytes long.
    EXPECT_FALSE(weak.error().empty());
    EXPECT_NE(weak.error().find("at least 32 bytes"), std::string::npos) << weak.error();

    // With confirmation switched on, the sign-up below sends a mail, so the mail folder holds a
    // file whose mode can be checked.
    ServerProcess server(ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_CONFIRM_EMAIL"), QStringLiteral("1")}},
                         true);
    HttpClient http;
    http.send("POST",
              server.url() + "/auth/v1/signup",
              clientHeaders(server),
              body({{"email", "ana@example.org"}, {"password", "S3cret-pass"}}));
    const QString dir = server.dataDir();

    // The word struct is needed because stat is also the name of the function called below.
    struct stat info
    {};

    ASSERT_EQ(::stat(dir.toLocal8Bit().constData(), &info), 0);
    // The mask drops the bits for the file type and keeps the permissions: 0700 lets the owner
    // alone list or enter the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    int files = 0;
    for (const QString& folder : {dir, dir + "/mail"}) {
        ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files)) {
            ASSERT_EQ(::stat(entry.filePath().toLocal8Bit().constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.fileName().toStdString();
            ++files;
        }
    }
    // Without a minimum, an empty folder would pass the loop with nothing checked.
    EXPECT_GE(files, 4) << "the database, its log and shared memory, the secret and a mail";
}

TEST_F(ServerHostile, RealtimeBoundsBindingsConnectionsAndMemory)
{
    Json changes = Json::array();
    // 101 bindings in one join have to be refused; the test of the client that does not read uses
    // 100.
    for (int i = 0; i < 101; ++i) {
        changes.push_back({{"event", "UPDATE"}, {"schema", "public"}, {"table", "profiles"}});
    }
    RealtimeSocket socket(server, server.anonKey());
    socket.send(Json::array({"1", "1", "realtime:many", "phx_join", {{"config", {{"postgres_changes", changes}}}}}));
    std::optional<Json> reply = socket.next("phx_reply");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)[4]["status"], "error");

    // Ten joins of as many empty bindings as a frame holds: refused, and the server hardly grows.
    const long long rest = server.residentKiB();
    // 330,000 items take 989,999 bytes: two for the first and three for each of the others with
    // its comma. Every "{}" would cost far more memory as a parsed object than as text.
    const std::string amplifying = R"(["1","1","realtime:x","phx_join",{"config":{"postgres_changes":[)" + [] {
        std::string items;
        for (int i = 0; i < 330000; ++i) {
            items += i ? ",{}" : "{}";
        }
        return items;
    }() + "]}}]";
    // All ten are sent before any reply is read, so the server may have several waiting at once.
    for (int i = 0; i < 10; ++i) {
        socket.socket().sendTextMessage(QString::fromStdString(amplifying));
    }
    for (int i = 0; i < 10; ++i) {
        reply = socket.next("phx_reply", 5000);
        ASSERT_TRUE(reply.has_value()) << "join " << i;
        EXPECT_EQ((*reply)[4]["status"], "error");
    }
    const long long grown = server.residentKiB() - rest;
    // The figure is printed even when the bound holds, so a slow rise can be seen before it fails
    // the test.
    std::fprintf(stderr, "[figures] resident growth after ten amplifying joins: %lld KiB\n", grown);
    if (kMemoryIsMeasured) {
        // Resident size is counted in KiB, so this bound is 200 MiB.
        EXPECT_LT(grown, 200 * 1024);
    }

    // At most 64 connections a key.
    std::vector<std::unique_ptr<RealtimeSocket>> sockets;
    int open = 0;
    for (int i = 0; i < 66; ++i) {
        // Kept in the vector so that each connection stays open while the next is tried.
        sockets.push_back(std::make_unique<RealtimeSocket>(server, server.anonKey()));
        open += sockets.back()->connected();
    }
    // The socket from the start of the test is still open and uses one of the 64 places, so 63 of
    // the 66 succeed.
    EXPECT_EQ(open, 63) << "64 with the first socket";
    expectAlive("realtime attacks");
}

/// A masked WebSocket text frame, as a client sends it.
QByteArray clientFrame(const QByteArray& text)
{
    QByteArray frame;
    // 0x81 marks a final frame that holds text.
    frame.append(char(0x81));
    // The top bit of this byte says that the payload is masked, as the protocol demands of
    // clients. Lengths below 126 fit in the other seven bits. Longer ones put 126 there and the
    // length in two bytes, high byte first: 300 becomes 0x01 0x2C. The eight-byte form is not
    // built, so the text must not exceed 65,535 bytes.
    if (text.size() < 126) {
        frame.append(char(0x80 | text.size()));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char((text.size() >> 8) & 0xFF));
        frame.append(char(text.size() & 0xFF));
    }
    const char mask[4] = {1, 2, 3, 4};
    frame.append(mask, 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // XOR with the repeating four-byte mask; the server applies the same step to get the text
        // back.
        frame.append(char(text[i] ^ mask[i % 4]));
    }
    return frame;
}

TEST_F(ServerHostile, ARealtimeClientThatDoesNotReadIsClosed)
{
    if (!kMemoryIsMeasured) {
        GTEST_SKIP() << "its deadlines are for the ordinary build; AddressSanitizer slows the server several times";
    }
    // A bare socket, because the handshake and the frames have to be written by hand on a
    // connection whose reading can be held back.
    QTcpSocket socket;
    socket.setReadBufferSize(4096); // what arrives stays in the system's buffers: this client does not read
    const QUrl url(server.url());
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write("GET /realtime/v1/websocket?apikey=" + server.anonKey()
                 + "&vsn=2.0.0 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray handshake;
    ASSERT_TRUE(waitFor(
        [&] {
            // Reading here is needed to see the handshake. After it the test reads nothing until
            // the flood has been measured.
            handshake += socket.read(4096);
            return handshake.contains("\r\n\r\n");
        },
        3000));
    ASSERT_TRUE(handshake.startsWith("HTTP/1.1 101"));
    // Joins with a hundred bindings each: every answer is several kilobytes that nobody reads.
    Json changes = Json::array();
    for (int i = 0; i < 100; ++i) {
        changes.push_back({{"event", "UPDATE"},
                           {"schema", "public"},
                           {"table", "profiles"},
                           {"filter", "id=eq." + std::to_string(i)}});
    }
    const QByteArray join = clientFrame(QByteArray::fromStdString(
        Json::array({"1", "1", "realtime:flood", "phx_join", {{"config", {{"postgres_changes", changes}}}}}).dump()));
    const long long before = server.residentKiB();
    // Stops early once the server has closed the connection, which is the outcome the test is
    // after.
    for (int i = 0; i < 3000 && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(join);
        if (i % 100 == 0) {
            // Lets the socket send what has piled up and notice a disconnect. Without these pauses
            // the frames would collect in this process instead of reaching the server. The wait is
            // capped at 200 ms because a server that has stopped reading would never let the
            // backlog shrink.
            waitFor([&] { return socket.bytesToWrite() < 1024 * 1024; }, 200);
        }
    }
    waitFor([] { return false; }, 1000);
    // Measured before the client reads again, while unread answers would still be held by the
    // server.
    const long long grown = server.residentKiB() - before;
    std::fprintf(stderr, "[figures] resident growth under a client that does not read: %lld KiB\n", grown);
    // Zero removes the limit on the buffer. The waiting data has to be drained, since a socket
    // with a full buffer stops reading and would not notice the close.
    socket.setReadBufferSize(0);
    EXPECT_TRUE(waitFor(
        [&] {
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000))
        << "the server closed the connection";
    if (kMemoryIsMeasured) {
        EXPECT_LT(grown, 64 * 1024);
    }
    expectAlive("a client that does not read");
}

TEST_F(ServerHostile, HeldHeadsDoNotShutOutANewClient)
{
    if (!kMemoryIsMeasured) {
        GTEST_SKIP() << "its deadlines are for the ordinary build; AddressSanitizer slows the server several times";
    }
    // More unfinished heads than the server has descriptors, held open.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    const QUrl url(server.url());
    for (int i = 0; i < 300; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(url.host(), static_cast<quint16>(url.port()));
        // Written before the connection is up: Qt keeps the bytes and sends them once connected.
        // The blank line is missing, so the server goes on waiting for the rest of the head. This
        // process needs over 300 descriptors of its own for these sockets.
        socket->write("GET /rest/v1/profiles HTTP/1.1\r\nHost: x\r\n");
        held.push_back(std::move(socket));
    }
    // Gives the connections time to open and then to sit idle, so the server can drop those that
    // never finish their head.
    waitFor([] { return false; }, 12000);
    QElapsedTimer clock;
    clock.start();
    // The request may take up to 10 seconds, longer than the 3 allowed below, so a slow server is
    // reported with its time and not just as a failed request.
    const Response r =
        http.send("GET", server.url() + "/rest/v1/profiles?select=credits", clientHeaders(server, &ana), {}, 10000);
    const qint64 ms = clock.elapsed();
    std::fprintf(stderr, "[figures] answer after 300 held heads idle for 12 s: %lld ms\n", static_cast<long long>(ms));
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(ms, 3000);
    // Closes the held connections first, so the last check sees the server without that load.
    held.clear();
    expectAlive("held heads");
}

TEST_F(ServerHostile, MemoryStaysFlatOverManyRequests)
{
    if (!kMemoryIsMeasured) {
        GTEST_SKIP() << "resident memory means nothing under AddressSanitizer";
    }
    const long long atRest = server.residentKiB();
    for (int i = 0; i < 10000; ++i) {
        const Response r = rest("GET", "profiles?select=credits", &ana);
        if (r.status != 200) {
            // FAIL leaves the test at the first bad answer; otherwise a dead server would be
            // reported up to 10,000 times.
            FAIL() << "request " << i << ": " << r.status;
        }
    }
    const long long after = server.residentKiB();
    std::fprintf(stderr, "[figures] resident memory at rest %lld KiB, after 10,000 requests %lld KiB\n", atRest, after);
    // 64 MiB over 10,000 requests is about 6.5 KiB each, so even a small leak in each request
    // shows, while caches that fill once have room.
    EXPECT_LT(after - atRest, 64 * 1024);
}

} // namespace
} // namespace sw::test
