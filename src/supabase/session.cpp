/*
 * Converts between the auth service's session JSON and the Session struct. fromJson() checks the
 * fields it needs, then takes the expiry from the access token itself and falls back to the JSON's
 * own field. toJson() writes the same field names, so a stored session can be read back through
 * fromJson().
 */
#include "supabase/session.h"

#include "core/text/json_text.h"

#include <QByteArray>

namespace sw::supabase {

using Json = nlohmann::ordered_json;

long long tokenExpiry(const std::string& jwt)
{
    // The claims sit between the first two dots: for "aa.bbb.cc" first is 2 and second is 6, so
    // substr(3, 3) yields "bbb". The signature is not checked here; the token is only read for its
    // expiry.
    const std::size_t first = jwt.find('.');
    const std::size_t second = first == std::string::npos ? first : jwt.find('.', first + 1);
    if (second == std::string::npos) {
        return 0;
    }
    const QByteArray payload = QByteArray::fromBase64(
        QByteArray::fromStdString(jwt.substr(first + 1, second - first - 1)), QByteArray::Base64UrlEncoding);
    const Json claims =
        parseOutsideJson(std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())));
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number()) {
        return 0;
    }
    // A fractional number is accepted and truncated, so 1700000000.5 becomes 1700000000.
    return claims["exp"].get<long long>();
}

std::string Session::userId() const
{
    // A default-constructed Session has a null user, hence the object test; without an id the
    // result is an empty string.
    return user.is_object() && user.contains("id") && user["id"].is_string() ? user["id"].get<std::string>()
                                                                             : std::string();
}

std::string Session::email() const
{
    return user.is_object() && user.contains("email") && user["email"].is_string() ? user["email"].get<std::string>()
                                                                                   : std::string();
}

std::optional<Session> Session::fromJson(const Json& json)
{
    if (!json.is_object() || !json.contains("access_token") || !json["access_token"].is_string()
        || !json.contains("refresh_token") || !json["refresh_token"].is_string() || !json.contains("user")
        || !json["user"].is_object() || !json["user"].contains("id") || !json["user"]["id"].is_string()) {
        return std::nullopt;
    }
    Session s;
    s.accessToken = json["access_token"].get<std::string>();
    s.refreshToken = json["refresh_token"].get<std::string>();
    s.user = json["user"];
    s.expiresAt = tokenExpiry(s.accessToken);
    // If neither source gives a time, expiresAt stays 0, which SupabaseClient treats as long
    // expired and refreshes.
    if (s.expiresAt == 0 && json.contains("expires_at") && json["expires_at"].is_number_integer()) {
        s.expiresAt = json["expires_at"].get<long long>();
    }
    return s;
}

Json Session::toJson() const
{
    return {{"access_token", accessToken},
            {"token_type", "bearer"},
            {"expires_at", expiresAt},
            {"refresh_token", refreshToken},
            {"user", user}};
}

} // namespace sw::supabase
