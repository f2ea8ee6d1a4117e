#pragma once

#include "app/models/profile.h"
#include "app/providers/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace sw {

class ProviderContainer;

/// The signed-in user's profile, its balance kept live by the realtime channel "realtime:profile_credits" (every
/// column of a pushed row is taken: credits, pending rewards, plan). Rebuilt whenever the user changes.
class ProfileNotifier : public QObject
{
    Q_OBJECT

public:
    using State = AsyncValue<std::optional<Profile>>;

    static inline const std::string kChannel = "realtime:profile_credits";

    ProfileNotifier(ProviderContainer& container, QObject* parent = nullptr);
    ~ProfileNotifier() override;

    const State& state() const { return _state; }

    /// The held profile, also one kept while reloading; absent while none was ever loaded, without a user, or
    /// after a failed first load.
    std::optional<Profile> profile() const;

    /// Loads the current user's profile again (run at creation and by the container when the user changes).
    QCoro::Task<void> build();

    void updateCredits(long long credits);
    /// Throws the backend's error; nothing is sent when no reward is pending.
    QCoro::Task<void> clearPendingRewards();
    /// Stores the interface language in the profile when it differs; failures are not reported.
    QCoro::Task<void> pushLocale(std::string code);

signals:
    void stateChanged();

private:
    void setState(State state);
    void subscribe(const std::string& userId, const std::string& accessToken);
    void unsubscribe();

    ProviderContainer& _container;
    State _state;
    unsigned long long _epoch = 0;
    bool _subscribed = false;
    std::string _serverLocale; ///< the profile's language on the server, as loaded or last pushed
    QMetaObject::Connection _changes;
};

} // namespace sw
