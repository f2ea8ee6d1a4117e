#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sw {

/// The credits a pasted script is expected to cost: with L its length in UTF-16 code units,
/// the larger of 1 and ceil((L / 4, remainder dropped) / 4000) + 1.
std::int64_t estimateCredits(std::string_view scriptXml);

/// What one request to the generator costs, the one price every backend charges and every label shows: 1 for
/// "generate" and "explain"; for "improve", the estimate of the pasted script (1 without one). A mode of another
/// name costs 1.
std::int64_t generationCost(std::string_view mode, std::string_view scriptXml);

/// The fewest characters (UTF-16 code units, white space trimmed at both ends) that make feedback notes detailed.
inline constexpr std::size_t kDetailedFeedbackChars = 20;

/// Whether feedback says enough to earn a credit: a category, and notes of at least kDetailedFeedbackChars once
/// ECMAScript white space (no-break spaces included) is trimmed from both ends.
bool isDetailedFeedback(bool hasCategory, std::string_view notes);

} // namespace sw
