#pragma once

#include "database.h"
#include "http_server.h"
#include "jwt.h"
#include "rate_limiter.h"
#include "server_config.h"
#include "server_context.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace sw::server {

class AuthApi;
class FunctionsApi;
class Provider;
class RealtimeHub;
class RestApi;

/// The local backend: auth, REST for the three tables and the four procedures, realtime, and the two functions,
/// over one SQLite file. It owns the database, the signer and the HTTP server, checks each request's key and token,
/// and hands the request to its room.
class Backend : public QObject, public ServerContext
{
    Q_OBJECT

public:
    Backend(ServerConfig config, std::unique_ptr<Provider> provider, QObject* parent = nullptr);
    ~Backend() override;

    bool listen();

    quint16 port() const { return _http.port(); }

    /// Opens the database in the data folder and brings its schema up to date (or refuses a newer one).
    static std::unique_ptr<Database> openDatabase(const QString& dataDir);

    /// The secret from the environment or the data folder (made on first start, readable by the owner only).
    static std::string loadSecret(const QString& dataDir);
    /// The secret itself, refused (std::runtime_error) when shorter than 32 bytes.
    static std::string checkedSecret(std::string secret);

    /// Administration from the command line, on the database of a data folder.
    static bool grantCredits(Database& db, const std::string& email, long long credits, std::string& error);
    static bool setPlan(Database& db, const std::string& email, const std::string& plan, std::string& error);

    /// The anonymous key a signer makes: the same for every start with the same secret.
    static std::string anonKeyOf(const JwtSigner& signer);

    // ServerContext
    Database& database() override { return *_db; }

    const ServerConfig& config() const override { return _config; }

    const JwtSigner& signer() const override { return _signer; }

    RateLimiter& limiter() override { return _limiter; }

    QString url() const override;

    const std::string& anonKey() const override { return _anonKey; }

    std::optional<Caller>
    callerOfToken(const std::string& token, std::string* reason = nullptr, bool* expired = nullptr) override;
    bool sessionAlive(const std::string& sessionId, const std::string& userId) override;
    Json profileRow(const std::string& userId) override;
    void profileChanged(const std::string& userId) override;

    QObject* context() override { return this; }

private:
    void handle(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange);

    /// Why a request's API key is refused ({status, JSON body}), or nullopt when it is good or not needed.
    std::optional<std::pair<int, Json>> keyRefusal(const HttpRequest& request);

    /// The caller of a request from its bearer token; nullopt after an error answer was sent.
    std::optional<Caller>
    authenticate(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange, bool functionsGateway);

    ServerConfig _config;
    std::unique_ptr<Database> _db;
    JwtSigner _signer;
    std::string _anonKey;
    HttpServer _http;
    RateLimiter _limiter;
    std::unique_ptr<RealtimeHub> _realtime;
    std::unique_ptr<AuthApi> _auth;
    std::unique_ptr<RestApi> _rest;
    std::unique_ptr<FunctionsApi> _functions;

    /// Sessions found alive ("session\nuser") since the database last changed: every authenticated request asks.
    std::unordered_set<std::string> _liveSessions;
    std::uint32_t _liveSessionsVersion = 0;
};

} // namespace sw::server
