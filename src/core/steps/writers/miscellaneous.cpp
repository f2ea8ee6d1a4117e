// Writers of the other steps with options of their own.

#include "core/steps/step_context.h"
#include "core/steps/step_element.h"
#include "core/steps/writers/writer_parts.h"
#include "core/text/ascii.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace sw {

using namespace detail;

// Writes the script steps whose options fit no common pattern, from SQL and AppleScript to plug-in
// steps and web viewers. Each writer reads the step's JSON through the StepContext, settles
// defaults and options that exclude one another, and sends the elements to the context's StepXml
// between open and close. Values that would break the XML or mean nothing to FileMaker are refused
// with the JSON path of the member at fault. Shared helpers write paths, targets and optional
// calculations, so a writer mostly holds the choices and the element order of its own step.
void writers::executeSql(StepContext& c)
{
    const bool withDialog = c.step.booleanOr("withDialog", false);
    const auto sql = c.step.text("sqlText");
    c.xml.open(c.def);
    c.xml.flag("NoInteract", !withDialog);
    if (sql) {
        // The tab stands as a character reference because an XML parser turns a literal tab in an
        // attribute into a space. Without a query the whole Profile is left out.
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
    // FileMaker's content type, when it is one of its two; otherwise the native text wins.
    std::string_view contentType = native ? "Text" : "Calculation";
    // An absent contentType equals neither word, so the dereference below runs with a value. The
    // match is exact: "text" in lower case is passed over and the choice made from the native
    // script stays.
    if (const auto given = c.step.text("contentType"); given == "Text" || given == "Calculation") {
        contentType = *given;
    }
    // The script as the Mac compiled it when it was entered: hexadecimal digits, kept beside its text.
    const auto compiled = c.step.text("compiledScript");
    // The digits are later written raw inside a CDATA section, so this test is also what keeps its
    // end mark out of them. The cast to unsigned char is needed because isxdigit is undefined for
    // negative values, which a plain char can hold.
    if (compiled && !std::all_of(compiled->begin(), compiled->end(), [](char ch) {
            return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
        })) {
        throwConversionError(c.step.memberPath("compiledScript"), "not hexadecimal digits");
    }
    c.xml.open(c.def);
    c.xml.choice("ContentType", contentType);
    if (compiled) {
        c.xml.raw("<CompiledScript><![CDATA[");
        c.xml.raw(*compiled);
        c.xml.raw("]]></CompiledScript>");
    }
    // Just the text that fits the content type is written. A step with both scripts and
    // "contentType": "Calculation" puts out the calculation and leaves out the native text; a type
    // without its text writes neither.
    if (contentType == "Text") {
        if (native) {
            c.xml.textElement("Text", *native);
        }
    } else if (calculation) {
        c.xml.calculation(*calculation);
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
    // The voice as the Mac knows it: its number and the four-letter code of its maker.
    c.xml.attribute("VoiceId", c.textOr("voiceId"));
    if (const auto creator = c.step.text("voiceCreator")) {
        c.xml.attribute("VoiceCreator", *creator);
    }
    c.xml.endEmpty();
    c.xml.close();
}

void writers::sendEvent(StepContext& c)
{
    const std::string_view target = c.textOr("target");
    const std::string_view eventClass = c.textOr("eventClass");
    const std::string_view eventId = c.textOr("eventId");
    // The event's content: a text, or a file ("contentType": "File") with its path.
    const std::string_view contentType = c.textOr("contentType");
    const auto filePath = c.step.text("filePath");
    const auto text = c.step.text("text");
    const auto yesNo = [&](std::string_view key, bool fallback) {
        return c.step.booleanOr(key, fallback) ? std::string_view("True") : std::string_view("False");
    };
    const std::string_view copyResult = yesNo("copyResult", false);
    const std::string_view wait = yesNo("waitForCompletion", true);
    const std::string_view foreground = yesNo("bringToForeground", false);
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.choice("ContentType", contentType);
    pathList(xml, filePath);
    if (text) {
        xml.textElement("Text", *text);
    } else {
        xml.raw("<Text/>");
    }
    if (c.step.has("eventSettings")) {
        // The event as FileMaker recorded it: a step whose target was never chosen names none.
        recordedSettings(c, "eventSettings", "Event");
        xml.close();
        return;
    }
    xml.start("Event");
    xml.attribute("CopyResultToClipboard", copyResult);
    xml.attribute("WaitForCompletion", wait);
    xml.attribute("BringTargetToForeground", foreground);
    xml.attribute("TargetType", c.textOr("targetType"));
    xml.attribute("TargetName", target);
    xml.attribute("id", eventId);
    xml.attribute("class", eventClass);
    xml.endEmpty();
    xml.close();
}

void writers::setAiCallLogging(StepContext& c)
{
    const Json* onValue = c.step.find("on");
    // A step that does not mention "on" turns logging on. A value that is there goes to isOn
    // together with its path, rather than being read as a plain boolean.
    const bool on = onValue == nullptr || isOn(*onValue, c.step.memberPath("on"));
    const bool verbose = c.step.booleanOr("verbose", false);
    const bool truncateEmbeddings = c.step.booleanOr("truncateEmbeddings", false);
    const auto logFile = c.step.text("logFile");
    c.xml.open(c.def);
    c.xml.flag("Set", on);
    // The log element is opened when it has something to hold: a file name or one of the two
    // modes. The modes are marked by the mere presence of their empty elements, so a mode that is
    // off must write nothing.
    if (logFile || verbose || truncateEmbeddings) {
        c.xml.raw("<LLMDebugLog>");
        calculationIf(c.xml, "FileName", logFile);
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
    // The flag tells whether a condition follows, so both must be taken from the same optional.
    // The error code and message do not affect it.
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
    // Only the commands have a known place in FileMaker's XML; service and topic names are not written. A step
    // without commands is FileMaker's new step, whose commands come from a file.
    const auto commands = c.step.text("commands");
    c.xml.open(c.def);
    c.xml.choice("ContentType", commands ? "Calculation" : "File");
    if (commands) {
        c.xml.calculation(*commands);
    }
    c.xml.close();
}

void writers::allowedOrientations(StepContext& c)
{
    // FileMaker Go's four orientations in one value: "Portrait:On;Portrait Upside Down:Off;…;".
    std::string value;
    // An orientation the step does not mention counts as allowed, so a step without options gets
    // ":On;" after every name. The order of the value is that of kOrientations.
    for (const auto& [key, name] : kOrientations) {
        value.append(name);
        value.append(c.step.booleanOr(key, true) ? ":On;" : ":Off;");
    }
    c.xml.open(c.def);
    c.xml.choice("AllowedOrientations", value);
    c.xml.close();
}

void writers::plugInStep(StepContext& c)
{
    // A plug-in's own step: FileMaker names it after the plug-in ("Source", its four-letter id) and the step's
    // place among the plug-in's steps ("index"). The parameters' descriptions are the plug-in's and are written as
    // they were read; the values are calculations.
    const std::string_view name = c.step.textOr("name", c.def.fileMakerName);
    const std::string_view plugIn = c.step.textOr("source", "");
    // An absent source stays empty and skips the test, which is meant for an id that was really
    // given.
    if (!plugIn.empty() && !isPlainName(plugIn)) {
        throwConversionError(c.step.memberPath("source"), "not a plug-in id");
    }
    const Json* index = c.step.find("index");
    const std::string position = index != nullptr ? wholeNumber(*index, c.step.memberPath("index")) : "0";
    StepXml& xml = c.xml;
    // The step element takes its name from the JSON if there is one and from the definition
    // otherwise, and it carries the index and the plug-in's id as attributes. A step without an
    // index is written as 0.
    xml.openNamed(c.def, name, {{"index", position}, {"Source", plugIn}});
    if (const Json* parameters = c.step.list("parameters")) {
        xml.raw("<PluginStep>");
        const JsonPath path = c.step.memberPath("parameters");
        for (std::size_t i = 0; i < parameters->size(); ++i) {
            const JsonPath at = path.element(i);
            const JsonObjectView parameter((*parameters)[i], at, false);
            xml.start("Parameter");
            // The members of each parameter become attributes under their own names, so both
            // halves need a check: the name because it becomes part of the markup, the value
            // because it must be text that XML can hold. A number such as {"size": 3} is a type
            // error and has to be given as "3".
            for (const auto& [attribute, value] : parameter.json().items()) {
                if (!isPlainName(attribute)) {
                    throwConversionError(at.member(attribute), "not an attribute name");
                }
                if (!value.is_string()) {
                    throwTypeError(at.member(attribute), "text", value);
                }
                checkWritableText(value.get_ref<const std::string&>(), at.member(attribute));
                xml.attribute(attribute, value.get_ref<const std::string&>());
            }
            xml.endEmpty();
        }
        xml.raw("</PluginStep>");
    }
    // The flag has three states here: true, false and not mentioned. The last writes no element,
    // which a fallback value could not express.
    if (const std::optional<bool> selectAll = c.step.boolean("selectAll")) {
        xml.flag("SelectAll", *selectAll);
    }
    if (const auto target = targetOrField(c)) {
        resultTarget(xml, *target, c.step.textOr("table", ""));
    }
    // The vector of strings is handed to textList beside the views it returns. Views keep no text
    // alive, so it has to stay in scope until the loop below has written them all.
    std::vector<std::string> owned;
    const std::vector<std::string_view> values = textList(c, "values", owned);
    if (!values.empty()) {
        xml.raw("<ParameterValues>");
        for (std::size_t i = 0; i < values.size(); ++i) {
            xml.start("Object");
            // The index is the value's place counted from 0, so three values get 0, 1 and 2.
            xml.attribute("index", std::to_string(i));
            xml.attribute("type", "Calc");
            xml.endStart();
            xml.calculation(values[i]);
            xml.end("Object");
        }
        xml.raw("</ParameterValues>");
    }
    xml.close();
}

void writers::openFile(StepContext& c)
{
    const std::string_view file = c.step.textOr("file", "");
    const bool hidden = c.step.booleanOr("hidden", false);
    c.xml.open(c.def);
    c.xml.flag("Option", hidden);
    fileReference(c.xml, file, c.step.text("fileLocation"));
    c.xml.close();
}

void writers::closeFile(StepContext& c)
{
    c.xml.open(c.def);
    fileReference(c.xml, c.step.text("file"), c.step.text("fileLocation")); // none: the current file
    c.xml.close();
}

void writers::truncateTable(StepContext& c)
{
    const Json* withDialog = c.step.find("withDialog");
    const std::optional<std::string_view> table = c.step.text("table");
    // FileMaker copies the base table's comment into the step (an empty one too).
    const std::optional<std::string_view> comment = c.step.textEvenEmpty("tableComment");
    StepXml& xml = c.xml;
    xml.open(c.def);
    if (withDialog != nullptr) {
        xml.flag("NoInteract", !isOn(*withDialog, c.step.memberPath("withDialog")));
    }
    const std::string_view id = xml.markedId("BaseTable");
    if (table || !id.empty()) {
        xml.start("BaseTable");
        // The current table is FileMaker's table -1.
        xml.attribute("id", !id.empty() ? id : table == "<Current Table>" ? "-1" : "0");
        if (comment) {
            xml.attribute("comment", *comment);
        }
        xml.attribute("name", table.value_or(""));
        xml.endEmpty();
    }
    xml.close();
}

void writers::setWebViewer(StepContext& c)
{
    const auto url = c.step.text("url");
    // A URL alone means going to it, and no URL means reloading. An action stated by the step
    // overrides this, and the URL is then written only if that action is exactly "GoToURL".
    const std::string_view action = c.step.textOr("action", url ? "GoToURL" : "Reload");
    const std::string_view objectName = c.step.textOr("objectName", "");
    c.xml.open(c.def);
    c.xml.choice("Action", action);
    // The object name is written even when the step has none, as an empty calculation.
    c.xml.calculationIn("ObjectName", objectName);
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
    xml.attribute("WithinOptions", c.textOr("within"));
    xml.attribute("AcrossOptions", c.textOr("across"));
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
    const auto hideControls = c.step.boolean("hideControls");
    StepXml& xml = c.xml;
    xml.open(c.def);
    // An object name wins over a field, so a step with both plays the object. With neither, the
    // source is still an object, in its empty form.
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
    calculationIf(xml, "Repetition", c.step.text("repetition"));
    if (presentation) {
        xml.choice("Presentation", *presentation);
    }
    calculationIf(xml, "PlaybackPosition", c.step.text("position"));
    calculationIf(xml, "StartOffset", c.step.text("startOffset"));
    calculationIf(xml, "EndOffset", c.step.text("endOffset"));
    // The two interaction options are written when the step states them, false included, so that a
    // stated "False" stays apart from an option left alone.
    if (hideControls) {
        xml.choice("HideControls", *hideControls ? "True" : "False");
    }
    if (const auto disableInteraction = c.step.boolean("disableInteraction")) {
        xml.choice("DisableInteraction", *disableInteraction ? "True" : "False");
    }
    xml.close();
}

void writers::installMenuSet(StepContext& c)
{
    const auto menuSet = c.step.textEvenEmpty("menuSet"); // FileMaker's new step names the empty set
    c.xml.open(c.def);
    c.xml.flag("UseAsFileDefault", false);
    // An empty name still writes the reference; just a step without the member leaves it out. That
    // is why the name is read with textEvenEmpty.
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
    // After the swap a model given alone sits in name and model is empty, so no container field is
    // written below. If both are absent the swap changes nothing.
    if (!name) {
        std::swap(name, model); // a model given alone is the name it is known by
    }
    const bool unload = equalsAsciiLower(operation, "unload") || equalsAsciiLower(operation, "uninstall");
    const std::string_view type = unload                               ? std::string_view("Uninstall")
                                  : equalsAsciiLower(format, "vision") ? std::string_view("Vision")
                                                                       : std::string_view("General");
    StepXml& xml = c.xml;
    xml.open(c.def);
    if (model && !unload) {
        xml.fieldTarget(*model, {}, "0", "0");
    }
    // The type is the element's own text and comes before the Name child, so it has to be written
    // first. An operation of "unload" or "uninstall" overrides the format: unloading a vision
    // model gives Uninstall.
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
    // Parameters written out by the step win, and maxRecPerCall is then ignored. Otherwise a count
    // of 50 becomes the calculation JSONSetElement ( "{}" ; "MaxRecPerCall" ; 50 ; JSONNumber ).
    // The count goes in without quotes, so it can be an expression as well as a number. The
    // optional owns its string because this text is built here and exists nowhere in the step.
    std::optional<std::string> parameters;
    if (const auto given = c.step.text("parameters")) {
        parameters = std::string(*given);
    } else if (const auto perCall = c.step.text("maxRecPerCall")) {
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
        xml.innerFieldTarget(*source, table);
    }
    // The list fixes the order of the three markers, and all options are read before the first is
    // written. The pairs share one type, bool and const char*, because std::pair deduces from its
    // arguments by value; as arrays the literals would have three different types and form no
    // list.
    for (const auto& [on, element] : {std::pair{overwrite, "<Overwrite/>"},
                                      std::pair{c.step.booleanOr("continueOnError", false), "<ContinueOnError/>"},
                                      std::pair{c.step.booleanOr("showSummary", false), "<ShowSummary/>"}}) {
        if (on) {
            xml.raw(element);
        }
    }
    calculationIf(xml, "Parameters", parameters);
    xml.raw("</LLMBulkEmbedding>");
    xml.close();
}

} // namespace sw
