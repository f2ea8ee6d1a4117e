/*
 * Converts every step type in StepRegistry to XML twice, once from its name alone and once with a
 * value for each declared parameter, and checks the ids, names and calculations that come out.
 * valueFor chooses one value per parameter, fullStep collects them into a step, and expectStepIds
 * compares the Step elements with the registry. A second test holds the registry against a table
 * of ids and, for steps that table lacks, against snippets from the corpus.
 */
#include "converter_support.h"
#include "core/steps/step_registry.h"
#include "corpus_support.h"

#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <set>

namespace sw {
namespace {

/// A value of the type the catalogue declares for a parameter.
Json valueFor(const ParamSpec& param)
{
    const std::string_view key = param.key;
    // The type is tested before the key names, so a boolean or flag parameter gets false even if
    // its key matches one of the names below.
    if (param.type == ParamType::boolean || param.type == ParamType::flag) {
        return false;
    }
    if (key == "steps" || key == "else") {
        return Json::array({{{"step", "Beep"}}});
    }
    if (key == "elseIf") {
        return Json::array({{{"condition", "$b"}, {"steps", {{{"step", "Beep"}}}}}});
    }
    if (key == "fields") {
        return Json::array({{{"field", "T::F"}, {"label", "\"L\""}, {"password", true}}});
    }
    if (key == "sortFields") {
        return Json::array({{{"field", "T::F"}, {"order", "Descending"}}});
    }
    if (key == "requests") {
        return Json::array({{{"criteria", {{{"field", "T::F"}, {"text", "a<b ]]>"}}}}}});
    }
    if (key == "sourceFields") {
        return Json::array({"1", "2"});
    }
    if (key == "index" || key == "targetFields") {
        return 2;
    }
    if (key == "filters") {
        return Json::array({{{"name", "\"Images\" & a<b & ]]>"}, {"extensions", "png; jpg ]]>"}}});
    }
    if (key == "compiledScript") {
        return "4661736455415320"; // hexadecimal digits, as the Mac compiles a script
    }
    if (param.type == ParamType::object) {
        return {{"CharacterSet", "UTF-8 & a<b"}};
    }
    if (key == "source") {
        return "MBSP";
    }
    if (param.type == ParamType::list) {
        return Json::array({"\"" + std::string(key) + "\" & a<b & ]]>"});
    }
    if (key == "table") {
        return "Contacts";
    }
    if (key == "field" || key == "target" || key == "dataSource" || key == "plugIn") {
        return "Contacts::Name";
    }
    // The fallback is a calculation that XML can't hold as it stands: the key title gives "title"
    // & a<b & ]]>, quotes included. The less-than sign needs escaping or CDATA, and the last three
    // characters would end a CDATA section early unless the writer splits them.
    return "\"" + std::string(key) + "\" & a<b & ]]>";
}

Json fullStep(const StepDef& def)
{
    Json step = {{"step", def.name}};
    for (const ParamSpec& param : def.params) {
        step[std::string(param.key)] = valueFor(param);
    }
    if (def.name == "Plug-In Step") {
        step["parameters"] = Json::array({{{"Label", "P1 & a<b"}, {"Type", "calc"}}}); // the plug-in's descriptions
    }
    return step;
}

/// Every Step element of a document carries its step type's FileMaker id and name.
void expectStepIds(const std::string& xml)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    for (const pugi::xpath_node& node : doc.select_nodes("//Step")) {
        // A plug-in's step is named after the plug-in and not after its step type, so it is
        // recognised by its Source attribute and compared by id alone, without a lookup by name.
        if (node.node().attribute("Source")) {
            EXPECT_EQ(node.node().attribute("id").as_int(), 186) << "a plug-in's step";
            continue;
        }
        const StepDef* def = StepRegistry::lookup(node.node().attribute("name").value());
        ASSERT_NE(def, nullptr) << node.node().attribute("name").value();
        EXPECT_EQ(node.node().attribute("id").as_int(), def->fileMakerId) << def->name;
        EXPECT_EQ(def->fileMakerName, node.node().attribute("name").value());
    }
}

TEST(CatalogueCoverage, EveryStepConvertsFromAnEmptyAndAFullObject)
{
    for (const StepDef& def : StepRegistry::all()) {
        SCOPED_TRACE(std::string(def.name));
        FmXmlConverter converter(true);
        std::string bare;
        ASSERT_NO_THROW(bare = converter.convert(Json{{"steps", {{{"step", def.name}}}}}));
        expectStepIds(bare);
        std::string full;
        ASSERT_NO_THROW(full = converter.convert(Json{{"steps", Json::array({fullStep(def)})}}));
        expectStepIds(full);

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(full.c_str()));
        // expectStepIds shows that an id and a name belong together; this shows that they belong
        // to the step asked for. A step written as a different registered step would pass there
        // and fail here.
        const pugi::xml_node first = doc.child("fmxmlsnippet").first_child();
        EXPECT_EQ(first.attribute("id").as_int(), def.fileMakerId);
        if (!first.attribute("Source")) {
            EXPECT_EQ(first.attribute("name").value(), std::string(def.fileMakerName));
        }
        // Every calculation survives its CDATA section whole.
        for (const pugi::xpath_node& calc : doc.select_nodes("//Calculation")) {
            // The CDATA end marker can't stand inside one section, so a calculation may arrive as
            // several child nodes; joining them gives back the text.
            std::string text;
            for (const pugi::xml_node& piece : calc.node().children()) {
                text += piece.value();
            }
            // Text without a<b is passed over. The values for requests, CharacterSet and Label
            // contain a<b without the full tail, so the check also relies on their being written
            // outside Calculation elements.
            if (text.find("a<b") != std::string::npos) {
                EXPECT_NE(text.find("a<b & ]]>"), std::string::npos) << text;
            }
        }
    }
}

TEST(CatalogueCoverage, IdsAndNamesAreFileMakersOwn)
{
    const std::filesystem::path fixture(STEPWRIGHT_STEP_IDS_FILE);
    if (!std::filesystem::exists(fixture)) {
        GTEST_SKIP() << "step id table " << fixture << " is absent";
    }
    const Json table = Json::parse(test::readFile(fixture));
    std::set<std::string_view> listed;
    for (const Json& entry : table.at("steps")) {
        const std::string name = entry.at("catalogueName").get<std::string>();
        const StepDef* def = StepRegistry::lookup(name);
        ASSERT_NE(def, nullptr) << name;
        EXPECT_EQ(def->name, name);
        EXPECT_EQ(def->fileMakerName, entry.at("fileMakerName").get<std::string>()) << name;
        EXPECT_EQ(def->fileMakerId, entry.at("fileMakerId").get<int>()) << name;
        // The set holds views, so it takes the registry's name; a view of the local name would
        // dangle once this pass of the loop ends.
        listed.insert(def->name);
    }

    // The steps the table lacks carry the id and name of FileMaker's own copies of them (a plug-in's step is named
    // after the plug-in).
    SKIP_WITHOUT_CORPUS(corpus);
    std::map<int, std::set<std::string>> copied;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "snippets")) {
        pugi::xml_document doc;
        if (entry.path().extension() == ".xml" && doc.load_file(entry.path().c_str())) {
            for (const pugi::xpath_node& step : doc.select_nodes("//Step")) {
                copied[step.node().attribute("id").as_int()].insert(step.node().attribute("name").value());
            }
        }
    }
    std::size_t beyond = 0;
    for (const StepDef& def : StepRegistry::all()) {
        if (listed.contains(def.name)) {
            continue;
        }
        ++beyond;
        ASSERT_TRUE(copied.contains(def.fileMakerId)) << def.name << " (" << def.fileMakerId << ")";
        if (def.name != "Plug-In Step") {
            EXPECT_TRUE(copied[def.fileMakerId].contains(std::string(def.fileMakerName))) << def.name;
        }
    }
    // The fixed count makes a newly registered step fail here until the table lists it, even when
    // the corpus has a copy of it.
    EXPECT_EQ(beyond, 4u) << "Insert QuickTime, Insert Object, Set Allowed Orientations and the plug-in step";
}

} // namespace
} // namespace sw
