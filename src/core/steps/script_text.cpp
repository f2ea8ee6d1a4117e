/*
 * Turns clipboard XML into indented, readable script text, and compares two texts line by line.
 * scriptText loads the snippet and lets a TextWriter append to one shared string: loose steps
 * first, then scripts, folders and custom functions taken from an explicit stack. For a step that
 * is not a comment, parametersOf tries workspaceParameters, then its own named cases, and at last
 * a generic pass over the child elements. unifiedDiff is independent of the XML half: it splits
 * both texts into views, has editScript label the lines as same, removed or added, and groups the
 * changes into hunks with context.
 */
#include "core/steps/script_text.h"

#include "core/steps/fm_xml_reader.h"
#include "core/steps/step_element.h"
#include "core/steps/step_reading.h"

#include <algorithm>
#include <initializer_list>
#include <pugixml.hpp>
#include <vector>

namespace sw {

namespace {

// Missing text and empty text both come back as an empty string, so callers test for emptiness and
// not for presence.
std::string textOf(const pugi::xml_node& element)
{
    return StepReading::textOf(element).value_or(std::string());
}

// A null node has an empty name in pugixml, so this is false for one whenever a real name is asked
// for. The folder loop in scriptText relies on that for its end markers.
bool is(const pugi::xml_node& node, std::string_view name)
{
    return name == node.name();
}

// Curly quotes mark names such as layouts, scripts and tables. Insert Text puts straight quotes
// round its literal text instead.
std::string quoted(std::string_view name)
{
    return "\u201C" + std::string(name) + "\u201D";
}

std::string onOff(bool on)
{
    return on ? "On" : "Off";
}

// True for the exact value "True" and nothing else. A missing element or attribute reads as an
// empty value in pugixml and so counts as off, which lets callers pass step.child(...) without
// checking it first.
bool stateOf(const pugi::xml_node& element)
{
    return std::string_view(element.attribute("state").value()) == "True";
}

/// A field reference as the workspace writes it: Table::Field, with its repetition when it has one.
std::string fieldText(const pugi::xml_node& field)
{
    // Without a name attribute there is no Table::Field to build, so the element's own text stands
    // for the reference.
    if (!field.attribute("name")) {
        return textOf(field);
    }
    std::string text = std::string(field.attribute("table").value()) + "::" + field.attribute("name").value();
    const std::string_view repetition = field.attribute("repetition").value();
    // Repetitions 1 and 0 are left out: Invoices::Total with repetition "3" gives
    // Invoices::Total[3], with "1" just Invoices::Total.
    if (!repetition.empty() && repetition != "1" && repetition != "0") {
        text += "[" + std::string(repetition) + "]";
    }
    return text;
}

/// An element the catalogue does not word: its name, attributes and what it holds, on one line.
std::string summary(const pugi::xml_node& element, int depth = 0)
{
    // Built before the two shortcuts below, which throw it away. For the rest it is the head of
    // the result: an element A with x="1" that holds B with y="2" becomes `A x=1 { B y=2 }`.
    std::string text(element.name());
    for (const pugi::xml_attribute& a : element.attributes()) {
        text += " " + std::string(a.name()) + "=" + a.value();
    }
    if (is(element, "Field")) {
        return "Field " + fieldText(element);
    }
    if (is(element, "Calculation")) {
        return textOf(element);
    }
    std::string inside;
    for (const pugi::xml_node& child : element.children()) {
        // The depth limit bounds the recursion. An element at depth 8 still gets its name,
        // attributes and text, but its child elements are dropped.
        if (child.type() == pugi::node_element && depth < 8) {
            inside += (inside.empty() ? "" : ", ") + summary(child, depth + 1);
        }
    }
    const std::string own = textOf(element);
    // Text made of blanks and line breaks alone is skipped, so an element that was merely laid out
    // over several lines gets no empty braces.
    if (!own.empty() && own.find_first_not_of(" \t\r\n") != std::string::npos) {
        inside += (inside.empty() ? "" : ", ") + own;
    }
    return inside.empty() ? text : text + " { " + inside + " }";
}

/// " ; Animation: …" of a step that animates its change of layout, or nothing.
void animation(const pugi::xml_node& step, std::vector<std::string>& params)
{
    // A step without an Animation element gives an empty value here and adds nothing, the same as
    // "None".
    if (const std::string_view value = step.child("Animation").attribute("value").value();
        !value.empty() && value != "None") {
        params.push_back("Animation: " + std::string(value));
    }
}

/// The layout a step goes to, as the workspace names it.
std::string layoutText(const pugi::xml_node& step)
{
    // The destination is looked at before the Layout element, because the original layout and the
    // two calculated forms are not described by a layout name. A plain name is the last resort,
    // once a missing Layout has been ruled out.
    const std::string_view destination = step.child("LayoutDestination").attribute("value").value();
    const pugi::xml_node layout = step.child("Layout");
    if (destination == "OriginalLayout") {
        return "original layout";
    }
    if (destination == "LayoutNameByCalc") {
        return "Layout Name: " + textOf(layout.child("Calculation"));
    }
    if (destination == "LayoutNumberByCalc") {
        return "Layout Number: " + textOf(layout.child("Calculation"));
    }
    if (destination == "CurrentLayout" || !layout) {
        return "<Current Layout>";
    }
    return quoted(layout.attribute("name").value());
}

/// The find requests a step stores, one parameter each: "Find Records: Invoices::Status: Open, …" or "Omit
/// Records: …", so that a changed request shows in a diff (the workspace itself only says "Restore").
void findRequests(const pugi::xml_node& step, std::vector<std::string>& params)
{
    // Without a Query element the loop does not run and no parameter is added. A row whose
    // operation is anything but "Exclude" counts as a find request.
    for (const pugi::xml_node& row : step.child("Query").children("RequestRow")) {
        std::string text =
            std::string_view(row.attribute("operation").value()) == "Exclude" ? "Omit Records: " : "Find Records: ";
        bool first = true;
        for (const pugi::xml_node& criterion : row.children("Criteria")) {
            text += (first ? "" : ", ") + fieldText(criterion.child("Field")) + ": " + textOf(criterion.child("Text"));
            first = false;
        }
        params.push_back(std::move(text));
    }
}

/// "With dialog: On" or "Off", when the step has FileMaker's NoInteract flag.
void withDialog(const pugi::xml_node& step, std::vector<std::string>& params)
{
    if (const pugi::xml_node noInteract = step.child("NoInteract")) {
        // The flag is stored the other way round: NoInteract "True" means the dialog is off, hence
        // the negation.
        params.push_back("With dialog: " + onOff(!stateOf(noInteract)));
    }
}

/// The workspace's words for the flags of a step that are on, in the order given.
void flagWords(const pugi::xml_node& step,
               std::initializer_list<std::pair<const char*, const char*>> words,
               std::vector<std::string>& params)
{
    // The order comes from the list, not from the XML, so the same flags give the same text
    // wherever their elements stand in the step. An absent element reads as off.
    for (const auto& [element, word] : words) {
        if (stateOf(step.child(element))) {
            params.emplace_back(word);
        }
    }
}

/// The window a step acts on: the current one, or one by name (of the current file only, when it says so).
void windowTarget(const pugi::xml_node& step, std::vector<std::string>& params)
{
    // Any value other than "ByName", a missing Window element included, falls through to the
    // current window.
    if (std::string_view(step.child("Window").attribute("value").value()) == "ByName") {
        params.push_back("Name: " + textOf(step.child("Name").child("Calculation")));
        if (stateOf(step.child("LimitToWindowsOfCurrentFile"))) {
            params.emplace_back("Current file");
        }
    } else {
        params.emplace_back("Current Window");
    }
}

/// The workspace's word for one of FileMaker's values, or the value itself.
std::string_view valueWord(std::string_view value)
{
    // The result views either this static table or the caller's own argument, so it must not
    // outlive the string passed in. The callers here copy it into a std::string at once.
    static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
        {"ResizeToFit", "Resize to Fit"},
        {"PageUp", "Page Up"},
        {"PageDown", "Page Down"},
        {"ToSelection", "To Selection"},
        {"Form", "View as Form"},
        {"List", "View as List"},
        {"Table", "View as Table"},
        {"Min", "Minimum"},
    };
    for (const auto& [from, to] : kWords) {
        if (from == value) {
            return to;
        }
    }
    return value;
}

/// The steps the workspace words in a way of its own: their parameters, or false for the others.
bool workspaceParameters(const pugi::xml_node& step, std::string_view name, std::vector<std::string>& params)
{
    if (name == "Go to Record/Request/Page" || name == "Go to Portal Row") {
        const std::string_view location = step.child("RowPageLocation").attribute("value").value();
        // With a calculation the dialog setting goes before the calculated number. Otherwise the
        // location is written as stored, and a missing one is shown as "First".
        if (location == "ByCalculation") {
            withDialog(step, params);
            params.push_back(textOf(step.child("Calculation")));
        } else {
            // emplace_back is needed because a std::string can be made from a string_view by
            // explicit construction alone; push_back would not compile.
            params.emplace_back(location.empty() ? "First" : location);
        }
        if (name == "Go to Portal Row" && stateOf(step.child("SelectAll"))) {
            // Put in front of what was already added, so a calculated row reads Select, then the
            // dialog setting, then the calculation.
            params.insert(params.begin(), "Select");
        }
        // The exit setting is written for Next and Previous alone, and then with its Off state
        // too, as long as the element exists.
        if ((location == "Next" || location == "Previous") && step.child("Exit")) {
            params.push_back("Exit after last: " + onOff(stateOf(step.child("Exit"))));
        }
        return true;
    }
    if (name == "Go to Layout") {
        params.push_back(layoutText(step));
        animation(step, params);
        return true;
    }
    if (name == "Go to Related Record") {
        // Both flags come first, then the source table and the layout, then the new window and the
        // animation. The text depends on this fixed order, which is not taken from the XML.
        flagWords(
            step,
            {{"Option", "Show only related records"}, {"MatchAllRecords", "Match all records in current found set"}},
            params);
        params.push_back("From table: " + quoted(step.child("Table").attribute("name").value()));
        params.push_back("Using layout: " + layoutText(step));
        if (stateOf(step.child("ShowInNewWindow"))) {
            params.emplace_back("New window");
        }
        animation(step, params);
        return true;
    }
    if (name == "New Window") {
        params.push_back("Style: " + std::string(step.child("NewWndStyles").attribute("Style").value()));
        if (const pugi::xml_node windowName = step.child("Name")) {
            params.push_back("Name: " + textOf(windowName.child("Calculation")));
        }
        params.push_back("Using layout: " + layoutText(step));
        return true;
    }
    if (name == "Go to Field") {
        if (stateOf(step.child("SelectAll"))) {
            params.emplace_back("Select/perform");
        }
        if (const pugi::xml_node field = step.child("Field")) {
            params.push_back(fieldText(field));
        }
        return true;
    }
    if (name == "Enter Browse Mode" || name == "Enter Find Mode" || name == "Enter Preview Mode") {
        params.push_back("Pause: " + onOff(stateOf(step.child("Pause"))));
        // Stored requests are listed for Enter Find Mode alone, and there just when Restore is on.
        // Requests kept in a step whose Restore is off stay out of the text.
        if (name == "Enter Find Mode" && stateOf(step.child("Restore"))) {
            params.emplace_back("Restore");
            findRequests(step, params);
        }
        return true;
    }
    if (name == "Perform Find" || name == "Constrain Found Set" || name == "Extend Found Set") {
        if (stateOf(step.child("Restore"))) {
            params.emplace_back("Restore");
            findRequests(step, params);
        }
        return true;
    }
    if (name == "Show Custom Dialog") {
        if (const pugi::xml_node title = step.child("Title")) {
            params.push_back(textOf(title.child("Calculation")));
        }
        if (const pugi::xml_node message = step.child("Message")) {
            params.push_back(textOf(message.child("Calculation")));
        }
        return true;
    }
    if (name == "Close Window" || name == "Select Window") {
        windowTarget(step, params);
        return true;
    }
    if (name == "Set Window Title") {
        windowTarget(step, params);
        params.push_back("New Title: " + textOf(step.child("NewName").child("Calculation")));
        return true;
    }
    if (name == "Move/Resize Window") {
        windowTarget(step, params);
        // The sequence Height, Width, Top, Left is fixed here. An edge without an element is
        // skipped, so a step that just moves a window shows no size.
        for (const char* edge : {"Height", "Width", "Top", "Left"}) {
            if (const pugi::xml_node value = step.child(edge)) {
                params.push_back(std::string(edge) + ": " + textOf(value.child("Calculation")));
            }
        }
        return true;
    }
    if (name == "Adjust Window" || name == "Scroll Window" || name == "View As") {
        // The three steps share one loop, which writes the value of whichever of these elements
        // the step has, put through valueWord.
        for (const char* element : {"WindowState", "ScrollOperation", "View"}) {
            if (const pugi::xml_node choice = step.child(element)) {
                params.emplace_back(valueWord(choice.attribute("value").value()));
            }
        }
        return true;
    }
    if (name == "Loop") {
        if (const pugi::xml_node flush = step.child("FlushType")) {
            params.push_back("Flush: " + std::string(valueWord(flush.attribute("value").value())));
        }
        return true;
    }
    if (name == "Pause/Resume Script") {
        if (std::string_view(step.child("PauseTime").attribute("value").value()) == "ForDuration") {
            params.push_back("Duration (seconds): " + textOf(step.child("Calculation")));
        } else {
            params.emplace_back("Indefinitely");
        }
        return true;
    }
    if (name == "Go to Object") {
        if (const pugi::xml_node object = step.child("ObjectName")) {
            params.push_back("Object Name: " + textOf(object.child("Calculation")));
        }
        if (const pugi::xml_node repetition = step.child("Repetition")) {
            params.push_back("Repetition: " + textOf(repetition.child("Calculation")));
        }
        return true;
    }
    if (name == "Commit Records/Requests") {
        withDialog(step, params);
        flagWords(step,
                  {{"Option", "Skip data entry validation"}, {"ESSForceCommit", "Override ESS locking conflicts"}},
                  params);
        return true;
    }
    if (name == "Refresh Window") {
        flagWords(
            step, {{"Option", "Flush cached join results"}, {"FlushSQLData", "Flush cached external data"}}, params);
        return true;
    }
    if (name == "Set Error Logging") {
        // On or Off is always written for this step, a missing Option counting as Off. The debug
        // text follows when there is a calculation.
        params.push_back(onOff(stateOf(step.child("Option"))));
        if (const pugi::xml_node calculation = step.child("Calculation")) {
            params.push_back("Custom debug info: " + textOf(calculation));
        }
        return true;
    }
    if (name == "Insert Text" || name == "Insert Calculated Result" || name == "Insert from URL") {
        flagWords(step, {{"SelectAll", "Select"}}, params);
        withDialog(step, params);
        if (const pugi::xml_node field = step.child("Field")) {
            params.push_back("Target: " + fieldText(field));
        }
        if (name == "Insert Text") {
            // The text goes between the quotes unchanged, with quotes and line breaks inside it
            // left alone. TextWriter::lines later splits it over several output lines.
            params.push_back("\"" + textOf(step.child("Text")) + "\"");
            return true;
        }
        if (const pugi::xml_node calculation = step.child("Calculation")) {
            params.push_back(textOf(calculation));
        }
        if (name == "Insert from URL") {
            flagWords(step, {{"VerifySSLCertificates", "Verify SSL Certificates"}}, params);
            if (const pugi::xml_node options = step.child("CURLOptions")) {
                params.push_back("cURL options: " + textOf(options.child("Calculation")));
            }
            // Written after the cURL options and so apart from the certificate flag: flagWords
            // adds its words at the point of the call, and two calls are needed to place the
            // options between them.
            flagWords(step, {{"DontEncodeURL", "Do not automatically encode URL"}}, params);
        }
        return true;
    }
    // No branch adds a parameter and then gets here, so params is unchanged when this returns
    // false. parametersOf depends on it, as it goes on filling the same vector.
    return false;
}

/// The parameters of a step, in the order FileMaker writes them.
std::vector<std::string> parametersOf(const pugi::xml_node& step, std::string_view name)
{
    std::vector<std::string> params;
    // Must run before the generic pass at the end, which would otherwise write these steps a
    // second way from their raw elements.
    if (workspaceParameters(step, name, params)) {
        return params;
    }
    if (name == "Set Variable") {
        std::string variable = textOf(step.child("Name"));
        const std::string repetition = textOf(step.child("Repetition").child("Calculation"));
        // The repetition is compared as text: $list with "2" becomes $list[2], while "1" or
        // nothing leaves the bare name. A calculation that merely works out to 1 is still shown.
        if (!repetition.empty() && repetition != "1") {
            variable += "[" + repetition + "]";
        }
        params.push_back(variable);
        params.push_back("Value: " + textOf(step.child("Value").child("Calculation")));
        return params;
    }
    if (name == "Set Field" || name == "Set Next Serial Value") {
        // The field first, as the workspace shows it, with the repetition a calculation gives.
        std::string field = fieldText(step.child("Field"));
        // Unlike a variable's, this repetition is shown whenever its element exists, "1" included.
        if (const pugi::xml_node repetition = step.child("Repetition")) {
            field += "[" + textOf(repetition.child("Calculation")) + "]";
        }
        params.push_back(field);
        params.push_back(textOf(step.child("Calculation")));
        return params;
    }
    if (name == "Exit Script") {
        if (const pugi::xml_node result = step.child("Calculation")) {
            params.push_back("Text Result: " + textOf(result));
        }
        return params;
    }
    if (name == "Perform Script" || name == "Perform Script on Server") {
        // The presence of Calculated decides between the two forms. The Calculation read further
        // down is a direct child of the step and holds the script parameter, not the script's
        // name.
        if (const pugi::xml_node calculated = step.child("Calculated")) {
            params.push_back("Specified: By name");
            params.push_back(textOf(calculated.child("Calculation")));
        } else {
            params.push_back("Specified: From list");
            const pugi::xml_node script = step.child("Script");
            const pugi::xml_node file = step.child("FileReference");
            // A script that was deleted, or never chosen, has no name.
            const std::string_view scriptName = script.attribute("name").value();
            std::string target = scriptName.empty() ? std::string("<unknown>") : quoted(scriptName);
            // A file reference with an empty name adds nothing, so the target stays the quoted
            // script name alone.
            if (file && *file.attribute("name").value() != '\0') {
                target += " from file: " + quoted(file.attribute("name").value());
            }
            params.push_back(target);
        }
        if (const pugi::xml_node parameter = step.child("Calculation")) {
            params.push_back("Parameter: " + textOf(parameter));
        }
        if (const pugi::xml_node wait = step.child("WaitForCompletion")) {
            params.push_back("Wait for completion: " + onOff(stateOf(wait)));
        }
        return params;
    }
    // Everything else in the order FileMaker writes it.
    const bool toggle = std::distance(step.children().begin(), step.children().end()) == 1 && step.child("Set");
    // The order of the tests matters: known element names come first, then shapes from the
    // plainest to the richest, and summary takes what is left. A child with neither attributes nor
    // content adds nothing.
    for (const pugi::xml_node& child : step.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        // With Set as the step's single child the whole parameter is On or Off. With more
        // children, Set goes through the shape tests below like any other element.
        if (toggle) {
            params.push_back(onOff(stateOf(child)));
        } else if (is(child, "Calculation")) {
            params.push_back(textOf(child));
        } else if (is(child, "Field")) {
            params.push_back(fieldText(child));
        } else if (is(child, "Restore")) {
            // A stored find, sort, import or export: the blocks' Restore is always off.
            if (stateOf(child)) {
                params.emplace_back("Restore");
            }
        } else if (is(child, "Repetition") && step.child("Field")) {
            continue; // shown with its field
        } else if (is(child, "SelectAll")) {
            if (stateOf(child)) {
                params.emplace_back("Select");
            }
        } else if (is(child, "NoInteract")) {
            params.push_back("With dialog: " + onOff(!stateOf(child)));
        } else if (child.attribute("state") && !child.first_child()) {
            if (stateOf(child)) {
                params.emplace_back(child.name());
            }
        } else if (child.attribute("value") && !child.first_child()
                   && std::distance(child.attributes().begin(), child.attributes().end()) == 1) {
            // Exactly one attribute is required, so that further attributes are not lost: an
            // element with a value and something else goes on to the later tests.
            params.push_back(std::string(child.name()) + ": " + child.attribute("value").value());
        } else if (child.attribute("name") && !child.first_child()) {
            params.push_back(quoted(child.attribute("name").value()));
        } else if (child.child("Calculation") && std::distance(child.children().begin(), child.children().end()) == 1
                   && !child.first_attribute()) {
            // For a plain wrapper round one calculation: an element Height holding the calculation
            // 200 becomes "Height: 200". Attributes or a second child rule this form out, since it
            // would hide them.
            params.push_back(std::string(child.name()) + ": " + textOf(child.child("Calculation")));
        } else if (!child.first_attribute() && child.first_child() && child.first_child().type() != pugi::node_element
                   && !child.first_child().next_sibling()) {
            // Reached by an element that holds a single piece of text and has no attributes.
            params.push_back(std::string(child.name()) + ": " + textOf(child));
        } else if (child.first_attribute() || child.first_child()) {
            params.push_back(summary(child));
        }
    }
    return params;
}

// Text and comment nodes do not count. scriptText uses this to mark the end of a folder just when
// another element follows it at the same level.
bool hasElementAfter(pugi::xml_node node)
{
    for (node = node.next_sibling(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            return true;
        }
    }
    return false;
}

// Else and Else If are in this list and in opensBlock too: they step back for their own line and
// indent again for the steps below them. A step that starts or ends a block has to be entered in
// the matching function, or the indentation drifts.
bool closesBlock(std::string_view name)
{
    return name == "Else" || name == "Else If" || name == "End If" || name == "End Loop"
           || name == "Commit Transaction";
}

bool opensBlock(std::string_view name)
{
    return name == "If" || name == "Else" || name == "Else If" || name == "Loop" || name == "Open Transaction";
}

// Collects the output of a whole scriptText call. Calls to steps add to the same string, while the
// indentation starts afresh in each call, so a block left open in one script does not shift the
// next.
class TextWriter
{
public:
    // Public because scriptText writes headings straight into it between calls to steps, and tests
    // it for emptiness to leave out the blank line before the first heading.
    std::string out;

    void steps(const pugi::xml_node& parent)
    {
        int indent = 0;
        for (const pugi::xml_node& step : parent.children("Step")) {
            const std::string_view name = step.attribute("name").value();
            // A pasted part of a script may begin inside a block, so a closing step at the left
            // margin stays there and does not take the indent below zero.
            if (closesBlock(name) && indent > 0) {
                --indent;
            }
            // The width is capped at 64 levels, 256 blanks, but indent itself goes on counting, so
            // closing steps still match their openers in deeper nesting. A step without an enable
            // attribute counts as enabled.
            const std::string prefix = std::string(static_cast<std::size_t>(std::min(indent, 64)) * 4, ' ')
                                       + (std::string_view(step.attribute("enable").value()) == "False" ? "// " : "");
            if (name == "# (comment)") {
                const std::string text = textOf(step.child("Text"));
                // Continuation lines repeat the "# ", so a comment of two lines at indent 1 gives
                // two lines that each begin with four blanks and "# ". An empty comment passes no
                // text and ends as a blank line.
                lines(prefix, text.empty() ? std::string() : "# " + text, prefix + "# ");
            } else {
                const std::vector<std::string> params = parametersOf(step, name);
                std::string text(name);
                if (!params.empty()) {
                    text += " [ ";
                    for (std::size_t i = 0; i < params.size(); ++i) {
                        text += (i == 0 ? "" : " ; ") + params[i];
                    }
                    text += " ]";
                }
                // Further lines go four blanks deeper than the step, behind the "// " if it is
                // disabled, so they are not taken for steps of their own.
                lines(prefix, text, prefix + "    ");
            }
            // Raised after the step is written, so the opener stays at the outer level. Disabled
            // steps change the indent as well.
            if (opensBlock(name)) {
                ++indent;
            }
        }
    }

private:
    /// One step's text: a text of several lines continues under the step after `continued`.
    void lines(const std::string& prefix, std::string text, const std::string& continued)
    {
        // Carriage returns are treated as line breaks, so the loop has to look for '\n' alone. The
        // text is taken by value because it is changed here.
        std::replace(text.begin(), text.end(), '\r', '\n');
        std::size_t from = 0;
        bool first = true;
        while (true) {
            const std::size_t end = text.find('\n', from);
            // On the last line end is npos and the length becomes a huge number, which substr cuts
            // to the rest of the text.
            const std::string_view line = std::string_view(text).substr(from, end - from);
            std::string written = (first ? prefix : continued) + std::string(line);
            // Strips trailing blanks, the prefix's own included: an empty comment inside a block
            // leaves no stray indentation, and a disabled one leaves just "//" after its indent.
            while (!written.empty() && written.back() == ' ') {
                written.pop_back();
            }
            out += written + "\n";
            first = false;
            if (end == std::string::npos) {
                break;
            }
            from = end + 1;
        }
    }
};

} // namespace

// Walks the snippet depth first with a stack instead of recursion. The document has to live until
// the end, since pugixml nodes are handles into it and do not own their data.
std::string scriptText(std::string_view xml)
{
    pugi::xml_document document;
    const pugi::xml_node snippet = detail::loadSnippet(document, xml);
    TextWriter writer;
    // Writes steps that lie directly in the snippet. The loop below meets them again but has no
    // branch for them, so they are not written twice.
    writer.steps(snippet);

    // Scripts and folders, each headed by its name (a folder by its path, and its end marked when more follows it);
    // custom functions by their signature.
    struct Pending
    {
        // A null node marks the end of the folder named by path.
        pugi::xml_node node;
        int depth;
        std::string path; ///< of the folder the node is in
    };

    std::vector<Pending> pending;
    // Pushed from last to first, so that popping from the back gives document order.
    for (pugi::xml_node child = snippet.last_child(); child; child = child.previous_sibling()) {
        pending.push_back({child, 0, {}});
    }
    while (!pending.empty()) {
        // Moved out before anything else is pushed: a push may reallocate the vector and would
        // leave a reference to its last item dangling.
        const Pending item = std::move(pending.back());
        pending.pop_back();
        const pugi::xml_node node = item.node;
        // Top-level nodes have depth 0 and a folder's children one more than the folder, so any
        // node directly inside a folder at depth 32 raises the error.
        if (item.depth > 32) {
            throw FmXmlReadError("folders nested deeper than 32 levels");
        }
        if (is(node, "Group")) {
            const std::string path =
                (item.path.empty() ? "" : item.path + " / ") + std::string(node.attribute("name").value());
            writer.out += (writer.out.empty() ? "" : "\n") + std::string("Folder: ") + path + "\n";
            if (hasElementAfter(node)) {
                // Pushed before the folder's children, so it comes off the stack after all of them
                // and whatever they push in turn. It carries the folder's own path, not that of
                // the folder around it.
                pending.push_back({pugi::xml_node(), item.depth, path}); // its end
            }
            for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
                pending.push_back({child, item.depth + 1, path});
            }
        } else if (!node) {
            writer.out += "\nEnd of folder: " + item.path + "\n";
        } else if (is(node, "Script")) {
            writer.out +=
                (writer.out.empty() ? "" : "\n") + std::string("Script: ") + node.attribute("name").value() + "\n";
            writer.steps(node);
        } else if (is(node, "CustomFunction")) {
            writer.out += (writer.out.empty() ? "" : "\n") + std::string("Function: ") + node.attribute("name").value()
                          + " ( " + node.attribute("parameters").value() + " )\n";
            std::string body = textOf(node.child("Calculation"));
            std::replace(body.begin(), body.end(), '\r', '\n');
            // Adds the closing line break unless the body is empty or already ends in one, so the
            // text that follows starts on a new line.
            writer.out += body + (body.empty() || body.back() == '\n' ? "" : "\n");
        }
    }
    return writer.out;
}

namespace {

// The views point into the given text, which must outlive them. A final line break opens no
// further line: "a\n" and "a" both give one line, "a\n\nb" gives three with an empty one in the
// middle, and an empty text gives none.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// The part an output line plays in the edit: same stands for a line of both sides, removed for one
// of the first alone, added for one of the second alone.
enum class Op : char
{
    same,
    removed,
    added,
};

/// The edit from `a` to `b`: a longest common subsequence between the common head and tail; past a size where the
/// table would grow large, the middle is given as removed and added whole (still a correct diff).
std::vector<std::pair<Op, std::string_view>> editScript(const std::vector<std::string_view>& a,
                                                        const std::vector<std::string_view>& b)
{
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) {
        ++head;
    }
    std::size_t tail = 0;
    // Subtracting head keeps the tail from claiming lines the head already holds. For x against x,
    // x the head takes one line and leaves none in the first text, so tail stays 0 and the result
    // is one same and one added line.
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
        ++tail;
    }
    const std::size_t n = a.size() - head - tail;
    const std::size_t m = b.size() - head - tail;
    std::vector<std::pair<Op, std::string_view>> ops;
    for (std::size_t i = 0; i < head; ++i) {
        ops.emplace_back(Op::same, a[i]);
    }
    // 8,388,608 cells of four bytes make 32 MiB at most. With equally long middles, that allows
    // 2,895 lines on each side, as 2,896 squared is 8,386,816.
    constexpr std::size_t kMaxCells = 8u << 20;
    if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kMaxCells) {
        // lcs[i][j]: the longest common subsequence of a's middle from i and b's middle from j.
        std::vector<std::uint32_t> lcs((n + 1) * (m + 1), 0);
        const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return lcs[i * (m + 1) + j]; };
        // Filled from the end backwards, because a cell needs its neighbours below, to the right
        // and diagonally. The extra row and column stay 0 and stand for an exhausted side.
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = m; j-- > 0;) {
                at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                ops.emplace_back(Op::same, a[head + i]);
                ++i;
                // Equal lines are always paired, which never shortens the common subsequence. For
                // x, y against y, z the walk removes x because at(1, 0) is 1 and at(0, 1) is 0,
                // then keeps y and adds z.
                ++j;
            } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
                ops.emplace_back(Op::added, b[head + j++]);
            } else {
                ops.emplace_back(Op::removed, a[head + i++]);
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            ops.emplace_back(Op::removed, a[head + i]);
        }
        for (std::size_t j = 0; j < m; ++j) {
            ops.emplace_back(Op::added, b[head + j]);
        }
    }
    for (std::size_t i = a.size() - tail; i < a.size(); ++i) {
        ops.emplace_back(Op::same, a[i]);
    }
    // Within a run of changes, removals before additions, as diff(1) writes them.
    for (std::size_t k = 0; k < ops.size();) {
        std::size_t end = k;
        while (end < ops.size() && ops[end].first != Op::same) {
            ++end;
        }
        // The partition has to be stable: removed lines must keep the order of the first text and
        // added lines that of the second.
        std::stable_partition(ops.begin() + static_cast<std::ptrdiff_t>(k),
                              ops.begin() + static_cast<std::ptrdiff_t>(end),
                              [](const auto& op) { return op.first == Op::removed; });
        // On an equal line the run is empty and end equals k, so the index must be moved by hand
        // or the loop would not end.
        k = end == k ? k + 1 : end;
    }
    return ops;
}

// start counts the lines before the hunk, from 0, while the output counts from 1. A start of 4
// gives "5,3" for three lines, "5" for one and "4,0" for none.
std::string range(std::size_t start, std::size_t count)
{
    // A hunk that holds no line of a side names the line before it.
    if (count == 0) {
        return std::to_string(start) + ",0";
    }
    return count == 1 ? std::to_string(start + 1) : std::to_string(start + 1) + "," + std::to_string(count);
}

} // namespace

// Scans the edit once, keeping a line count for each side, and writes a hunk at each change. The
// edit holds views into both arguments, and their text is copied into the result before returning.
std::string unifiedDiff(std::string_view a, std::string_view b, std::string_view nameA, std::string_view nameB)
{
    const std::vector<std::string_view> left = splitLines(a);
    const std::vector<std::string_view> right = splitLines(b);
    const std::vector<std::pair<Op, std::string_view>> ops = editScript(left, right);
    constexpr std::size_t kContext = 3;
    std::string out;
    std::size_t k = 0;
    std::size_t lineA = 0; // lines of each side before ops[k]
    std::size_t lineB = 0;
    while (k < ops.size()) {
        if (ops[k].first == Op::same) {
            ++k;
            ++lineA;
            ++lineB;
            continue;
        }
        // A hunk: up to three lines before the change, the changes, and runs of equal lines shorter than seven.
        const std::size_t back = std::min<std::size_t>(kContext, std::min(lineA, k));
        // The operations stepped back over are all equal lines: they come from the start of the
        // edit or from a gap too long to join two hunks. One number can therefore be taken from
        // both line counts.
        std::size_t start = k - back;
        std::size_t end = k;
        while (end < ops.size()) {
            if (ops[end].first != Op::same) {
                ++end;
                continue;
            }
            std::size_t run = end;
            while (run < ops.size() && ops[run].first == Op::same) {
                ++run;
            }
            // Six equal lines between two changes are kept in one hunk. Seven split it: three
            // close the first hunk, three open the next, and one is left out. A run at the end of
            // the edit has no change after it and is cut to three.
            if (run < ops.size() && run - end <= 2 * kContext) {
                end = run;
                continue;
            }
            end = std::min(end + kContext, run);
            break;
        }
        std::size_t countA = 0;
        std::size_t countB = 0;
        std::string body;
        for (std::size_t i = start; i < end; ++i) {
            const char mark = ops[i].first == Op::same ? ' ' : ops[i].first == Op::removed ? '-' : '+';
            // Equal lines count for both sides, removed ones for the first alone and added ones
            // for the second alone, which gives the two lengths in the hunk's heading.
            countA += ops[i].first != Op::added ? 1 : 0;
            countB += ops[i].first != Op::removed ? 1 : 0;
            body += mark;
            body.append(ops[i].second);
            body += '\n';
        }
        // The heading waits for the first hunk, so an edit without changes returns an empty
        // string.
        if (out.empty()) {
            out = "--- " + std::string(nameA) + "\n+++ " + std::string(nameB) + "\n";
        }
        const std::size_t firstA = lineA - back;
        const std::size_t firstB = lineB - back;
        out += "@@ -" + range(firstA, countA) + " +" + range(firstB, countB) + " @@\n" + body;
        // Both counts move past the hunk, its context included, to stay in step with k. The next
        // hunk's line numbers are worked out from them.
        lineA = firstA + countA;
        lineB = firstB + countB;
        k = end;
    }
    return out;
}

} // namespace sw
