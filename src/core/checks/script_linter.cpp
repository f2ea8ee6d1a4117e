/*
 * Lints scripts in two passes that share one capped list of findings. `lint` first walks the
 * generator's JSON as written, where unknown step names, ignored parameters and blocks left open
 * can still be tied to a JSON path. It then converts the same JSON to clipboard XML and passes
 * that to `lintXml`, which reads the steps in order and follows If and Loop blocks with a stack.
 * The JSON pass has to come first: its findings are kept even when the conversion fails and there
 * is no XML to read.
 */
#include "core/checks/script_linter.h"

#include "core/checks/calculation_scan.h"
#include "core/checks/script_steps.h"
#include "core/steps/generated_json.h"
#include "core/steps/step_registry.h"
#include "core/text/ascii.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace sw {

namespace {

using Json = nlohmann::ordered_json;

/// FileMaker's ids of the steps the structure rules look at.
enum StepId
{
    kPerformScript = 1,
    kGoToLayout = 6,
    kGoToField = 17,
    kIf = 68,
    kElse = 69,
    kEndIf = 70,
    kLoop = 71,
    kExitLoopIf = 72,
    kEndLoop = 73,
    kGoToRelatedRecord = 74,
    kSetField = 76,
    kSetNextSerialValue = 116,
    kElseIf = 125,
    kPerformScriptOnServer = 164,
};

// Appends to a vector it does not own, which must outlive it. Once `kMaxFindings` are held,
// further findings are dropped without a sign, so callers may add without asking first.
class Findings
{
public:
    explicit Findings(std::vector<Finding>& out)
        : _out(out)
    {}

    // Callers ask this to stop a walk early or to skip costly conversions whose finding would be
    // dropped anyway.
    bool full() const { return _out.size() >= ScriptLinter::kMaxFindings; }

    void add(std::string rule,
             std::string message,
             std::string where,
             Finding::Args args = {},
             std::optional<std::string> suggestion = {})
    {
        if (!full()) {
            _out.push_back(
                {std::move(rule), std::move(message), std::move(where), std::move(suggestion), std::move(args)});
        }
    }

    // Takes over a finished finding; `lint` uses it to merge what `lintXml` returned under the
    // same cap.
    void add(Finding f)
    {
        if (!full()) {
            _out.push_back(std::move(f));
        }
    }

private:
    std::vector<Finding>& _out;
};

// The limit counts the "step" key too. A step of 32 keys has at most 31 parameters to try, so it
// costs at most 1 + 31 * 2 = 63 conversions; one of 33 keys gets no ignored-parameter check at
// all.
constexpr std::size_t kMaxTriedKeys = 32;

const std::vector<std::string>& catalogueNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const StepDef& def : StepRegistry::all()) {
            n.emplace_back(def.name);
        }
        return n;
    }();
    return names;
}

// The map is built on the first call and holds pointers to the registry's own definitions, so
// these must stay in place while the program runs. When two definitions share an id, `emplace`
// keeps the first.
const StepDef* stepWithId(int id)
{
    static const std::map<int, const StepDef*> byId = [] {
        std::map<int, const StepDef*> m;
        for (const StepDef& def : StepRegistry::all()) {
            m.emplace(def.fileMakerId, &def);
        }
        return m;
    }();
    const auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}

/// The XML of one step alone (its nested lists left out), or nothing when it does not convert.
std::optional<std::string> stepAlone(const Json& step)
{
    try {
        FmXmlConverter converter(false);
        return converter.convert({{"steps", Json::array({step})}});
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

/// A parameter is ignored when neither leaving it out nor another value changes the XML (a value that equals
/// the default is not ignored).
bool isIgnored(const Json& alone, const std::string& key, const std::string& whole)
{
    // `key` must be present in `alone`: the const `operator[]` does not insert a missing key, and
    // its behaviour is then undefined. `whole` must be the XML of `alone` itself.
    const Json& value = alone[key];
    Json other = alone;
    if (value.is_boolean()) {
        other[key] = !value.get<bool>();
    } else if (value.is_string()) {
        // The changed value only has to differ and keep its type: "a" is tried as "ax", 5 as 6,
        // true as false.
        other[key] = value.get<std::string>() + "x";
    } else if (value.is_number_integer()) {
        other[key] = value.get<long long>() + 1;
    } else {
        // Null, fractions, arrays and objects have no other value to try here, so they are never
        // reported.
        return false;
    }
    Json without = alone;
    without.erase(key);
    // Both comparisons are needed: a parameter set to its default passes the first but fails the
    // second. A variant that does not convert gives an empty optional, which equals no string, so
    // the parameter counts as used.
    return stepAlone(without) == whole && stepAlone(other) == whole;
}

std::string stepName(const Json& step)
{
    const auto it = step.find("step");
    return it != step.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Declared ahead because `lintStep` and `lintList` call each other; `depth` is what bounds that
// recursion.
void lintList(const Json& steps, const std::string& path, Findings& findings, int depth);

// Checks the step itself, then the lists nested in it. The nested lists are walked even when the
// step's name is unknown, so one wrong name does not hide the findings inside it.
void lintStep(const Json& step, const std::string& where, Findings& findings, int depth)
{
    const std::string name = stepName(step);
    const StepDef* def = StepRegistry::lookup(name);
    if (def == nullptr) {
        const std::optional<std::string> near = nearestName(name, catalogueNames());
        findings.add("unknown-step",
                     "Unknown step \"" + name + "\"" + (near ? ": did you mean \"" + *near + "\"?" : ""),
                     where,
                     {{"name", name}},
                     near);
    } else {
        // These keys hold other steps. They are left out of the trial conversions, and their
        // contents are linted below under their own paths.
        static const std::set<std::string, std::less<>> nested = {"steps", "elseIf", "else"};
        Json alone = Json::object();
        for (const auto& [key, value] : step.items()) {
            if (!nested.contains(key)) {
                alone[key] = value;
            }
        }
        // Each parameter costs two conversions of the step: a step with more keys than any catalogue step has is
        // not tried key by key.
        if (const std::optional<std::string> whole = alone.size() <= kMaxTriedKeys ? stepAlone(alone) : std::nullopt) {
            for (const auto& [key, value] : alone.items()) {
                // The order matters for cost: `full()` is asked before `isIgnored`, which converts
                // the step up to twice.
                if (key != "step" && !findings.full() && isIgnored(alone, key, *whole)) {
                    findings.add("ignored-parameter",
                                 "Step \"" + std::string(def->name) + "\" ignores \"" + key + "\"",
                                 where + "." + key,
                                 {{"step", std::string(def->name)}, {"key", key}});
                }
            }
        }
    }
    for (const char* list : {"steps", "else"}) {
        if (const auto it = step.find(list); it != step.end()) {
            lintList(*it, where + "." + list, findings, depth + 1);
        }
    }
    // Unlike "steps" and "else", this is an array of branches, each with its own list, so a path
    // reads "steps[2].elseIf[0].steps[1]". The branch adds no depth of its own.
    if (const auto it = step.find("elseIf"); it != step.end() && it->is_array()) {
        for (std::size_t i = 0; i < it->size(); ++i) {
            const Json& branch = (*it)[i];
            if (branch.is_object() && branch.contains("steps")) {
                lintList(branch["steps"], where + ".elseIf[" + std::to_string(i) + "].steps", findings, depth + 1);
            }
        }
    }
}

// Absent, null and an empty string count as no body. An empty array does count, so an If with
// "steps": [] is taken as a complete block that needs no End If.
bool hasBody(const Json& step, const char* key)
{
    const auto it = step.find(key);
    return it != step.end() && !it->is_null() && !(it->is_string() && it->get_ref<const std::string&>().empty());
}

void lintList(const Json& steps, const std::string& path, Findings& findings, int depth)
{
    // Ends the walk quietly on anything that is not an array or is nested too deep; `lint` still
    // converts the whole list afterwards.
    if (!steps.is_array() || depth > FmXmlConverter::kMaxNesting || findings.full()) {
        return;
    }
    // A body-less "If" or "Loop" of a flat list needs its "End If" or "End Loop" later in the same list; without
    // one the converter closes it at once, and the steps meant to be inside run outside.
    std::vector<std::size_t> openIfs;
    // Kept apart from `openIfs`, so this pass pairs each kind by itself: If, Loop, End If, End
    // Loop leaves both empty. Wrong interleaving is found by the single stack in `lintXml`.
    std::vector<std::size_t> openLoops;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Json& step = steps[i];
        const std::string where = path + "[" + std::to_string(i) + "]";
        if (!step.is_object()) {
            // A skipped element still uses up its index, so the paths of later steps stay right.
            continue;
        }
        const std::string name = stepName(step);
        if (equalsAsciiLower(name, "if") && !hasBody(step, "steps") && !hasBody(step, "elseIf")
            && !hasBody(step, "else")) {
            openIfs.push_back(i);
        } else if (equalsAsciiLower(name, "end if") && !openIfs.empty()) {
            // Closes the latest open If: with If at 0 and 1 and one End If at 2, index 0 is left
            // and reported.
            openIfs.pop_back();
        } else if (equalsAsciiLower(name, "loop") && !hasBody(step, "steps")) {
            openLoops.push_back(i);
        } else if (equalsAsciiLower(name, "end loop") && !openLoops.empty()) {
            openLoops.pop_back();
        }
        lintStep(step, where, findings, depth);
    }
    for (std::size_t i : openIfs) {
        findings.add("if-without-end-if", "If without End If", path + "[" + std::to_string(i) + "]");
    }
    for (std::size_t i : openLoops) {
        findings.add("loop-without-end-loop", "Loop without End Loop", path + "[" + std::to_string(i) + "]");
    }
}

std::string at(const ScriptStep& step)
{
    return "step " + std::to_string(step.position);
}

// True for an empty list as well as for one that holds only empty or "<unknown>" names.
bool namesNothing(const std::vector<std::string>& names)
{
    for (const std::string& n : names) {
        if (!n.empty() && n != "<unknown>") {
            return false;
        }
    }
    return true;
}

// Only the name decides; a reference with a table but no name is not a target.
bool hasFieldTarget(const ScriptStep& step)
{
    for (const StepFieldRef& f : step.fields) {
        if (!f.name.empty()) {
            return true;
        }
    }
    return false;
}

void lintTarget(const ScriptStep& step, Findings& findings)
{
    std::string_view missing;
    switch (step.id) {
    case kSetField:
    case kSetNextSerialValue:
    case kGoToField:
        missing = hasFieldTarget(step) ? "" : "a field";
        break;
    case kGoToLayout:
        // Only the "SelectedLayout" destination needs a named layout; any other value, or none,
        // passes.
        missing = step.layoutDestination == "SelectedLayout" && namesNothing(step.layouts) ? "a layout" : "";
        break;
    case kPerformScript:
    case kPerformScriptOnServer:
        // A script chosen by a calculated name has no reference to show, so it must not count as
        // missing.
        missing = namesNothing(step.scripts) && !step.scriptByName ? "a script" : "";
        break;
    case kGoToRelatedRecord:
        missing = namesNothing(step.tables) ? "a related table" : "";
        break;
    default:
        break;
    }
    if (!missing.empty()) {
        // The "target" argument is the text without its article: "a related table" becomes
        // "related table".
        findings.add("missing-target",
                     step.name + " has no target: it needs " + std::string(missing),
                     at(step),
                     {{"step", step.name}, {"target", std::string(missing.substr(missing.find(' ') + 1))}});
    }
}

// Gathers the faults of all the step's calculations first, so each rule gives at most one finding
// per step.
void lintCalculations(const ScriptStep& step, Findings& findings)
{
    bool parentheses = false;
    bool text = false;
    bool comment = false;
    for (const std::string& calculation : step.calculations) {
        const CalculationScan scan = scanCalculation(calculation);
        parentheses = parentheses || scan.unclosedParentheses != 0 || scan.extraClosingParenthesis;
        text = text || scan.unterminatedText;
        comment = comment || scan.unterminatedComment;
    }
    if (parentheses) {
        findings.add("unbalanced-parentheses",
                     "A calculation of " + step.name + " has unbalanced parentheses",
                     at(step),
                     {{"step", step.name}});
    }
    if (text) {
        findings.add("unterminated-text",
                     "A calculation of " + step.name + " has a text without its closing quote",
                     at(step),
                     {{"step", step.name}});
    }
    if (comment) {
        findings.add("unterminated-comment",
                     "A calculation of " + step.name + " has a comment that never ends",
                     at(step),
                     {{"step", step.name}});
    }
}

} // namespace

namespace {

/// The scripts of a list, and those of the folders in it.
void lintScripts(const Json& scripts, const std::string& path, Findings& findings, int depth)
{
    if (!scripts.is_array() || depth > FmXmlConverter::kMaxFolderNesting) {
        return; // the conversion below names what is wrong
    }
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const Json& item = scripts[i];
        const std::string at = path + "[" + std::to_string(i) + "]";
        if (!item.is_object()) {
            continue;
        }
        if (item.contains("folder")) {
            if (const auto inner = item.find("scripts"); inner != item.end()) {
                lintScripts(*inner, at + ".scripts", findings, depth + 1);
            }
        } else if (item.contains("steps")) {
            // Step nesting starts again at 0 for each script; it has a limit separate from that of
            // folders.
            lintList(item["steps"], at + ".steps", findings, 0);
        }
    }
}

} // namespace

std::vector<Finding> ScriptLinter::lint(const Json& stepList)
{
    std::vector<Finding> out;
    Findings findings(out);
    if (stepList.is_object()) {
        if (const auto it = stepList.find("steps"); it != stepList.end()) {
            lintList(*it, "steps", findings, 0);
        }
        if (const auto it = stepList.find("scripts"); it != stepList.end()) {
            lintScripts(*it, "scripts", findings, 0);
        }
    }
    std::string xml;
    try {
        FmXmlConverter converter(false);
        xml = convertGeneratedJson(stepList, converter).xml;
    } catch (const ConversionError& e) {
        findings.add("invalid-step-list", e.what(), e.path());
        return out;
    }
    // `lintXml` caps its own list, and `add` caps the sum: after 990 findings from the JSON, only
    // the first 10 from the XML are kept.
    for (Finding& f : lintXml(xml)) {
        findings.add(std::move(f));
    }
    return out;
}

std::vector<Finding> ScriptLinter::lintXml(std::string_view xml)
{
    std::vector<Finding> out;
    Findings findings(out);
    const std::optional<std::vector<ScriptStep>> steps = readScriptSteps(xml);
    if (!steps) {
        findings.add("not-xml", "The text is not well-formed XML", "");
        return out;
    }

    struct Open
    {
        // Points into the vector of steps read above, which must not change while blocks are open.
        const ScriptStep* step;
        bool isLoop;
        // Kept per block, so an Else in a nested If does not count for the outer one.
        bool seenElse = false;
    };

    std::vector<Open> open;
    // Counts the open loops anywhere in the stack, because an Exit Loop If often stands in an If
    // within the loop, where the innermost block is not a loop.
    std::size_t loops = 0;
    for (const ScriptStep& step : *steps) {
        if (findings.full()) {
            break;
        }
        // FileMaker pastes a step by its id; a name that says otherwise hides which step it is. Steps the catalogue
        // does not know are FileMaker's own business, and a plug-in's step is named after the plug-in.
        if (const StepDef* def = stepWithId(step.id);
            def != nullptr && def->fileMakerName != step.name && def->name != "Plug-In Step") {
            findings.add("name-id-mismatch",
                         "Step \"" + step.name + "\" carries the id of \"" + std::string(def->fileMakerName)
                             + "\", which is what FileMaker pastes",
                         at(step),
                         {{"name", step.name}, {"expected", std::string(def->fileMakerName)}},
                         std::string(def->fileMakerName));
        }
        // Looks at the innermost block only: an Else directly in a Loop that itself stands in an
        // If is outside an If.
        const bool inIf = !open.empty() && !open.back().isLoop;
        switch (step.id) {
        case kIf:
            open.push_back({&step, false});
            break;
        case kElseIf:
            if (!inIf) {
                findings.add("else-outside-if", "Else If outside an If block", at(step), {{"step", "Else If"}});
            } else if (open.back().seenElse) {
                findings.add("else-if-after-else", "Else If after Else: it never runs", at(step));
            }
            break;
        case kElse:
            if (!inIf) {
                findings.add("else-outside-if", "Else outside an If block", at(step), {{"step", "Else"}});
            } else if (open.back().seenElse) {
                findings.add("else-after-else", "A second Else in one If block", at(step));
            } else {
                open.back().seenElse = true;
            }
            break;
        case kEndIf:
            if (inIf) {
                open.pop_back();
            } else {
                // The stack is left as it was. For If, Loop, End If, End Loop, the End If is
                // reported here, End Loop closes the loop, and the If is reported as unclosed at
                // the end.
                findings.add("end-if-without-if", "End If without an open If", at(step));
            }
            break;
        case kLoop:
            open.push_back({&step, true});
            ++loops;
            break;
        case kEndLoop:
            if (!open.empty() && open.back().isLoop) {
                open.pop_back();
                --loops;
            } else {
                findings.add("end-loop-without-loop", "End Loop without an open Loop", at(step));
            }
            break;
        case kExitLoopIf:
            if (loops == 0) {
                findings.add("exit-loop-if-outside-loop", "Exit Loop If outside a Loop", at(step));
            }
            break;
        default:
            break;
        }
        lintTarget(step, findings);
        lintCalculations(step, findings);
    }
    // Outermost block first. If the loop above stopped because the list was full, blocks whose
    // ends were not reached are not misreported, since `add` drops them.
    for (const Open& o : open) {
        if (o.isLoop) {
            findings.add("loop-without-end-loop", "Loop without End Loop", at(*o.step));
        } else {
            findings.add("if-without-end-if", "If without End If", at(*o.step));
        }
    }
    return out;
}

} // namespace sw
