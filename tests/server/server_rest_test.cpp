/*
 * Drives the server from outside through its REST, auth and functions endpoints and checks status
 * codes, error codes and stored data. The ServerRest fixture gives each test a new server with two
 * users, ana and bo, and many checks pit one user against the other's rows. The ServerEdges tests
 * set up what the fixture does not: a short token lifetime, raw sockets and command-line runs on a
 * prepared database. Attempts that must have no effect are followed by a read of the data.
 */
#include "server_support.h"

#include <QTcpSocket>

#include <sqlite3.h>

namespace sw::test {
namespace {

class ServerRest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ana = signUp(http, server, "ana@example.org");
        bo = signUp(http, server, "bo@example.org");
        // A fatal failure in SetUp keeps the test body from running, so the tests may rely on both
        // ids being set.
        ASSERT_FALSE(ana.id.empty());
        ASSERT_FALSE(bo.id.empty());
    }

    // The path is relative to /rest/v1/ and carries its own query string. A null user stands for a
    // request with the API key alone. A null json sends an empty body, whereas an empty JSON
    // object is not null and is still sent.
    Response rest(const QByteArray& method,
                  const QString& path,
                  const TestUser* user,
                  const Json& json = nullptr,
                  std::map<QByteArray, QByteArray> headers = {})
    {
        return http.send(method,
                         server.url() + "/rest/v1/" + path,
                         clientHeaders(server, user, std::move(headers)),
                         json.is_null() ? QByteArray() : body(json));
    }

    // Returns the new row's id, or an empty string when the server answers with an error object
    // that has no id. Prefer asks for the row back, and Accept asks for it as an object instead of
    // a one-element array, which lets value read the id directly. The status check is an EXPECT
    // because a fatal ASSERT cannot be used in a function that returns a value.
    std::string addProject(const TestUser& user, const std::string& name)
    {
        const Response r = rest("POST",
                                "user_projects?select=*",
                                &user,
                                {{"user_id", user.id},
                                 {"name", name},
                                 {"schema_json", {{"version", 2}, {"tables", Json::array()}}},
                                 {"table_count", 0},
                                 {"field_count", 0}},
                                {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
        EXPECT_EQ(r.status, 201) << r.body.toStdString();
        return r.json().value("id", std::string());
    }

    // Members are destroyed in reverse order, so the HTTP client goes before the server it talks
    // to.
    ServerProcess server;
    HttpClient http;
    TestUser ana;
    TestUser bo;
};

TEST_F(ServerRest, ReadsFiltersOrdersAndLimitsLikePostgrest)
{
    const std::string first = addProject(ana, "First");
    const std::string second = addProject(ana, "Second");
    Response r = rest("GET",
                      "user_projects?select=id,name&user_id=eq." + QString::fromStdString(ana.id)
                          + "&order=created_at.desc.nullslast&limit=1",
                      &ana);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json(), (Json::array({{{"id", second}, {"name", "Second"}}})));
    // The range gives the first and last row index, here 0 and 0 for one row, and a star in place
    // of a total count.
    EXPECT_EQ(r.header("content-range"), "0-0/*");

    r = rest("GET",
             "profiles?select=*&id=eq." + QString::fromStdString(ana.id),
             &ana,
             nullptr,
             {{"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["credits"], 5);
    EXPECT_EQ(r.json()["plan"], "free");
    EXPECT_EQ(r.json()["generations_limit"], 5);
    EXPECT_EQ(r.json()["locale"], "en");
    EXPECT_EQ(r.json()["has_purchased"], false);

    // Each request carries the single-object Accept header. The two rows of the second case are
    // First and Second from above; none and two fail alike, since only exactly one row fits.
    const struct
    {
        const char* label;
        QString path;
        int status;
        const char* code;
    } errors[] = {
        {"no row under the single-object header", "user_projects?id=eq.nothing", 406, "PGRST116"},
        {"two rows under the single-object header", "user_projects?select=*", 406, "PGRST116"},
        {"an unknown table", "payments?select=*", 404, "PGRST205"},
        {"an unknown column", "profiles?select=password", 400, "42703"},
        {"an unknown operator", "profiles?id=like.x", 400, "PGRST100"},
        {"a bad order", "profiles?order=id.sideways", 400, "PGRST100"},
        {"another schema", "profiles?select=*", 406, "PGRST106"},
    };

    for (const auto& e : errors) {
        std::map<QByteArray, QByteArray> headers = {{"Accept", "application/vnd.pgrst.object+json"}};
        // Compares text, as == on two const char pointers would compare addresses.
        if (std::string_view(e.code) == "PGRST106") {
            headers["Accept-Profile"] = "auth";
        }
        r = rest("GET", e.path, &ana, nullptr, headers);
        EXPECT_EQ(r.status, e.status) << e.label << ": " << r.body.toStdString();
        EXPECT_EQ(r.json().value("code", Json()), e.code) << e.label;
        EXPECT_TRUE(r.json().contains("details") && r.json().contains("hint")) << e.label;
    }
    (void)first;
}

TEST_F(ServerRest, EveryUserReachesOnlyTheirOwnRows)
{
    const std::string anaProject = addProject(ana, "Ana's");
    const QString anaId = QString::fromStdString(ana.id);
    const QString project = QString::fromStdString(anaProject);
    const TestUser* anonymous = nullptr;

    struct Case
    {
        const char* label;
        const TestUser* who;
        QByteArray method;
        QString path;
        Json json;
        int status;
    };

    // The statuses tell three situations apart. Another user's rows are invisible, so reads give
    // 200 with an empty list, and updates or deletes match no row and give 204. Giving a row to
    // another owner, writing protected profile columns or deleting the profile gives 403. Writes
    // with the key alone give 401. The cases share one project and run in order, so one that got
    // through could spoil later checks.
    const Case cases[] = {
        {"bo reads ana's profile", &bo, "GET", "profiles?id=eq." + anaId, nullptr, 200},
        {"bo reads ana's projects", &bo, "GET", "user_projects?user_id=eq." + anaId, nullptr, 200},
        {"bo renames ana's project", &bo, "PATCH", "user_projects?id=eq." + project, {{"name", "mine"}}, 204},
        {"bo deletes ana's project", &bo, "DELETE", "user_projects?id=eq." + project, nullptr, 204},
        {"bo writes ana's locale", &bo, "PATCH", "profiles?id=eq." + anaId, {{"locale", "es"}}, 204},
        {"bo inserts a project for ana",
         &bo,
         "POST",
         "user_projects",
         {{"user_id", ana.id}, {"name", "x"}, {"schema_json", Json::object()}},
         403},
        {"bo inserts a generation for ana", &bo, "POST", "generations", {{"user_id", ana.id}, {"prompt", "x"}}, 403},
        {"the key alone reads profiles", anonymous, "GET", "profiles?select=*", nullptr, 200},
        {"the key alone reads projects", anonymous, "GET", "user_projects?select=*", nullptr, 200},
        {"the key alone updates", anonymous, "PATCH", "profiles?id=eq." + anaId, {{"locale", "es"}}, 401},
        {"the key alone deletes", anonymous, "DELETE", "user_projects?id=eq." + project, nullptr, 401},
        {"the key alone inserts", anonymous, "POST", "user_projects", {{"user_id", ana.id}, {"name", "x"}}, 401},
        {"ana raises her credits", &ana, "PATCH", "profiles?id=eq." + anaId, {{"credits", 1000}}, 403},
        {"ana changes her plan", &ana, "PATCH", "profiles?id=eq." + anaId, {{"plan", "team"}}, 403},
        {"ana raises her limit", &ana, "PATCH", "profiles?id=eq." + anaId, {{"generations_limit", 99}}, 403},
        {"ana marks a purchase", &ana, "PATCH", "profiles?id=eq." + anaId, {{"has_purchased", true}}, 403},
        {"ana raises her rewards", &ana, "PATCH", "profiles?id=eq." + anaId, {{"pending_feedback_rewards", 3}}, 403},
        {"ana raises what she earned", &ana, "PATCH", "profiles?id=eq." + anaId, {{"feedback_credits_earned", 3}}, 403},
        {"ana moves her project to bo", &ana, "PATCH", "user_projects?id=eq." + project, {{"user_id", bo.id}}, 403},
        {"ana deletes her profile", &ana, "DELETE", "profiles?id=eq." + anaId, nullptr, 403},
    };
    for (const Case& c : cases) {
        const Response r = rest(c.method, c.path, c.who, c.json);
        EXPECT_EQ(r.status, c.status) << c.label << ": " << r.body.toStdString();
        if (c.method == "GET") {
            EXPECT_EQ(r.json(), Json::array()) << c.label;
        }
    }
    // Nothing of ana's changed.
    const Response profile =
        rest("GET", "profiles?id=eq." + anaId, &ana, nullptr, {{"Accept", "application/vnd.pgrst.object+json"}});
    // The 204 answers above look like success, so the stored values have to prove that credits
    // 1000, locale es and plan team were not taken.
    EXPECT_EQ(profile.json()["credits"], 5);
    EXPECT_EQ(profile.json()["locale"], "en");
    EXPECT_EQ(profile.json()["plan"], "free");
    // Exactly one row with its old name rules out the rename, the delete and the inserts made in
    // ana's name.
    const Response projects = rest("GET", "user_projects?select=name", &ana);
    EXPECT_EQ(projects.json(), (Json::array({{{"name", "Ana's"}}})));

    // What the app does with its own rows is allowed.
    EXPECT_EQ(rest("PATCH", "profiles?id=eq." + anaId, &ana, {{"pending_feedback_rewards", 0}}).status, 204);
    EXPECT_EQ(rest("PATCH", "user_projects?id=eq." + project, &ana, {{"name", "Renamed"}}).status, 204);
    EXPECT_EQ(rest("DELETE", "user_projects?id=eq." + project, &ana).status, 204);
    EXPECT_EQ(rest("GET", "user_projects?select=*", &ana).json(), Json::array());
}

TEST_F(ServerRest, AFourthProjectIsRefusedByTheServer)
{
    for (const char* name : {"One", "Two", "Three"}) {
        addProject(ana, name);
    }
    // Sent through rest, because addProject would report anything but 201 as a failure.
    const Response fourth =
        rest("POST", "user_projects", &ana, {{"user_id", ana.id}, {"name", "Four"}, {"schema_json", Json::object()}});
    EXPECT_EQ(fourth.status, 400);
    EXPECT_EQ(fourth.json()["message"], "Maximum 3 projects allowed.");
    EXPECT_FALSE(addProject(bo, "Bo's first").empty()) << "the limit is per user";
}

TEST_F(ServerRest, ProceduresActOnlyForTheCaller)
{
    const QString anaId = QString::fromStdString(ana.id);
    Response r = rest("POST", "rpc/update_profile_locale", &ana, {{"p_locale", "es"}});
    EXPECT_EQ(r.status, 204);
    // No id filter is given, yet one row comes back: reads are narrowed to the caller's own
    // profile.
    EXPECT_EQ(rest("GET", "profiles?select=locale", &ana).json(), (Json::array({{{"locale", "es"}}})));

    // The user id argument must be the caller's own. bo is signed in but names ana, hence 403,
    // while the call without a user gets 401.
    EXPECT_EQ(rest("POST", "rpc/export_user_data", &bo, {{"p_user_id", ana.id}}).status, 403);
    EXPECT_EQ(rest("POST", "rpc/delete_user_account", &bo, {{"p_user_id", ana.id}}).status, 403);
    EXPECT_EQ(rest("POST", "rpc/update_profile_locale", nullptr, {{"p_locale", "es"}}).status, 401);
    r = rest("POST", "rpc/no_such_function", &ana, {{"a", "b"}});
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.json()["code"], "PGRST202");
    // The function exists, but the argument name does not fit, and the answer is 404 just as for
    // an unknown function.
    r = rest("POST", "rpc/update_profile_locale", &ana, {{"p_language", "es"}});
    EXPECT_EQ(r.status, 404);

    addProject(ana, "Kept in the export");
    r = rest("POST", "rpc/export_user_data", &ana, {{"p_user_id", ana.id}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json()["profile"]["id"], ana.id);
    EXPECT_EQ(r.json()["projects"][0]["name"], "Kept in the export");
    EXPECT_TRUE(r.json()["generations"].is_array());

    // Deleting comes last, because it ends the session that the calls above depend on.
    EXPECT_EQ(rest("POST", "rpc/delete_user_account", &ana, {{"p_user_id", ana.id}}).status, 204);
    EXPECT_EQ(rest("GET", "profiles?select=*", &ana).status, 401) << "the session ended with the account";
    const Response signIn = http.send("POST",
                                      server.url() + "/auth/v1/token?grant_type=password",
                                      clientHeaders(server),
                                      body({{"email", "ana@example.org"}, {"password", "S3cret-pass"}}));
    EXPECT_EQ(signIn.status, 400) << "the account is gone";
    EXPECT_EQ(http.send("GET", server.url() + "/auth/v1/user", clientHeaders(server, &ana)).status, 403);
    EXPECT_EQ(rest("GET", "profiles?select=id", &bo).json().size(), 1u) << "bo is untouched";
}

TEST_F(ServerRest, HostileRequestsGetClearErrorsAndChangeNothing)
{
    const QString anaId = QString::fromStdString(ana.id);
    // Builds a token with an empty signature: header and claims as unpadded base64url JSON, each
    // followed by a dot, with nothing after the second one.
    const auto forge = [](const Json& header, const Json& claims) {
        auto part = [](const Json& j) {
            return QByteArray::fromStdString(j.dump()).toBase64(QByteArray::Base64UrlEncoding
                                                                | QByteArray::OmitTrailingEquals);
        };
        return part(header) + "." + part(claims) + ".";
    };
    // The expiry lies far in the future, so it cannot be the reason for the refusal.
    const Json claims = {{"sub", ana.id}, {"role", "authenticated"}, {"exp", 4102444800}, {"session_id", "x"}};
    // Takes bo's real token and puts ana's id in sub, keeping header and signature as they were.
    // The signature covers the old payload and no longer fits; a server that skipped that check
    // would take bo for ana.
    const QByteArray tampered = [&] {
        QList<QByteArray> parts = bo.accessToken.split('.');
        const Json boClaims =
            Json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString());
        Json changed = boClaims;
        changed["sub"] = ana.id;
        parts[1] = QByteArray::fromStdString(changed.dump())
                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        return parts.join('.');
    }();

    const struct
    {
        const char* label;
        QByteArray token;
    } tokens[] = {
        {"alg none", forge({{"alg", "none"}, {"typ", "JWT"}}, claims)},
        {"a changed payload", tampered},
        {"garbage", "a.b.c"},
        {"not a token", "hello"},
    };

    // The API key is valid in each request, which leaves the bearer token as the cause of the 401.
    // These tokens get PGRST301, while one that has merely expired gets PGRST303, as ServerEdges
    // checks.
    for (const auto& t : tokens) {
        const Response r = http.send("GET",
                                     server.url() + "/rest/v1/profiles?select=*",
                                     {{"apikey", server.anonKey()}, {"Authorization", "Bearer " + t.token}});
        EXPECT_EQ(r.status, 401) << t.label;
        EXPECT_EQ(r.json()["code"], "PGRST301") << t.label;
    }
    const Response noKey = http.send("GET", server.url() + "/rest/v1/profiles");
    EXPECT_EQ(noKey.status, 401);
    EXPECT_EQ(noKey.json()["message"], "No API key found in request");
    const Response badKey = http.send("GET", server.url() + "/rest/v1/profiles", {{"apikey", "nonsense"}});
    EXPECT_EQ(badKey.json()["message"], "Invalid API key");
    EXPECT_EQ(http.send("GET", server.url() + "/nowhere", clientHeaders(server)).status, 404);

    // Bodies are raw bytes here, since rest takes a Json value and could not send malformed text.
    // SQL in a body's value or column name is refused with 400. In a filter the quote is ordinary
    // text that equals no id, so the answer is 200 with an empty list; read as SQL, the OR part
    // would have matched ana's row.
    const struct
    {
        const char* label;
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
    } bodies[] = {
        {"malformed JSON", "PATCH", "profiles?id=eq." + anaId, "{\"locale\": ", 400},
        {"a list where an object goes", "PATCH", "profiles?id=eq." + anaId, "[1,2]", 400},
        {"a number as text", "PATCH", "profiles?id=eq." + anaId, "{\"locale\": 7}", 400},
        {"SQL in a value", "PATCH", "profiles?id=eq." + anaId, "{\"locale\": \"en'; DROP TABLE profiles; --\"}", 400},
        {"SQL in a column", "PATCH", "profiles?id=eq." + anaId, "{\"locale = 'x'; --\": \"es\"}", 400},
        {"SQL in a filter", "GET", "profiles?id=eq.x'%20OR%20'1'='1", {}, 200},
        {"a text where a number goes",
         "POST",
         "user_projects",
         "{\"name\": \"x\", \"schema_json\": {}, \"table_count\": \"many\"}",
         400},
    };

    for (const auto& b : bodies) {
        const Response r =
            http.send(b.method, server.url() + "/rest/v1/" + b.path, clientHeaders(server, &ana), b.body);
        EXPECT_EQ(r.status, b.status) << b.label << ": " << r.body.toStdString();
        if (b.method == "GET") {
            EXPECT_EQ(r.json(), Json::array()) << b.label;
        }
    }
    // Quotes, a semicolon, SQL comment marks and a character outside the 16-bit range must come
    // back unchanged. No user_id is sent, and the insert is still accepted.
    const Response unicode = rest("POST",
                                  "user_projects?select=name",
                                  &ana,
                                  {{"name", "Año 𝄞 \"quoted\" ' -- ;"}, {"schema_json", {{"version", 2}}}},
                                  {{"Prefer", "return=representation"}});
    EXPECT_EQ(unicode.status, 201);
    EXPECT_EQ(unicode.json(), (Json::array({{{"name", "Año 𝄞 \"quoted\" ' -- ;"}}})));
    const Response profile = rest("GET", "profiles?select=locale", &ana);
    EXPECT_EQ(profile.json(), (Json::array({{{"locale", "en"}}})));

    // A body over 32 MB is refused before it is read, and the server stays up.
    const Response huge = http.send("POST",
                                    server.url() + "/rest/v1/user_projects",
                                    clientHeaders(server, &ana),
                                    QByteArray(33 * 1024 * 1024, ' '));
    // The connection may be closed while the client is still sending its 33 MB, and the client
    // then sees a network error in place of the 413. Either counts as a refusal.
    EXPECT_TRUE(huge.status == 413 || huge.error != QNetworkReply::NoError) << huge.status;
    EXPECT_EQ(rest("GET", "profiles?select=locale", &ana).status, 200);
    EXPECT_TRUE(server.running());
}

} // namespace
} // namespace sw::test

namespace sw::test {
namespace {

TEST(ServerEdges, ExpiredTokensAndHalfRequests)
{
    ServerProcess server(ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_JWT_EXPIRY"), QStringLiteral("1")}});
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    // The condition never holds, so this waits out the full 2100 ms. That is over twice the
    // lifetime, which leaves room for expiry being counted in whole seconds.
    waitFor([] { return false; }, 2100);
    const Response expired = http.send("GET", server.url() + "/rest/v1/profiles?select=*", clientHeaders(server, &ana));
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.json()["code"], "PGRST303");
    EXPECT_TRUE(expired.header("www-authenticate").contains("JWT expired"));
    const Response function = http.send(
        "POST", server.url() + "/functions/v1/generate", clientHeaders(server, &ana), body({{"prompt", "x"}}));
    // This endpoint reports errors in its own shape, with a numeric code. The outer parentheses
    // are needed because the macro would otherwise split its arguments at the commas inside the
    // braces.
    EXPECT_EQ(function.json(), (Json{{"code", 401}, {"message", "Invalid JWT"}}));

    // A client that promises a body and leaves halfway, and one that sends a head without end.
    for (const QByteArray& partial :
         {QByteArray("POST /rest/v1/user_projects HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n{\"na"),
          QByteArray("GET /rest/v1/profiles HTTP/1.1\r\nHost: x\r\napikey: ")}) {
        // The first request promises 1000 bytes of body and delivers 4; the second stops inside a
        // header line, so its head has no closing blank line.
        QTcpSocket socket;
        socket.connectToHost(QUrl(server.url()).host(), static_cast<quint16>(QUrl(server.url()).port()));
        ASSERT_TRUE(socket.waitForConnected(3000));
        socket.write(partial);
        // abort drops whatever is still in the write buffer, so the bytes must be handed over
        // before it.
        socket.waitForBytesWritten(1000);
        socket.abort();
    }
    // Garbage instead of HTTP gets a 400 and the connection closes.
    QTcpSocket garbage;
    garbage.connectToHost(QUrl(server.url()).host(), static_cast<quint16>(QUrl(server.url()).port()));
    ASSERT_TRUE(garbage.waitForConnected(3000));
    garbage.write("\x16\x03\x01 not http at all\r\n\r\n");
    // Ends on an answer or on a closed connection, so a server that hangs up early does not cost
    // the full wait; bytes that have arrived can still be read after the close.
    ASSERT_TRUE(
        waitFor([&] { return garbage.bytesAvailable() > 0 || garbage.state() != QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(garbage.readAll().startsWith("HTTP/1.1 400"));
    EXPECT_TRUE(server.running());
    EXPECT_EQ(http.send("GET", server.url() + "/auth/v1/health", clientHeaders(server)).status, 200);
}

// Runs the real binary twice on one data directory. Between the runs the test sets SQLite's
// user_version to 99 by hand, and the second run must stop with an error and leave that number as
// it is.
TEST(ServerEdges, ADatabaseOfANewerVersionIsRefusedUntouched)
{
    QTemporaryDir dir;
    // Returns exit code and standard error. Each call starts a new process on the same temporary
    // directory, so the second run meets the database file prepared after the first.
    auto run = [&] {
        QProcess p;
        p.start(QStringLiteral(STEPWRIGHT_SERVER_BINARY),
                {QStringLiteral("set-plan"),
                 QStringLiteral("nobody@example.org"),
                 QStringLiteral("pro"),
                 QStringLiteral("--data-dir"),
                 dir.path()});
        p.waitForFinished(10000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
    };
    // This failure is expected: the unknown address shows that the command got as far as looking
    // up the account, so a different error in the second run comes from the version.
    EXPECT_EQ(run().second.trimmed(),
              QStringLiteral("stepwright-server: no account with the address nobody@example.org"));
    const QString file = dir.filePath(QStringLiteral("stepwright.sqlite3"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const auto [code, message] = run();
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(message.contains(QStringLiteral("has schema version 99, newer than this program knows")))
        << message.toStdString();
    // Opened afresh to read what is stored. The number would differ if the refused run had stamped
    // the file with its own version.
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    sqlite3_step(statement);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 99);
    // The statement must be finalized first, as sqlite3_close refuses while one is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

} // namespace
} // namespace sw::test
