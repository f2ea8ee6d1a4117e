#pragma once

// What a strict XML reader (expat) gives back of a document: every attribute value and the text of every element
// that holds no elements, each with where it stands. Shared by the tests and the fuzz targets.

#include <expat.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sw::test {

struct XmlValue
{
    std::string where; ///< "Element@attribute" or "Element"
    std::string text;
    bool cdata = false; ///< some of the text came from a CDATA section
};

struct XmlReading
{
    bool ok = false;
    std::string error; ///< expat's message with line and column when not ok
    std::vector<XmlValue> values;
};

namespace detail {

struct XmlReadingState
{
    XmlReading reading;
    std::vector<bool> openHasChild; ///< for each open element, whether an element stood inside it
    std::string text;
    bool cdata = false;
};

inline void XMLCALL onXmlStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* state = static_cast<XmlReadingState*>(data);
    state->text.clear();
    state->cdata = false;
    if (!state->openHasChild.empty()) {
        state->openHasChild.back() = true;
    }
    state->openHasChild.push_back(false);
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        state->reading.values.push_back({std::string(name) + "@" + a[0], a[1], false});
    }
}

inline void XMLCALL onXmlEnd(void* data, const XML_Char* name)
{
    auto* state = static_cast<XmlReadingState*>(data);
    if (!state->openHasChild.back()) {
        state->reading.values.push_back({name, state->text, state->cdata});
    }
    state->openHasChild.pop_back();
    state->text.clear();
    state->cdata = false;
}

inline void XMLCALL onXmlText(void* data, const XML_Char* text, int length)
{
    static_cast<XmlReadingState*>(data)->text.append(text, static_cast<std::size_t>(length));
}

inline void XMLCALL onXmlCdata(void* data)
{
    static_cast<XmlReadingState*>(data)->cdata = true;
}

} // namespace detail

/// Reads `xml` with expat (UTF-8, no external entities).
inline XmlReading readXmlValues(std::string_view xml)
{
    detail::XmlReadingState state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, detail::onXmlStart, detail::onXmlEnd);
    XML_SetCharacterDataHandler(parser, detail::onXmlText);
    XML_SetStartCdataSectionHandler(parser, detail::onXmlCdata);
    state.reading.ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
    if (!state.reading.ok) {
        state.reading.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line "
                              + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column "
                              + std::to_string(XML_GetCurrentColumnNumber(parser));
    }
    XML_ParserFree(parser);
    return std::move(state.reading);
}

/// The values as (where, text) pairs, leaving out `parameters` attributes (which the cleaner tidies).
inline std::vector<std::pair<std::string, std::string>> valuesBesideParameters(const XmlReading& reading)
{
    std::vector<std::pair<std::string, std::string>> values;
    for (const XmlValue& v : reading.values) {
        if (!v.where.ends_with("@parameters")) {
            values.emplace_back(v.where, v.text);
        }
    }
    return values;
}

/// What a reader gives back for text written into a CDATA section: line ends normalised to line feeds.
inline std::string asReadFromCdata(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace sw::test
