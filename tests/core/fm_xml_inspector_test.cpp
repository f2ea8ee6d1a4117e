/*
 * Checks the scanner that recognises FileMaker clipboard XML, counts its steps, scripts and
 * functions, and lists the tables, layouts, scripts and variables it mentions. Small literal texts
 * pin the rules for tags, names and order, and very long or malformed texts must not make it
 * throw. The corpus tests run it over real files and compare it with answers found another way, by
 * pugixml or by a plain character scan; they skip when the corpus folder is absent.
 */
#include "core/xml/fm_xml_inspector.h"
#include "corpus_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace sw {
namespace {

// Recognition wants a plain space after "<Step": a tab or a line break there gives false, though
// inspect() does count such steps.
TEST(FmXmlInspector, RecognisesClipboardXml)
{
    struct Case
    {
        const char* text;
        bool fmXml;
    };

    const Case cases[] = {
        {"<fmxmlsnippet type=\"FMObjectList\"></fmxmlsnippet>", true},
        {"<Step enable=\"True\" id=\"93\" name=\"Beep\"/>", true},
        {"<Step\tenable=\"True\"/>", false},
        {"<Step\nenable=\"True\"/>", false},
        {"Please write me a script", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FmXmlInspector::isFmXml(c.text), c.fmXml) << c.text;
    }
}

TEST(FmXmlInspector, InspectsNameAndSteps)
{
    struct Case
    {
        const char* label;
        std::string text;
        // No value means that no script definition was found; an empty text means one was found
        // with an empty name.
        std::optional<std::string> name;
        std::int64_t steps;
    };

    // A Script tag defines a script when it carries includeInMenu, wherever that attribute stands;
    // without it the tag is a reference inside a step and its name is ignored. In the first row
    // tab and line break end the tag name as a space does, while Steps is another element, which
    // makes 3.
    const Case cases[] = {
        {"bare steps", "<Step enable=\"True\"/><Step\tid=\"1\"/><Step\nid=\"2\"/><Steps/>", std::nullopt, 3},
        {"name before includeInMenu",
         R"(<Script id="1" name="Post Invoice" includeInMenu="True"><Step id="1"/></Script>)",
         "Post Invoice",
         1},
        {"FileMaker's own attribute order",
         R"(<Script includeInMenu="False" runFullAccess="False" id="7" name="New Script"/>)",
         "New Script",
         0},
        {"an empty name", R"(<Script includeInMenu="False" name=""/>)", "", 0},
        {"a reference is not a definition",
         R"(<Step id="1" name="Perform Script"><Script id="0" name="Sub"/></Step><Script includeInMenu="True" name="Main">)",
         "Main",
         1},
        {"the first definition wins",
         R"(<Script name="A" includeInMenu="True"></Script><Script name="B" includeInMenu="True"></Script>)",
         "A",
         0},
        {"ScriptReference is not a Script tag", R"(<ScriptReference name="X" includeInMenu="True"/>)", std::nullopt, 0},
        {"a calculation's text and a comment are no steps",
         R"(<Step id="1"><Calculation><![CDATA["<Step id=2>"]]></Calculation></Step><!-- <Step id="3"> -->)",
         std::nullopt,
         1},
        {"character data left open", R"(<Step id="1"/><![CDATA[<Step id="2">)", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        const ScriptInfo info = FmXmlInspector::inspect(c.text);
        EXPECT_EQ(info.scriptName, c.name) << c.label;
        EXPECT_EQ(info.stepCount, c.steps) << c.label;
    }
}

// The lists hold no duplicates and leave out empty names.
TEST(FmXmlInspector, ExtractsDependenciesInOrderOfFirstMention)
{
    const std::string text =
        R"(<Step><Field table="Invoices" id="1" name="Total"/></Step>)"
        R"(<Step><Table id="0" name="Lines"/><Table id="0" name="Invoices"/><Field table="Contacts" id="2" name="Name"/></Step>)"
        R"(<Step><Field table="Invoices" id="3" name="Date"/><Field table="" id="4" name="X"/><Table id="0" name=""/></Step>)"
        R"(<Step><Layout id="1" name="Invoice &amp; Lines"/><Layout id="2" name=""/></Step>)"
        R"(<Script includeInMenu="True" name="Main"><Step><Script id="0" name="Sub"/><Script id="0" name="Sub"/></Step></Script>)"
        R"(<Calculation><![CDATA[$$total.value & $local & $$$tax & $$é & $$a_1]]></Calculation>)";
    const ScriptDependencies deps = FmXmlInspector::extractDependencies(text);
    // Tables named by fields come before those named by Table elements: Lines stands earlier in
    // the text than Contacts, yet is listed after it.
    EXPECT_EQ(deps.tables.items(), (std::vector<std::string>{"Invoices", "Contacts", "Lines"}));
    // The entity is decoded, so the list holds the layout's real name.
    EXPECT_EQ(deps.layouts.items(), (std::vector<std::string>{"Invoice & Lines"}));
    // Main is a definition, not a call, and the two calls of Sub give one entry.
    EXPECT_EQ(deps.subscripts.items(), (std::vector<std::string>{"Sub"}));
    // A name ends at the first character that is not an ASCII letter, digit or underscore, so
    // $$total.value gives $$total. In $$$tax the last two dollar signs start the name. $local has
    // one sign, and $$é has no name character after its two, so neither is listed.
    EXPECT_EQ(deps.variables.items(), (std::vector<std::string>{"$$total", "$$tax", "$$a_1"}));
    EXPECT_FALSE(deps.isEmpty());
    EXPECT_TRUE(FmXmlInspector::extractDependencies("Just prose, no XML.").isEmpty());
}

TEST(FmXmlInspector, HostileTextNeverHurts)
{
    // Long runs without the closing characters the patterns look for.
    const std::string open(5'000'000, '<');
    // The name attribute is never closed, so a search for its end quote runs through three million
    // characters.
    const std::string tags = std::string(2'000'000, 'x') + "<Script name=\"" + std::string(3'000'000, 'a');
    for (const std::string& text : {open, tags, std::string("\xff\xfe<Step \x80\x81")}) {
        // The sizes matter as much as the exceptions: a matcher that recursed once per character
        // could exhaust the stack here and end the whole test run.
        EXPECT_NO_THROW(FmXmlInspector::inspect(text));
        EXPECT_NO_THROW(FmXmlInspector::extractDependencies(text));
    }
}

TEST(FmXmlInspectorCorpus, ReadsEverySnippetFileMakerWrote)
{
    SKIP_WITHOUT_CORPUS(corpus);
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "snippets")) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = test::readFile(entry.path());
        EXPECT_TRUE(FmXmlInspector::isFmXml(text));
        const ScriptInfo info = FmXmlInspector::inspect(text);
        // Every name the file gives in the places the inspector reads, read by an XML parser.
        pugi::xml_document doc;
        // The parser must accept the file, or the counts below would come from an incomplete tree.
        ASSERT_TRUE(doc.load_string(text.c_str()));
        EXPECT_EQ(info.stepCount, static_cast<std::int64_t>(doc.select_nodes("//Step").size()));
        // includeInMenu separates definitions from the Script references inside steps.
        EXPECT_EQ(info.scriptCount, static_cast<std::int64_t>(doc.select_nodes("//Script[@includeInMenu]").size()));
        // The path starts at the root, so a Script inside a Step is not taken for the definition.
        const pugi::xpath_node script = doc.select_node("/fmxmlsnippet/Script");
        if (script) {
            EXPECT_EQ(info.scriptName, std::string(script.node().attribute("name").value()));
        } else {
            EXPECT_EQ(info.scriptName, std::nullopt);
        }
        const ScriptDependencies deps = FmXmlInspector::extractDependencies(text);
        for (const pugi::xpath_node& field : doc.select_nodes("//Field[@table!='']")) {
            const std::string table = field.node().attribute("table").value();
            // Names holding markup characters are left out of the comparison.
            if (table.find('&') == std::string::npos && table.find('<') == std::string::npos) {
                // This looks in one direction: each table the parser finds must be listed, but
                // extra entries would not fail here.
                EXPECT_NE(std::find(deps.tables.items().begin(), deps.tables.items().end(), table),
                          deps.tables.items().end())
                    << table;
            }
        }
        for (const pugi::xpath_node& ref : doc.select_nodes("//Step//Script[@name!='']")) {
            EXPECT_NE(std::find(deps.subscripts.items().begin(),
                                deps.subscripts.items().end(),
                                std::string(ref.node().attribute("name").value())),
                      deps.subscripts.items().end());
        }
    }
}

TEST(FmXmlInspectorCorpus, FindsTheRealScriptsGlobals)
{
    SKIP_WITHOUT_CORPUS(corpus);
    const std::string text =
        test::readFile(corpus / "snippets" / "fmIDE__Script-fmIDE-Go-to-Thing-from-BaseElements__fmxmlsnippet.xml");
    const ScriptDependencies deps = FmXmlInspector::extractDependencies(text);
    // An independent scan for "$$" followed by word characters.
    std::vector<std::string> expected;
    // The search resumes one character on, not after the match. In "$$$tax" the first hit has no
    // name behind it, and the next, one character later, gives $$tax.
    for (std::size_t at = text.find("$$"); at != std::string::npos; at = text.find("$$", at + 1)) {
        std::size_t end = at + 2;
        // The cast is needed because isalnum is undefined for negative values, which bytes above
        // 127 have where char is signed.
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
            ++end;
        }
        if (end > at + 2) {
            const std::string name = text.substr(at, end - at);
            // Keeps the first mention of each name, because the final comparison is on order as
            // well as content.
            if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
                expected.push_back(name);
            }
        }
    }
    EXPECT_EQ(deps.variables.items(), expected);
}

TEST(FmXmlInspectorCorpus, CountsCustomFunctionsAndTheirParameters)
{
    SKIP_WITHOUT_CORPUS(corpus);

    const struct
    {
        const char* file;
        std::int64_t functions;
        // A negative number means that the parameter count of this file is not checked.
        std::int64_t parameters;
    } cases[] = {
        {"DanShockley__fm-functions__SQL_Where.xml", 1, 3},
        {"DanShockley__fm-functions__NULL.xml", 1, 0},
        {"DanShockley__FileMaker-DictionaryCustomFunctions__CustomFunctionsSuite.xml", 17, -1},
    };

    for (const auto& c : cases) {
        const ScriptInfo info = FmXmlInspector::inspect(test::readFile(corpus / "snippets" / c.file));
        EXPECT_EQ(info.customFunctionCount, c.functions) << c.file;
        // A file of custom functions must not yield steps.
        EXPECT_EQ(info.stepCount, 0) << c.file;
        if (c.parameters >= 0) {
            EXPECT_EQ(info.parameterCount, c.parameters) << c.file;
        }
    }
    // Without functionArity, the parameter list is counted.
    EXPECT_EQ(FmXmlInspector::inspect(R"(<CustomFunction parameters="a;b" name="F">)").parameterCount, 2);
}

} // namespace
} // namespace sw
