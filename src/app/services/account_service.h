#pragma once

#include "supabase/result.h"

#include <QCoro/QCoroTask>

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace sw {

namespace supabase {
class SupabaseClient;
} // namespace supabase

/// What a signed-in person does with their account, for the settings screen and the command line alike: export
/// their data, delete the account, change the password, sign out. Failures come back as results.
class AccountService
{
public:
    explicit AccountService(supabase::SupabaseClient& client);

    /// Everything the backend holds about the signed-in user (profile, generations, projects, purchases).
    QCoro::Task<supabase::Result<nlohmann::ordered_json>> exportData();

    /// Deletes the account and everything in it, then ends the session.
    QCoro::Task<supabase::Result<void>> deleteAccount();

    enum class PasswordChange
    {
        changed,
        wrongCurrent, ///< the current password given is not the account's: nothing changed
    };

    /// Changes the password once the current one is proven (by a sign-in whose session ends at once).
    QCoro::Task<supabase::Result<PasswordChange>> changePassword(std::string current, std::string password);

    /// Ends the session; the local session is dropped whatever the server answers.
    QCoro::Task<supabase::Result<void>> signOut();

private:
    /// The signed-in user's id; a 401 error without a session.
    supabase::Result<std::string> userId() const;

    supabase::SupabaseClient& _client;
};

} // namespace sw
