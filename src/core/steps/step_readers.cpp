// Readers of FileMaker's Step elements, one beside each writer: each sets the members its writer reads.

#include "core/steps/step_context.h"
#include "core/steps/step_reading.h"

#include <utility>

namespace sw {

std::optional<std::string> StepReading::textOf(const pugi::xml_node& element)
{
    if (!element) {
        return std::nullopt;
    }
    std::string text;
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text.append(child.value());
        }
    }
    return text;
}

std::optional<std::string> StepReading::calculationIn(const pugi::xml_node& element)
{
    return element ? textOf(element.child("Calculation")) : std::nullopt;
}

std::optional<std::string> StepReading::choice(std::string_view element, std::string_view attribute) const
{
    const pugi::xml_attribute a = step.child(std::string(element).c_str()).attribute(std::string(attribute).c_str());
    return a ? std::optional<std::string>(a.value()) : std::nullopt;
}

std::optional<bool> StepReading::flag(std::string_view element, std::string_view attribute) const
{
    const std::optional<std::string> state = choice(element, attribute);
    if (state == "True") {
        return true;
    }
    if (state == "False") {
        return false;
    }
    return std::nullopt;
}

std::optional<std::string> StepReading::fieldTarget(const pugi::xml_node& field)
{
    if (!field) {
        return std::nullopt;
    }
    if (!field.attribute("name")) {
        return textOf(field);
    }
    return std::string(field.attribute("table").value()) + "::" + field.attribute("name").value();
}

void setIf(Json& step, std::string_view member, const std::optional<std::string>& value)
{
    if (value) {
        step[std::string(member)] = *value;
    }
}

namespace readers {

bool none(const StepReading&, Json&)
{
    return true;
}

bool toggle(const StepReading& r, Json& step)
{
    const std::optional<bool> on = r.flag(r.def.optionElement.value_or("Set"));
    if (!on) {
        return false;
    }
    step["on"] = *on;
    return true;
}

bool showHide(const StepReading& r, Json& step)
{
    const std::optional<std::string> shown = r.choice("ShowHide");
    if (shown == "Show" || shown == "Hide") {
        step["on"] = shown == "Show";
    }
    return true; // "Toggle" is one of FileMaker's options
}

bool calculation(const StepReading& r, Json& step)
{
    setIf(step, "calculation", StepReading::calculationIn(r.step));
    return true;
}

bool condition(const StepReading& r, Json& step)
{
    setIf(step, "condition", StepReading::calculationIn(r.step));
    return true;
}

bool setVariable(const StepReading& r, Json& step)
{
    setIf(step, "variable", StepReading::textOf(r.step.child("Name")));
    setIf(step, "value", StepReading::calculationIn(r.step.child("Value")));
    if (std::optional<std::string> repetition = StepReading::calculationIn(r.step.child("Repetition"));
        repetition && *repetition != "1") {
        step["repetition"] = std::move(*repetition);
    }
    return true;
}

namespace {

/// The step's field as "table" and "field", or a variable as "field".
void tableAndField(const StepReading& r, Json& step)
{
    const pugi::xml_node field = r.step.child("Field");
    if (field.attribute("name")) {
        step["table"] = field.attribute("table").value();
        step["field"] = field.attribute("name").value();
    } else {
        setIf(step, "field", StepReading::textOf(field));
    }
}

} // namespace

bool fieldCalculation(const StepReading& r, Json& step)
{
    tableAndField(r, step);
    setIf(step, "value", StepReading::calculationIn(r.step));
    return true;
}

bool comment(const StepReading& r, Json& step)
{
    setIf(step, "text", StepReading::textOf(r.step.child("Text")));
    return true;
}

bool exitScript(const StepReading& r, Json& step)
{
    setIf(step, "result", StepReading::calculationIn(r.step));
    return true;
}

bool performScript(const StepReading& r, Json& step)
{
    setIf(step, "script", r.choice("Script", "name"));
    setIf(step, "parameter", StepReading::calculationIn(r.step));
    setIf(step, "file", r.choice("FileReference", "name"));
    return true;
}

bool goToLayout(const StepReading& r, Json& step)
{
    if (r.choice("LayoutDestination") == "OriginalLayout") {
        step["layout"] = "original layout";
        return true;
    }
    setIf(step, "layout", r.choice("Layout", "name"));
    setIf(step, "animation", r.choice("Animation"));
    return true;
}

bool goToRow(const StepReading& r, Json& step)
{
    setIf(step, "target", r.choice("RowPageLocation"));
    if (r.flag("Exit") == true) {
        step["exitAfterLast"] = true;
    }
    setIf(step, "calculation", StepReading::calculationIn(r.step));
    return true;
}

bool goToField(const StepReading& r, Json& step)
{
    tableAndField(r, step);
    return true;
}

bool goToObject(const StepReading& r, Json& step)
{
    setIf(step, "objectName", StepReading::calculationIn(r.step.child("ObjectName")));
    if (std::optional<std::string> repetition = StepReading::calculationIn(r.step.child("Repetition"));
        repetition && *repetition != "1") {
        step["repetition"] = std::move(*repetition);
    }
    return true;
}

bool windowTarget(const StepReading& r, Json& step)
{
    if (r.choice("Window") == "ByName") {
        setIf(step, "name", StepReading::calculationIn(r.step.child("Name")));
    }
    return true;
}

bool selectWindow(const StepReading& r, Json& step)
{
    if (r.choice("Window") == "ByName") {
        setIf(step, "windowName", StepReading::calculationIn(r.step.child("Name")));
    }
    return true;
}

bool setWindowTitle(const StepReading& r, Json& step)
{
    windowTarget(r, step);
    setIf(step, "title", StepReading::calculationIn(r.step.child("NewName")));
    return true;
}

bool moveResizeWindow(const StepReading& r, Json& step)
{
    windowTarget(r, step);
    static constexpr std::pair<const char*, const char*> edges[] = {
        {"height", "Height"},
        {"width", "Width"},
        {"top", "DistanceFromTop"},
        {"left", "DistanceFromLeft"},
    };
    for (const auto& [key, element] : edges) {
        setIf(step, key, StepReading::calculationIn(r.step.child(element)));
    }
    return true;
}

bool viewAs(const StepReading& r, Json& step)
{
    setIf(step, "view", r.choice("View"));
    return true;
}

} // namespace readers

StepReadFn readerFor(StepWriteFn write)
{
    static const std::pair<StepWriteFn, StepReadFn> pairs[] = {
        {writers::fixed, readers::none},
        {writers::rules, readers::rules},
        {writers::toggle, readers::toggle},
        {writers::menubar, readers::showHide},
        {writers::toolbars, readers::showHide},
        {writers::touchKeyboard, readers::showHide},
        {writers::exitLoopIf, readers::calculation},
        {writers::optionalCalculation, readers::calculation},
        {writers::setVariable, readers::setVariable},
        {writers::fieldCalculation, readers::fieldCalculation},
        {writers::ifBlock, readers::condition},
        {writers::elseIf, readers::condition},
        {writers::loop, readers::none},
        {writers::comment, readers::comment},
        {writers::exitScript, readers::exitScript},
        {writers::performScript, readers::performScript},
        {writers::goToLayout, readers::goToLayout},
        {writers::goToRecord, readers::goToRow},
        {writers::goToField, readers::goToField},
        {writers::goToObject, readers::goToObject},
        {writers::goToPortalRow, readers::goToRow},
        {writers::windowByName, readers::windowTarget},
        {writers::selectWindow, readers::selectWindow},
        {writers::setWindowTitle, readers::setWindowTitle},
        {writers::moveResizeWindow, readers::moveResizeWindow},
        {writers::viewAs, readers::viewAs},
    };
    for (const auto& [writer, reader] : pairs) {
        if (writer == write) {
            return reader;
        }
    }
    return nullptr;
}

} // namespace sw
