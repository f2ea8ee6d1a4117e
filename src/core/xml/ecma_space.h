#pragma once

#include <cstddef>
#include <re2/re2.h>
#include <string_view>

namespace sw {

/// RE2 (Latin-1 mode, i.e. over bytes) for one character that an ECMAScript \s matches, in UTF-8:
/// tab, line feed, vertical tab, form feed, carriage return, space, U+00A0, U+1680, U+2000-U+200A, U+2028,
/// U+2029, U+202F, U+205F, U+3000 and U+FEFF.
inline constexpr std::string_view kEcmaSpace = "(?:[\\t\\n\\x0B\\f\\r ]|\\xC2\\xA0|\\xE1\\x9A\\x80|\\xE2\\x80[\\x80-"
                                               "\\x8A\\xA8\\xA9\\xAF]|\\xE2\\x81\\x9F|\\xE3\\x80\\x80|\\xEF\\xBB\\xBF)";

/// The length in bytes of the ECMAScript white-space character that starts at `text[i]`, or 0.
std::size_t ecmaSpaceAt(std::string_view text, std::size_t i);

/// The length of the ECMAScript white-space character that ends at `text[end - 1]`, or 0.
std::size_t ecmaSpaceBefore(std::string_view text, std::size_t end);

/// The text without ECMAScript white space at either end.
std::string_view trimEcmaSpace(std::string_view text);
std::string_view trimEcmaSpaceFront(std::string_view text);
std::string_view trimEcmaSpaceBack(std::string_view text);

/// RE2 options for our patterns: every byte is one character (Latin-1), so that no input, valid UTF-8 or not,
/// changes what a pattern of ASCII characters matches.
RE2::Options bytewiseRegexOptions();

} // namespace sw
