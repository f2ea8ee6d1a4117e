/*
 * Drives the Supabase client against a live local server, from sign-up through stored sessions,
 * queries, procedures and token refresh to realtime changes. Coroutines go through run, which
 * waits for the result and lets a SupabaseError reach the test. Fixture tests share one file store
 * between the clients they create, which is how a second process or a restart is imitated.
 * Expected failures are checked either as text through errorText or in a try block whose
 * ADD_FAILURE is reached only when nothing was thrown.
 */
#include "../support/run.h"
#include "../support/server_process.h"
#include "supabase/coroutine_run.h"
#include "supabase/realtime_client.h"
#include "supabase/supabase_client.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <exception>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <type_traits>

namespace sw::supabase {
namespace {

using test::ServerProcess;

using test::run;

// Runs a task that is expected to fail and returns the message. Success gives an empty string, so
// comparing with the expected text fails in that case too. Other exception types pass through to
// the test.
std::string errorText(QCoro::Task<Session> task)
{
    try {
        run(std::move(task));
    } catch (const SupabaseError& e) {
        return e.what();
    }
    return {};
}

// GoogleTest builds a new fixture for each test, so every test has its own server and can sign up
// the same address again.
class SupabaseClientTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running against a server that did not start.
    void SetUp() override { ASSERT_EQ(server.error(), ""); }

    // Each call gives a separate client with no session in memory. Only the store is shared, so a
    // session passes from one client to another through its file.
    std::unique_ptr<SupabaseClient> client()
    {
        return std::make_unique<SupabaseClient>(server.url(), QString::fromUtf8(server.anonKey()), store);
    }

    // The high sign-in limit keeps rate limiting out of these tests; the test with a limit of 3
    // covers it.
    ServerProcess server{
        ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_SIGNIN_LIMIT"), QStringLiteral("1000")}}, true};
    // Must stay declared before the store, whose initializer asks this folder for its path.
    // Members are destroyed in reverse, so the fixture lets go of the store before the folder is
    // deleted.
    QTemporaryDir secrets;
    std::shared_ptr<FileSecretStore> store =
        std::make_shared<FileSecretStore>(secrets.filePath(QStringLiteral("sessions")));
};

TEST_F(SupabaseClientTest, SignsUpInAndOutAndKeepsTheSessionForTheNextStart)
{
    auto app = client();
    std::vector<AuthEvent> events;
    QObject::connect(
        app.get(), &SupabaseClient::authStateChanged, [&](const AuthState& s) { events.push_back(s.event); });
    const Json answer =
        run(app->signUp("ana@example.org", "S3cret-pass", {{"terms_accepted_at", "2026-03-01T09:15:00.000Z"}}));
    EXPECT_TRUE(answer.contains("access_token"));
    ASSERT_TRUE(app->currentSession());
    EXPECT_EQ(app->currentSession()->email(), "ana@example.org");
    // Compares the whole list, so a second event during sign-up would fail as well.
    EXPECT_EQ(events, std::vector<AuthEvent>{AuthEvent::signedIn});

    // The session file is the owner's alone, under the key the official clients use (with the port).
    const QString path = store->pathOf(app->storageKey());
    EXPECT_TRUE(app->storageKey().starts_with("sb-127-")) << app->storageKey();

    // The keyword is needed because a function named stat exists beside the type.
    struct stat info
    {};

    ASSERT_EQ(stat(path.toUtf8().constData(), &info), 0);
    // st_mode also holds the file type, so a regular file reads 0100600; the mask leaves 0600,
    // read and write for the owner.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second instance (the command line, the next start) restores it.
    auto next = client();
    // This client never signed in, so the session can only come from the file. The event it
    // reports is therefore the initial session and not a sign-in.
    run(next->restoreSession());
    ASSERT_TRUE(next->currentSession());
    EXPECT_EQ(next->currentSession()->userId(), app->currentSession()->userId());
    EXPECT_EQ(next->authState().event, AuthEvent::initialSession);

    run(app->signOut());
    EXPECT_FALSE(app->currentSession());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(events.back(), AuthEvent::signedOut);
}

TEST_F(SupabaseClientTest, FailuresCarryMessageStatusAndCode)
{
    auto app = client();
    // The account has to exist first, so that the wrong password is the only thing wrong with the
    // sign-in below.
    run(app->signUp("ana@example.org", "S3cret-pass", Json::object()));
    EXPECT_EQ(errorText(app->signInWithPassword("ana@example.org", "wrong-pass")),
              "Invalid login credentials (status 400, code invalid_credentials)");
    try {
        run(app->signUp("ana@example.org", "S3cret-pass", Json::object()));
        ADD_FAILURE() << "signed up twice";
    } catch (const SupabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("already registered"), std::string::npos) << e.what();
        EXPECT_EQ(e.status(), 422);
    }
    // Nothing listening: a network failure, status 0.
    SupabaseClient nowhere(QStringLiteral("http://127.0.0.1:9"), QString::fromUtf8(server.anonKey()), nullptr);
    try {
        run(nowhere.signInWithPassword("ana@example.org", "S3cret-pass"));
        ADD_FAILURE() << "reached a closed port";
    } catch (const SupabaseError& e) {
        EXPECT_TRUE(e.isNetwork());
    }
}

TEST(SupabaseClientConfirming, UnconfirmedAddressesRecoveryAndRateLimits)
{
    // Starts its own server because these settings would break the fixture's tests: sign-up gives
    // no session, and the fourth sign-in attempt is refused. The mail interval of 0 lets the
    // recovery request follow the sign-up without a pause.
    ServerProcess server{
        ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_CONFIRM_EMAIL"), QStringLiteral("1")},
                                   {QStringLiteral("STEPWRIGHT_SIGNIN_LIMIT"), QStringLiteral("3")},
                                   {QStringLiteral("STEPWRIGHT_MAIL_INTERVAL_SECONDS"), QStringLiteral("0")}},
        true};
    ASSERT_EQ(server.error(), "");
    QTemporaryDir secrets;
    SupabaseClient app(server.url(),
                       QString::fromUtf8(server.anonKey()),
                       std::make_shared<FileSecretStore>(secrets.filePath(QStringLiteral("sessions"))));

    // Confirmation needed: a user comes back, no session.
    const Json answer = run(app.signUp("ana@example.org", "S3cret-pass", {{"full_name", "Ana"}}));
    EXPECT_FALSE(answer.contains("access_token"));
    EXPECT_EQ(answer.value("email", ""), "ana@example.org");
    EXPECT_FALSE(app.currentSession());
    // The password is right, so the refusal comes from the missing confirmation alone.
    EXPECT_EQ(errorText(app.signInWithPassword("ana@example.org", "S3cret-pass")),
              "Email not confirmed (status 400, code email_not_confirmed)");

    // Recovery: a message with a link back to where the application asked.
    run(app.resetPasswordForEmail("ana@example.org", QStringLiteral("http://127.0.0.1:1/reset")));
    // The server leaves its mail as files in its data folder. All of them are joined, so the
    // checks depend neither on file names nor on which message came first.
    QDir mail(server.dataDir() + QStringLiteral("/mail"));
    QByteArray messages;
    for (const QString& name : mail.entryList(QDir::Files)) {
        QFile file(mail.filePath(name));
        file.open(QIODevice::ReadOnly);
        messages += file.readAll();
    }
    // Stops after http, so the check holds however the rest of the address is escaped in the link.
    EXPECT_TRUE(messages.contains("redirect_to=http")) << messages.toStdString();
    EXPECT_TRUE(messages.contains("type=recovery")) << messages.toStdString();

    // The fourth attempt within the window is refused, in words the sign-in screen recognises.
    std::string refused;
    // The sign-in above may already count as an attempt. If it does, the third pass is refused,
    // otherwise the fourth; four passes cover both, and the loop stops at the first 429.
    for (int i = 0; i < 4 && refused.find("429") == std::string::npos; ++i) {
        refused = errorText(app.signInWithPassword("ana@example.org", "wrong-pass"));
    }
    EXPECT_NE(refused.find("429"), std::string::npos) << refused;
    EXPECT_NE(refused.find("rate_limit"), std::string::npos) << refused;
}

TEST_F(SupabaseClientTest, RestProceduresAndFunctions)
{
    auto app = client();
    run(app->signUp("ana@example.org", "S3cret-pass", Json::object()));
    const std::string id = app->currentSession()->userId();
    // single() makes the answer one object instead of an array, so its columns can be read
    // directly. The test inserts no profile: the row exists once the user has signed up.
    const Json profile = run(app->from("profiles").select("*").eq("id", id).single().execute());
    EXPECT_EQ(profile["credits"], 5);

    // Asking for the row back with select and single yields the id that the update below filters
    // on.
    const Json project = run(app->from("user_projects")
                                 .insert({{"user_id", id}, {"name", "Invoices"}, {"schema_json", {{"version", 2}}}})
                                 .select("*")
                                 .single()
                                 .execute());
    EXPECT_EQ(project["name"], "Invoices");
    run(app->from("user_projects").update({{"name", "Billing"}}).eq("id", project["id"].get<std::string>()).execute());
    const Json list =
        run(app->from("user_projects").select("name").eq("user_id", id).order("created_at", false).limit(10).execute());
    // The outermost braces are the array's list, the next pair the row and the innermost a name
    // with its value. The row holds only the name because only that column was selected.
    EXPECT_EQ(list, (Json::array({{{"name", "Billing"}}})));
    try {
        run(app->from("user_projects").select("*").eq("id", "none").single().execute());
        ADD_FAILURE() << "no row is not one row";
    } catch (const SupabaseError& e) {
        // PGRST116 is PostgREST's code for a single-object request that did not match exactly one
        // row; here it matched none.
        EXPECT_EQ(e.code(), "PGRST116");
        EXPECT_EQ(e.status(), 406);
    }
    // The procedure returns nothing, which arrives as JSON null. Its effect is read back through a
    // second procedure.
    EXPECT_TRUE(run(app->rpc("update_profile_locale", {{"p_locale", "es"}})).is_null());
    EXPECT_EQ(run(app->rpc("export_user_data", {{"p_user_id", id}}))["profile"]["locale"], "es");

    try {
        run(app->invoke("generate", {{"prompt", "x"}, {"mode", "dream"}}));
        ADD_FAILURE() << "an unknown mode";
    } catch (const SupabaseError& e) {
        EXPECT_EQ(e.status(), 422);
        EXPECT_NE(e.body().find("Unknown mode"), std::string::npos);
    }
}

TEST_F(SupabaseClientTest, RefreshesBeforeExpiryAndPicksUpTokensAnotherProcessRotated)
{
    // The short token life needs a server of its own. The account is created there too, since the
    // fixture's server keeps separate users.
    ServerProcess shortLived(
        ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_JWT_EXPIRY"), QStringLiteral("30")}}, true);
    SupabaseClient app(shortLived.url(), QString::fromUtf8(shortLived.anonKey()), store);
    run(app.signUp("ana@example.org", "S3cret-pass", Json::object()));
    // A copy, because the refresh below replaces the client's current session and the old token is
    // needed for the comparison.
    const Session first = *app.currentSession();
    // Thirty seconds is inside the refresh margin: the next call refreshes first.
    const Json profile = run(app.from("profiles").select("credits").single().execute());
    EXPECT_EQ(profile["credits"], 5);
    ASSERT_TRUE(app.currentSession());
    EXPECT_NE(app.currentSession()->refreshToken, first.refreshToken);
    EXPECT_EQ(app.authState().event, AuthEvent::tokenRefreshed);

    // Another instance refreshes from the same store and reads the rotated tokens instead of spending old ones.
    SupabaseClient cli(shortLived.url(), QString::fromUtf8(shortLived.anonKey()), store);
    // Same address and same store, so this client finds the session that the first one saved after
    // its refresh.
    run(cli.restoreSession());
    ASSERT_TRUE(cli.currentSession());
    EXPECT_EQ(run(cli.from("profiles").select("credits").single().execute())["credits"], 5);
    // A refresh token the server no longer knows signs out at the next start.
    Session stale = *cli.currentSession();
    stale.refreshToken = "not-a-known-refresh-token";
    // An expiry long past means the stored access token cannot simply be taken over; the client
    // has to try the refresh token, which the server rejects.
    stale.expiresAt = 0;
    // A separate store keeps the valid tokens out of reach; in the shared one the client could
    // pick those up and stay signed in.
    auto otherStore = std::make_shared<FileSecretStore>(secrets.filePath(QStringLiteral("other")));
    SupabaseClient restarted(shortLived.url(), QString::fromUtf8(shortLived.anonKey()), otherStore);
    // The key comes from the client itself, so the planted session lies where restoreSession looks
    // for it.
    otherStore->write(restarted.storageKey(), stale.toJson().dump());
    run(restarted.restoreSession());
    EXPECT_FALSE(restarted.currentSession());
    EXPECT_EQ(restarted.authState().event, AuthEvent::signedOut);
}

} // namespace
} // namespace sw::supabase

namespace sw::supabase {
namespace {

TEST_F(SupabaseClientTest, RealtimeDeliversChangesAndRejoinsAfterADrop)
{
    auto app = client();
    run(app->signUp("ana@example.org", "S3cret-pass", Json::object()));
    const Session session = *app->currentSession();
    RealtimeClient realtime(server.url(), QString::fromUtf8(server.anonKey()));
    std::vector<Json> changes;
    int joins = 0;
    // Counts joins instead of setting a flag, so the rejoin after the drop can be told from the
    // first join.
    QObject::connect(&realtime, &RealtimeClient::joined, [&] { ++joins; });
    QObject::connect(
        &realtime, &RealtimeClient::postgresChange, [&](const QString&, const Json& data) { changes.push_back(data); });
    // The filter limits the channel to this user's own profile row, and the access token tells the
    // server who is listening.
    realtime.join("realtime:profile_credits",
                  {{"UPDATE", "public", "profiles", "id=eq." + session.userId()}},
                  session.accessToken);
    // The change must wait for the join, since an update made before the subscription stands might
    // not be delivered.
    ASSERT_TRUE(test::waitFor([&] { return joins == 1; }));

    // Goes out over HTTP through the other client; the resulting row update comes back over the
    // realtime connection.
    run(app->rpc("update_profile_locale", {{"p_locale", "es"}}));
    ASSERT_TRUE(test::waitFor([&] { return changes.size() == 1; }));
    EXPECT_EQ(changes[0]["record"]["locale"], "es");

    // A dropped connection comes back by itself and joins the channel again.
    realtime.dropConnectionForTest();
    // The longer limit leaves room for the delay before reconnecting.
    ASSERT_TRUE(test::waitFor([&] { return joins == 2; }, 5000));
    // A different value from before, so a repeat of the first change could not pass for the new
    // one.
    run(app->rpc("update_profile_locale", {{"p_locale", "en"}}));
    ASSERT_TRUE(test::waitFor([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes[1]["record"]["locale"], "en");

    // A token update is taken quietly; a channel with a token the server does not know is refused.
    realtime.setAuth(session.accessToken);
    QString refusal;
    // Connected before the join, so that the refusal cannot arrive unheard.
    QObject::connect(
        &realtime, &RealtimeClient::channelError, [&](const QString&, const QString& reason) { refusal = reason; });
    // The token has the three dotted parts of a JWT but no valid content, so the refusal is about
    // the token and not about the filter, which is the same as before.
    realtime.join("realtime:other", {{"UPDATE", "public", "profiles", "id=eq." + session.userId()}}, "x.y.z");
    ASSERT_TRUE(test::waitFor([&] { return !refusal.isEmpty(); }));
    EXPECT_TRUE(refusal.startsWith(QLatin1String("InvalidJWTToken"))) << refusal.toStdString();
    realtime.leave("realtime:profile_credits");
    // Checked without waiting: leaving takes effect on the client at once.
    EXPECT_FALSE(realtime.isJoined("realtime:profile_credits"));
}

} // namespace
} // namespace sw::supabase
