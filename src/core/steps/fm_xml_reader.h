#pragma once

#include "core/steps/step_object.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace sw {

/// Clipboard XML that cannot be read: not well-formed, or not a FileMaker snippet.
class FmXmlReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

/// Parses clipboard XML into `document` and gives its fmxmlsnippet element. Throws FmXmlReadError.
pugi::xml_node loadSnippet(pugi::xml_document& document, std::string_view xml);

} // namespace detail

/// What reading clipboard XML gives.
struct ReadSnippet
{
    /// The JSON `FmXmlConverter` takes for it: {"steps": [...]}, {"scripts": [...], "folder": "..."} or
    /// {"customFunctions": [...]}.
    Json json;
    std::size_t steps = 0;    ///< steps read, in all scripts
    std::size_t verbatim = 0; ///< of those, steps kept as FileMaker's XML ("xml" member): no reader gives them back
};

/// Reads FileMaker clipboard XML back into the step lists the converter writes: the inverse of FmXmlConverter.
/// Each step is read by its catalogue entry's reader and kept only when writing it again gives FileMaker's element
/// back (names, attributes, the order of elements, text); a step no reader gives back exactly is kept as its XML,
/// so that nothing is ever lost.
class FmXmlReader
{
public:
    /// Throws FmXmlReadError.
    static ReadSnippet read(std::string_view xml);
};

} // namespace sw
