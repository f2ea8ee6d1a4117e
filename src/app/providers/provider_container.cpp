#include "provider_container.h"

namespace sw {

ProviderContainer::ProviderContainer(supabase::SupabaseClient& client, QObject* parent)
    : QObject(parent)
    , _client(client)
{
    connect(&client, &supabase::SupabaseClient::authStateChanged, this, [this](const supabase::AuthState& state) {
        _authState = AsyncValue<supabase::AuthState>::of(state);
        emit authStateProviderChanged();
        const std::string user = state.session ? state.session->userId() : std::string();
        if (user != _userId) {
            _userId = user;
            emit currentUserProviderChanged();
        }
    });
}

ProviderContainer::~ProviderContainer() = default;

AuthService& ProviderContainer::authServiceProvider()
{
    if (!_authService) {
        _authService = std::make_unique<AuthService>(_client);
    }
    return *_authService;
}

std::optional<nlohmann::ordered_json> ProviderContainer::currentUserProvider() const
{
    if (!_authState.hasData() || !_authState.value->session) {
        return std::nullopt;
    }
    return _authState.value->session->user;
}

} // namespace sw
