#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace sw {

/// The converter family of a step. The order of the values is the dispatch order of the converter.
enum class StepCategory
{
    empty,
    toggle,
    calculation,
    variable,
    field,
    navigation,
    window,
    nesting,
    complex,
};

/// "StepCategory." followed by the value's name.
std::string_view toString(StepCategory category);

/// The value's bare name ("empty", "toggle", ...).
std::string_view categoryName(StepCategory category);

/// One catalogue entry. All texts point into static storage.
struct StepDef
{
    std::string_view name; ///< catalogue key
    StepCategory category;
    std::vector<std::string_view> requiredParams; ///< descriptive only: nothing checks them
    std::vector<std::string_view> optionalParams; ///< descriptive only
    std::optional<std::string_view> handlerKey;
    std::optional<std::string_view> optionElement;
    std::string_view fileMakerName; ///< the name FileMaker writes in a Step's name attribute
    int fileMakerId = 0;            ///< the step type's number, written in a Step's id attribute
    std::size_t index = 0;          ///< the entry's position in the catalogue (set by the registry)
};

/// The fixed vocabulary of 206 FileMaker script steps, built once on first use and read-only afterwards.
class StepRegistry
{
public:
    /// Finds a step by its catalogue name or by FileMaker's own name: exactly first, then in lower case.
    /// No trimming: a name with a leading blank finds nothing.
    static const StepDef* lookup(std::string_view name);

    /// Every entry, in catalogue order.
    static const std::vector<StepDef>& all();
};

} // namespace sw
