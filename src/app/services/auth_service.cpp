/*
 * Passes sign-in, sign-up and password recovery on to the client and turns their outcome into
 * results, and builds addresses on the product website. The recovery request ties the two
 * together, as it sends resetPasswordPage() along as the place its link leads to.
 */
#include "app/services/auth_service.h"

namespace sw {

AuthService::AuthService(supabase::SupabaseClient& client)
    : _client(client)
{}

QString AuthService::websitePage(const QString& language, const QString& page)
{
    QString site = QStringLiteral(STEPWRIGHT_WEBSITE_URL);
    // Every trailing slash goes, so a configured address ending in "//" still gives single
    // slashes: language "en" and page "reset-password/" add exactly "/en/reset-password/".
    while (site.endsWith(QLatin1Char('/'))) {
        site.chop(1);
    }
    return site + QLatin1Char('/') + language + QLatin1Char('/') + page;
}

QString AuthService::resetPasswordPage()
{
    return websitePage(QStringLiteral("en"), QStringLiteral("reset-password/"));
}

QCoro::Task<supabase::Result<supabase::Session>> AuthService::signInWithEmail(std::string email, std::string password)
{
    co_return co_await supabase::resultOf(_client.signInWithPassword(email, password));
}

QCoro::Task<supabase::Result<nlohmann::ordered_json>>
AuthService::signUpWithEmail(std::string email, std::string password, nlohmann::ordered_json metadata)
{
    co_return co_await supabase::resultOf(_client.signUp(email, password, metadata));
}

QCoro::Task<supabase::Result<void>> AuthService::resetPassword(std::string email)
{
    co_return co_await supabase::resultOf(_client.resetPasswordForEmail(email, resetPasswordPage()));
}

} // namespace sw
