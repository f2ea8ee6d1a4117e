#pragma once

#include "core/steps/fm_xml_converter.h"

#include <string>

namespace sw {

/// What a converted snippet holds; selects FileMaker's pasteboard type.
enum class SnippetKind
{
    steps,
    scripts,
    customFunction,
};

std::string_view toString(SnippetKind kind);

/// What clipboard XML holds, by the first element inside "fmxmlsnippet": scripts or script folders, custom
/// functions, or (for anything else) steps.
SnippetKind snippetKindOfXml(std::string_view xml);

struct ConvertedSnippet
{
    std::string xml;
    SnippetKind kind;
};

/// Converts the "json" member of a generation, choosing the operation as the generator service does:
/// "scripts" first, then a plain step list when neither custom-function key is present, then "customFunctions",
/// then "customFunction". Throws ConversionError.
ConvertedSnippet convertGeneratedJson(const Json& json, FmXmlConverter& converter);

} // namespace sw
