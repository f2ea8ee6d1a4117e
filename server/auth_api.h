#pragma once

#include "http_server.h"

#include <memory>

namespace sw::server {

class ServerContext;

/// GoTrue's routes under /auth/v1: sign-up, the token grants (password, refresh), the user, sign-out, recovery and
/// confirmation mail with the pages their links open, and the settings.
class AuthApi
{
public:
    explicit AuthApi(ServerContext& server);

    void handle(const HttpRequest& request, const std::shared_ptr<HttpExchange>& exchange);

private:
    ServerContext& _server;
};

} // namespace sw::server
