/*
 * Sorts failed generations into kinds and chooses the sentence shown for each. The factory
 * functions build an error with an English message and, where there is something to add, details;
 * localizedGenerationError later takes the message and the kind and produces the text for display.
 * Both draw on one table, whose English sentences are also the keys for translation. Network
 * failures are the exception: their text also depends on the state of the local backend at the
 * moment of display.
 */
#include "app/models/generation_error.h"

#include "app/config/local_backend_status.h"

#include <QCoreApplication>

namespace sw {

namespace {

struct ErrorText
{
    GenerationErrorType type;
    // Has to be marked with the "GenerationError" context that localizedGenerationError passes to
    // translate, or no translation is found.
    const char* text;
};

/// The sentence shown for each kind of failure, in English; translated where it is shown.
constexpr ErrorText kErrorTexts[] = {
    {GenerationErrorType::authExpired,
     QT_TRANSLATE_NOOP("GenerationError", "Your session has expired. Please sign in again.")},
    {GenerationErrorType::noCredits,
     QT_TRANSLATE_NOOP("GenerationError", "No credits remaining. Purchase more to continue.")},
    {GenerationErrorType::validation,
     QT_TRANSLATE_NOOP("GenerationError", "Invalid input. Please check your prompt and try again.")},
    {GenerationErrorType::rateLimited,
     QT_TRANSLATE_NOOP("GenerationError", "Please wait a few seconds before generating again.")},
    {GenerationErrorType::timeout,
     QT_TRANSLATE_NOOP("GenerationError", "Generation is taking too long. Please try again.")},
    {GenerationErrorType::network,
     QT_TRANSLATE_NOOP("GenerationError", "No internet connection. Please check your network.")},
    {GenerationErrorType::serverError, QT_TRANSLATE_NOOP("GenerationError", "Generation failed. Please try again.")},
    {GenerationErrorType::unknown, QT_TRANSLATE_NOOP("GenerationError", "Something went wrong. Please try again.")},
};

/// Sentences a server may send as its own error that the application knows, and so shows in the person's language.
constexpr const char* kKnownServerSentences[] = {
    QT_TRANSLATE_NOOP("GenerationError",
                      "Demo mode: only the example prompts are answered. Connect a model in Settings to write any "
                      "script."),
};

// A kind missing from the table gets the sentence for `unknown`. That entry must stay in the
// table: without it this call would repeat itself without end.
const char* textOf(GenerationErrorType type)
{
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.type == type) {
            return entry.text;
        }
    }
    return textOf(GenerationErrorType::unknown);
}

} // namespace

// The table's own sentence for `serverError` is therefore not given out here;
// localizedGenerationError uses it for a server error that comes without a message.
std::string GenerationError::messageOf(GenerationErrorType type)
{
    // A server error carries the server's own sentence; without one it is as unknown as any other failure.
    return textOf(type == GenerationErrorType::serverError ? GenerationErrorType::unknown : type);
}

QString localizedGenerationError(const std::optional<std::string>& error,
                                 const std::optional<GenerationErrorType>& type)
{
    const QString message = error ? QString::fromStdString(*error) : QString();
    if (!type) {
        // Without a kind there is no sentence to look up, so the message is shown untranslated, or
        // an empty text if there is none.
        return message;
    }
    if (*type == GenerationErrorType::network) {
        // A local backend that is down is not a lost connection.
        if (const std::optional<QString> local = LocalBackendStatus::unreachableMessage()) {
            // Asked at display time, so the same stored failure can read differently once the
            // backend's state changes. Without a local message the fixed network sentence below is
            // used.
            return *local;
        }
    }
    if (*type == GenerationErrorType::serverError && error) {
        for (const char* known : kKnownServerSentences) {
            // Compares the whole sentence exactly; a server text that differs by one character is
            // shown as it was sent.
            if (*error == known) {
                return QCoreApplication::translate("GenerationError", known);
            }
        }
        return message;
    }
    return QCoreApplication::translate("GenerationError", textOf(*type));
}

GenerationError GenerationError::fromStatusCode(int status, const std::string& message)
{
    switch (status) {
    case 401:
        return {GenerationErrorType::authExpired, messageOf(GenerationErrorType::authExpired), message};
    case 402:
        return {GenerationErrorType::noCredits, messageOf(GenerationErrorType::noCredits), message};
    case 422:
        return {GenerationErrorType::validation, messageOf(GenerationErrorType::validation), message};
    case 429:
        return {GenerationErrorType::rateLimited, messageOf(GenerationErrorType::rateLimited), message};
    case 500:
        // The one status whose message for the user is the server's own text, which is also kept
        // as the details.
        return {GenerationErrorType::serverError, message, message};
    default:
        // Other server statuses land here as well: 503 with "busy" becomes `unknown` with the
        // details "HTTP 503: busy", and the user sees the general sentence.
        return {GenerationErrorType::unknown,
                messageOf(GenerationErrorType::unknown),
                "HTTP " + std::to_string(status) + ": " + message};
    }
}

GenerationError GenerationError::fromException(Failure kind, const std::string& text)
{
    switch (kind) {
    case Failure::timeout:
        // The text passed in is dropped for time-outs and network failures; it is kept as details
        // just for the remaining kind.
        return {GenerationErrorType::timeout, messageOf(GenerationErrorType::timeout), std::nullopt};
    case Failure::network:
        return {GenerationErrorType::network, messageOf(GenerationErrorType::network), std::nullopt};
    case Failure::other:
        break;
    }
    return {GenerationErrorType::unknown, messageOf(GenerationErrorType::unknown), text};
}

GenerationError GenerationError::endedUnexpectedly()
{
    // There is no status or exception to report in this case, so the details are a fixed note.
    return {GenerationErrorType::unknown, kExplanationEndedUnexpectedly, "the stream ended before it was complete"};
}

} // namespace sw
