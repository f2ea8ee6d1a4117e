/*
 * Drives the token signer directly and a running server over HTTP, to pin how accounts, sessions
 * and tokens behave. Apart from the signer test, each test starts its own ServerProcess, so the
 * same address can sign up again in the next one, and settings such as the reuse window or the
 * sign-in limit are given as environment variables at the start. Tokens from one answer feed the
 * next request, so the order of calls within a test matters. Mail is read back from files in the
 * server's data directory, which serve as the user's mailbox.
 */
#include "jwt.h"
#include "server_support.h"

#include <QDir>
#include <QFile>

#include <thread>

namespace sw::test {
namespace {

// The token expires at second 1000: at 999 it passes, at 1004 it is refused as expired by 4
// seconds. A second round with the same token shows that remembering a good signature does not
// also remember that the token was still valid.
TEST(Tokens, ATokenCheckedBeforeIsStillCheckedForExpiryAndForm)
{
    const server::JwtSigner signer("a secret of thirty-two characters!");
    const std::string token = signer.sign({{"role", "anon"}, {"exp", 1000}});
    for (int time = 0; time < 2; ++time) { // the second time from what the signer remembers
        EXPECT_TRUE(signer.verify(token, 999).claims) << time;
        const server::JwtSigner::Verified late = signer.verify(token, 1004);
        EXPECT_FALSE(late.claims) << time;
        EXPECT_EQ(late.failure, server::JwtSigner::Failure::expired) << time;
        EXPECT_EQ(late.expiredSecondsAgo, 4) << time;
    }
    std::string tampered = token;
    // A character inside the signature is altered rather than the last one, since the last
    // base64url character can hold bits that decoding drops. Choosing between A and B makes sure
    // the character really changes.
    char& inSignature = tampered[tampered.size() - 5];
    inSignature = inSignature == 'A' ? 'B' : 'A';
    EXPECT_EQ(signer.verify(tampered, 999).failure, server::JwtSigner::Failure::badSignature);
    EXPECT_EQ(server::JwtSigner("another secret of thirty-two chars").verify(token, 999).failure,
              server::JwtSigner::Failure::badSignature);
}

Response post(HttpClient& http,
              const ServerProcess& server,
              const QString& path,
              const Json& json,
              std::map<QByteArray, QByteArray> headers = {})
{
    // No user is passed to clientHeaders, so these calls go out without a signed-in session, as
    // sign-up, sign-in and refresh do.
    return http.send("POST", server.url() + path, clientHeaders(server, nullptr, std::move(headers)), body(json));
}

/// The newest message of the local mailbox, and the link in it.
std::pair<QString, QString> lastMail(const ServerProcess& server)
{
    QDir dir(server.dataDir() + QStringLiteral("/mail"));
    // QDir::Time sorts the newest first, so first() is the mail of the latest step. An empty
    // mailbox gives a pair of empty strings, which then fails the caller's checks on the mail or
    // its link.
    const QStringList files = dir.entryList(QDir::Files, QDir::Time);
    if (files.isEmpty()) {
        return {};
    }
    QFile file(dir.filePath(files.first()));
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    // The link runs from the first "http" in the text to the end of that line, so it must be the
    // first address in a mail.
    const qsizetype at = text.indexOf(QStringLiteral("http"));
    return {text, at < 0 ? QString() : text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at)};
}

TEST(ServerAuth, SignUpSignInAndTheirRefusals)
{
    ServerProcess server;
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    ASSERT_FALSE(ana.id.empty());

    // The session's token is a JWT whose claims the clients read.
    const QList<QByteArray> parts = ana.accessToken.split('.');
    ASSERT_EQ(parts.size(), 3);
    // A JWT is header, payload and signature joined by dots; the claims are in the middle part, in
    // the URL-safe base64 alphabet.
    const Json claims = Json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString());
    EXPECT_EQ(claims["sub"], ana.id);
    EXPECT_EQ(claims["role"], "authenticated");
    EXPECT_EQ(claims["aud"], "authenticated");
    EXPECT_TRUE(claims.contains("session_id") && claims.contains("exp") && claims.contains("iat"));

    // A wrong password and an unknown address share one status and code, so a sign-in does not
    // tell which addresses have accounts. The first row differs from Ana's address in case alone,
    // so addresses must be matched without regard to case.
    const struct
    {
        const char* label;
        QString path;
        Json json;
        int status;
        const char* code;
    } cases[] = {
        {"the same address again",
         "/auth/v1/signup",
         {{"email", "ANA@example.org"}, {"password", "another-pass"}},
         422,
         "user_already_exists"},
        {"a short password",
         "/auth/v1/signup",
         {{"email", "bo@example.org"}, {"password", "12345"}},
         422,
         "weak_password"},
        {"no address",
         "/auth/v1/signup",
         {{"email", "not an address"}, {"password", "S3cret-pass"}},
         400,
         "validation_failed"},
        {"a wrong password",
         "/auth/v1/token?grant_type=password",
         {{"email", "ana@example.org"}, {"password", "wrong-pass"}},
         400,
         "invalid_credentials"},
        {"an unknown address",
         "/auth/v1/token?grant_type=password",
         {{"email", "nobody@example.org"}, {"password", "x"}},
         400,
         "invalid_credentials"},
        {"an unknown grant", "/auth/v1/token?grant_type=magic", Json::object(), 400, "invalid_credentials"},
        {"a refresh token never issued",
         "/auth/v1/token?grant_type=refresh_token",
         {{"refresh_token", "abcdefghijklmnop"}},
         400,
         "refresh_token_not_found"},
    };

    for (const auto& c : cases) {
        const Response r = post(http, server, c.path, c.json);
        EXPECT_EQ(r.status, c.status) << c.label << ": " << r.body.toStdString();
        EXPECT_EQ(r.json().value("code", Json()), c.code) << c.label;
        EXPECT_EQ(r.header("x-supabase-api-version"), "2024-01-01") << c.label;
    }

    // Without the version header the older error shape comes back.
    const Response legacy = http.send("POST",
                                      server.url() + "/auth/v1/token?grant_type=password",
                                      {{"apikey", server.anonKey()}},
                                      body({{"email", "ana@example.org"}, {"password", "wrong-pass"}}));
    // Here code is the number and error_code the name, while the newer shape puts the name in
    // code. The x-sb-error-code header carries the name too.
    EXPECT_EQ(legacy.json(),
              (Json{{"code", 400}, {"error_code", "invalid_credentials"}, {"msg", "Invalid login credentials"}}));
    EXPECT_EQ(legacy.header("x-sb-error-code"), "invalid_credentials");

    const Response signedIn = post(http,
                                   server,
                                   "/auth/v1/token?grant_type=password",
                                   {{"email", "Ana@Example.org"}, {"password", "S3cret-pass"}});
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
    EXPECT_EQ(signedIn.json()["token_type"], "bearer");
    EXPECT_EQ(signedIn.json()["user"]["id"], ana.id);
}

TEST(ServerAuth, RefreshRotatesAndToleratesARaceButNotALateReuse)
{
    // The window in which a spent refresh token is still accepted is set to one second, so the
    // test can outlast it with a short wait.
    ServerProcess server(
        ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_REFRESH_REUSE_SECONDS"), QStringLiteral("1")}});
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    const Response first =
        post(http, server, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", ana.refreshToken}});
    ASSERT_EQ(first.status, 200);
    EXPECT_NE(first.json()["refresh_token"], ana.refreshToken);
    // The app and the command line refreshing at the same moment: both get working tokens.
    const Response race =
        post(http, server, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", ana.refreshToken}});
    EXPECT_EQ(race.status, 200) << race.body.toStdString();

    // Longer than the one-second window by enough that the token's age is at least 2 even when
    // counted in whole seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const Response late =
        post(http, server, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", ana.refreshToken}});
    EXPECT_EQ(late.status, 400);
    EXPECT_EQ(late.json()["code"], "refresh_token_already_used");
    // The session ended with it: its newer token is dead too.
    const Response after = post(
        http, server, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", first.json()["refresh_token"]}});
    // This token had not been used before, so its refusal comes from the ended session and not
    // from its own reuse.
    EXPECT_EQ(after.status, 400);
}

TEST(ServerAuth, SignOutScopesEndSessions)
{
    ServerProcess server;
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org");
    Response user = http.send("GET", server.url() + "/auth/v1/user", clientHeaders(server, &ana));
    ASSERT_EQ(user.status, 200);
    EXPECT_EQ(user.json()["email"], "ana@example.org");

    // An unknown scope is refused before anything ends: the next request signs out with the same
    // token and succeeds.
    const Response bad =
        http.send("POST", server.url() + "/auth/v1/logout?scope=everything", clientHeaders(server, &ana));
    EXPECT_EQ(bad.status, 400);
    const Response out = http.send("POST", server.url() + "/auth/v1/logout?scope=local", clientHeaders(server, &ana));
    EXPECT_EQ(out.status, 204);
    // The access token is the same one that worked above and has not been altered, so the 403
    // shows that the server looks up the session and does not rely on the signature and expiry
    // alone.
    user = http.send("GET", server.url() + "/auth/v1/user", clientHeaders(server, &ana));
    EXPECT_EQ(user.status, 403);
    EXPECT_EQ(user.json()["code"], "session_not_found");
    const Response refresh =
        post(http, server, "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", ana.refreshToken}});
    EXPECT_EQ(refresh.status, 400);
    const Response anonymous = http.send("GET", server.url() + "/auth/v1/user", clientHeaders(server));
    EXPECT_EQ(anonymous.status, 403);
}

TEST(ServerAuth, ConfirmationAndRecoveryGoThroughTheLocalMailbox)
{
    ServerProcess server(ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_CONFIRM_EMAIL"), QStringLiteral("1")}});
    HttpClient http;
    const Response signedUp =
        post(http, server, "/auth/v1/signup", {{"email", "ana@example.org"}, {"password", "S3cret-pass"}});
    ASSERT_EQ(signedUp.status, 200);
    EXPECT_FALSE(signedUp.json().contains("access_token")) << "a user, not a session";
    EXPECT_TRUE(signedUp.json().contains("confirmation_sent_at"));

    const Response early = post(http,
                                server,
                                "/auth/v1/token?grant_type=password",
                                {{"email", "ana@example.org"}, {"password", "S3cret-pass"}});
    EXPECT_EQ(early.json()["code"], "email_not_confirmed");
    // Signing up again tells nothing about the address.
    const Response again =
        post(http, server, "/auth/v1/signup", {{"email", "ana@example.org"}, {"password", "S3cret-pass"}});
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json()["identities"], Json::array());

    // Read after the repeated sign-up, so the link checked is the one in whichever mail is newest
    // by then.
    const auto [mail, link] = lastMail(server);
    ASSERT_TRUE(link.startsWith(server.url() + "/auth/v1/verify?")) << mail.toStdString();
    // Qt would otherwise follow the 303 itself, and the status and Location header checked next
    // would be those of the page it leads to. The policy stays set for the recovery links further
    // down.
    http.network().setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const Response confirmed = http.send("GET", link);
    EXPECT_EQ(confirmed.status, 303);
    EXPECT_TRUE(confirmed.header("location").contains("#access_token=")) << confirmed.header("location").toStdString();
    const Response signedIn = post(http,
                                   server,
                                   "/auth/v1/token?grant_type=password",
                                   {{"email", "ana@example.org"}, {"password", "S3cret-pass"}});
    EXPECT_EQ(signedIn.status, 200);

    // Recovery: the same answer for every address; only a real one gets a mail, whose link leads to the page where
    // the new password is set, with a redirect only to this site.
    EXPECT_EQ(post(http,
                   server,
                   "/auth/v1/recover?redirect_to=https%3A%2F%2Fevil.example%2F",
                   {{"email", "nobody@example.org"}})
                  .json(),
              Json::object());
    const Response recover = post(
        http, server, "/auth/v1/recover?redirect_to=https%3A%2F%2Fevil.example%2F", {{"email", "ana@example.org"}});
    EXPECT_EQ(recover.status, 200);
    // The mailbox has held a confirmation mail as well, so the text is checked first to be sure
    // that this link is the recovery one.
    const auto [recoveryMail, recoveryLink] = lastMail(server);
    ASSERT_TRUE(recoveryMail.contains(QStringLiteral("Reset your password")));
    EXPECT_FALSE(recoveryLink.contains(QStringLiteral("evil"))) << recoveryLink.toStdString();
    const Response tooSoon = post(http, server, "/auth/v1/recover", {{"email", "ana@example.org"}});
    EXPECT_EQ(tooSoon.status, 429);
    EXPECT_EQ(tooSoon.json()["code"], "over_email_send_rate_limit");

    const Response opened = http.send("GET", recoveryLink);
    ASSERT_EQ(opened.status, 303);
    const QString location = QString::fromUtf8(opened.header("location"));
    ASSERT_TRUE(location.startsWith(server.url() + "/auth/v1/reset?redirect_to=")) << location.toStdString();
    // The tokens follow the # as key=value pairs joined by &. The prefix access_token= is 13
    // characters long, which is why the value starts at mid(13).
    const QString fragment = location.mid(location.indexOf(QLatin1Char('#')) + 1);
    QByteArray recoveryToken;
    for (const QString& pair : fragment.split(QLatin1Char('&'))) {
        if (pair.startsWith(QLatin1String("access_token="))) {
            recoveryToken = pair.mid(13).toUtf8();
        }
    }
    const Response page = http.send("GET", server.url() + "/auth/v1/reset");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Choose a new password"));
    // Just the access token and the address are filled in: the recovery token is used like a
    // session's access token, and no old password is sent with the change.
    TestUser recovering{{}, recoveryToken, {}, "ana@example.org"};
    const Response changed = http.send("PUT",
                                       server.url() + "/auth/v1/user",
                                       clientHeaders(server, &recovering),
                                       body({{"password", "N3w-password"}}));
    EXPECT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_EQ(post(http,
                   server,
                   "/auth/v1/token?grant_type=password",
                   {{"email", "ana@example.org"}, {"password", "N3w-password"}})
                  .status,
              200);
    // The old password has to stop working, otherwise a reset would leave the former one valid
    // beside the new.
    EXPECT_EQ(post(http,
                   server,
                   "/auth/v1/token?grant_type=password",
                   {{"email", "ana@example.org"}, {"password", "S3cret-pass"}})
                  .status,
              400);
    // A used link does not work twice.
    EXPECT_TRUE(http.send("GET", recoveryLink).header("location").contains("error=access_denied"));
}

TEST(ServerAuth, SignInsAreLimitedPerAddress)
{
    ServerProcess server(ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_SIGNIN_LIMIT"), QStringLiteral("3")}});
    HttpClient http;
    signUp(http, server, "ana@example.org");
    int limited = 0;
    for (int i = 0; i < 5; ++i) {
        const Response r = post(http,
                                server,
                                "/auth/v1/token?grant_type=password",
                                {{"email", "ana@example.org"}, {"password", "wrong-pass"}});
        if (r.status == 429) {
            ++limited;
            EXPECT_EQ(r.json()["code"], "over_request_rate_limit");
        }
    }
    // Of five wrong sign-ins three get past the limit and two are answered with 429. The sign-up
    // does not count towards the limit, or three would have been refused.
    EXPECT_EQ(limited, 2);
}

TEST(ServerAuth, TheLogHoldsNoSecret)
{
    ServerProcess server;
    HttpClient http;
    const TestUser ana = signUp(http, server, "ana@example.org", "Very-secret-words");
    // With the key in the URL, a log that kept the query string would contain it and fail the
    // check below.
    http.send("GET",
              server.url() + "/auth/v1/user?apikey=" + QString::fromUtf8(server.anonKey()),
              clientHeaders(server, &ana));
    const QByteArray log = server.log();
    // Shows that requests are logged at all; with an empty log the checks for missing secrets
    // would pass without proving anything.
    EXPECT_TRUE(log.contains("POST /auth/v1/signup 200"));
    for (const QByteArray& secret : {QByteArray("Very-secret-words"),
                                     QByteArray("ana@example.org"),
                                     ana.accessToken,
                                     server.anonKey(),
                                     QByteArray::fromStdString(ana.refreshToken)}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    }
}

} // namespace
} // namespace sw::test
