#pragma once

#include "core/schema/user_project.h"
#include "core/steps/generated_json.h"

#include <optional>
#include <string>
#include <string_view>

namespace sw {

enum class Feedback
{
    good,
    bad,
};

enum class FeedbackCategory
{
    emptySteps,
    invalidXml,
    wrongLogic,
    incomplete,
    other,
};

enum class GenerationType
{
    script,
    function,
    table,
    field,
    autoType, ///< "auto": any name this list does not know
    steps,    ///< what the backend stores for a generation: its output format
    scripts,
    customFunction, ///< "customFunction"
    improve,        ///< an improved script
    explain,        ///< an explanation: its text, no XML
};

std::string_view toString(Feedback feedback);
std::optional<Feedback> feedbackFromName(std::string_view name);
/// The wire text: "empty_steps", "invalid_xml", "wrong_logic", "incomplete", "other".
std::string_view toString(FeedbackCategory category);
std::optional<FeedbackCategory> feedbackCategoryFromWire(std::string_view text);
std::string_view toString(GenerationType type);
/// By exact name; any other text gives `autoType`.
GenerationType generationTypeFromName(std::string_view name);

/// One stored generation: a row of `generations`.
struct Generation
{
    std::string id;
    std::string userId;
    std::string prompt;
    std::optional<GenerationType> type;
    std::optional<std::string> outputXml;
    std::optional<SchemaJson> outputJson; ///< an object when present
    std::optional<long long> tokensUsed;
    bool success = false;
    std::optional<Feedback> feedback;
    std::optional<FeedbackCategory> feedbackCategory;
    std::optional<std::string> correctedXml;
    std::optional<std::string> feedbackNotes;
    TimePoint createdAt;

    /// Reads a row; "id", "user_id", "prompt" and "created_at" are required. Throws JsonReadError.
    static Generation fromJson(const SchemaJson& row);
    /// The row again, with the table's own keys (absent values as null).
    SchemaJson toJson() const;
};

/// The XML of a stored generation and what it holds: the stored XML, else the stored step list converted as the
/// generator converts it (with the region's decimal rule); none when there is neither or the list does not convert.
std::optional<ConvertedSnippet> storedSnippetOf(const Generation& generation, bool commaDecimal);

/// The text of a stored explanation (its "text"); none for a generation of anything else.
std::optional<std::string> storedExplanationOf(const Generation& generation);

/// What the history lists a generation as: for an explanation the script's name (the stored "Explain: NAME"), or
/// `unnamedTitle` for steps copied without their script (stored "Explain"; older rows "Explain: script"); for an
/// improvement asked from an explanation's problems a short sentence instead of the request written for the model
/// (`fixedProblemsTitle`); otherwise the prompt.
std::string
historyTitleOf(const Generation& generation, std::string_view fixedProblemsTitle, std::string_view unnamedTitle);

} // namespace sw
