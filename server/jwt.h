#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sw::server {

/// HS256 JSON Web Tokens with the project's secret.
class JwtSigner
{
public:
    explicit JwtSigner(std::string secret);

    /// A token over `claims` (header {"alg":"HS256","typ":"JWT"}).
    std::string sign(const nlohmann::ordered_json& claims) const;

    /// Why a token was refused.
    enum class Failure
    {
        malformed, ///< not three base64url parts of JSON, or not HS256 (alg "none" included)
        badSignature,
        expired,
    };

    struct Verified
    {
        std::shared_ptr<const nlohmann::ordered_json> claims;
        std::optional<Failure> failure;
        long long expiredSecondsAgo = 0;
    };

    /// Checks the signature (in constant time) and "exp" against `now` (Unix seconds).
    Verified verify(std::string_view token, long long now) const;

private:
    /// The claims of a token whose signature and form were checked (each request carries the same key and token
    /// again; the expiry is checked every time).
    std::optional<nlohmann::ordered_json> checkedClaims(std::string_view token, Verified& refusal) const;

    /// Looks tokens up by view, without a copy.
    struct TokenHash
    {
        using is_transparent = void;

        std::size_t operator()(std::string_view token) const { return std::hash<std::string_view>{}(token); }
    };

    std::string _secret;
    mutable std::mutex _checkedMutex;
    mutable std::unordered_map<std::string, std::shared_ptr<const nlohmann::ordered_json>, TokenHash, std::equal_to<>>
        _checked;
};

/// Base64url without padding.
std::string base64Url(std::string_view bytes);
std::optional<std::string> fromBase64Url(std::string_view text);

/// `count` random bytes from the operating system's generator, as base64url.
std::string randomToken(std::size_t count);

/// A random version-4 UUID.
std::string randomUuid();

/// SHA-256 of `text` as lower-case hexadecimal (refresh tokens and one-time tokens are stored only as this).
std::string sha256Hex(std::string_view text);

} // namespace sw::server
