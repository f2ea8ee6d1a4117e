#pragma once

// A large, realistic step list for the benchmarks: every catalogue step in turn with parameters of the kinds a
// model writes, nested in blocks.

#include "core/steps/step_object.h"
#include "core/steps/step_registry.h"

#include <string>
#include <vector>

namespace sw::bench {

/// A value of the kind a converter reads for a key.
inline Json valueFor(std::string_view key, int n)
{
    if (key == "on" || key == "waitForCompletion" || key == "createFolders" || key == "withDialog" || key == "verifySSL"
        || key == "showOnly" || key == "newWindow" || key == "exitAfterLast") {
        return n % 2 == 0;
    }
    if (key == "fields") {
        return Json::array({{{"field", "Contacts::Email"}, {"label", "\"Email\""}}});
    }
    if (key == "sortFields") {
        return Json::array({{{"field", "Invoices::Date"}, {"order", "Descending"}}});
    }
    if (key == "table") {
        return "Invoices";
    }
    if (key == "field" || key == "target") {
        return "Invoices::Total";
    }
    if (key == "variable") {
        return "$value" + std::to_string(n);
    }
    return "If ( Invoices::Total > " + std::to_string(n) + " ; \"Due & <payable>\" ; Invoices::Status )";
}

inline Json stepOf(const sw::StepDef& def, int n)
{
    Json step = {{"step", def.name}};
    for (const sw::ParamSpec& param : def.params) {
        if ((param.type == ParamType::list && param.key != "fields" && param.key != "sortFields")
            || param.type == ParamType::object || param.key == "targetFields" || param.key == "compiledScript") {
            continue; // lists and objects of their own shapes, counts and compiled scripts are left out
        }
        const bool onOff = param.type == ParamType::boolean || param.type == ParamType::flag;
        step[std::string(param.key)] = onOff ? Json(n % 2 == 0) : valueFor(param.key, n);
    }
    return step;
}

/// `stepCount` steps: every catalogue step offered to a model in turn (blocks excluded), wrapped in If/Else If/Else and
/// Loop blocks nested three deep.
inline Json makeScript(int stepCount)
{
    std::vector<const sw::StepDef*> plain;
    for (const sw::StepDef& def : sw::StepRegistry::all()) {
        // The steps a model is offered: obsolete steps and plug-ins' steps are only ever read back.
        if (def.offered && def.category != sw::StepCategory::nesting && def.name != "Else" && def.name != "End If"
            && def.name != "End Loop") {
            plain.push_back(&def);
        }
    }
    int made = 0;
    int next = 0;
    auto leaf = [&] {
        ++made;
        return stepOf(*plain[static_cast<std::size_t>(next++) % plain.size()], made);
    };
    Json steps = Json::array();
    while (made < stepCount) {
        // One unit: If (1) { 4 leaves, Loop (1 + exit 1 + end 1) { 4 leaves, If (1 + end 1) { 3 leaves } } }
        // Else If (1) { 2 leaves } Else (1) { 2 leaves } End If (1)
        Json inner = {{"step", "If"}, {"condition", "$x = 1"}, {"steps", Json::array()}};
        for (int i = 0; i < 3; ++i) {
            inner["steps"].push_back(leaf());
        }
        made += 2;
        Json loop = {{"step", "Loop"}, {"exitCondition", "$i > 10"}, {"steps", Json::array()}};
        for (int i = 0; i < 4; ++i) {
            loop["steps"].push_back(leaf());
        }
        loop["steps"].push_back(std::move(inner));
        made += 3;
        Json outer = {{"step", "If"}, {"condition", "Get ( FoundCount ) > 0"}, {"steps", Json::array()}};
        for (int i = 0; i < 4; ++i) {
            outer["steps"].push_back(leaf());
        }
        outer["steps"].push_back(std::move(loop));
        outer["elseIf"] = Json::array({{{"condition", "$y"}, {"steps", Json::array({leaf(), leaf()})}}});
        outer["else"] = Json::array({leaf(), leaf()});
        made += 4;
        steps.push_back(std::move(outer));
    }
    return Json{{"steps", std::move(steps)}};
}

} // namespace sw::bench
