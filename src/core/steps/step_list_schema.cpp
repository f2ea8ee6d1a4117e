/*
 * Turns the step registry into a JSON Schema held in one ordered JSON value. A single loop over
 * the definitions collects the step names and, for a step with parameters, a conditional rule on
 * their types. Both go into one step schema, which is copied into the list, script and root
 * schemas, so the loop must finish before those are built. Nothing is cached: a call builds the
 * whole document again.
 */
#include "core/steps/step_list_schema.h"

#include "core/steps/step_registry.h"

#include <nlohmann/json.hpp>

namespace sw {

nlohmann::ordered_json stepListJsonSchema()
{
    using Json = nlohmann::ordered_json;
    Json names = Json::array();
    Json perStep = Json::array();
    for (const StepDef& def : StepRegistry::all()) {
        names.push_back(def.name);
        if (def.params.empty()) {
            continue;
        }
        // Each step's own parameters, with the JSON types the converter takes for them.
        Json properties = Json::object();
        // A parameter with one JSON type gets a plain "type" text, one with several gets a list of
        // them. The fallback goes in as "default", which JSON Schema treats as a note and not as a
        // check.
        for (const ParamSpec& param : def.params) {
            const std::vector<std::string_view> types = jsonSchemaTypes(param.type);
            Json property = types.size() == 1 ? Json{{"type", types.front()}} : Json{{"type", types}};
            if (!param.fallback.empty()) {
                property["default"] = param.fallback;
            }
            properties[std::string(param.key)] = std::move(property);
        }
        // The rule applies when "step" equals this name. JSON Schema also lets it apply to an
        // object without "step", but "required" below refuses such an object anyway.
        perStep.push_back({{"if", {{"properties", {{"step", {{"const", def.name}}}}}}},
                           {"then", {{"properties", std::move(properties)}}}});
    }
    const Json step = {{"type", "object"},
                       {"properties", {{"step", {{"type", "string"}, {"enum", names}}}}},
                       {"required", Json::array({"step"})},
                       {"allOf", std::move(perStep)},
                       {"additionalProperties", true}};
    const Json steps = {{"type", "array"}, {"items", step}};
    const Json script = {{"type", "object"},
                         {"properties", {{"name", {{"type", "string"}}}, {"steps", steps}}},
                         {"required", Json::array({"name", "steps"})}};
    // A folder among the scripts holds scripts and folders of its own (read back from FileMaker's copies).
    const Json folder = {{"type", "object"},
                         {"properties",
                          {{"folder", {{"type", "string"}}},
                           {"collapsed", {{"type", "boolean"}}},
                           {"includeInMenu", {{"type", "boolean"}}},
                           {"scripts", {{"type", "array"}}}}},
                         {"required", Json::array({"folder"})}};
    // Calculation is required but parameters is not, so a function without parameters can leave
    // that member out.
    const Json function = {
        {"type", "object"},
        {"properties",
         {{"name", {{"type", "string"}}}, {"parameters", {{"type", "string"}}}, {"calculation", {{"type", "string"}}}}},
        {"required", Json::array({"name", "calculation"})}};
    return {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
            {"title", "Stepwright step list"},
            {"type", "object"},
            {"properties",
             {{"steps", steps},
              {"scripts", {{"type", "array"}, {"items", {{"anyOf", Json::array({script, folder})}}}}},
              {"folder", {{"type", "string"}}},
              {"customFunctions", {{"type", "array"}, {"items", function}}},
              {"customFunction", function}}},
            {"additionalProperties", true}};
}

} // namespace sw
