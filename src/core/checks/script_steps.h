#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

/// A field a step names: a field reference (table and name) or a variable written as field text.
struct StepFieldRef
{
    std::string table;
    std::string name;
    bool isText = false; ///< written as element text (a `$variable`, or whatever text stands there)
};

/// One step of clipboard XML, as the checks read it.
struct ScriptStep
{
    std::size_t position = 0; ///< 1-based, in document order over every script of the text
    int id = 0;
    std::string name;
    std::vector<StepFieldRef> fields;
    std::vector<std::string> layouts;
    std::optional<std::string> layoutDestination; ///< LayoutDestination's value
    std::vector<std::string> scripts;
    bool scriptByName = false;       ///< the script is chosen by a calculated name
    std::vector<std::string> tables; ///< Table and BaseTable references
    std::vector<std::string> valueLists;
    std::vector<std::string> calculations;
};

/// The steps of clipboard XML, or nothing when the text is not well-formed XML.
std::optional<std::vector<ScriptStep>> readScriptSteps(std::string_view xml);

} // namespace sw
