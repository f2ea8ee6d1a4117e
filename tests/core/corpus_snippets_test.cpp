/*
 * Compares what the converter writes with snippets that came from FileMaker, kept in a corpus
 * directory that both tests ask for first. The first test takes a table of elements, finds each in
 * a corpus file, converts our JSON for the same element and compares the two as structure strings,
 * which leave out values and text. The second walks all the files and checks the name and id of
 * each step against StepRegistry. Known differences are part of the table, so the test also
 * notices when one disappears.
 */
#include "converter_support.h"
#include "core/steps/generated_json.h"
#include "corpus_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <vector>

namespace sw {
namespace {

/// Element names and order and attribute names (in document order, or sorted), recursively.
std::string structure(const pugi::xml_node& node, bool sortAttributes)
{
    // The result reads name[attributes](children). A step with one Set child, for example, gives
    // Step[enable,id,name](Set[state]()). Values are dropped, so our sample data need not match
    // the text in the corpus.
    std::vector<std::string> attributes;
    for (const pugi::xml_attribute& a : node.attributes()) {
        attributes.emplace_back(a.name());
    }
    if (sortAttributes) {
        // Sorting removes attribute order from the comparison; the order of child elements is kept
        // in either mode.
        std::sort(attributes.begin(), attributes.end());
    }
    std::string text = node.name();
    text += '[';
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        // The comma goes in front of each name but the first.
        text += (i ? "," : "") + attributes[i];
    }
    text += "](";
    for (const pugi::xml_node& child : node.children()) {
        // Text and CDATA nodes are skipped, so a Calculation looks the same whatever formula it
        // holds.
        if (child.type() == pugi::node_element) {
            text += structure(child, sortAttributes);
        }
    }
    text += ')';
    return text;
}

/// The first element named `element` whose `name` attribute is `name` (and that is enabled, for steps).
pugi::xml_node findElement(const pugi::xml_document& doc, const char* element, const std::string& name)
{
    // Looks only at direct children of the envelope; a step inside a Script element is not found.
    // With no fmxmlsnippet root the range is empty and the loop doesn't run.
    for (const pugi::xml_node& node : doc.child("fmxmlsnippet").children(element)) {
        // A missing enable attribute reads as "True", which lets elements without one match as
        // well. The string_view makes this a comparison of characters, not of pointers.
        if (node.attribute("name").value() == name
            && std::string_view(node.attribute("enable").as_string("True")) == "True") {
            return node;
        }
    }
    // An empty node tests as false, which is what the ASSERT_TRUE calls rely on. A node that was
    // found is a handle into doc, so the document has to outlive it.
    return {};
}

struct Case
{
    const char* file;                ///< under snippets/
    const char* element;             ///< Step, Script, Group or CustomFunction
    const char* name;                ///< FileMaker's name attribute of the element to compare with
    Json json;                       ///< what we convert: a step object, or a generated document for the other elements
    const char* difference;          ///< why our structure differs from FileMaker's, or null when it must be the same
    // Rows with a null difference never read this flag.
    bool attributeOrderOnly = false; ///< the difference is only the order of the attributes
};

constexpr const char* kScript = "fmIDE__Script-fmIDE-Go-to-Thing-from-BaseElements__fmxmlsnippet.xml";

// clang-format off
const std::vector<Case>& cases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Case> all = {
        {kScript, "Step", "Set Variable", {{"step", "Set Variable"}, {"variable", "$_JSP"}, {"value", "Get ( ScriptParameter )"}, {"repetition", "1"}}, nullptr},
        {kScript, "Step", "# (comment)", {{"step", "# (comment)"}, {"text", "/##"}}, nullptr},
        {kScript, "Step", "End If", {{"step", "End If"}}, nullptr},
        {kScript, "Step", "Set Error Capture", {{"step", "Set Error Capture"}, {"on", true}}, nullptr},
        {kScript, "Step", "Exit Script", {{"step", "Exit Script"}, {"result", "$fmide_url"}}, nullptr},
        {kScript, "Step", "If", {{"step", "If"}, {"condition", "0"}}, "we write <Restore state=\"False\"/> before the condition"},
        {kScript, "Step", "Else If", {{"step", "Else If"}, {"condition", "$LayoutTableName = \"Report\""}}, "we write <Restore state=\"False\"/> before the condition"},
        {kScript, "Step", "Else", {{"step", "If"}, {"else", Json::array()}}, "we write <Restore state=\"False\"/> in Else"},
        {kScript, "Step", "Show Custom Dialog", {{"step", "Show Custom Dialog"}, {"message", "$fmide_url"}}, nullptr},
        {kScript, "Step", "Open URL", {{"step", "Open URL"}, {"url", "$fmide_url"}}, "we write <Option state=\"True\"/>, FileMaker does not"},
        {kScript, "Step", "Insert Text", {{"step", "Insert Text"}, {"field", "$fmide_parameter_names"}, {"text", "account_name"}}, nullptr},
        {"dansmith65__FileMaker-PowerShell-Clipboard__Step.xml", "Step", "# (comment)", {{"step", "# (comment)"}}, nullptr},
        {"dansmith65__FileMaker-PowerShell-Clipboard__Script.xml", "Script", "New Script", {{"scripts", {{{"name", "New Script"}}}}},
         "FileMaker writes includeInMenu, runFullAccess, id, name; we write id, name, includeInMenu, runFullAccess", true},
        {"dansmith65__FileMaker-PowerShell-Clipboard__Group.xml", "Group", "New Folder", {{"scripts", Json::array()}, {"folder", "New Folder"}}, nullptr},
        {"DanShockley__fm-functions__TextBetween.xml", "CustomFunction", "TextBetween",
         {{"customFunction", {{"name", "TextBetween"}, {"parameters", "sourceText;beforeText;afterText"}, {"calculation", "1"}}}},
         "FileMaker writes parameters before name; we write name before parameters", true},
    };
    return all;
}

// clang-format on

TEST(CorpusSnippets, OurElementsHaveFileMakersStructure)
{
    SKIP_WITHOUT_CORPUS(corpus);
    for (const Case& c : cases()) {
        // All rows share one test, so this trace is what tells a failure's row. A failed ASSERT
        // ends the whole test and leaves the later rows unchecked; a failed EXPECT goes on to the
        // next.
        SCOPED_TRACE(std::string(c.file) + ": " + c.element + " " + c.name);
        const std::string theirsText = test::readFile(corpus / "snippets" / c.file);
        pugi::xml_document theirs;
        ASSERT_TRUE(theirs.load_string(theirsText.c_str()));
        const pugi::xml_node their = findElement(theirs, c.element, c.name);
        ASSERT_TRUE(their) << "FileMaker's element not found";

        FmXmlConverter converter(false);
        // A step row holds just the step and is wrapped in a list here. Rows for the other
        // elements are already complete documents and take the route through convertGeneratedJson,
        // which uses the same converter.
        const std::string oursText = std::string_view(c.element) == "Step"
                                         ? converter.convert(Json{{"steps", Json::array({c.json})}})
                                         : convertGeneratedJson(c.json, converter).xml;
        pugi::xml_document ours;
        ASSERT_TRUE(ours.load_string(oursText.c_str())) << oursText;
        // The element is looked up by name, not taken as the first one, because a step can write
        // several. The Else row converts an If with an empty else list and picks the Else out of
        // the result.
        const pugi::xml_node our = findElement(ours, c.element, c.name);
        ASSERT_TRUE(our) << oursText;
        ASSERT_STREQ(our.name(), c.element);
        EXPECT_STREQ(our.attribute("name").value(), their.attribute("name").value());
        if (std::string_view(c.element) == "Step") {
            EXPECT_STREQ(our.attribute("id").value(), their.attribute("id").value()) << "step type id";
        }

        // Attribute order counts in this first comparison; only rows with a known difference get a
        // second one with sorted attributes.
        const std::string ourStructure = structure(our, false);
        const std::string theirStructure = structure(their, false);
        if (c.difference == nullptr) {
            EXPECT_EQ(ourStructure, theirStructure);
        } else {
            // A known difference: if it goes away, this table must be brought up to date.
            EXPECT_NE(ourStructure, theirStructure) << "no longer differs: " << c.difference;
            // Checks that the difference is of the stated kind. For New Script both sides sort to
            // id, includeInMenu, name, runFullAccess, so they are equal and the flag must be true.
            // For If our extra Restore element remains after sorting, so they are unequal and the
            // flag must be false.
            EXPECT_EQ(structure(our, true) == structure(their, true), c.attributeOrderOnly)
                << c.difference << "\n ours:   " << ourStructure << "\n theirs: " << theirStructure;
        }
    }
}

TEST(CorpusSnippets, EveryCorpusStepNameIsInTheCatalogueWithFileMakersId)
{
    SKIP_WITHOUT_CORPUS(corpus);
    // Looked up once before the loop, as its id is the reference for each plug-in step in the
    // corpus.
    const StepDef* plugIn = StepRegistry::lookup("Plug-In Step");
    ASSERT_NE(plugIn, nullptr);
    bool plugInSeen = false;
    // Reads each entry directly under snippets and expects it to parse as XML, so a file of
    // another kind placed there fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "snippets")) {
        const std::string text = test::readFile(entry.path());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.c_str())) << entry.path();
        // The XPath finds steps at any depth, including those inside scripts, unlike findElement
        // above.
        for (const pugi::xpath_node& step : doc.select_nodes("//Step")) {
            const char* name = step.node().attribute("name").value();
            const int id = step.node().attribute("id").as_int();
            if (step.node().attribute("Source")) {
                // A plug-in's step is named after the plug-in; its id is the one of every plug-in step.
                EXPECT_EQ(id, plugIn->fileMakerId) << name;
                plugInSeen = true;
                // The name of a plug-in's step is not looked up in the catalogue; only its id is
                // checked.
                continue;
            }
            const StepDef* def = StepRegistry::lookup(name);
            // Has to be an ASSERT, since def is dereferenced right after it.
            ASSERT_NE(def, nullptr) << entry.path().filename() << ": step " << id << " \"" << name << "\"";
            // Compares the spelling too, so an entry found under a slightly different name doesn't
            // pass.
            EXPECT_EQ(def->fileMakerName, name);
            EXPECT_EQ(def->fileMakerId, id) << name;
        }
    }
    // Makes sure the plug-in branch ran at least once; without such a step in the corpus its id
    // check would pass unnoticed without testing anything.
    EXPECT_TRUE(plugInSeen);
}

} // namespace
} // namespace sw
