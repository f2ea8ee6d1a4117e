#pragma once

#include <QString>

#include <optional>
#include <string>

namespace sw {

enum class GenerationErrorType
{
    authExpired,
    noCredits,
    validation,
    rateLimited,
    serverError,
    unknown,
    timeout,
    network,
};

/// A classified generation failure with the message the user sees (fixed English texts, the server's own text for
/// 500) and details for diagnosis.
struct GenerationError
{
    GenerationErrorType type = GenerationErrorType::unknown;
    std::string message;
    std::optional<std::string> details;

    /// 401, 402, 422, 429 with their fixed messages (details: `message`); 500 with `message`; anything else unknown
    /// with details "HTTP <status>: <message>".
    static GenerationError fromStatusCode(int status, const std::string& message);

    enum class Failure
    {
        timeout,
        network,
        other,
    };

    /// A time-out, a failure to reach the server, or anything else (its text as details).
    static GenerationError fromException(Failure kind, const std::string& text = {});

    static std::string messageOf(GenerationErrorType type);

    /// An explanation stream that ended without its last event.
    static GenerationError endedUnexpectedly();
};

/// What a tab shows for a failure, in the interface's language: the fixed sentence of its kind; the state's own
/// message for a server error that has one and for a failure without a kind.
QString localizedGenerationError(const std::optional<std::string>& error,
                                 const std::optional<GenerationErrorType>& type);

inline constexpr const char* kExplanationEndedUnexpectedly = "The explanation ended unexpectedly. Please try again.";

} // namespace sw
