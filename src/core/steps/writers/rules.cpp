// The rule-driven writer: a step whose catalogue entry lists its parameters as rules.

#include "core/steps/step_context.h"
#include "core/steps/step_reading.h"
#include "core/steps/writers/writer_parts.h"
#include "core/text/ascii.h"

#include <utility>

namespace sw {

using namespace detail;

namespace {

/// A mapping's rules arranged once: groups in the order of their first appearance (the top level is the group
/// without a name), each with its rules and the top-level enumeration rule that becomes its attribute.
struct CompiledGroup
{
    // The name and the pointers below borrow from the StepDef's own params, so the catalogue entry
    // must outlive this arrangement and its params must stay where they are.
    std::string_view name;
    std::vector<const ParamSpec*> rules;
    // Stays null unless a top-level enumeration's element equals this group's name; the writer
    // then gives the group a start tag without an attribute.
    const ParamSpec* attribute = nullptr;
};

// Works in two passes: the first creates every group, the second files the rules. An enumeration
// may stand before the first rule of the group it names; in a single pass that group would not
// exist yet, and the enumeration would be filed as an ordinary rule.
std::vector<CompiledGroup> compile(const StepDef& def)
{
    std::vector<CompiledGroup> groups;
    // The reference points into groups, and a later push_back can invalidate it, so use it at once
    // and do not hold it across another groupOf call.
    auto groupOf = [&](std::string_view name) -> CompiledGroup& {
        for (CompiledGroup& g : groups) {
            if (g.name == name) {
                return g;
            }
        }
        groups.push_back(CompiledGroup{name, {}, nullptr});
        return groups.back();
    };
    for (const ParamSpec& rule : def.params) {
        if (rule.kind != ParamKind::none) {
            groupOf(rule.group);
        }
    }
    for (const ParamSpec& rule : def.params) {
        if (rule.kind == ParamKind::none) {
            continue;
        }
        // Only a rule outside any group can become an attribute; an enumeration inside a named
        // group stays an ordinary rule there, whatever its element is called.
        if (rule.group.empty() && rule.kind == ParamKind::enumeration) {
            bool namesGroup = false;
            for (CompiledGroup& g : groups) {
                if (!g.name.empty() && g.name == rule.element) {
                    g.attribute = &rule;
                    namesGroup = true;
                }
            }
            if (namesGroup) {
                continue; // written as the group's attribute, never as an element of its own
            }
        }
        groupOf(rule.group).rules.push_back(&rule);
    }
    return groups;
}

// Arranges every step of the registry on the first call and keeps the result until the program
// ends, so the returned reference stays valid and the writer and the reader walk the same groups
// in the same order. The language runs this initialisation once even if several threads arrive
// together.
const std::vector<CompiledGroup>& compiled(const StepDef& def)
{
    static const std::vector<std::vector<CompiledGroup>> all = [] {
        std::vector<std::vector<CompiledGroup>> built;
        for (const StepDef& d : StepRegistry::all()) {
            built.push_back(compile(d));
        }
        return built;
    }();
    // The outer vector is filled in registry order, so def.index has to be the position of def in
    // StepRegistry::all(); the subscript does no range check.
    return all[def.index];
}

} // namespace

// Writes one parameter that has a value; writers::rules handles absent ones. Each case mirrors the
// same case of readParam, so an element or attribute name changed here must change there too, or
// the step will not read back.
void detail::writeParam(
    StepXml& xml, const ParamSpec& rule, const Json& value, const JsonPath& path, std::string_view bareTable)
{
    switch (rule.kind) {
    case ParamKind::none:
        return;
    case ParamKind::boolean: {
        bool on = isOn(value, path);
        // With invert set, a value that is on goes into the XML as off; readParam applies the same
        // inversion to get the step's own meaning back.
        if (rule.invert) {
            on = !on;
        }
        xml.flag(rule.element, on, rule.attribute.empty() ? "state" : rule.attribute);
        return;
    }
    case ParamKind::enumeration: {
        const TextForm text(value, path);
        xml.choice(
            rule.element, translateEnum(rule.element, text.view()), rule.attribute.empty() ? "value" : rule.attribute);
        return;
    }
    case ParamKind::calculation: {
        const TextForm text(value, path);
        xml.calculation(text.view());
        return;
    }
    case ParamKind::namedCalc: {
        const TextForm text(value, path);
        xml.calculationIn(rule.calcElement.empty() ? rule.element : rule.calcElement, text.view());
        return;
    }
    case ParamKind::text: {
        const TextForm text(value, path);
        xml.textElement(rule.element, text.view());
        return;
    }
    case ParamKind::field: {
        const TextForm form(value, path);
        resultTarget(xml, form.view(), bareTable);
        return;
    }
    case ParamKind::script: {
        const TextForm text(value, path);
        xml.reference("Script", text.view());
        return;
    }
    case ParamKind::reference: {
        const TextForm text(value, path);
        xml.reference(rule.element, text.view());
        return;
    }
    // The element's presence is the value: off writes nothing, and so readParam answers true or
    // nothing, not false.
    case ParamKind::flagElement:
        if (isOn(value, path)) {
            xml.start(rule.element);
            xml.endEmpty();
        }
        return;
    case ParamKind::fieldIn: {
        const TextForm form(value, path);
        xml.start(rule.element);
        xml.endStart();
        xml.innerFieldTarget(form.view(), bareTable);
        xml.end(rule.element);
        return;
    }
    case ParamKind::flaggedCalc: {
        const TextForm text(value, path);
        xml.start(rule.element);
        // The state is a constant because an absent parameter never reaches this case; readParam
        // insists on it before it reads the calculation.
        xml.attribute("state", "True");
        xml.endStart();
        xml.calculation(text.view());
        xml.end(rule.element);
        return;
    }
    }
}

// Walks the compiled groups in order, opening an element for each named one, and settles for every
// rule whether its value comes from the step, from its fallback or not at all. Output order is
// therefore the order of the catalogue's rules, not that of the step's keys.
void writers::rules(StepContext& c)
{
    // Field rules take a bare field name as a field of the step's table occurrence.
    std::string_view table;
    if (const Json* t = c.step.find("table"); t != nullptr && t->is_string()) {
        table = t->get_ref<const std::string&>();
        checkWritableText(table, c.step.memberPath("table"));
    }

    StepXml& xml = c.xml;
    xml.open(c.def);
    for (const CompiledGroup& group : compiled(c.def)) {
        // Taken before the start tag so that truncate can remove the tag as well. If this is 100
        // and piecesStart is 109, a size still at 109 after the rules means that they wrote
        // nothing, and the output is cut back to 100.
        const std::size_t groupStart = xml.size();
        bool hasAttribute = false;
        if (!group.name.empty()) {
            xml.start(group.name);
            if (group.attribute != nullptr) {
                if (const Json* value = c.step.find(group.attribute->key)) {
                    const TextForm text(*value, c.step.memberPath(group.attribute->key));
                    xml.attribute(group.attribute->attribute.empty() ? "value" : group.attribute->attribute,
                                  translateEnum(group.attribute->element, text.view()));
                    hasAttribute = true;
                }
            }
            xml.endStart();
        }
        const std::size_t piecesStart = xml.size();
        // Counts by index because a choice and the field inside it are two neighbouring rules that
        // one turn may write together.
        for (std::size_t n = 0; n < group.rules.size(); ++n) {
            const ParamSpec* rule = group.rules[n];
            const Json* value = c.step.find(rule->key);
            // FileMaker writes some options in every copy of a step: an absent one takes its default.
            Json fallback;
            // The fallback becomes a JSON string whatever the rule's kind, and value then points
            // at this turn's local, so it must not be kept beyond the turn.
            if (value == nullptr && !rule->fallback.empty()) {
                fallback = rule->fallback;
                value = &fallback;
            }
            // Field and reference are the kinds that call missingReference when neither the step
            // nor a fallback gives a value. The others, script included, fall through the whole
            // chain and write nothing.
            if (value == nullptr && rule->kind == ParamKind::field) {
                if (group.name.empty()) {
                    resultTarget(xml, std::nullopt); // only the empty `<Text/>` some copies have without a target
                }
                xml.missingReference("Field");
            } else if (value == nullptr && rule->kind == ParamKind::reference) {
                xml.missingReference(rule->element);
            } else if (const ParamSpec* inner = n + 1 < group.rules.size() ? group.rules[n + 1] : nullptr;
                       value != nullptr && inner != nullptr && rule->kind == ParamKind::enumeration
                       && inner->kind == ParamKind::fieldIn && inner->element == rule->element
                       && c.step.find(inner->key) != nullptr) {
                // A choice whose element holds a field of its own: `<ScanFrom type="Field"><Field …/></ScanFrom>`.
                const TextForm choice(*value, c.step.memberPath(rule->key));
                // Both texts are read before the element is started. If either key is absent from
                // the step this branch is not taken, and the one that is present goes through
                // writeParam alone.
                const TextForm field(*c.step.find(inner->key), c.step.memberPath(inner->key));
                xml.start(rule->element);
                xml.attribute(rule->attribute.empty() ? "value" : rule->attribute,
                              translateEnum(rule->element, choice.view()));
                xml.endStart();
                xml.innerFieldTarget(field.view(), table);
                xml.end(rule->element);
                // Skips the field rule just written; otherwise the next turn would write a second
                // element of the same name. With the choice at 2 and its field at 3, n becomes 3
                // here and the loop goes on at 4.
                ++n;
            } else if (value != nullptr) {
                detail::writeParam(
                    xml,
                    *rule,
                    *value,
                    c.step.memberPath(rule->key),
                    rule->kind == ParamKind::field || rule->kind == ParamKind::fieldIn ? table : std::string_view{});
            }
        }
        if (!group.name.empty()) {
            // An attribute alone is enough to keep the group, as are names for which keepsEmpty
            // answers true.
            if (xml.size() == piecesStart && !hasAttribute && !xml.keepsEmpty(group.name)) {
                xml.truncate(groupStart); // a named group with nothing in it is left out
            } else {
                xml.end(group.name);
            }
        }
    }
    xml.close();
}

namespace {

/// One rule's value as FileMaker wrote it inside `scope`, in the form the rule writes back.
std::optional<Json> readParam(const pugi::xml_node& scope, const ParamSpec& rule)
{
    // pugixml wants null-terminated names, which a string_view does not promise, hence this copy
    // and the ones below.
    const std::string element(rule.element);
    switch (rule.kind) {
    case ParamKind::none:
        return std::nullopt;
    case ParamKind::boolean: {
        // No check for a missing child is needed: pugixml returns a null node, and looking up an
        // attribute on that gives a null attribute.
        const pugi::xml_attribute state =
            scope.child(element.c_str())
                .attribute(rule.attribute.empty() ? "state" : std::string(rule.attribute).c_str());
        if (!state) {
            return std::nullopt;
        }
        const bool on = std::string_view(state.value()) == "True";
        // Undoes the writer's inversion: state False with invert set gives false != true, which is
        // true.
        return on != rule.invert;
    }
    case ParamKind::enumeration: {
        const pugi::xml_attribute value =
            scope.child(element.c_str())
                .attribute(rule.attribute.empty() ? "value" : std::string(rule.attribute).c_str());
        // The value is returned as spelled in the XML; translateEnum is not reversed here.
        return value ? std::optional<Json>(value.value()) : std::nullopt;
    }
    case ParamKind::calculation:
        if (std::optional<std::string> text = StepReading::calculationIn(scope)) {
            return Json(std::move(*text));
        }
        return std::nullopt;
    case ParamKind::namedCalc: {
        const std::string named(rule.calcElement.empty() ? rule.element : rule.calcElement);
        if (std::optional<std::string> text = StepReading::calculationIn(scope.child(named.c_str()))) {
            return Json(std::move(*text));
        }
        return std::nullopt;
    }
    case ParamKind::text:
        if (std::optional<std::string> text = StepReading::textOf(scope.child(element.c_str()))) {
            return Json(std::move(*text));
        }
        return std::nullopt;
    case ParamKind::field:
        if (std::optional<std::string> target = StepReading::fieldTarget(scope.child("Field"))) {
            return Json(std::move(*target));
        }
        return std::nullopt;
    case ParamKind::script:
    case ParamKind::reference: {
        const pugi::xml_attribute name =
            scope.child(rule.kind == ParamKind::script ? "Script" : element.c_str()).attribute("name");
        return name ? std::optional<Json>(name.value()) : std::nullopt;
    }
    case ParamKind::flagElement:
        return scope.child(element.c_str()) ? std::optional<Json>(true) : std::nullopt;
    case ParamKind::fieldIn:
        if (std::optional<std::string> target = StepReading::fieldTarget(scope.child(element.c_str()).child("Field"))) {
            return Json(std::move(*target));
        }
        return std::nullopt;
    case ParamKind::flaggedCalc: {
        const pugi::xml_node flagged = scope.child(element.c_str());
        // For a missing element or attribute pugixml's value() is an empty string, so this one
        // comparison covers those cases too.
        if (std::string_view(flagged.attribute("state").value()) != "True") {
            return std::nullopt;
        }
        if (std::optional<std::string> text = StepReading::calculationIn(flagged)) {
            return Json(std::move(*text));
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

/// Whether a value read is the one the rule writes when the parameter is absent.
bool isFallback(const ParamSpec& rule, const Json& value)
{
    if (rule.fallback.empty()) {
        return false;
    }
    // The value compared has already had its inversion undone: with invert set and a fallback of
    // "True", it is state False in the XML that counts as the fallback.
    if (value.is_boolean()) {
        return rule.fallback == (value.get<bool>() ? "True" : "False");
    }
    return value.is_string() && value.get_ref<const std::string&>() == rule.fallback;
}

} // namespace

// Reverses writers::rules over the same compiled groups, setting a key in step only for what it
// finds. It returns true even if nothing was found.
bool readers::rules(const StepReading& r, Json& step)
{
    for (const CompiledGroup& group : compiled(r.def)) {
        const pugi::xml_node scope = group.name.empty() ? r.step : r.step.child(std::string(group.name).c_str());
        // A named group may have been left out for being empty; its parameters then simply stay
        // unset.
        if (!scope) {
            continue;
        }
        if (group.attribute != nullptr) {
            const std::string attribute(group.attribute->attribute.empty() ? "value" : group.attribute->attribute);
            if (const pugi::xml_attribute value = scope.attribute(attribute.c_str())) {
                step[std::string(group.attribute->key)] = value.value();
            }
        }
        for (const ParamSpec* rule : group.rules) {
            // A value equal to the fallback is dropped, since writing the step without the key
            // produces it again. The group attribute above has no such test and is kept whatever
            // it holds.
            if (std::optional<Json> value = readParam(scope, *rule); value && !isFallback(*rule, *value)) {
                step[std::string(rule->key)] = std::move(*value);
            }
        }
    }
    return true;
}

} // namespace sw
