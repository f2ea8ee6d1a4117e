/*
 * Marks up XML for colouring with a single forward scan, and separately re-indents XML through
 * pugixml. The scan looks for "&" and "<", and hands each construct to a helper that records its
 * runs and returns the offset where scanning resumes. Runs hold offsets rather than text, and a
 * construct's outer run is recorded before the runs inside it. Unterminated constructs extend to
 * the end of the text or, for a tag, stop at the next "<", so malformed input still yields runs.
 * Re-indenting shares nothing with the scan and gives the input back when it cannot be parsed.
 */
#include "core/xml/xml_highlight.h"

#include "core/text/xml_text.h"

#include <pugixml.hpp>
#include <sstream>

namespace sw {

namespace {

bool isHexByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// The end of a character or entity reference starting at `at` ("&amp;", "&#38;", "&#x26;"), or `at` when there
/// is none.
std::size_t referenceEndAt(std::string_view text, std::size_t at)
{
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const std::size_t digits = i;
        while (i < text.size() && (hex ? isHexByte(text[i]) : (text[i] >= '0' && text[i] <= '9'))) {
            ++i;
        }
        // At least one digit and the closing ";" are required. "&#x26;" at 0 has its digits from 3
        // to 5 and returns 6, while "&#;" returns `at`.
        return i > digits && i < text.size() && text[i] == ';' ? i + 1 : at;
    }
    const std::size_t letters = i;
    while (i < text.size() && isAsciiLetter(text[i])) {
        ++i;
    }
    // Only the shape is tested, not whether the entity is known. A digit ends the letters, so
    // "&frac12;" is not taken as a reference.
    return i > letters && i < text.size() && text[i] == ';' ? i + 1 : at;
}

class RunSplitter
{
public:
    explicit RunSplitter(std::string_view text)
        : _text(text)
    {}

    // Works once per splitter, because the collected runs are moved out at the end. Every branch
    // that continues has advanced `i`, which is what makes the loop finish.
    std::vector<XmlRun> run()
    {
        std::size_t i = 0;
        while (i < _text.size()) {
            const char c = _text[i];
            if (c == '&') {
                const std::size_t end = referenceEndAt(_text, i);
                if (end > i) {
                    add(i, end, XmlClass::symbol);
                    i = end;
                    continue;
                }
            } else if (c == '<') {
                const std::string_view rest = _text.substr(i);
                if (rest.starts_with("<!--")) {
                    i = spanTo(i, "-->", XmlClass::comment);
                    continue;
                }
                if (rest.starts_with("<![CDATA[")) {
                    // Skips the section without adding a run, so "<" and "&" inside it are never
                    // examined.
                    i = through(i, "]]>");
                    continue;
                }
                if (rest.starts_with("<?")) {
                    i = declaration(i, "?>", false);
                    continue;
                }
                if (rest.starts_with("<!") && rest.size() > 2 && isAsciiLetter(rest[2])) {
                    i = declaration(i, ">", true);
                    continue;
                }
                if (rest.size() > 1 && (isXmlNameChar(rest[1]) || rest[1] == '/')) {
                    i = tag(i);
                    continue;
                }
            }
            // Reached by ordinary characters and also by a "&" or "<" that begins nothing
            // recognised, which therefore stays plain.
            ++i;
        }
        return std::move(_runs);
    }

private:
    void add(std::size_t begin, std::size_t end, XmlClass cls, XmlClass outer = XmlClass::none)
    {
        // Drops empty runs, such as the missing name in "</>".
        if (end > begin) {
            _runs.push_back({begin, end, cls, outer});
        }
    }

    /// Past the end of `close` after `from`, or the end of the text.
    std::size_t through(std::size_t from, std::string_view close) const
    {
        const std::size_t at = _text.find(close, from);
        return at == std::string_view::npos ? _text.size() : at + close.size();
    }

    std::size_t spanTo(std::size_t from, std::string_view close, XmlClass cls)
    {
        const std::size_t end = through(from, close);
        add(from, end, cls);
        return end;
    }

    /// A quoted value starting at `at`: its end, past the closing quote (or the end of the text).
    std::size_t quoted(std::size_t at) const
    {
        // Searches for the same quote character that opened the value, so the other kind may
        // appear inside it.
        const std::size_t close = _text.find(_text[at], at + 1);
        return close == std::string_view::npos ? _text.size() : close + 1;
    }

    /// "<?...?>" or "<!WORD ...>": a meta run holding its quoted strings, and, in a "<!" declaration, keywords
    /// for the bare words after the first.
    std::size_t declaration(std::size_t from, std::string_view close, bool words)
    {
        // An index is kept rather than a reference because later additions can reallocate `_runs`.
        // The placeholder run is one byte long, so `add` never drops it and the index stays valid.
        const std::size_t metaAt = _runs.size();
        add(from, from + 1, XmlClass::meta); // widened below
        std::size_t i = from + 2;
        // Steps over the first word so that it gets no keyword run. In "<!DOCTYPE note>" only
        // "note" becomes a keyword, at [10, 14), inside the meta run [0, 15).
        if (words) {
            while (i < _text.size() && isXmlNameChar(_text[i])) {
                ++i;
            }
        }
        // Quoted strings are consumed whole in the loop, so a `close` inside quotes does not end
        // the declaration.
        while (i < _text.size() && !_text.substr(i).starts_with(close)) {
            const char c = _text[i];
            if (c == '"' || c == '\'') {
                const std::size_t end = quoted(i);
                add(i, end, XmlClass::string, XmlClass::meta);
                i = end;
            } else if (words && isXmlNameChar(c)) {
                const std::size_t start = i;
                while (i < _text.size() && isXmlNameChar(_text[i])) {
                    ++i;
                }
                add(start, i, XmlClass::keyword, XmlClass::meta);
            } else {
                ++i;
            }
        }
        // Without a `close`, `i` is already at the end of the text, and the minimum keeps the run
        // within it.
        const std::size_t end = std::min(_text.size(), i + close.size());
        _runs[metaAt].end = end;
        return end;
    }

    /// "<Name attr="value" ...>", "</Name>" or "<Name/>".
    std::size_t tag(std::size_t from)
    {
        const std::size_t tagAt = _runs.size();
        add(from, from + 1, XmlClass::tag); // widened below
        std::size_t i = from + 1;
        if (_text[i] == '/') {
            ++i;
        }
        const std::size_t nameStart = i;
        while (i < _text.size() && isXmlNameChar(_text[i])) {
            ++i;
        }
        add(nameStart, i, XmlClass::name, XmlClass::tag);
        while (i < _text.size() && _text[i] != '>') {
            const char c = _text[i];
            if (c == '<') {
                break; // an unclosed tag ends where the next one starts
            }
            if (c == '"' || c == '\'') {
                const std::size_t end = quoted(i);
                add(i, end, XmlClass::string, XmlClass::tag);
                i = end;
            } else if (c == '=') {
                ++i;
                while (i < _text.size() && isXmlSpace(_text[i])) {
                    ++i;
                }
                // Handles a value without quotes; a quoted one is left for the next pass of the
                // outer loop. The "/" of a closing "/>" is kept out of the value: "<a b=c/>" gives
                // the string run [5, 6) and the tag run [0, 8).
                if (i < _text.size() && _text[i] != '"' && _text[i] != '\'' && _text[i] != '>' && _text[i] != '<') {
                    const std::size_t start = i;
                    while (i < _text.size() && !isXmlSpace(_text[i]) && _text[i] != '>' && _text[i] != '<'
                           && !(_text[i] == '/' && i + 1 < _text.size() && _text[i + 1] == '>')) {
                        ++i;
                    }
                    add(start, i, XmlClass::string, XmlClass::tag);
                }
            } else if (isXmlNameChar(c)) {
                const std::size_t start = i;
                while (i < _text.size() && isXmlNameChar(_text[i])) {
                    ++i;
                }
                add(start, i, XmlClass::attr, XmlClass::tag);
            } else {
                ++i;
            }
        }
        // Includes the ">" when there is one. After a stop at "<", that character stays outside
        // the run, so the main loop starts the next construct there.
        const std::size_t end = i < _text.size() && _text[i] == '>' ? i + 1 : i;
        _runs[tagAt].end = end;
        return end;
    }

    std::string_view _text;
    std::vector<XmlRun> _runs;
};

} // namespace

std::string_view xmlClassName(XmlClass cls)
{
    // The names are string literals, so the returned views remain valid for the whole program.
    switch (cls) {
    case XmlClass::none:
        return {};
    case XmlClass::tag:
        return "tag";
    case XmlClass::name:
        return "name";
    case XmlClass::attr:
        return "attr";
    case XmlClass::string:
        return "string";
    case XmlClass::comment:
        return "comment";
    case XmlClass::meta:
        return "meta";
    case XmlClass::keyword:
        return "keyword";
    case XmlClass::symbol:
        return "symbol";
    }
    return {};
}

std::vector<XmlRun> highlightXml(std::string_view text)
{
    return RunSplitter(text).run();
}

std::string formatXml(std::string_view text)
{
    pugi::xml_document document;
    // pugixml's default options discard comments, declarations, doctypes and processing
    // instructions. Without these flags they would be missing from the rewritten text.
    const unsigned options =
        pugi::parse_default | pugi::parse_comments | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_pi;
    if (!document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8)) {
        return std::string(text);
    }
    // pugixml accepts several top-level elements, so they are counted here: "<a/><b/>" parses but
    // has two roots and is returned unchanged.
    int roots = 0;
    for (const pugi::xml_node& child : document.children()) {
        roots += child.type() == pugi::node_element ? 1 : 0;
    }
    if (roots != 1) {
        return std::string(text);
    }
    std::ostringstream out;
    // `format_no_declaration` only stops pugixml from adding a declaration of its own; one parsed
    // from the input is a node and is still written.
    document.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    std::string formatted = std::move(out).str();
    // pugixml ends its output with a line break, which is removed here.
    while (!formatted.empty() && formatted.back() == '\n') {
        formatted.pop_back();
    }
    return formatted;
}

} // namespace sw
