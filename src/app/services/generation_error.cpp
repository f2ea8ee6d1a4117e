/*
 * Sorts failures into error types and pairs each with a sentence for the user and, where there is
 * one, a technical detail. HTTP answers enter through fromStatusCode(), failures without a usable
 * answer through fromException(), and a stream that stops early through endedUnexpectedly(). The
 * sentences come from messageOf(), apart from those for status 500 and an early end.
 */
#include "app/services/generation_error.h"

namespace sw {

std::string GenerationError::messageOf(GenerationErrorType type)
{
    switch (type) {
    case GenerationErrorType::authExpired:
        return "Your session has expired. Please sign in again.";
    case GenerationErrorType::noCredits:
        return "No credits remaining. Purchase more to continue.";
    case GenerationErrorType::validation:
        return "Invalid input. Please check your prompt and try again.";
    case GenerationErrorType::rateLimited:
        return "Please wait a few seconds before generating again.";
    case GenerationErrorType::timeout:
        return "Generation is taking too long. Please try again.";
    case GenerationErrorType::network:
        return "No internet connection. Please check your network.";
    // Both types share the general sentence after the switch.
    case GenerationErrorType::serverError:
    case GenerationErrorType::unknown:
        break;
    }
    return "Something went wrong. Please try again.";
}

// The server's own text is kept as the third value, while the user gets the fixed sentence: 402
// with "balance 0" shows the "No credits remaining" text and keeps "balance 0" as detail.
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
        // Here the server's text is shown to the user as it is, unlike for the other codes.
        return {GenerationErrorType::serverError, message, message};
    default:
        // The code would be lost in the unknown type, so it goes into the detail: 503 with "busy"
        // gives "HTTP 503: busy".
        return {GenerationErrorType::unknown,
                messageOf(GenerationErrorType::unknown),
                "HTTP " + std::to_string(status) + ": " + message};
    }
}

GenerationError GenerationError::fromException(Failure kind, const std::string& text)
{
    switch (kind) {
    case Failure::timeout:
        // A timeout and a network failure explain themselves, so the text passed in is dropped;
        // only the other kind keeps it.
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
    return {GenerationErrorType::unknown, kExplanationEndedUnexpectedly, "the stream ended before it was complete"};
}

} // namespace sw
