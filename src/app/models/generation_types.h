#pragma once

#include "app/models/generation_error.h"
#include "core/checks/finding.h"
#include "core/steps/generated_json.h"

#include <optional>
#include <string>
#include <vector>

namespace sw {

enum class GenerationMode
{
    generate,
    improve,
    explain,
};

enum class OutputFormat
{
    steps,
    scripts,
    customFunction,
};

/// Which of FileMaker's pasteboard types the XML goes under: what the converted snippet holds.
using ClipboardFormat = SnippetKind;

struct GenerationResult
{
    std::optional<std::string> xml;
    std::optional<std::string> text;
    bool success = false;
    std::optional<std::string> error;
    std::optional<GenerationError> generationError;
    std::optional<std::string> generationId;
    std::optional<long long> creditsRemaining;
    ClipboardFormat clipboardFormat = ClipboardFormat::steps;
    std::vector<Finding> findings; ///< what the server's checks found, to show above the XML
    bool cancelled = false;        ///< stopped by its caller: nothing to show
};

} // namespace sw
