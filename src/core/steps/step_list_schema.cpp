#include "steps/step_list_schema.h"

#include "steps/step_registry.h"

namespace sw {

nlohmann::ordered_json stepListJsonSchema()
{
    using Json = nlohmann::ordered_json;
    Json names = Json::array();
    for (const StepDef& def : StepRegistry::all()) {
        names.push_back(def.name);
    }
    const Json step = {{"type", "object"},
                       {"properties", {{"step", {{"type", "string"}, {"enum", names}}}}},
                       {"required", Json::array({"step"})},
                       {"additionalProperties", true}};
    const Json steps = {{"type", "array"}, {"items", step}};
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
              {"scripts",
               {{"type", "array"},
                {"items",
                 {{"type", "object"},
                  {"properties", {{"name", {{"type", "string"}}}, {"steps", steps}}},
                  {"required", Json::array({"name", "steps"})}}}}},
              {"folder", {{"type", "string"}}},
              {"customFunctions", {{"type", "array"}, {"items", function}}},
              {"customFunction", function}}},
            {"additionalProperties", true}};
}

} // namespace sw
