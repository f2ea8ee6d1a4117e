// Writers of the simple families, blocks, navigation and windows.

#include "steps/step_context.h"
#include "text/ascii.h"

namespace sw {

namespace {

/// "Yes"/"No" for a boolean, the text itself for a text; another type fails.
std::string_view yesNoOrText(const JsonObjectView& step, std::string_view key)
{
    const Json* v = step.find(key);
    if (v == nullptr) {
        return "Yes";
    }
    if (v->is_boolean()) {
        return v->get<bool>() ? "Yes" : "No";
    }
    if (v->is_string()) {
        return *step.text(key);
    }
    throwTypeError(step.memberPath(key), "boolean or text", *v);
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
    c.xml.close();
}

void writers::toggle(StepContext& c)
{
    const bool on = c.step.booleanOr("on", true);
    c.xml.open(c.def);
    c.xml.flag(c.def.optionElement.value_or("Set"), on);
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
    const std::string_view value = c.step.textOr("value", "");
    const std::string_view repetition = c.textOr("repetition");
    const std::string_view variable = c.step.textOr("variable", "");
    c.xml.open(c.def);
    c.xml.calculationIn("Value", value);
    c.xml.calculationIn("Repetition", repetition);
    c.xml.textElement("Name", variable);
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
    c.xml.field(table, field, "1");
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
    c.xml.open(c.def);
    if (equalsAsciiLower(layout, "original layout")) {
        c.xml.choice("LayoutDestination", "OriginalLayout");
    } else {
        c.xml.choice("LayoutDestination", "SelectedLayout");
        c.xml.reference("Layout", layout, "1");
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
    c.xml.flag("Exit", exitAfterLast);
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
    c.xml.field(table, field, "1");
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
    c.xml.open(c.def);
    c.xml.flag("NoInteract", true);
    c.xml.flag("SelectAll", false);
    c.xml.choice("RowPageLocation", target);
    c.xml.close();
}

void writers::goToRelatedRecord(StepContext& c)
{
    const std::string_view table = c.step.textOr("table", "");
    const bool showOnly = c.step.isTrue("showOnly");
    const bool newWindow = c.step.isTrue("newWindow");
    const std::string_view windowStyle = c.textOr("windowStyle");
    const std::optional<std::string_view> windowName = c.step.text("windowName");
    const std::optional<std::string_view> layout = c.step.text("layout");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", showOnly);
    xml.flag("MatchAllRecords", false);
    xml.flag("ShowInNewWindow", newWindow);
    if (newWindow) {
        const bool dim = windowStyle == "Card" || windowStyle == "Dialog";
        xml.start("NewWndStyles");
        xml.attribute("DimParentWindow", dim ? "Yes" : "No");
        xml.attribute("Style", windowStyle);
        xml.raw(" Close=\"Yes\" Minimize=\"No\" Maximize=\"No\" Resize=\"No\"");
        xml.endEmpty();
        if (windowName) {
            xml.raw("<WindowName>");
            xml.literalCalculation(*windowName);
            xml.raw("</WindowName>");
        }
    }
    xml.raw(kRestoreOff);
    if (layout) {
        xml.choice("LayoutDestination", "SelectedLayout");
        xml.reference("Layout", *layout, "1");
    }
    xml.reference("Table", table);
    xml.close();
}

// ---- windows ----

void writers::newWindow(StepContext& c)
{
    const std::string_view style = c.textOr("style");
    const std::optional<std::string_view> layout = c.step.text("layout");
    const bool card = style == "Card";
    std::string_view close;
    std::string_view dimParent;
    if (card) {
        close = yesNoOrText(c.step, "close");
        dimParent = yesNoOrText(c.step, "dimParent");
    }
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.choice("LayoutDestination", "SelectedLayout");
    xml.start("NewWndStyles");
    xml.attribute("Style", style);
    if (card) {
        xml.attribute("Close", close);
        xml.attribute("DimParentWindow", dimParent);
    }
    xml.endEmpty();
    if (layout) {
        xml.reference("Layout", *layout, "1");
    }
    xml.close();
}

void writers::selectWindow(StepContext& c)
{
    const std::optional<std::string_view> windowName = c.step.text("windowName");
    c.xml.open(c.def);
    c.xml.flag("LimitToWindowsOfCurrentFile", true);
    if (windowName) {
        c.xml.choice("Window", "ByName");
        c.xml.calculationIn("Name", *windowName);
    } else {
        c.xml.choice("Window", "Current");
    }
    c.xml.close();
}

void writers::setWindowTitle(StepContext& c)
{
    const std::string_view title = c.step.textOr("title", "");
    c.xml.open(c.def);
    c.xml.raw(kCurrentWindowMarkup);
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
    c.xml.open(c.def);
    c.xml.raw(kCurrentWindowMarkup);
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
