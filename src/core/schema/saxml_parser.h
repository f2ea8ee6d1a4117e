#pragma once

#include "core/schema/schema_model.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sw {

/// Where a long parse is; `fraction` runs from 0 to 1 within a phase (-1 when the phase cannot tell).
enum class ParsePhase
{
    preparing,
    parsingXml,
    readingSchema,
};

using ParseProgress = std::function<void(ParsePhase phase, double fraction)>;

/// Reads FileMaker's "Save a Copy as XML" export into schema records. Never throws: every failure is the
/// result's error message.
class SaxmlParser
{
public:
    /// "saxml", "ddr" or absent, from the first 1000 characters (UTF-16 code units) of the text.
    static std::optional<std::string> detectFormat(std::string_view text);

    /// Parses the export. The text is taken over and parsed in place (no second copy of a large export);
    /// characters that XML 1.0 forbids (control characters but tab, line feed and carriage return) are dropped.
    static SaxmlParseResult parse(std::string text, const ParseProgress& progress = {});
};

/// The entry of an import: recognises the export's kind and parses a "Save a Copy as XML" file.
class DdrParser
{
public:
    static DdrParseResult parse(std::string text, const ParseProgress& progress = {});
};

} // namespace sw
