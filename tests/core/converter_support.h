#pragma once

#include "core/steps/fm_xml_converter.h"
#include "core/steps/step_xml.h"
#include "core/text/xml_text.h"

#include <ostream>
#include <string>

namespace sw::test {

inline constexpr std::string_view kOpen = "<fmxmlsnippet type=\"FMObjectList\">";
inline constexpr std::string_view kClose = "</fmxmlsnippet>";

/// FileMaker's XML of a Beep step, the smallest step there is.
inline const std::string kBeep = R"(<Step enable="True" id="93" name="Beep"></Step>)";

/// Text as the converter escapes it in element text and in attribute values.
inline std::string xmlText(std::string_view text)
{
    std::string out;
    appendXmlText(out, text);
    return out;
}

inline std::string xmlAttribute(std::string_view text)
{
    std::string out;
    appendXmlAttribute(out, text);
    return out;
}

/// The body of the snippet (envelope removed) for a list of step objects.
inline std::string convertSteps(const Json& steps, bool commaDecimal = false)
{
    FmXmlConverter converter(commaDecimal);
    const std::string xml = converter.convert(Json{{"steps", steps}});
    return xml.substr(kOpen.size(), xml.size() - kOpen.size() - kClose.size());
}

/// The XML of one step object.
inline std::string stepXml(const Json& step, bool commaDecimal = false)
{
    return convertSteps(Json::array({step}), commaDecimal);
}

/// The conversion error's message for a list of steps, or "" when it converts.
inline std::string conversionError(const Json& root)
{
    try {
        FmXmlConverter converter(false);
        converter.convert(root);
    } catch (const ConversionError& e) {
        return e.what();
    }
    return {};
}

/// One row of a table of step cases: a step object and the XML it must give.
struct StepCase
{
    const char* label;
    Json step;
    std::string expected;
};

inline void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.label;
}

inline std::string calc(std::string_view text)
{
    return "<Calculation><![CDATA[" + std::string(text) + "]]></Calculation>";
}

} // namespace sw::test
