#pragma once

#include <cstdint>
#include <string_view>

namespace sw {

/// The credits a pasted script is expected to cost: with L its length in UTF-16 code units,
/// the larger of 1 and ceil((L / 4, remainder dropped) / 4000) + 1.
std::int64_t estimateCredits(std::string_view scriptXml);

} // namespace sw
