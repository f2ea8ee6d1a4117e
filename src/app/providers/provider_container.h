#pragma once

#include "async_value.h"
#include "auth_service.h"

#include <QObject>

#include <memory>
#include <optional>

namespace sw {

/// The application-wide state container: every service and holder an entry, created on first use and kept for the
/// container's life. Screens read and watch entries; they never own them.
class ProviderContainer : public QObject
{
    Q_OBJECT

public:
    explicit ProviderContainer(supabase::SupabaseClient& client, QObject* parent = nullptr);
    ~ProviderContainer() override;

    AuthService& authServiceProvider();

    /// Loading until the client announces its first state (the restored session, or none).
    const AsyncValue<supabase::AuthState>& authStateProvider() const { return _authState; }

    /// The signed-in user (the auth service's user object); null while loading, on error and without a session.
    std::optional<nlohmann::ordered_json> currentUserProvider() const;

    bool isAuthenticatedProvider() const { return currentUserProvider().has_value(); }

signals:
    void authStateProviderChanged();
    /// The signed-in user changed: another user, or signed in or out (not a token refresh of the same user).
    void currentUserProviderChanged();

private:
    supabase::SupabaseClient& _client;
    std::unique_ptr<AuthService> _authService;
    AsyncValue<supabase::AuthState> _authState;
    std::string _userId;
};

} // namespace sw
