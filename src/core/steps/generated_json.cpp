#include "steps/generated_json.h"

namespace sw {

std::string_view toString(SnippetKind kind)
{
    switch (kind) {
    case SnippetKind::steps:
        return "steps";
    case SnippetKind::scripts:
        return "scripts";
    case SnippetKind::customFunction:
        return "customFunction";
    }
    return "steps";
}

ConvertedSnippet convertGeneratedJson(const Json& json, FmXmlConverter& converter)
{
    const JsonPath top;
    const JsonObjectView root(json, top, false);
    if (json.contains("scripts")) {
        const std::optional<std::string_view> folder = root.text("folder");
        return {converter.convertMultiScript(json["scripts"], folder), SnippetKind::scripts};
    }
    if (!json.contains("customFunctions") && !json.contains("customFunction")) {
        return {converter.convert(json), SnippetKind::steps};
    }
    if (json.contains("customFunctions")) {
        return {converter.convertCustomFunctions(json["customFunctions"]), SnippetKind::customFunction};
    }
    return {converter.convertCustomFunction(json["customFunction"]), SnippetKind::customFunction};
}

} // namespace sw
