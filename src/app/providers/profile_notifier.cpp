/*
 * Loads the signed-in user's row of the profiles table, keeps it current from realtime row
 * updates, and stores the interface language on the server. build() fetches the row, then compares
 * the language and joins the channel; later changes arrive through the signal handler or through
 * local edits. Code that resumes after a request checks two things before touching state: a
 * QPointer, for whether the object still exists, and _epoch, for whether a newer build() has
 * begun.
 */
#include "app/providers/profile_notifier.h"

#include "app/providers/locale_notifier.h"
#include "app/providers/provider_container.h"
#include "supabase/realtime_client.h"

#include <QPointer>

namespace sw {

using Json = nlohmann::ordered_json;

ProfileNotifier::ProfileNotifier(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , _container(container)
{}

ProfileNotifier::~ProfileNotifier()
{
    unsubscribe();
}

void ProfileNotifier::setState(State state)
{
    _state = std::move(state);
    emit stateChanged();
}

std::optional<Profile> ProfileNotifier::profile() const
{
    // Two optionals are nested: the outer one is empty when no value was loaded, the inner one
    // when nobody is signed in. Callers get nullopt for both.
    return _state.value ? *_state.value : std::nullopt;
}

QCoro::Task<void> ProfileNotifier::build()
{
    // Marks this load. If build() runs again during the request, _epoch goes from 1 to 2, and the
    // older answer, still holding 1, is dropped.
    const unsigned long long epoch = ++_epoch;
    unsubscribe();
    const std::optional<supabase::Session> session = _container.client().currentSession();
    if (!session) {
        setState(State::of(std::nullopt));
        co_return;
    }
    // Another user's profile is never shown while this one loads.
    const std::optional<Profile> held = profile();
    const bool sameUser = held && held->id == session->userId();
    setState(State::loading(sameUser ? _state.value : std::nullopt));
    QPointer<ProfileNotifier> self(this);
    try {
        const Json row =
            co_await _container.client().from("profiles").select("*").eq("id", session->userId()).single().execute();
        if (!self || epoch != _epoch) {
            co_return;
        }
        const Profile loaded = Profile::fromJson(row);
        // Recorded before the state is announced, so a pushLocale() started by a listener already
        // compares with this row.
        _serverLocale = loaded.locale;
        setState(State::of(loaded));
    } catch (const std::exception& e) {
        if (self && epoch == _epoch) {
            setState(State::failed(e.what()));
        }
        co_return;
    }
    const std::string code = _container.localeProvider().code().value_or("en");
    pushLocale(code);
    subscribe(session->userId(), session->accessToken);
}

void ProfileNotifier::subscribe(const std::string& userId, const std::string& accessToken)
{
    unsubscribe();
    supabase::RealtimeClient& realtime = _container.realtimeClient();
    // Connected before the join, so no change delivered after it goes unheard. The socket is
    // shared with other holders, hence the check of the topic.
    _changes = connect(
        &realtime, &supabase::RealtimeClient::postgresChange, this, [this](const QString& topic, const Json& data) {
            if (topic.toStdString() != kChannel) {
                return;
            }
            const std::optional<Profile> held = profile();
            const auto record = data.find("record");
            if (!held || record == data.end() || !record->is_object()) {
                return;
            }
            if (record->contains("id") && (*record)["id"] != held->id) {
                return;
            }
            const Profile next = held->withColumns(*record);
            // A pushed row that repeats what is held, such as a balance updateCredits() already
            // set, causes no signal.
            if (!(next == *held)) {
                State s = _state;
                s.value = next;
                setState(std::move(s));
            }
        });
    realtime.join(kChannel, {{"UPDATE", "public", "profiles", "id=eq." + userId}}, accessToken);
    _subscribed = true;
}

void ProfileNotifier::unsubscribe()
{
    disconnect(_changes);
    // Asking the container for the realtime client would create one, so the flag keeps an object
    // that never subscribed from doing that just to leave.
    if (_subscribed) {
        _container.realtimeClient().leave(kChannel);
        _subscribed = false;
    }
}

void ProfileNotifier::updateCredits(long long credits)
{
    const std::optional<Profile> held = profile();
    if (!held) {
        return;
    }
    State s = _state;
    s.value = held->copyWith(credits);
    setState(std::move(s));
}

QCoro::Task<void> ProfileNotifier::clearPendingRewards()
{
    const std::optional<Profile> held = profile();
    if (!held || held->pendingFeedbackRewards == 0) {
        co_return;
    }
    QPointer<ProfileNotifier> self(this);
    const unsigned long long epoch = _epoch;
    const Json cleared = {{"pending_feedback_rewards", 0}};
    co_await _container.client().from("profiles").update(cleared).eq("id", held->id).execute();
    // Read again after the request: a pushed row may have changed the balance meanwhile, and
    // building on `held` would undo that.
    const std::optional<Profile> now = self ? profile() : std::nullopt;
    if (self && epoch == _epoch && now) {
        State s = _state;
        s.value = now->copyWith(std::nullopt, 0);
        setState(std::move(s));
    }
}

// Takes the code by value because build() does not wait for this task, and a reference to its
// local string would dangle.
QCoro::Task<void> ProfileNotifier::pushLocale(std::string code)
{
    // Compared with what the server holds now: the held profile keeps the locale it was loaded with.
    if (!profile() || _serverLocale == code) {
        co_return;
    }
    QPointer<ProfileNotifier> self(this);
    const unsigned long long epoch = _epoch;
    const Json params = {{"p_locale", code}};
    try {
        co_await _container.client().rpc("update_profile_locale", params);
    } catch (const std::exception&) {
        co_return; // the language stays local until the next push
    }
    if (self && epoch == _epoch) {
        // Set only once the server accepted the code; after a failure the old value stays, so the
        // next call sends again.
        _serverLocale = code;
    }
}

} // namespace sw
