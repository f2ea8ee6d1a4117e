#pragma once

#include "app/providers/async_value.h"
#include "app/services/auth_service.h"
#include "app/services/generator_service.h"

#include <QObject>

#include <array>
#include <memory>
#include <optional>

namespace sw::supabase {
class RealtimeClient;
}

namespace sw {

class AccountService;
class ClipboardService;
class GenerationNotifier;
class HistoryNotifier;
class LocaleNotifier;
class LocalBackendService;
class ModelSettingsNotifier;
class MethodChannels;
class ProfileNotifier;
class ProjectListNotifier;
class SelectedProjectId;
class XmlValidator;

/// The application-wide state container: every service and holder an entry, created on first use and kept for the
/// container's life. Screens read and watch entries; they never own them.
///
/// When the signed-in user changes (sign-in, sign-out, the automatic sign-out after an expired session, another
/// user), the holders that depend on the user load again, the generation holders go back to their initial state
/// (a request still running is dropped), and a selection made by a previous user is cleared.
class ProviderContainer : public QObject
{
    Q_OBJECT

public:
    explicit ProviderContainer(supabase::SupabaseClient& client,
                               MethodChannels* channels = nullptr,
                               QObject* parent = nullptr);
    ~ProviderContainer() override;

    supabase::SupabaseClient& client() { return _client; }

    AuthService& authServiceProvider();
    AccountService& accountServiceProvider();

    /// Loading until the client announces its first state (the restored session, or none).
    const AsyncValue<supabase::AuthState>& authStateProvider() const { return _authState; }

    /// The signed-in user (the auth service's user object); null while loading, on error and without a session.
    std::optional<nlohmann::ordered_json> currentUserProvider() const;

    bool isAuthenticatedProvider() const { return currentUserProvider().has_value(); }

    XmlValidator& xmlValidatorProvider();
    GeneratorService& generatorServiceProvider();
    ClipboardService& clipboardServiceProvider();
    LocaleNotifier& localeProvider();
    ProfileNotifier& profileNotifierProvider();
    HistoryNotifier& historyNotifierProvider();
    ProjectListNotifier& projectListProvider();
    SelectedProjectId& selectedProjectIdProvider();
    GenerationNotifier& generationProvider(GenerationMode mode);

    /// The local backend's own program, when the application runs on the local backend (set once at start, before
    /// any screen); null on a hosted backend.
    void setLocalBackend(std::unique_ptr<LocalBackendService> service);

    LocalBackendService* localBackendServiceProvider() { return _localBackend.get(); }

    /// The local backend's model settings; null on a hosted backend.
    ModelSettingsNotifier* modelSettingsProvider();

    /// The realtime socket shared by the holders' subscriptions.
    supabase::RealtimeClient& realtimeClient();

    /// Every generation holder back to its initial state (sign-out from the settings screen, a change of user).
    void invalidateGenerations();

    /// Forgets everything the workspace holds of the user: results, the selected project, and (through
    /// workspaceCleared) every input of the screens. Run when the user signs out or deletes the account, and when
    /// someone other than the user whose session expired signs in; the same user signing back in after an expiry
    /// finds their work as they left it.
    void clearWorkspace();

signals:
    /// The workspace's inputs (prompt, format, pasted scripts, requests) are to be emptied: another person may be
    /// at the machine.
    void workspaceCleared();

    void authStateProviderChanged();
    /// The signed-in user changed: another user, or signed in or out (not a token refresh of the same user).
    void currentUserProviderChanged();

private:
    void userChanged();

    supabase::SupabaseClient& _client;
    MethodChannels* _channels;
    std::unique_ptr<AuthService> _authService;
    std::unique_ptr<AccountService> _accountService;
    AsyncValue<supabase::AuthState> _authState;
    std::string _userId;
    std::string _lastSignedInUser; ///< the selection belongs to this user
    std::string _expiredUser;      ///< whose session ended without a sign-out; their work waits for them
    std::unique_ptr<XmlValidator> _validator;
    std::unique_ptr<GeneratorService> _generator;
    std::unique_ptr<ClipboardService> _clipboard;
    std::unique_ptr<LocalBackendService> _localBackend;
    std::unique_ptr<ModelSettingsNotifier> _modelSettings;
    // Members go in reverse order: the holders below leave their realtime channels while the services above live.
    std::unique_ptr<supabase::RealtimeClient> _realtime;
    std::unique_ptr<LocaleNotifier> _locale;
    std::unique_ptr<SelectedProjectId> _selectedProject;
    std::unique_ptr<ProfileNotifier> _profile;
    std::unique_ptr<HistoryNotifier> _history;
    std::unique_ptr<ProjectListNotifier> _projects;
    std::array<std::unique_ptr<GenerationNotifier>, 3> _generations;
};

} // namespace sw
