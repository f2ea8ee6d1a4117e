/*
 * Runs account actions for the signed-in user against the backend and hands failures back as
 * results. Export and deletion first take the user's id from the current session through userId()
 * and stop there without one, so no request goes out. The service keeps no state of its own beyond
 * the client reference, which must outlive it and its running coroutines.
 */
#include "app/services/account_service.h"

#include "supabase/supabase_client.h"

#include <nlohmann/json.hpp>

namespace sw {

using supabase::Result;
using supabase::SupabaseError;

AccountService::AccountService(supabase::SupabaseClient& client)
    : _client(client)
{}

Result<std::string> AccountService::userId() const
{
    const std::optional<supabase::Session> session = _client.currentSession();
    // A session with an empty id counts as no session, so an empty "p_user_id" is not sent.
    if (!session || session->userId().empty()) {
        return SupabaseError(401, "not_signed_in", "Not signed in");
    }
    return session->userId();
}

QCoro::Task<Result<nlohmann::ordered_json>> AccountService::exportData()
{
    const Result<std::string> user = userId();
    if (!user.ok()) {
        co_return user.error();
    }
    const nlohmann::ordered_json params = {{"p_user_id", user.value()}};
    co_return co_await supabase::resultOf(_client.rpc("export_user_data", params));
}

QCoro::Task<Result<void>> AccountService::deleteAccount()
{
    const Result<std::string> user = userId();
    if (!user.ok()) {
        co_return user.error();
    }
    const nlohmann::ordered_json params = {{"p_user_id", user.value()}};
    const Result<nlohmann::ordered_json> deleted =
        co_await supabase::resultOf(_client.rpc("delete_user_account", params));
    // A refused deletion returns before signOut(), so the user stays signed in and can try again.
    if (!deleted.ok()) {
        co_return deleted.error();
    }
    // The account is gone: the session ends here whatever the server says of it.
    co_await signOut();
    co_return Result<void>();
}

QCoro::Task<Result<AccountService::PasswordChange>> AccountService::changePassword(std::string current,
                                                                                   std::string password)
{
    // There are three outcomes: a failed check is an error, a wrong password is the ordinary value
    // wrongCurrent, and only a proven one lets the update go out.
    const Result<bool> proven = co_await supabase::resultOf(_client.checkPassword(current));
    if (!proven.ok()) {
        co_return proven.error();
    }
    if (!proven.value()) {
        co_return PasswordChange::wrongCurrent;
    }
    const Result<void> updated = co_await supabase::resultOf(_client.updatePassword(password));
    if (!updated.ok()) {
        co_return updated.error();
    }
    co_return PasswordChange::changed;
}

QCoro::Task<Result<void>> AccountService::signOut()
{
    co_return co_await supabase::resultOf(_client.signOut());
}

} // namespace sw
