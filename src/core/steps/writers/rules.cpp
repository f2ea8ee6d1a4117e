// The rule-driven writer: a step whose catalogue entry lists its parameters as rules.

#include "core/steps/step_context.h"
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
    std::string_view name;
    std::vector<const ParamSpec*> rules;
    const ParamSpec* attribute = nullptr;
};

std::vector<CompiledGroup> compile(const StepDef& def)
{
    std::vector<CompiledGroup> groups;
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

const std::vector<CompiledGroup>& compiled(const StepDef& def)
{
    static const std::vector<std::vector<CompiledGroup>> all = [] {
        std::vector<std::vector<CompiledGroup>> built;
        for (const StepDef& d : StepRegistry::all()) {
            built.push_back(compile(d));
        }
        return built;
    }();
    return all[def.index];
}

} // namespace

void detail::writeParam(
    StepXml& xml, const ParamSpec& rule, const Json& value, const JsonPath& path, std::string_view bareTable)
{
    switch (rule.kind) {
    case ParamKind::none:
        return;
    case ParamKind::boolean: {
        bool on = isOn(value, path);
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
    case ParamKind::flagElement:
        if (isOn(value, path)) {
            xml.start(rule.element);
            xml.endEmpty();
        }
        return;
    }
}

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
        for (const ParamSpec* rule : group.rules) {
            const Json* value = c.step.find(rule->key);
            // FileMaker writes some options in every copy of a step: an absent one takes its default.
            Json fallback;
            if (value == nullptr && !rule->fallback.empty()) {
                fallback = rule->fallback;
                value = &fallback;
            }
            if (value != nullptr) {
                detail::writeParam(xml,
                                   *rule,
                                   *value,
                                   c.step.memberPath(rule->key),
                                   rule->kind == ParamKind::field ? table : std::string_view{});
            }
        }
        if (!group.name.empty()) {
            if (xml.size() == piecesStart && !hasAttribute) {
                xml.truncate(groupStart); // a named group with nothing in it is left out
            } else {
                xml.end(group.name);
            }
        }
    }
    xml.close();
}

} // namespace sw
