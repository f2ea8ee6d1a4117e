/*
 * Reads a project schema into lists of names once, in the constructor, then holds the references
 * of a script against them. Clipboard XML is split into steps by readScriptSteps. In each step the
 * field targets, the fields scanCalculation finds and the other names pass through small lambdas
 * that end in one report function. A generator's step list is converted to XML first and then
 * takes the same path. The lists are not changed after construction, so one checker can be used
 * for many scripts.
 */
#include "core/checks/reference_checker.h"

#include "core/checks/calculation_scan.h"
#include "core/checks/script_linter.h"
#include "core/checks/script_steps.h"
#include "core/steps/generated_json.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace sw {

namespace {

using Json = nlohmann::ordered_json;

/// The "name" members of the objects of `schema[key]`; anything else there is passed over.
std::vector<std::string> namesOf(const Json& schema, const char* key)
{
    std::vector<std::string> names;
    const auto list = schema.find(key);
    // A missing key gives an empty list, not an error: with a schema that has no "layouts", each
    // layout a script names is reported as unknown.
    if (list == schema.end() || !list->is_array()) {
        return names;
    }
    for (const Json& item : *list) {
        if (item.is_object()) {
            if (const auto name = item.find("name"); name != item.end() && name->is_string()) {
                names.push_back(name->get<std::string>());
            }
        }
    }
    return names;
}

// Adds a string member to the set. A missing member or one of another type adds nothing, and a
// table named by several layouts is kept once.
void addText(std::set<std::string>& into, const Json& object, const char* key)
{
    if (const auto it = object.find(key); it != object.end() && it->is_string()) {
        into.insert(it->get<std::string>());
    }
}

} // namespace

struct ReferenceChecker::Names
{
    std::vector<std::string> tables;
    // The key alone makes a table known, even with no fields under it.
    std::map<std::string, std::vector<std::string>> fields; ///< by table
    std::set<std::string> otherTables;                      ///< named by layouts and relationships
    std::vector<std::string> layouts;
    std::vector<std::string> scripts;
    std::vector<std::string> valueLists;
    std::vector<std::string> qualifiedFields; ///< "Table::Field", for suggestions across tables
};

ReferenceChecker::ReferenceChecker(const Json& schema)
    : _names(std::make_unique<Names>())
{
    // The lists then stay empty and `check` still works, but finds none of the names it looks up.
    if (!schema.is_object()) {
        return;
    }
    _names->tables = namesOf(schema, "tables");
    if (const auto tables = schema.find("tables"); tables != schema.end() && tables->is_array()) {
        for (const Json& table : *tables) {
            if (!table.is_object() || !table.contains("name") || !table["name"].is_string()) {
                continue;
            }
            const std::string tableName = table["name"].get<std::string>();
            // operator[] makes the entry even for a table without fields, which checkTable depends
            // on. A table listed twice gathers the fields of both entries here.
            std::vector<std::string>& fields = _names->fields[tableName];
            for (const std::string& field : namesOf(table, "fields")) {
                fields.push_back(field);
                _names->qualifiedFields.push_back(tableName + "::" + field);
            }
        }
    }
    // Names found only in layouts and relationships silence checkTable but have no entry in
    // `fields`, so checkField leaves their fields alone.
    if (const auto layouts = schema.find("layouts"); layouts != schema.end() && layouts->is_array()) {
        for (const Json& layout : *layouts) {
            if (layout.is_object()) {
                addText(_names->otherTables, layout, "baseTable");
            }
        }
    }
    if (const auto relationships = schema.find("relationships");
        relationships != schema.end() && relationships->is_array()) {
        for (const Json& r : *relationships) {
            if (r.is_object()) {
                addText(_names->otherTables, r, "leftTable");
                addText(_names->otherTables, r, "rightTable");
            }
        }
    }
    _names->layouts = namesOf(schema, "layouts");
    _names->scripts = namesOf(schema, "scripts");
    _names->valueLists = namesOf(schema, "valueLists");
}

// Stands here because unique_ptr needs the complete type of Names to delete it, and the header
// only declares that type.
ReferenceChecker::~ReferenceChecker() = default;

// Findings come in step order; within a step, field targets come first, then calculations, tables,
// layouts, scripts and value lists.
std::vector<Finding> ReferenceChecker::check(std::string_view xml) const
{
    std::vector<Finding> findings;
    const std::optional<std::vector<ScriptStep>> steps = readScriptSteps(xml);
    if (!steps) {
        findings.push_back({"not-xml", "The text is not well-formed XML", "", std::nullopt, {}});
        return findings;
    }
    const Names& n = *_names;
    // The comparison is exact, so "customers" is a finding where the schema has "Customers", and
    // nearestName then offers the schema's spelling.
    auto contains = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (const ScriptStep& step : *steps) {
        const std::string where = "step " + std::to_string(step.position);
        std::set<std::string> reported; // each unknown name once a step
        // The key is kind plus name: a table and a layout both called "Invoices" give two findings
        // in one step, while a field used as target and again in two calculations gives one. The
        // same name in the next step is reported again.
        auto report =
            [&](const char* rule, const char* kind, const std::string& name, std::optional<std::string> near) {
                if (findings.size() < ScriptLinter::kMaxFindings && reported.insert(std::string(kind) + name).second) {
                    findings.push_back({rule,
                                        std::string(kind) + " \"" + name + "\" is not in the project"
                                            + (near ? ": did you mean \"" + *near + "\"?" : ""),
                                        where,
                                        near,
                                        {{"name", name}}});
                }
            };
        // An empty name or "<unknown>" gives nothing to look up and is passed over; ScriptLinter
        // reports such steps where a target is required.
        auto checkName =
            [&](const char* rule, const char* kind, const std::string& name, const std::vector<std::string>& known) {
                if (!name.empty() && name != "<unknown>" && !contains(known, name)) {
                    report(rule, kind, name, nearestName(name, known));
                }
            };
        auto checkTable = [&](const std::string& table) {
            if (!table.empty() && table != "<unknown>" && !n.fields.contains(table) && !n.otherTables.contains(table)) {
                report("unknown-table", "Table", table, nearestName(table, n.tables));
            }
        };
        // Looks at the table first. If the schema has no field list for it, there is nothing to
        // compare the field with, so at most the table is reported and not the field too.
        auto checkField = [&](const std::string& table, const std::string& field) {
            checkTable(table);
            const auto fields = n.fields.find(table);
            if (fields == n.fields.end() || field.empty() || contains(fields->second, field)) {
                return;
            }
            // A field of the same table first, then any field of the project.
            std::optional<std::string> near = nearestName(field, fields->second);
            // nearestName saw bare field names, so the table is put back in front: "Totl" in table
            // Orders becomes the suggestion "Orders::Total".
            if (near) {
                near = table + "::" + *near;
            } else {
                // Compares the qualified names, so a slip in the table part can be found too: if
                // only Invoices has Total, "Invoice::Total" is one edit away from
                // "Invoices::Total".
                near = nearestName(table + "::" + field, n.qualifiedFields);
            }
            report("unknown-field", "Field", table + "::" + field, std::move(near));
        };
        for (const StepFieldRef& f : step.fields) {
            // A variable written as text has no table, and without a table there is no list to
            // look the field up in.
            if (!f.isText && !f.table.empty()) {
                checkField(f.table, f.name);
            }
        }
        for (const std::string& calculation : step.calculations) {
            for (const CalculationFieldRef& f : scanCalculation(calculation).fields) {
                checkField(f.table, f.field);
            }
        }
        for (const std::string& table : step.tables) {
            checkTable(table);
        }
        for (const std::string& layout : step.layouts) {
            checkName("unknown-layout", "Layout", layout, n.layouts);
        }
        for (const std::string& script : step.scripts) {
            checkName("unknown-script", "Script", script, n.scripts);
        }
        for (const std::string& list : step.valueLists) {
            checkName("unknown-value-list", "Value list", list, n.valueLists);
        }
    }
    return findings;
}

// When the conversion fails, the one finding stands at the path the converter gives and no
// reference is checked. Otherwise `where` counts steps of the resulting XML ("step 3") and is not
// a path in the list.
std::vector<Finding> ReferenceChecker::checkStepList(const Json& stepList) const
{
    try {
        FmXmlConverter converter(false);
        return check(convertGeneratedJson(stepList, converter).xml);
    } catch (const ConversionError& e) {
        return {{"invalid-step-list", e.what(), e.path(), std::nullopt, {}}};
    }
}

} // namespace sw
