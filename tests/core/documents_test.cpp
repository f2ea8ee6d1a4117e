/*
 * Checks how JSON documents become clipboard XML: scripts with or without a folder, custom
 * functions, and the choice between these and plain step lists. The tests hand JSON to an
 * FmXmlConverter, directly or through convertGeneratedJson, and compare the XML or the error text.
 * Ids come from a counter inside the converter, so the expected ids depend on the order in which
 * elements are written. The table at the end feeds the parameterised test, where one flag decides
 * whether a case expects XML or a ConversionError.
 */
#include "converter_support.h"
#include "core/steps/generated_json.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using test::calc;

using test::kBeep;

// The ampersand in the second name makes the callers check that names are escaped in attributes,
// as "Second &amp; Last".
Json twoScripts()
{
    return Json::array({{{"name", "First"}, {"steps", {{{"step", "Beep"}}, {{"step", "Beep"}}}}},
                        {{"name", "Second & Last"}, {"steps", {{{"step", "Beep"}}, {{"step", "Beep"}}}}}});
}

// The folder draws its id from the same counter as its scripts and draws first: the folder gets 1,
// the scripts 2 and 3.
TEST(MultiScript, FolderAndScriptsShareOneRunningSequence)
{
    FmXmlConverter converter(false);
    EXPECT_EQ(converter.convertMultiScript(twoScripts(), "Tools"),
              std::string(test::kOpen) + R"(<Group groupCollapsed="False" includeInMenu="True" id="1" name="Tools">)"
                  + R"(<Script id="2" name="First" includeInMenu="False" runFullAccess="False">)" + kBeep + kBeep
                  + "</Script>"
                  + R"(<Script id="3" name="Second &amp; Last" includeInMenu="False" runFullAccess="False">)" + kBeep
                  + kBeep + "</Script></Group>" + std::string(test::kClose));
    // The counter is left one past the last id written.
    EXPECT_EQ(converter.nextId, 4);
}

// With no folder to take the first id, the scripts move down to 1 and 2.
TEST(MultiScript, WithoutFolderThereIsNoGroup)
{
    FmXmlConverter converter(false);
    const std::string xml = converter.convertMultiScript(twoScripts(), std::nullopt);
    EXPECT_EQ(xml.find("<Group"), std::string::npos);
    EXPECT_NE(xml.find(R"(<Script id="1" name="First")"), std::string::npos);
    EXPECT_NE(xml.find(R"(<Script id="2" name="Second &amp; Last")"), std::string::npos);
}

// A null name becomes "Untitled", but an empty name is a name and stays empty. The one converter
// serves three conversions and id 1 comes back in each, so a conversion must restart the counter.
TEST(MultiScript, DefaultsAndEdgeCases)
{
    FmXmlConverter converter(false);
    EXPECT_EQ(converter.convertMultiScript(Json::array({{{"name", nullptr}}}), std::nullopt),
              std::string(test::kOpen)
                  + R"(<Script id="1" name="Untitled" includeInMenu="False" runFullAccess="False"></Script>)"
                  + std::string(test::kClose));
    // An empty folder name still makes a group; leaving the group out takes std::nullopt.
    EXPECT_EQ(converter.convertMultiScript(Json::array(), ""),
              std::string(test::kOpen) + R"(<Group groupCollapsed="False" includeInMenu="True" id="1" name=""></Group>)"
                  + std::string(test::kClose));
    EXPECT_EQ(converter.convertMultiScript(Json::array({{{"name", ""}}}), std::nullopt),
              std::string(test::kOpen)
                  + R"(<Script id="1" name="" includeInMenu="False" runFullAccess="False"></Script>)"
                  + std::string(test::kClose));
}

// The arity is the number of pieces between semicolons, so "a ; b" gives 2, while the parameters
// attribute keeps the text with its spaces. A function without parameters has arity 0.
TEST(CustomFunctions, WriteArityAndBody)
{
    FmXmlConverter converter(false);
    // The body holds "]]>", which would end a CDATA section early, next to doubled quotes and a
    // decimal number.
    const Json functions = Json::array({
        {{"name", "Twice"}, {"parameters", "a ; b"}, {"calculation", "a & \"\"x\"\" & 1.5 ]]> b"}},
        {{"name", nullptr}},
    });
    FmXmlConverter comma(true);
    // The "]]>" is split over two CDATA sections, so a parser joins it back to the same text. The
    // number stays 1.5 although this converter was built with true. The second function has no
    // calculation and becomes a self-closing element with the default name.
    EXPECT_EQ(comma.convertCustomFunctions(functions),
              std::string(test::kOpen)
                  + R"(<CustomFunction id="1" functionArity="2" visible="True" name="Twice" parameters="a ; b">)"
                  + calc("a & \"\"x\"\" & 1.5 ]]]]><![CDATA[> b") + "</CustomFunction>"
                  + R"(<CustomFunction id="2" functionArity="0" visible="True" name="Untitled" parameters=""/>)"
                  + std::string(test::kClose));
    // The call for a single function gives the same wrapping and numbering as a list of one.
    EXPECT_EQ(converter.convertCustomFunction({{"name", "One"}, {"calculation", "1"}}),
              std::string(test::kOpen)
                  + R"(<CustomFunction id="1" functionArity="0" visible="True" name="One" parameters="">)" + calc("1")
                  + "</CustomFunction>" + std::string(test::kClose));
}

// The list index in the message counts from 0 but the parameter from 1: "a;b;" splits into "a",
// "b" and an empty third piece, hence customFunctions[0] and parameter 3. A lone space counts as
// one blank piece, not as no parameters.
TEST(CustomFunctions, RefuseParametersWithoutAName)
{
    // A blank piece would be counted by the arity but not by FileMaker: refused, with the place.
    const struct
    {
        const char* parameters;
        const char* error;
    } cases[] = {
        {"a;b;", "customFunctions[0].parameters: parameter 3 has no name"},
        {"a;;b", "customFunctions[0].parameters: parameter 2 has no name"},
        {" ", "customFunctions[0].parameters: parameter 1 has no name"},
        {";a", "customFunctions[0].parameters: parameter 1 has no name"},
    };

    for (const auto& c : cases) {
        FmXmlConverter converter(false);
        try {
            converter.convertCustomFunctions(Json::array({{{"name", "F"}, {"parameters", c.parameters}}}));
            // ADD_FAILURE records the miss and lets the remaining cases run.
            ADD_FAILURE() << "converted: " << c.parameters;
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// One row of the dispatch table. When `fails` is set, `contains` must equal the whole error text
// and `kind` is not looked at.
struct DispatchCase
{
    const char* label;
    Json json;
    SnippetKind kind;
    std::string contains; ///< a piece the XML holds, or the error text when `fails`
    bool fails = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DispatchCase. Without it a failing case would be printed as raw bytes instead of its label.
void PrintTo(const DispatchCase& c, std::ostream* os)
{
    *os << c.label;
}

class GeneratedJson : public ::testing::TestWithParam<DispatchCase>
{};

// Failing rows return early, so the checks on the XML run just for rows that convert.
TEST_P(GeneratedJson, ChoosesTheOperationLikeTheGeneratorService)
{
    const DispatchCase& c = GetParam();
    FmXmlConverter converter(false);
    if (c.fails) {
        try {
            convertGeneratedJson(c.json, converter);
            // FAIL returns from the test, and the ConversionError handler does not see it.
            FAIL() << "expected a ConversionError";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.what(), c.contains);
        }
        return;
    }
    const ConvertedSnippet snippet = convertGeneratedJson(c.json, converter);
    EXPECT_EQ(snippet.kind, c.kind);
    EXPECT_NE(snippet.xml.find(c.contains), std::string::npos) << snippet.xml;
    // The kind is worked out twice, from the JSON keys and from the finished XML alone, and the
    // two must agree.
    EXPECT_EQ(snippetKindOfXml(snippet.xml), c.kind) << "the XML tells what it holds";
}

// Steps are the fallback: empty text, a cut tag and an unrelated element give that kind. Comments
// and white space before the first element are passed over, and a Group counts as scripts.
// ScriptStep begins like Script but must not match it, so the whole element name counts.
TEST(SnippetKindOfXml, ReadsTheFirstElementInsideTheSnippet)
{
    const std::pair<const char*, SnippetKind> cases[] = {
        {"", SnippetKind::steps},
        {"<fmxmlsnippet", SnippetKind::steps},
        {"<fmxmlsnippet type=\"FMObjectList\"><!-- c --><CustomFunction id=\"1\"/>", SnippetKind::customFunction},
        {"<fmxmlsnippet type=\"FMObjectList\">\n  <Script id=\"1\">", SnippetKind::scripts},
        {"<fmxmlsnippet type=\"FMObjectList\"><Group name=\"F\">", SnippetKind::scripts},
        {"<fmxmlsnippet type=\"FMObjectList\"><ScriptStep/>", SnippetKind::steps},
        {"<fmxmlsnippet type=\"FMObjectList\"><Step id=\"93\"/>", SnippetKind::steps},
    };
    for (const auto& [xml, kind] : cases) {
        EXPECT_EQ(snippetKindOfXml(xml), kind) << xml;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Converter, GeneratedJson, ::testing::Values(
    DispatchCase{"steps", {{"steps", {{{"step", "Beep"}}}}}, SnippetKind::steps, kBeep},
    DispatchCase{"scripts win over everything", {{"customFunction", {{"name", "f"}}}, {"scripts", Json::array()}, {"folder", "F"}}, SnippetKind::scripts, R"(name="F">)"},
    DispatchCase{"an object without known keys is an empty step list", {{"hello", 1}}, SnippetKind::steps, "<fmxmlsnippet type=\"FMObjectList\"></fmxmlsnippet>"},
    DispatchCase{"custom functions before custom function", {{"customFunctions", {{{"name", "a"}}}}, {"customFunction", {{"name", "b"}}}}, SnippetKind::customFunction, R"(name="a")"},
    DispatchCase{"one custom function", {{"customFunction", {{"name", "b"}}}}, SnippetKind::customFunction, R"(name="b")"},
    DispatchCase{"scripts must be a list", {{"scripts", nullptr}}, SnippetKind::scripts, "scripts: expected list, got null", true},
    DispatchCase{"script must be an object", {{"scripts", {1}}}, SnippetKind::scripts, "scripts[0]: expected object, got number", true},
    DispatchCase{"folder must be text", {{"scripts", Json::array()}, {"folder", 3}}, SnippetKind::scripts, "folder: expected text, got number", true},
    DispatchCase{"script steps", {{"scripts", {{{"steps", {{{"step", "Set Variable"}, {"value", false}}}}}}}}, SnippetKind::scripts, "scripts[0].steps[0].value: expected text, got boolean", true},
    DispatchCase{"custom functions must be a list", {{"customFunctions", "x"}}, SnippetKind::customFunction, "customFunctions: expected list, got text", true},
    DispatchCase{"custom function must be an object", {{"customFunction", nullptr}}, SnippetKind::customFunction, "customFunction: expected object, got null", true},
    DispatchCase{"custom function parameters must be text", {{"customFunctions", {{{"parameters", {"a"}}}}}}, SnippetKind::customFunction, "customFunctions[0].parameters: expected text, got list", true}
));
// clang-format on

} // namespace
} // namespace sw
