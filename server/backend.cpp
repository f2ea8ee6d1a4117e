#include "backend.h"

#include "provider.h"
#include "realtime.h"
#include "tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace sw::server {

namespace {

/// The schema, one migration a step. A database whose version is higher than the last step was written by a newer
/// program and is refused untouched.
const std::vector<std::string_view>& migrations()
{
    static const std::vector<std::string_view> steps = {
        R"sql(
CREATE TABLE users (
    id TEXT PRIMARY KEY,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    user_metadata TEXT NOT NULL DEFAULT '{}',
    email_confirmed_at TEXT,
    confirmation_token TEXT,
    confirmation_sent_at TEXT,
    recovery_token TEXT,
    recovery_sent_at TEXT,
    last_sign_in_at TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at TEXT NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE refresh_tokens (
    token_hash TEXT PRIMARY KEY,
    session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    used_at INTEGER,
    created_at INTEGER NOT NULL
);
CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id);
CREATE TABLE profiles (
    id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    email TEXT,
    plan TEXT NOT NULL DEFAULT 'free',
    stripe_customer_id TEXT,
    credits INTEGER NOT NULL DEFAULT 0 CHECK (credits >= 0),
    generations_this_month INTEGER NOT NULL DEFAULT 0,
    generations_limit INTEGER NOT NULL DEFAULT 5,
    created_at TEXT NOT NULL,
    has_purchased INTEGER NOT NULL DEFAULT 0,
    feedback_credits_earned INTEGER NOT NULL DEFAULT 0,
    pending_feedback_rewards INTEGER NOT NULL DEFAULT 0,
    locale TEXT NOT NULL DEFAULT 'en'
);
CREATE TABLE generations (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    prompt TEXT NOT NULL,
    type TEXT,
    output_xml TEXT,
    output_json TEXT,
    tokens_used INTEGER,
    success INTEGER NOT NULL DEFAULT 0,
    feedback TEXT,
    feedback_category TEXT,
    corrected_xml TEXT,
    feedback_notes TEXT,
    created_at TEXT NOT NULL,
    feedback_rewarded INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX generations_user ON generations(user_id, created_at);
CREATE TABLE user_projects (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    schema_json TEXT NOT NULL,
    table_count INTEGER NOT NULL DEFAULT 0,
    field_count INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
CREATE INDEX user_projects_user ON user_projects(user_id, created_at);
-- At most three projects a user, whoever inserts them.
CREATE TRIGGER user_projects_at_most_three BEFORE INSERT ON user_projects
WHEN (SELECT count(*) FROM user_projects WHERE user_id = NEW.user_id) >= 3
BEGIN
    SELECT RAISE(ABORT, 'Maximum 3 projects allowed.');
END;
)sql",
        // Generations are charged before the model is asked: a reservation is kept until the answer is delivered
        // (or refunded), and reservations left by a server that stopped are refunded at the next start. Usage and
        // feedback rewards count per UTC month. Rows stored before this step earn no feedback reward, since a row
        // could then be written by its user.
        R"sql(
ALTER TABLE generations ADD COLUMN credits_charged INTEGER NOT NULL DEFAULT 0;
ALTER TABLE profiles ADD COLUMN usage_month TEXT;
ALTER TABLE profiles ADD COLUMN reward_month TEXT;
ALTER TABLE profiles ADD COLUMN rewards_in_month INTEGER NOT NULL DEFAULT 0;
-- Refresh tokens are spent to the millisecond, so that a reuse window of 0 means none.
UPDATE refresh_tokens SET used_at = used_at * 1000 WHERE used_at IS NOT NULL;
CREATE TABLE pending_charges (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    credits INTEGER NOT NULL,
    created_at TEXT NOT NULL
);
)sql",
    };
    return steps;
}

/// The confirmation and recovery links of the local mailbox open in a browser, without a key.
bool isKeylessPage(const QString& path)
{
    return path == QLatin1String("/auth/v1/verify") || path == QLatin1String("/auth/v1/reset");
}

long long envNumber(const QProcessEnvironment& env, const char* name, long long fallback)
{
    bool ok = false;
    const long long value = env.value(QString::fromLatin1(name)).toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

ServerConfig ServerConfig::fromEnvironment()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ServerConfig c;
    c.jwtSecret = env.value(QStringLiteral("STEPWRIGHT_JWT_SECRET")).toStdString();
    c.accessTokenSeconds = envNumber(env, "STEPWRIGHT_JWT_EXPIRY", c.accessTokenSeconds);
    c.refreshReuseSeconds = envNumber(env, "STEPWRIGHT_REFRESH_REUSE_SECONDS", c.refreshReuseSeconds);
    c.confirmEmail = env.value(QStringLiteral("STEPWRIGHT_CONFIRM_EMAIL")) == QLatin1String("1");
    c.signupCredits = envNumber(env, "STEPWRIGHT_SIGNUP_CREDITS", c.signupCredits);
    c.siteUrl = env.value(QStringLiteral("STEPWRIGHT_SITE_URL"));
    c.minIntervalMs = envNumber(env, "STEPWRIGHT_MIN_INTERVAL_MS", c.minIntervalMs);
    c.schemaPromptChars = envNumber(env, "STEPWRIGHT_SCHEMA_PROMPT_CHARS", c.schemaPromptChars);
    c.signInLimit = envNumber(env, "STEPWRIGHT_SIGNIN_LIMIT", c.signInLimit);
    c.signUpLimit = envNumber(env, "STEPWRIGHT_SIGNUP_LIMIT", c.signUpLimit);
    c.recoverLimit = envNumber(env, "STEPWRIGHT_RECOVER_LIMIT", c.recoverLimit);
    c.rateWindowSeconds = envNumber(env, "STEPWRIGHT_RATE_WINDOW_SECONDS", c.rateWindowSeconds);
    c.mailIntervalSeconds = envNumber(env, "STEPWRIGHT_MAIL_INTERVAL_SECONDS", c.mailIntervalSeconds);
    c.feedbackRewardsPerMonth =
        std::max<long long>(0, envNumber(env, "STEPWRIGHT_FEEDBACK_REWARDS_PER_MONTH", c.feedbackRewardsPerMonth));
    c.linkExpirySeconds = std::max<long long>(1, envNumber(env, "STEPWRIGHT_LINK_EXPIRY_SECONDS", c.linkExpirySeconds));
    c.maxConnections = static_cast<int>(
        std::clamp<long long>(envNumber(env, "STEPWRIGHT_MAX_CONNECTIONS", c.maxConnections), 8, 1000000));
    c.maxBodyBytes = std::clamp<qsizetype>(envNumber(env, "STEPWRIGHT_MAX_BODY_MB", c.maxBodyBytes >> 20), 1, 1024)
                     << 20;
    return c;
}

long long Backend::now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

/// Now in UTC as ISO 8601 with `fraction` digits (3 or 6) and the given zone suffix.
std::string utcNow(int fraction, const char* zone)
{
    const auto t = std::chrono::system_clock::now();
    const long long micros =
        std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count() % 1000000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text,
                  sizeof text,
                  "%04d-%02d-%02dT%02d:%02d:%02d.%0*lld%s",
                  utc.tm_year + 1900,
                  utc.tm_mon + 1,
                  utc.tm_mday,
                  utc.tm_hour,
                  utc.tm_min,
                  utc.tm_sec,
                  fraction,
                  fraction == 3 ? micros / 1000 : micros,
                  zone);
    return text;
}

} // namespace

std::string Backend::timestamp()
{
    return utcNow(6, "+00:00");
}

std::string Backend::commitTimestamp()
{
    return utcNow(3, "Z");
}

std::string Backend::utcMonth()
{
    return timestamp().substr(0, 7);
}

void Backend::keepPrivate(const QString& folder)
{
    QDir().mkpath(folder);
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(folder, ownerOnly | QFileDevice::ExeOwner);
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!entry.isSymLink()) {
            QFile::setPermissions(entry.filePath(), ownerOnly);
        }
    }
}

std::unique_ptr<Database> Backend::openDatabase(const QString& dataDir)
{
    // Accounts, sessions and mail are the owner's alone: the folder, the database with its write-ahead log and
    // shared memory (SQLite gives these its database file's permissions), and the mailbox.
    keepPrivate(dataDir);
    keepPrivate(QDir(dataDir).filePath(QStringLiteral("mail")));
    const QString path = QDir(dataDir).filePath(QStringLiteral("stepwright.sqlite3"));
    if (!QFileInfo::exists(path)) {
        QFile created(path);
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            created.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    auto db = std::make_unique<Database>(path.toStdString());
    const int version = db->userVersion();
    const int known = static_cast<int>(migrations().size());
    if (version > known) {
        throw DatabaseError(0,
                            "the database in " + dataDir.toStdString() + " has schema version "
                                + std::to_string(version) + ", newer than this program knows (" + std::to_string(known)
                                + "); it was left unchanged");
    }
    for (int step = version; step < known; ++step) {
        Database::Transaction transaction(*db);
        db->exec(migrations()[static_cast<std::size_t>(step)]);
        db->setUserVersion(step + 1);
        transaction.commit();
    }
    return db;
}

std::string Backend::checkedSecret(std::string secret)
{
    // A short secret can be guessed offline from any token it signed.
    if (secret.size() < 32) {
        throw std::runtime_error("STEPWRIGHT_JWT_SECRET must be at least 32 bytes long (it has "
                                 + std::to_string(secret.size()) + ")");
    }
    return secret;
}

std::string Backend::loadSecret(const QString& dataDir)
{
    const QByteArray fromEnvironment = qgetenv("STEPWRIGHT_JWT_SECRET");
    if (!fromEnvironment.isEmpty()) {
        return checkedSecret(fromEnvironment.toStdString());
    }
    QDir().mkpath(dataDir);
    QFile file(QDir(dataDir).filePath(QStringLiteral("jwt-secret")));
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read " + file.fileName().toStdString());
        }
        const QByteArray secret = file.readAll().trimmed();
        if (secret.size() < 32) {
            throw std::runtime_error(file.fileName().toStdString() + " holds no usable secret");
        }
        return secret.toStdString();
    }
    const std::string secret = randomToken(48);
    // Created readable by the owner only before the secret is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QByteArray::fromStdString(secret)) != static_cast<qint64>(secret.size())) {
        throw std::runtime_error("cannot write " + file.fileName().toStdString());
    }
    return secret;
}

Backend::Backend(ServerConfig config, std::unique_ptr<Provider> provider, QObject* parent)
    : QObject(parent)
    , _config(std::move(config))
    , _db(openDatabase(_config.dataDir))
    , _signer(_config.jwtSecret.empty() ? loadSecret(_config.dataDir) : checkedSecret(_config.jwtSecret))
    , _http(_config.maxBodyBytes, _config.maxConnections)
    , _realtime(std::make_unique<RealtimeHub>(*this))
    , _provider(std::move(provider))
{
    _clock.start();
    // Whatever was reserved for generations that were running when the server last stopped goes back.
    {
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
        if (isKeylessPage(request.path)) {
            return std::pair{413, QByteArray(R"({"code":413,"message":"these pages take no body"})")};
        }
        return std::nullopt;
    });
    _http.setWebSocketPath(QStringLiteral("/realtime/v1/websocket"),
                           [this](const HttpRequest& request) { return _realtime->checkUpgrade(request); });
    connect(_http.webSockets(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = _http.webSockets()->nextPendingConnection()) {
            _realtime->adopt(socket);
        }
    });
}

Backend::~Backend() = default;

bool Backend::listen()
{
    const QHostAddress address(_config.host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : _config.host);
    if (!_http.listen(address, _config.port)) {
        return false;
    }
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

void Backend::sendJson(const std::shared_ptr<HttpExchange>& exchange, int status, const Json& body, HttpHeaders headers)
{
    headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    headers.emplace_back("Access-Control-Allow-Origin", "*");
    exchange->respond(
        status, headers, QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

std::string Backend::anonKeyOf(const JwtSigner& signer)
{
    // A fixed issue and expiry time, so that the same secret always gives the same key.
    return signer.sign({{"iss", "supabase"}, {"role", "anon"}, {"iat", 1735689600}, {"exp", 4102444800}});
}

std::optional<Caller> Backend::callerOfToken(const std::string& token, std::string* reason, bool* expired)
{
    const JwtSigner::Verified verified = _signer.verify(token, now());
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
        if (!sessionAlive(caller.sessionId, caller.userId)) {
            if (reason != nullptr) {
                *reason = "Session has ended";
            }
            return std::nullopt;
        }
    } else if (caller.role != "anon") {
        return std::nullopt;
    }
    return caller;
}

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
    if (!_signer.verify(key, now()).claims) {
        return std::pair{401,
                         Json{{"message", "Invalid API key"},
                              {"hint", "Double check your Supabase `anon` or `service_role` API key."}}};
    }
    return std::nullopt;
}

std::optional<Caller>
Backend::authenticate(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange, bool functionsGateway)
{
    QByteArray authorization = request.header("authorization");
    std::string token;
    if (authorization.toLower().startsWith("bearer ")) {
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
        if (path.startsWith(QLatin1String("/auth/v1/"))) {
            handleAuth(request, exchange);
        } else if (path.startsWith(QLatin1String("/rest/v1/"))) {
            if (const std::optional<Caller> caller = authenticate(request, exchange, false)) {
                handleRest(request, exchange, *caller);
            }
        } else if (path.startsWith(QLatin1String("/functions/v1/"))) {
            if (const std::optional<Caller> caller = authenticate(request, exchange, true)) {
                handleFunction(request, exchange, *caller);
            }
        } else {
            sendJson(exchange, 404, {{"message", "no Route matched with those values"}});
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "stepwright-server: %s %s failed: %s\n",
                     request.method.constData(),
                     path.toUtf8().constData(),
                     e.what());
        if (!exchange->answered()) {
            sendJson(exchange, 500, {{"code", "unexpected_failure"}, {"message", "Unexpected failure"}});
        }
    }
}

bool Backend::allowGeneration(const std::string& userId)
{
    const qint64 t = _clock.elapsed();
    const auto it = _lastGeneration.find(userId);
    if (it != _lastGeneration.end() && t - it->second < _config.minIntervalMs) {
        return false;
    }
    _lastGeneration[userId] = t;
    return true;
}

bool Backend::sessionAlive(const std::string& sessionId, const std::string& userId)
{
    Statement s = _db->prepare("SELECT 1 FROM sessions WHERE id = ?1 AND user_id = ?2");
    s.bind(1, sessionId).bind(2, userId);
    return s.step();
}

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

void Backend::profileChanged(const std::string& userId)
{
    _realtime->profileUpdated(userId, profileRow(userId));
}

bool Backend::grantCredits(Database& db, const std::string& email, long long credits, std::string& error)
{
    Statement s = db.prepare("UPDATE profiles SET credits = max(0, credits + ?1) "
                             "WHERE id = (SELECT id FROM users WHERE email = ?2)");
    s.bind(1, static_cast<std::int64_t>(credits)).bind(2, email).run();
    if (db.changes() == 0) {
        error = "no account with the address " + email;
        return false;
    }
    return true;
}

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
