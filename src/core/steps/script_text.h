#pragma once

#include <string>
#include <string_view>

namespace sw {

/// Clipboard XML as FileMaker's script workspace shows it: one step a line, the steps inside a block indented by
/// four blanks, parameters in brackets (`Set Field [ Invoices::Status ; "Reviewed" ]`), comments after "#" and
/// disabled steps after "//". Scripts are headed by their name, custom functions by their signature. Throws
/// FmXmlReadError (fm_xml_reader.h) for XML that is not a FileMaker snippet.
std::string scriptText(std::string_view xml);

/// A unified diff of two texts by line, with three lines of context, headed "--- nameA" / "+++ nameB"; empty when
/// the texts are the same.
std::string unifiedDiff(std::string_view a, std::string_view b, std::string_view nameA, std::string_view nameB);

} // namespace sw
