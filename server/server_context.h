#pragma once

#include "http_server.h"
#include "server_config.h"

#include <QString>

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

class QObject;

namespace sw::server {

using Json = nlohmann::ordered_json;

class Database;
class JwtSigner;
class RateLimiter;

/// What a request proved about its caller.
struct Caller
{
    std::string role;   ///< "anon" or "authenticated"
    std::string userId; ///< the token's sub; empty for the anonymous key
    std::string sessionId;
    std::string email;
    long long expiresAt = 0; ///< the token's "exp"
};

/// What the rooms of the API (auth, REST, functions, realtime) may ask of the server they run in, and no more.
class ServerContext
{
public:
    virtual Database& database() = 0;
    virtual const ServerConfig& config() const = 0;
    virtual const JwtSigner& signer() const = 0;
    virtual RateLimiter& limiter() = 0;

    /// The server's own address ("http://127.0.0.1:54321").
    virtual QString url() const = 0;

    /// The anonymous key: a token with role "anon".
    virtual const std::string& anonKey() const = 0;

    /// The caller a token proves, checked once; on refusal `reason` says why and `expired` whether it only
    /// expired. A user's token is refused once its session has ended.
    virtual std::optional<Caller>
    callerOfToken(const std::string& token, std::string* reason = nullptr, bool* expired = nullptr) = 0;

    /// Whether a session still exists (not signed out, not ended by a password change, its user not deleted).
    virtual bool sessionAlive(const std::string& sessionId, const std::string& userId) = 0;

    /// The profile row as JSON (the REST shape), or null.
    virtual Json profileRow(const std::string& userId) = 0;

    /// Tells realtime subscribers about a changed profile row.
    virtual void profileChanged(const std::string& userId) = 0;

    /// The object on whose thread work finished on a worker comes back.
    virtual QObject* context() = 0;

protected:
    ~ServerContext() = default;
};

/// Unix seconds now.
long long nowSeconds();
/// "2026-03-01T09:15:01.190123+00:00"
std::string timestamp();
/// "2026-03-01T09:20:31.512Z", as realtime events carry it.
std::string commitTimestamp();
/// "2026-12" for now, in UTC: the month that usage counters and reward limits count in.
std::string utcMonth();

/// Makes `folder` (created when missing) and the files in it readable by the owner only.
void keepPrivate(const QString& folder);

/// Answers with a JSON body (and CORS open to every origin).
void sendJson(const std::shared_ptr<HttpExchange>& exchange, int status, const Json& body, HttpHeaders headers = {});

/// The same with a body already written as JSON text.
void sendJsonText(const std::shared_ptr<HttpExchange>& exchange,
                  int status,
                  const QByteArray& body,
                  HttpHeaders headers = {});

} // namespace sw::server
