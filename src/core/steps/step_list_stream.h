#pragma once

#include "core/steps/fm_xml_converter.h"

#include <functional>
#include <string_view>

namespace sw {

/// Converts a plain step list given as JSON text (`{"steps": [...]}`) while holding the JSON tree of one top-level
/// step at a time: a whole tree costs about 400 bytes a step, several times the text. The text is read twice:
/// first every step is converted to find any error and to pair flat blocks, then the document goes to `sink` in
/// pieces of about `pieceBytes`. The document is the one `convert` writes, and nothing reaches `sink` unless the
/// whole list converts.
///
/// Returns false, having written nothing, when the text is not of that form (another top-level form, a "steps" that
/// is not a list, a repeated "steps" key); the caller then converts it whole. Throws JsonTextError for text that is
/// not one JSON value (as parseJsonText) and ConversionError as `convert` does.
bool convertStepListText(std::string_view text,
                         FmXmlConverter& converter,
                         const std::function<void(std::string_view)>& sink,
                         std::size_t pieceBytes = std::size_t{1} << 20);

} // namespace sw
