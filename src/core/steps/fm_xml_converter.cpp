#include "steps/fm_xml_converter.h"

#include "text/xml_text.h"
#include "xml/ecma_space.h"

#include <charconv>
#include <unordered_map>
#include <vector>

namespace sw {

namespace {

constexpr std::string_view kSnippetOpen = "<fmxmlsnippet type=\"FMObjectList\">";
constexpr std::string_view kSnippetClose = "</fmxmlsnippet>";
constexpr std::string_view kStepClose = "</Step>";

void appendNumber(std::string& out, std::int64_t value)
{
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

/// Appends text for a CDATA section, writing every "]]>" as "]]]]><![CDATA[>" so that only our own end
/// marker closes the section.
void appendCdataText(std::string& out, std::string_view text)
{
    std::size_t from = 0;
    for (std::size_t at = text.find("]]>"); at != std::string_view::npos; at = text.find("]]>", from)) {
        out.append(text.substr(from, at - from));
        out.append("]]]]><![CDATA[>");
        from = at + 3;
    }
    out.append(text.substr(from));
}

void appendCdataCalculation(std::string& out, std::string_view text)
{
    out.append("<Calculation><![CDATA[");
    appendCdataText(out, text);
    out.append("]]></Calculation>");
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// The whole text is digits, one dot, digits: the pattern ^\d+\.\d+$.
bool isBareDecimal(std::string_view text)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != dot && !isDigit(text[i])) {
            return false;
        }
    }
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view lowerB)
{
    if (a.size() != lowerB.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lowerB[i]) {
            return false;
        }
    }
    return true;
}

/// A member that counts as present in a filtered step object.
bool hasMember(const Json& object, std::string_view key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return false;
    }
    return !(it->is_string() && it->get_ref<const std::string&>().empty());
}

std::string_view trueFalse(bool on)
{
    return on ? "True" : "False";
}

/// "Yes"/"No" for a boolean, the text itself for a text; another type fails.
std::string yesNoOrText(const JsonObjectView& step, std::string_view key)
{
    const Json* v = step.find(key);
    if (v == nullptr) {
        return "Yes";
    }
    if (v->is_boolean()) {
        return v->get<bool>() ? "Yes" : "No";
    }
    if (v->is_string()) {
        return std::string(*step.text(key));
    }
    throwTypeError(step.memberPath(key), "boolean or text", *v);
}

enum class Dedicated
{
    comment,
    exitScript,
    performScript,
    performScriptOnServer,
    pauseResumeScript,
    showCustomDialog,
    openUrl,
    installOnTimerScript,
    insertFromUrl,
    sendMail,
    setFieldByName,
    performJavaScriptInWebViewer,
    replaceFieldContents,
    saveRecordsAsPdf,
    exportRecords,
    performFind,
    sortRecords,
    constrainFoundSet,
    extendFoundSet,
    importRecords,
    print,
    sortRecordsByField,
    refreshPortal,
    refreshObject,
    saveRecordsAsExcel,
    findMatchingRecords,
    viewAs,
    performQuickFind,
    omitMultipleRecords,
    exportFieldContents,
    moveResizeWindow,
    executeFileMakerDataApi,
};

const std::unordered_map<std::string_view, Dedicated>& dedicatedConverters()
{
    static const std::unordered_map<std::string_view, Dedicated> table = {
        {"comment", Dedicated::comment},
        {"exitScript", Dedicated::exitScript},
        {"performScript", Dedicated::performScript},
        {"performScriptOnServer", Dedicated::performScriptOnServer},
        {"pauseResumeScript", Dedicated::pauseResumeScript},
        {"showCustomDialog", Dedicated::showCustomDialog},
        {"openUrl", Dedicated::openUrl},
        {"installOnTimerScript", Dedicated::installOnTimerScript},
        {"insertFromUrl", Dedicated::insertFromUrl},
        {"sendMail", Dedicated::sendMail},
        {"setFieldByName", Dedicated::setFieldByName},
        {"performJavaScriptInWebViewer", Dedicated::performJavaScriptInWebViewer},
        {"replaceFieldContents", Dedicated::replaceFieldContents},
        {"saveRecordsAsPdf", Dedicated::saveRecordsAsPdf},
        {"exportRecords", Dedicated::exportRecords},
        {"performFind", Dedicated::performFind},
        {"sortRecords", Dedicated::sortRecords},
        {"constrainFoundSet", Dedicated::constrainFoundSet},
        {"extendFoundSet", Dedicated::extendFoundSet},
        {"importRecords", Dedicated::importRecords},
        {"print", Dedicated::print},
        {"sortRecordsByField", Dedicated::sortRecordsByField},
        {"refreshPortal", Dedicated::refreshPortal},
        {"refreshObject", Dedicated::refreshObject},
        {"saveRecordsAsExcel", Dedicated::saveRecordsAsExcel},
        {"findMatchingRecords", Dedicated::findMatchingRecords},
        {"viewAs", Dedicated::viewAs},
        {"performQuickFind", Dedicated::performQuickFind},
        {"omitMultipleRecords", Dedicated::omitMultipleRecords},
        {"exportFieldContents", Dedicated::exportFieldContents},
        {"moveResizeWindow", Dedicated::moveResizeWindow},
        {"executeFileMakerDataApi", Dedicated::executeFileMakerDataApi},
    };
    return table;
}

/// What never changes for a catalogue entry, worked out once: its opening tag and its dedicated converter.
struct StepPlan
{
    std::string openTag;
    std::optional<Dedicated> dedicated;
};

const std::vector<StepPlan>& stepPlans()
{
    static const std::vector<StepPlan> plans = [] {
        std::vector<StepPlan> built;
        const auto& dedicated = dedicatedConverters();
        for (const StepDef& def : StepRegistry::all()) {
            StepPlan plan;
            plan.openTag = "<Step enable=\"True\" id=\"" + std::to_string(def.fileMakerId) + "\" name=\"";
            appendXmlAttribute(plan.openTag, def.fileMakerName);
            plan.openTag += "\">";
            if (def.handlerKey) {
                if (auto it = dedicated.find(*def.handlerKey); it != dedicated.end()) {
                    plan.dedicated = it->second;
                }
            }
            built.push_back(std::move(plan));
        }
        return built;
    }();
    return plans;
}

const StepPlan& planOf(const StepDef& def)
{
    return stepPlans()[def.index];
}

/// The entries the converters write by name, looked up once.
struct NamedSteps
{
    const StepDef& elseIf = *StepRegistry::lookup("Else If");
    const StepDef& otherwise = *StepRegistry::lookup("Else");
    const StepDef& endIf = *StepRegistry::lookup("End If");
    const StepDef& exitLoopIf = *StepRegistry::lookup("Exit Loop If");
    const StepDef& endLoop = *StepRegistry::lookup("End Loop");
    const StepDef& comment = *StepRegistry::lookup("# (comment)");
};

const NamedSteps& named()
{
    static const NamedSteps steps;
    return steps;
}

/// About how long the XML of a step list will be, so that the output is allocated once instead of growing
/// (and copying itself) a dozen times. Walks the input without recursion.
std::size_t estimateOutputSize(const Json& root)
{
    std::size_t size = 4096;
    std::vector<const Json*> pending{&root};
    while (!pending.empty()) {
        const Json* node = pending.back();
        pending.pop_back();
        if (node->is_string()) {
            size += node->get_ref<const std::string&>().size();
        } else if (node->is_object()) {
            size += 160;
            for (const auto& member : node->items()) {
                pending.push_back(&member.value());
            }
        } else if (node->is_array()) {
            for (const Json& element : *node) {
                pending.push_back(&element);
            }
        }
    }
    return size + size / 4;
}

} // namespace

// ---- construction and module values ----

FmXmlConverter::FmXmlConverter(bool useCommaDecimal)
    : _commaDecimal(useCommaDecimal)
{}

// ---- the four writing operations ----

StepWriter& detail::writerOf(FmXmlConverter& converter)
{
    return converter;
}

void FmXmlConverter::escXml(std::string& out, std::string_view text)
{
    appendXmlText(out, text);
}

void FmXmlConverter::escAttr(std::string& out, std::string_view text)
{
    appendXmlAttribute(out, text);
}

void FmXmlConverter::openStep(std::string& out, std::string_view stepName)
{
    const StepDef* def = StepRegistry::lookup(stepName);
    if (def == nullptr) {
        // Only our own tables call this, always with catalogue names; keep the document valid regardless.
        def = &named().comment;
    }
    _openStepDef(out, *def);
}

void FmXmlConverter::_openStepDef(std::string& out, const StepDef& def)
{
    out.append(planOf(def).openTag);
}

void FmXmlConverter::wrapCalc(std::string& out, std::string_view calculation)
{
    // Doubled quotes around quote-free text ("" Hello "") are collapsed to one quote on each side, left to right,
    // without overlapping: the scan below gives exactly the matches of the pattern ""([^"]+)"".
    std::string collapsed;
    if (calculation.find("\"\"") != std::string_view::npos) {
        collapsed.reserve(calculation.size());
        std::size_t i = 0;
        while (i < calculation.size()) {
            if (calculation[i] == '"' && i + 1 < calculation.size() && calculation[i + 1] == '"') {
                const std::size_t close = calculation.find('"', i + 2);
                if (close != std::string_view::npos && close > i + 2 && close + 1 < calculation.size()
                    && calculation[close + 1] == '"') {
                    collapsed += '"';
                    collapsed.append(calculation.substr(i + 2, close - i - 2));
                    collapsed += '"';
                    i = close + 2;
                    continue;
                }
            }
            collapsed += calculation[i];
            ++i;
        }
        calculation = collapsed;
    }

    out.append("<Calculation><![CDATA[");
    if (_commaDecimal && isBareDecimal(calculation)) {
        const std::size_t dot = calculation.find('.');
        out.append(calculation.substr(0, dot));
        out += ',';
        out.append(calculation.substr(dot + 1));
    } else {
        appendCdataText(out, calculation);
    }
    out.append("]]></Calculation>");
}

void FmXmlConverter::_writeField(std::string& out, std::string_view table, std::string_view id, std::string_view name)
{
    out.append("<Field table=\"");
    appendXmlAttribute(out, table);
    out.append("\" id=\"");
    out.append(id);
    out.append("\" name=\"");
    appendXmlAttribute(out, name);
    out.append("\"/>");
}

// ---- documents ----

std::string FmXmlConverter::convert(const Json& root)
{
    nextId = 1;
    const JsonPath top;
    const JsonObjectView view(root, top, false);
    const Json* steps = view.list("steps");
    std::string out;
    out.reserve(steps != nullptr ? estimateOutputSize(*steps) : 64);
    out.append(kSnippetOpen);
    _convertStepList(steps, top.member("steps"), out, 0);
    out.append(kSnippetClose);
    return out;
}

std::string FmXmlConverter::convertMultiScript(const Json& scripts, std::optional<std::string_view> folder)
{
    nextId = 1;
    const JsonPath top;
    const JsonPath scriptsPath = top.member("scripts");
    if (!scripts.is_array()) {
        throwTypeError(scriptsPath, "list", scripts);
    }
    std::string out;
    out.reserve(estimateOutputSize(scripts));
    out.append(kSnippetOpen);
    if (folder) {
        out.append("<Group groupCollapsed=\"False\" includeInMenu=\"True\" id=\"");
        appendNumber(out, nextId++);
        out.append("\" name=\"");
        appendXmlAttribute(out, *folder);
        out.append("\">");
    }
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        const JsonPath scriptPath = scriptsPath.element(i);
        const JsonObjectView script(scripts[i], scriptPath, false);
        out.append("<Script id=\"");
        appendNumber(out, nextId++);
        out.append("\" name=\"");
        appendXmlAttribute(out, script.textOr("name", "Untitled"));
        out.append("\" includeInMenu=\"False\" runFullAccess=\"False\">");
        _convertStepList(script.list("steps"), scriptPath.member("steps"), out, 0);
        out.append("</Script>");
    }
    if (folder) {
        out.append("</Group>");
    }
    out.append(kSnippetClose);
    return out;
}

std::string FmXmlConverter::convertCustomFunctions(const Json& functions)
{
    const JsonPath top;
    const JsonPath listPath = top.member("customFunctions");
    if (!functions.is_array()) {
        throwTypeError(listPath, "list", functions);
    }
    std::string out;
    out.append(kSnippetOpen);
    for (std::size_t i = 0; i < functions.size(); ++i) {
        _writeCustomFunction(functions[i], listPath.element(i), out, static_cast<std::int64_t>(i) + 1);
    }
    out.append(kSnippetClose);
    return out;
}

std::string FmXmlConverter::convertCustomFunction(const Json& function)
{
    const JsonPath top;
    std::string out;
    out.append(kSnippetOpen);
    _writeCustomFunction(function, top.member("customFunction"), out, 1);
    out.append(kSnippetClose);
    return out;
}

void FmXmlConverter::_writeCustomFunction(const Json& function, const JsonPath& path, std::string& out, std::int64_t id)
{
    const JsonObjectView view(function, path, false);
    const std::string_view name = view.textOr("name", "Untitled");
    const std::string_view parameters = view.textOr("parameters", "");
    const std::string_view body = view.textOr("calculation", "");

    // Every piece between the ";" must name a parameter: FileMaker has no nameless parameters, and a blank piece
    // would make the arity disagree with the names that clipboard readers count.
    std::int64_t arity = 0;
    if (!parameters.empty()) {
        std::size_t from = 0;
        while (true) {
            const std::size_t semicolon = parameters.find(';', from);
            ++arity;
            if (trimEcmaSpace(parameters.substr(from, semicolon - from)).empty()) {
                throwConversionError(path.member("parameters"), "parameter " + std::to_string(arity) + " has no name");
            }
            if (semicolon == std::string_view::npos) {
                break;
            }
            from = semicolon + 1;
        }
    }
    out.append("<CustomFunction id=\"");
    appendNumber(out, id);
    out.append("\" functionArity=\"");
    appendNumber(out, arity);
    out.append("\" visible=\"True\" name=\"");
    appendXmlAttribute(out, name);
    out.append("\" parameters=\"");
    appendXmlAttribute(out, parameters);
    out.append("\">");
    appendCdataCalculation(out, body);
    out.append("</CustomFunction>");
}

// ---- step lists and dispatch ----

void FmXmlConverter::_convertStepList(const Json* list, const JsonPath& path, std::string& out, int depth)
{
    if (list == nullptr) {
        return;
    }
    if (depth > kMaxNesting) {
        throwConversionError(path, "blocks nested deeper than " + std::to_string(kMaxNesting) + " levels");
    }

    FlatBlocks flat;
    for (const Json& entry : *list) {
        flat.add(entry);
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        _convertStep((*list)[i], path.element(i), out, depth, flat.opensBlock(i));
    }
}

void FlatBlocks::add(const Json& entry)
{
    const std::size_t i = _count++;
    if (!entry.is_object()) {
        return;
    }
    auto name = entry.find("step");
    if (name == entry.end() || !name->is_string()) {
        return;
    }
    const std::string& n = name->get_ref<const std::string&>();
    if (n.size() > 8) {
        return;
    }
    // Pairs nest like brackets; an "End If" or "End Loop" with nothing open closes nothing.
    if (equalsIgnoringCase(n, "if")) {
        if (!hasMember(entry, "steps") && !hasMember(entry, "elseIf") && !hasMember(entry, "else")) {
            _openIfs.push_back(i);
        }
    } else if (equalsIgnoringCase(n, "end if")) {
        if (!_openIfs.empty()) {
            mark(_openIfs.back());
            _openIfs.pop_back();
        }
    } else if (equalsIgnoringCase(n, "loop")) {
        if (!hasMember(entry, "steps")) {
            _openLoops.push_back(i);
        }
    } else if (equalsIgnoringCase(n, "end loop")) {
        if (!_openLoops.empty()) {
            mark(_openLoops.back());
            _openLoops.pop_back();
        }
    }
}

bool FlatBlocks::opensBlock(std::size_t index) const
{
    return index < _opens.size() && _opens[index] != 0;
}

void FlatBlocks::mark(std::size_t index)
{
    if (_opens.size() <= index) {
        _opens.resize(index + 1, 0);
    }
    _opens[index] = 1;
}

// ---- a step list written piece by piece ----

void FmXmlConverter::beginStepList(std::string& out)
{
    nextId = 1;
    out.append(kSnippetOpen);
}

void FmXmlConverter::convertListedStep(const Json& step, std::size_t index, bool opensFlatBlock, std::string& out)
{
    const JsonPath top;
    const JsonPath steps = top.member("steps");
    _convertStep(step, steps.element(index), out, 0, opensFlatBlock);
}

void FmXmlConverter::endStepList(std::string& out)
{
    out.append(kSnippetClose);
}

void FmXmlConverter::_convertStep(const Json& step, const JsonPath& path, std::string& out, int depth, bool flatBlock)
{
    const JsonObjectView view(step, path, true);
    const std::string_view name = view.textOr("step", "");
    const StepDef* def = StepRegistry::lookup(name);
    if (def == nullptr) {
        _convertUnknown(out, name);
        return;
    }
    switch (def->category) {
    case StepCategory::empty:
        _convertEmpty(*def, out);
        break;
    case StepCategory::toggle:
        _convertToggle(*def, view, out);
        break;
    case StepCategory::calculation:
        _openStepDef(out, *def);
        wrapCalc(out, view.textOr("calculation", ""));
        out.append(kStepClose);
        break;
    case StepCategory::variable:
        _convertVariable(*def, view, out);
        break;
    case StepCategory::field:
        _convertField(*def, view, out);
        break;
    case StepCategory::navigation:
        _convertNavigation(*def, view, out);
        break;
    case StepCategory::window:
        _convertWindow(*def, view, out);
        break;
    case StepCategory::nesting:
        _convertNesting(*def, view, out, depth, flatBlock);
        break;
    case StepCategory::complex:
        _convertComplexStep(*def, view, out);
        break;
    }
}

void FmXmlConverter::_convertUnknown(std::string& out, std::string_view name)
{
    _openStepDef(out, named().comment);
    out.append("<Text>UNKNOWN STEP: ");
    appendXmlText(out, name);
    out.append("</Text>");
    out.append(kStepClose);
}

// ---- simple families ----

void FmXmlConverter::_convertEmpty(const StepDef& def, std::string& out)
{
    _openStepDef(out, def);
    const std::string_view name = def.name;
    if (name == "Commit Records/Requests") {
        out.append("<NoInteract state=\"True\"/><Option state=\"False\"/><ESSForceCommit state=\"False\"/>");
    } else if (name == "Delete Record/Request" || name == "Delete All Records" || name == "Delete Portal Row"
               || name == "Revert Record/Request" || name == "Duplicate Record/Request") {
        out.append("<NoInteract state=\"True\"/>");
    }
    out.append(kStepClose);
}

void FmXmlConverter::_convertToggle(const StepDef& def, const JsonObjectView& step, std::string& out)
{
    const bool on = step.booleanOr("on", true);
    const std::string_view showHide = on ? "<ShowHide value=\"Show\"/>" : "<ShowHide value=\"Hide\"/>";
    _openStepDef(out, def);
    if (def.name == "Show/Hide Menubar") {
        out.append(on ? "<Lock state=\"False\"/>" : "<Lock state=\"True\"/>");
        out.append(showHide);
    } else if (def.name == "Show/Hide Toolbars") {
        out.append("<IncludeEditRecordToolbar state=\"False\"/><Lock state=\"False\"/>");
        out.append(showHide);
    } else if (def.name == "Enable Touch Keyboard") {
        out.append(showHide);
    } else {
        out += '<';
        out.append(def.optionElement.value_or("Set"));
        out.append(" state=\"");
        out.append(trueFalse(on));
        out.append("\"/>");
    }
    out.append(kStepClose);
}

void FmXmlConverter::_convertVariable(const StepDef& def, const JsonObjectView& step, std::string& out)
{
    const std::string_view value = step.textOr("value", "");
    const std::string_view repetition = step.textOr("repetition", "1");
    const std::string_view variable = step.textOr("variable", "");
    _openStepDef(out, def);
    out.append("<Value>");
    wrapCalc(out, value);
    out.append("</Value><Repetition>");
    wrapCalc(out, repetition);
    out.append("</Repetition><Name>");
    appendXmlText(out, variable);
    out.append("</Name>");
    out.append(kStepClose);
}

void FmXmlConverter::_convertField(const StepDef& def, const JsonObjectView& step, std::string& out)
{
    const std::string_view table = step.textOr("table", "");
    const std::string_view field = step.textOr("field", "");
    const std::string_view value = step.textOr("value", "");
    _openStepDef(out, def);
    wrapCalc(out, value);
    _writeField(out, table, "1", field);
    out.append(kStepClose);
}

// ---- navigation, window and block steps ----

void FmXmlConverter::_convertNavigation(const StepDef& def, const JsonObjectView& step, std::string& out)
{
    const std::string_view name = def.name;
    if (name == "Go to Layout") {
        const std::string_view layout = step.textOr("layout", "");
        _openStepDef(out, def);
        if (equalsIgnoringCase(layout, "original layout")) {
            out.append("<LayoutDestination value=\"OriginalLayout\"/>");
        } else {
            out.append("<LayoutDestination value=\"SelectedLayout\"/><Layout id=\"1\" name=\"");
            appendXmlAttribute(out, layout);
            out.append("\"/>");
        }
    } else if (name == "Go to Record/Request/Page") {
        const std::string_view target = step.textOr("target", "Next");
        const bool exitAfterLast = step.isTrue("exitAfterLast");
        const std::optional<std::string_view> calculation = step.text("calculation");
        _openStepDef(out, def);
        out.append("<NoInteract state=\"");
        out.append(trueFalse(exitAfterLast));
        out.append("\"/><Exit state=\"");
        out.append(trueFalse(exitAfterLast));
        out.append("\"/>");
        if (calculation && target == "ByCalculation") {
            // Written without the calculation wrapper's rewriting; only the CDATA end marker is split.
            out.append("<RowPageLocation value=\"ByCalculation\"/>");
            appendCdataCalculation(out, *calculation);
        } else {
            out.append("<RowPageLocation value=\"");
            appendXmlAttribute(out, target);
            out.append("\"/>");
        }
    } else if (name == "Go to Field") {
        const std::string_view table = step.textOr("table", "");
        const std::string_view field = step.textOr("field", "");
        _openStepDef(out, def);
        out.append("<SelectAll state=\"False\"/>");
        _writeField(out, table, "1", field);
    } else if (name == "Go to Object") {
        const std::string_view objectName = step.textOr("objectName", "");
        const std::string_view repetition = step.textOr("repetition", "1");
        _openStepDef(out, def);
        out.append("<ObjectName>");
        wrapCalc(out, objectName);
        out.append("</ObjectName><Repetition>");
        wrapCalc(out, repetition);
        out.append("</Repetition>");
    } else if (name == "Go to Portal Row") {
        const std::string_view target = step.textOr("target", "First");
        _openStepDef(out, def);
        out.append("<NoInteract state=\"True\"/><SelectAll state=\"False\"/><RowPageLocation value=\"");
        appendXmlAttribute(out, target);
        out.append("\"/>");
    } else if (name == "Go to Related Record") {
        const std::string_view table = step.textOr("table", "");
        const bool showOnly = step.isTrue("showOnly");
        const bool newWindow = step.isTrue("newWindow");
        const std::string_view windowStyle = step.textOr("windowStyle", "Document");
        const std::optional<std::string_view> windowName = step.text("windowName");
        const std::optional<std::string_view> layout = step.text("layout");
        _openStepDef(out, def);
        out.append(showOnly ? "<Option state=\"True\"/>" : "<Option state=\"False\"/>");
        out.append("<MatchAllRecords state=\"False\"/><ShowInNewWindow state=\"");
        out.append(trueFalse(newWindow));
        out.append("\"/>");
        if (newWindow) {
            const bool dim = windowStyle == "Card" || windowStyle == "Dialog";
            out.append("<NewWndStyles DimParentWindow=\"");
            out.append(dim ? "Yes" : "No");
            out.append("\" Style=\"");
            appendXmlAttribute(out, windowStyle);
            out.append("\" Close=\"Yes\" Minimize=\"No\" Maximize=\"No\" Resize=\"No\"/>");
            if (windowName) {
                out.append("<WindowName>");
                appendCdataCalculation(out, *windowName);
                out.append("</WindowName>");
            }
        }
        out.append("<Restore state=\"False\"/>");
        if (layout) {
            out.append("<LayoutDestination value=\"SelectedLayout\"/><Layout id=\"1\" name=\"");
            appendXmlAttribute(out, *layout);
            out.append("\"/>");
        }
        out.append("<Table id=\"0\" name=\"");
        appendXmlAttribute(out, table);
        out.append("\"/>");
    } else {
        _convertEmpty(def, out);
        return;
    }
    out.append(kStepClose);
}

void FmXmlConverter::_convertWindow(const StepDef& def, const JsonObjectView& step, std::string& out)
{
    constexpr std::string_view currentWindow =
        "<LimitToWindowsOfCurrentFile state=\"True\"/><Window value=\"Current\"/>";
    const std::string_view name = def.name;
    if (name == "New Window") {
        const std::string_view style = step.textOr("style", "Document");
        const std::optional<std::string_view> layout = step.text("layout");
        const bool card = style == "Card";
        std::string close;
        std::string dimParent;
        if (card) {
            close = yesNoOrText(step, "close");
            dimParent = yesNoOrText(step, "dimParent");
        }
        _openStepDef(out, def);
        out.append("<LayoutDestination value=\"SelectedLayout\"/><NewWndStyles Style=\"");
        appendXmlAttribute(out, style);
        out += '"';
        if (card) {
            out.append(" Close=\"");
            appendXmlAttribute(out, close);
            out.append("\" DimParentWindow=\"");
            appendXmlAttribute(out, dimParent);
            out += '"';
        }
        out.append("/>");
        if (layout) {
            out.append("<Layout id=\"1\" name=\"");
            appendXmlAttribute(out, *layout);
            out.append("\"/>");
        }
    } else if (name == "Close Window") {
        _openStepDef(out, def);
        out.append(currentWindow);
    } else if (name == "Select Window") {
        const std::optional<std::string_view> windowName = step.text("windowName");
        _openStepDef(out, def);
        out.append("<LimitToWindowsOfCurrentFile state=\"True\"/>");
        if (windowName) {
            out.append("<Window value=\"ByName\"/><Name>");
            wrapCalc(out, *windowName);
            out.append("</Name>");
        } else {
            out.append("<Window value=\"Current\"/>");
        }
    } else if (name == "Set Window Title") {
        const std::string_view title = step.textOr("title", "");
        _openStepDef(out, def);
        out.append(currentWindow);
        out.append("<NewName>");
        wrapCalc(out, title);
        out.append("</NewName>");
    } else if (name == "Refresh Window") {
        _openStepDef(out, def);
        out.append("<Option state=\"False\"/><FlushSQLData state=\"False\"/>");
    } else if (name == "Move/Resize Window") {
        struct Edge
        {
            std::string_view key;
            std::string_view open;
            std::string_view close;
        };

        static constexpr Edge edges[] = {
            {"height", "<Height>", "</Height>"},
            {"width", "<Width>", "</Width>"},
            {"top", "<Top>", "</Top>"},
            {"left", "<Left>", "</Left>"},
        };
        std::optional<std::string_view> values[4];
        for (int i = 0; i < 4; ++i) {
            values[i] = step.text(edges[i].key);
        }
        _openStepDef(out, def);
        out.append(currentWindow);
        for (int i = 0; i < 4; ++i) {
            if (values[i]) {
                out.append(edges[i].open);
                wrapCalc(out, *values[i]);
                out.append(edges[i].close);
            }
        }
    } else if (name == "View As") {
        const std::string_view view = step.textOr("view", "Form");
        _openStepDef(out, def);
        out.append("<View value=\"");
        appendXmlAttribute(out, view);
        out.append("\"/>");
    } else {
        if (!convertCatalogStep(def.name, step, out, *this)) {
            _openStepDef(out, def);
            out.append(kStepClose);
        }
        return;
    }
    out.append(kStepClose);
}

void FmXmlConverter::_convertNesting(
    const StepDef& def, const JsonObjectView& step, std::string& out, int depth, bool flatBlock)
{
    constexpr std::string_view restore = "<Restore state=\"False\"/>";
    const std::string_view name = def.name;
    if (name == "If") {
        const std::string_view condition = step.textOr("condition", "True");
        const Json* body = step.list("steps");
        const Json* branches = step.list("elseIf");
        const Json* elseBody = step.list("else");
        _openStepDef(out, def);
        out.append(restore);
        wrapCalc(out, condition);
        out.append(kStepClose);
        if (flatBlock) {
            return;
        }
        _convertStepList(body, step.memberPath("steps"), out, depth + 1);
        if (branches != nullptr) {
            const JsonPath branchesPath = step.memberPath("elseIf");
            for (std::size_t i = 0; i < branches->size(); ++i) {
                const JsonPath branchPath = branchesPath.element(i);
                const JsonObjectView branch((*branches)[i], branchPath, false);
                const std::string_view branchCondition = branch.textOr("condition", "True");
                const Json* branchBody = branch.list("steps");
                _openStepDef(out, named().elseIf);
                out.append(restore);
                wrapCalc(out, branchCondition);
                out.append(kStepClose);
                _convertStepList(branchBody, branchPath.member("steps"), out, depth + 1);
            }
        }
        if (elseBody != nullptr) {
            _openStepDef(out, named().otherwise);
            out.append(restore);
            out.append(kStepClose);
            _convertStepList(elseBody, step.memberPath("else"), out, depth + 1);
        }
        _openStepDef(out, named().endIf);
        out.append(kStepClose);
    } else if (name == "Loop") {
        const Json* body = step.list("steps");
        const std::optional<std::string_view> exitCondition = step.text("exitCondition");
        _openStepDef(out, def);
        out.append(restore);
        out.append("<FlushType value=\"Always\"/>");
        out.append(kStepClose);
        if (exitCondition) {
            _openStepDef(out, named().exitLoopIf);
            wrapCalc(out, *exitCondition);
            out.append(kStepClose);
        }
        if (flatBlock) {
            return;
        }
        _convertStepList(body, step.memberPath("steps"), out, depth + 1);
        _openStepDef(out, named().endLoop);
        out.append(kStepClose);
    } else {
        // "Else If" standing on its own in a flat list.
        const std::string_view condition = step.textOr("condition", "True");
        _openStepDef(out, def);
        out.append(restore);
        wrapCalc(out, condition);
        out.append(kStepClose);
    }
}

// ---- complex steps ----

void FmXmlConverter::_convertComplexStep(const StepDef& def, const JsonObjectView& step, std::string& out)
{
    if (const std::optional<Dedicated> dedicated = planOf(def).dedicated) {
        _convertDedicated(static_cast<int>(*dedicated), def, step, out);
        return;
    }
    if (convertCatalogStep(def.name, step, out, *this)) {
        return;
    }
    const std::optional<std::string_view> calculation = step.text("calculation");
    _openStepDef(out, def);
    if (calculation) {
        wrapCalc(out, *calculation);
    }
    out.append(kStepClose);
}

void FmXmlConverter::_convertDedicated(int converter, const StepDef& def, const JsonObjectView& step, std::string& out)
{
    // Each converter reads (and type-checks) its members before it writes, so a failure leaves nothing behind.
    auto text = [&](std::string_view member) { return step.text(member); };
    auto element = [&](std::string_view open, std::string_view calc, std::string_view close) {
        out.append(open);
        wrapCalc(out, calc);
        out.append(close);
    };
    auto pathList = [&](std::optional<std::string_view> filePath) {
        if (filePath) {
            out.append("<UniversalPathList>");
            appendXmlText(out, *filePath);
            out.append("</UniversalPathList>");
        }
    };
    auto script = [&](std::string_view name) {
        out.append("<Script id=\"0\" name=\"");
        appendXmlAttribute(out, name);
        out.append("\"/>");
    };

    switch (static_cast<Dedicated>(converter)) {
    case Dedicated::comment: {
        const std::string_view comment = step.textOr("text", "");
        _openStepDef(out, def);
        out.append("<Text>");
        appendXmlText(out, comment);
        out.append("</Text>");
        break;
    }
    case Dedicated::exitScript: {
        const auto result = text("result");
        _openStepDef(out, def);
        if (result) {
            wrapCalc(out, *result);
        }
        break;
    }
    case Dedicated::performScript: {
        const std::string_view name = step.textOr("script", "");
        const auto parameter = text("parameter");
        _openStepDef(out, def);
        if (parameter) {
            wrapCalc(out, *parameter);
        }
        script(name);
        break;
    }
    case Dedicated::performScriptOnServer: {
        const std::string_view name = step.textOr("script", "");
        const auto parameter = text("parameter");
        const bool wait = step.booleanOr("waitForCompletion", true);
        _openStepDef(out, def);
        out.append("<WaitForCompletion state=\"");
        out.append(trueFalse(wait));
        out.append("\"/>");
        if (parameter) {
            wrapCalc(out, *parameter);
        }
        script(name);
        break;
    }
    case Dedicated::pauseResumeScript: {
        const auto duration = text("duration");
        _openStepDef(out, def);
        if (duration) {
            out.append("<PauseTime value=\"ForDuration\"/>");
            wrapCalc(out, *duration);
        } else {
            out.append("<PauseTime value=\"Indefinitely\"/>");
        }
        break;
    }
    case Dedicated::showCustomDialog:
        _convertShowCustomDialog(def, step, out);
        return;
    case Dedicated::openUrl: {
        const std::string_view url = step.textOr("url", "");
        _openStepDef(out, def);
        out.append("<NoInteract state=\"True\"/><Option state=\"True\"/>");
        wrapCalc(out, url);
        break;
    }
    case Dedicated::installOnTimerScript: {
        const std::string_view name = step.textOr("script", "");
        const auto interval = text("interval");
        _openStepDef(out, def);
        if (interval) {
            element("<Interval>", *interval, "</Interval>");
        }
        script(name);
        break;
    }
    case Dedicated::insertFromUrl: {
        const std::string_view url = step.textOr("url", "");
        const auto target = text("target");
        const auto curlOptions = text("curlOptions");
        const bool verify = step.booleanOr("verifySSL", true);
        _openStepDef(out, def);
        out.append("<NoInteract state=\"True\"/><DontEncodeURL state=\"False\"/><SelectAll state=\"True\"/>");
        out.append(verify ? "<VerifySSLCertificates state=\"True\"/>" : "<VerifySSLCertificates state=\"False\"/>");
        if (curlOptions) {
            element("<CURLOptions>", *curlOptions, "</CURLOptions>");
        }
        wrapCalc(out, url);
        out.append("<Text/>");
        if (target) {
            out.append("<Field>");
            appendXmlText(out, *target);
            out.append("</Field>");
        }
        break;
    }
    case Dedicated::sendMail: {
        const auto to = text("to");
        const auto subject = text("subject");
        const auto body = text("body");
        _openStepDef(out, def);
        out.append("<NoInteract state=\"False\"/>");
        if (to) {
            element("<To UseFoundSet=\"False\">", *to, "</To>");
        }
        if (subject) {
            element("<Subject>", *subject, "</Subject>");
        }
        if (body) {
            element("<Message>", *body, "</Message>");
        }
        break;
    }
    case Dedicated::setFieldByName: {
        const std::string_view target = step.textOr("fieldNameCalc", "");
        const std::string_view value = step.textOr("value", "");
        _openStepDef(out, def);
        element("<Result>", value, "</Result>");
        element("<TargetName>", target, "</TargetName>");
        break;
    }
    case Dedicated::performJavaScriptInWebViewer: {
        const auto objectName = text("objectName");
        const auto functionName = text("functionName");
        _openStepDef(out, def);
        if (objectName) {
            element("<ObjectName>", *objectName, "</ObjectName>");
        }
        if (functionName) {
            element("<FunctionName>", *functionName, "</FunctionName>");
        }
        out.append("<Parameters Count=\"0\"/>");
        break;
    }
    case Dedicated::replaceFieldContents: {
        const auto table = text("table");
        const auto field = text("field");
        const auto calculation = text("calculation");
        _openStepDef(out, def);
        out.append("<NoInteract state=\"True\"/><Restore state=\"False\"/>");
        if (calculation) {
            out.append("<With value=\"Calculation\"/>");
            wrapCalc(out, *calculation);
        }
        if (table && field) {
            _writeField(out, *table, "1", *field);
        }
        break;
    }
    case Dedicated::saveRecordsAsPdf:
    case Dedicated::saveRecordsAsExcel: {
        const auto filePath = text("filePath");
        const bool createFolders = step.booleanOr("createFolders", true);
        _openStepDef(out, def);
        out.append("<NoInteract state=\"True\"/><Option state=\"False\"/><CreateDirectories state=\"");
        out.append(trueFalse(createFolders));
        out.append("\"/><Restore state=\"True\"/><AutoOpen state=\"False\"/><CreateEmail state=\"False\"/>");
        pathList(filePath);
        break;
    }
    case Dedicated::exportRecords: {
        const auto filePath = text("filePath");
        _openStepDef(out, def);
        out.append("<NoInteract state=\"True\"/><CreateDirectories state=\"False\"/><Restore state=\"True\"/>"
                   "<AutoOpen state=\"False\"/><CreateEmail state=\"False\"/>");
        pathList(filePath);
        break;
    }
    case Dedicated::performFind:
        _openStepDef(out, def);
        out.append("<Restore state=\"False\"/>");
        break;
    case Dedicated::sortRecords:
        _convertSortRecords(def, step, out);
        return;
    case Dedicated::constrainFoundSet:
    case Dedicated::extendFoundSet:
        _openStepDef(out, def);
        out.append("<Option state=\"False\"/><Restore state=\"False\"/>");
        break;
    case Dedicated::importRecords: {
        const auto filePath = text("filePath");
        _openStepDef(out, def);
        out.append("<NoInteract state=\"True\"/><Restore state=\"True\"/><VerifySSLCertificates state=\"True\"/>"
                   "<DataSourceType value=\"File\"/>");
        pathList(filePath);
        break;
    }
    case Dedicated::print: {
        const bool withDialog = step.booleanOr("withDialog", false);
        _openStepDef(out, def);
        if (!withDialog) {
            out.append("<NoInteract state=\"True\"/>");
        }
        break;
    }
    case Dedicated::sortRecordsByField: {
        const std::string_view order = step.textOr("order", "Ascending");
        _openStepDef(out, def);
        out.append("<NoInteract state=\"True\"/><Restore state=\"True\"/><Order value=\"");
        appendXmlAttribute(out, order);
        out.append("\"/>");
        break;
    }
    case Dedicated::refreshPortal: {
        const auto objectName = text("objectName");
        _openStepDef(out, def);
        if (objectName) {
            element("<ObjectName>", *objectName, "</ObjectName>");
        }
        break;
    }
    case Dedicated::refreshObject: {
        const auto objectName = text("objectName");
        const auto repetition = text("repetition");
        _openStepDef(out, def);
        if (objectName) {
            element("<ObjectName>", *objectName, "</ObjectName>");
        }
        if (repetition) {
            element("<Repetition>", *repetition, "</Repetition>");
        }
        break;
    }
    case Dedicated::findMatchingRecords: {
        const auto table = text("table");
        const auto field = text("field");
        _openStepDef(out, def);
        if (table && field) {
            _writeField(out, *table, "1", *field);
        }
        break;
    }
    case Dedicated::viewAs:
    case Dedicated::moveResizeWindow:
        _convertWindow(def, step, out);
        return;
    case Dedicated::performQuickFind: {
        const std::string_view searchText = step.textOr("searchText", "");
        _openStepDef(out, def);
        wrapCalc(out, searchText);
        break;
    }
    case Dedicated::omitMultipleRecords: {
        const auto count = text("count");
        _openStepDef(out, def);
        out.append("<NoInteract state=\"True\"/>");
        if (count) {
            wrapCalc(out, *count);
        }
        break;
    }
    case Dedicated::exportFieldContents: {
        const std::string_view table = step.textOr("table", "");
        const std::string_view field = step.textOr("field", "");
        const auto filePath = text("filePath");
        const bool createFolders = step.booleanOr("createFolders", false);
        _openStepDef(out, def);
        out.append("<NoInteract state=\"True\"/><CreateDirectories state=\"");
        out.append(trueFalse(createFolders));
        out.append("\"/>");
        pathList(filePath);
        _writeField(out, table, "1", field);
        break;
    }
    case Dedicated::executeFileMakerDataApi: {
        const auto request = text("request");
        const auto target = text("target");
        _openStepDef(out, def);
        out.append("<SelectAll state=\"True\"/>");
        if (request) {
            wrapCalc(out, *request);
        }
        out.append("<Text/>");
        if (target) {
            out.append("<Field>");
            appendXmlText(out, *target);
            out.append("</Field>");
        }
        break;
    }
    }
    out.append(kStepClose);
}

void FmXmlConverter::_convertShowCustomDialog(const StepDef& def, const JsonObjectView& step, std::string& out)
{
    const std::string_view title = step.textOr("title", "");
    const auto message = step.text("message");
    const std::string_view button1 = step.textOr("button1", "\"OK\"");
    const auto button2 = step.text("button2");
    const auto button3 = step.text("button3");
    const Json* fields = step.list("fields");

    // Read and check the input fields before anything is written.
    struct InputField
    {
        std::string_view field;
        std::optional<std::string_view> label;
        bool password = false;
    };

    std::vector<InputField> inputs;
    if (fields != nullptr) {
        const JsonPath fieldsPath = step.memberPath("fields");
        for (std::size_t i = 0; i < fields->size() && i < 3; ++i) {
            const JsonObjectView input((*fields)[i], fieldsPath.element(i), false);
            inputs.push_back({input.textOr("field", ""), input.text("label"), input.isTrue("password")});
        }
    }

    _openStepDef(out, def);
    out.append("<Title>");
    wrapCalc(out, title);
    out.append("</Title>");
    if (message) {
        out.append("<Message>");
        wrapCalc(out, *message);
        out.append("</Message>");
    }
    out.append("<Buttons><Button CommitState=\"True\">");
    wrapCalc(out, button1);
    out.append("</Button>");
    for (const auto& button : {button2, button3}) {
        if (button) {
            out.append("<Button CommitState=\"False\">");
            wrapCalc(out, *button);
            out.append("</Button>");
        } else {
            out.append("<Button CommitState=\"False\"/>");
        }
    }
    out.append("</Buttons>");
    if (fields != nullptr && !fields->empty()) {
        out.append("<InputFields>");
        for (std::size_t i = 0; i < 3; ++i) {
            if (i >= inputs.size()) {
                out.append(
                    "<InputField UsePasswordCharacter=\"False\"><Field table=\"\" id=\"0\" name=\"\"/></InputField>");
                continue;
            }
            const InputField& input = inputs[i];
            out.append("<InputField UsePasswordCharacter=\"");
            out.append(trueFalse(input.password));
            out.append("\">");
            if (input.field.starts_with('$')) {
                out.append("<Field>");
                appendXmlText(out, input.field);
                out.append("</Field>");
            } else if (const std::size_t sep = input.field.find("::"); sep != std::string_view::npos) {
                const std::string_view rest = input.field.substr(sep + 2);
                _writeField(out, input.field.substr(0, sep), "0", rest.substr(0, rest.find("::")));
            } else {
                out.append("<Field table=\"\" id=\"0\" name=\"\"/>");
            }
            if (input.label) {
                out.append("<Label>");
                wrapCalc(out, *input.label);
                out.append("</Label>");
            }
            out.append("</InputField>");
        }
        out.append("</InputFields>");
    }
    out.append(kStepClose);
}

void FmXmlConverter::_convertSortRecords(const StepDef& def, const JsonObjectView& step, std::string& out)
{
    const bool withDialog = step.booleanOr("withDialog", false);
    const Json* sortFields = step.list("sortFields");

    struct SortField
    {
        std::string_view order;
        std::string_view field;
    };

    std::vector<SortField> sorts;
    if (sortFields != nullptr) {
        const JsonPath listPath = step.memberPath("sortFields");
        for (std::size_t i = 0; i < sortFields->size(); ++i) {
            const Json& element = (*sortFields)[i];
            if (!element.is_object()) {
                continue; // not a sort field: skipped
            }
            const JsonObjectView sort(element, listPath.element(i), false);
            sorts.push_back({sort.textOr("order", "Ascending"), sort.textOr("field", "")});
        }
    }

    _openStepDef(out, def);
    if (!withDialog) {
        out.append("<NoInteract state=\"True\"/>");
    }
    if (sortFields == nullptr || sortFields->empty()) {
        out.append("<Restore state=\"False\"/>");
    } else {
        out.append("<Restore state=\"True\"/><SortList value=\"SortOrder\">");
        for (const SortField& sort : sorts) {
            out.append("<Sort type=\"");
            appendXmlAttribute(out, sort.order);
            out.append("\">");
            std::string_view table;
            std::string_view name = sort.field;
            if (const std::size_t sep = sort.field.find("::"); sep != std::string_view::npos) {
                table = sort.field.substr(0, sep);
                const std::string_view rest = sort.field.substr(sep + 2);
                name = rest.substr(0, rest.find("::"));
            }
            _writeField(out, table, "0", name);
            out.append("</Sort>");
        }
        out.append("</SortList>");
    }
    out.append(kStepClose);
}

} // namespace sw
