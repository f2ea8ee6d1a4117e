#pragma once

#include "steps/step_object.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

/// How a parameter rule encodes its member's value.
enum class ParamKind
{
    boolean,
    enumeration,
    calculation,
    namedCalc,
    text,
    field,
    script,
    reference,
    flagElement,
};

/// One parameter rule of the catalogue: which member becomes which XML element.
struct ParamMapping
{
    std::string_view key;
    std::string_view element;
    ParamKind kind;
    std::optional<std::string_view> attribute{};   ///< "boolean" (default "state") and "enum" (default "value")
    std::optional<std::string_view> calcElement{}; ///< "namedCalc": the element around the Calculation
    std::optional<std::string_view> group{};       ///< element enclosing the rules of the same group
    bool invert = false;                           ///< "boolean": write the opposite state
};

/// A step described as data: its rules in output order.
struct StepMapping
{
    std::string_view name;
    long long id; ///< FileMaker's step id, reference data (the converter takes ids from the step catalogue)
    std::vector<ParamMapping> params;
};

/// The converter's writing operations, handed to the catalogue-driven converter so that step ids, calculation
/// handling and escaping are the converter's own. Each appends to `out`.
class StepWriter
{
public:
    virtual ~StepWriter() = default;
    virtual void openStep(std::string& out, std::string_view stepName) = 0;
    virtual void wrapCalc(std::string& out, std::string_view calculation) = 0;
    virtual void escAttr(std::string& out, std::string_view text) = 0;
    virtual void escXml(std::string& out, std::string_view text) = 0;
};

/// The parameter catalogue, keyed by step name.
const std::vector<StepMapping>& parameterCatalogue();

/// The rule list of a step, or null.
const StepMapping* findStepMapping(std::string_view stepName);

/// Whether a hand-written converter exists for the step.
bool hasManualCatalogHandler(std::string_view stepName);

/// Writes a catalogued or hand-written step from opening tag to "</Step>" and returns true, or returns false
/// without writing when neither table knows the name. `step` is the filtered step object.
bool convertCatalogStep(std::string_view stepName, const JsonObjectView& step, std::string& out, StepWriter& writer);

namespace detail {

/// The XML of one parameter, or nothing.
std::optional<std::string>
convertParam(const ParamMapping& rule, const Json& value, const JsonPath& path, StepWriter& writer);

} // namespace detail

} // namespace sw
