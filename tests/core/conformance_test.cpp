/*
 * Folds a folder of step XML into facts kept per step id, converts the steps of steps.json one by
 * one and reports where the two disagree. While reading, readFileMakerSteps builds unions and
 * intersections of element, attribute and child names. The function differences then holds one
 * converted step against these sets and returns a line of text per deviation. All copies must be
 * read before the first comparison, because the "always" sets keep shrinking until then. The
 * comparison is about names and order; values are looked at just in state attributes and in the
 * text of Field elements.
 */
#include "core/steps/fm_xml_converter.h"
#include "corpus_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>

// Every step the catalogue converts is compared with the copies FileMaker itself put on the clipboard: the elements
// it always writes, the ones it never writes, their order, their attributes and their children. The differences
// that remain are listed in tests/data/conformance/differences.txt; the test fails when that list is not exactly
// what the converter does, so a fixed step must leave the list and a new difference cannot slip in.

namespace sw {
namespace {

using Names = std::set<std::string>;

/// What FileMaker writes for one child element of a step, over all copies of the step.
struct ElementFacts
{
    Names attributesEver;
    // Unset until the first occurrence is read. An empty set afterwards means something else:
    // occurrences were read, but no attribute is common to all of them.
    std::optional<Names> attributesAlways;
    Names childrenEver;
    std::optional<Names> childrenAlways;
};

/// Everything FileMaker's copies of one step type show.
struct StepFacts
{
    std::string name;
    std::vector<std::vector<std::string>> orders; ///< each copy's child element names, first occurrences
    Names ever;
    // Copies with {A, B} and {B, C} leave {B} here, while ever grows to {A, B, C}.
    std::optional<Names> always;
    std::map<std::string, ElementFacts> elements;
};

Names attributeNames(const pugi::xml_node& node)
{
    Names names;
    for (const pugi::xml_attribute& a : node.attributes()) {
        names.insert(a.name());
    }
    return names;
}

Names childNames(const pugi::xml_node& node)
{
    Names names;
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_element) {
            names.insert(child.name());
        }
    }
    return names;
}

// Repeats are dropped, so Field, Text, Field gives Field, Text. Two steps with a different number
// of equal children can therefore still agree in order.
std::vector<std::string> firstOccurrences(const pugi::xml_node& step)
{
    std::vector<std::string> order;
    for (const pugi::xml_node& child : step.children()) {
        if (child.type() == pugi::node_element && std::find(order.begin(), order.end(), child.name()) == order.end()) {
            order.emplace_back(child.name());
        }
    }
    return order;
}

// The first set is taken over whole, since intersecting with an empty start would give an empty
// result for good. {A, B}, then {B, C}, then {C} gives {A, B}, {B} and finally the empty set.
void intersect(std::optional<Names>& into, const Names& with)
{
    if (!into) {
        into = with;
        return;
    }
    Names kept;
    std::set_intersection(into->begin(), into->end(), with.begin(), with.end(), std::inserter(kept, kept.end()));
    into = std::move(kept);
}

std::string listed(const Names& names)
{
    std::string text = "[";
    for (const std::string& n : names) {
        text += (text.size() > 1 ? ", " : "") + n;
    }
    return text + "]";
}

std::map<int, StepFacts> readFileMakerSteps(const std::filesystem::path& snippets)
{
    std::map<int, StepFacts> facts;
    // Subfolders are not entered, and files that do not load as XML are passed over without a
    // message.
    for (const auto& entry : std::filesystem::directory_iterator(snippets)) {
        if (entry.path().extension() != ".xml") {
            continue;
        }
        pugi::xml_document doc;
        if (!doc.load_file(entry.path().c_str())) {
            continue;
        }
        for (const pugi::xpath_node& found : doc.select_nodes("//Step")) {
            const pugi::xml_node step = found.node();
            // Copies of one step type may be spread over many files; the id brings them together.
            // A step without an id attribute would be filed under 0.
            StepFacts& f = facts[step.attribute("id").as_int()];
            f.name = step.attribute("name").value();
            f.orders.push_back(firstOccurrences(step));
            const Names names = childNames(step);
            f.ever.insert(names.begin(), names.end());
            intersect(f.always, names);
            for (const pugi::xml_node& child : step.children()) {
                if (child.type() != pugi::node_element) {
                    continue;
                }
                // Facts are gathered per occurrence, not per step: when an element stands twice in
                // one step, an attribute missing from either of the two is no longer an "always"
                // attribute.
                ElementFacts& e = f.elements[child.name()];
                const Names attributes = attributeNames(child);
                e.attributesEver.insert(attributes.begin(), attributes.end());
                intersect(e.attributesAlways, attributes);
                const Names children = childNames(child);
                e.childrenEver.insert(children.begin(), children.end());
                intersect(e.childrenAlways, children);
            }
        }
    }
    return facts;
}

// std::includes needs both ranges sorted, which std::set guarantees. An empty part is a subset of
// anything, so an empty "always" set demands nothing.
bool subset(const Names& part, const Names& whole)
{
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

/// The differences between one step we write and FileMaker's copies of it, one line each.
std::vector<std::string> differences(const pugi::xml_node& ours, const StepFacts& fm)
{
    std::vector<std::string> found;
    const Names names = childNames(ours);
    Names missing;
    for (const std::string& n : fm.always.value_or(Names{})) {
        if (!names.contains(n)) {
            missing.insert(n);
        }
    }
    if (!missing.empty()) {
        found.push_back("always written by FileMaker, missing: " + listed(missing));
    }
    Names extra;
    for (const std::string& n : names) {
        if (!fm.ever.contains(n)) {
            extra.insert(n);
        }
    }
    if (!extra.empty()) {
        found.push_back("not written by FileMaker: " + listed(extra));
    }

    // Order: some copy of FileMaker's must hold our common elements in our order.
    const std::vector<std::string> ourOrder = firstOccurrences(ours);
    bool orderSeen = false;
    std::vector<std::string> theirs;
    // The copies sharing the most elements with our step decide. With ours A, B, C, a copy A, C
    // agrees with an overlap of 2, but a later copy C, B, A has an overlap of 3 and resets
    // orderSeen to false. Another copy A, B, C would set it to true again, while further copies
    // with an overlap of 2 no longer count. The lists a and b hold the same names, so they differ
    // in order alone.
    std::size_t bestOverlap = 0;
    for (const std::vector<std::string>& copy : fm.orders) {
        std::vector<std::string> a;
        std::vector<std::string> b;
        for (const std::string& n : ourOrder) {
            if (std::find(copy.begin(), copy.end(), n) != copy.end()) {
                a.push_back(n);
            }
        }
        for (const std::string& n : copy) {
            if (std::find(ourOrder.begin(), ourOrder.end(), n) != ourOrder.end()) {
                b.push_back(n);
            }
        }
        if (a == b && a.size() >= bestOverlap) {
            orderSeen = true;
        }
        if (b.size() > bestOverlap) {
            bestOverlap = b.size();
            theirs = b;
            orderSeen = a == b;
        }
    }
    if (!orderSeen && !theirs.empty()) {
        std::string text = "order: FileMaker";
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            text += (i == 0 ? " " : " > ") + theirs[i];
        }
        found.push_back(text);
    }

    for (const pugi::xml_node& child : ours.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        const auto it = fm.elements.find(child.name());
        // Either the name is already reported above as not written by FileMaker, or it was added
        // to ever by hand and has no facts to compare with.
        if (it == fm.elements.end()) {
            continue;
        }
        const ElementFacts& e = it->second;
        const Names attributes = attributeNames(child);
        // Two conditions in one: no attribute FileMaker never writes, and none missing that it
        // writes every time. The message lists the attributes ever seen, so an optional one may
        // appear there without being the cause.
        if (!subset(attributes, e.attributesEver) || !subset(e.attributesAlways.value_or(Names{}), attributes)) {
            found.push_back(std::string(child.name()) + ": we write " + listed(attributes) + " where FileMaker writes "
                            + listed(e.attributesEver));
        }
        if (const pugi::xml_attribute state = child.attribute("state");
            state && std::string_view(state.value()) != "True" && std::string_view(state.value()) != "False") {
            found.push_back(std::string(child.name()) + "@state='" + state.value() + "'");
        }
        const Names children = childNames(child);
        if (!subset(children, e.childrenEver) || !subset(e.childrenAlways.value_or(Names{}), children)) {
            found.push_back(std::string(child.name()) + ": we write children " + listed(children)
                            + " where FileMaker writes " + listed(e.childrenEver));
        }
    }
    for (const pugi::xpath_node& field : ours.select_nodes(".//Field")) {
        const std::string_view text = field.node().child_value();
        // A table field belongs in the attributes of Field, as in table="T" name="F". A variable
        // such as $name is rightly text and has no "::", so it passes.
        if (!field.node().first_attribute() && text.find("::") != std::string_view::npos) {
            found.push_back("Field written as text '" + std::string(text) + "'");
        }
    }
    return found;
}

std::set<std::string> expectedDifferences()
{
    std::istringstream in(
        test::readFile(std::filesystem::path(STEPWRIGHT_TEST_DATA_DIR) / "conformance" / "differences.txt"));
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && !line.starts_with('#')) {
            lines.insert(line);
        }
    }
    return lines;
}

TEST(Conformance, EveryStepHasFileMakersStructure)
{
    SKIP_WITHOUT_CORPUS(corpus);
    std::map<int, StepFacts> fileMaker = readFileMakerSteps(corpus / "snippets");
    // What FileMaker writes in forms none of its copies here show. Perform Script on Server names its script and
    // parameter with Perform Script's elements; the copies hold only new steps, without either.
    for (const char* element : {"Calculation", "Script"}) {
        // Goes into ever but not into elements. The names are thus no longer reported as extra,
        // while their attributes and children stay unchecked as long as no copy shows them.
        fileMaker[164].ever.insert(element);
    }
    // Since unreadable files are skipped silently, a wrong or nearly empty folder is noticed here
    // instead of ending in a long list of false differences.
    ASSERT_GT(fileMaker.size(), 200u) << "FileMaker's step copies were not found";

    const Json input =
        Json::parse(test::readFile(std::filesystem::path(STEPWRIGHT_TEST_DATA_DIR) / "conformance" / "steps.json"));
    std::set<std::string> actual;
    std::size_t compared = 0;
    for (const Json& step : input["steps"]) {
        FmXmlConverter converter(false);
        const std::string xml = converter.convert({{"steps", Json::array({step})}});
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
        // Takes the first Step alone, so for input that converts to several steps the rest is not
        // compared.
        const pugi::xml_node ours = doc.child("fmxmlsnippet").child("Step");
        const auto fm = fileMaker.find(ours.attribute("id").as_int());
        if (fm == fileMaker.end()) {
            continue;
        }
        ++compared;
        for (const std::string& d : differences(ours, fm->second)) {
            // The set merges equal lines, so a step type listed twice in steps.json with the same
            // difference needs one line in differences.txt.
            actual.insert(std::string(ours.attribute("id").value()) + " " + step["step"].get<std::string>() + ": " + d);
        }
    }
    EXPECT_EQ(compared, input["steps"].size()) << "every catalogue step has copies in FileMaker's files";

    const std::set<std::string> expected = expectedDifferences();
    std::string report;
    for (const std::string& line : actual) {
        if (!expected.contains(line)) {
            report += "new difference: " + line + "\n";
        }
    }
    for (const std::string& line : expected) {
        if (!actual.contains(line)) {
            report += "no longer differs (take it out of differences.txt): " + line + "\n";
        }
    }
    EXPECT_EQ(report, "") << actual.size() << " steps' differences in all";
}

} // namespace
} // namespace sw
