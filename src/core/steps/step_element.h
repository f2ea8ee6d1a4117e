#pragma once

// FileMaker's Step elements as elements: read from XML text, written back, and compared the way FileMaker's own
// readers compare them. Internal to the converter and the reader.

#include "core/steps/step_object.h"

#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace sw::detail {

/// A whole number of a step, script, folder or function object (an id FileMaker gave), as text: a non-negative JSON
/// integer or a text of digits. Anything else fails at `path`.
std::string wholeNumber(const Json& value, const JsonPath& path);

/// How FileMaker's XML is parsed here: entities and CDATA read, a text of blanks alone kept (a comment of one space
/// is a comment), no document type.
unsigned int fileMakerParseOptions();

/// Elements of a step nest at most this deep here (FileMaker's own go about six levels down); the element
/// walks below recurse.
inline constexpr int kMaxElementDepth = 64;

/// Whether no element inside `element` lies more than `levels` levels down (the element itself is level 1).
bool nestsWithin(const pugi::xml_node& element, int levels);

/// Writes an element, its attributes and everything inside it, escaped; a text FileMaker wrote as CDATA is written
/// as CDATA again. Blank text between elements is left out.
void writeElement(const pugi::xml_node& element, std::string& out);

/// Whether two elements are the same for FileMaker: names, attributes (in any order) and their values, the child
/// elements in order, and the text of each element (blank text between elements aside).
bool sameElement(const pugi::xml_node& a, const pugi::xml_node& b);

/// Writes a step kept as FileMaker's XML (a step object's "xml" member): it must be one well-formed Step element
/// and nothing else, or the conversion fails at `path`. Written again from its parts, so nothing but that element
/// can reach the output.
void writeVerbatimStep(std::string_view xml, const JsonPath& path, std::string& out);

} // namespace sw::detail
