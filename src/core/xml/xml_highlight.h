#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

/// The classes an XML highlighter gives its runs, with the names highlight.js uses for them.
enum class XmlClass : unsigned char
{
    none,
    tag,     ///< a whole start, end or empty-element tag, "<" to ">"
    name,    ///< an element name inside a tag
    attr,    ///< an attribute name inside a tag
    string,  ///< a quoted attribute value, quotes included
    comment, ///< "<!--" to "-->"
    meta,    ///< "<?...?>" and "<!DOCTYPE ...>"-like declarations
    keyword, ///< a bare word inside a declaration, after its keyword
    symbol,  ///< a character or entity reference outside tags
};

/// The highlight.js name of a class ("tag", "name", ...); empty for `none`.
std::string_view xmlClassName(XmlClass cls);

/// One classed run of the text: bytes [begin, end), inside a run of class `outer` when it is nested (a name or
/// attribute inside its tag, a string inside a declaration), else `outer` is `none`. Text between runs is plain.
struct XmlRun
{
    std::size_t begin = 0;
    std::size_t end = 0;
    XmlClass cls = XmlClass::none;
    XmlClass outer = XmlClass::none;
};

/// Splits XML text into the runs a highlighter colours, classed as highlight.js's XML grammar classes them.
/// Nested runs come after their outer run, in order; CDATA sections are plain text. Never fails: text that is
/// not well-formed is classed as far as it goes. Linear in the length of the text.
std::vector<XmlRun> highlightXml(std::string_view text);

/// The XML written again with two spaces of indentation per level; the text as it was when it is not one
/// well-formed document with a single root element.
std::string formatXml(std::string_view text);

} // namespace sw
