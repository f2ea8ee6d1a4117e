/*
 * Runs generation, explanation and feedback requests as coroutines and publishes each outcome by
 * replacing one state object and signalling the change. A run is checked against user and balance,
 * notes the current epoch, shows loading, takes a new cancel token and then awaits the service.
 * Stopping or resetting advances the epoch before firing the token, so a coroutine that resumes
 * late finds a different number and leaves the state alone. Balances that arrive with answers are
 * passed on to the profile holder.
 */
#include "app/providers/generation_notifier.h"

#include "app/providers/profile_notifier.h"
#include "app/providers/provider_container.h"
#include "app/providers/selected_project_id.h"
#include "app/services/account_service.h"
#include "app/services/clipboard_service.h"
#include "core/xml/xml_validator.h"
#include "supabase/cancel_token.h"

#include <QPointer>

namespace sw {

namespace {

using Json = nlohmann::ordered_json;

/// The holder, and whether what it awaited still belongs to the state it would change.
struct Guard
{
    // Becomes null once the QObject is destroyed. Test it before comparing epochs, because reading
    // _epoch goes through the object itself.
    QPointer<GenerationNotifier> self;
    // The value of _epoch when the request began; a different number on resuming means it was
    // stopped, reset or is being destroyed.
    unsigned long long epoch;
};

// Starts from an empty state rather than a copy, so XML, errors and feedback marks of an earlier
// result do not stay beside the explanation.
GenerationState explanationState(bool loading, std::optional<std::string> text)
{
    GenerationState s;
    s.isLoading = loading;
    s.explanation = std::move(text);
    return s;
}

// Keeps "nothing arrived" apart from "some text arrived": a stream that fails before its first
// piece leaves no explanation at all.
std::optional<std::string> textSoFar(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Optional parts are added only when set, so an absent category, correction or note is a missing
// key in the body and not a null.
Json feedbackBody(const FeedbackRequest& r)
{
    Json body = {{"generationId", r.generationId}, {"feedback", std::string(toString(r.feedback))}};
    if (r.category) {
        body["feedbackCategory"] = std::string(toString(*r.category));
    }
    if (r.correctedXml) {
        body["correctedXml"] = *r.correctedXml;
    }
    if (r.notes) {
        body["feedbackNotes"] = *r.notes;
    }
    return body;
}

} // namespace

// The request is taken by value so that it lives in the coroutine's frame across the await; the
// client is a reference and must outlive the call.
QCoro::Task<std::optional<long long>> sendFeedback(supabase::SupabaseClient& client, FeedbackRequest request)
{
    const Json body = feedbackBody(request);
    const Json answer = co_await client.invoke("submit-feedback", body, -1);
    std::optional<long long> credits;
    // The object test comes first because value() throws on other JSON types. A missing "success"
    // is read as null, which does not equal true. So {"success": true, "creditsRemaining": 12}
    // gives 12, and the same answer without the number gives an empty optional, not an error.
    if (answer.is_object() && answer.value("success", Json()) == true && answer.contains("creditsRemaining")
        && answer["creditsRemaining"].is_number_integer()) {
        credits = answer["creditsRemaining"].get<long long>();
    }
    co_return credits;
}

GenerationNotifier::GenerationNotifier(ProviderContainer& container, GenerationMode mode, QObject* parent)
    : QObject(parent)
    , _container(container)
    , _mode(mode)
{}

GenerationNotifier::~GenerationNotifier()
{
    // A request ended by the cancel resumes at once, still inside this destructor: the new epoch tells it to stop.
    ++_epoch;
    if (_cancel) {
        _cancel->cancel();
    }
}

void GenerationNotifier::setState(GenerationState state)
{
    // Stored before the signal, so that slots calling state() already see the new one.
    _state = std::move(state);
    emit stateChanged();
}

void GenerationNotifier::renewCancelToken()
{
    // The screens disable their run buttons while loading; a request started anyway leaves the earlier one running.
    _cancel = std::make_shared<supabase::CancelToken>();
}

void GenerationNotifier::cancel()
{
    if (!_state.isLoading) {
        return;
    }
    // Must come before the token is fired: the request can resume inside cancel(), and with the
    // old epoch it would still write its outcome.
    ++_epoch;
    if (_cancel) {
        _cancel->cancel();
        _cancel.reset();
    }
    // A copy of the current state, so the text streamed so far survives the stop; only the loading
    // and stopped flags change.
    GenerationState stopped = _state.copyWith({.isLoading = false});
    stopped.stopped = true;
    setState(std::move(stopped));
}

void GenerationNotifier::reset()
{
    // Advanced even when nothing is loading, because a feedback request does not set isLoading and
    // its late answer has to be dropped too.
    ++_epoch;
    if (_cancel) {
        _cancel->cancel();
        _cancel.reset();
    }
    setState(GenerationState());
}

bool GenerationNotifier::preChecked(long long requiredCredits, bool explain)
{
    if (!_container.currentUserProvider()) {
        // The refusals copy the current state and add the error, so a result already on screen is
        // not lost.
        setState(_state.copyWith({.error = "Not authenticated"}));
        return false;
    }
    // A profile loaded earlier counts while it reloads; a holder that failed before ever loading one has none.
    const std::optional<Profile> profile = _container.profileNotifierProvider().profile();
    if (!profile) {
        setState(_state.copyWith({.error = "Profile not found"}));
        return false;
    }
    // An explanation needs only a positive balance and ignores requiredCredits; a generation needs
    // the whole amount. With 2 credits left, a generation estimated at 3 is refused while an
    // explanation may run.
    if (explain ? profile->credits <= 0 : profile->credits < requiredCredits) {
        // Typed like the backend's own refusal, so the banner says it in the interface's language.
        setState(_state.copyWith({.error = GenerationError::messageOf(GenerationErrorType::noCredits),
                                  .errorType = GenerationErrorType::noCredits}));
        return false;
    }
    return true;
}

QCoro::Task<void> GenerationNotifier::signOutExpired()
{
    // The local session is gone whatever the server said.
    static_cast<void>(co_await _container.accountServiceProvider().signOut());
}

QCoro::Task<void> GenerationNotifier::generate(std::string prompt,
                                               std::optional<long long> estimatedCredits,
                                               OutputFormat outputFormat,
                                               std::optional<std::string> scriptXml)
{
    // Without an estimate the balance must cover at least 1 credit.
    if (!preChecked(estimatedCredits.value_or(1), false)) {
        co_return;
    }
    // Taken before the first await, while the object and its epoch are certain to belong to this
    // request.
    Guard guard{this, _epoch};
    setState(_state.copyWith({.isLoading = true}));
    renewCancelToken();
    // Read once, before the await: the user may select another project meanwhile, and
    // checkedAgainst has to name the one this request was sent with.
    const std::optional<std::string> projectId = _container.selectedProjectIdProvider().value();
    try {
        GenerationResult r = co_await _container.generatorServiceProvider().generate(
            std::move(prompt), estimatedCredits, _mode, outputFormat, projectId, std::move(scriptXml), _cancel);
        if (!guard.self || guard.epoch != _epoch || r.cancelled) {
            co_return;
        }
        if (!r.success && r.generationError) {
            const GenerationError error = *r.generationError;
            if (error.type == GenerationErrorType::authExpired) {
                co_await signOutExpired();
                // Only the pointer is tested after signing out. The change of user resets the
                // holders and so moves the epoch, and the expired-session message is still to be
                // written over that reset state.
                if (!guard.self) {
                    co_return;
                }
            }
            setState(_state.copyWith({.isLoading = false, .error = error.message, .errorType = error.type}));
            co_return;
        }
        // Sent before the new state is set, so a slot on this signal still sees the loading state.
        if (r.generationId) {
            emit generationStored();
        }
        if (r.creditsRemaining) {
            _container.profileNotifierProvider().updateCredits(*r.creditsRemaining);
        }
        // Built from an empty state, so an earlier error or a feedback mark does not carry over to
        // the new result.
        GenerationState next;
        next.isLoading = false;
        if (r.xml) {
            next.xml = _container.xmlValidatorProvider().clean(*r.xml);
        }
        next.explanation = r.text;
        // A successful result can carry an error text as well: it then goes into validationErrors
        // only, while a failed result without a typed error puts it in both places.
        next.error = r.success ? std::nullopt : r.error;
        next.isValid = r.success;
        if (r.error) {
            next.validationErrors.push_back(*r.error);
        }
        next.generationId = r.generationId;
        next.clipboardFormat = r.clipboardFormat;
        next.findings = std::move(r.findings);
        next.checkedAgainst = projectId;
        setState(std::move(next));
    } catch (const std::exception& e) {
        // The same guard as after a normal answer, since a stopped request may also end by
        // throwing.
        if (guard.self && guard.epoch == _epoch) {
            const GenerationError error = GenerationError::fromException(GenerationError::Failure::other, e.what());
            setState(_state.copyWith({.isLoading = false, .error = error.message}));
        }
    }
}

QCoro::Task<void> GenerationNotifier::generateExplainStream(std::string scriptXml)
{
    if (!preChecked(1, true)) {
        co_return;
    }
    Guard guard{this, _epoch};
    // Clears the earlier result at once, where generate() keeps it visible while loading.
    setState(explanationState(true, std::nullopt));
    renewCancelToken();
    const std::optional<std::string> projectId = _container.selectedProjectIdProvider().value();
    // Collects the pieces, because each state carries the whole text: "Sets " and "a field"
    // publish "Sets " and then "Sets a field".
    std::string text;
    // Set by a closing event, success or failure; it decides whether the block after the loop has
    // to end the loading state itself.
    bool ended = false;
    try {
        QCoro::AsyncGenerator<ExplainStreamEvent> stream =
            _container.generatorServiceProvider().explainStream(projectId, std::move(scriptXml), _cancel);
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            // The stream is dropped (and its request aborted) once this holder was reset or destroyed.
            if (!guard.self || guard.epoch != _epoch) {
                co_return;
            }
            const ExplainStreamEvent event = *it;
            if (const auto* delta = std::get_if<ExplainTextDelta>(&event)) {
                text += delta->text;
                setState(explanationState(true, text));
            } else if (const auto* done = std::get_if<ExplainDone>(&event)) {
                if (done->creditsRemaining) {
                    _container.profileNotifierProvider().updateCredits(*done->creditsRemaining);
                }
                // Passes the text as it is, so an explanation that finished without any piece is
                // an empty string, where the failure paths would give none.
                GenerationState s = explanationState(false, text);
                s.isValid = true;
                setState(std::move(s));
                emit generationStored();
                ended = true;
            } else {
                const auto& failure = std::get<ExplainStreamError>(event);
                if (failure.error && failure.error->type == GenerationErrorType::authExpired) {
                    co_await signOutExpired();
                    if (!guard.self) {
                        co_return;
                    }
                }
                // What arrived before the failure stays readable beside the error.
                GenerationState s = explanationState(false, textSoFar(text));
                s.error = failure.message;
                if (failure.error) {
                    s.errorType = failure.error->type;
                }
                setState(std::move(s));
                ended = true;
            }
            co_await ++it;
        }
    } catch (const std::exception& e) {
        if (guard.self && guard.epoch == _epoch) {
            GenerationState s = explanationState(false, textSoFar(text));
            s.error = GenerationError::fromException(GenerationError::Failure::other, e.what()).message;
            setState(std::move(s));
        }
        co_return;
    }
    if (guard.self && guard.epoch == _epoch && !ended) {
        // Never left spinning: a stream without its last event ends the loading state.
        GenerationState s = explanationState(false, textSoFar(text));
        s.error = kExplanationEndedUnexpectedly;
        s.errorType = GenerationErrorType::unknown;
        setState(std::move(s));
    }
}

QCoro::Task<bool> GenerationNotifier::copyToClipboard()
{
    if (!_state.xml) {
        co_return false;
    }
    // The XML is converted to its own string before the await and no member is used afterwards, so
    // no Guard is needed here.
    const bool copied = co_await withoutBridgeAs(_container.clipboardServiceProvider().copyToFileMaker(
                                                     QString::fromStdString(*_state.xml), _state.clipboardFormat),
                                                 false);
    co_return copied;
}

QCoro::Task<void> GenerationNotifier::submitFeedback(std::optional<FeedbackCategory> category,
                                                     std::optional<std::string> correctedXml,
                                                     std::optional<std::string> feedbackNotes,
                                                     Feedback feedback)
{
    // Only a stored generation has an id, and without one there is nothing the feedback could
    // refer to.
    if (!_state.generationId) {
        co_return;
    }
    Guard guard{this, _epoch};
    // Filled by position: the order is that of FeedbackRequest's fields, where the verdict comes
    // second, not that of this method's parameters.
    FeedbackRequest request{
        *_state.generationId, feedback, category, std::move(correctedXml), std::move(feedbackNotes)};
    try {
        const std::optional<long long> credits = co_await sendFeedback(_container.client(), std::move(request));
        if (!guard.self || guard.epoch != _epoch) {
            co_return;
        }
        if (credits) {
            _container.profileNotifierProvider().updateCredits(*credits);
        }
        // Copies the state so that the rated result stays on screen; the failure branch below does
        // the same with its error.
        setState(_state.copyWith({.feedbackSubmitted = true}));
    } catch (const std::exception&) {
        if (guard.self && guard.epoch == _epoch) {
            setState(_state.copyWith({.error = "Failed to submit feedback"}));
        }
    }
}

} // namespace sw
