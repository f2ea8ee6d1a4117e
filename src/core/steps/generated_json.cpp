/*
 * Matches generated JSON and clipboard XML to the kind of snippet they hold. convertGeneratedJson
 * picks a converter operation from the members present and returns the XML together with its kind.
 * snippetKindOfXml finds the kind from XML text by looking at the first tag inside the root,
 * without parsing the document. Both fall back to steps.
 */
#include "core/steps/generated_json.h"

#include "core/steps/step_element.h"
#include "core/text/name_table.h"

namespace sw {

std::string_view toString(SnippetKind kind)
{
    static constexpr NameTable<SnippetKind, 3> kKinds = {{{SnippetKind::steps, "steps"},
                                                          {SnippetKind::scripts, "scripts"},
                                                          {SnippetKind::customFunction, "customFunction"}}};
    return nameIn(kKinds, kind, "steps");
}

ConvertedSnippet convertGeneratedJson(const Json& json, FmXmlConverter& converter)
{
    const JsonPath top;
    const JsonObjectView root(json, top, false);
    if (json.contains("scripts")) {
        const std::optional<std::string_view> folder = root.text("folder");
        FolderOptions options;
        // Without a folderId the id stays empty, and the converter then takes its next number.
        if (const Json* id = root.find("folderId")) {
            options.id = detail::wholeNumber(*id, root.memberPath("folderId"));
        }
        options.includeInMenu = root.booleanOr("folderIncludeInMenu", true);
        options.collapsed = root.booleanOr("folderCollapsed", false);
        return {converter.convertMultiScript(json["scripts"], folder, options), SnippetKind::scripts};
    }
    // Presence decides, not content: a member that is there but null still selects its operation.
    if (!json.contains("customFunctions") && !json.contains("customFunction")) {
        return {converter.convert(json), SnippetKind::steps};
    }
    if (json.contains("customFunctions")) {
        return {converter.convertCustomFunctions(json["customFunctions"]), SnippetKind::customFunction};
    }
    return {converter.convertCustomFunction(json["customFunction"]), SnippetKind::customFunction};
}

SnippetKind snippetKindOfXml(std::string_view xml)
{
    const std::size_t root = xml.find("<fmxmlsnippet");
    if (root == std::string_view::npos) {
        return SnippetKind::steps;
    }
    std::size_t at = xml.find('>', root);
    while (at != std::string_view::npos) {
        at = xml.find('<', at);
        if (at == std::string_view::npos || at + 1 >= xml.size()) {
            break;
        }
        const char next = xml[at + 1];
        if (next == '!' || next == '?') {
            at = xml.find('>', at); // a comment or declaration before the first element
            continue;
        }
        const std::string_view rest = xml.substr(at + 1);
        // The name must be followed by a character that can end it, so "Script id" and "Group/"
        // match, while a longer name that merely starts with Script does not. A closing tag begins
        // with a slash, so an empty snippet matches neither test and counts as steps.
        const auto named = [&](std::string_view name) {
            return rest.starts_with(name) && rest.size() > name.size()
                   && (rest[name.size()] == ' ' || rest[name.size()] == '>' || rest[name.size()] == '/'
                       || rest[name.size()] == '\n' || rest[name.size()] == '\t' || rest[name.size()] == '\r');
        };
        if (named("Script") || named("Group")) {
            return SnippetKind::scripts;
        }
        if (named("CustomFunction")) {
            return SnippetKind::customFunction;
        }
        return SnippetKind::steps;
    }
    return SnippetKind::steps;
}

} // namespace sw
