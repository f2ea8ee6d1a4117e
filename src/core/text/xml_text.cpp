/*
 * Converts between plain text and its escaped XML form and tells which characters XML can carry.
 * Both escapers share one routine and differ only in the table they hand it. Decoding goes from
 * ampersand to ampersand, asks the reference parser what starts there and writes the code point
 * back as UTF-8. Escaping does not look for forbidden characters; a caller who cares has to search
 * for them separately.
 */
#include "core/text/xml_text.h"

#include "core/text/utf16.h"

#include <array>

namespace sw {

namespace {

/// What each byte becomes in an attribute value (empty: itself).
constexpr std::array<std::string_view, 128> attributeEntities = [] {
    std::array<std::string_view, 128> table{};
    table['&'] = "&amp;";
    table['<'] = "&lt;";
    table['>'] = "&gt;";
    table['"'] = "&quot;";
    table['\''] = "&apos;";
    table['\t'] = "&#9;";
    table['\n'] = "&#10;";
    table['\r'] = "&#13;";
    return table;
}();

/// What each byte becomes in element content (empty: itself): tab and line feed stay as they are there.
constexpr std::array<std::string_view, 128> textEntities = [] {
    std::array<std::string_view, 128> table = attributeEntities;
    table['\t'] = {};
    table['\n'] = {};
    return table;
}();

// Copies stretches that need no escaping in one piece; `run` is the start of what has not been
// copied yet. "a<b" is appended as "a", "&lt;" and finally "b".
void appendEscaped(std::string& out, std::string_view text, const std::array<std::string_view, 128>& entities)
{
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The tables cover ASCII only, so the range test has to come before the lookup. Bytes of
        // multi-byte characters stay in the pending run.
        if (byte >= 128 || entities[byte].empty()) {
            continue;
        }
        out.append(text.substr(run, i - run));
        out.append(entities[byte]);
        run = i + 1;
    }
    out.append(text.substr(run));
}

bool isForbiddenControl(unsigned char byte)
{
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

void appendXmlAttribute(std::string& out, std::string_view text)
{
    appendEscaped(out, text, attributeEntities);
}

void appendXmlText(std::string& out, std::string_view text)
{
    appendEscaped(out, text, textEntities);
}

std::optional<ForbiddenXmlChar> findForbiddenXmlChar(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = bytes[i];
        // Only a byte below 0x20 or the lead byte EF can begin a forbidden character, so
        // everything else is passed over with one test.
        if (byte >= 0x20 && byte != 0xEF) {
            continue;
        }
        if (isForbiddenControl(byte)) {
            return ForbiddenXmlChar{i, byte};
        }
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (byte == 0xEF && i + 2 < size && bytes[i + 1] == 0xBF && (bytes[i + 2] == 0xBE || bytes[i + 2] == 0xBF)) {
            return ForbiddenXmlChar{i, bytes[i + 2] == 0xBE ? char32_t{0xFFFE} : char32_t{0xFFFF}};
        }
    }
    return std::nullopt;
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string codePointName(char32_t codePoint)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Digits come from the low end and are put in front. The size test pads to four places and
    // also makes 0 come out as "U+0000" instead of an empty number.
    for (char32_t v = codePoint; v != 0 || hex.size() < 4; v >>= 4) {
        hex.insert(hex.begin(), digits[v & 0xF]);
    }
    return "U+" + hex;
}

// Only the syntax and the upper limit are checked here: "&#0;" is returned as code point 0, and
// the caller decides whether XML allows it.
std::optional<XmlReference> xmlReferenceAt(std::string_view text, std::size_t i)
{
    if (i >= text.size() || text[i] != '&') {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(i + 1);
    // The names include the semicolon, so an unterminated "&lt" does not match.
    static constexpr std::pair<std::string_view, char32_t> named[] = {
        {"amp;", '&'},
        {"lt;", '<'},
        {"gt;", '>'},
        {"quot;", '"'},
        {"apos;", '\''},
    };
    for (const auto& [name, codePoint] : named) {
        if (rest.starts_with(name)) {
            return XmlReference{codePoint, name.size() + 1};
        }
    }
    if (!rest.starts_with('#')) {
        return std::nullopt;
    }
    // Only a lower-case x marks a hexadecimal reference; "&#X41;" fails below because X is not a
    // decimal digit.
    const bool hex = rest.size() > 1 && rest[1] == 'x';
    const std::size_t first = hex ? 2 : 1;
    char32_t value = 0;
    std::size_t j = first;
    for (; j < rest.size() && rest[j] != ';'; ++j) {
        const int digit = hex ? hexValue(rest[j]) : (rest[j] >= '0' && rest[j] <= '9' ? rest[j] - '0' : -1);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        // Testing after each digit keeps the value small enough that the next multiplication
        // cannot overflow, however many digits follow.
        if (value > 0x10FFFF) {
            return std::nullopt;
        }
    }
    // Refuses a reference without digits ("&#;") and one whose semicolon never comes.
    if (j == first || j >= rest.size()) {
        return std::nullopt;
    }
    // `j` counts from behind the ampersand, so the ampersand and the semicolon are added: "&#65;"
    // has j = 3 and length 5.
    return XmlReference{value, j + 2};
}

std::string decodeXmlReferences(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const std::optional<XmlReference> ref = xmlReferenceAt(text, at);
        // Skipping without moving `run` leaves the reference in the pending stretch, which is
        // later copied as it stands.
        if (!ref || !isXmlChar(ref->codePoint)) {
            continue;
        }
        out.append(text.substr(run, at - run));
        appendUtf8(out, ref->codePoint);
        // Moves to the semicolon, so the search goes on behind the reference and decoded output is
        // not decoded again: "&amp;lt;" becomes "&lt;", not "<".
        at += ref->length - 1;
        run = at + 1;
    }
    out.append(text.substr(run));
    return out;
}

} // namespace sw
