/*
 * Turns one script step, given as a JSON object, into its XML Step element. convertCatalogStep
 * first looks for a hand-written converter under the step's name and otherwise follows the step's
 * rules in the parameter catalogue. Those rules are arranged into groups once, and appendParam
 * writes the XML for each member the step has. The catalogue, its name index and the compiled
 * groups are built on first use and then only read; the index and the groups point into the
 * catalogue, so its vector must never change or move.
 */
#include "steps/fm_xml_catalog_handlers.h"

#include <functional>
#include <unordered_map>
#include <utility>

namespace sw {

namespace {

// Rules: member, element, kind, attribute, element around the calculation, group, inverted.
std::vector<StepMapping> buildParameterCatalogue()
{
    // clang-format off
    return {
        {"Perform Script on Server with Callback", 210, {{"script", "Script", ParamKind::script, {}, {}, {}, false},
            {"parameter", "Calculation", ParamKind::calculation, {}, {}, {}, false}}},
        {"Configure Local Notification", 187, {{"action", "Action", ParamKind::enumeration, "value", {}, {}, false},
            {"name", "Calculation", ParamKind::namedCalc, {}, "Name", "Action", false},
            {"delay", "Calculation", ParamKind::namedCalc, {}, "Delay", "Action", false},
            {"title", "Calculation", ParamKind::namedCalc, {}, "Title", "Action", false},
            {"body", "Calculation", ParamKind::namedCalc, {}, "Body", "Action", false}}},
        {"Configure NFC Reading", 201, {{"action", "Action", ParamKind::enumeration, "value", {}, {}, false}}},
        {"Configure Region Monitor Script", 185, {{"monitor", "MonitorType", ParamKind::enumeration, "value", {}, {}, false},
            {"name", "Calculation", ParamKind::namedCalc, {}, "RangeName", "MonitorType", false},
            {"script", "Script", ParamKind::script, {}, {}, {}, false}}},
        {"Trigger Claris Connect Flow", 211, {{"flow", "Flow", ParamKind::text, {}, {}, {}, false},
            {"jsonData", "Calculation", ParamKind::namedCalc, {}, "CURLOptions", {}, false},
            {"target", "Text", ParamKind::text, {}, {}, {}, false}}},
        {"Perform Find/Replace", 128, {{"find", "Calculation", ParamKind::namedCalc, {}, "FindCalc", {}, false},
            {"replace", "Calculation", ParamKind::namedCalc, {}, "ReplaceCalc", {}, false}}},
        {"Set Selection", 130, {{"field", "Field", ParamKind::field, {}, {}, {}, false},
            {"startPosition", "Calculation", ParamKind::namedCalc, {}, "StartPosition", {}, false},
            {"endPosition", "Calculation", ParamKind::namedCalc, {}, "EndPosition", {}, false}}},
        {"Insert File", 131, {{"field", "Field", ParamKind::field, {}, {}, {}, false},
            {"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false}}},
        {"Insert from Device", 161, {{"field", "Field", ParamKind::field, {}, {}, {}, false},
            {"type", "InsertFrom", ParamKind::enumeration, "value", {}, {}, false},
            {"camera", "Camera", ParamKind::enumeration, "choice", {}, "DeviceOptions", false},
            {"resolution", "Resolution", ParamKind::enumeration, "choice", {}, "DeviceOptions", false}}},
        {"Insert from Index", 11, {{"field", "Field", ParamKind::field, {}, {}, {}, false}}},
        {"Insert from Last Visited", 12, {{"field", "Field", ParamKind::field, {}, {}, {}, false}}},
        {"Insert PDF", 158, {{"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false}}},
        {"Insert Picture", 56, {{"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false}}},
        {"Insert Text", 61, {{"field", "Field", ParamKind::field, {}, {}, {}, false},
            {"text", "Text", ParamKind::text, {}, {}, {}, false}}},
        {"Relookup Field Contents", 40, {{"field", "Field", ParamKind::field, {}, {}, {}, false},
            {"withDialog", "NoInteract", ParamKind::boolean, "state", {}, {}, true}}},
        {"Insert Embedding", 215, {{"field", "Field", ParamKind::field, {}, {}, {}, false},
            {"account", "Calculation", ParamKind::namedCalc, {}, "AccountName", "LLMEmbedding", false},
            {"model", "Calculation", ParamKind::namedCalc, {}, "Model", "LLMEmbedding", false}}},
        {"Save Records as JSONL", 225, {{"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false},
            {"createFolders", "CreateDirectories", ParamKind::boolean, "state", {}, {}, false}}},
        {"Save Records as Snapshot Link", 152, {{"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false},
            {"records", "SaveType", ParamKind::enumeration, "value", {}, {}, false},
            {"createFolders", "CreateDirectories", ParamKind::boolean, "state", {}, {}, false}}},
        {"Truncate Table", 182, {{"table", "BaseTable", ParamKind::reference, {}, {}, {}, false},
            {"withDialog", "NoInteract", ParamKind::boolean, "state", {}, {}, true}}},
        {"Close Data File", 196, {{"fileId", "Calculation", ParamKind::calculation, {}, {}, {}, false}}},
        {"Create Data File", 190, {{"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false},
            {"createFolders", "CreateDirectories", ParamKind::boolean, "state", {}, {}, false}}},
        {"Delete File", 197, {{"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false}}},
        {"Get Data File Position", 194, {{"fileId", "Calculation", ParamKind::calculation, {}, {}, {}, false},
            {"target", "Field", ParamKind::field, {}, {}, {}, false}}},
        {"Get File Exists", 188, {{"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false},
            {"target", "Field", ParamKind::field, {}, {}, {}, false}}},
        {"Get File Size", 189, {{"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false},
            {"target", "Field", ParamKind::field, {}, {}, {}, false}}},
        {"Open Data File", 191, {{"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false},
            {"target", "Field", ParamKind::field, {}, {}, {}, false}}},
        {"Read from Data File", 193, {{"fileId", "Calculation", ParamKind::calculation, {}, {}, {}, false},
            {"amount", "Calculation", ParamKind::namedCalc, {}, "Count", {}, false},
            {"target", "Field", ParamKind::field, {}, {}, {}, false},
            {"readAs", "DataSourceType", ParamKind::enumeration, "value", {}, {}, false}}},
        {"Rename File", 199, {{"sourceFile", "UniversalPathList", ParamKind::text, {}, {}, {}, false},
            {"newName", "Calculation", ParamKind::calculation, {}, {}, {}, false}}},
        {"Save a Copy as", 37, {{"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false},
            {"copyType", "SaveAsType", ParamKind::enumeration, "value", {}, {}, false}}},
        {"Save a Copy as XML", 3, {{"windowName", "Calculation", ParamKind::calculation, {}, {}, {}, false},
            {"filePath", "UniversalPathList", ParamKind::text, {}, {}, {}, false}}},
        {"Set Data File Position", 195, {{"fileId", "Calculation", ParamKind::calculation, {}, {}, {}, false},
            {"newPosition", "Calculation", ParamKind::namedCalc, {}, "position", {}, false}}},
        {"Write to Data File", 192, {{"fileId", "Calculation", ParamKind::calculation, {}, {}, {}, false},
            {"dataSource", "Field", ParamKind::field, {}, {}, {}, false},
            {"writeAs", "DataSourceType", ParamKind::enumeration, "value", {}, {}, false},
            {"appendLineFeed", "AppendLineFeed", ParamKind::boolean, "state", {}, {}, false}}},
        {"Add Account", 134, {{"accountName", "Calculation", ParamKind::namedCalc, {}, "AccountName", {}, false},
            {"password", "Calculation", ParamKind::namedCalc, {}, "Password", {}, false},
            {"privilegeSet", "PrivilegeSet", ParamKind::reference, {}, {}, {}, false},
            {"expirePassword", "ChgPwdOnNextLogin", ParamKind::boolean, "value", {}, {}, false}}},
        {"Change Password", 83, {{"oldPassword", "Calculation", ParamKind::namedCalc, {}, "OldPassword", {}, false},
            {"newPassword", "Calculation", ParamKind::namedCalc, {}, "NewPassword", {}, false},
            {"withDialog", "NoInteract", ParamKind::boolean, "state", {}, {}, true}}},
        {"Delete Account", 135, {{"accountName", "Calculation", ParamKind::namedCalc, {}, "AccountName", {}, false}}},
        {"Enable Account", 137, {{"accountName", "Calculation", ParamKind::namedCalc, {}, "AccountName", {}, false},
            {"activate", "AccountOperation", ParamKind::enumeration, "value", {}, {}, false}}},
        {"Re-Login", 138, {{"accountName", "Calculation", ParamKind::namedCalc, {}, "AccountName", {}, false},
            {"password", "Calculation", ParamKind::namedCalc, {}, "Password", {}, false},
            {"withDialog", "NoInteract", ParamKind::boolean, "state", {}, {}, true}}},
        {"Reset Account Password", 136, {{"accountName", "Calculation", ParamKind::namedCalc, {}, "AccountName", {}, false},
            {"newPassword", "Calculation", ParamKind::namedCalc, {}, "Password", {}, false},
            {"expirePassword", "ChgPwdOnNextLogin", ParamKind::boolean, "value", {}, {}, false}}},
        {"Configure AI Account", 212, {{"provider", "LLMType", ParamKind::enumeration, "value", {}, {}, false},
            {"accountName", "Calculation", ParamKind::namedCalc, {}, "AccoutName", "SetLLMAccout", false},
            {"apiKey", "Calculation", ParamKind::namedCalc, {}, "AccessAPIKey", "SetLLMAccout", false}}},
        {"Configure Regression Model", 222, {{"model", "Calculation", ParamKind::namedCalc, {}, "LLMTrainModelName", "LLMTrain", false}}},
        {"Fine-Tune Model", 213, {{"model", "Calculation", ParamKind::namedCalc, {}, "FineTuneBaseModelName", "FineTuneLLM", false}}},
        {"Generate Response from Model", 220, {{"prompt", "Calculation", ParamKind::namedCalc, {}, "UserPrompt", "LLMRequestWithTools", false},
            {"account", "Calculation", ParamKind::namedCalc, {}, "AccountName", "LLMRequestWithTools", false},
            {"model", "Calculation", ParamKind::namedCalc, {}, "Model", "LLMRequestWithTools", false},
            {"temperature", "Calculation", ParamKind::namedCalc, {}, "Temperature", "LLMRequestWithTools", false}}},
        {"Insert Embedding in Found Set", 216, {{"field", "Field", ParamKind::field, {}, {}, "LLMBulkEmbedding", false},
            {"account", "Calculation", ParamKind::namedCalc, {}, "AccountName", "LLMBulkEmbedding", false},
            {"model", "Calculation", ParamKind::namedCalc, {}, "Model", "LLMBulkEmbedding", false}}},
        {"Perform Find by Natural Language", 221, {{"query", "PromptMessage", ParamKind::namedCalc, {}, {}, "LLMCreateFind", false},
            {"account", "AccountName", ParamKind::namedCalc, {}, {}, "LLMCreateFind", false}}},
        {"Perform RAG Action", 219, {{"action", "RAGSpaceAction", ParamKind::text, {}, {}, "RAGSpace", false},
            {"account", "RAGAccountName", ParamKind::namedCalc, {}, {}, "RAGSpace", false},
            {"collection", "SpaceID", ParamKind::namedCalc, {}, {}, "RAGSpace", false},
            {"query", "PromptMessage", ParamKind::namedCalc, {}, {}, "RAGSpace", false}}},
        {"Perform Semantic Find", 218, {{"field", "Field", ParamKind::field, {}, {}, {}, false},
            {"query", "Query", ParamKind::enumeration, "type", {}, "LLMSemanticFind", false},
            {"account", "AccountName", ParamKind::namedCalc, {}, {}, "LLMSemanticFind", false}}},
        {"Perform SQL Query by Natural Language", 214, {{"query", "Calculation", ParamKind::namedCalc, {}, "PromptMessage", "PerformSQLQuerybyNaturalLanguage", false},
            {"account", "Calculation", ParamKind::namedCalc, {}, "AccountName", "PerformSQLQuerybyNaturalLanguage", false}}},
        {"Set AI Call Logging", 217, {{"on", "Set", ParamKind::enumeration, "state", {}, {}, false}}},
        {"Set Web Viewer", 146, {{"objectName", "Calculation", ParamKind::namedCalc, {}, "ObjectName", {}, false},
            {"url", "Calculation", ParamKind::namedCalc, {}, "URL", {}, false},
            {"action", "Action", ParamKind::enumeration, "value", {}, {}, false}}},
        {"Dial Phone", 65, {{"phoneNumber", "Calculation", ParamKind::calculation, {}, {}, {}, false},
            {"withDialog", "NoInteract", ParamKind::boolean, "state", {}, {}, true}}},
        {"Get Folder Path", 181, {{"title", "Calculation", ParamKind::namedCalc, {}, "DialogTitle", {}, false},
            {"target", "Name", ParamKind::text, {}, {}, {}, false}}},
        {"Install Plug-In File", 157, {{"plugIn", "Field", ParamKind::field, {}, {}, {}, false}}},
        {"Set Session Identifier", 208, {{"identifier", "Calculation", ParamKind::calculation, {}, {}, {}, false}}},
        {"AVPlayer Play", 177, {{"presentation", "Presentation", ParamKind::enumeration, "value", {}, {}, false},
            {"hideControls", "HideControls", ParamKind::boolean, "value", {}, {}, false}}},
        {"AVPlayer Set Options", 179, {{"position", "Calculation", ParamKind::namedCalc, {}, "PlaybackPosition", {}, false},
            {"zoom", "Zoom", ParamKind::enumeration, "value", {}, {}, false}}},
        {"AVPlayer Set Playback State", 178, {{"state", "PlaybackState", ParamKind::enumeration, "value", {}, {}, false}}},
        {"Adjust Window", 31, {{"action", "WindowState", ParamKind::enumeration, "value", {}, {}, false}}},
        {"Set Zoom Level", 97, {{"lock", "Lock", ParamKind::boolean, "state", {}, {}, false},
            {"level", "Zoom", ParamKind::enumeration, "value", {}, {}, false}}},
    };
    // clang-format on
}

// Finds a mapping by step name without walking the catalogue. Keys and values refer to the
// catalogue's own elements and copy nothing. Should a name occur twice there, emplace keeps the
// first entry.
const std::unordered_map<std::string_view, const StepMapping*>& catalogueIndex()
{
    // The initialiser calls parameterCatalogue(), so the catalogue is complete before the index
    // and is destroyed after it.
    static const std::unordered_map<std::string_view, const StepMapping*> index = [] {
        std::unordered_map<std::string_view, const StepMapping*> m;
        for (const StepMapping& mapping : parameterCatalogue()) {
            m.emplace(mapping.name, &mapping);
        }
        return m;
    }();
    return index;
}

// Replaces a readable enum value by the one written to the XML, chosen by element name and value
// together. The comparison is exact and case-sensitive, and a value without a row passes through
// unchanged, so a caller may also give the written form: "UTF-8" becomes "2" for DataSourceType,
// and "2" stays "2". The result may view the caller's text, which must live as long as the result
// is used.
std::string_view translateEnum(std::string_view element, std::string_view value)
{
    struct Translation
    {
        std::string_view element;
        std::string_view from;
        std::string_view to;
    };

    // Rows are keyed by element and not by step, so a Zoom row applies to each step whose rule
    // writes a Zoom element. Being static, the table outlives the views handed out.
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
    };
    for (const Translation& t : table) {
        if (t.element == element && t.from == value) {
            return t.to;
        }
    }
    return value;
}

// Compares with "true" without regard to case, for ASCII letters only and independent of the
// locale. There is no trimming, so a blank before or after the word makes it false.
bool lowerEqualsTrue(std::string_view text)
{
    // The length check also keeps text[i] within bounds in the loop below.
    if (text.size() != 4) {
        return false;
    }
    constexpr std::string_view word = "true";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

// Lets a switch be given as a JSON boolean or as text. Text counts as on only when it spells
// "true" in any case; "yes" or "1" is off.
bool isOn(const Json& value, const JsonPath& path)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    return lowerEqualsTrue(TextForm(value, path).view());
}

// Writes an element with one attribute and no content, such as <NoInteract state="True"/>. Nothing
// is escaped here: the caller must pass a value already fit for an attribute.
void appendEmptyElement(std::string& out,
                        std::string_view element,
                        std::string_view attribute,
                        std::string_view escapedValue)
{
    out += '<';
    out.append(element);
    out += ' ';
    out.append(attribute);
    out.append("=\"");
    out.append(escapedValue);
    out.append("\"/>");
}

// ---- hand-written converters ----

using ManualHandler = std::function<bool(const JsonObjectView&, std::string&, StepWriter&)>;

// Reads both members before the step is opened, so `out` is untouched until the input has been
// read. Without "sqlText" the whole Profile element is left out and the step holds just the dialog
// flag.
bool executeSql(const JsonObjectView& step, std::string& out, StepWriter& w)
{
    const bool withDialog = step.booleanOr("withDialog", false);
    const auto sql = step.text("sqlText");
    w.openStep(out, "Execute SQL");
    // NoInteract says the opposite of "withDialog": a step without a dialog, the default, gets
    // state True.
    out.append(withDialog ? "<NoInteract state=\"False\"/>" : "<NoInteract state=\"True\"/>");
    if (sql) {
        // The tab delimiter is written as the character reference &#9; because an XML reader turns
        // a raw tab in an attribute into a blank.
        out.append("<Profile QueryType=\"Query\" flags=\"0\" dsn=\"\" UserName=\"\" password=\"\" "
                   "FieldDelimiter=\"&#9;\" IsPredefined=\"-1\" FieldNameRow=\"0\" DataType=\"ODBC\"><Query>");
        w.escXml(out, *sql);
        out.append("</Query></Profile>");
    }
    out.append("</Step>");
    return true;
}

// A native script takes precedence over a calculation when the step has both. With neither, the
// content type is still Calculation, but no calculation follows it.
bool performAppleScript(const JsonObjectView& step, std::string& out, StepWriter& w)
{
    const auto calculation = step.text("calculation");
    const auto native = step.text("nativeAppleScript");
    w.openStep(out, "Perform AppleScript");
    if (native) {
        out.append("<ContentType value=\"Text\"/><Text>");
        w.escXml(out, *native);
        out.append("</Text>");
    } else {
        out.append("<ContentType value=\"Calculation\"/>");
        if (calculation) {
            w.wrapCalc(out, *calculation);
        }
    }
    out.append("</Step>");
    return true;
}

// Waiting for completion is the default, so only an explicit "waitForCompletion" that reads as
// false turns it off.
bool speak(const JsonObjectView& step, std::string& out, StepWriter& w)
{
    const auto text = step.text("text");
    const auto voice = step.text("voice");
    const bool wait = step.booleanOr("waitForCompletion", true);
    w.openStep(out, "Speak");
    if (text) {
        w.wrapCalc(out, *text);
    }
    // The tag stays open here so that VoiceName can be added when a voice is given; the last
    // append closes it with the VoiceId.
    out.append(wait ? "<SpeechOptions WaitForCompletion=\"True\"" : "<SpeechOptions WaitForCompletion=\"False\"");
    if (voice) {
        out.append(" VoiceName=\"");
        w.escAttr(out, *voice);
        out += '"';
    }
    out.append(" VoiceId=\"0\"/></Step>");
    return true;
}

// The target, class and id of the event come from the step or from fixed fallbacks; the other
// attributes are the same for each step written here.
bool sendEvent(const JsonObjectView& step, std::string& out, StepWriter& w)
{
    const std::string_view target = step.textOr("target", "<unknown>");
    const std::string_view eventClass = step.textOr("eventClass", "misc");
    const std::string_view eventId = step.textOr("eventId", "dosc");
    w.openStep(out, "Send Event");
    out.append("<ContentType value=\"Text\"/><Text/><Event CopyResultToClipboard=\"False\" WaitForCompletion=\"True\" "
               "BringTargetToForeground=\"False\" TargetType=\"NUTD\" TargetName=\"");
    // The fallback "<unknown>" contains markup characters itself, so it has to go through escAttr
    // just like a target from the step.
    w.escAttr(out, target);
    out.append("\" id=\"");
    w.escAttr(out, eventId);
    out.append("\" class=\"");
    w.escAttr(out, eventClass);
    out.append("\"/></Step>");
    return true;
}

// The menu set is identified by name, with 0 in place of its id. Without "menuSet" the step keeps
// just the UseAsFileDefault flag.
bool installMenuSet(const JsonObjectView& step, std::string& out, StepWriter& w)
{
    const auto menuSet = step.text("menuSet");
    w.openStep(out, "Install Menu Set");
    out.append("<UseAsFileDefault state=\"False\"/>");
    if (menuSet) {
        out.append("<CustomMenuSet id=\"0\" name=\"");
        w.escAttr(out, *menuSet);
        out.append("\"/>");
    }
    out.append("</Step>");
    return true;
}

// The element has mixed content: the operation is plain text and the optional Name element follows
// it directly, as in <ConfigureCoreML>Unload<Name>...</Name></ConfigureCoreML>. Text and child
// must stay in this order to give the same output.
bool configureMachineLearningModel(const JsonObjectView& step, std::string& out, StepWriter& w)
{
    const std::string_view operation = step.textOr("operation", "Unload");
    const auto model = step.text("model");
    w.openStep(out, "Configure Machine Learning Model");
    out.append("<ConfigureCoreML>");
    w.escXml(out, operation);
    if (model) {
        out.append("<Name>");
        w.wrapCalc(out, *model);
        out.append("</Name>");
    }
    out.append("</ConfigureCoreML></Step>");
    return true;
}

// The keys are the step names callers pass in, and they can differ from the name written to the
// XML: "Speak (macOS)" leads to speak, which opens the step as "Speak". A new converter has to be
// entered here to be reached.
const std::unordered_map<std::string_view, ManualHandler>& _manualCatalogHandlers()
{
    static const std::unordered_map<std::string_view, ManualHandler> handlers = {
        {"Execute SQL", executeSql},
        {"Perform AppleScript (macOS)", performAppleScript},
        {"Speak (macOS)", speak},
        {"Send Event", sendEvent},
        {"Install Menu Set", installMenuSet},
        {"Configure Machine Learning Model", configureMachineLearningModel},
    };
    return handlers;
}

} // namespace

// Built on the first call and the same vector ever after. Pointers to its elements stay valid for
// the whole run, which catalogueIndex, compile and compiled rely on.
const std::vector<StepMapping>& parameterCatalogue()
{
    static const std::vector<StepMapping> catalogue = buildParameterCatalogue();
    return catalogue;
}

// The name must match exactly. Null means that the catalogue has no rules for it; a step with a
// hand-written converter also gives null unless it is listed in the catalogue too.
const StepMapping* findStepMapping(std::string_view stepName)
{
    const auto& index = catalogueIndex();
    const auto it = index.find(stepName);
    return it == index.end() ? nullptr : it->second;
}

// Asks only the table of hand-written converters, so false does not mean that convertCatalogStep
// refuses the step; it may still have a mapping.
bool hasManualCatalogHandler(std::string_view stepName)
{
    return _manualCatalogHandlers().contains(stepName);
}

namespace {

/// Appends the XML of one parameter; false when the rule writes nothing for this value.
bool appendParam(std::string& out,
                 const ParamMapping& rule,
                 const Json& value,
                 const JsonPath& path,
                 StepWriter& writer,
                 std::string_view tablePrefix = {})
{
    switch (rule.kind) {
    case ParamKind::boolean: {
        bool on = isOn(value, path);
        // For members whose sense is opposite to the element: "withDialog" true is written as
        // NoInteract state False.
        if (rule.invert) {
            on = !on;
        }
        appendEmptyElement(out, rule.element, rule.attribute.value_or("state"), on ? "True" : "False");
        return true;
    }
    case ParamKind::enumeration: {
        const TextForm text(value, path);
        // The value is translated first and escaped second, into a string of its own, because the
        // table compares raw text and appendEmptyElement writes what it gets as it is.
        std::string escaped;
        writer.escAttr(escaped, translateEnum(rule.element, text.view()));
        appendEmptyElement(out, rule.element, rule.attribute.value_or("value"), escaped);
        return true;
    }
    case ParamKind::calculation: {
        const TextForm text(value, path);
        // The rule's element name is not used for this kind; wrapCalc alone decides the markup
        // around the text.
        writer.wrapCalc(out, text.view());
        return true;
    }
    case ParamKind::namedCalc: {
        const TextForm text(value, path);
        // The calculation sits inside a naming element. A rule with a calcElement uses that, so
        // "amount" of Read from Data File goes into <Count>; a rule without one uses its own
        // element, such as <AccountName>.
        const std::string_view element = rule.calcElement.value_or(rule.element);
        out += '<';
        out.append(element);
        out += '>';
        writer.wrapCalc(out, text.view());
        out.append("</");
        out.append(element);
        out += '>';
        return true;
    }
    case ParamKind::text: {
        const TextForm text(value, path);
        out += '<';
        out.append(rule.element);
        out += '>';
        writer.escXml(out, text.view());
        out.append("</");
        out.append(rule.element);
        out += '>';
        return true;
    }
    case ParamKind::field: {
        const TextForm form(value, path);
        const std::string_view text = form.view();
        // Variables are recognised before the "::" test, so a text starting with $ is written
        // whole as element content, even if it contains "::". An empty Text element follows it.
        if (text.starts_with('$')) {
            out.append("<Field>");
            writer.escXml(out, text);
            out.append("</Field><Text/>");
        } else if (const std::size_t sep = text.find("::"); sep != std::string_view::npos) {
            // Splits at the first "::": for "Orders::Total" sep is 6, the table is the first 6
            // characters and the name starts at 8.
            const std::string_view rest = text.substr(sep + 2);
            out.append("<Field table=\"");
            writer.escAttr(out, text.substr(0, sep));
            out.append("\" id=\"0\" name=\"");
            // A further "::" ends the name, so "A::B::C" gives table A and name B. Without one,
            // find returns npos and substr keeps the whole rest.
            writer.escAttr(out, rest.substr(0, rest.find("::")));
            out.append("\"/>");
        } else {
            // A bare field name takes the step's table occurrence, when the caller gives one.
            out.append("<Field table=\"");
            // With no prefix given, the attribute is still written, with an empty table name.
            writer.escAttr(out, tablePrefix);
            out.append("\" id=\"0\" name=\"");
            writer.escAttr(out, text);
            out.append("\"/>");
        }
        return true;
    }
    case ParamKind::script: {
        const TextForm text(value, path);
        // Scripts are referred to by name; the id is written as 0.
        out.append("<Script id=\"0\" name=\"");
        writer.escAttr(out, text.view());
        out.append("\"/>");
        return true;
    }
    case ParamKind::reference: {
        const TextForm text(value, path);
        out += '<';
        // Same shape as a script reference, but the element comes from the rule: "table" of
        // Truncate Table gives <BaseTable id="0" name="..."/>.
        out.append(rule.element);
        out.append(" id=\"0\" name=\"");
        writer.escAttr(out, text.view());
        out.append("\"/>");
        return true;
    }
    case ParamKind::flagElement:
        // The presence of the element is the value: on writes an empty element, off writes nothing
        // and returns false. The other kinds listed here write something whatever the value.
        if (isOn(value, path)) {
            out += '<';
            out.append(rule.element);
            out.append("/>");
            return true;
        }
        return false;
    }
    // Reached only by a kind that has no case above; such a rule writes nothing.
    return false;
}

/// A mapping's rules arranged once: groups in the order of their first appearance (the top level is the group
/// without a name), each with its rules and the top-level enum rule that becomes its attribute.
struct CompiledGroup
{
    std::optional<std::string_view> name;
    // Points into the params of the mapping and does not own them; the mapping must outlive the
    // group.
    std::vector<const ParamMapping*> rules;
    const ParamMapping* attribute = nullptr;
};

// Works in two passes, since an enum rule can become a group's attribute only when the group names
// are known, also those that appear further down. For Configure Local Notification the first pass
// finds the top level and "Action". In the second, the top-level enum rule "action" writes the
// element Action, which is that group's name, so it becomes its attribute; name, delay, title and
// body become its rules, and the top level stays empty.
std::vector<CompiledGroup> compile(const StepMapping& mapping)
{
    std::vector<CompiledGroup> groups;
    // Returns the group of that name and adds it at the end when it is new. The reference must be
    // used at once, because a later push_back can move the groups.
    auto groupOf = [&](const std::optional<std::string_view>& name) -> CompiledGroup& {
        for (CompiledGroup& g : groups) {
            if (g.name == name) {
                return g;
            }
        }
        groups.push_back(CompiledGroup{name, {}, nullptr});
        return groups.back();
    };
    // Fixes the order of the output: a group stands where its first rule stands in the catalogue,
    // even if more of its rules come later.
    for (const ParamMapping& rule : mapping.params) {
        groupOf(rule.group);
    }
    for (const ParamMapping& rule : mapping.params) {
        // Only an enum rule outside any group can become an attribute. "query" of Perform Semantic
        // Find is an enum inside LLMSemanticFind and so remains an element within it.
        if (!rule.group && rule.kind == ParamKind::enumeration) {
            bool namesGroup = false;
            for (CompiledGroup& g : groups) {
                if (g.name && *g.name == rule.element) {
                    // If several rules fit the same group, the last one wins and the earlier ones
                    // are not written at all.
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

// Compiles the whole catalogue on the first call, one entry per mapping and in the same order, so
// that an index into the catalogue is also an index into `all`.
const std::vector<CompiledGroup>& compiled(const StepMapping& mapping)
{
    static const std::vector<std::vector<CompiledGroup>> all = [] {
        std::vector<std::vector<CompiledGroup>> built;
        for (const StepMapping& m : parameterCatalogue()) {
            built.push_back(compile(m));
        }
        return built;
    }();
    // The index is the distance from the catalogue's first element, so `mapping` must be an
    // element of that vector, as findStepMapping returns it. For a copy the subtraction would be
    // undefined.
    return all[static_cast<std::size_t>(&mapping - parameterCatalogue().data())];
}

} // namespace

// Converts a single value outside a step. No table occurrence is passed on, so a bare field name
// gets an empty table attribute. Absent when the rule writes nothing, as for a flag element that
// is off.
std::optional<std::string>
detail::convertParam(const ParamMapping& rule, const Json& value, const JsonPath& path, StepWriter& writer)
{
    std::string out;
    if (!appendParam(out, rule, value, path, writer)) {
        return std::nullopt;
    }
    return out;
}

// Appends to `out` and keeps what is already in it. For a name with neither converter nor mapping
// it returns false before writing anything.
bool convertCatalogStep(std::string_view stepName, const JsonObjectView& step, std::string& out, StepWriter& writer)
{
    const auto& manual = _manualCatalogHandlers();
    // The hand-written converters come first, so one of them would replace a catalogue mapping of
    // the same name.
    if (const auto it = manual.find(stepName); it != manual.end()) {
        return it->second(step, out, writer);
    }
    const StepMapping* mapping = findStepMapping(stepName);
    if (mapping == nullptr) {
        return false;
    }

    // Field rules prefix a bare field name with the step's table occurrence.
    std::string_view table;
    // A "table" member that is not a string is ignored, and bare field names are then written
    // without a table.
    if (const Json* t = step.find("table"); t != nullptr && t->is_string()) {
        table = t->get_ref<const std::string&>();
        // This text is taken straight from the JSON string and not through a TextForm, so it is
        // checked here, under its own path and before the step is opened.
        checkWritableText(table, step.memberPath("table"));
    }

    // The name is written as the caller passed it, unlike in the hand-written converters, which
    // name the step themselves.
    writer.openStep(out, stepName);
    for (const CompiledGroup& group : compiled(*mapping)) {
        // Remembers where the group's opening tag begins, so that the tag can be taken back if the
        // group turns out empty.
        const std::size_t groupStart = out.size();
        bool hasAttribute = false;
        if (group.name) {
            out += '<';
            out.append(*group.name);
            if (group.attribute != nullptr) {
                // The attribute is optional: without the member, the group opens as a plain tag
                // and depends on its rules to be kept.
                if (const Json* value = step.find(group.attribute->key)) {
                    const TextForm text(*value, step.memberPath(group.attribute->key));
                    out += ' ';
                    out.append(group.attribute->attribute.value_or("value"));
                    out.append("=\"");
                    // Uses the same translation as an enum element in appendParam, so a value
                    // reads the same whether it becomes an attribute or an element.
                    writer.escAttr(out, translateEnum(group.attribute->element, text.view()));
                    out += '"';
                    hasAttribute = true;
                }
            }
            out += '>';
        }
        // Taken after the opening tag, so any growth beyond this point comes from the group's
        // rules.
        const std::size_t piecesStart = out.size();
        for (const ParamMapping* rule : group.rules) {
            // The rules set the order of the elements, not the JSON object; a member the step does
            // not have is skipped without an error.
            if (const Json* value = step.find(rule->key)) {
                // The result can be ignored: a rule that writes nothing leaves the size of `out`
                // as it was, and that is what the check below looks at.
                appendParam(out,
                            *rule,
                            *value,
                            step.memberPath(rule->key),
                            writer,
                            rule->kind == ParamKind::field ? table : std::string_view{});
            }
        }
        if (group.name) {
            // An attribute alone is enough to keep a group. Insert from Device without "camera"
            // and "resolution" has neither rules nor attribute to show for DeviceOptions, so the
            // 15 characters of <DeviceOptions> are cut off again.
            if (out.size() == piecesStart && !hasAttribute) {
                out.resize(groupStart); // a named group with nothing in it is left out
            } else {
                out.append("</");
                out.append(*group.name);
                out += '>';
            }
        }
    }
    // A known step with none of its members set still gives a complete Step element and counts as
    // converted.
    out.append("</Step>");
    return true;
}

} // namespace sw
