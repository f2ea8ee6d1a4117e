/*
 * Creates the application's services and state holders on first request and reacts when the
 * signed-in user changes. The client's auth signal drives this: it updates the auth state, hands a
 * refreshed token to the realtime socket, and calls userChanged() when the user id differs from
 * the one last seen. userChanged() decides whether the workspace is cleared, then makes the
 * existing user-dependent holders load again. Holders not created yet are skipped, because their
 * accessor starts the first load itself.
 */
#include "app/providers/provider_container.h"

#include "app/providers/generation_notifier.h"
#include "app/providers/history_notifier.h"
#include "app/providers/locale_notifier.h"
#include "app/providers/model_settings_notifier.h"
#include "app/providers/profile_notifier.h"
#include "app/providers/project_list_notifier.h"
#include "app/providers/selected_project_id.h"
#include "app/services/account_service.h"
#include "app/services/clipboard_service.h"
#include "app/services/local_backend_service.h"
#include "core/xml/xml_validator.h"
#include "platform/method_channel.h"
#include "platform/system_locale.h"
#include "supabase/realtime_client.h"

namespace sw {

ProviderContainer::ProviderContainer(supabase::SupabaseClient& client, MethodChannels* channels, QObject* parent)
    : QObject(parent)
    , _client(client)
    , _channels(channels)
{
    connect(&client, &supabase::SupabaseClient::authStateChanged, this, [this](const supabase::AuthState& state) {
        _authState = AsyncValue<supabase::AuthState>::of(state);
        emit authStateProviderChanged();
        // A socket not created yet needs nothing here, since a holder passes its session's token
        // when it joins a channel.
        if (state.event == supabase::AuthEvent::tokenRefreshed && state.session && _realtime) {
            _realtime->setAuth(state.session->accessToken);
        }
        // An empty string stands for nobody, so signing out also counts as a change, while a token
        // refresh of the same user does not.
        const std::string user = state.session ? state.session->userId() : std::string();
        if (user != _userId) {
            // Stored first because userChanged() reads it. The signal comes last, so its listeners
            // find the reloads already started.
            _userId = user;
            userChanged();
            emit currentUserProviderChanged();
        }
    });
    // A client that already announced its state (restored before the container was made, signed in or not) is
    // taken as it is; otherwise the state is loading until it does.
    if (client.hasAuthState()) {
        // userChanged() is not needed, as no holder exists yet. Recording the id keeps a repeated
        // announcement of this user from counting as a change, and lets a later expiry know whose
        // work is waiting.
        _authState = AsyncValue<supabase::AuthState>::of(client.authState());
        _userId = client.authState().session ? client.authState().session->userId() : std::string();
        _lastSignedInUser = _userId;
    }
}

ProviderContainer::~ProviderContainer() = default;

// Suppose the session of u1 expires: _userId is empty and _expiredUser becomes u1. If u1 signs in
// again, the ids match and the workspace stays; if u2 does, it is cleared. A direct switch from u1
// to u2 clears it too, because _expiredUser is then empty.
void ProviderContainer::userChanged()
{
    if (_userId.empty()) {
        // Signed out without asking (the session expired, or was ended elsewhere): the sign-in screen hides the
        // workspace, which waits for whoever signs in next. A sign-out the user asked for cleared it already.
        _expiredUser = _lastSignedInUser;
    } else {
        if (_userId != _expiredUser) {
            clearWorkspace(); // someone else: nothing of the previous user's stays
        }
        _expiredUser.clear();
        _lastSignedInUser = _userId;
    }
    // The tasks are not awaited; the profile and project holders put a failed request into their
    // own state.
    if (_profile) {
        _profile->build();
    }
    if (_history) {
        _history->build();
    }
    if (_projects) {
        _projects->build();
    }
}

void ProviderContainer::clearWorkspace()
{
    _expiredUser.clear();
    invalidateGenerations();
    if (_selectedProject) {
        _selectedProject->set(std::nullopt);
    }
    // Emitted last, so listeners find the generations and the selection already reset.
    emit workspaceCleared();
}

void ProviderContainer::invalidateGenerations()
{
    for (auto& g : _generations) {
        if (g) {
            // This is the holder's own reset. Resetting the unique_ptr instead would destroy the
            // object and leave the references given out by generationProvider() dangling.
            g->reset();
        }
    }
}

AccountService& ProviderContainer::accountServiceProvider()
{
    if (!_accountService) {
        _accountService = std::make_unique<AccountService>(_client);
    }
    return *_accountService;
}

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

XmlValidator& ProviderContainer::xmlValidatorProvider()
{
    if (!_validator) {
        _validator = std::make_unique<XmlValidator>();
    }
    return *_validator;
}

GeneratorService& ProviderContainer::generatorServiceProvider()
{
    if (!_generator) {
        // The decimal setting is read once, when the service is created.
        _generator = std::make_unique<GeneratorService>(_client, systemUsesCommaDecimal());
    }
    return *_generator;
}

ClipboardService& ProviderContainer::clipboardServiceProvider()
{
    if (!_clipboard) {
        _clipboard = std::make_unique<ClipboardService>(_channels != nullptr ? *_channels : MethodChannels::global());
    }
    return *_clipboard;
}

supabase::RealtimeClient& ProviderContainer::realtimeClient()
{
    if (!_realtime) {
        _realtime = std::make_unique<supabase::RealtimeClient>(_client.url(), _client.anonKey());
    }
    return *_realtime;
}

void ProviderContainer::setLocalBackend(std::unique_ptr<LocalBackendService> service)
{
    // Dropped first because it was built on the old service. Pointers obtained earlier from
    // modelSettingsProvider() are invalid afterwards.
    _modelSettings.reset();
    _localBackend = std::move(service);
}

ModelSettingsNotifier* ProviderContainer::modelSettingsProvider()
{
    if (!_localBackend) {
        return nullptr;
    }
    if (!_modelSettings) {
        _modelSettings = std::make_unique<ModelSettingsNotifier>(*_localBackend);
    }
    return _modelSettings.get();
}

LocaleNotifier& ProviderContainer::localeProvider()
{
    if (!_locale) {
        _locale = std::make_unique<LocaleNotifier>();
        connect(_locale.get(), &LocaleNotifier::stateChanged, this, [this] {
            // Tests the pointer instead of calling the accessor, which would create the profile
            // holder and start a load. A profile created later compares the language at the end of
            // its own build().
            if (_profile && _locale->code()) {
                _profile->pushLocale(*_locale->code());
            }
        });
    }
    return *_locale;
}

SelectedProjectId& ProviderContainer::selectedProjectIdProvider()
{
    if (!_selectedProject) {
        _selectedProject = std::make_unique<SelectedProjectId>();
    }
    return *_selectedProject;
}

ProfileNotifier& ProviderContainer::profileNotifierProvider()
{
    if (!_profile) {
        _profile = std::make_unique<ProfileNotifier>(*this);
        // Called after the pointer is set: build() runs at once up to its first wait and emits
        // signals, and a listener asking for the profile must get this object, not create a second
        // one.
        _profile->build();
    }
    return *_profile;
}

HistoryNotifier& ProviderContainer::historyNotifierProvider()
{
    if (!_history) {
        _history = std::make_unique<HistoryNotifier>(*this);
        _history->build();
    }
    return *_history;
}

ProjectListNotifier& ProviderContainer::projectListProvider()
{
    if (!_projects) {
        _projects = std::make_unique<ProjectListNotifier>(*this);
        _projects->build();
    }
    return *_projects;
}

GenerationNotifier& ProviderContainer::generationProvider(GenerationMode mode)
{
    // The mode's numeric value is the slot index; at() throws for a value beyond the three slots.
    auto& slot = _generations.at(static_cast<std::size_t>(mode));
    if (!slot) {
        slot = std::make_unique<GenerationNotifier>(*this, mode);
        connect(slot.get(), &GenerationNotifier::generationStored, this, [this] {
            // Without a history holder there is nothing to refresh, as one created later loads
            // from the start.
            if (_history) {
                _history->refresh();
            }
        });
    }
    return *slot;
}

} // namespace sw
