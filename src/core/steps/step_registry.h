#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace sw {

/// The family a step belongs to, as the catalogue publishes it.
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

/// The JSON a parameter takes.
enum class ParamType
{
    text,          ///< a JSON string
    boolean,       ///< a JSON boolean
    flag,          ///< on only for the JSON boolean true; any other value is off
    textOrBoolean, ///< a boolean or a string
    scalar,        ///< a string, number or boolean, written in its text form
    list,          ///< a JSON array
    object,        ///< a JSON object (attributes FileMaker records by its own names)
};

/// "string", "boolean", ...: the JSON Schema type names of a parameter type (one or more, comma-free).
std::vector<std::string_view> jsonSchemaTypes(ParamType type);

/// How a rule-driven entry writes a parameter (`none`: the entry's writer function reads it itself).
enum class ParamKind
{
    none,
    boolean,
    enumeration,
    calculation,
    namedCalc,
    text,
    field,
    script,
    reference,
    flagElement,
    flaggedCalc, ///< a calculation in an element set on: `<MaxDuration state="True"><Calculation>…`
    fieldIn,     ///< a field inside an element of its own: `<SaveResult><Field …/></SaveResult>`
};

/// One parameter of a catalogue entry: its JSON key and type, whether the generator must give it, the value
/// FileMaker's dialog would show when it is absent, and for rule-driven entries the XML it becomes.
struct ParamSpec
{
    std::string_view key;
    ParamType type = ParamType::text;
    bool required = false;
    std::string_view fallback{}; ///< written when the parameter is absent; empty: nothing
    ParamKind kind = ParamKind::none;
    std::string_view element{};     ///< the element the rule writes
    std::string_view attribute{};   ///< boolean (default "state") and enumeration (default "value") rules
    std::string_view calcElement{}; ///< namedCalc: the element around the Calculation (default: `element`)
    std::string_view group{};       ///< the element enclosing the rules of the same group
    bool invert = false;            ///< boolean: write the opposite state
};

class StepContext;

/// Writes one step from its opening tag to "</Step>".
using StepWriteFn = void (*)(StepContext&);

struct StepReading;

/// Reads FileMaker's Step element back into the members of a step object; false when it cannot.
using StepReadFn = bool (*)(const StepReading&, nlohmann::ordered_json&);

/// One catalogue entry: everything the program knows of a step. All texts point into static storage.
struct StepDef
{
    std::string_view name; ///< catalogue key
    StepCategory category;
    std::vector<ParamSpec> params{};
    StepWriteFn write = nullptr; ///< writes the step; given as null, the registry sets the parameters' rules
    StepReadFn read = nullptr;   ///< reads it back; set by the registry from the writer
    std::string_view markup{};   ///< fixed inner markup, for the writers that take it (empty steps, toggles)
    std::optional<std::string_view> handlerKey{};
    std::optional<std::string_view> optionElement{};
    std::string_view fileMakerName{}; ///< the name FileMaker writes in a Step's name attribute
    int fileMakerId = 0;              ///< the step type's number, written in a Step's id attribute
    /// False for the steps the program reads and writes but never offers the model: those FileMaker keeps only for
    /// old files, and plug-ins' steps, which only the plug-in can describe.
    bool offered = true;
    std::size_t index = 0; ///< the entry's position in the catalogue (set by the registry)

    /// The keys of the parameters the generator must give, in catalogue order.
    std::vector<std::string_view> requiredParams() const;

    /// The keys of the others.
    std::vector<std::string_view> optionalParams() const;

    /// The parameter with this key, or null.
    const ParamSpec* param(std::string_view key) const;
};

/// The fixed vocabulary of FileMaker script steps, built once on first use and read-only afterwards.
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
