#include "xml/fm_xml_inspector.h"

#include "text/xml_text.h"
#include "xml/ecma_space.h"

#include <re2/re2.h>

namespace sw {

namespace {

std::string withSpace(std::string_view pattern)
{
    // "\s" in the patterns below is ECMAScript's white space, spelled out for RE2 over UTF-8 bytes.
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.substr(i, 2) == "\\s") {
            out += kEcmaSpace;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

/// A Script start tag (definition or reference) with what stands between "<Script" and ">".
const RE2& scriptTagPattern()
{
    static const RE2 pattern(withSpace("<Script(\\s[^>]*)>"), bytewiseRegexOptions());
    return pattern;
}

/// The name attribute inside a start tag's attribute text.
const RE2& nameAttributePattern()
{
    static const RE2 pattern(withSpace("\\sname=\"([^\"]*)\""), bytewiseRegexOptions());
    return pattern;
}

const RE2& _stepPattern()
{
    static const RE2 pattern(withSpace("<Step\\s"), bytewiseRegexOptions());
    return pattern;
}

re2::StringPiece piece(std::string_view text)
{
    return {text.data(), text.size()};
}

std::string_view view(const re2::StringPiece& p)
{
    return {p.data(), p.size()};
}

/// A name as the XML means it: "A &amp; B" is "A & B".
std::string nameOf(const re2::StringPiece& attributeValue)
{
    return decodeXmlReferences(view(attributeValue));
}

/// Adds group 1 of every match of `pattern` to `set`.
void collect(std::string_view text, const RE2& pattern, OrderedSet& set)
{
    re2::StringPiece rest = piece(text);
    re2::StringPiece group;
    while (RE2::FindAndConsume(&rest, pattern, &group)) {
        set.add(nameOf(group));
    }
}

} // namespace

bool OrderedSet::add(std::string_view text)
{
    std::string member(text);
    if (!_seen.insert(member).second) {
        return false;
    }
    _items.push_back(std::move(member));
    return true;
}

bool FmXmlInspector::isFmXml(std::string_view text)
{
    return text.find("<fmxmlsnippet") != std::string_view::npos || text.find("<Step ") != std::string_view::npos;
}

ScriptInfo FmXmlInspector::inspect(std::string_view text)
{
    ScriptInfo info;
    re2::StringPiece rest = piece(text);
    while (RE2::FindAndConsume(&rest, _stepPattern())) {
        ++info.stepCount;
    }

    // The script's name: the first Script start tag that carries includeInMenu (a definition, whatever the order
    // of its attributes) and a name.
    rest = piece(text);
    re2::StringPiece attributes;
    while (RE2::FindAndConsume(&rest, scriptTagPattern(), &attributes)) {
        if (view(attributes).find("includeInMenu") == std::string_view::npos) {
            continue;
        }
        re2::StringPiece name;
        if (RE2::PartialMatch(attributes, nameAttributePattern(), &name)) {
            info.scriptName = nameOf(name);
            break;
        }
    }
    return info;
}

ScriptDependencies FmXmlInspector::extractDependencies(std::string_view text)
{
    static const RE2 fieldPattern(withSpace("<Field\\s+table=\"([^\"]+)\""), bytewiseRegexOptions());
    static const RE2 tablePattern(withSpace("<Table\\s[^>]*name=\"([^\"]+)\""), bytewiseRegexOptions());
    static const RE2 layoutPattern(withSpace("<Layout\\s[^>]*name=\"([^\"]+)\""), bytewiseRegexOptions());
    static const RE2 scriptPattern(withSpace("(<Script\\s[^>]*name=\"([^\"]+)\"[^>]*>)"), bytewiseRegexOptions());
    static const RE2 variablePattern("(\\$\\$\\w+)", bytewiseRegexOptions());

    ScriptDependencies deps;
    collect(text, fieldPattern, deps.tables);
    collect(text, tablePattern, deps.tables);
    collect(text, layoutPattern, deps.layouts);

    re2::StringPiece rest = piece(text);
    re2::StringPiece tag;
    re2::StringPiece name;
    while (RE2::FindAndConsume(&rest, scriptPattern, &tag, &name)) {
        if (view(tag).find("includeInMenu") == std::string_view::npos) {
            deps.subscripts.add(nameOf(name));
        }
    }
    collect(text, variablePattern, deps.variables);
    return deps;
}

} // namespace sw
