#pragma once

#include <stdexcept>
#include <string>

namespace sw::supabase {

/// A failed call to the backend. Its text (what()) carries the message, the HTTP status and the service's code, e.g.
/// "Invalid login credentials (status 400, code invalid_credentials)", so that screens can recognise "429",
/// "rate_limit", "Email not confirmed" or "already registered" in it. Status 0 is a failure to reach the server.
class SupabaseError : public std::runtime_error
{
public:
    SupabaseError(int status, std::string code, std::string message, std::string body = {});

    int status() const { return _status; }

    const std::string& code() const { return _code; }

    const std::string& message() const { return _message; }

    /// The answer's body as received (functions: the caller reads the server's "error" from it).
    const std::string& body() const { return _body; }

    bool isNetwork() const { return _status == 0; }

private:
    int _status;
    std::string _code;
    std::string _message;
    std::string _body;
};

} // namespace sw::supabase
