#pragma once

#include "app/models/generation.h"
#include "app/providers/async_value.h"
#include "supabase/result.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <vector>

namespace sw {

class ProviderContainer;

/// The signed-in user's newest stored generations (at most 100, newest first), and their ratings.
class HistoryNotifier : public QObject
{
    Q_OBJECT

public:
    using State = AsyncValue<std::vector<Generation>>;

    static constexpr long long kLimit = 100;

    HistoryNotifier(ProviderContainer& container, QObject* parent = nullptr);

    const State& state() const { return _state; }

    /// Loads the list for the current user (at creation and whenever the user changes): empty without one.
    QCoro::Task<void> build();
    /// Loads again, showing the loading state; nothing without a user.
    QCoro::Task<void> refresh();
    /// Rates a stored generation, then loads again; a failure is the result (and nothing is reloaded).
    QCoro::Task<supabase::Result<void>> submitFeedback(std::string generationId, Feedback feedback);

signals:
    void stateChanged();

private:
    void setState(State state);
    QCoro::Task<void> load(std::string userId, bool keepPrevious);

    ProviderContainer& _container;
    State _state;
    unsigned long long _epoch = 0;
};

} // namespace sw
