#pragma once

#include "app/models/generation_types.h"

#include <optional>
#include <string>
#include <vector>

namespace sw {

/// What one tab of the generate screen shows. Replaced whole on every change.
struct GenerationState
{
    bool isLoading = false;
    std::optional<std::string> xml; ///< cleaned clipboard XML
    std::optional<std::string> explanation;
    std::optional<std::string> error;
    std::optional<GenerationErrorType> errorType;
    std::optional<bool> isValid;
    std::vector<std::string> validationErrors;
    std::optional<std::string> generationId;
    bool feedbackSubmitted = false;
    ClipboardFormat clipboardFormat = ClipboardFormat::steps;
    std::vector<Finding> findings; ///< what the server's checks found in the result
    bool stopped = false;          ///< the user stopped it: what was shown is partial
    /// The project the backend checked the result's references against (its findings are in `findings`).
    std::optional<std::string> checkedAgainst;

    struct Changes
    {
        std::optional<bool> isLoading = std::nullopt;
        std::optional<std::string> error = std::nullopt;
        std::optional<GenerationErrorType> errorType = std::nullopt;
        std::optional<bool> feedbackSubmitted = std::nullopt;
    };

    /// `isLoading` and `feedbackSubmitted` keep their values when not given; `error` and `errorType` are always
    /// replaced (cleared when not given); `stopped` ends when loading starts; every other field is carried over.
    GenerationState copyWith(Changes changes) const
    {
        GenerationState s = *this;
        s.isLoading = changes.isLoading.value_or(isLoading);
        s.stopped = changes.isLoading == true ? false : stopped; // a new run is not stopped
        s.feedbackSubmitted = changes.feedbackSubmitted.value_or(feedbackSubmitted);
        s.error = std::move(changes.error);
        s.errorType = changes.errorType;
        return s;
    }

    bool operator==(const GenerationState&) const = default;
};

} // namespace sw
