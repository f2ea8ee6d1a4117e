#pragma once

#include <string>
#include <string_view>

namespace sw {

/// `text` with A-Z turned to a-z; other bytes as they are.
std::string asciiLower(std::string_view text);

/// Whether `text` equals `lower` (already in lower case) when A-Z in `text` are read as a-z.
bool equalsAsciiLower(std::string_view text, std::string_view lower);

} // namespace sw
