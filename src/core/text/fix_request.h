#pragma once

#include <string>
#include <string_view>

namespace sw {

/// Whether an explanation reports problems: it says "problems detected" or "problemas detectados" (in any letter
/// case) and says neither "no issues detected" nor "no se detectaron".
bool explanationHasProblems(std::string_view explanation);

/// How every improvement request built from an explanation begins.
inline constexpr std::string_view kFixRequestOpening = "Fix the issues listed below.";

/// The improvement request built from an explanation's problems and suggestions: the Markdown marks, rules and
/// code blocks taken out, what stands before the "Problems" line dropped, the problems to fix and the suggestions
/// to apply only if safe. Letters of every language are kept; only control characters other than line breaks
/// and tabs are removed.
std::string fixIssuesRequest(std::string_view explanation);

} // namespace sw
