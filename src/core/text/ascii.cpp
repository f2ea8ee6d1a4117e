/*
 * Folds ASCII case byte by byte without the locale, so multi-byte UTF-8 characters pass through
 * unchanged.
 */
#include "core/text/ascii.h"

namespace sw {

namespace {

char lowerOf(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        c = lowerOf(c);
    }
    return lower;
}

bool equalsAsciiLower(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only `text` is folded, so an upper-case letter in `lower` can never match.
        if (lowerOf(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

} // namespace sw
