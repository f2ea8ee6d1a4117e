// Writers of the steps with options of their own, and the rule-driven writer.

#include "steps/step_context.h"
#include "text/ascii.h"

#include <utility>

namespace sw {

namespace {

std::string_view translateEnum(std::string_view element, std::string_view value)
{
    struct Translation
    {
        std::string_view element;
        std::string_view from;
        std::string_view to;
    };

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
    return value;
}

bool isOn(const Json& value, const JsonPath& path)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    return equalsAsciiLower(TextForm(value, path).view(), "true");
}

void pathList(StepXml& xml, std::optional<std::string_view> filePath)
{
    if (filePath) {
        xml.textElement("UniversalPathList", *filePath);
    }
}

/// A field target written as field text (the steps that take a variable or a field by name).
void fieldText(StepXml& xml, std::optional<std::string_view> target)
{
    if (target) {
        xml.textElement("Field", *target);
    }
}

/// A mapping's rules arranged once: groups in the order of their first appearance (the top level is the group
/// without a name), each with its rules and the top-level enumeration rule that becomes its attribute.
struct CompiledGroup
{
    std::string_view name;
    std::vector<const ParamSpec*> rules;
    const ParamSpec* attribute = nullptr;
};

std::vector<CompiledGroup> compile(const StepDef& def)
{
    std::vector<CompiledGroup> groups;
    auto groupOf = [&](std::string_view name) -> CompiledGroup& {
        for (CompiledGroup& g : groups) {
            if (g.name == name) {
                return g;
            }
        }
        groups.push_back(CompiledGroup{name, {}, nullptr});
        return groups.back();
    };
    for (const ParamSpec& rule : def.params) {
        if (rule.kind != ParamKind::none) {
            groupOf(rule.group);
        }
    }
    for (const ParamSpec& rule : def.params) {
        if (rule.kind == ParamKind::none) {
            continue;
        }
        if (rule.group.empty() && rule.kind == ParamKind::enumeration) {
            bool namesGroup = false;
            for (CompiledGroup& g : groups) {
                if (!g.name.empty() && g.name == rule.element) {
                    g.attribute = &rule;
                    namesGroup = true;
                }
            }
            if (namesGroup) {
                continue; // written as the group's attribute, never as an element of its own
            }
        }
        groupOf(rule.group).rules.push_back(&rule);
    }
    return groups;
}

const std::vector<CompiledGroup>& compiled(const StepDef& def)
{
    static const std::vector<std::vector<CompiledGroup>> all = [] {
        std::vector<std::vector<CompiledGroup>> built;
        for (const StepDef& d : StepRegistry::all()) {
            built.push_back(compile(d));
        }
        return built;
    }();
    return all[def.index];
}

} // namespace

void detail::writeParam(
    StepXml& xml, const ParamSpec& rule, const Json& value, const JsonPath& path, std::string_view bareTable)
{
    switch (rule.kind) {
    case ParamKind::none:
        return;
    case ParamKind::boolean: {
        bool on = isOn(value, path);
        if (rule.invert) {
            on = !on;
        }
        xml.flag(rule.element, on, rule.attribute.empty() ? "state" : rule.attribute);
        return;
    }
    case ParamKind::enumeration: {
        const TextForm text(value, path);
        xml.choice(
            rule.element, translateEnum(rule.element, text.view()), rule.attribute.empty() ? "value" : rule.attribute);
        return;
    }
    case ParamKind::calculation: {
        const TextForm text(value, path);
        xml.calculation(text.view());
        return;
    }
    case ParamKind::namedCalc: {
        const TextForm text(value, path);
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
        xml.fieldTarget(form.view(), bareTable);
        if (form.view().starts_with('$')) {
            xml.raw("<Text/>");
        }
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
    if (const Json* t = c.step.find("table"); t != nullptr && t->is_string()) {
        table = t->get_ref<const std::string&>();
        checkWritableText(table, c.step.memberPath("table"));
    }

    StepXml& xml = c.xml;
    xml.open(c.def);
    for (const CompiledGroup& group : compiled(c.def)) {
        const std::size_t groupStart = xml.size();
        bool hasAttribute = false;
        if (!group.name.empty()) {
            xml.start(group.name);
            if (group.attribute != nullptr) {
                if (const Json* value = c.step.find(group.attribute->key)) {
                    const TextForm text(*value, c.step.memberPath(group.attribute->key));
                    xml.attribute(group.attribute->attribute.empty() ? "value" : group.attribute->attribute,
                                  translateEnum(group.attribute->element, text.view()));
                    hasAttribute = true;
                }
            }
            xml.endStart();
        }
        const std::size_t piecesStart = xml.size();
        for (const ParamSpec* rule : group.rules) {
            const Json* value = c.step.find(rule->key);
            // FileMaker writes some options in every copy of a step: an absent one takes its default.
            Json fallback;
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
    const std::string_view comment = c.step.textOr("text", "");
    c.xml.open(c.def);
    c.xml.textElement("Text", comment);
    c.xml.close();
}

void writers::exitScript(StepContext& c)
{
    const auto result = c.step.text("result");
    c.xml.open(c.def);
    if (result) {
        c.xml.calculation(*result);
    }
    c.xml.close();
}

void writers::performScript(StepContext& c)
{
    const std::string_view name = c.step.textOr("script", "");
    const auto parameter = c.step.text("parameter");
    c.xml.open(c.def);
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
    const bool wait = c.step.booleanOr("waitForCompletion", true);
    c.xml.open(c.def);
    c.xml.flag("WaitForCompletion", wait);
    if (parameter) {
        c.xml.calculation(*parameter);
    }
    c.xml.reference("Script", name);
    c.xml.close();
}

void writers::pauseResumeScript(StepContext& c)
{
    const auto duration = c.step.text("duration");
    c.xml.open(c.def);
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
    c.xml.open(c.def);
    if (interval) {
        c.xml.calculationIn("Interval", *interval);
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
    xml.raw("<Buttons><Button CommitState=\"True\">");
    xml.calculation(button1);
    xml.raw("</Button>");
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
    if (fields != nullptr && !fields->empty()) {
        xml.raw("<InputFields>");
        for (std::size_t i = 0; i < 3; ++i) {
            if (i >= inputs.size()) {
                xml.raw(
                    "<InputField UsePasswordCharacter=\"False\"><Field table=\"\" id=\"0\" name=\"\"/></InputField>");
                continue;
            }
            const InputField& input = inputs[i];
            xml.start("InputField");
            xml.attribute("UsePasswordCharacter", input.password ? "True" : "False");
            xml.endStart();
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
    c.xml.open(c.def);
    c.xml.flag("NoInteract", true);
    c.xml.flag("Option", true);
    c.xml.calculation(url);
    c.xml.close();
}

void writers::insertFromUrl(StepContext& c)
{
    const std::string_view url = c.step.textOr("url", "");
    const auto target = c.step.text("target");
    const auto curlOptions = c.step.text("curlOptions");
    const bool verify = c.step.booleanOr("verifySSL", true);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.raw("<NoInteract state=\"True\"/><DontEncodeURL state=\"False\"/><SelectAll state=\"True\"/>");
    xml.flag("VerifySSLCertificates", verify);
    if (curlOptions) {
        xml.calculationIn("CURLOptions", *curlOptions);
    }
    xml.calculation(url);
    xml.raw("<Text/>");
    fieldText(xml, target);
    xml.close();
}

void writers::sendMail(StepContext& c)
{
    const auto to = c.step.text("to");
    const auto subject = c.step.text("subject");
    const auto body = c.step.text("body");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", false);
    if (to) {
        xml.raw("<To UseFoundSet=\"False\">");
        xml.calculation(*to);
        xml.raw("</To>");
    }
    if (subject) {
        xml.calculationIn("Subject", *subject);
    }
    if (body) {
        xml.calculationIn("Message", *body);
    }
    xml.close();
}

void writers::setFieldByName(StepContext& c)
{
    const std::string_view target = c.step.textOr("fieldNameCalc", "");
    const std::string_view value = c.step.textOr("value", "");
    c.xml.open(c.def);
    c.xml.calculationIn("Result", value);
    c.xml.calculationIn("TargetName", target);
    c.xml.close();
}

void writers::performJavaScriptInWebViewer(StepContext& c)
{
    const auto objectName = c.step.text("objectName");
    const auto functionName = c.step.text("functionName");
    c.xml.open(c.def);
    if (objectName) {
        c.xml.calculationIn("ObjectName", *objectName);
    }
    if (functionName) {
        c.xml.calculationIn("FunctionName", *functionName);
    }
    c.xml.raw("<Parameters Count=\"0\"/>");
    c.xml.close();
}

// ---- fields and records ----

void writers::replaceFieldContents(StepContext& c)
{
    const auto table = c.step.text("table");
    const auto field = c.step.text("field");
    const auto calculation = c.step.text("calculation");
    c.xml.open(c.def);
    c.xml.raw("<NoInteract state=\"True\"/><Restore state=\"False\"/>");
    if (calculation) {
        c.xml.choice("With", "Calculation");
        c.xml.calculation(*calculation);
    }
    if (table && field) {
        c.xml.field(*table, *field, "1");
    }
    c.xml.close();
}

void writers::saveRecordsAsPdf(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    const bool createFolders = c.step.booleanOr("createFolders", true);
    c.xml.open(c.def);
    c.xml.raw("<NoInteract state=\"True\"/><Option state=\"False\"/>");
    c.xml.flag("CreateDirectories", createFolders);
    c.xml.raw("<Restore state=\"True\"/><AutoOpen state=\"False\"/><CreateEmail state=\"False\"/>");
    pathList(c.xml, filePath);
    c.xml.close();
}

void writers::exportRecords(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    c.xml.open(c.def);
    c.xml.raw("<NoInteract state=\"True\"/><CreateDirectories state=\"False\"/><Restore state=\"True\"/>"
              "<AutoOpen state=\"False\"/><CreateEmail state=\"False\"/>");
    pathList(c.xml, filePath);
    c.xml.close();
}

void writers::importRecords(StepContext& c)
{
    const auto filePath = c.step.text("filePath");
    c.xml.open(c.def);
    c.xml.raw("<NoInteract state=\"True\"/><Restore state=\"True\"/><VerifySSLCertificates state=\"True\"/>"
              "<DataSourceType value=\"File\"/>");
    pathList(c.xml, filePath);
    c.xml.close();
}

void writers::sortRecords(StepContext& c)
{
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const Json* sortFields = c.step.list("sortFields");

    std::vector<std::pair<std::string_view, std::string_view>> sorts; // order, field
    if (sortFields != nullptr) {
        const JsonPath listPath = c.step.memberPath("sortFields");
        for (std::size_t i = 0; i < sortFields->size(); ++i) {
            const Json& element = (*sortFields)[i];
            if (!element.is_object()) {
                continue; // not a sort field: skipped
            }
            const JsonObjectView sort(element, listPath.element(i), false);
            sorts.emplace_back(sort.textOr("order", "Ascending"), sort.textOr("field", ""));
        }
    }

    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("NoInteract", !withDialog);
    if (sortFields == nullptr || sortFields->empty()) {
        xml.flag("Restore", false);
    } else {
        xml.raw("<Restore state=\"True\"/><SortList value=\"SortOrder\">");
        for (const auto& [order, field] : sorts) {
            xml.start("Sort");
            xml.attribute("type", order);
            xml.endStart();
            const FieldRef ref = splitFieldRef(field);
            xml.field(ref.table, ref.name);
            xml.end("Sort");
        }
        xml.raw("</SortList>");
    }
    xml.close();
}

void writers::print(StepContext& c)
{
    const bool withDialog = c.step.booleanOr("withDialog", false);
    c.xml.open(c.def);
    c.xml.flag("NoInteract", !withDialog);
    c.xml.flag("Restore", false);
    c.xml.close();
}

void writers::sortRecordsByField(StepContext& c)
{
    const std::string_view order = c.textOr("order");
    c.xml.open(c.def);
    c.xml.raw("<NoInteract state=\"True\"/><Restore state=\"True\"/>");
    c.xml.choice("Order", order);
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
    if (repetition) {
        c.xml.calculationIn("Repetition", *repetition);
    }
    c.xml.close();
}

void writers::findMatchingRecords(StepContext& c)
{
    const auto table = c.step.text("table");
    const auto field = c.step.text("field");
    c.xml.open(c.def);
    if (table && field) {
        c.xml.field(*table, *field, "1");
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
    const bool createFolders = c.step.booleanOr("createFolders", false);
    c.xml.open(c.def);
    c.xml.flag("NoInteract", true);
    c.xml.flag("CreateDirectories", createFolders);
    pathList(c.xml, filePath);
    c.xml.field(table, field, "1");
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
    c.xml.raw("<Text/>");
    fieldText(c.xml, target);
    c.xml.close();
}

// ---- miscellaneous ----

void writers::executeSql(StepContext& c)
{
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const auto sql = c.step.text("sqlText");
    c.xml.open(c.def);
    c.xml.flag("NoInteract", !withDialog);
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
    xml.raw("<ContentType value=\"Text\"/><Text/><Event CopyResultToClipboard=\"False\" WaitForCompletion=\"True\" "
            "BringTargetToForeground=\"False\" TargetType=\"NUTD\"");
    xml.attribute("TargetName", target);
    xml.attribute("id", eventId);
    xml.attribute("class", eventClass);
    xml.endEmpty();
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
    const std::string_view operation = c.textOr("operation");
    const auto model = c.step.text("model");
    c.xml.open(c.def);
    c.xml.raw("<ConfigureCoreML>");
    c.xml.characters(operation);
    if (model) {
        c.xml.calculationIn("Name", *model);
    }
    c.xml.raw("</ConfigureCoreML>");
    c.xml.close();
}

} // namespace sw
