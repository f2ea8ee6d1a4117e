#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sw {

/// Appends `text` escaped for an attribute value: the five XML special characters as entities, and tab, line
/// feed and carriage return as character references, so that every XML reader gives the value back unchanged
/// (raw, they would be read as blanks).
void appendXmlAttribute(std::string& out, std::string_view text);

/// Appends `text` escaped for element content: the five special characters as entities and carriage returns as
/// "&#13;" (raw, a reader would turn them into line feeds), as FileMaker itself writes them.
void appendXmlText(std::string& out, std::string_view text);

/// A character that XML 1.0 cannot carry, found in UTF-8 text.
struct ForbiddenXmlChar
{
    std::size_t offset; ///< byte offset of its first byte
    char32_t codePoint; ///< U+0000-U+0008, U+000B, U+000C, U+000E-U+001F, U+FFFE or U+FFFF
};

/// The first character written out in `text` that XML 1.0 cannot carry: control characters other than tab,
/// line feed and carriage return, and U+FFFE and U+FFFF. References such as "&#1;" are not looked at, and other
/// bytes are not judged (the text is taken as UTF-8).
std::optional<ForbiddenXmlChar> findForbiddenXmlChar(std::string_view text);

/// True for a code point that may stand in an XML 1.0 document (the production Char).
bool isXmlChar(char32_t codePoint);

/// "U+0001": the code point with at least four upper-case hexadecimal digits.
std::string codePointName(char32_t codePoint);

/// `text` with the five predefined entity references and decimal and hexadecimal character references resolved.
/// A reference that is unknown, unterminated or names a code point XML cannot hold is left as it stands.
std::string decodeXmlReferences(std::string_view text);

/// The code point of the character reference or predefined entity starting at `text[i]` ('&'), with its length
/// in bytes; nullopt where none starts there.
struct XmlReference
{
    char32_t codePoint;
    std::size_t length;
};

std::optional<XmlReference> xmlReferenceAt(std::string_view text, std::size_t i);

/// Bytes that may start an XML name (ASCII letters, '_', ':', and every byte of a multi-byte character).
inline bool isXmlNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'
           || static_cast<unsigned char>(c) >= 0x80;
}

/// Bytes that may continue an XML name.
inline bool isXmlNameChar(char c)
{
    return isXmlNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

/// XML's white space: space, tab, line feed, carriage return.
inline bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace sw
