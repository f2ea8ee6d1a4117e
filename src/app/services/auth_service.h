#pragma once

#include "supabase/result.h"
#include "supabase/supabase_client.h"

#include <QCoro/QCoroTask>

namespace sw {

/// The application's only way into the auth service. Failures come back as results holding the SupabaseError, which
/// the screens turn into messages.
class AuthService
{
public:
    explicit AuthService(supabase::SupabaseClient& client);

    QCoro::Task<supabase::Result<supabase::Session>> signInWithEmail(std::string email, std::string password);
    /// The service's answer: a session when it signs the user in at once, otherwise only the user.
    QCoro::Task<supabase::Result<nlohmann::ordered_json>>
    signUpWithEmail(std::string email, std::string password, nlohmann::ordered_json metadata);
    /// The recovery mail's link leads to the website's reset page ("/en/reset-password/" on its host).
    QCoro::Task<supabase::Result<void>> resetPassword(std::string email);

    supabase::SupabaseClient& client() { return _client; }

    /// The reset page: the website's address (a deployment setting) and "/en/reset-password/".
    static QString resetPasswordPage();

    /// A page of the product website in a language: "<website>/<language>/<page>".
    static QString websitePage(const QString& language, const QString& page);

private:
    supabase::SupabaseClient& _client;
};

} // namespace sw
