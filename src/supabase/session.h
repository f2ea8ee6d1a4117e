#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sw::supabase {

/// A signed-in user's session, stored as the official clients store it (the session JSON of the auth service).
struct Session
{
    std::string accessToken;
    std::string refreshToken;
    long long expiresAt = 0;     ///< Unix seconds, from the access token's "exp"
    nlohmann::ordered_json user; ///< the user object: "id", "email", ...

    std::string userId() const;
    std::string email() const;

    /// Reads the auth service's session answer (or a stored one); nullopt when it is not a session.
    static std::optional<Session> fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};

/// The "exp" claim of a JWT, or 0 when it has none.
long long tokenExpiry(const std::string& jwt);

} // namespace sw::supabase
