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
    if (param.type == ParamType::list) {
        return Json::array({"\"" + std::string(key) + "\" & a<b & ]]>"});
    }
    if (key == "table") {
        return "Contacts";
    }
    if (key == "field" || key == "target" || key == "dataSource" || key == "plugIn") {
        return "Contacts::Name";
    }
    return "\"" + std::string(key) + "\" & a<b & ]]>";
}

Json fullStep(const StepDef& def)
{
    Json step = {{"step", def.name}};
    for (const ParamSpec& param : def.params) {
        step[std::string(param.key)] = valueFor(param);
    }
    return step;
}

/// Every Step element of a document carries its step type's FileMaker id and name.
void expectStepIds(const std::string& xml)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    for (const pugi::xpath_node& node : doc.select_nodes("//Step")) {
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
        const pugi::xml_node first = doc.child("fmxmlsnippet").first_child();
        EXPECT_EQ(first.attribute("id").as_int(), def.fileMakerId);
        EXPECT_EQ(first.attribute("name").value(), std::string(def.fileMakerName));
        // Every calculation survives its CDATA section whole.
        for (const pugi::xpath_node& calc : doc.select_nodes("//Calculation")) {
            std::string text;
            for (const pugi::xml_node& piece : calc.node().children()) {
                text += piece.value();
            }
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
    std::size_t count = 0;
    for (const Json& entry : table.at("steps")) {
        const std::string name = entry.at("catalogueName").get<std::string>();
        const StepDef* def = StepRegistry::lookup(name);
        ASSERT_NE(def, nullptr) << name;
        EXPECT_EQ(def->name, name);
        EXPECT_EQ(def->fileMakerName, entry.at("fileMakerName").get<std::string>()) << name;
        EXPECT_EQ(def->fileMakerId, entry.at("fileMakerId").get<int>()) << name;
        ++count;
    }
    EXPECT_EQ(count, StepRegistry::all().size());
}

} // namespace
} // namespace sw
