#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

/// A set of texts that keeps the order in which members were first added. Each text is held once: the index is a
/// table of positions in the list (a pasted script may name millions of variables).
class OrderedSet
{
public:
    /// Adds the text unless it is already there; returns whether it was added.
    bool add(std::string_view text);
    bool add(std::string&& text);

    const std::vector<std::string>& items() const { return _items; }

    bool empty() const { return _items.empty(); }

    std::size_t size() const { return _items.size(); }

    bool operator==(const OrderedSet& other) const { return _items == other._items; }

private:
    /// The slot of `text` in `_slots`: the one holding it, or the free one where it belongs.
    std::size_t _slotOf(std::string_view text, std::size_t hash) const;
    void _grow();

    std::vector<std::string> _items;
    std::vector<std::uint32_t> _slots; ///< 0 for a free slot, else a position in `_items` plus one
};

/// What `inspect` finds in clipboard XML.
struct ScriptInfo
{
    std::optional<std::string> scriptName; ///< the first script definition's name, references resolved
    std::int64_t stepCount = 0;            ///< every step element, in all scripts (not the text of calculations)
    std::int64_t scriptCount = 0;          ///< every script definition
    std::int64_t customFunctionCount = 0;  ///< every custom function definition
    /// The parameters of the first custom function (its functionArity, else its "parameters" list counted).
    std::int64_t parameterCount = 0;
};

/// The tables, layouts, sub-scripts and global variables a script refers to, each in order of first mention,
/// as the XML means them: "A &amp; B" and "A &#38; B" are both "A & B" (a reference to a character XML cannot
/// hold stays as written).
struct ScriptDependencies
{
    OrderedSet tables;
    OrderedSet layouts;
    OrderedSet subscripts;
    OrderedSet variables;

    bool isEmpty() const { return tables.empty() && layouts.empty() && subscripts.empty() && variables.empty(); }
};

/// Recognises FileMaker clipboard XML and reads what a script holds, from the raw text (no XML parser).
/// Never fails, whatever the text; linear in its length.
class FmXmlInspector
{
public:
    /// True when the text contains "<fmxmlsnippet" or "<Step " (with one plain space).
    static bool isFmXml(std::string_view text);

    static ScriptInfo inspect(std::string_view text);

    static ScriptDependencies extractDependencies(std::string_view text);
};

} // namespace sw
