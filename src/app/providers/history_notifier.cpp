/*
 * Loads the signed-in user's stored generations into one asynchronous state and reloads them after
 * a rating. Building and refreshing share one loader, and each load takes a new epoch, so of
 * several overlapping loads only the latest may publish its list or its error.
 */
#include "app/providers/history_notifier.h"

#include "app/providers/provider_container.h"

#include <QPointer>

namespace sw {

using Json = nlohmann::ordered_json;

HistoryNotifier::HistoryNotifier(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , _container(container)
{}

void HistoryNotifier::setState(State state)
{
    _state = std::move(state);
    emit stateChanged();
}

QCoro::Task<void> HistoryNotifier::build()
{
    const std::optional<supabase::Session> session = _container.client().currentSession();
    if (!session) {
        // Makes a load still running for the previous user outdated, or its rows would replace the
        // empty list set here.
        ++_epoch;
        setState(State::of({}));
        co_return;
    }
    co_await load(session->userId(), false);
}

QCoro::Task<void> HistoryNotifier::refresh()
{
    const std::optional<supabase::Session> session = _container.client().currentSession();
    if (!session) {
        co_return;
    }
    co_await load(session->userId(), true);
}

QCoro::Task<void> HistoryNotifier::load(std::string userId, bool keepPrevious)
{
    // If this load takes 5 and a second one starts, _epoch becomes 6 and the first drops its
    // answer on resuming.
    const unsigned long long epoch = ++_epoch;
    // A refresh keeps showing the old list; a build does not, since that list may belong to
    // another user.
    setState(State::loading(keepPrevious ? _state.value : std::nullopt));
    QPointer<HistoryNotifier> self(this);
    try {
        const Json rows = co_await _container.client()
                              .from("generations")
                              .select("*")
                              .eq("user_id", userId)
                              .order("created_at", false)
                              .limit(kLimit)
                              .execute();
        if (!self || epoch != _epoch) {
            co_return;
        }
        // Thrown inside the try so that it ends in the failed state below, as does a single row
        // that cannot be read.
        if (!rows.is_array()) {
            throw JsonReadError(JsonError::typeMismatch("answer", "list of rows"));
        }
        std::vector<Generation> list;
        list.reserve(rows.size());
        for (const Json& row : rows) {
            list.push_back(Generation::fromJson(row));
        }
        setState(State::of(std::move(list)));
    } catch (const std::exception& e) {
        if (self && epoch == _epoch) {
            setState(State::failed(e.what()));
        }
    }
}

QCoro::Task<supabase::Result<void>> HistoryNotifier::submitFeedback(std::string generationId, Feedback feedback)
{
    QPointer<HistoryNotifier> self(this);
    const Json params = {{"p_generation_id", generationId}, {"p_feedback", std::string(toString(feedback))}};
    const supabase::Result<Json> stored =
        co_await supabase::resultOf(_container.client().rpc("update_generation_feedback", params));
    // Returned before any reload, so the list and its state stay untouched when the rating was not
    // stored.
    if (!stored.ok()) {
        co_return stored.error();
    }
    // The rating is stored even if this holder is gone by now, so success is still reported. A
    // reload that fails shows in the state, not in this result.
    if (self) {
        co_await refresh();
    }
    co_return supabase::Result<void>();
}

} // namespace sw
