#pragma once

#include "app/models/generation.h"
#include "app/models/generation_state.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace sw::supabase {
class CancelToken;
class SupabaseClient;
} // namespace sw::supabase

namespace sw {

class ProviderContainer;

/// The user's verdict on a stored generation, for the "submit-feedback" function.
struct FeedbackRequest
{
    std::string generationId;
    Feedback feedback = Feedback::good;
    std::optional<FeedbackCategory> category;
    std::optional<std::string> correctedXml;
    std::optional<std::string> notes;
};

/// Sends it; answers the balance when the answer grants credits. Throws the backend's error.
QCoro::Task<std::optional<long long>> sendFeedback(supabase::SupabaseClient& client, FeedbackRequest request);

/// The state behind one tab of the generate screen (one holder per mode): checks the user and the balance, runs the
/// request, keeps the profile's balance in step, hands the XML to the clipboard and sends feedback on a result.
/// Nothing is raised to the caller but what the clipboard bridge raises; every failure ends in the state.
class GenerationNotifier : public QObject
{
    Q_OBJECT

public:
    GenerationNotifier(ProviderContainer& container, GenerationMode mode, QObject* parent = nullptr);
    ~GenerationNotifier() override;

    const GenerationState& state() const { return _state; }

    GenerationMode mode() const { return _mode; }

    QCoro::Task<void> generate(std::string prompt,
                               std::optional<long long> estimatedCredits = std::nullopt,
                               OutputFormat outputFormat = OutputFormat::steps,
                               std::optional<std::string> scriptXml = std::nullopt);
    /// Completes when the stream has ended.
    QCoro::Task<void> generateExplainStream(std::string scriptXml);
    /// True when the XML reached the pasteboard; false without XML.
    QCoro::Task<bool> copyToClipboard();
    QCoro::Task<void> submitFeedback(std::optional<FeedbackCategory> category,
                                     std::optional<std::string> correctedXml,
                                     std::optional<std::string> feedbackNotes,
                                     Feedback feedback);

    /// Stops the request that runs (the user's Stop): the connection is closed, its answer is never shown, and
    /// what has arrived of an explanation stays. Nothing happens when no request runs.
    void cancel();

    /// Back to the initial state; a request still running is aborted and its answer never shown (another user
    /// signed in, or this one signed out).
    void reset();

signals:
    void stateChanged();
    /// The backend stored a new generation (the history is out of date).
    void generationStored();

private:
    void setState(GenerationState state);
    void renewCancelToken();
    /// The shared checks before a request; false (and the message in the state) when it must not run.
    bool preChecked(long long requiredCredits, bool explain);
    /// Signs out after an expired session; the holders are reset by the change of user.
    QCoro::Task<void> signOutExpired();

    ProviderContainer& _container;
    GenerationMode _mode;
    GenerationState _state;
    std::shared_ptr<supabase::CancelToken> _cancel;
    unsigned long long _epoch = 0; ///< advanced by reset(): answers of an earlier epoch are dropped
};

} // namespace sw
