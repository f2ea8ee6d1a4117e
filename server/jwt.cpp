/*
 * Signs and checks HS256 tokens and makes the random and hashed strings used beside them. Signing
 * appends an HMAC of the encoded header and claims, and verifying recomputes it over that same
 * stretch of the received text. A token that passes form and signature is kept with its parsed
 * claims in a map guarded by a mutex, so a repeated token skips decoding and hashing, while its
 * expiry is compared on each call. Libsodium must be initialised before this code runs.
 */
#include "jwt.h"

#include <QByteArray>

#include <sodium.h>

namespace sw::server {

namespace {

// The init, update and final steps take a key of any length, where libsodium's one-call form wants
// exactly 32 bytes. The result is 32 raw bytes that may include zeros.
std::string hmac(std::string_view key, std::string_view message)
{
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_final(&state, mac);
    return std::string(reinterpret_cast<const char*>(mac), sizeof mac);
}

} // namespace

std::string base64Url(std::string_view bytes)
{
    const QByteArray encoded = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return encoded.toStdString();
}

std::optional<std::string> fromBase64Url(std::string_view text)
{
    // Without the abort flag Qt skips characters outside the alphabet, and many different texts
    // would decode to the same bytes.
    const auto result =
        QByteArray::fromBase64Encoding(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                       QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        return std::nullopt;
    }
    return result.decoded.toStdString();
}

std::string randomToken(std::size_t count)
{
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    return base64Url(bytes);
}

std::string randomUuid()
{
    unsigned char b[16];
    randombytes_buf(b, sizeof b);
    // Fixes the version and variant bits and leaves the rest random: 0xAB in byte 6 becomes 0x4B,
    // and 0xFF in byte 8 becomes 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0xF];
    }
    return out;
}

std::string sha256Hex(std::string_view text)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    return out;
}

JwtSigner::JwtSigner(std::string secret)
    : _secret(std::move(secret))
{}

std::string JwtSigner::sign(const nlohmann::ordered_json& claims) const
{
    const std::string input = base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64Url(claims.dump());
    return input + "." + base64Url(hmac(_secret, input));
}

JwtSigner::Verified JwtSigner::verify(std::string_view token, long long now) const
{
    Verified result;
    std::shared_ptr<const nlohmann::ordered_json> claims;
    {
        // The lock covers the lookup alone. The copied shared pointer keeps the claims alive even
        // if another thread clears the map meanwhile.
        const std::lock_guard lock(_checkedMutex);
        if (const auto it = _checked.find(token); it != _checked.end()) {
            claims = it->second;
        }
    }
    if (!claims) {
        std::optional<nlohmann::ordered_json> checked = checkedClaims(token, result);
        if (!checked) {
            return result;
        }
        claims = std::make_shared<const nlohmann::ordered_json>(std::move(*checked));
        // Tokens live an hour and are few at a time: a bound that is never reached in use keeps a flood of
        // distinct valid tokens from growing it.
        constexpr std::size_t kMaxChecked = 4096;
        const std::lock_guard lock(_checkedMutex);
        if (_checked.size() >= kMaxChecked) {
            _checked.clear();
        }
        _checked.emplace(std::string(token), claims);
    }
    // Both ways here passed the check that "exp" is a number. The second named by "exp" already
    // counts as expired: with exp 1000, now 999 passes and now 1000 fails with 0 seconds ago.
    const long long exp = (*claims)["exp"].get<long long>();
    if (exp <= now) {
        result.failure = Failure::expired;
        result.expiredSecondsAgo = now - exp;
        return result;
    }
    result.claims = std::move(claims);
    return result;
}

std::optional<nlohmann::ordered_json> JwtSigner::checkedClaims(std::string_view token, Verified& result) const
{
    const std::size_t first = token.find('.');
    // Passing npos on avoids a search from npos + 1, which wraps to 0. In "a.b.c" the dots are at
    // 1 and 3, so the payload is one character from position 2.
    const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos
        || token.size() > 16384) {
        result.failure = Failure::malformed;
        return std::nullopt;
    }
    const auto header = fromBase64Url(token.substr(0, first));
    const auto payload = fromBase64Url(token.substr(first + 1, second - first - 1));
    const auto signature = fromBase64Url(token.substr(second + 1));
    if (!header || !payload || !signature) {
        result.failure = Failure::malformed;
        return std::nullopt;
    }
    const auto headerJson = nlohmann::ordered_json::parse(*header, nullptr, false);
    if (!headerJson.is_object() || headerJson.value("alg", nlohmann::ordered_json()) != "HS256") {
        result.failure = Failure::malformed; // "none" and every other algorithm
        return std::nullopt;
    }
    const std::string expected = hmac(_secret, token.substr(0, second));
    // Sizes are compared first because sodium_memcmp reads the expected 32 bytes from both sides.
    if (signature->size() != expected.size()
        || sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
        result.failure = Failure::badSignature;
        return std::nullopt;
    }
    // The claims are parsed only once the signature matched. Bad JSON gives a discarded value
    // instead of an exception, and that fails is_object.
    auto claims = nlohmann::ordered_json::parse(*payload, nullptr, false);
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number()) {
        result.failure = Failure::malformed;
        return std::nullopt;
    }
    return claims;
}

} // namespace sw::server
