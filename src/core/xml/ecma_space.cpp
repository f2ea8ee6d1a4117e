/*
 * Finds and trims ECMAScript white space by comparing UTF-8 bytes, either forwards from an index
 * or backwards from an end. Both directions use the same table of multi-byte forms, and the
 * trimmers repeat them until they report 0. The RE2 options here give patterns the same view of
 * text as plain bytes.
 */
#include "core/xml/ecma_space.h"

namespace sw {

namespace {

// Holds the same multi-byte characters as the pattern kEcmaSpace; a change to one needs the same
// change in the other, or trimming and matching would disagree.
constexpr std::string_view kMultiByteSpaces[] = {
    "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF",
};

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::size_t ecmaSpaceAt(std::string_view text, std::size_t i)
{
    if (i >= text.size()) {
        return 0;
    }
    if (isAsciiSpace(text[i])) {
        return 1;
    }
    // C2 is the lowest first byte in the table, so ASCII and continuation bytes need no search.
    if (static_cast<unsigned char>(text[i]) < 0xC2) {
        return 0;
    }
    for (std::string_view space : kMultiByteSpaces) {
        if (text.substr(i, space.size()) == space) {
            return space.size();
        }
    }
    return 0;
}

std::size_t ecmaSpaceBefore(std::string_view text, std::size_t end)
{
    if (end == 0) {
        return 0;
    }
    if (isAsciiSpace(text[end - 1])) {
        return 1;
    }
    if (static_cast<unsigned char>(text[end - 1]) < 0x80) {
        return 0; // every other space ends in a continuation byte
    }
    for (std::string_view space : kMultiByteSpaces) {
        // The length test comes first because `end - space.size()` would wrap round near the start
        // of the text.
        if (end >= space.size() && text.substr(end - space.size(), space.size()) == space) {
            return space.size();
        }
    }
    return 0;
}

std::string_view trimEcmaSpaceFront(std::string_view text)
{
    while (std::size_t n = ecmaSpaceAt(text, 0)) {
        text.remove_prefix(n);
    }
    return text;
}

std::string_view trimEcmaSpaceBack(std::string_view text)
{
    // An empty text reports 0 as well, which ends the loop when everything was white space.
    while (std::size_t n = ecmaSpaceBefore(text, text.size())) {
        text.remove_suffix(n);
    }
    return text;
}

std::string_view trimEcmaSpace(std::string_view text)
{
    return trimEcmaSpaceBack(trimEcmaSpaceFront(text));
}

RE2::Options bytewiseRegexOptions()
{
    RE2::Options options;
    // Under Latin-1 an escape such as \xC2 in a pattern stands for that single byte, which the
    // spelled-out white space depends on.
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    return options;
}

} // namespace sw
