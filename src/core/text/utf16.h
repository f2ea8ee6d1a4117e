#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sw {

/// The length of UTF-8 text in UTF-16 code units (a character beyond U+FFFF counts two). Malformed bytes count
/// one unit each, as the replacement character they decode to.
std::size_t utf16Length(std::string_view utf8);

/// The number of bytes of the longest prefix of `utf8` that holds at most `units` UTF-16 code units without
/// splitting a character.
std::size_t utf8PrefixBytes(std::string_view utf8, std::size_t units);

/// Whether the text is well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

/// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values beyond U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace sw
