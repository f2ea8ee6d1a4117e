// Writers of the steps with options of their own, and the rule-driven writer.

#include "steps/step_context.h"
#include "text/ascii.h"

#include <utility>

namespace sw {

namespace {

// Turns the options of one script step into FileMaker's XML for that step. A writer reads its
// options from c.step, opens the step, adds child elements in a fixed order and closes it. Steps
// described by a table of rules go through writers::rules, which walks the groups that compile
// arranged and hands present or default values to detail::writeParam; the other writers each build
// one step by hand from shared helpers such as resultTarget and calculationIf. Option texts travel
// as string views, so the JSON or local strings behind them must stay alive until the step is
// closed.
std::string_view translateEnum(std::string_view element, std::string_view value)
{
    // The element is part of the key because the same word can mean different things: "Custom"
    // becomes "Other" under LLMType and is left alone under any other element.
    struct Translation
    {
        std::string_view element;
        std::string_view from;
        std::string_view to;
    };

    // The lookup compares exactly, case included, so each accepted spelling needs a row of its
    // own. No pair of element and spelling occurs twice, so the order of the rows does not matter.
    static constexpr Translation table[] = {
        {"LLMType", "OpenAI", "ChatGPT"},
        {"LLMType", "Custom", "Other"},
        {"DataSourceType", "UTF8", "2"},
        {"DataSourceType", "UTF-8", "2"},
        {"DataSourceType", "utf8", "2"},
        {"DataSourceType", "UTF16", "1"},
        {"DataSourceType", "UTF-16", "1"},
        {"DataSourceType", "utf16", "1"},
        {"DataSourceType", "Bytes", "3"},
        {"DataSourceType", "bytes", "3"},
        {"SaveType", "FoundSet", "BrowsedRecords"},
        {"SaveType", "Found Set", "BrowsedRecords"},
        {"SaveType", "CurrentRecord", "CurrentRecord"},
        {"SaveType", "Current", "CurrentRecord"},
        {"Zoom", "FitToScreen", "Fit"},
        {"Zoom", "FillScreen", "Fill"},
        {"MultiUser", "true", "True"},
        {"MultiUser", "false", "False"},
        {"UseDialPreferences", "true", "True"},
        {"UseDialPreferences", "false", "False"},
    };
    for (const Translation& t : table) {
        if (t.element == element && t.from == value) {
            return t.to;
        }
    }
    // A value without a row passes through unchanged, which lets callers give FileMaker's own name
    // directly: Zoom with "100" stays "100". The returned view then points to the caller's text,
    // otherwise to the static table.
    return value;
}

// Reads an option as on or off without rejecting other types: a JSON boolean counts as it is,
// anything else is on only if its text form is "true". The number 1 is therefore off.
bool isOn(const Json& value, const JsonPath& path)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    // The temporary TextForm lives until the end of this full expression, so its view is still
    // valid while it is compared. Storing the view in a variable first would leave it dangling.
    return equalsAsciiLower(TextForm(value, path).view(), "true");
}

void pathList(StepXml& xml, std::optional<std::string_view> filePath)
{
    // Presence decides, not content: an empty path that was given still gets its element, an
    // absent one writes nothing.
    if (filePath) {
        xml.textElement("UniversalPathList", *filePath);
    }
}

/// The target of a step that writes a result: FileMaker writes `<Text/>` before a variable and a field
/// reference on its own.
void resultTarget(StepXml& xml, std::optional<std::string_view> target, std::string_view bareTable = {})
{
    if (!target) {
        return;
    }
    // The first character alone marks a variable, so "$x" and "$$x" are both caught. The mark has
    // to come before the reference, which is written below for variables and fields alike.
    if (target->starts_with('$')) {
        xml.raw("<Text/>");
    }
    xml.fieldTarget(*target, bareTable);
}

/// The target of a step that takes it either as "target" or as "field" (with "table" for a bare name).
std::optional<std::string_view> targetOrField(const StepContext& c)
{
    // "target" wins when both keys are given. The test is for presence, so even an empty "target"
    // keeps "field" from being used.
    std::optional<std::string_view> target = c.step.text("target");
    return target ? target : c.step.text("field");
}

/// `<FileReference id="0" name="…"/>`: the file a script lives in, by its data source name.
void fileReference(StepXml& xml, std::optional<std::string_view> file)
{
    if (file) {
        xml.reference("FileReference", *file);
    }
}

/// A list of texts (numbers and booleans in their text form), or a single text as a list of one.
std::vector<std::string_view> textList(const StepContext& c, std::string_view key, std::vector<std::string>& owned)
{
    // The returned views point into `owned`, so the caller must pass an empty vector and keep it
    // alive and unchanged for as long as it uses the result. Strings already in it would turn up
    // in the list of an array value.
    std::vector<std::string_view> texts;
    const Json* value = c.step.find(key);
    // A missing key gives an empty list and leaves `owned` untouched; it is not an error.
    if (value == nullptr) {
        return texts;
    }
    const JsonPath path = c.step.memberPath(key);
    if (!value->is_array()) {
        // The text is stored first and viewed afterwards, since a view of the temporary returned
        // by textForm would dangle.
        owned.push_back(textForm(*value, path));
        texts.emplace_back(owned.back());
        return texts;
    }
    // Views are taken in a second loop, once all strings are in place. A short string keeps its
    // characters inside the string object, so a vector that grew after a view was taken would
    // leave that view pointing at freed memory.
    owned.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
        owned.push_back(textForm((*value)[i], path.element(i)));
    }
    for (const std::string& text : owned) {
        texts.emplace_back(text);
    }
    return texts;
}

/// The options every saving step starts with, as FileMaker orders them.
struct SaveOptions
{
    // The order of these fields matters: readSaveOptions fills them by position, and as all four
    // are bool the compiler would not notice two of them swapped.
    bool withDialog;
    bool createFolders;
    bool autoOpen;
    bool createEmail;
};

// The default for creating folders differs by step, so the caller passes it: true for the PDF and
// Excel writers, false for JSONL, record export and field export. The other three options are off
// unless given.
SaveOptions readSaveOptions(const StepContext& c, bool createFoldersDefault)
{
    return SaveOptions{c.step.booleanOr("withDialog", false),
                       c.step.booleanOr("createFolders", createFoldersDefault),
                       c.step.booleanOr("autoOpen", false),
                       c.step.booleanOr("createEmail", false)};
}

/// "CurrentRecord" for the current record, FileMaker's name for the found set otherwise.
std::string_view recordsChoice(std::optional<std::string_view> records, std::string_view foundSet)
{
    // Records that are absent or not recognised fall back to the found set. Its name differs by
    // step, which is why the caller supplies it: "RecordsBeingBrowsed" for PDF and
    // "BrowsedRecords" for Excel.
    if (records && (equalsAsciiLower(*records, "currentrecord") || equalsAsciiLower(*records, "current"))) {
        return "CurrentRecord";
    }
    return foundSet;
}

/// FileMaker's four-letter type of an export format, or empty for a format it does not know.
std::string_view exportDataType(std::string_view format)
{
    struct Format
    {
        std::string_view name;
        std::string_view type;
    };

    // Names are kept in lower case because they are the right-hand side of equalsAsciiLower.
    // Several names may share a type: "tab", "tsv" and "txt" all give "TABS". The blank in "DBF "
    // belongs to the value, as it fills the type up to four characters.
    static constexpr Format formats[] = {
        {"csv", "COMS"},
        {"comma", "COMS"},
        {"tab", "TABS"},
        {"tsv", "TABS"},
        {"txt", "TABS"},
        {"merge", "MRGE"},
        {"mer", "MRGE"},
        {"xlsx", "XLXE"},
        {"excel", "XLXE"},
        {"dbf", "DBF "},
    };
    for (const Format& f : formats) {
        if (equalsAsciiLower(format, f.name)) {
            return f.type;
        }
    }
    // exportRecords takes the empty result as a sign to leave out the whole Profile element, so an
    // unknown format is not reported here.
    return {};
}

// Lets a writer list its optional calculations in output order without a test for each. An
// optional std::string converts to the view parameter as well, and its characters are used just
// during this call.
void calculationIf(StepXml& xml, std::string_view element, std::optional<std::string_view> text)
{
    if (text) {
        xml.calculationIn(element, *text);
    }
}

/// The model parameters of an AI step: "parameters" as given, or a JSON object built from "temperature".
std::optional<std::string> modelParameters(const StepContext& c)
{
    // Parameters given in full win, and "temperature" is then not read at all. The result is an
    // owned string because the text built from the temperature has no storage in the step.
    if (const auto parameters = c.step.text("parameters")) {
        return std::string(*parameters);
    }
    if (const auto temperature = c.step.text("temperature")) {
        // The temperature goes into the formula without quotes, as the number argument: "0.2"
        // gives JSONSetElement ( "{}" ; "temperature" ; 0.2 ; JSONNumber ).
        return "JSONSetElement ( \"{}\" ; \"temperature\" ; " + std::string(*temperature) + " ; JSONNumber )";
    }
    return std::nullopt;
}

/// FileMaker's sort type for an order as people write it ("asc", "descending", "custom", …).
std::string_view sortType(std::string_view order)
{
    // Maps several spellings to three fixed results, which callers compare exactly, as in type ==
    // "Custom". An order that is not recognised, or is empty, ends as "Ascending" rather than as
    // an error.
    if (equalsAsciiLower(order, "descending") || equalsAsciiLower(order, "desc")
        || equalsAsciiLower(order, "sortdescending")) {
        return "Descending";
    }
    if (equalsAsciiLower(order, "custom") || equalsAsciiLower(order, "valuelist")
        || equalsAsciiLower(order, "sortvaluelist")) {
        return "Custom";
    }
    return "Ascending";
}

/// A mapping's rules arranged once: groups in the order of their first appearance (the top level is the group
/// without a name), each with its rules and the top-level enumeration rule that becomes its attribute.
struct CompiledGroup
{
    std::string_view name;
    // These pointers lead into the params of the step's definition and are not owned, so the
    // definitions must stay where they are for as long as the groups are used.
    std::vector<const ParamSpec*> rules;
    const ParamSpec* attribute = nullptr;
};

// Works in two passes, because a top-level enumeration can be recognised as a group's attribute
// only when all group names are known. Rules of kind none are dropped in both passes and write
// nothing.
std::vector<CompiledGroup> compile(const StepDef& def)
{
    std::vector<CompiledGroup> groups;
    // The returned reference is good only until another group is added, since push_back may move
    // the elements. Both uses below finish with it at once.
    auto groupOf = [&](std::string_view name) -> CompiledGroup& {
        for (CompiledGroup& g : groups) {
            if (g.name == name) {
                return g;
            }
        }
        groups.push_back(CompiledGroup{name, {}, nullptr});
        return groups.back();
    };
    // Creates the groups before any rule is placed, so an enumeration rule listed ahead of the
    // group it names still finds it. This pass also fixes the output order: rules in the order top
    // level, group G, top level write both top-level rules first and then G.
    for (const ParamSpec& rule : def.params) {
        if (rule.kind != ParamKind::none) {
            groupOf(rule.group);
        }
    }
    for (const ParamSpec& rule : def.params) {
        if (rule.kind == ParamKind::none) {
            continue;
        }
        // Just a top-level enumeration can become an attribute, and only if its element equals the
        // name of a group. Without such a group it is placed as an ordinary element below.
        if (rule.group.empty() && rule.kind == ParamKind::enumeration) {
            bool namesGroup = false;
            for (CompiledGroup& g : groups) {
                if (!g.name.empty() && g.name == rule.element) {
                    // If several enumerations name the same group, the last one in the rule list
                    // is kept as its attribute.
                    g.attribute = &rule;
                    namesGroup = true;
                }
            }
            if (namesGroup) {
                continue; // written as the group's attribute, never as an element of its own
            }
        }
        // Rules keep their listed order within a group, and that order becomes the order of the
        // elements in the XML.
        groupOf(rule.group).rules.push_back(&rule);
    }
    return groups;
}

// The groups of all steps are worked out on the first call and reused after that. Initialising a
// function-local static is thread-safe in C++, so concurrent first calls build the table once.
const std::vector<CompiledGroup>& compiled(const StepDef& def)
{
    static const std::vector<std::vector<CompiledGroup>> all = [] {
        std::vector<std::vector<CompiledGroup>> built;
        for (const StepDef& d : StepRegistry::all()) {
            built.push_back(compile(d));
        }
        return built;
    }();
    // The index must be the step's position in StepRegistry::all(), because the table was filled
    // in that order. The access is unchecked, so an index beyond the table would be undefined
    // behaviour.
    return all[def.index];
}

} // namespace

// Writes one option in the form its rule asks for. The caller decides whether there is a value at
// all, and bareTable is used by field rules alone.
void detail::writeParam(
    StepXml& xml, const ParamSpec& rule, const Json& value, const JsonPath& path, std::string_view bareTable)
{
    switch (rule.kind) {
    case ParamKind::none:
        return;
    case ParamKind::boolean: {
        bool on = isOn(value, path);
        // Serves elements that state the opposite of the option: with invert set, a value of true
        // is written as off.
        if (rule.invert) {
            on = !on;
        }
        // A rule without an attribute name of its own gets "state" for a flag, while an
        // enumeration gets "value".
        xml.flag(rule.element, on, rule.attribute.empty() ? "state" : rule.attribute);
        return;
    }
    case ParamKind::enumeration: {
        // The form is a named local so that its view stays valid through the call that writes it.
        // The cases below do the same for this reason.
        const TextForm text(value, path);
        xml.choice(
            rule.element, translateEnum(rule.element, text.view()), rule.attribute.empty() ? "value" : rule.attribute);
        return;
    }
    case ParamKind::calculation: {
        const TextForm text(value, path);
        // This kind writes the step's plain calculation and ignores the rule's element name; a
        // calculation that needs a wrapping element uses namedCalc.
        xml.calculation(text.view());
        return;
    }
    case ParamKind::namedCalc: {
        const TextForm text(value, path);
        // calcElement, when set, replaces element as the name of the wrapping element.
        xml.calculationIn(rule.calcElement.empty() ? rule.element : rule.calcElement, text.view());
        return;
    }
    case ParamKind::text: {
        const TextForm text(value, path);
        xml.textElement(rule.element, text.view());
        return;
    }
    case ParamKind::field: {
        const TextForm form(value, path);
        // Goes through resultTarget, so a field rule also accepts a variable and then gets the
        // <Text/> mark in front of it.
        resultTarget(xml, form.view(), bareTable);
        return;
    }
    case ParamKind::script: {
        const TextForm text(value, path);
        xml.reference("Script", text.view());
        return;
    }
    case ParamKind::reference: {
        const TextForm text(value, path);
        xml.reference(rule.element, text.view());
        return;
    }
    // The presence of the element is the value, so an option that is off writes nothing. That also
    // lets a group with nothing but such options be dropped by writers::rules.
    case ParamKind::flagElement:
        if (isOn(value, path)) {
            xml.start(rule.element);
            xml.endEmpty();
        }
        return;
    }
}

void writers::rules(StepContext& c)
{
    // Field rules take a bare field name as a field of the step's table occurrence.
    std::string_view table;
    // A "table" that is not a string is passed over here, and bare field names then go out with an
    // empty table name.
    if (const Json* t = c.step.find("table"); t != nullptr && t->is_string()) {
        table = t->get_ref<const std::string&>();
        // The name is taken straight from the JSON by reference, so it is checked here before it
        // can reach the XML.
        checkWritableText(table, c.step.memberPath("table"));
    }

    StepXml& xml = c.xml;
    xml.open(c.def);
    for (const CompiledGroup& group : compiled(c.def)) {
        // Remembers where the group begins, so that its start tag can be taken back if nothing
        // follows it.
        const std::size_t groupStart = xml.size();
        bool hasAttribute = false;
        if (!group.name.empty()) {
            xml.start(group.name);
            if (group.attribute != nullptr) {
                // The attribute has to be written before endStart closes the start tag, which is
                // why it is handled here and not with the group's other rules. Without a value the
                // group simply has no attribute.
                if (const Json* value = c.step.find(group.attribute->key)) {
                    const TextForm text(*value, c.step.memberPath(group.attribute->key));
                    xml.attribute(group.attribute->attribute.empty() ? "value" : group.attribute->attribute,
                                  translateEnum(group.attribute->element, text.view()));
                    hasAttribute = true;
                }
            }
            xml.endStart();
        }
        // Taken after the start tag, so any growth beyond this point means that a rule has written
        // something.
        const std::size_t piecesStart = xml.size();
        for (const ParamSpec* rule : group.rules) {
            const Json* value = c.step.find(rule->key);
            // FileMaker writes some options in every copy of a step: an absent one takes its default.
            Json fallback;
            // The default stands in for a missing key only, and a rule without a default writes
            // nothing. The default then takes the same path as a given value, so for a flag it is
            // on when its text is "true".
            if (value == nullptr && !rule->fallback.empty()) {
                fallback = rule->fallback;
                value = &fallback;
            }
            if (value != nullptr) {
                detail::writeParam(xml,
                                   *rule,
                                   *value,
                                   c.step.memberPath(rule->key),
                                   rule->kind == ParamKind::field ? table : std::string_view{});
            }
        }
        if (!group.name.empty()) {
            // An attribute alone is reason enough to keep the group. A group whose only rule is a
            // flag element that is off has the same size as at piecesStart, so it is cut back to
            // groupStart and leaves no trace.
            if (xml.size() == piecesStart && !hasAttribute) {
                xml.truncate(groupStart); // a named group with nothing in it is left out
            } else {
                xml.end(group.name);
            }
        }
    }
    xml.close();
}

// ---- scripts ----

void writers::comment(StepContext& c)
{
    // A comment without text still writes its Text element, with nothing in it.
    const std::string_view comment = c.step.textOr("text", "");
    c.xml.open(c.def);
    c.xml.textElement("Text", comment);
    c.xml.close();
}

void writers::exitScript(StepContext& c)
{
    const auto result = c.step.text("result");
    c.xml.open(c.def);
    // A given result writes a calculation even if its text is empty, whereas a missing one leaves
    // the step without that element.
    if (result) {
        c.xml.calculation(*result);
    }
    c.xml.close();
}

void writers::performScript(StepContext& c)
{
    // A missing script name becomes an empty one, and the Script reference below is written all
    // the same, after the optional file and parameter.
    const std::string_view name = c.step.textOr("script", "");
    const auto parameter = c.step.text("parameter");
    const auto file = c.step.text("file");
    c.xml.open(c.def);
    fileReference(c.xml, file);
    if (parameter) {
        c.xml.calculation(*parameter);
    }
    c.xml.reference("Script", name);
    c.xml.close();
}

void writers::performScriptOnServer(StepContext& c)
{
    const std::string_view name = c.step.textOr("script", "");
    const auto parameter = c.step.text("parameter");
    // Waiting is the default, so a step that must not wait has to say so with false. The flag is
    // written in both cases.
    const bool wait = c.step.booleanOr("waitForCompletion", true);
    const auto file = c.step.text("file");
    c.xml.open(c.def);
    c.xml.flag("WaitForCompletion", wait);
    fileReference(c.xml, file);
    if (parameter) {
        c.xml.calculation(*parameter);
    }
    c.xml.reference("Script", name);
    c.xml.close();
}

void writers::performScriptOnServerWithCallback(StepContext& c)
{
    const std::string_view name = c.step.textOr("script", "");
    const auto parameter = c.step.text("parameter");
    const auto file = c.step.text("file");
    const auto callback = c.step.text("callbackScript");
    const auto callbackParameter = c.step.text("callbackParameter");
    const auto callbackFile = c.step.text("callbackFile");
    // c.textOr is called with the key alone, unlike c.step.textOr, so the default for an absent
    // state is not chosen in this writer.
    const std::string_view state = c.textOr("callbackState");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.choice("CallbackScriptState", state);
    fileReference(xml, file);
    if (parameter) {
        xml.calculation(*parameter);
    }
    xml.reference("Script", name);
    // The callback's own file and parameter count only when a callback script is named; otherwise
    // they are read but not written, and an empty element takes their place.
    if (callback) {
        xml.raw("<CallbackScript>");
        fileReference(xml, callbackFile);
        // Inside CallbackScript the elements carry other names than for the main script:
        // ScriptName instead of Script, and ScriptParameter around the calculation.
        xml.reference("ScriptName", *callback);
        if (callbackParameter) {
            xml.calculationIn("ScriptParameter", *callbackParameter);
        }
        xml.raw("</CallbackScript>");
    } else {
        xml.raw("<CallbackScript/>");
    }
    xml.close();
}

void writers::pauseResumeScript(StepContext& c)
{
    const auto duration = c.step.text("duration");
    c.xml.open(c.def);
    // The presence of a duration picks the mode: "5" writes ForDuration followed by the
    // calculation 5, and no duration writes Indefinitely without a calculation.
    if (duration) {
        c.xml.choice("PauseTime", "ForDuration");
        c.xml.calculation(*duration);
    } else {
        c.xml.choice("PauseTime", "Indefinitely");
    }
    c.xml.close();
}

void writers::installOnTimerScript(StepContext& c)
{
    const std::string_view name = c.step.textOr("script", "");
    const auto interval = c.step.text("interval");
    const auto parameter = c.step.text("parameter");
    c.xml.open(c.def);
    // The interval is wrapped in an element of its own, which keeps it apart from the script
    // parameter, written below as a plain calculation.
    if (interval) {
        c.xml.calculationIn("Interval", *interval);
    }
    if (parameter) {
        c.xml.calculation(*parameter);
    }
    c.xml.reference("Script", name);
    c.xml.close();
}

void writers::showCustomDialog(StepContext& c)
{
    const std::string_view title = c.step.textOr("title", "");
    const auto message = c.step.text("message");
    const std::string_view button1 = c.textOr("button1");
    const auto button2 = c.step.text("button2");
    const auto button3 = c.step.text("button3");
    const Json* fields = c.step.list("fields");

    // Read and check the input fields before anything is written.
    struct InputField
    {
        std::string_view field;
        std::optional<std::string_view> label;
        bool password = false;
    };

    std::vector<InputField> inputs;
    if (fields != nullptr) {
        const JsonPath fieldsPath = c.step.memberPath("fields");
        // Three fields is the limit of the dialog, so later entries are ignored and not even
        // checked: of five entries, those at index 0, 1 and 2 are read.
        for (std::size_t i = 0; i < fields->size() && i < 3; ++i) {
            const JsonObjectView input((*fields)[i], fieldsPath.element(i), false);
            inputs.push_back({input.textOr("field", ""), input.text("label"), input.isTrue("password")});
        }
    }

    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.calculationIn("Title", title);
    if (message) {
        xml.calculationIn("Message", *message);
    }
    // The first button is written in every case and is the one that commits; the other two have
    // CommitState False.
    xml.raw("<Buttons><Button CommitState=\"True\">");
    xml.calculation(button1);
    xml.raw("</Button>");
    // Both places are filled even when a button is absent, so that the position stays meaningful:
    // with just button1 and button3 given, an empty second button keeps button3 third.
    for (const auto& button : {button2, button3}) {
        if (button) {
            xml.raw("<Button CommitState=\"False\">");
            xml.calculation(*button);
            xml.raw("</Button>");
        } else {
            xml.raw("<Button CommitState=\"False\"/>");
        }
    }
    xml.raw("</Buttons>");
    // An empty list counts as no list, so the dialog gets no InputFields element at all.
    if (fields != nullptr && !fields->empty()) {
        xml.raw("<InputFields>");
        for (std::size_t i = 0; i < 3; ++i) {
            // Once there is any input field, the element holds exactly three: a single given field
            // is followed by two blank placeholders.
            if (i >= inputs.size()) {
                xml.raw(
                    "<InputField UsePasswordCharacter=\"False\"><Field table=\"\" id=\"0\" name=\"\"/></InputField>");
                continue;
            }
            const InputField& input = inputs[i];
            xml.start("InputField");
            xml.attribute("UsePasswordCharacter", input.password ? "True" : "False");
            xml.endStart();
            // A target is written only if it is a variable or names its table, such as "$name" or
            // "People::Name". A bare "Name" has no table to go with, so its slot gets an empty
            // field reference but keeps its label and password setting.
            if (input.field.starts_with('$') || splitFieldRef(input.field).qualified) {
                xml.fieldTarget(input.field);
            } else {
                xml.field("", "");
            }
            if (input.label) {
                xml.calculationIn("Label", *input.label);
            }
            xml.end("InputField");
        }
        xml.raw("</InputFields>");
    }
    xml.close();
}

void writers::openUrl(StepContext& c)
{
    const std::string_view url = c.step.textOr("url", "");
    const bool withDialog = c.step.booleanOr("withDialog", false);
    c.xml.open(c.def);
    // NoInteract is the opposite of the option: withDialog false, the default, writes it as on.
    // The other writers with a dialog option turn it round in the same way.
    c.xml.flag("NoInteract", !withDialog);
    c.xml.flag("Option", true);
    c.xml.calculation(url);
    c.xml.close();
}

void writers::insertFromUrl(StepContext& c)
{
    const std::string_view url = c.step.textOr("url", "");
    // The result may go to a variable or a field; "table" serves a field given by its bare name.
    const auto target = targetOrField(c);
    const std::string_view table = c.step.textOr("table", "");
    const auto curlOptions = c.step.text("curlOptions");
    // Certificates are checked unless the step turns this off. The default is set per step:
    // convertFile, for example, starts from false.
    const bool verify = c.step.booleanOr("verifySSL", true);
    StepXml& xml = c.xml;
    xml.open(c.def);
    // These three settings are fixed for the step and cannot be changed through its options.
    xml.raw("<NoInteract state=\"True\"/><DontEncodeURL state=\"False\"/><SelectAll state=\"True\"/>");
    xml.flag("VerifySSLCertificates", verify);
    if (curlOptions) {
        xml.calculationIn("CURLOptions", *curlOptions);
    }
    xml.calculation(url);
    resultTarget(xml, target, table);
    xml.close();
}

void writers::sendMail(StepContext& c)
{
    // Pairs the option's key with the name of its element. The order here is the order in the XML.
    static constexpr std::pair<std::string_view, std::string_view> recipients[] = {
        {"to", "To"}, {"cc", "Cc"}, {"bcc", "Bcc"}};
    // Slot i belongs to recipients[i], and both loops run to 3, so a further kind of recipient
    // needs this size and both limits changed along with the table.
    std::optional<std::string_view> addresses[3];
    for (int i = 0; i < 3; ++i) {
        addresses[i] = c.step.text(recipients[i].first);
    }
    const auto subject = c.step.text("subject");
    const auto body = c.step.text("body");
    const auto attachments = c.step.text("attachments");
    // Mail shows its dialog by default, unlike the other writers here with this option. Sending
    // without one needs withDialog set to false.
    const bool withDialog = c.step.booleanOr("withDialog", true);
    const bool viaSmtp = c.step.booleanOr("viaSmtp", false);
    const bool oneEmailPerRecord = c.step.booleanOr("oneEmailPerRecord", false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    if (attachments) {
        xml.raw("<Attachment>");
        xml.textElement("UniversalPathList", *attachments);
        xml.raw("</Attachment>");
    }
    for (int i = 0; i < 3; ++i) {
        // A recipient kind that was not given leaves no element behind, so a mail with just "to"
        // has neither Cc nor Bcc.
        if (addresses[i]) {
            xml.start(recipients[i].second);
            xml.attribute("UseFoundSet", "False");
            xml.endStart();
            xml.calculation(*addresses[i]);
            xml.end(recipients[i].second);
        }
    }
    if (subject) {
        xml.calculationIn("Subject", *subject);
    }
    if (body) {
        xml.calculationIn("Message", *body);
    }
    xml.flag("MultipleEmails", oneEmailPerRecord);
    xml.flag("SendViaSMTP", viaSmtp);
    // These settings are constants and do not depend on viaSmtp, which shows up only in the flag
    // above.
    xml.raw("<SendViaOAuthAuthentication state=\"False\"/><SMTPEncryptionType type=\"SMTPEncryptionNone\"/>"
            "<SMTPAuthenticationType type=\"SMTPAuthenticationNone\"/><OAuthProvider type=\"OAuthProviderGoogle\"/>");
    xml.close();
}

void writers::triggerClarisConnectFlow(StepContext& c)
{
    const std::string_view flow = c.step.textOr("flow", "");
    const auto json = c.step.text("jsonData");
    const auto url = c.step.text("url");
    const auto apiKey = c.step.text("apiKey");
    const auto target = c.step.text("target");
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const bool verify = c.step.booleanOr("verifySSL", false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    xml.flag("DontEncodeURL", false);
    xml.flag("SelectAll", false);
    xml.flag("VerifySSLCertificates", verify);
    xml.textElement("Flow", flow);
    if (apiKey) {
        xml.calculationIn("Auth", *apiKey);
    }
    // Written even without data, as an empty calculation, whereas the key, the address and the
    // target are left out when absent.
    xml.calculationIn("JSONData", json.value_or(""));
    if (url) {
        xml.calculation(*url);
    }
    // The flow's name is written twice, in Flow and again in Text. As Text is already present, the
    // target below is written directly and not through resultTarget, which would add another
    // <Text/> before a variable.
    xml.textElement("Text", flow);
    if (target) {
        xml.fieldTarget(*target);
    }
    xml.close();
}

void writers::saveRecordsAsJsonl(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    const auto table = c.step.text("table");
    const bool fineTune = c.step.booleanOr("fineTuneFormat", false);
    const auto system = c.step.text("systemPrompt");
    const auto user = c.step.text("userPrompt");
    const auto assistant = c.step.text("assistantPrompt");
    const SaveOptions options = readSaveOptions(c, false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", false);
    xml.flag("CreateDirectories", options.createFolders);
    xml.flag("FineTuneFormat", fineTune);
    xml.flag("AutoOpen", options.autoOpen);
    xml.flag("CreateEmail", options.createEmail);
    pathList(xml, filePath);
    if (table) {
        xml.reference("Table", *table);
    }
    // One prompt is enough for the long form, in which the missing ones are left out. With none of
    // the three the element is written empty.
    if (!system && !user && !assistant) {
        xml.raw("<SaveAsJSONL/>");
    } else {
        xml.raw("<SaveAsJSONL>");
        calculationIf(xml, "SystemPrompt", system);
        calculationIf(xml, "UserPrompt", user);
        calculationIf(xml, "AssistantPrompt", assistant);
        xml.raw("</SaveAsJSONL>");
    }
    xml.close();
}

void writers::setFieldByName(StepContext& c)
{
    const std::string_view target = c.step.textOr("fieldNameCalc", "");
    const std::string_view value = c.step.textOr("value", "");
    c.xml.open(c.def);
    // The value comes before the name of the target. Both calculations are written even when their
    // options are absent, then with empty text.
    c.xml.calculationIn("Result", value);
    c.xml.calculationIn("TargetName", target);
    c.xml.close();
}

void writers::performJavaScriptInWebViewer(StepContext& c)
{
    const auto objectName = c.step.text("objectName");
    const auto functionName = c.step.text("functionName");
    // Backs the views in `parameters`, so it has to live in this function until the last of them
    // is written.
    std::vector<std::string> owned;
    const std::vector<std::string_view> parameters = textList(c, "parameters", owned);
    c.xml.open(c.def);
    if (objectName) {
        c.xml.calculationIn("ObjectName", *objectName);
    }
    if (functionName) {
        c.xml.calculationIn("FunctionName", *functionName);
    }
    c.xml.start("Parameters");
    // Count must equal the number of P elements that follow, so both come from the same list. A
    // single text instead of a list gives a Count of 1 and one P.
    c.xml.attribute("Count", std::to_string(parameters.size()));
    if (parameters.empty()) {
        c.xml.endEmpty();
    } else {
        c.xml.endStart();
        for (std::string_view parameter : parameters) {
            c.xml.calculationIn("P", parameter);
        }
        c.xml.end("Parameters");
    }
    c.xml.close();
}

// ---- fields and records ----

namespace {

/// `<UniversalPathList type="Embedded|Reference">path</UniversalPathList>`: the file a container step inserts,
/// from "filePath" (or a "calculation" giving it).
void containerSource(const StepContext& c)
{
    // The file path wins over the calculation when both are given. The function reads its own
    // options, and it must be called between open and close of the step since it writes into it.
    std::optional<std::string_view> path = c.step.text("filePath");
    if (!path) {
        path = c.step.text("calculation");
    }
    const bool reference = c.step.booleanOr("storeReference", false);
    c.xml.start("UniversalPathList");
    // The file is embedded unless storing a reference is asked for. The type is written even when
    // there is no path and the element is closed empty.
    c.xml.attribute("type", reference ? "Reference" : "Embedded");
    if (path) {
        c.xml.endStart();
        c.xml.characters(*path);
        c.xml.end("UniversalPathList");
    } else {
        c.xml.endEmpty();
    }
}

} // namespace

void writers::insertFromPath(StepContext& c)
{
    c.xml.open(c.def);
    containerSource(c);
    c.xml.close();
}

void writers::insertFile(StepContext& c)
{
    const auto target = targetOrField(c);
    const std::string_view table = c.step.textOr("table", "");
    const auto title = c.step.text("dialogTitle");
    // A title by itself switches the dialog on, even if withDialog is false, because the title is
    // part of the dialog's options.
    const bool dialog = title.has_value() || c.step.booleanOr("withDialog", false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    // The source file comes before the target, and the dialog options come last.
    containerSource(c);
    resultTarget(xml, target, table);
    xml.start("DialogOptions");
    xml.attribute("asFile", "True");
    xml.attribute("enable", dialog ? "True" : "False");
    xml.endStart();
    if (title) {
        xml.calculationIn("Title", *title);
    }
    // This text also closes the DialogOptions element started above, so there is no call to end
    // for it. The title has to be written before it.
    xml.raw("<Storage type=\"UserChoice\"/><Compress type=\"UserChoice\"/><FilterList/></DialogOptions>");
    xml.close();
}

void writers::convertFile(StepContext& c)
{
    std::optional<std::string_view> path = c.step.text("filePath");
    if (!path) {
        path = c.step.text("calculation");
    }
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const bool verify = c.step.booleanOr("verifySSL", false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    xml.flag("Option", true);
    xml.flag("SkipIndexes", false);
    xml.flag("VerifySSLCertificates", verify);
    // The source type and the path go together: without a path neither is written, while the
    // import options below still are.
    if (path) {
        xml.choice("DataSourceType", "File");
        pathList(xml, path);
    }
    // The import settings and the target field are a fixed template; no option of the step changes
    // them.
    xml.raw("<ImportOptions TargetTableName=\"Table\" CharacterSet=\"Macintosh\" PreserveContainer=\"False\" "
            "MatchFieldNames=\"False\" AutoEnter=\"False\" SplitRepetitions=\"False\" method=\"Add\"/>"
            "<TargetFields>Table<Field FieldOptions=\"0\" map=\"Import\" id=\"0\" name=\"\"/></TargetFields>");
    xml.close();
}

void writers::replaceFieldContents(StepContext& c)
{
    const std::string_view table = c.step.textOr("table", "");
    const auto field = c.step.text("field");
    const auto calculation = c.step.text("calculation");
    const auto serialNumbers = c.step.text("serialNumbers"); // the initial value; the increment is 1
    const bool withDialog = c.step.booleanOr("withDialog", false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    xml.flag("Restore", false);
    // The first source that is present decides: a calculation, then serial numbers, then the
    // current contents. If both a calculation and serial numbers are given, the serial numbers are
    // ignored.
    if (calculation) {
        xml.choice("With", "Calculation");
        xml.calculation(*calculation);
        xml.raw("<SerialNumbers PerformAutoEnter=\"False\" UpdateEntryOptions=\"False\" UseEntryOptions=\"True\"/>");
    } else if (serialNumbers) {
        xml.choice("With", "SerialNumbers");
        // The start tag is put together from three pieces: this text stops inside the tag,
        // InitialValue is added as an attribute, and the next text closes it. Nothing else may be
        // written in between.
        xml.raw("<SerialNumbers PerformAutoEnter=\"False\" UpdateEntryOptions=\"False\" increment=\"1\"");
        xml.attribute("InitialValue", *serialNumbers);
        xml.raw(" UseEntryOptions=\"False\"/>");
    } else {
        xml.choice("With", "CurrentContents");
        xml.raw("<SerialNumbers PerformAutoEnter=\"False\" UpdateEntryOptions=\"False\" UseEntryOptions=\"True\"/>");
    }
    if (field) {
        xml.fieldTarget(*field, table, "1");
    }
    xml.close();
}

void writers::saveRecordsAsPdf(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    const auto records = c.step.text("records");
    // Missing folders are created by default for this step, as for the Excel writer.
    const SaveOptions options = readSaveOptions(c, true);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !options.withDialog);
    xml.flag("Option", c.step.booleanOr("append", false));
    xml.flag("CreateDirectories", options.createFolders);
    xml.flag("Restore", true);
    xml.flag("AutoOpen", options.autoOpen);
    xml.flag("CreateEmail", options.createEmail);
    pathList(xml, filePath);
    xml.start("PDFOptions");
    // The start tag is still open after this attribute. The text below begins with ">" and closes
    // it, so calling endStart as well would break the markup.
    xml.attribute("source", recordsChoice(records, "RecordsBeingBrowsed"));
    xml.raw("><Document><Pages AllPages=\"True\"><NumberFrom><Calculation><![CDATA[1]]></Calculation></NumberFrom>"
            "<PageRange><From><Calculation><![CDATA[1]]></Calculation></From><To><Calculation><![CDATA[1]]>"
            "</Calculation></To></PageRange></Pages></Document><Security allowScreenReader=\"True\" "
            "enableCopying=\"True\" controlEditing=\"AnyExceptExtractingPages\" controlPrinting=\"HighResolution\" "
            "requireControlEditPassword=\"False\" requireOpenPassword=\"False\"/><View magnification=\"100\" "
            "pageLayout=\"SinglePage\" show=\"PagesPanelAndPage\"/></PDFOptions>");
    xml.close();
}

void writers::saveRecordsAsExcel(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    const auto records = c.step.text("records");
    const bool fieldNames = c.step.booleanOr("useFieldNames", false);
    const SaveOptions options = readSaveOptions(c, true);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !options.withDialog);
    xml.flag("CreateDirectories", options.createFolders);
    // Restore is on exactly when there is a path, and the Profile and path below depend on the
    // same condition, so the three stay in step.
    xml.flag("Restore", filePath.has_value());
    xml.flag("AutoOpen", options.autoOpen);
    xml.flag("CreateEmail", options.createEmail);
    if (filePath) {
        xml.raw("<Profile FieldDelimiter=\"&#09;\" IsPredefined=\"-1\" FieldNameRow=\"-1\" DataType=\"XLXE\"/>");
        pathList(xml, filePath);
    }
    xml.choice("SaveType", recordsChoice(records, "BrowsedRecords"));
    xml.flag("UseFieldNames", fieldNames);
    xml.close();
}

void writers::exportRecords(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    // A missing or unknown format gives an empty type, and the Profile element is then left out
    // further down.
    const std::string_view dataType = exportDataType(c.step.textOr("format", ""));
    const std::string_view characterSet = c.textOr("characterSet");
    const bool layoutFormat = c.step.booleanOr("formatUsingCurrentLayout", false);
    const SaveOptions options = readSaveOptions(c, false);

    // The pairs hold views into the JSON list, not copies. Everything is gathered before the step
    // is opened, so a wrong entry is reported before any XML is written.
    std::vector<std::pair<std::string_view, std::string_view>> fields; // field, bare table
    if (const Json* list = c.step.list("fields")) {
        const JsonPath listPath = c.step.memberPath("fields");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& element = (*list)[i];
            if (element.is_string()) {
                // A plain text has no separate table, so its table part stays empty; the object
                // form can give one for a bare name. This text skips the object's accessors and is
                // therefore checked on the next line.
                fields.emplace_back(element.get_ref<const std::string&>(), std::string_view{});
                checkWritableText(fields.back().first, listPath.element(i));
            } else if (element.is_object()) {
                const JsonObjectView entry(element, listPath.element(i), false);
                fields.emplace_back(entry.textOr("field", ""), entry.textOr("table", ""));
            } else {
                // Any other type is an error that names the position in the list, whereas
                // sortRecords skips entries that are not objects.
                throwTypeError(listPath.element(i), "text or object", element);
            }
        }
    }

    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !options.withDialog);
    xml.flag("CreateDirectories", options.createFolders);
    // Restore follows the field list alone: it is on when at least one field is exported, whether
    // or not a path or format is given.
    xml.flag("Restore", !fields.empty());
    xml.flag("AutoOpen", options.autoOpen);
    xml.flag("CreateEmail", options.createEmail);
    if (!dataType.empty()) {
        xml.raw("<Profile FieldDelimiter=\"&#09;\" IsPredefined=\"-1\" FieldNameRow=\"");
        // The merge format gets 0 here and the other formats get -1. The tag stays open across
        // these calls until endEmpty closes it.
        xml.raw(dataType == "MRGE" ? "0" : "-1");
        xml.raw("\"");
        xml.attribute("DataType", dataType);
        xml.endEmpty();
    }
    pathList(xml, filePath);
    xml.start("ExportOptions");
    xml.attribute("FormatUsingCurrentLayout", layoutFormat ? "True" : "False");
    xml.attribute("CharacterSet", characterSet);
    xml.endEmpty();
    if (!fields.empty()) {
        xml.raw("<ExportEntries>");
        for (const auto& [field, table] : fields) {
            xml.raw("<ExportEntry>");
            xml.fieldTarget(field, table);
            xml.raw("</ExportEntry>");
        }
        xml.raw("</ExportEntries>");
    }
    xml.close();
}

void writers::importRecords(StepContext& c)
{
    // "mapping": the target fields in the order of the source's columns, as "Table::Field" or {"field": …};
    // the table of the first one is the table FileMaker imports into.
    const auto filePath = c.step.text("filePath");
    const std::string_view source = c.step.textOr("source", "File");
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const bool verify = c.step.booleanOr("verifySSL", true); // an import over https checks the server by default
    std::vector<std::string_view> targets;
    if (const Json* list = c.step.list("mapping")) {
        const JsonPath listPath = c.step.memberPath("mapping");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& element = (*list)[i];
            if (element.is_string()) {
                // Text entries are used as they stand, and anything else is read as an object with
                // a "field".
                targets.emplace_back(element.get_ref<const std::string&>());
                checkWritableText(targets.back(), listPath.element(i));
            } else {
                const JsonObjectView entry(element, listPath.element(i), false);
                targets.push_back(entry.textOr("field", ""));
            }
        }
    }
    std::string_view table;
    // Takes the table from the first target that names one, not strictly from the first target:
    // for "Name" followed by "People::Id" it is "People". If no target names a table, it stays
    // empty and the Table reference is written with an empty name.
    for (std::string_view target : targets) {
        if (const FieldRef ref = splitFieldRef(target); ref.qualified) {
            table = ref.table;
            break;
        }
    }
    // Three known sources are brought to FileMaker's spelling, such as "xml" to "XMLSource". Any
    // other text is passed on unchanged, so a source type missing here can be given by its exact
    // name.
    const std::string_view sourceType = equalsAsciiLower(source, "folder") ? std::string_view("Folder")
                                        : equalsAsciiLower(source, "xml")  ? std::string_view("XMLSource")
                                        : equalsAsciiLower(source, "file") ? std::string_view("File")
                                                                           : source;
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    xml.flag("Restore", !targets.empty());
    xml.flag("VerifySSLCertificates", verify);
    xml.choice("DataSourceType", sourceType);
    pathList(xml, filePath);
    // Without a mapping the step holds just its flags, the source type and the path.
    if (!targets.empty()) {
        xml.raw("<ImportOptions CharacterSet=\"UTF-8\" PreserveContainer=\"False\" MatchFieldNames=\"False\" "
                "AutoEnter=\"True\" SplitRepetitions=\"False\" method=\"Add\"/>");
        xml.reference("Table", table);
        xml.raw("<TargetFields>");
        for (std::string_view target : targets) {
            xml.raw("<Field FieldOptions=\"0\" map=\"Import\" id=\"0\"");
            // Only the field's part of the name is written, as the table has been given once for
            // all of them. Targets keep the order of the list, since that order matches them to
            // the source columns.
            xml.attribute("name", splitFieldRef(target).name);
            xml.endEmpty();
        }
        xml.raw("</TargetFields>");
    }
    xml.close();
}

void writers::sortRecords(StepContext& c)
{
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const bool keepSorted = c.step.booleanOr("keepSorted", false);
    const bool restore = c.step.booleanOr("restore", false);
    const Json* sortFields = c.step.list("sortFields");

    struct SortField
    {
        std::string_view type;
        std::string_view field;
        std::optional<std::string_view> valueList;
    };

    std::vector<SortField> sorts;
    if (sortFields != nullptr) {
        const JsonPath listPath = c.step.memberPath("sortFields");
        for (std::size_t i = 0; i < sortFields->size(); ++i) {
            const Json& element = (*sortFields)[i];
            if (!element.is_object()) {
                continue; // not a sort field: skipped
            }
            const JsonObjectView sort(element, listPath.element(i), false);
            // Filled by position in the order type, field, value list. The type is already one of
            // sortType's three results, so the exact comparison below is enough.
            SortField entry{
                sortType(sort.textOr("order", "Ascending")), sort.textOr("field", ""), sort.text("valueList")};
            if (entry.type == "Custom" && !entry.valueList) {
                entry.type = "Ascending"; // a custom order needs the value list that gives it
            }
            sorts.push_back(entry);
        }
    }

    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    // Any sort field turns Restore on, even if "restore" is false; the option matters only for a
    // step without sort fields.
    xml.flag("Restore", restore || !sorts.empty());
    xml.start("SortList");
    xml.attribute("Maintain", keepSorted ? "True" : "False");
    xml.attribute("value", sorts.empty() ? "False" : "True");
    // With no usable sort field the list is still written, as an empty element with value False.
    // This also happens when all entries were skipped.
    if (sorts.empty()) {
        xml.endEmpty();
    } else {
        xml.endStart();
        for (const SortField& sort : sorts) {
            xml.start("Sort");
            xml.attribute("type", sort.type);
            xml.endStart();
            xml.raw("<PrimaryField>");
            xml.fieldTarget(sort.field);
            xml.raw("</PrimaryField>");
            if (sort.valueList) {
                xml.reference("ValueList", *sort.valueList);
            }
            xml.end("Sort");
        }
        xml.end("SortList");
    }
    xml.close();
}

void writers::print(StepContext& c)
{
    // The stored print settings are platform data FileMaker writes from the printer dialog; without them the step
    // uses the current settings.
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const bool restore = c.step.booleanOr("restore", false);
    c.xml.open(c.def);
    c.xml.flag("NoInteract", !withDialog);
    c.xml.flag("Restore", restore);
    c.xml.close();
}

void writers::sortRecordsByField(StepContext& c)
{
    const std::string_view order = sortType(c.textOr("order"));
    const auto field = c.step.text("field");
    const std::string_view table = c.step.textOr("table", "");
    std::string value = "Sort";
    // The element's value is "Sort" plus the order, except that a custom order is called ValueList
    // here: "desc" gives "SortDescending" and "custom" gives "SortValueList".
    value += order == "Custom" ? std::string_view("ValueList") : order;
    c.xml.open(c.def);
    c.xml.choice("SortRecordsByField", value);
    if (field) {
        c.xml.fieldTarget(*field, table);
    }
    c.xml.close();
}

void writers::refreshPortal(StepContext& c)
{
    const auto objectName = c.step.text("objectName");
    c.xml.open(c.def);
    if (objectName) {
        c.xml.calculationIn("ObjectName", *objectName);
    }
    c.xml.close();
}

void writers::refreshObject(StepContext& c)
{
    const auto objectName = c.step.text("objectName");
    const auto repetition = c.step.text("repetition");
    c.xml.open(c.def);
    if (objectName) {
        c.xml.calculationIn("ObjectName", *objectName);
    }
    // The repetition does not depend on the object name; each is written when it is given.
    if (repetition) {
        c.xml.calculationIn("Repetition", *repetition);
    }
    c.xml.close();
}

void writers::findMatchingRecords(StepContext& c)
{
    const std::string_view table = c.step.textOr("table", "");
    const auto field = c.step.text("field");
    const std::string_view mode = c.textOr("mode");
    std::string value = "FindMatching";
    // The mode completes the prefix: "constrain" gives "FindMatchingConstrain", and a mode that is
    // not recognised ends as "FindMatchingReplace".
    value += equalsAsciiLower(mode, "constrain") ? std::string_view("Constrain")
             : equalsAsciiLower(mode, "extend")  ? std::string_view("Extend")
                                                 : std::string_view("Replace");
    c.xml.open(c.def);
    c.xml.choice("FindMatchingRecordsByField", value);
    if (field) {
        c.xml.fieldTarget(*field, table, "1");
    }
    c.xml.close();
}

void writers::performQuickFind(StepContext& c)
{
    const std::string_view searchText = c.step.textOr("searchText", "");
    c.xml.open(c.def);
    c.xml.calculation(searchText);
    c.xml.close();
}

void writers::omitMultipleRecords(StepContext& c)
{
    const auto count = c.step.text("count");
    c.xml.open(c.def);
    // The dialog is switched off for good in this step, with no option to show it. A missing count
    // leaves out the calculation and nothing else.
    c.xml.flag("NoInteract", true);
    if (count) {
        c.xml.calculation(*count);
    }
    c.xml.close();
}

void writers::exportFieldContents(StepContext& c)
{
    const std::string_view table = c.step.textOr("table", "");
    const std::string_view field = c.step.textOr("field", "");
    const auto filePath = c.step.text("filePath");
    const SaveOptions options = readSaveOptions(c, false);
    c.xml.open(c.def);
    c.xml.flag("CreateDirectories", options.createFolders);
    c.xml.flag("AutoOpen", options.autoOpen);
    c.xml.flag("CreateEmail", options.createEmail);
    pathList(c.xml, filePath);
    // The field is written even when none was given, then with an empty name; only the path is
    // optional.
    c.xml.fieldTarget(field, table, "1");
    c.xml.close();
}

void writers::executeFileMakerDataApi(StepContext& c)
{
    const auto request = c.step.text("request");
    const auto target = c.step.text("target");
    c.xml.open(c.def);
    c.xml.flag("SelectAll", true);
    if (request) {
        c.xml.calculation(*request);
    }
    // No table is passed for a bare name, so a field target should carry its own table.
    resultTarget(c.xml, target);
    c.xml.close();
}

void writers::performFind(StepContext& c)
{
    // Requests: [{"omit": bool, "criteria": [{"field": "Table::Field", "text": "…"}]}].
    struct Criterion
    {
        std::string_view field;
        std::string_view text;
    };

    // One row of the query. Its criteria are kept together in the order given, and omit applies to
    // the row as a whole.
    struct Request
    {
        bool omit = false;
        std::vector<Criterion> criteria;
    };

    std::vector<Request> requests;
    if (const Json* list = c.step.list("requests")) {
        const JsonPath listPath = c.step.memberPath("requests");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const JsonObjectView entry((*list)[i], listPath.element(i), false);
            Request request;
            request.omit = entry.isTrue("omit");
            if (const Json* criteria = entry.list("criteria")) {
                const JsonPath criteriaPath = entry.memberPath("criteria");
                for (std::size_t k = 0; k < criteria->size(); ++k) {
                    const JsonObjectView criterion((*criteria)[k], criteriaPath.element(k), false);
                    request.criteria.push_back({criterion.textOr("field", ""), criterion.textOr("text", "")});
                }
            }
            // A request without criteria is kept too and becomes a row with nothing in it. It
            // still counts for Restore below.
            requests.push_back(std::move(request));
        }
    }
    // Stored requests turn Restore on by themselves, and "restore" is then not read. The option
    // decides only when there are no requests.
    const bool restore = !requests.empty() || c.step.booleanOr("restore", false);

    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.raw(c.def.markup); // the options before Restore (Constrain Found Set's)
    xml.flag("Restore", restore);
    if (!requests.empty()) {
        xml.raw("<Query>");
        for (const Request& request : requests) {
            xml.start("RequestRow");
            // Omitting is a property of the row: omit true writes Exclude, and a request that does
            // not mention it writes Include.
            xml.attribute("operation", request.omit ? "Exclude" : "Include");
            xml.endStart();
            for (const Criterion& criterion : request.criteria) {
                xml.raw("<Criteria>");
                xml.fieldTarget(criterion.field);
                xml.textElement("Text", criterion.text);
                xml.raw("</Criteria>");
            }
            xml.end("RequestRow");
        }
        xml.raw("</Query>");
    }
    xml.close();
}

// ---- miscellaneous ----

void writers::executeSql(StepContext& c)
{
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const auto sql = c.step.text("sqlText");
    c.xml.open(c.def);
    c.xml.flag("NoInteract", !withDialog);
    // Without a statement there is no Profile at all. With one, the data source, user name and
    // password are written as empty attributes.
    if (sql) {
        c.xml.raw("<Profile QueryType=\"Query\" flags=\"0\" dsn=\"\" UserName=\"\" password=\"\" "
                  "FieldDelimiter=\"&#9;\" IsPredefined=\"-1\" FieldNameRow=\"0\" DataType=\"ODBC\">");
        c.xml.textElement("Query", *sql);
        c.xml.raw("</Profile>");
    }
    c.xml.close();
}

void writers::performAppleScript(StepContext& c)
{
    const auto calculation = c.step.text("calculation");
    const auto native = c.step.text("nativeAppleScript");
    c.xml.open(c.def);
    // A native script wins over a calculation and is stored as plain text. Without it the type is
    // Calculation, even when no calculation is given.
    if (native) {
        c.xml.choice("ContentType", "Text");
        c.xml.textElement("Text", *native);
    } else {
        c.xml.choice("ContentType", "Calculation");
        if (calculation) {
            c.xml.calculation(*calculation);
        }
    }
    c.xml.close();
}

void writers::speak(StepContext& c)
{
    const auto text = c.step.text("text");
    const auto voice = c.step.text("voice");
    const bool wait = c.step.booleanOr("waitForCompletion", true);
    c.xml.open(c.def);
    if (text) {
        c.xml.calculation(*text);
    }
    c.xml.start("SpeechOptions");
    c.xml.attribute("WaitForCompletion", wait ? "True" : "False");
    // The voice is the one optional attribute. Attributes can be added only until endEmpty closes
    // the tag, so it has to be settled here.
    if (voice) {
        c.xml.attribute("VoiceName", *voice);
    }
    c.xml.attribute("VoiceId", "0");
    c.xml.endEmpty();
    c.xml.close();
}

void writers::sendEvent(StepContext& c)
{
    const std::string_view target = c.textOr("target");
    const std::string_view eventClass = c.textOr("eventClass");
    const std::string_view eventId = c.textOr("eventId");
    StepXml& xml = c.xml;
    xml.open(c.def);
    // The text ends inside the Event start tag, so the next three attributes join the fixed ones
    // and endEmpty closes the element.
    xml.raw("<ContentType value=\"Text\"/><Text/><Event CopyResultToClipboard=\"False\" WaitForCompletion=\"True\" "
            "BringTargetToForeground=\"False\" TargetType=\"NUTD\"");
    xml.attribute("TargetName", target);
    xml.attribute("id", eventId);
    xml.attribute("class", eventClass);
    xml.endEmpty();
    xml.close();
}

void writers::setAiCallLogging(StepContext& c)
{
    const Json* onValue = c.step.find("on");
    // A missing "on" means logging is switched on. A given value is read with isOn, so the text
    // "true" works as well as the boolean.
    const bool on = onValue == nullptr || isOn(*onValue, c.step.memberPath("on"));
    const bool verbose = c.step.booleanOr("verbose", false);
    const bool truncateEmbeddings = c.step.booleanOr("truncateEmbeddings", false);
    c.xml.open(c.def);
    c.xml.flag("Set", on);
    // Each mode is shown by the presence of its element. If both are off, the log element is still
    // written, but empty.
    if (verbose || truncateEmbeddings) {
        c.xml.raw("<LLMDebugLog>");
        if (verbose) {
            c.xml.raw("<VerboseMode/>");
        }
        if (truncateEmbeddings) {
            c.xml.raw("<TruncateEmbeddingVectorsMode/>");
        }
        c.xml.raw("</LLMDebugLog>");
    } else {
        c.xml.raw("<LLMDebugLog/>");
    }
    c.xml.close();
}

void writers::revertTransaction(StepContext& c)
{
    const auto condition = c.step.text("condition");
    const auto errorCode = c.step.text("errorCode");
    const auto errorMessage = c.step.text("errorMessage");
    c.xml.open(c.def);
    // Option tells whether a condition follows. It has to come from the same test as the Condition
    // element, or the two would contradict each other.
    c.xml.flag("Option", condition.has_value());
    if (condition) {
        c.xml.calculationIn("Condition", *condition);
    }
    if (errorCode) {
        c.xml.calculationIn("ErrorCode", *errorCode);
    }
    if (errorMessage) {
        c.xml.calculationIn("ErrorMessage", *errorMessage);
    }
    c.xml.close();
}

void writers::sendDdeExecute(StepContext& c)
{
    // Only the commands have a known place in FileMaker's XML; service and topic names are not written.
    const auto commands = c.step.text("commands");
    c.xml.open(c.def);
    c.xml.choice("ContentType", "Calculation");
    if (commands) {
        c.xml.calculation(*commands);
    }
    c.xml.close();
}

void writers::openFile(StepContext& c)
{
    const std::string_view file = c.step.textOr("file", "");
    const bool hidden = c.step.booleanOr("hidden", false);
    c.xml.open(c.def);
    c.xml.flag("Option", hidden);
    c.xml.reference("FileReference", file);
    c.xml.close();
}

void writers::setWebViewer(StepContext& c)
{
    const auto url = c.step.text("url");
    // The default action depends on the address: with one it is GoToURL, without one it is Reload.
    // A given action is written as it stands.
    const std::string_view action = c.step.textOr("action", url ? "GoToURL" : "Reload");
    const std::string_view objectName = c.step.textOr("objectName", "");
    c.xml.open(c.def);
    c.xml.choice("Action", action);
    c.xml.calculationIn("ObjectName", objectName);
    // The address belongs to GoToURL alone, so it is dropped for any other action. The comparison
    // is exact, case included.
    if (url && action == "GoToURL") {
        c.xml.raw("<URL custom=\"False\">");
        c.xml.calculation(*url);
        c.xml.raw("</URL>");
    }
    c.xml.close();
}

void writers::performFindReplace(StepContext& c)
{
    const auto find = c.step.text("find");
    const auto replace = c.step.text("replace");
    const std::string_view direction = c.textOr("direction");
    const std::string_view operation = c.textOr("operation");
    const bool matchCase = c.step.booleanOr("matchCase", false);
    const bool wholeWords = c.step.booleanOr("matchWholeWords", false);
    const bool withDialog = c.step.booleanOr("withDialog", false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    xml.start("FindReplaceOperation");
    xml.attribute("MatchWholeWords", wholeWords ? "True" : "False");
    xml.attribute("MatchCase", matchCase ? "True" : "False");
    // The text starts with a blank because it continues an open start tag, right after the
    // attribute before it.
    xml.raw(" WithinOptions=\"All\" AcrossOptions=\"All\"");
    xml.attribute("direction", direction);
    xml.attribute("type", operation);
    xml.endEmpty();
    if (find) {
        xml.calculationIn("FindCalc", *find);
    }
    if (replace) {
        xml.calculationIn("ReplaceCalc", *replace);
    }
    xml.close();
}

void writers::avPlayerPlay(StepContext& c)
{
    const auto objectName = c.step.text("objectName");
    const auto field = c.step.text("field");
    const std::string_view table = c.step.textOr("table", "");
    const auto presentation = c.step.text("presentation");
    // Kept optional to tell three cases apart: absent writes nothing, while true and false each
    // write HideControls with their value.
    const auto hideControls = c.step.boolean("hideControls");
    StepXml& xml = c.xml;
    xml.open(c.def);
    // The object name wins when both sources are given, and the field is then ignored. With
    // neither, an empty source of type Object is written.
    if (field && !objectName) {
        xml.raw("<Source value=\"Field\">");
        xml.fieldTarget(*field, table);
        xml.raw("</Source>");
    } else if (objectName) {
        xml.raw("<Source value=\"Object\">");
        xml.calculation(*objectName);
        xml.raw("</Source>");
    } else {
        xml.raw("<Source value=\"Object\"/>");
    }
    if (presentation) {
        xml.choice("Presentation", *presentation);
    }
    if (hideControls) {
        xml.choice("HideControls", *hideControls ? "True" : "False");
    }
    xml.close();
}

void writers::installMenuSet(StepContext& c)
{
    const auto menuSet = c.step.text("menuSet");
    c.xml.open(c.def);
    c.xml.flag("UseAsFileDefault", false);
    if (menuSet) {
        c.xml.reference("CustomMenuSet", *menuSet);
    }
    c.xml.close();
}

void writers::configureMachineLearningModel(StepContext& c)
{
    // FileMaker writes the operation as the model's type ("General", "Vision") for loading and "Uninstall" for
    // unloading; the model's container field stands before and after it.
    const std::string_view operation = c.textOr("operation");
    const std::string_view format = c.textOr("format");
    auto name = c.step.text("name");
    auto model = c.step.text("model");
    if (!name) {
        // Swapping, and not copying, also leaves `model` empty, so no container field is written:
        // with only "model" set to "Cats", the name is "Cats" and the step has no field reference.
        std::swap(name, model); // a model given alone is the name it is known by
    }
    const bool unload = equalsAsciiLower(operation, "unload") || equalsAsciiLower(operation, "uninstall");
    // Unloading overrides the format. When loading, any format other than "vision" ends as
    // General.
    const std::string_view type = unload                               ? std::string_view("Uninstall")
                                  : equalsAsciiLower(format, "vision") ? std::string_view("Vision")
                                                                       : std::string_view("General");
    StepXml& xml = c.xml;
    xml.open(c.def);
    // The container field is needed for loading only. This test and the one after the element must
    // stay the same, so that the field stands on both sides or on neither.
    if (model && !unload) {
        xml.fieldTarget(*model, {}, "0", "0");
    }
    xml.raw("<ConfigureCoreML>");
    xml.characters(type);
    calculationIf(xml, "Name", name);
    xml.raw("</ConfigureCoreML>");
    if (model && !unload) {
        xml.fieldTarget(*model, {}, "0", "0");
    }
    xml.close();
}

void writers::insertEmbeddingInFoundSet(StepContext& c)
{
    const auto target = c.step.text("target");
    const auto source = c.step.text("field");
    const std::string_view table = c.step.textOr("table", "");
    const auto account = c.step.text("account");
    const auto model = c.step.text("model");
    const bool overwrite = c.step.booleanOr("overwrite", false);
    // An owned string, because the variant built from "maxRecPerCall" has no storage in the step.
    // It must live until calculationIf has used it.
    std::optional<std::string> parameters;
    if (const auto given = c.step.text("parameters")) {
        parameters = std::string(*given);
    } else if (const auto perCall = c.step.text("maxRecPerCall")) {
        // Used only when no full parameters are given. The number goes in unquoted: "20" gives
        // JSONSetElement ( "{}" ; "MaxRecPerCall" ; 20 ; JSONNumber ).
        parameters = "JSONSetElement ( \"{}\" ; \"MaxRecPerCall\" ; " + std::string(*perCall) + " ; JSONNumber )";
    }
    StepXml& xml = c.xml;
    xml.open(c.def);
    if (target) {
        xml.fieldTarget(*target, table);
    }
    xml.raw("<LLMBulkEmbedding>");
    calculationIf(xml, "AccountName", account);
    calculationIf(xml, "Model", model);
    if (source) {
        // The same "table" completes both the target above and this source field when they are
        // given as bare names.
        xml.fieldTarget(*source, table);
    }
    if (overwrite) {
        xml.raw("<Overwrite/>");
    }
    calculationIf(xml, "Parameters", parameters);
    xml.raw("</LLMBulkEmbedding>");
    xml.close();
}

// ---- AI ----

void writers::insertEmbedding(StepContext& c)
{
    const auto field = c.step.text("field");
    const std::string_view table = c.step.textOr("table", "");
    const auto account = c.step.text("account");
    const auto model = c.step.text("model");
    const auto input = c.step.text("inputText");
    StepXml& xml = c.xml;
    xml.open(c.def);
    // A variable is written here as the text of a Field element and not through resultTarget,
    // because the field branch needs extra arguments that resultTarget does not pass on.
    if (field && field->starts_with('$')) {
        xml.raw("<Text/>");
        xml.textElement("Field", *field);
    } else if (field) {
        xml.fieldTarget(*field, table, "0", "0");
    }
    // The element is written even without content, but then in its short form. The field before it
    // plays no part in this test.
    if (!account && !model && !input) {
        xml.raw("<LLMEmbedding/>");
    } else {
        xml.raw("<LLMEmbedding>");
        calculationIf(xml, "AccountName", account);
        calculationIf(xml, "Model", model);
        calculationIf(xml, "InputText", input);
        xml.raw("</LLMEmbedding>");
    }
    xml.close();
}

void writers::configurePromptTemplate(StepContext& c)
{
    const auto name = c.step.text("name");
    const auto prompt = c.step.text("template");
    const std::string_view provider = c.textOr("provider");
    const std::string_view requestType = c.textOr("requestType");
    // Each request type keeps its prompt in an element of its own (FileMaker spells the RAG one "RAGPPrompt").
    const std::string_view promptElement = requestType == "FindRequest" ? std::string_view("FindRequestPrompt")
                                           : requestType == "RAGPrompt" ? std::string_view("RAGPPrompt")
                                                                        : std::string_view("SQLPrompt");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", false);
    xml.raw("<ConfigurePromptTemplate>");
    calculationIf(xml, "TemplateName", name);
    // The translation is looked up under "LLMType" because the provider names are listed there,
    // although the element has another name: "OpenAI" is written as "ChatGPT".
    xml.textElement("ModelProvider", translateEnum("LLMType", provider));
    xml.textElement("RequestType", requestType);
    calculationIf(xml, promptElement, prompt);
    xml.raw("</ConfigurePromptTemplate>");
    xml.close();
}

void writers::configureRagAccount(StepContext& c)
{
    const bool verify = c.step.booleanOr("verifySSL", false);
    const auto account = c.step.text("accountName");
    const auto endpoint = c.step.text("endpoint");
    const auto apiKey = c.step.text("apiKey");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("VerifySSLCertificates", verify);
    // Tells the empty element from one with content. One of the three values is enough for the
    // long form, and the missing ones are left out.
    if (!account && !endpoint && !apiKey) {
        xml.raw("<ConfigureRAGAccount/>");
    } else {
        xml.raw("<ConfigureRAGAccount>");
        calculationIf(xml, "RAGAccountName", account);
        calculationIf(xml, "Endpoint", endpoint);
        calculationIf(xml, "AccessAPIKey", apiKey);
        xml.raw("</ConfigureRAGAccount>");
    }
    xml.close();
}

void writers::configureRegressionModel(StepContext& c)
{
    // "model" is the preferred key and "name" stands in when it is absent. Either one ends as the
    // model name below.
    auto model = c.step.text("model");
    if (!model) {
        model = c.step.text("name");
    }
    const std::string_view action = c.textOr("action");
    const auto vectors = c.step.text("vectorsField");
    const auto labels = c.step.text("labelsField");
    const auto parameters = c.step.text("parameters");
    const auto target = c.step.text("target");
    // The value is built from a fixed prefix and the action: "save" gives "LLMTrainSaveModel". An
    // action that is not recognised falls back to training, "LLMTrainTrainModel".
    std::string actionValue = "LLMTrain";
    actionValue += equalsAsciiLower(action, "save")     ? std::string_view("SaveModel")
                   : equalsAsciiLower(action, "load")   ? std::string_view("LoadModel")
                   : equalsAsciiLower(action, "unload") ? std::string_view("UnloadModel")
                                                        : std::string_view("TrainModel");
    StepXml& xml = c.xml;
    xml.open(c.def);
    resultTarget(xml, target);
    xml.raw("<LLMTrain>");
    xml.textElement("LLMTrainAction", actionValue);
    xml.raw("<LLMAlgorithm>LLMTrainAlgForest</LLMAlgorithm>");
    calculationIf(xml, "LLMTrainModelName", model);
    if (vectors) {
        xml.raw("<LLMTrainVectorsField>");
        // Both columns go out without a separate table, so their names should carry it, as in
        // "Table::Field".
        xml.fieldTarget(*vectors);
        xml.raw("</LLMTrainVectorsField>");
    }
    if (labels) {
        xml.raw("<LLMTrainLabelsField>");
        xml.fieldTarget(*labels);
        xml.raw("</LLMTrainLabelsField>");
    }
    calculationIf(xml, "LLMTrainModelParameters", parameters);
    xml.raw("<LLMTrainSkipRecords/></LLMTrain>");
    xml.close();
}

void writers::fineTuneModel(StepContext& c)
{
    const auto model = c.step.text("model");
    const auto account = c.step.text("account");
    const auto trainingFile = c.step.text("trainingFile");
    const auto table = c.step.text("table");
    const auto parameters = c.step.text("parameters");
    const auto target = c.step.text("target");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", false);
    xml.start("UniversalPathList");
    xml.attribute("type", "Embedded");
    // The training file decides where the data comes from. The path element is written in both
    // cases, empty when a table is used.
    if (trainingFile) {
        xml.endStart();
        xml.characters(*trainingFile);
        xml.end("UniversalPathList");
    } else {
        xml.endEmpty();
    }
    // FileMaker writes the data table between a variable target's <Text/> and its name.
    const bool variableTarget = target && target->starts_with('$');
    // The mark is written by hand because the Table reference has to follow it before the target.
    // Calling resultTarget would put the mark and the variable next to each other.
    if (variableTarget) {
        xml.raw("<Text/>");
    }
    // The table counts only without a training file and is ignored otherwise. If both are absent,
    // the reference is written with an empty name.
    if (!trainingFile) {
        xml.reference("Table", table.value_or(""));
    }
    if (target) {
        xml.fieldTarget(*target);
    }
    xml.raw("<FineTuneLLM>");
    calculationIf(xml, "AccountName", account);
    calculationIf(xml, "FineTuneBaseModelName", model);
    calculationIf(xml, "Parameters", parameters);
    // Must follow the same test as the path and the Table reference above, so that the named
    // source is the one actually written.
    xml.textElement("DataSource", trainingFile ? "TrainingFile" : "DataTable");
    xml.raw("</FineTuneLLM>");
    xml.close();
}

void writers::generateResponseFromModel(StepContext& c)
{
    const auto account = c.step.text("account");
    const auto model = c.step.text("model");
    const auto prompt = c.step.text("prompt");
    const auto instructions = c.step.text("instructions");
    const auto temperature = c.step.text("temperature");
    const auto parameters = c.step.text("parameters");
    const auto target = c.step.text("target");
    const bool streaming = c.step.booleanOr("streaming", false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.raw("<Option state=\"False\"/><SelectAll state=\"False\"/>");
    xml.flag("Stream", streaming);
    xml.raw("<Set state=\"False\"/><LinkAvail state=\"False\"/><Restore state=\"False\"/>"
            "<UniversalPathList type=\"Embedded\"/>");
    resultTarget(xml, target);
    xml.raw("<LLMRequestWithTools>");
    calculationIf(xml, "AccountName", account);
    calculationIf(xml, "Model", model);
    calculationIf(xml, "UserPrompt", prompt);
    calculationIf(xml, "Instructions", instructions);
    // The temperature has an element of its own in this step, so it is not folded into the
    // parameters as modelParameters does for the natural language find.
    calculationIf(xml, "Temperature", temperature);
    calculationIf(xml, "Parameters", parameters);
    xml.raw("</LLMRequestWithTools>");
    xml.close();
}

void writers::performFindByNaturalLanguage(StepContext& c)
{
    const auto account = c.step.text("account");
    const auto model = c.step.text("model");
    const auto query = c.step.text("query");
    // Kept in a local because the view that calculationIf takes from it points into this string.
    const std::optional<std::string> parameters = modelParameters(c);
    const auto target = c.step.text("target");
    const std::string_view action = c.textOr("action");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.raw("<Option state=\"False\"/><SelectAll state=\"True\"/>");
    resultTarget(xml, target);
    xml.raw("<LLMCreateFind>");
    calculationIf(xml, "AccountName", account);
    calculationIf(xml, "Model", model);
    calculationIf(xml, "PromptMessage", query);
    calculationIf(xml, "Parameters", parameters);
    xml.textElement("Action", action);
    xml.raw("</LLMCreateFind>");
    xml.close();
}

void writers::performSqlQueryByNaturalLanguage(StepContext& c)
{
    const auto account = c.step.text("account");
    const auto model = c.step.text("model");
    const auto query = c.step.text("query");
    const auto parameters = c.step.text("parameters");
    const auto target = c.step.text("target");
    const bool streaming = c.step.booleanOr("streaming", false);
    const std::string_view action = c.textOr("action");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", false);
    xml.flag("Stream", streaming);
    xml.raw("<UniversalPathList type=\"Embedded\"/>");
    resultTarget(xml, target);
    xml.raw("<PerformSQLQuerybyNaturalLanguage>");
    calculationIf(xml, "AccountName", account);
    calculationIf(xml, "Model", model);
    // The parameters come before the message here, the reverse of performFindByNaturalLanguage, so
    // the two blocks cannot be swapped for one another.
    calculationIf(xml, "Parameters", parameters);
    calculationIf(xml, "PromptMessage", query);
    xml.raw("<OptionsSelectionType>By List</OptionsSelectionType>");
    xml.textElement("Action", action);
    // Tables are chosen by list, but the list of aliases is written empty; no option of the step
    // fills it.
    xml.raw("<TablesSelectionType>By List</TablesSelectionType><TableAliases/></PerformSQLQuerybyNaturalLanguage>");
    xml.close();
}

} // namespace sw
