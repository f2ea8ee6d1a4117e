#pragma once

#include "http_server.h"

#include <memory>

namespace sw::server {

struct Caller;
class ServerContext;

/// PostgREST's routes under /rest/v1: the three tables under their row rules, and the procedures.
class RestApi
{
public:
    explicit RestApi(ServerContext& server);

    void handle(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange, const Caller& caller);

private:
    ServerContext& _server;
};

} // namespace sw::server
