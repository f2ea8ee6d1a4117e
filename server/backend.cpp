/*
 * Joins the HTTP server to the auth, REST, functions and realtime parts and holds what they share:
 * the configuration, the database and the token signer. A request must first pass the API key
 * check; handle() then routes it by path prefix, and for REST and functions resolves a Caller from
 * its token before passing it on. Tokens of signed-in users are also checked against the sessions
 * table, through a cache that is dropped when the database changes. The constructor returns
 * reserved credits before it sets the handlers, and listen() comes after it. grantCredits() and
 * setPlan() work on a database passed in instead of the Backend's own.
 */
#include "backend.h"

#include "auth_api.h"
#include "functions_api.h"
#include "migrations.h"
#include "provider.h"
#include "realtime.h"
#include "rest_api.h"
#include "tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace sw::server {

namespace {

/// The confirmation and recovery links of the local mailbox open in a browser, without a key.
bool isKeylessPage(const QString& path)
{
    // Whole paths are compared, so a longer path such as /auth/v1/verify/x still needs a key.
    return path == QLatin1String("/auth/v1/verify") || path == QLatin1String("/auth/v1/reset");
}

} // namespace

std::unique_ptr<Database> Backend::openDatabase(const QString& dataDir)
{
    // Accounts, sessions and mail are the owner's alone: the folder, the database with its write-ahead log and
    // shared memory (SQLite gives these its database file's permissions), and the mailbox.
    keepPrivate(dataDir);
    keepPrivate(QDir(dataDir).filePath(QStringLiteral("mail")));
    const QString path = QDir(dataDir).filePath(QStringLiteral("stepwright.sqlite3"));
    // SQLite takes an empty file for a new database, so the file can be created and its
    // permissions narrowed before any data is in it. NewOnly leaves alone a file that appeared
    // after the check.
    if (!QFileInfo::exists(path)) {
        QFile created(path);
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            created.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    auto db = std::make_unique<Database>(path.toStdString());
    migrate(*db, dataDir.toStdString());
    return db;
}

// Counts bytes, so 31 throws and 32 passes. The exception leaves through the constructor, so no
// Backend starts with a short secret.
std::string Backend::checkedSecret(std::string secret)
{
    // A short secret can be guessed offline from any token it signed.
    if (secret.size() < 32) {
        throw std::runtime_error("STEPWRIGHT_JWT_SECRET must be at least 32 bytes long (it has "
                                 + std::to_string(secret.size()) + ")");
    }
    return secret;
}

// The environment comes first, then the stored file, then a new random secret that is stored for
// the next start. Without the stored copy each restart would invalidate all earlier tokens, the
// anon key included.
std::string Backend::loadSecret(const QString& dataDir)
{
    const QByteArray fromEnvironment = qgetenv("STEPWRIGHT_JWT_SECRET");
    // A variable set to nothing counts as unset.
    if (!fromEnvironment.isEmpty()) {
        return checkedSecret(fromEnvironment.toStdString());
    }
    QDir().mkpath(dataDir);
    QFile file(QDir(dataDir).filePath(QStringLiteral("jwt-secret")));
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read " + file.fileName().toStdString());
        }
        // Trimmed before it is measured, so a final newline is neither part of the secret nor
        // counted: 32 characters and a newline give 32 bytes, which is enough.
        const QByteArray secret = file.readAll().trimmed();
        if (secret.size() < 32) {
            // A short file stops the start instead of being replaced, because a new secret would
            // silently end all tokens signed with the old one.
            throw std::runtime_error(file.fileName().toStdString() + " holds no usable secret");
        }
        return secret.toStdString();
    }
    // NewOnly makes the open below fail if another process has stored a secret since the check, so
    // neither overwrites the other's. The steps stop at the first failure, and a partial write
    // counts as one.
    const std::string secret = randomToken(48);
    // Created readable by the owner only before the secret is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QByteArray::fromStdString(secret)) != static_cast<qint64>(secret.size())) {
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    }
    return secret;
}

// A secret in the configuration wins over the environment and the file. The parts receive a
// reference to this object while it is still being built, so their constructors must not rely on
// members initialised later.
Backend::Backend(ServerConfig config, std::unique_ptr<Provider> provider, QObject* parent)
    : QObject(parent)
    , _config(std::move(config))
    , _db(openDatabase(_config.dataDir))
    , _signer(_config.jwtSecret.empty() ? loadSecret(_config.dataDir) : checkedSecret(_config.jwtSecret))
    , _http(_config.maxBodyBytes, _config.maxConnections)
    , _realtime(std::make_unique<RealtimeHub>(*this))
    , _auth(std::make_unique<AuthApi>(*this))
    , _rest(std::make_unique<RestApi>(*this))
    , _functions(std::make_unique<FunctionsApi>(*this, std::move(provider)))
{
    // Whatever was reserved for generations that were running when the server last stopped goes back.
    {
        // Both statements belong in one transaction: credits returned without the delete would be
        // returned again at the next start. A balance of 10 with charges of 3 and 2 pending
        // becomes 15. The outer WHERE matters too, since the sum over no rows is NULL and would
        // wipe the balance of users with nothing pending.
        Database::Transaction transaction(*_db);
        _db->exec("UPDATE profiles SET credits = credits + (SELECT sum(credits) FROM pending_charges p "
                  "WHERE p.user_id = profiles.id) WHERE id IN (SELECT user_id FROM pending_charges);"
                  "DELETE FROM pending_charges;");
        transaction.commit();
    }
    _anonKey = anonKeyOf(_signer);
    _http.setLogging(_config.logging);
    _http.setHandler([this](const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange) {
        handle(request, exchange);
    });
    _http.setHeadCheck([this](const HttpRequest& request) -> std::optional<std::pair<int, QByteArray>> {
        if (const auto refusal = keyRefusal(request)) {
            return std::pair{refusal->first, QByteArray::fromStdString(refusal->second.dump())};
        }
        // keyRefusal() lets these two paths through without a key, so this is what turns away a
        // body sent to them.
        if (isKeylessPage(request.path)) {
            return std::pair{413, QByteArray(R"({"code":413,"message":"these pages take no body"})")};
        }
        return std::nullopt;
    });
    _http.setWebSocketPath(QStringLiteral("/realtime/v1/websocket"),
                           [this](const HttpRequest& request) { return _realtime->checkUpgrade(request); });
    // One signal may find several sockets queued, so the loop runs until the queue gives null.
    connect(_http.webSockets(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = _http.webSockets()->nextPendingConnection()) {
            _realtime->adopt(socket);
        }
    });
}

// Defined here because deleting the parts through unique_ptr needs their complete types, which the
// includes above supply.
Backend::~Backend() = default;

bool Backend::listen()
{
    // QHostAddress parses literal addresses and looks up no names, so localhost is translated by
    // hand.
    const QHostAddress address(_config.host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : _config.host);
    if (!_http.listen(address, _config.port)) {
        return false;
    }
    // Filled in only after listening, because url() contains the port, and a configured port of 0
    // is chosen by the system on binding.
    if (_config.siteUrl.isEmpty()) {
        _config.siteUrl = url();
    }
    return true;
}

QString Backend::url() const
{
    QString host = _config.host;
    if (host.contains(QLatin1Char(':'))) {
        host = QLatin1Char('[') + host + QLatin1Char(']');
    }
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
}

// The key is itself a token. authenticate() falls back to it when a REST request has no bearer
// token, and callerOfToken() then yields a caller with the anon role and no user.
std::string Backend::anonKeyOf(const JwtSigner& signer)
{
    // A fixed issue and expiry time, so that the same secret always gives the same key.
    return signer.sign({{"iss", "supabase"}, {"role", "anon"}, {"iat", 1735689600}, {"exp", 4102444800}});
}

// Both out-parameters may be null. reason is written only when verification fails or the session
// has ended; a missing user id or another role leaves it untouched.
std::optional<Caller> Backend::callerOfToken(const std::string& token, std::string* reason, bool* expired)
{
    const JwtSigner::Verified verified = _signer.verify(token, nowSeconds());
    if (expired != nullptr) {
        *expired = verified.failure == JwtSigner::Failure::expired;
    }
    if (!verified.claims) {
        if (reason != nullptr) {
            *reason = verified.failure == JwtSigner::Failure::expired
                          ? "Token has expired " + std::to_string(verified.expiredSecondsAgo) + " seconds ago"
                          : "invalid JWT";
        }
        return std::nullopt;
    }
    const Json& claims = *verified.claims;
    Caller caller;
    caller.role = claims.value("role", std::string());
    caller.expiresAt = claims["exp"].get<long long>();
    if (caller.role == "authenticated") {
        caller.userId = claims.value("sub", std::string());
        caller.sessionId = claims.value("session_id", std::string());
        caller.email = claims.value("email", std::string());
        if (caller.userId.empty()) {
            return std::nullopt;
        }
        // A signed token stays valid until it expires, so this lookup is what makes a sign-out
        // take effect at once.
        if (!sessionAlive(caller.sessionId, caller.userId)) {
            if (reason != nullptr) {
                *reason = "Session has ended";
            }
            return std::nullopt;
        }
    } else if (caller.role != "anon") {
        // A good signature is not enough: a service_role token passes keyRefusal() as an API key
        // but gives no caller here.
        return std::nullopt;
    }
    return caller;
}

// Returns the status and body to answer with, or nothing when the request may go on. The header
// wins over the query parameter. Only the token itself is verified, not its role or session, so a
// user's token also passes as a key.
std::optional<std::pair<int, Json>> Backend::keyRefusal(const HttpRequest& request)
{
    if (isKeylessPage(request.path)) {
        return std::nullopt;
    }
    std::string key = request.header("apikey").toStdString();
    if (key.empty()) {
        key = request.queryValue(QStringLiteral("apikey")).toStdString();
    }
    if (key.empty()) {
        return std::pair{401,
                         Json{{"message", "No API key found in request"},
                              {"hint", "No `apikey` request header or url param was found."}}};
    }
    if (!_signer.verify(key, nowSeconds()).claims) {
        return std::pair{401,
                         Json{{"message", "Invalid API key"},
                              {"hint", "Double check your Supabase `anon` or `service_role` API key."}}};
    }
    return std::nullopt;
}

// An empty result means the refusal has already been sent, so the calling code must simply stop.
// functionsGateway makes the bearer header mandatory and selects the shape of the error.
std::optional<Caller>
Backend::authenticate(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange, bool functionsGateway)
{
    QByteArray authorization = request.header("authorization");
    std::string token;
    // The minimum keeps first() within range for a header shorter than the seven characters of the
    // prefix: "abc" is compared as three characters and does not match.
    if (QByteArrayView(authorization)
            .first(std::min<qsizetype>(authorization.size(), 7))
            .compare("bearer ", Qt::CaseInsensitive)
        == 0) {
        token = authorization.mid(7).trimmed().toStdString();
    } else if (functionsGateway) {
        sendJson(exchange, 401, {{"code", 401}, {"message", "Missing authorization header"}});
        return std::nullopt;
    } else {
        token = request.header("apikey").toStdString();
        if (token.empty()) {
            token = request.queryValue(QStringLiteral("apikey")).toStdString();
        }
    }
    bool expired = false;
    std::optional<Caller> caller = callerOfToken(token, nullptr, &expired);
    if (caller) {
        return caller;
    }
    // REST clients can tell an expired token, which a refresh cures, from an unreadable one;
    // functions clients get one answer for both.
    if (functionsGateway) {
        sendJson(exchange, 401, {{"code", 401}, {"message", "Invalid JWT"}});
    } else if (expired) {
        sendJson(exchange,
                 401,
                 {{"code", "PGRST303"}, {"message", "JWT expired"}, {"details", nullptr}, {"hint", nullptr}},
                 {{"WWW-Authenticate", R"(Bearer error="invalid_token", error_description="JWT expired")"}});
    } else {
        sendJson(
            exchange,
            401,
            {{"code", "PGRST301"}, {"message", "JWT could not be decoded"}, {"details", nullptr}, {"hint", nullptr}},
            {{"WWW-Authenticate", R"(Bearer error="invalid_token", error_description="JWT could not be decoded")"}});
    }
    return std::nullopt;
}

void Backend::handle(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange)
{
    // Answered before the key check, because a browser's preflight request does not carry the
    // apikey header it asks about.
    if (request.method == "OPTIONS") {
        exchange->respond(204,
                          {{"Access-Control-Allow-Origin", "*"},
                           {"Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS"},
                           {"Access-Control-Allow-Headers",
                            "authorization, apikey, content-type, x-client-info, prefer, accept, accept-profile, "
                            "content-profile, x-supabase-api-version"}},
                          {});
        return;
    }
    const QString& path = request.path;
    if (const auto refusal = keyRefusal(request)) {
        sendJson(exchange, refusal->first, refusal->second);
        return;
    }
    try {
        // Auth routes get no Caller, since people signing up or signing in have no user token yet.
        if (path.startsWith(QLatin1String("/auth/v1/"))) {
            _auth->handle(request, exchange);
        } else if (path.startsWith(QLatin1String("/rest/v1/"))) {
            if (const std::optional<Caller> caller = authenticate(request, exchange, false)) {
                _rest->handle(request, exchange, *caller);
            }
        } else if (path.startsWith(QLatin1String("/functions/v1/"))) {
            if (const std::optional<Caller> caller = authenticate(request, exchange, true)) {
                _functions->handle(request, exchange, *caller);
            }
        } else {
            sendJson(exchange, 404, {{"message", "no Route matched with those values"}});
        }
    } catch (const std::exception& e) {
        // The details go to the log only, and the client gets a general message.
        std::fprintf(stderr,
                     "stepwright-server: %s %s failed: %s\n",
                     request.method.constData(),
                     path.toUtf8().constData(),
                     e.what());
        // A handler may throw after it has answered, and an exchange must not be answered twice.
        if (!exchange->answered()) {
            sendJson(exchange, 500, {{"code", "unexpected_failure"}, {"message", "Unexpected failure"}});
        }
    }
}

bool Backend::sessionAlive(const std::string& sessionId, const std::string& userId)
{
    // A session ends only by a change to the database (a sign-out, a password change, a deleted account), so an
    // answer holds until its data version moves; any write, from this process or another, starts the set afresh.
    const std::uint32_t version = _db->dataVersion();
    // The version is read before the query below. A sign-out that lands after the query moves the
    // version and so clears the set on the next call; read afterwards, the version would hide it.
    if (version != _liveSessionsVersion) {
        _liveSessions.clear();
        _liveSessionsVersion = version;
    }
    // The separator keeps pairs distinct: "ab" with "c" and "a" with "bc" would otherwise share a
    // key. Only live sessions are stored, so a failed lookup is repeated each time.
    std::string key = sessionId + '\n' + userId;
    if (_liveSessions.contains(key)) {
        return true;
    }
    Statement s = _db->prepare("SELECT 1 FROM sessions WHERE id = ?1 AND user_id = ?2");
    s.bind(1, sessionId).bind(2, userId);
    if (!s.step()) {
        return false;
    }
    // Tokens are few at a time; the bound keeps a flood of distinct sessions from growing the set.
    constexpr std::size_t kMaxLiveSessions = 4096;
    // Dropping everything at the bound costs only repeated queries.
    if (_liveSessions.size() >= kMaxLiveSessions) {
        _liveSessions.clear();
    }
    _liveSessions.insert(std::move(key));
    return true;
}

// Gives JSON null when the user has no profile. The column list and the SELECT are built in the
// same loop, so their order matches when rowToJson() reads the row.
Json Backend::profileRow(const std::string& userId)
{
    const TableDef& table = profilesTable();
    std::string sql = "SELECT ";
    std::vector<const ColumnDef*> columns;
    for (const ColumnDef& c : table.columns) {
        sql += (columns.empty() ? "" : ", ") + std::string(c.name);
        columns.push_back(&c);
    }
    sql += " FROM profiles WHERE id = ?1";
    Statement s = _db->prepare(sql);
    s.bind(1, userId);
    if (!s.step()) {
        return nullptr;
    }
    return rowToJson(s, columns);
}

// Reads the row afresh, so call it after the change has been written.
void Backend::profileChanged(const std::string& userId)
{
    _realtime->profileUpdated(userId, profileRow(userId));
}

// A negative amount takes credits away but stops at zero: 5 credits and -8 give 0. error is set
// only on failure, and no realtime update is sent.
bool Backend::grantCredits(Database& db, const std::string& email, long long credits, std::string& error)
{
    Statement s = db.prepare("UPDATE profiles SET credits = max(0, credits + ?1) "
                             "WHERE id = (SELECT id FROM users WHERE email = ?2)");
    s.bind(1, static_cast<std::int64_t>(credits)).bind(2, email).run();
    // SQLite counts matched rows even if their values stay the same, so zero means that no account
    // matched.
    if (db.changes() == 0) {
        error = "no account with the address " + email;
        return false;
    }
    return true;
}

// The plan is checked before the database is touched. Setting the plan an account already has
// still succeeds.
bool Backend::setPlan(Database& db, const std::string& email, const std::string& plan, std::string& error)
{
    if (plan != "free" && plan != "pro" && plan != "team") {
        error = "the plan must be free, pro or team";
        return false;
    }
    Statement s = db.prepare("UPDATE profiles SET plan = ?1 WHERE id = (SELECT id FROM users WHERE email = ?2)");
    s.bind(1, plan).bind(2, email).run();
    if (db.changes() == 0) {
        error = "no account with the address " + email;
        return false;
    }
    return true;
}

} // namespace sw::server
