// Text that XML treats specially, on its way through the converter, the validator, the cleaner and the inspector.
#include "../support/xml_values.h"
#include "converter_support.h"
#include "core/steps/generated_json.h"
#include "core/text/json_text.h"
#include "core/xml/fm_xml_inspector.h"
#include "core/xml/xml_validator.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using test::calc;
using test::stepXml;

// Runs one conversion for its error alone: the XML is thrown away, and the message of a
// ConversionError comes back as a plain string so that a table row can compare it. Any other
// exception type passes through and fails the test.
std::string conversionError(const Json& json)
{
    try {
        // A new converter for each call, so no row can depend on what an earlier one left behind;
        // false keeps the decimal comma off.
        FmXmlConverter converter(false);
        convertGeneratedJson(json, converter);
    } catch (const ConversionError& e) {
        return e.what();
    }
    // Empty stands for a conversion that went through, which is what the row of allowed characters
    // expects.
    return {};
}

// Each row hides one forbidden character in a different place and expects the path to it, with
// indexes counted from zero. In the third row Beep is steps[0] and If is steps[1], so the value of
// the first step inside the If is reported as steps[1].steps[0].value.
TEST(HostileText, CharactersXmlCannotCarryAreRefusedWithTheirPlace)
{
    const struct
    {
        const char* json;
        const char* error;
    } cases[] = {
        {R"j({"steps":[{"step":"# (comment)","text":"a\u0001b"}]})j",
         "steps[0].text: U+0001 cannot be written in FileMaker XML"},
        {R"j({"steps":[{"step":"# (comment)","text":"\u0000"}]})j",
         "steps[0].text: U+0000 cannot be written in FileMaker XML"},
        {R"j({"steps":[{"step":"Beep"},{"step":"If","calculation":"1","steps":[{"step":"Set Variable","value":"\u000b"}]}]})j",
         "steps[1].steps[0].value: U+000B cannot be written in FileMaker XML"},
        {R"j({"steps":[{"step":"Set Field","field":"x\u001f"}]})j",
         "steps[0].field: U+001F cannot be written in FileMaker XML"},
        {R"j({"steps":[{"step":"No such step \u000c"}]})j", "steps[0].step: U+000C cannot be written in FileMaker XML"},
        {R"j({"steps":[{"step":"Go to Layout","layout":"\ufffe"}]})j",
         "steps[0].layout: U+FFFE cannot be written in FileMaker XML"},
        {"{\"steps\":[{\"step\":\"Go to Layout\",\"layout\":\"\xEF\xBF\xBF\"}]}",
         "steps[0].layout: U+FFFF cannot be written in FileMaker XML"},
        {R"j({"scripts":[{"name":"a\u0008"}]})j", "scripts[0].name: U+0008 cannot be written in FileMaker XML"},
        {R"j({"scripts":[],"folder":"\u000e"})j", "folder: U+000E cannot be written in FileMaker XML"},
        {R"j({"customFunction":{"name":"f","parameters":"a\u0002"}})j",
         "customFunction.parameters: U+0002 cannot be written in FileMaker XML"},
        {R"j({"customFunctions":[{"name":"f","calculation":"\u0003"}]})j",
         "customFunctions[0].calculation: U+0003 cannot be written in FileMaker XML"},
        {R"j({"steps":[{"step":"Set Error Capture","on":true},{"step":"Insert From URL","url":"\u0004"}]})j",
         "steps[1].url: U+0004 cannot be written in FileMaker XML"},
        // Allowed: tab, line feed, carriage return, U+FFFD, beyond the basic plane.
        {R"j({"steps":[{"step":"# (comment)","text":"\t\n\r\ufffd\ud83d\ude00"}]})j", ""},
    };

    // The JSON is parsed before conversionError enters its try block, so a row with malformed JSON
    // ends the test with an exception and is not mistaken for a conversion error.
    for (const auto& c : cases) {
        EXPECT_EQ(conversionError(parseJsonText(c.json)), c.error) << c.json;
    }
}

TEST(HostileText, LineEndsAndTabsSurviveEveryReader)
{
    // Raw in an attribute, a reader would turn them into blanks; a carriage return in content into a line feed.
    const std::string layout = stepXml({{"step", "Go to Layout"}, {"layout", "A\tB\nC\rD"}});
    // In an attribute all three characters must be written as references: tab as 9, line feed as
    // 10, carriage return as 13.
    EXPECT_NE(layout.find(R"(name="A&#9;B&#10;C&#13;D")"), std::string::npos) << layout;
    // In element content only the carriage return needs a reference; the line feed and the tab
    // stay raw.
    EXPECT_EQ(stepXml({{"step", "# (comment)"}, {"text", "a\r\nb\tc"}}),
              R"x(<Step enable="True" id="89" name="# (comment)"><Text>a&#13;)x"
              "\nb\tc</Text></Step>");
    // A calculation keeps its text as it is.
    EXPECT_EQ(stepXml({{"step", "Exit Loop If"}, {"calculation", "a\r\tb"}}),
              R"(<Step enable="True" id="72" name="Exit Loop If">)" + calc("a\r\tb") + "</Step>");
    EXPECT_EQ(test::xmlAttribute("\t\n\r"), "&#9;&#10;&#13;");
    EXPECT_EQ(test::xmlText("\t\n\r"), "\t\n&#13;");

    // Reads both documents back, the layout name from an attribute and the comment from element
    // content, and looks for the original characters.
    for (const std::string& xml : {layout, stepXml({{"step", "# (comment)"}, {"text", "a\r\nb\tc"}})}) {
        const test::XmlReading read = test::readXmlValues(xml);
        ASSERT_TRUE(read.ok) << read.error;
        bool found = false;
        for (const test::XmlValue& v : read.values) {
            // The whole value must match, so a lost or doubled character counts as not found. One
            // condition serves both documents, each of which holds only one of the two texts.
            found = found || v.text == "A\tB\nC\rD" || v.text == "a\r\nb\tc";
        }
        EXPECT_TRUE(found) << xml;
    }
}

TEST(HostileText, ValidatorJudgesMarkupAndReportsWhatXmlCannotCarry)
{
    const std::string open = std::string(test::kOpen);
    const std::string close = std::string(test::kClose);

    const struct
    {
        const char* label;
        std::string xml;
        // The complete list in the order reported; empty means the document is valid. In the
        // control character row, U+0001 appears twice raw and once as a reference but is listed
        // once, and U+001F comes last although its reference stands before the raw U+FFFE: raw
        // characters are reported ahead of referenced ones.
        std::vector<std::string> errors;
    } cases[] = {
        {"a reference in a parameter list is one name",
         open + R"(<CustomFunction id="1" functionArity="1" visible="True" name="f" parameters="x&amp;y">)" + calc("x")
             + "</CustomFunction>" + close,
         {}},
        {"a referenced semicolon separates, as a reader sees it",
         open + R"(<CustomFunction id="1" functionArity="3" visible="True" name="f" parameters="a&#59;b;c">)" + calc("")
             + "</CustomFunction>" + close,
         {}},
        {"tags written inside a calculation are its text",
         open + R"(<Step enable="True" id="141" name="Set Variable"><Value>)"
             + calc("\"<Step x><CustomFunction </Calculation><Calculation>\"") + "</Value><Repetition>" + calc("1")
             + "</Repetition><Name>$a</Name></Step>" + close,
         {}},
        {"control characters, written out or referenced, once each",
         open
             + "<Step enable=\"True\" id=\"89\" name=\"# "
               "(comment)\"><Text>a\x01&#1;&#x1F;\xEF\xBF\xBE\x01</Text></Step>"
             + close,
         {"Carácter U+0001 no permitido en XML",
          "Carácter U+FFFE no permitido en XML",
          "Carácter U+001F no permitido en XML"}},
        {"a reference inside CDATA is only text", open + calc("&#1;") + close, {}},
        {"allowed references", open + "<Text>&#9;&#10;&#13;&#xFFFD;&#128512;&amp;</Text>" + close, {}},
    };

    for (const auto& c : cases) {
        EXPECT_EQ(XmlValidator().validate(c.xml).errors, c.errors) << c.label;
    }
}

// Compares exact output, so each row pins both what is removed and what must stay. In x&amp;y;z
// only the second semicolon separates names and gains a blank, while 'c;d;' also loses its empty
// last entry and becomes 'c; d'.
TEST(HostileText, CleanTouchesOnlyWhiteSpaceBetweenTagsAndParameterLists)
{
    const struct
    {
        const char* label;
        std::string input;
        std::string expected;
    } cases[] = {
        {"a reference ends with a semicolon that separates nothing",
         R"(<CustomFunction parameters="x&amp;y;z" name="a;b">)",
         R"(<CustomFunction parameters="x&amp;y; z" name="a;b">)"},
        {"numeric references", R"(<F parameters="a&#59;b;c&#x3B;">)", R"(<F parameters="a&#59;b; c&#x3B;">)"},
        {"a reference before a trailing blank", R"(<F parameters="a;&gt; ">)", R"(<F parameters="a; &gt; ">)"},
        {"a text of line ends is kept", "<Step>\n  <Text>\n\n</Text>\n</Step>", "<Step><Text>\n\n</Text></Step>"},
        {"a text of blanks is kept", "<a> <Text>   </Text> </a>", "<a><Text>   </Text></a>"},
        {"blanks around text are kept", "<Text>  x  </Text>", "<Text>  x  </Text>"},
        {"a raw > in text is not a tag end", "<Text>a> </Text>", "<Text>a> </Text>"},
        {"parameters= inside text is text", R"(<Text>parameters="a;b;"</Text>)", R"(<Text>parameters="a;b;"</Text>)"},
        {"only the attribute named parameters",
         R"(<F xparameters="a;b" parameters='c;d;'>)",
         R"(<F xparameters="a;b" parameters='c; d'>)"},
        {"a quoted > inside a tag",
         R"(<F name="a > b" parameters="a;b"> <G/>)",
         R"(<F name="a > b" parameters="a; b"><G/>)"},
        {"other attributes keep their white space", "<F name=\"a  b\"\n   id=\"1\">", "<F name=\"a  b\"\n   id=\"1\">"},
        {"comments are left alone", "<a> <!-- x  ;  > < --> </a>", "<a><!-- x  ;  > < --></a>"},
        {"the ends are trimmed", " \n <a/> \n", "<a/>"},
        {"prose is trimmed", "  some words  ", "some words"},
    };

    for (const auto& c : cases) {
        EXPECT_EQ(XmlValidator().clean(c.input), c.expected) << c.label;
    }
}

TEST(HostileText, InspectorReportsNamesAsTheXmlMeansThem)
{
    // The first two layouts spell one name with different references (263A in hexadecimal is
    // 9786), so they must merge into one entry. The third has references that stand for nothing,
    // which are kept as written.
    const std::string text =
        R"(<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" id="1" name="A &amp; B">)"
        R"(<Step enable="True" id="1" name="Perform Script"><Script id="2" name="Sub &lt;1&gt;"/></Step>)"
        R"(<Step enable="True" id="76" name="Set Field"><Field table="T &quot;x&quot;" id="1" name="F"/></Step>)"
        R"(<Step enable="True" id="6" name="Go to Layout"><Layout id="1" name="It&apos;s &#38; &#x263A;"/></Step>)"
        R"(<Step enable="True" id="6" name="Go to Layout"><Layout id="1" name="It's &amp; &#9786;"/></Step>)"
        R"(<Step enable="True" id="6" name="Go to Layout"><Layout id="1" name="bad &#0; &unknown; &amp"/></Step>)"
        R"(<Step enable="True" id="74" name="Go to Related Record"><Table id="0" name="R&amp;D"/></Step>)"
        R"(</Script></fmxmlsnippet>)";
    EXPECT_EQ(FmXmlInspector::inspect(text).scriptName, "A & B");
    const ScriptDependencies deps = FmXmlInspector::extractDependencies(text);
    // Table names come from two places, the table attribute of a Field and the name of a Table
    // element, and are listed in document order.
    EXPECT_EQ(deps.tables.items(), (std::vector<std::string>{"T \"x\"", "R&D"}));
    EXPECT_EQ(deps.layouts.items(), (std::vector<std::string>{"It's & \u263A", "bad &#0; &unknown; &amp"}));
    // The outer Script is the inspected script itself and must not appear among the subscripts.
    EXPECT_EQ(deps.subscripts.items(), (std::vector<std::string>{"Sub <1>"}));
}

TEST(HostileText, JsonTextIsReadWhole)
{
    const struct
    {
        // A std::string with an explicit length, because a plain literal would be cut at the NUL.
        // The object takes 12 bytes, so the NUL is byte 13 counted from one, and "garbage" brings
        // the total to 20.
        std::string text;
        const char* error; ///< the start of the message, or nullptr when it parses
    } cases[] = {
        {std::string("{\"steps\":[]}\0garbage", 20), "a NUL byte at byte 13"},
        {std::string("{\"steps\":[]}\0", 13), "a NUL byte at byte 13"},
        {"{\"steps\":[]} x", "parse error at line 1, column 14"},
        {"{\"steps\":[]} \n\t", nullptr},
        {"", "parse error at line 1, column 1"},
    };

    for (const auto& c : cases) {
        try {
            parseJsonText(c.text);
            // Reached only when parsing succeeded, so a row that names an error fails here.
            EXPECT_EQ(c.error, nullptr) << c.text;
        } catch (const JsonTextError& e) {
            // Must come before the next check: starts_with cannot take a null pointer, and a
            // failed ASSERT leaves the test at once.
            ASSERT_NE(c.error, nullptr) << e.what();
            // Only the start is compared, which leaves the parser's own wording after the position
            // free to differ.
            EXPECT_TRUE(std::string_view(e.what()).starts_with(c.error)) << e.what();
        }
    }
}

} // namespace
} // namespace sw
