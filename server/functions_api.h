#pragma once

#include "http_server.h"

#include <QElapsedTimer>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace sw::server {

struct Caller;
class Provider;
class ServerContext;

/// The edge functions under /functions/v1: "generate" (through the model provider, whole or streamed, with its
/// credits reserved and settled) and "submit-feedback". One generation at a time per user, and not more often than
/// the configured interval.
class FunctionsApi
{
public:
    FunctionsApi(ServerContext& server, std::unique_ptr<Provider> provider);
    ~FunctionsApi();

    void handle(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange, const Caller& caller);

    Provider& provider() { return *_provider; }

    /// Whether a generation of this user may start now (the configured interval since the last one).
    bool allowGeneration(const std::string& userId);

    /// Marks a generation of this user as running; false when one already runs.
    bool beginGeneration(const std::string& userId) { return _running.insert(userId).second; }

    void endGeneration(const std::string& userId) { _running.erase(userId); }

private:
    ServerContext& _server;
    std::unique_ptr<Provider> _provider;
    std::unordered_map<std::string, qint64> _lastGeneration;
    std::unordered_set<std::string> _running;
    QElapsedTimer _clock;
};

} // namespace sw::server
