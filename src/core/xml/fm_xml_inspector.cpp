/*
 * Scans script XML as plain text, without building a tree, to count steps, scripts and custom
 * functions and to collect the names a script refers to. Throughout, a Script tag carrying
 * includeInMenu is taken as a definition and one without it as a reference to another script.
 * Names found by the RE2 patterns have their XML references resolved; dependencies then go into
 * sets that drop duplicates and keep the order of first appearance.
 */
#include "core/xml/fm_xml_inspector.h"

#include "core/text/xml_text.h"
#include "core/xml/ecma_space.h"

#include <algorithm>
#include <functional>
#include <re2/re2.h>

namespace sw {

namespace {

// The replacement is a group of alternatives, some several bytes long, so "\s" may stand on its
// own in a pattern but not inside square brackets.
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
    // Compiled once, on the first call. The required white space keeps longer element names that
    // begin with "Script" from matching, and the attribute text may run over several lines.
    static const RE2 pattern(withSpace("<Script(\\s[^>]*)>"), bytewiseRegexOptions());
    return pattern;
}

/// The name attribute inside a start tag's attribute text.
const RE2& nameAttributePattern()
{
    // The leading white space keeps the end of a longer attribute name, such as "filename", from
    // being read as "name".
    static const RE2 pattern(withSpace("\\sname=\"([^\"]*)\""), bytewiseRegexOptions());
    return pattern;
}

/// A CustomFunction start tag with its attribute text.
const RE2& customFunctionTagPattern()
{
    static const RE2 pattern(withSpace("<CustomFunction(\\s[^>]*)>"), bytewiseRegexOptions());
    return pattern;
}

const RE2& arityAttributePattern()
{
    // Six digits at most always fit an int. A longer number does not match, and the caller then
    // turns to the parameter list.
    static const RE2 pattern(withSpace("\\sfunctionArity=\"(\\d{1,6})\""), bytewiseRegexOptions());
    return pattern;
}

const RE2& parametersAttributePattern()
{
    static const RE2 pattern(withSpace("\\sparameters=\"([^\"]*)\""), bytewiseRegexOptions());
    return pattern;
}

// This and the next function pass on pointer and length without copying, so the scanned text must
// outlive every piece taken from it.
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
    // Each call moves `rest` behind the match it found, which is what makes the loop advance and
    // end.
    while (RE2::FindAndConsume(&rest, pattern, &group)) {
        set.add(nameOf(group));
    }
}

} // namespace

bool OrderedSet::add(std::string_view text)
{
    return add(std::string(text));
}

bool OrderedSet::add(std::string&& text)
{
    // Growing before the table is more than half full ensures there is a free slot, without which
    // the probe for a new text would never end. It also gives the first call its 16 slots; with
    // eight items stored, the next call grows to 32, even for a duplicate.
    if ((_items.size() + 1) * 2 > _slots.size()) {
        _grow();
    }
    // Has to come after growing, because a slot number holds only for the current table size.
    const std::size_t slot = _slotOf(text, std::hash<std::string_view>()(text));
    if (_slots[slot] != 0) {
        return false;
    }
    _items.push_back(std::move(text));
    // Slots store the item's index plus one, so that 0 can mean free; the size after the push is
    // exactly that number.
    _slots[slot] = static_cast<std::uint32_t>(_items.size());
    return true;
}

std::size_t OrderedSet::_slotOf(std::string_view text, std::size_t hash) const
{
    // Masking replaces a remainder only because the table size is a power of two: it starts at 16
    // and doubles.
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = _slots[slot];
        // Ends at the text itself or at the first free slot, where it would be inserted. Taken
        // slots holding other texts are stepped over, wrapping at the end.
        if (entry == 0 || _items[entry - 1] == text) {
            return slot;
        }
    }
}

void OrderedSet::_grow()
{
    // The old positions depend on the old size, so the table is cleared and refilled from the
    // items, whose order does not change.
    _slots.assign(std::max<std::size_t>(16, _slots.size() * 2), 0);
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t i = 0; i < _items.size(); ++i) {
        std::size_t slot = std::hash<std::string_view>()(_items[i]) & mask;
        // The stored items are already distinct, so looking for a free slot is enough and no texts
        // are compared.
        while (_slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        _slots[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

bool FmXmlInspector::isFmXml(std::string_view text)
{
    return text.find("<fmxmlsnippet") != std::string_view::npos || text.find("<Step ") != std::string_view::npos;
}

ScriptInfo FmXmlInspector::inspect(std::string_view text)
{
    ScriptInfo info;
    // Steps and script definitions are counted by their start tags outside character data and comments: a
    // calculation may well hold the text "<Step ".
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const std::string_view tag = text.substr(at);
        if (tag.starts_with("<![CDATA[") || tag.starts_with("<!--")) {
            // The third character tells "<![CDATA[" from "<!--". Starting four bytes on keeps the
            // dashes that open a comment from being taken for its end.
            const std::size_t end = text.find(tag[2] == '[' ? "]]>" : "-->", at + 4);
            if (end == std::string_view::npos) {
                // An unterminated section reaches to the end of the text, so nothing after it is
                // counted.
                break;
            }
            at = end;
            continue;
        }
        const auto spaceAfter = [&tag](std::size_t n) {
            // The length is tested first because the text may end right after the element name.
            // The blank keeps longer names that begin the same way from counting.
            return tag.size() > n && (tag[n] == ' ' || tag[n] == '\t' || tag[n] == '\n' || tag[n] == '\r');
        };
        if (tag.starts_with("<Step") && spaceAfter(5)) {
            ++info.stepCount;
        } else if (tag.starts_with("<Script") && spaceAfter(7)) {
            // Cut at the first ">" so that includeInMenu in a later tag is not credited to this
            // one.
            const std::string_view head = tag.substr(0, tag.find('>'));
            if (head.find("includeInMenu") != std::string_view::npos) {
                ++info.scriptCount;
            }
        }
    }
    re2::StringPiece rest;

    // The script's name: the first Script start tag that carries includeInMenu (a definition, whatever the order
    // of its attributes) and a name.
    rest = piece(text);
    re2::StringPiece attributes;
    while (RE2::FindAndConsume(&rest, scriptTagPattern(), &attributes)) {
        if (view(attributes).find("includeInMenu") == std::string_view::npos) {
            continue;
        }
        re2::StringPiece name;
        // A definition without a name does not end the search; the next one is tried.
        if (RE2::PartialMatch(attributes, nameAttributePattern(), &name)) {
            info.scriptName = nameOf(name);
            break;
        }
    }

    // Custom functions: how many, and the first one's parameters.
    rest = piece(text);
    while (RE2::FindAndConsume(&rest, customFunctionTagPattern(), &attributes)) {
        // Counts every function but lets only the first one go on to the parameters.
        if (info.customFunctionCount++ > 0) {
            continue;
        }
        int arity = 0;
        re2::StringPiece parameters;
        if (RE2::PartialMatch(attributes, arityAttributePattern(), &arity)) {
            info.parameterCount = arity;
        } else if (RE2::PartialMatch(attributes, parametersAttributePattern(), &parameters) && !parameters.empty()) {
            // Parameters are separated by semicolons, so "a;b;c" with its two gives 3. An empty
            // list leaves the count as it was.
            info.parameterCount = 1 + std::count(parameters.begin(), parameters.end(), ';');
        }
    }
    return info;
}

ScriptDependencies FmXmlInspector::extractDependencies(std::string_view text)
{
    static const RE2 fieldPattern(withSpace("<Field\\s+table=\"([^\"]+)\""), bytewiseRegexOptions());
    static const RE2 tablePattern(withSpace("<Table\\s[^>]*name=\"([^\"]+)\""), bytewiseRegexOptions());
    static const RE2 layoutPattern(withSpace("<Layout\\s[^>]*name=\"([^\"]+)\""), bytewiseRegexOptions());
    // The outer group captures the whole tag, so that the loop below can look for includeInMenu on
    // either side of the name.
    static const RE2 scriptPattern(withSpace("(<Script\\s[^>]*name=\"([^\"]+)\"[^>]*>)"), bytewiseRegexOptions());
    static const RE2 variablePattern("(\\$\\$\\w+)", bytewiseRegexOptions());

    ScriptDependencies deps;
    // Tables named by fields and by Table elements share one set; those from fields come first,
    // wherever they stand in the text.
    collect(text, fieldPattern, deps.tables);
    collect(text, tablePattern, deps.tables);
    collect(text, layoutPattern, deps.layouts);

    re2::StringPiece rest = piece(text);
    re2::StringPiece tag;
    re2::StringPiece name;
    while (RE2::FindAndConsume(&rest, scriptPattern, &tag, &name)) {
        // Definitions are left out here, so a script is not listed as its own subscript merely
        // because its definition is in the text.
        if (view(tag).find("includeInMenu") == std::string_view::npos) {
            deps.subscripts.add(nameOf(name));
        }
    }
    collect(text, variablePattern, deps.variables);
    return deps;
}

} // namespace sw
