/*
 * Parses clipboard XML with pugixml and turns each Step element into a ScriptStep with the names
 * and calculations found below it. The XPath query gives the steps, and readElements walks the
 * elements of each with a stack of its own. All text is copied into strings, so the result does
 * not depend on the parsed document or on `xml`.
 */
#include "core/checks/script_steps.h"

#include <pugixml.hpp>

namespace sw {

namespace {

// Joins all text and CDATA pieces: a calculation that holds "]]>" has to be split over two CDATA
// sections, and the first alone would cut it short.
std::string calculationText(const pugi::xml_node& node)
{
    std::string text;
    for (const pugi::xml_node& piece : node.children()) {
        text += piece.value();
    }
    return text;
}

/// Reads the references of one step's elements, walking them without recursion (the text may nest deeply).
void readElements(const pugi::xml_node& stepNode, ScriptStep& step)
{
    // Children are pushed last to first, so they are popped in document order and the lists keep
    // that order.
    std::vector<pugi::xml_node> pending;
    for (pugi::xml_node child = stepNode.last_child(); child; child = child.previous_sibling()) {
        pending.push_back(child);
    }
    while (!pending.empty()) {
        const pugi::xml_node child = pending.back();
        pending.pop_back();
        if (child.type() != pugi::node_element) {
            continue;
        }
        const std::string_view name = child.name();
        if (name == "Step") {
            continue; // a step never holds another; odd input is read step by step
        }
        if (name == "Calculation") {
            step.calculations.push_back(calculationText(child));
            continue;
        }
        if (name == "Field") {
            if (child.attribute("name")) {
                step.fields.push_back({child.attribute("table").value(), child.attribute("name").value(), false});
            } else {
                // No name attribute: the target is the element's own text, which goes into `name`
                // with the table left empty.
                step.fields.push_back({{}, child.child_value(), true});
            }
        } else if (name == "Layout") {
            step.layouts.emplace_back(child.attribute("name").value());
        } else if (name == "LayoutDestination") {
            step.layoutDestination = child.attribute("value").value();
        } else if (name == "Calculated") {
            step.scriptByName = true;
        } else if (name == "Script") {
            step.scripts.emplace_back(child.attribute("name").value());
        } else if (name == "Table" || name == "BaseTable") {
            step.tables.emplace_back(child.attribute("name").value());
        } else if (name == "ValueList") {
            step.valueLists.emplace_back(child.attribute("name").value());
        }
        // Elements of other names are walked through as well, so a calculation inside a wrapper is
        // still found.
        for (pugi::xml_node grandchild = child.last_child(); grandchild; grandchild = grandchild.previous_sibling()) {
            pending.push_back(grandchild);
        }
    }
}

} // namespace

std::optional<std::vector<ScriptStep>> readScriptSteps(std::string_view xml)
{
    pugi::xml_document doc;
    // Only malformed text gives nullopt; well-formed XML without a Step gives an empty list.
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
        return std::nullopt;
    }
    std::vector<ScriptStep> steps;
    for (const pugi::xpath_node& found : doc.select_nodes("//Step")) {
        const pugi::xml_node node = found.node();
        ScriptStep step;
        step.position = steps.size() + 1;
        // A missing id becomes 0, which is none of the ids the linter's rules look at.
        step.id = node.attribute("id").as_int();
        step.name = node.attribute("name").value();
        readElements(node, step);
        steps.push_back(std::move(step));
    }
    return steps;
}

} // namespace sw
