// /auth/v1: sign-up, password sign-in, refresh, sign-out, recovery, the user, and the links of the local mailbox.
#include "auth_api.h"

#include "core/text/json_text.h"
#include "database.h"
#include "jwt.h"
#include "mailbox.h"
#include "rate_limiter.h"
#include "server_context.h"

#include <QDateTime>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>
#include <sodium.h>
#include <type_traits>

namespace sw::server {

namespace {

// Answers the sign-up, sign-in, token, recovery and user routes under /auth/v1 from the database.
// A request gets its own AuthExchange, which picks the operation by path and method. Helpers that
// refuse a request send the error answer themselves, so the caller just returns. Password work
// runs on a worker thread and continues in a copy of the exchange on the server's context.
// Sign-in, refresh and followed links end in a signed access token and a stored refresh token,
// written in a transaction that is committed before the answer goes out.
struct AuthError
{
    int status;
    std::string code;
    std::string message;
};

// The versions are compared as text, which works because ISO dates sort in date order:
// "2023-12-31" comes before "2024-01-01".
void sendAuthError(const HttpRequest& request,
                   const std::shared_ptr<HttpExchange>& exchange,
                   const AuthError& e,
                   Json extra = Json::object())
{
    // Clients that send the API version header read {"code","message"} and need the header echoed; others read the
    // older shape.
    if (request.header("x-supabase-api-version") >= "2024-01-01") {
        Json body = {{"code", e.code}, {"message", e.message}};
        // Members of extra are added at the top level and win over members of the same name.
        body.update(extra);
        sendJson(exchange, e.status, body, {{"X-Supabase-Api-Version", "2024-01-01"}});
    } else {
        // In this shape "code" is the HTTP status as a number and the textual code moves to
        // "error_code", so the two shapes cannot be merged under one name.
        Json body = {{"code", e.status}, {"error_code", e.code}, {"msg", e.message}};
        body.update(extra);
        sendJson(exchange, e.status, body, {{"x-sb-error-code", QByteArray::fromStdString(e.code)}});
    }
}

/// An address as the hosted auth service accepts it: one "@", a local part, a domain of non-empty labels with at
/// least one dot, and no white space, control character or angle bracket anywhere.
bool plausibleEmail(const std::string& email)
{
    const std::size_t at = email.find('@');
    // The second search starts behind the first "@", so "a@b@c" is refused. A position of 0 means
    // an empty local part.
    if (email.size() > 254 || at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
        return false;
    }
    for (const char c : email) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, fall below
        // 0x21 and get non-ASCII addresses refused.
        const auto byte = static_cast<unsigned char>(c);
        // The bound 0x21 shuts out the space (0x20) along with the control characters. Quotes,
        // backslashes and commas are refused too.
        if (byte < 0x21 || byte == 0x7F || c == '<' || c == '>' || c == '"' || c == '\\' || c == ',') {
            return false;
        }
    }
    const std::string_view domain = std::string_view(email).substr(at + 1);
    if (domain.find('.') == std::string_view::npos) {
        return false;
    }
    std::size_t from = 0;
    // The comparison includes the end so that a trailing dot is noticed. For the domain "b." the
    // first label ends at 1 and from becomes 2, which equals the size; the next round finds end
    // equal to from and refuses.
    while (from <= domain.size()) {
        const std::size_t dot = domain.find('.', from);
        const std::size_t end = dot == std::string_view::npos ? domain.size() : dot;
        if (end == from) {
            return false; // an empty label: "a@.b", "a@b..c", "a@b."
        }
        if (dot == std::string_view::npos) {
            break;
        }
        from = dot + 1;
    }
    return true;
}

std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The result is a text that carries its own random salt and cost settings, so checking a password
// needs nothing else, and hashing the same password twice gives different texts. The work is slow
// and takes much memory by design, which is why requests run it through offload.
std::string hashPassword(const std::string& password)
{
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash,
                          password.data(),
                          password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0) {
        throw std::runtime_error("out of memory while hashing a password");
    }
    return hash;
}

/// A stored user, as the auth API writes it.
struct UserRecord
{
    std::string id;
    std::string email;
    // The text made by hashPassword. userJson leaves it out, so it does not reach a client.
    std::string passwordHash;
    // Always a JSON object, whatever the column holds; userJson and issueSession add members to
    // copies of it.
    Json metadata = Json::object();
    // Being set is what marks the address as confirmed; finishSignIn refuses an account without
    // it.
    std::optional<std::string> confirmedAt;
    // This and recoverySentAt are also the times from which linkExpired measures the age of a
    // link.
    std::optional<std::string> confirmationSentAt;
    std::optional<std::string> recoverySentAt;
    std::optional<std::string> lastSignInAt;
    std::string createdAt;
    std::string updatedAt;
};

// The order is tied to the column numbers 0 to 9 in readUser, so change both together. The two
// link token columns are left out because they are used just for lookup.
constexpr std::string_view kUserColumns = "id, email, password_hash, user_metadata, email_confirmed_at, "
                                          "confirmation_sent_at, recovery_sent_at, last_sign_in_at, created_at, "
                                          "updated_at";

UserRecord readUser(const Statement& s)
{
    UserRecord u;
    u.id = s.text(0);
    u.email = s.text(1);
    u.passwordHash = s.text(2);
    // With exceptions turned off, unreadable text gives a discarded value. That is no object, so
    // the next check turns it into an empty one.
    u.metadata = Json::parse(s.text(3), nullptr, false);
    if (!u.metadata.is_object()) {
        u.metadata = Json::object();
    }
    u.confirmedAt = s.optionalText(4);
    u.confirmationSentAt = s.optionalText(5);
    u.recoverySentAt = s.optionalText(6);
    u.lastSignInAt = s.optionalText(7);
    u.createdAt = s.text(8);
    u.updatedAt = s.text(9);
    return u;
}

// The column name becomes part of the SQL text, so it must be a constant of the code and never
// come from a request. The value is bound. A cleared token column is NULL, which equals nothing in
// SQL, so a used link finds no row.
std::optional<UserRecord> findUser(Database& db, std::string_view column, const std::string& value)
{
    Statement s =
        db.prepare("SELECT " + std::string(kUserColumns) + " FROM users WHERE " + std::string(column) + " = ?1");
    s.bind(1, value);
    if (!s.step()) {
        return std::nullopt;
    }
    return readUser(s);
}

// Builds the user as clients see it, both in plain answers and inside a session. Times that are
// not set are left out, not written as null.
Json userJson(const UserRecord& u)
{
    // A copy, so that the added member does not end up in the record.
    Json metadata = u.metadata;
    if (u.confirmedAt) {
        metadata["email_verified"] = true;
    }
    Json user = {{"id", u.id}, {"aud", "authenticated"}, {"role", "authenticated"}, {"email", u.email}, {"phone", ""}};
    if (u.confirmedAt) {
        user["email_confirmed_at"] = *u.confirmedAt;
    }
    if (u.confirmationSentAt) {
        user["confirmation_sent_at"] = *u.confirmationSentAt;
    }
    if (u.confirmedAt) {
        user["confirmed_at"] = *u.confirmedAt;
    }
    if (u.recoverySentAt) {
        user["recovery_sent_at"] = *u.recoverySentAt;
    }
    if (u.lastSignInAt) {
        user["last_sign_in_at"] = *u.lastSignInAt;
    }
    user["app_metadata"] = {{"provider", "email"}, {"providers", Json::array({"email"})}};
    user["user_metadata"] = metadata;
    // There is one sign-in method, so the list has one identity, and it reuses the user's id as
    // its own.
    user["identities"] = Json::array(
        {{{"identity_id", u.id},
          {"id", u.id},
          {"user_id", u.id},
          {"identity_data", {{"email", u.email}, {"email_verified", u.confirmedAt.has_value()}, {"sub", u.id}}},
          {"provider", "email"},
          {"created_at", u.createdAt},
          {"updated_at", u.updatedAt},
          {"email", u.email}}});
    user["created_at"] = u.createdAt;
    user["updated_at"] = u.updatedAt;
    user["is_anonymous"] = false;
    return user;
}

// Holds what one request needs. It can be copied, and the continuations of offloaded work rely on
// that: the original is gone by the time they run.
class AuthExchange
{
public:
    AuthExchange(ServerContext& server, const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange)
        : _server(server)
        , _db(server.database())
        , _request(request)
        , _exchange(exchange)
    {}

    void run()
    {
        // The prefix is cut off by length without being compared, so the caller must pass on only
        // paths that begin with it.
        const QString route = _request.path.mid(QStringLiteral("/auth/v1").size());
        const QByteArray& method = _request.method;
        if (route == QLatin1String("/signup") && method == "POST") {
            signUp();
        } else if (route == QLatin1String("/token") && method == "POST") {
            const QString grant = _request.queryValue(QStringLiteral("grant_type"));
            if (grant == QLatin1String("password")) {
                signIn();
            } else if (grant == QLatin1String("refresh_token")) {
                refresh();
            } else {
                fail({400, "invalid_credentials", "unsupported_grant_type"});
            }
        } else if (route == QLatin1String("/logout") && method == "POST") {
            signOut();
        } else if (route == QLatin1String("/recover") && method == "POST") {
            recover();
        } else if (route == QLatin1String("/user") && method == "GET") {
            getUser();
        } else if (route == QLatin1String("/user") && method == "PUT") {
            updateUser();
        } else if (route == QLatin1String("/verify") && method == "GET") {
            verify();
        } else if (route == QLatin1String("/reset") && method == "GET") {
            resetPage();
        } else if (route == QLatin1String("/health") && method == "GET") {
            sendJson(_exchange, 200, {{"name", "stepwright-server"}, {"description", "local auth"}});
        } else {
            // A known path with the wrong method ends here as well, as 404 and not 405.
            sendJson(_exchange, 404, {{"code", 404}, {"msg", "Not found"}});
        }
    }

private:
    // Sends the answer but does not end the operation. The caller has to return right after it, or
    // a second answer would follow.
    void fail(const AuthError& e, Json extra = Json::object())
    {
        sendAuthError(_request, _exchange, e, std::move(extra));
    }

    // Gives the request body as a JSON object. An array or a bare value is refused like unreadable
    // text, and nullopt means the error answer has already been sent.
    std::optional<Json> body()
    {
        Json json = parseOutsideJson(
            std::string_view(_request.body.constData(), static_cast<std::size_t>(_request.body.size())));
        if (!json.is_object()) {
            fail({400, "bad_json", "Could not parse request body as JSON"});
            return std::nullopt;
        }
        return json;
    }

    // A missing member and one that is no string both give an empty text, so {"email": 5} is
    // treated like a body without an email.
    static std::string textMember(const Json& object, const char* key)
    {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
    }

    std::string client() const { return _request.peer.toString().toStdString(); }

    /// Counts an attempt of `what` for this client and address together, so that attempts on one address never
    /// lock out another (every local client has the same address); sign-ups also count per client alone. True
    /// after answering 429.
    bool limited(const char* what, const std::string& email, long long limit)
    {
        const ServerConfig& c = _server.config();
        const long long t = nowSeconds();
        RateLimiter& limiter = _server.limiter();
        const std::string kind(what);
        // The second count is asked only for sign-ups that passed the first, so attempts refused
        // for one address do not use up the client's own sign-up allowance. Without the second
        // count, a client could go on forever by changing the address.
        const bool allowed =
            limiter.allow(kind + ":" + client() + ":" + lowerCase(email), t, limit, c.rateWindowSeconds)
            && (kind != "signup" || limiter.allow(kind + ":" + client(), t, limit, c.rateWindowSeconds));
        if (!allowed) {
            fail({429, "over_request_rate_limit", "Request rate limit reached"});
        }
        return !allowed;
    }

    /// Runs the slow password work on a worker thread and continues on the event loop.
    template <typename Work, typename Then>
    void offload(Work work, Then then)
    {
        using Result = std::invoke_result_t<Work>;
        // The continuation checks this copy, because by then the object that called offload no
        // longer exists.
        auto exchange = _exchange;
        // The work must touch nothing but its own captures. Naming the server's context brings the
        // continuation back to that object's thread, where the database is used.
        QtConcurrent::run(std::move(work))
            .then(_server.context(), [exchange, then = std::move(then)](Result result) mutable {
                // If the client has gone meanwhile, the continuation is dropped: a sign-up leaves
                // no user behind and a password change is not made.
                if (exchange->isOpen()) {
                    then(std::move(result));
                }
            });
    }

    // ---- sessions ----

    Json issueSession(const UserRecord& user, const std::string& sessionId, const std::string& method)
    {
        // One reading of the clock serves every time in the session, so the values agree: issued
        // at 1000 with a lifetime of 3600, the token expires at 4600 and expires_in is 3600.
        const long long issued = nowSeconds();
        const long long expires = issued + _server.config().accessTokenSeconds;
        // The claims carry a copy of the metadata, with the confirmation mark added in the same
        // way as in userJson.
        Json metadata = user.metadata;
        if (user.confirmedAt) {
            metadata["email_verified"] = true;
        }
        const Json claims = {
            {"iss", _server.url().toStdString() + "/auth/v1"},
            {"sub", user.id},
            {"aud", "authenticated"},
            {"exp", expires},
            {"iat", issued},
            {"email", user.email},
            {"phone", ""},
            {"app_metadata", {{"provider", "email"}, {"providers", Json::array({"email"})}}},
            {"user_metadata", metadata},
            {"role", "authenticated"},
            {"aal", "aal1"},
            {"amr", Json::array({{{"method", method}, {"timestamp", issued}}})},
            {"session_id", sessionId},
            {"is_anonymous", false},
        };
        // The database keeps a hash of the refresh token. The token itself exists only in the
        // answer, so it cannot be read back later.
        const std::string refresh = randomToken(24);
        // The session row must already be there, since refresh finds a token by joining it to its
        // session. The insert belongs to the transaction the caller has open.
        _db.prepare("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?1, ?2, ?3)")
            .bind(1, sha256Hex(refresh))
            .bind(2, sessionId)
            .bind(3, static_cast<std::int64_t>(issued))
            .run();
        return {{"access_token", _server.signer().sign(claims)},
                {"token_type", "bearer"},
                {"expires_in", expires - issued},
                {"expires_at", expires},
                {"refresh_token", refresh},
                {"user", userJson(user)}};
    }

    // Callers pass the result straight to issueSession, so the row is written before the first
    // refresh token that refers to it.
    std::string newSession(const std::string& userId)
    {
        const std::string id = randomUuid();
        _db.prepare("INSERT INTO sessions (id, user_id, created_at) VALUES (?1, ?2, ?3)")
            .bind(1, id)
            .bind(2, userId)
            .bind(3, timestamp())
            .run();
        return id;
    }

    // Updates the record as well as the row, so call it before issueSession, which writes the
    // record into the answer.
    void touchSignIn(UserRecord& user)
    {
        user.lastSignInAt = timestamp();
        _db.prepare("UPDATE users SET last_sign_in_at = ?1 WHERE id = ?2")
            .bind(1, *user.lastSignInAt)
            .bind(2, user.id)
            .run();
    }

    /// The user behind the bearer token, with a session that still exists; nullopt after an error answer.
    std::optional<std::pair<UserRecord, Caller>> signedInUser()
    {
        const QByteArray authorization = _request.header("authorization");
        // The scheme is compared without regard to case, but the token is cut from the original
        // bytes, behind the seven characters of "bearer ".
        if (!authorization.toLower().startsWith("bearer ")) {
            fail({401, "no_authorization", "This endpoint requires a valid Bearer token"});
            return std::nullopt;
        }
        std::string reason;
        const std::optional<Caller> caller =
            _server.callerOfToken(authorization.mid(7).trimmed().toStdString(), &reason);
        // This text has to match the reason callerOfToken gives, letter for letter. Otherwise an
        // ended session would be reported as a bad token.
        if (!caller && reason == "Session has ended") {
            fail({403, "session_not_found", "Session from session_id claim in JWT does not exist"});
            return std::nullopt;
        }
        // A token that verifies but carries another role is refused too, since it stands for no
        // user.
        if (!caller || caller->role != "authenticated") {
            fail({403,
                  "bad_jwt",
                  "invalid JWT: unable to parse or verify signature, "
                      + (reason.empty() ? "not a user token" : reason)});
            return std::nullopt;
        }
        // The session must exist and belong to the user named in the token. The user row is looked
        // up after that, so a token for a deleted user is refused with the same answer.
        Statement s = _db.prepare("SELECT 1 FROM sessions WHERE id = ?1 AND user_id = ?2");
        s.bind(1, caller->sessionId).bind(2, caller->userId);
        std::optional<UserRecord> user = s.step() ? findUser(_db, "id", caller->userId) : std::nullopt;
        if (!user) {
            fail({403, "session_not_found", "Session from session_id claim in JWT does not exist"});
            return std::nullopt;
        }
        return std::make_pair(std::move(*user), *caller);
    }

    // ---- operations ----

    void signUp()
    {
        const std::optional<Json> json = body();
        if (!json) {
            return;
        }
        const std::string email = lowerCase(textMember(*json, "email"));
        const std::string password = textMember(*json, "password");
        // Counted before the input is checked, so malformed attempts use up the limit too.
        if (limited("signup", email, _server.config().signUpLimit)) {
            return;
        }
        if (!plausibleEmail(email)) {
            fail({400, "validation_failed", "Unable to validate email address: invalid format"});
            return;
        }
        if (password.size() < 6) {
            fail({422, "weak_password", "Password should be at least 6 characters."},
                 {{"weak_password", {{"reasons", Json::array({"length"})}}}});
            return;
        }
        // The upper bound keeps a request from feeding an arbitrarily long text into the hashing.
        if (password.size() > 1024) {
            fail({422, "weak_password", "Password cannot be longer than 1024 characters."});
            return;
        }
        Json metadata = Json::object();
        // Metadata is optional. Anything that is no object, or is longer than 16384 bytes when
        // written out, is dropped and the sign-up goes on without it.
        if (const auto it = json->find("data"); it != json->end() && it->is_object() && it->dump().size() <= 16384) {
            metadata = *it;
        }
        if (const std::optional<UserRecord> existing = findUser(_db, "email", email)) {
            if (_server.config().confirmEmail) {
                // As hosted projects do: no error that would tell whether the address is registered.
                UserRecord shadow = *existing;
                // A new random id stands in for the stored one, so the answer does not give away
                // the id of the existing account.
                shadow.id = randomUuid();
                Json user = userJson(shadow);
                user["identities"] = Json::array();
                user["role"] = "";
                sendJson(_exchange, 200, user);
            } else {
                fail({422, "user_already_exists", "User already registered"});
            }
            return;
        }
        // Settled before the hashing and handed on, since the confirmation link needs it later.
        const QString redirect = allowedRedirect();
        // The worker gets a copy of the password and nothing else. The continuation owns a copy of
        // this exchange, which keeps the request and the connection alive.
        offload([password] { return hashPassword(password); },
                [api = *this, email, metadata, redirect](std::string hash) mutable {
                    api.finishSignUp(email, metadata, hash, redirect);
                });
    }

    // Second half of sign-up, back on the server's context once the hash is ready. It either sends
    // a confirmation link or signs the new user in at once, depending on the configuration.
    void finishSignUp(const std::string& email, const Json& metadata, const std::string& hash, const QString& redirect)
    {
        const ServerConfig& c = _server.config();
        const std::string at = timestamp();
        UserRecord user;
        user.id = randomUuid();
        user.email = email;
        user.metadata = metadata;
        user.createdAt = at;
        user.updatedAt = at;
        // Stays empty when no confirmation is wanted; the insert below then stores NULL in place
        // of a hash.
        std::string confirmation;
        if (!c.confirmEmail) {
            user.confirmedAt = at;
        } else {
            confirmation = randomToken(24);
            user.confirmationSentAt = at;
        }
        // Covers the user, the profile and, without confirmation, the session. The two success
        // paths commit it once each, before they answer.
        Database::Transaction transaction(_db);
        try {
            // The creation and update times both come from parameter 8, so they start out equal.
            _db.prepare("INSERT INTO users (id, email, password_hash, user_metadata, email_confirmed_at, "
                        "confirmation_token, confirmation_sent_at, created_at, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)")
                .bind(1, user.id)
                .bind(2, email)
                .bind(3, hash)
                .bind(4, metadata.dump())
                .bind(5, user.confirmedAt)
                .bind(6, confirmation.empty() ? std::nullopt : std::optional(sha256Hex(confirmation)))
                .bind(7, user.confirmationSentAt)
                .bind(8, at)
                .run();
        } catch (const DatabaseError& e) {
            // signUp looked for the address before the hashing began, and other requests are
            // served during that time. The constraint in the database has the last word; other
            // database errors are passed on.
            if (e.isConstraint()) {
                // The same address signed up meanwhile.
                fail({422, "user_already_exists", "User already registered"});
                return;
            }
            throw;
        }
        // A negative credit setting is stored as 0.
        _db.prepare("INSERT INTO profiles (id, email, plan, credits, generations_limit, created_at, locale) "
                    "VALUES (?1, ?2, 'free', ?3, 5, ?4, 'en')")
            .bind(1, user.id)
            .bind(2, email)
            .bind(3, static_cast<std::int64_t>(std::max<long long>(0, c.signupCredits)))
            .bind(4, at)
            .run();
        if (c.confirmEmail) {
            // Committed before the mail is written, so a link never goes out for an account that
            // is not stored.
            transaction.commit();
            Mailbox(c.dataDir).send(email,
                                    "Confirm your signup",
                                    "Follow this link to confirm your address:\n\n"
                                        + verifyLink(confirmation, "signup", redirect) + "\n");
            sendJson(_exchange, 200, userJson(user));
            return;
        }
        // Comes before issueSession so that the answer already shows this sign-in.
        touchSignIn(user);
        const Json session = issueSession(user, newSession(user.id), "password");
        transaction.commit();
        sendJson(_exchange, 200, session);
    }

    void signIn()
    {
        const std::optional<Json> json = body();
        if (!json) {
            return;
        }
        const std::string email = lowerCase(textMember(*json, "email"));
        const std::string password = textMember(*json, "password");
        // Counted per client and address before the password is looked at, so wrong guesses and
        // correct sign-ins draw on the same limit.
        if (limited("signin", email, _server.config().signInLimit)) {
            return;
        }
        if (email.empty()) {
            fail({400, "validation_failed", "missing email or phone"});
            return;
        }
        // The result is not acted on yet. An early refusal for an unknown address would skip the
        // slow check and show in the timing.
        const std::optional<UserRecord> user = findUser(_db, "email", email);
        // An unknown address costs the same work as a wrong password, so that timing tells nothing.
        static const std::string decoy = hashPassword(randomToken(16));
        const std::string hash = user ? user->passwordHash : decoy;
        // The salt and cost settings are read from the stored text, so hashes made with other
        // settings still verify. The record goes along to the continuation and is not read again
        // there.
        offload(
            [hash, password] { return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0; },
            [api = *this, user](bool matches) mutable { api.finishSignIn(user, matches); });
    }

    void finishSignIn(std::optional<UserRecord> user, bool matches)
    {
        // An unknown address and a wrong password get the same answer. The user must be tested as
        // well as the match, because an unknown address was checked against the decoy.
        if (!user || !matches) {
            fail({400, "invalid_credentials", "Invalid login credentials"});
            return;
        }
        // Told only after the password has matched, so somebody who does not know it cannot learn
        // the state of the account.
        if (!user->confirmedAt) {
            fail({400, "email_not_confirmed", "Email not confirmed"});
            return;
        }
        Database::Transaction transaction(_db);
        touchSignIn(*user);
        const Json session = issueSession(*user, newSession(user->id), "password");
        transaction.commit();
        sendJson(_exchange, 200, session);
    }

    // Trades a refresh token for a new pair of tokens in the same session. A token is marked when
    // first used; using it again is allowed for a short time and ends the session after that.
    void refresh()
    {
        const std::optional<Json> json = body();
        if (!json) {
            return;
        }
        const std::string token = textMember(*json, "refresh_token");
        if (token.empty()) {
            // This answer uses the "error" and "error_description" members of OAuth and so does
            // not go through fail.
            sendJson(_exchange, 400, {{"error", "invalid_request"}, {"error_description", "refresh_token required"}});
            return;
        }
        // No address is given, so the count is per client. The limit grows in whole steps of the
        // sign-in limit: 30 gives 150, 90 gives 450, and 10 divides to 0, which is raised to 1 and
        // gives 150 again.
        if (limited("refresh", {}, 150 * std::max<long long>(1, _server.config().signInLimit / 30))) {
            return;
        }
        if (token.size() < 12) {
            fail({400, "validation_failed", "Refresh token is not valid"});
            return;
        }
        // Reading the token, marking it and storing its successor belong together in this
        // transaction.
        Database::Transaction transaction(_db);
        // The join leaves out tokens whose session is gone, so after a sign-out they are reported
        // as not found.
        Statement s = _db.prepare("SELECT r.session_id, r.used_at, s.user_id FROM refresh_tokens r "
                                  "JOIN sessions s ON s.id = r.session_id WHERE r.token_hash = ?1");
        s.bind(1, sha256Hex(token));
        if (!s.step()) {
            fail({400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"});
            return;
        }
        const std::string sessionId = s.text(0);
        // NULL means the token has not been used yet.
        const std::optional<long long> usedAt = s.isNull(1) ? std::nullopt : std::optional<long long>(s.integer(1));
        const std::string userId = s.text(2);
        // Milliseconds: with a reuse window of 0, a token spent a moment ago is already spent.
        const long long t = QDateTime::currentMSecsSinceEpoch();
        const long long window = _server.config().refreshReuseSeconds;
        // The window is in seconds and used_at in milliseconds, hence the factor. With a window of
        // 10 and a first use at 5000, a request at 15000 still passes, since 10000 is not more
        // than 10000; one at 15001 ends the session.
        if (usedAt && (window <= 0 || t - *usedAt > window * 1000)) {
            // A spent token presented again long after: someone else may hold it. The session ends.
            _db.prepare("DELETE FROM sessions WHERE id = ?1").bind(1, sessionId).run();
            // The refusal needs a commit too, or the removal of the session would not be kept.
            transaction.commit();
            fail({400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"});
            return;
        }
        // Within the reuse interval a spent token still yields tokens of the same session: the app and the
        // command line of one user may refresh at the same moment.
        if (!usedAt) {
            // The time of the first use is kept. Writing it again on each reuse would let a spent
            // token stay usable by steady repetition.
            _db.prepare("UPDATE refresh_tokens SET used_at = ?1 WHERE token_hash = ?2")
                .bind(1, static_cast<std::int64_t>(t))
                .bind(2, sha256Hex(token))
                .run();
        }
        const std::optional<UserRecord> user = findUser(_db, "id", userId);
        if (!user) {
            fail({400, "session_not_found", "Invalid Refresh Token: No Valid Session Found"});
            return;
        }
        // The session id is carried over, so the new tokens end together with the old ones when
        // the session is removed.
        const Json session = issueSession(*user, sessionId, "token");
        transaction.commit();
        sendJson(_exchange, 200, session);
    }

    void signOut()
    {
        const QString scope = _request.queryValue(QStringLiteral("scope"));
        // The scope is checked before the token, so a wrong value is reported even to a caller who
        // is not signed in.
        if (!scope.isEmpty() && scope != QLatin1String("global") && scope != QLatin1String("local")
            && scope != QLatin1String("others")) {
            fail({400, "validation_failed", "Unsupported logout scope"});
            return;
        }
        const auto signedIn = signedInUser();
        if (!signedIn) {
            return;
        }
        const Caller& caller = signedIn->second;
        // Removing the session row is what signs out: signedInUser and refresh both need it, so a
        // token that has not expired yet is refused here from now on.
        if (scope == QLatin1String("local")) {
            _db.prepare("DELETE FROM sessions WHERE id = ?1").bind(1, caller.sessionId).run();
        } else if (scope == QLatin1String("others")) {
            _db.prepare("DELETE FROM sessions WHERE user_id = ?1 AND id <> ?2")
                .bind(1, caller.userId)
                .bind(2, caller.sessionId)
                .run();
        } else {
            // Reached for "global" and for a request without a scope, so the default is to end
            // every session of the user.
            _db.prepare("DELETE FROM sessions WHERE user_id = ?1").bind(1, caller.userId).run();
        }
        _exchange->respond(204, {{"Access-Control-Allow-Origin", "*"}}, {});
    }

    /// `redirect_to` when it is a plain http(s) address under the site address or on this server, otherwise the
    /// site address. Anything with a control character, a user name or another scheme is never followed.
    QString allowedRedirect() const
    {
        const QString site = _server.config().siteUrl;
        const QString wanted = _request.queryValue(QStringLiteral("redirect_to"));
        if (wanted.isEmpty() || wanted.size() > 2048) {
            return site;
        }
        for (const QChar c : wanted) {
            // Browsers read a backslash in a web address as a slash, so a host could hide behind
            // one.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\')) {
                return site;
            }
        }
        // Strict mode refuses malformed text. The tolerant mode would repair it, and the address
        // checked would then differ from the text that is returned.
        const QUrl url(wanted, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            || !url.userInfo().isEmpty() || url.host().isEmpty()) {
            return site;
        }
        // Both paths get a closing slash before they are compared, so that whole segments count:
        // with the base "/app", the path "/app" becomes "/app/" and passes, while "/app2" becomes
        // "/app2/" and does not.
        auto under = [&url](const QUrl& base) {
            QString basePath = base.path();
            if (!basePath.endsWith(QLatin1Char('/'))) {
                basePath += QLatin1Char('/');
            }
            QString path = url.path();
            if (!path.endsWith(QLatin1Char('/'))) {
                path += QLatin1Char('/');
            }
            // The usual port is filled in on both sides, so an http address without a port equals
            // the same one with port 80. Another port or scheme counts as a different place.
            return url.scheme() == base.scheme() && url.host() == base.host()
                   && url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
                          == base.port(base.scheme() == QLatin1String("https") ? 443 : 80)
                   && path.startsWith(basePath);
        };
        const QUrl server(_server.url());
        // The site address counts with its path, but this server is reduced to scheme, host and
        // port, so any path on it is accepted. The reset page depends on that check as well.
        return under(QUrl(site)) || under(QUrl(server.scheme() + QStringLiteral("://") + server.authority())) ? wanted
                                                                                                              : site;
    }

    std::string verifyLink(const std::string& token, const char* type, const QString& redirect) const
    {
        // The redirect address is percent-encoded so that an "&" or "#" inside it stays part of
        // its value and does not cut the link short.
        return _server.url().toStdString() + "/auth/v1/verify?token=" + token + "&type=" + type
               + "&redirect_to=" + QString::fromLatin1(QUrl::toPercentEncoding(redirect)).toStdString();
    }

    void recover()
    {
        const std::optional<Json> json = body();
        if (!json) {
            return;
        }
        const std::string email = lowerCase(textMember(*json, "email"));
        if (email.empty()) {
            fail({400, "validation_failed", "Password recovery requires an email"});
            return;
        }
        if (!plausibleEmail(email)) {
            fail({400, "validation_failed", "Unable to validate email address: invalid format"});
            return;
        }
        // This count is per client and address. The one below is per address alone, so asking from
        // several clients does not send more mail to one mailbox.
        if (limited("recover", email, _server.config().recoverLimit)) {
            return;
        }
        // One mail an address in the interval, counted alike for addresses with and without an account, so that
        // no answer tells them apart.
        const long long interval = _server.config().mailIntervalSeconds;
        if (!_server.limiter().allow("recover-mail:" + email, nowSeconds(), 1, interval)) {
            fail({429,
                  "over_email_send_rate_limit",
                  "For security purposes, you can only request this after " + std::to_string(interval) + " seconds."});
            return;
        }
        if (const std::optional<UserRecord> user = findUser(_db, "email", email)) {
            const std::string token = randomToken(24);
            // The new hash overwrites the previous one, so an older link stops working. The time
            // is renewed with it, and the expiry counts from there.
            _db.prepare("UPDATE users SET recovery_token = ?1, recovery_sent_at = ?2 WHERE id = ?3")
                .bind(1, sha256Hex(token))
                .bind(2, timestamp())
                .bind(3, user->id)
                .run();
            // The mail carries the token itself and the row just its hash, so the link cannot be
            // rebuilt from the database.
            Mailbox(_server.config().dataDir)
                .send(email,
                      "Reset your password",
                      "Follow this link to choose a new password:\n\n"
                          + verifyLink(token, "recovery", allowedRedirect()) + "\n");
        }
        // The same answer for an unknown address.
        sendJson(_exchange, 200, Json::object());
    }

    void getUser()
    {
        if (const auto signedIn = signedInUser()) {
            sendJson(_exchange, 200, userJson(signedIn->first));
        }
    }

    void updateUser()
    {
        // Who is asking is settled before the body is read, so a caller without a session gets no
        // answer about its content.
        auto signedIn = signedInUser();
        if (!signedIn) {
            return;
        }
        const std::optional<Json> json = body();
        if (!json) {
            return;
        }
        // A body without a password changes nothing; the answer is the user as stored.
        if (!json->contains("password")) {
            sendJson(_exchange, 200, userJson(signedIn->first));
            return;
        }
        // A password that is no string comes back empty and fails the length check below.
        const std::string password = textMember(*json, "password");
        if (password.size() < 6 || password.size() > 1024) {
            fail({422, "weak_password", "Password should be at least 6 characters."},
                 {{"weak_password", {{"reasons", Json::array({"length"})}}}});
            return;
        }
        // The user and the session are copied into the continuation because the local result is
        // gone when it runs.
        offload([password] { return hashPassword(password); },
                [api = *this, user = signedIn->first, caller = signedIn->second](std::string hash) mutable {
                    // Clearing the recovery token here means that a reset link still lying in the
                    // mailbox cannot replace the new password.
                    api._db
                        .prepare("UPDATE users SET password_hash = ?1, updated_at = ?2, recovery_token = NULL "
                                 "WHERE id = ?3")
                        .bind(1, hash)
                        .bind(2, timestamp())
                        .bind(3, user.id)
                        .run();
                    // Other sessions end with the old password.
                    api._db.prepare("DELETE FROM sessions WHERE user_id = ?1 AND id <> ?2")
                        .bind(1, user.id)
                        .bind(2, caller.sessionId)
                        .run();
                    // Read again, because the captured record still has the old update time.
                    sendJson(api._exchange, 200, userJson(*findUser(api._db, "id", user.id)));
                });
    }

    // Status 303 makes the browser fetch the target with GET, whatever the method of this request
    // was.
    void redirectTo(const QString& where)
    {
        // Percent-encoded: nothing of the address can end the header or start another.
        _exchange->respond(303, {{"Location", QUrl(where, QUrl::TolerantMode).toEncoded()}}, {});
    }

    /// Whether a link sent at `sentAt` (ISO 8601) is older than the configured expiry.
    bool linkExpired(const std::optional<std::string>& sentAt)
    {
        // A link without a recorded time cannot be dated and counts as expired.
        if (!sentAt) {
            return true;
        }
        // The stored time is text, so the database turns it into seconds. Text it cannot read
        // gives NULL, which counts as expired below.
        Statement s = _db.prepare("SELECT unixepoch(?1)");
        s.bind(1, *sentAt);
        // With an expiry of 3600 and a link sent at 1000, the link still works at 4600 and has
        // expired at 4601.
        return !s.step() || s.isNull(0) || nowSeconds() - s.integer(0) > _server.config().linkExpirySeconds;
    }

    // Follows a link from a mail: looks the token up, uses it up, opens a session and sends the
    // browser on with the tokens in the fragment of the address. Failures are redirects too,
    // because a person in a browser is waiting for a page.
    void verify()
    {
        const std::string token = _request.queryValue(QStringLiteral("token")).toStdString();
        const QString type = _request.queryValue(QStringLiteral("type"));
        const QString redirect = allowedRedirect();
        if (token.empty()) {
            // The error goes behind the "#", where a script on the target page can read it but the
            // browser does not send it to that page's server.
            redirectTo(redirect + QStringLiteral("#error=access_denied&error_code=otp_expired"));
            return;
        }
        // Any type other than "recovery" is handled as a confirmation. A token is looked for in
        // the column of its own kind, so a recovery token sent with another type finds nothing.
        const char* column = type == QLatin1String("recovery") ? "recovery_token" : "confirmation_token";
        std::optional<UserRecord> user = findUser(_db, column, sha256Hex(token));
        const bool recovery = type == QLatin1String("recovery");
        if (user && linkExpired(recovery ? user->recoverySentAt : user->confirmationSentAt)) {
            // An expired token is erased at once. The user is then dropped, so that expired and
            // unknown links take the same way out.
            _db.prepare(recovery ? "UPDATE users SET recovery_token = NULL WHERE id = ?1"
                                 : "UPDATE users SET confirmation_token = NULL WHERE id = ?1")
                .bind(1, user->id)
                .run();
            user.reset();
        }
        if (!user) {
            redirectTo(redirect
                       + QStringLiteral("#error=access_denied&error_code=otp_expired&"
                                        "error_description=Email+link+is+invalid+or+has+expired"));
            return;
        }
        // Clearing the token and opening the session are committed together, so a link that gave a
        // session cannot give another.
        Database::Transaction transaction(_db);
        if (type == QLatin1String("recovery")) {
            _db.prepare("UPDATE users SET recovery_token = NULL WHERE id = ?1").bind(1, user->id).run();
        } else {
            // Set in the record too, so that the session issued below already describes the
            // address as confirmed.
            user->confirmedAt = timestamp();
            _db.prepare("UPDATE users SET confirmation_token = NULL, email_confirmed_at = ?1 WHERE id = ?2")
                .bind(1, *user->confirmedAt)
                .bind(2, user->id)
                .run();
        }
        // A recovery link opens a real session as well; the reset page uses its access token to
        // set the new password.
        const Json session = issueSession(*user, newSession(user->id), "otp");
        transaction.commit();
        // Each single arg call fills the lowest place number left, so the order of the calls
        // matters. The last one fills places 4 and 5 together.
        QString fragment =
            QStringLiteral("access_token=%1&expires_at=%2&expires_in=%3&refresh_token=%4&token_type=bearer&type=%5")
                .arg(QString::fromStdString(session["access_token"].get<std::string>()))
                .arg(session["expires_at"].get<long long>())
                .arg(session["expires_in"].get<long long>())
                .arg(QString::fromStdString(session["refresh_token"].get<std::string>()),
                     type == QLatin1String("recovery") ? QStringLiteral("recovery") : QStringLiteral("signup"));
        if (type == QLatin1String("recovery")) {
            // The local page where the new password is chosen, which then goes on to the redirect address.
            redirectTo(_server.url() + QStringLiteral("/auth/v1/reset?redirect_to=")
                       + QString::fromLatin1(QUrl::toPercentEncoding(redirect)) + QLatin1Char('#') + fragment);
        } else {
            redirectTo(redirect + QLatin1Char('#') + fragment);
        }
    }

    void resetPage()
    {
        // The script takes the access token from the fragment and then removes it from the address
        // bar and the history entry. It sends the new password to the PUT route handled by
        // updateUser. The two marked names in the text are placeholders filled in below.
        QByteArray page = R"html(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>Choose a new password</title>
<style>body{font-family:sans-serif;max-width:26rem;margin:4rem auto;padding:0 1rem}input,button{font-size:1rem;
width:100%;padding:.5rem;margin:.4rem 0;box-sizing:border-box}#message{min-height:1.5rem}</style></head>
<body><h1>Choose a new password</h1>
<form id="form"><label for="password">New password</label>
<input id="password" type="password" minlength="6" autocomplete="new-password" required>
<button type="submit">Save the password</button></form><p id="message" role="status"></p>
<script>
const params = new URLSearchParams(location.hash.slice(1));
history.replaceState(null, "", location.pathname + location.search);
const message = document.getElementById("message");
document.getElementById("form").addEventListener("submit", async (event) => {
  event.preventDefault();
  message.textContent = "Saving...";
  const answer = await fetch("/auth/v1/user", {method: "PUT", headers: {"Content-Type": "application/json",
    "apikey": "__ANON_KEY__", "Authorization": "Bearer " + params.get("access_token"),
    "X-Supabase-Api-Version": "2024-01-01"},
    body: JSON.stringify({password: document.getElementById("password").value})});
  if (answer.ok) {
    message.textContent = "Your password was changed.";
    const next = __NEXT__;
    if (next) { setTimeout(() => { location.href = next; }, 800); }
  } else {
    const body = await answer.json().catch(() => ({}));
    message.textContent = body.message || body.msg || "The password could not be changed.";
  }
});
</script></body></html>
)html";
        page.replace("__ANON_KEY__", QByteArray::fromStdString(_server.anonKey()));
        // Where to go next is the server's choice, checked like every redirect, and written as a script string
        // that no character of it can leave.
        std::string next = Json(allowedRedirect().toStdString()).dump(-1, ' ', true);
        // The JSON text is already a quoted script string with non-ASCII characters escaped. The
        // HTML parser runs first, though, and would end the script at a "</script>" inside the
        // string, so these characters are written as escapes too.
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"<", "\\u003c"}, {">", "\\u003e"}, {"&", "\\u0026"}}) {
            // The search goes on behind the inserted text: a "<" at 5 becomes six characters and
            // the next search starts at 11.
            for (std::size_t at = next.find(from); at != std::string::npos; at = next.find(from, at + to.size())) {
                next.replace(at, from.size(), to);
            }
        }
        page.replace("__NEXT__", QByteArray::fromStdString(next));
        // The headers keep the page out of caches and its address out of referrers. The policy
        // allows the inline script and style the page is made of, and "self" lets the script call
        // this server.
        _exchange->respond(
            200,
            {{"Content-Type", "text/html; charset=utf-8"},
             {"Cache-Control", "no-store"},
             {"Referrer-Policy", "no-referrer"},
             {"Content-Security-Policy", "default-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'"}},
            page);
    }

    // The server and its database are held by reference, also in copies that wait for a worker, so
    // they must outlive any offloaded work.
    ServerContext& _server;
    Database& _db;
    // A copy, because the caller's request may be gone when offloaded work continues, and fail
    // still reads its headers then.
    HttpRequest _request;
    std::shared_ptr<HttpExchange> _exchange;
};

} // namespace

AuthApi::AuthApi(ServerContext& server)
    : _server(server)
{}

void AuthApi::handle(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange)
{
    // The object lasts just for this call. Operations that need longer carry on in a copy of it,
    // so handle can return before the answer has been sent.
    AuthExchange(_server, request, exchange).run();
}

} // namespace sw::server
