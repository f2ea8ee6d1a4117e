// Writers of the simple families, blocks, navigation and windows.

#include "core/steps/step_context.h"
#include "core/steps/writers/writer_parts.h"
#include "core/text/ascii.h"

#include <cstdint>
#include <string>

namespace sw {

namespace {

/// The window a new-window step opens: its style with the options FileMaker's dialog offers, and the name and
/// geometry calculations (each absent when the input does not set it).
struct WindowOptions
{
    std::string_view style = "Document";
    bool dimParent = false;
    bool toolbars = true;
    bool menuBar = true;
    bool close = true;
    bool minimize = true;
    bool maximize = true;
    bool resize = true;
    std::uint32_t styles = 0; ///< FileMaker's bit set of the style's defaults
    std::optional<std::string_view> name;
    std::optional<std::string_view> geometry[4]; ///< height, width, top, left
};

// Each style with the options FileMaker gives it by default and the bit set it writes for them (taken from
// FileMaker 22's own copies). Dimming the parent window is the bit 0x100000 and the close box 0x10000.
constexpr std::uint32_t kDimParentBit = 0x100000;
constexpr std::uint32_t kCloseBit = 0x10000;

WindowOptions windowStyleDefaults(std::string_view style)
{
    WindowOptions w;
    if (equalsAsciiLower(style, "card")) {
        w.style = "Card";
        w.dimParent = true;
        w.toolbars = w.menuBar = w.minimize = w.maximize = w.resize = false;
        w.styles = 3222339600u;
    } else if (equalsAsciiLower(style, "dialog")) {
        w.style = "Dialog";
        w.minimize = false;
        w.styles = 3223651844u;
    } else if (equalsAsciiLower(style, "floating")) {
        w.style = "Floating";
        w.styles = 3223783168u;
    } else {
        w.style = "Document"; // also for a style FileMaker does not have
        w.styles = 1076299266u;
    }
    return w;
}

constexpr std::string_view kGeometryKeys[4] = {"height", "width", "top", "left"};
constexpr std::string_view kGeometryElements[4] = {"Height", "Width", "DistanceFromTop", "DistanceFromLeft"};

/// Reads the style (with "close" and "dimParent"), the name and the geometry of a new window.
WindowOptions readWindowOptions(const StepContext& c, std::string_view styleKey, std::string_view nameKey)
{
    WindowOptions w = windowStyleDefaults(c.step.textOr(styleKey, "Document"));
    if (const std::optional<bool> dim = c.step.boolean("dimParent"); dim && *dim != w.dimParent) {
        w.dimParent = *dim;
        w.styles ^= kDimParentBit;
    }
    if (const std::optional<bool> close = c.step.boolean("close"); close && *close != w.close) {
        w.close = *close;
        w.styles ^= kCloseBit;
    }
    w.name = c.step.text(nameKey);
    for (int i = 0; i < 4; ++i) {
        w.geometry[i] = c.step.text(kGeometryKeys[i]);
    }
    return w;
}

void writeWindowGeometry(StepXml& xml, const WindowOptions& w)
{
    if (w.name) {
        xml.calculationIn("Name", *w.name);
    }
    for (int i = 0; i < 4; ++i) {
        if (w.geometry[i]) {
            xml.calculationIn(kGeometryElements[i], *w.geometry[i]);
        }
    }
}

/// The window's styles: FileMaker's own, as read back from its copy ("windowStyles"), or those of the options.
void writeWindowStyles(StepContext& c, const WindowOptions& w)
{
    if (c.step.has("windowStyles")) {
        detail::recordedSettings(c, "windowStyles", "NewWndStyles");
        return;
    }
    StepXml& xml = c.xml;
    auto yesNo = [](bool on) { return on ? std::string_view("Yes") : std::string_view("No"); };
    xml.start("NewWndStyles");
    xml.attribute("DimParentWindow", yesNo(w.dimParent));
    xml.attribute("Toolbars", yesNo(w.toolbars));
    xml.attribute("MenuBar", yesNo(w.menuBar));
    xml.attribute("Style", w.style);
    xml.attribute("Close", yesNo(w.close));
    xml.attribute("Minimize", yesNo(w.minimize));
    xml.attribute("Maximize", yesNo(w.maximize));
    xml.attribute("Resize", yesNo(w.resize));
    xml.attribute("Styles", std::to_string(w.styles));
    xml.endEmpty();
}

/// Where a step's layout comes from: "layout" names it, "layoutNameCalc" and "layoutNumberCalc" are calculations
/// giving its name or number; nothing when the step has none of them.
std::optional<std::string_view> layoutDestination(const StepContext& c)
{
    if (c.step.has("layoutNameCalc")) {
        return "LayoutNameByCalc";
    }
    if (c.step.has("layoutNumberCalc")) {
        return "LayoutNumberByCalc";
    }
    if (c.step.has("layout")) {
        return "SelectedLayout";
    }
    return std::nullopt;
}

/// The layout element of a step that has a layout: its reference, or the calculation giving it.
void writeLayout(StepContext& c)
{
    if (const auto calc =
            c.step.text("layoutNameCalc") ? c.step.text("layoutNameCalc") : c.step.text("layoutNumberCalc")) {
        // Newer copies of FileMaker give a calculated layout an empty reference beside its calculation.
        c.xml.start("Layout");
        if (const std::string_view id = c.xml.markedId("Layout"); !id.empty()) {
            c.xml.attribute("id", id);
            c.xml.attribute("name", "");
        }
        c.xml.endStart();
        c.xml.calculation(*calc);
        c.xml.end("Layout");
    } else if (const auto layout = c.step.text("layout")) {
        c.xml.reference("Layout", *layout, "1");
    } else {
        c.xml.missingReference("Layout");
    }
}

/// The current window, or the window of a name.
void writeWindowTarget(StepXml& xml, std::optional<std::string_view> name)
{
    xml.flag("LimitToWindowsOfCurrentFile", true);
    if (name) {
        xml.choice("Window", "ByName");
        xml.calculationIn("Name", *name);
    } else {
        xml.choice("Window", "Current");
    }
}

/// The entries the block writers write by name, looked up once.
struct NamedSteps
{
    const StepDef& elseIf = *StepRegistry::lookup("Else If");
    const StepDef& otherwise = *StepRegistry::lookup("Else");
    const StepDef& endIf = *StepRegistry::lookup("End If");
    const StepDef& exitLoopIf = *StepRegistry::lookup("Exit Loop If");
    const StepDef& endLoop = *StepRegistry::lookup("End Loop");
};

const NamedSteps& named()
{
    static const NamedSteps steps;
    return steps;
}

constexpr std::string_view kRestoreOff = "<Restore state=\"False\"/>";

/// A condition step: `<Restore state="False"/>` and the condition.
void writeCondition(StepXml& xml, const StepDef& def, std::string_view condition)
{
    xml.open(def);
    xml.raw(kRestoreOff);
    xml.calculation(condition);
    xml.close();
}

} // namespace

// ---- simple families ----

void writers::fixed(StepContext& c)
{
    c.xml.open(c.def);
    c.xml.raw(c.def.markup);
    if (c.def.markup.empty()) {
        c.xml.flagOptions();
    }
    c.xml.close();
}

void writers::toggle(StepContext& c)
{
    const bool on = c.step.booleanOr("on", true);
    const std::optional<std::string_view> calculation =
        c.def.param("calculation") ? c.step.text("calculation") : std::nullopt;
    c.xml.open(c.def);
    c.xml.flag(c.def.optionElement.value_or("Set"), on);
    if (calculation) {
        c.xml.calculation(*calculation); // the text Set Error Logging logs beside each error
    }
    c.xml.close();
}

void writers::menubar(StepContext& c)
{
    const bool on = c.step.booleanOr("on", true);
    c.xml.open(c.def);
    c.xml.flag("Lock", !on);
    c.xml.choice("ShowHide", on ? "Show" : "Hide");
    c.xml.close();
}

void writers::toolbars(StepContext& c)
{
    const bool on = c.step.booleanOr("on", true);
    c.xml.open(c.def);
    c.xml.raw("<IncludeEditRecordToolbar state=\"False\"/><Lock state=\"False\"/>");
    c.xml.choice("ShowHide", on ? "Show" : "Hide");
    c.xml.close();
}

void writers::touchKeyboard(StepContext& c)
{
    const bool on = c.step.booleanOr("on", true);
    c.xml.open(c.def);
    c.xml.choice("ShowHide", on ? "Show" : "Hide");
    c.xml.close();
}

void writers::exitLoopIf(StepContext& c)
{
    const std::string_view calculation = c.step.textOr("calculation", "");
    c.xml.open(c.def);
    c.xml.calculation(calculation);
    c.xml.close();
}

void writers::setVariable(StepContext& c)
{
    // FileMaker leaves out what is not set yet: the value, and on a new step the variable too.
    const auto value = c.step.text("value");
    const std::string_view repetition = c.textOr("repetition");
    const auto variable = c.step.text("variable");
    c.xml.open(c.def);
    detail::calculationIf(c.xml, "Value", value);
    if (value || variable) {
        c.xml.calculationIn("Repetition", repetition);
        c.xml.textElement("Name", variable.value_or(""));
    }
    c.xml.close();
}

void writers::fieldCalculation(StepContext& c)
{
    const std::string_view table = c.step.textOr("table", "");
    const std::string_view field = c.step.textOr("field", "");
    const std::string_view value = c.step.textOr("value", "");
    c.xml.open(c.def);
    c.xml.raw(c.def.markup);
    c.xml.calculation(value);
    c.xml.fieldTarget(field, table, "1");
    c.xml.close();
}

namespace {

/// Where an inserting step puts its result: a field (a bare name is one of "table") or a variable, or, without
/// one, the active field.
void insertTarget(StepContext& c, std::string_view id)
{
    if (const std::optional<std::string_view> target = detail::targetOrField(c)) {
        c.xml.fieldTarget(*target, c.step.textOr("table", ""), id);
    } else {
        c.xml.missingReference("Field");
    }
}

/// Whether the step replaces the field's whole content ("selectAll": a boolean, or its text or number form).
bool selectsAll(const StepContext& c)
{
    const Json* value = c.step.find("selectAll");
    return value != nullptr && detail::isOn(*value, c.step.memberPath("selectAll"));
}

} // namespace

void writers::insertText(StepContext& c)
{
    c.xml.open(c.def);
    c.xml.flag("SelectAll", selectsAll(c));
    const Json* text = c.step.find("text");
    c.xml.textElement("Text", text != nullptr ? TextForm(*text, c.step.memberPath("text")).view() : "");
    insertTarget(c, "0");
    c.xml.close();
}

void writers::insertCalculatedResult(StepContext& c)
{
    c.xml.open(c.def);
    c.xml.flag("SelectAll", selectsAll(c));
    if (const std::optional<std::string_view> value = c.step.text("value")) {
        c.xml.calculation(*value);
    }
    c.xml.textMarker(true); // FileMaker writes it in almost every copy of the step, empty
    insertTarget(c, "1");   // the id the field-setting steps give a field known by name
    c.xml.close();
}

void writers::optionalCalculation(StepContext& c)
{
    const std::optional<std::string_view> calculation = c.step.text("calculation");
    c.xml.open(c.def);
    if (calculation) {
        c.xml.calculation(*calculation);
    }
    c.xml.close();
}

// ---- navigation ----

void writers::goToLayout(StepContext& c)
{
    const std::string_view layout = c.step.textOr("layout", "");
    const std::optional<std::string_view> animation = c.step.text("animation");
    c.xml.open(c.def);
    if (equalsAsciiLower(layout, "original layout")) {
        c.xml.choice("LayoutDestination", "OriginalLayout");
    } else {
        c.xml.choice("LayoutDestination", layoutDestination(c).value_or("SelectedLayout"));
        if (c.step.has("layoutNameCalc") || c.step.has("layoutNumberCalc")) {
            writeLayout(c);
        } else {
            c.xml.reference("Layout", layout, "1");
        }
        if (animation) {
            c.xml.choice("Animation", *animation);
        }
    }
    c.xml.close();
}

void writers::goToRecord(StepContext& c)
{
    const std::string_view target = c.textOr("target");
    const bool exitAfterLast = c.step.isTrue("exitAfterLast");
    const std::optional<std::string_view> calculation = c.step.text("calculation");
    c.xml.open(c.def);
    c.xml.flag("NoInteract", exitAfterLast);
    if (target == "Next" || target == "Previous") {
        c.xml.flag("Exit", exitAfterLast); // FileMaker has the option only for these two
    }
    if (calculation && target == "ByCalculation") {
        // Written without the calculation rules; only the CDATA end marker is split.
        c.xml.choice("RowPageLocation", "ByCalculation");
        c.xml.literalCalculation(*calculation);
    } else {
        c.xml.choice("RowPageLocation", target);
    }
    c.xml.close();
}

void writers::goToField(StepContext& c)
{
    const std::string_view table = c.step.textOr("table", "");
    const std::string_view field = c.step.textOr("field", "");
    c.xml.open(c.def);
    c.xml.flag("SelectAll", false);
    c.xml.fieldTarget(field, table, "1");
    c.xml.close();
}

void writers::goToObject(StepContext& c)
{
    const std::string_view objectName = c.step.textOr("objectName", "");
    const std::string_view repetition = c.textOr("repetition");
    c.xml.open(c.def);
    c.xml.calculationIn("ObjectName", objectName);
    c.xml.calculationIn("Repetition", repetition);
    c.xml.close();
}

void writers::goToPortalRow(StepContext& c)
{
    const std::string_view target = c.textOr("target");
    const bool exitAfterLast = c.step.isTrue("exitAfterLast");
    const std::optional<std::string_view> calculation = c.step.text("calculation");
    c.xml.open(c.def);
    c.xml.flag("NoInteract", true);
    c.xml.flag("SelectAll", false);
    if (target == "Next" || target == "Previous") {
        c.xml.flag("Exit", exitAfterLast);
    }
    c.xml.choice("RowPageLocation", target);
    if (calculation && target == "ByCalculation") {
        c.xml.calculation(*calculation);
    }
    c.xml.close();
}

void writers::goToRelatedRecord(StepContext& c)
{
    const std::string_view table = c.step.textOr("table", "");
    const bool showOnly = c.step.isTrue("showOnly");
    const bool newWindow = c.step.isTrue("newWindow");
    const bool matchAll = c.step.isTrue("matchAllRecords");
    const std::optional<std::string_view> animation = c.step.text("animation");
    const WindowOptions window = readWindowOptions(c, "windowStyle", "windowName");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", showOnly);
    xml.flag("MatchAllRecords", matchAll);
    xml.flag("ShowInNewWindow", newWindow);
    xml.raw(kRestoreOff);
    xml.choice("LayoutDestination", layoutDestination(c).value_or("CurrentLayout"));
    if (newWindow) {
        writeWindowGeometry(xml, window);
    }
    writeWindowStyles(c, window);
    xml.reference("Table", table);
    writeLayout(c);
    if (animation && layoutDestination(c)) {
        xml.choice("Animation", *animation);
    }
    xml.close();
}

void writers::goToListOfRecords(StepContext& c)
{
    const bool newWindow = c.step.isTrue("newWindow");
    const std::optional<std::string_view> records = c.step.text("recordIds");
    const std::optional<std::string_view> animation = c.step.text("animation");
    const WindowOptions window = readWindowOptions(c, "windowStyle", "windowName");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("ShowInNewWindow", newWindow);
    xml.choice("LayoutDestination", layoutDestination(c).value_or("CurrentLayout"));
    if (newWindow) {
        writeWindowGeometry(xml, window);
    }
    if (records) {
        xml.calculationIn("RowList", *records);
    }
    writeWindowStyles(c, window);
    writeLayout(c);
    if (animation && layoutDestination(c)) {
        xml.choice("Animation", *animation);
    }
    xml.close();
}

// ---- windows ----

void writers::newWindow(StepContext& c)
{
    const WindowOptions window = readWindowOptions(c, "style", "name");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.choice("LayoutDestination", layoutDestination(c).value_or("CurrentLayout"));
    writeWindowGeometry(xml, window);
    writeWindowStyles(c, window);
    writeLayout(c);
    xml.close();
}

void writers::windowByName(StepContext& c)
{
    const std::optional<std::string_view> name = c.step.text("name");
    c.xml.open(c.def);
    writeWindowTarget(c.xml, name);
    c.xml.close();
}

void writers::selectWindow(StepContext& c)
{
    std::optional<std::string_view> name = c.step.text("windowName");
    if (!name) {
        name = c.step.text("name");
    }
    c.xml.open(c.def);
    writeWindowTarget(c.xml, name);
    c.xml.close();
}

void writers::setWindowTitle(StepContext& c)
{
    const std::string_view title = c.step.textOr("title", "");
    const std::optional<std::string_view> name = c.step.text("name");
    c.xml.open(c.def);
    writeWindowTarget(c.xml, name);
    c.xml.calculationIn("NewName", title);
    c.xml.close();
}

void writers::moveResizeWindow(StepContext& c)
{
    static constexpr std::pair<std::string_view, std::string_view> edges[] = {
        {"height", "Height"},
        {"width", "Width"},
        {"top", "DistanceFromTop"},
        {"left", "DistanceFromLeft"},
    };
    std::optional<std::string_view> values[4];
    for (int i = 0; i < 4; ++i) {
        values[i] = c.step.text(edges[i].first);
    }
    const std::optional<std::string_view> name = c.step.text("name");
    c.xml.open(c.def);
    writeWindowTarget(c.xml, name);
    for (int i = 0; i < 4; ++i) {
        if (values[i]) {
            c.xml.calculationIn(edges[i].second, *values[i]);
        }
    }
    c.xml.close();
}

void writers::viewAs(StepContext& c)
{
    const std::string_view view = c.textOr("view");
    c.xml.open(c.def);
    c.xml.choice("View", view);
    c.xml.close();
}

// ---- blocks ----

void writers::ifBlock(StepContext& c)
{
    const std::string_view condition = c.textOr("condition");
    const Json* body = c.step.list("steps");
    const Json* branches = c.step.list("elseIf");
    const Json* elseBody = c.step.list("else");
    writeCondition(c.xml, c.def, condition);
    if (c.opensFlatBlock) {
        return;
    }
    c.nested(body, c.step.memberPath("steps"));
    if (branches != nullptr) {
        const JsonPath branchesPath = c.step.memberPath("elseIf");
        for (std::size_t i = 0; i < branches->size(); ++i) {
            const JsonPath branchPath = branchesPath.element(i);
            const JsonObjectView branch((*branches)[i], branchPath, false);
            const std::string_view branchCondition = branch.textOr("condition", c.fallback("condition"));
            const Json* branchBody = branch.list("steps");
            writeCondition(c.xml, named().elseIf, branchCondition);
            c.nested(branchBody, branchPath.member("steps"));
        }
    }
    if (elseBody != nullptr) {
        c.xml.open(named().otherwise);
        c.xml.raw(kRestoreOff);
        c.xml.close();
        c.nested(elseBody, c.step.memberPath("else"));
    }
    c.xml.open(named().endIf);
    c.xml.close();
}

void writers::elseIf(StepContext& c)
{
    // "Else If" standing on its own in a flat list.
    writeCondition(c.xml, c.def, c.textOr("condition"));
}

void writers::loop(StepContext& c)
{
    const Json* body = c.step.list("steps");
    const std::optional<std::string_view> exitCondition = c.step.text("exitCondition");
    c.xml.open(c.def);
    c.xml.raw(kRestoreOff);
    c.xml.choice("FlushType", "Always");
    c.xml.close();
    if (exitCondition) {
        c.xml.open(named().exitLoopIf);
        c.xml.calculation(*exitCondition);
        c.xml.close();
    }
    if (c.opensFlatBlock) {
        return;
    }
    c.nested(body, c.step.memberPath("steps"));
    c.xml.open(named().endLoop);
    c.xml.close();
}

} // namespace sw
