#pragma once

#include "database.h"
#include "http_server.h"
#include "jwt.h"
#include "rate_limiter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace sw::server {

using Json = nlohmann::ordered_json;

class RealtimeHub;
class Provider;

/// Everything that can be set for a server; read from the environment and the command line.
struct ServerConfig
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 54321;
    QString dataDir;
    std::string jwtSecret; ///< STEPWRIGHT_JWT_SECRET, or the secret file of the data folder
    long long accessTokenSeconds = 3600;
    long long refreshReuseSeconds = 10;
    bool confirmEmail = false;
    long long signupCredits = 5;
    QString siteUrl;                ///< where recovery and confirmation links may lead; default: this server
    long long minIntervalMs = 2000; ///< between two generations of one user
    long long schemaPromptChars = 60000;
    long long signInLimit = 30; ///< attempts per address and per client in the rate window
    long long signUpLimit = 30;
    long long recoverLimit = 30;
    long long rateWindowSeconds = 300;
    long long mailIntervalSeconds = 60;
    qsizetype maxBodyBytes = 32 * 1024 * 1024;
    long long feedbackRewardsPerMonth = 10; ///< credits an account may earn for feedback in one UTC month
    long long linkExpirySeconds = 3600;     ///< how long a confirmation or recovery link works
    int maxConnections = 512;               ///< open HTTP and WebSocket connections at once
    bool logging = true;

    /// Reads the STEPWRIGHT_* variables over the defaults.
    static ServerConfig fromEnvironment();
};

/// What a request proved about its caller.
struct Caller
{
    std::string role;   ///< "anon" or "authenticated"
    std::string userId; ///< the token's sub; empty for the anonymous key
    std::string sessionId;
    std::string email;
    long long expiresAt = 0; ///< the token's "exp"
};

/// The local backend: auth, REST for the three tables and the four procedures, realtime, and the two functions,
/// over one SQLite file.
class Backend : public QObject
{
    Q_OBJECT

public:
    Backend(ServerConfig config, std::unique_ptr<Provider> provider, QObject* parent = nullptr);
    ~Backend() override;

    bool listen();

    quint16 port() const { return _http.port(); }

    /// The anonymous key: a token with role "anon", the same for every start with the same secret.
    const std::string& anonKey() const { return _anonKey; }

    QString url() const;

    Database& database() { return *_db; }

    const ServerConfig& config() const { return _config; }

    /// Makes `folder` (created when missing) and the files in it readable by the owner only.
    static void keepPrivate(const QString& folder);

    /// Opens the database in the data folder and brings its schema up to date (or refuses a newer one).
    static std::unique_ptr<Database> openDatabase(const QString& dataDir);

    /// The secret from the environment or the data folder (made on first start, readable by the owner only).
    static std::string loadSecret(const QString& dataDir);
    /// The secret itself, refused (std::runtime_error) when shorter than 32 bytes.
    static std::string checkedSecret(std::string secret);

    /// Administration from the command line, on the database of a data folder.
    static bool grantCredits(Database& db, const std::string& email, long long credits, std::string& error);
    static bool setPlan(Database& db, const std::string& email, const std::string& plan, std::string& error);

    /// Unix seconds now.
    static long long now();
    /// "2026-03-01T09:15:01.190123+00:00"
    static std::string timestamp();
    /// "2026-03-01T09:20:31.512Z", as realtime events carry it.
    static std::string commitTimestamp();

    // For the parts of the API, each in its own file.
    void handle(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange);
    void handleAuth(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange);
    void handleRest(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange, const Caller& caller);
    void
    handleFunction(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange, const Caller& caller);

    /// Why a request's API key is refused ({status, JSON body}), or nullopt when it is good or not needed.
    std::optional<std::pair<int, Json>> keyRefusal(const HttpRequest& request);

    /// The caller of a request from its bearer token; nullopt after an error answer was sent.
    std::optional<Caller>
    authenticate(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange, bool functionsGateway);
    /// The caller a token proves, checked once; on refusal `reason` says why and `expired` whether it only expired.
    /// A user's token is refused once its session has ended.
    std::optional<Caller>
    callerOfToken(const std::string& token, std::string* reason = nullptr, bool* expired = nullptr);
    /// The anonymous key a signer makes: the same for every start with the same secret.
    static std::string anonKeyOf(const JwtSigner& signer);

    /// Tells realtime subscribers about a changed profile row.
    void profileChanged(const std::string& userId);

    /// The profile row as JSON (the REST shape), or null.
    Json profileRow(const std::string& userId);

    const JwtSigner& signer() const { return _signer; }

    RealtimeHub& realtime() { return *_realtime; }

    Provider& provider() { return *_provider; }

    RateLimiter& limiter() { return _limiter; }

    /// Whether a generation of this user may start now (STEPWRIGHT_MIN_INTERVAL_MS since the last one).
    bool allowGeneration(const std::string& userId);

    /// Marks a generation of this user as running; false when one already runs (one at a time per user).
    bool beginGeneration(const std::string& userId) { return _running.insert(userId).second; }

    void endGeneration(const std::string& userId) { _running.erase(userId); }

    /// Whether the session a token names still exists (not signed out, not ended by a password change, its user
    /// not deleted).
    bool sessionAlive(const std::string& sessionId, const std::string& userId);

    /// "2026-12" for now, in UTC: the month that usage counters and reward limits count in.
    static std::string utcMonth();

    static void
    sendJson(const std::shared_ptr<HttpExchange>& exchange, int status, const Json& body, HttpHeaders headers = {});

private:
    ServerConfig _config;
    std::unique_ptr<Database> _db;
    JwtSigner _signer;
    std::string _anonKey;
    HttpServer _http;
    std::unique_ptr<RealtimeHub> _realtime;
    std::unique_ptr<Provider> _provider;
    RateLimiter _limiter;
    std::unordered_map<std::string, qint64> _lastGeneration;
    std::unordered_set<std::string> _running;
    QElapsedTimer _clock;
};

} // namespace sw::server
