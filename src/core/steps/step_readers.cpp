// Readers of FileMaker's Step elements, one beside each writer: each sets the members its writer reads.

#include "core/steps/step_context.h"
#include "core/steps/step_reading.h"
#include "core/steps/writers/writer_parts.h"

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

Json StepReading::recorded(const pugi::xml_node& element)
{
    Json settings = Json::object();
    for (const pugi::xml_attribute& a : element.attributes()) {
        settings[a.name()] = a.value();
    }
    Json platformData = Json::array();
    for (const pugi::xml_node& data : element.children("PlatformData")) {
        platformData.push_back({{"type", data.attribute("PlatformType").value()}, {"data", textOf(data).value_or("")}});
    }
    if (!platformData.empty()) {
        settings["platformData"] = std::move(platformData);
    }
    return settings;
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

/// "withDialog" from FileMaker's NoInteract flag, when the step has one.
void withDialog(const StepReading& r, Json& step)
{
    if (const std::optional<bool> noInteract = r.flag("NoInteract")) {
        step["withDialog"] = !*noInteract;
    }
}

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

namespace {

void readSelectAll(const StepReading& r, Json& step)
{
    if (r.flag("SelectAll").value_or(false)) {
        step["selectAll"] = true;
    }
}

} // namespace

bool insertText(const StepReading& r, Json& step)
{
    readSelectAll(r, step);
    if (std::optional<std::string> text = StepReading::textOf(r.step.child("Text")); text && !text->empty()) {
        step["text"] = std::move(*text);
    }
    tableAndField(r, step);
    return true;
}

bool insertCalculatedResult(const StepReading& r, Json& step)
{
    readSelectAll(r, step);
    setIf(step, "value", StepReading::calculationIn(r.step));
    tableAndField(r, step);
    return true;
}

bool openUrl(const StepReading& r, Json& step)
{
    withDialog(r, step);
    setIf(step, "url", StepReading::calculationIn(r.step));
    return true;
}

bool revertTransaction(const StepReading& r, Json& step)
{
    for (const auto& [key, element] : {std::pair{"condition", "Condition"},
                                       std::pair{"errorCode", "ErrorCode"},
                                       std::pair{"errorMessage", "ErrorMessage"}}) {
        setIf(step, key, StepReading::calculationIn(r.step.child(element)));
    }
    return true;
}

bool setAiCallLogging(const StepReading& r, Json& step)
{
    if (const std::optional<bool> on = r.flag("Set")) {
        step["on"] = *on;
    }
    const pugi::xml_node log = r.step.child("LLMDebugLog");
    setIf(step, "logFile", StepReading::calculationIn(log.child("FileName")));
    if (log.child("VerboseMode")) {
        step["verbose"] = true;
    }
    if (log.child("TruncateEmbeddingVectorsMode")) {
        step["truncateEmbeddings"] = true;
    }
    return true;
}

bool insertEmbedding(const StepReading& r, Json& step)
{
    tableAndField(r, step);
    const pugi::xml_node embedding = r.step.child("LLMEmbedding");
    for (const auto& [key, element] :
         {std::pair{"account", "AccountName"}, std::pair{"model", "Model"}, std::pair{"inputText", "InputText"}}) {
        setIf(step, key, StepReading::calculationIn(embedding.child(element)));
    }
    return true;
}

bool performScriptOnServerWithCallback(const StepReading& r, Json& step)
{
    setIf(step, "callbackState", r.choice("CallbackScriptState"));
    setIf(step, "file", r.choice("FileReference", "name"));
    setIf(step, "parameter", StepReading::calculationIn(r.step));
    setIf(step, "script", r.choice("Script", "name"));
    const pugi::xml_node callback = r.step.child("CallbackScript");
    if (const pugi::xml_node name = callback.child("ScriptName")) {
        step["callbackScript"] = name.attribute("name").value();
    }
    if (const pugi::xml_node file = callback.child("FileReference")) {
        step["callbackFile"] = file.attribute("name").value();
    }
    setIf(step, "callbackParameter", StepReading::calculationIn(callback.child("ScriptParameter")));
    return true;
}

bool configurePromptTemplate(const StepReading& r, Json& step)
{
    const pugi::xml_node configuration = r.step.child("ConfigurePromptTemplate");
    setIf(step, "name", StepReading::calculationIn(configuration.child("TemplateName")));
    setIf(step, "provider", StepReading::textOf(configuration.child("ModelProvider")));
    const std::optional<std::string> requestType = StepReading::textOf(configuration.child("RequestType"));
    setIf(step, "requestType", requestType);
    const char* promptElement = requestType == "FindRequest" ? "FindRequestPrompt"
                                : requestType == "RAGPrompt" ? "RAGPPrompt"
                                                             : "SQLPrompt";
    setIf(step, "template", StepReading::calculationIn(configuration.child(promptElement)));
    setIf(step, "answerPrompt", StepReading::calculationIn(configuration.child("NaturalLanguagePrompt")));
    return true;
}

namespace {

/// The options every saving step starts with, each as it was set.
void saveOptions(const StepReading& r, Json& step)
{
    withDialog(r, step);
    for (const auto& [key, element] : {std::pair{"createFolders", "CreateDirectories"},
                                       std::pair{"autoOpen", "AutoOpen"},
                                       std::pair{"createEmail", "CreateEmail"}}) {
        if (const std::optional<bool> on = r.flag(element)) {
            step[key] = *on;
        }
    }
    setIf(step, "filePath", StepReading::textOf(r.step.child("UniversalPathList")));
}

} // namespace

bool saveRecordsAsPdf(const StepReading& r, Json& step)
{
    saveOptions(r, step);
    if (r.flag("Option").value_or(false)) {
        step["append"] = true;
    }
    if (std::string_view(r.step.child("PDFOptions").attribute("source").value()) == "CurrentRecord") {
        step["records"] = "CurrentRecord";
    }
    return true;
}

bool saveRecordsAsExcel(const StepReading& r, Json& step)
{
    saveOptions(r, step);
    if (r.choice("SaveType") == "CurrentRecord") {
        step["records"] = "CurrentRecord";
    }
    if (const std::optional<bool> fieldNames = r.flag("UseFieldNames")) {
        step["useFieldNames"] = *fieldNames;
    }
    return true;
}

bool sortRecords(const StepReading& r, Json& step)
{
    withDialog(r, step);
    const pugi::xml_node list = r.step.child("SortList");
    if (!list) {
        return false; // the writers always give the step its list
    }
    Json sorts = Json::array();
    for (const pugi::xml_node& sort : list.children("Sort")) {
        const pugi::xml_node field = sort.child("PrimaryField").child("Field");
        const std::optional<std::string> target = StepReading::fieldTarget(field);
        if (!target) {
            return false;
        }
        Json entry{{"field", *target}, {"order", sort.attribute("type").value()}};
        const auto keepId = [&](const char* key, const pugi::xml_node& object) {
            if (const pugi::xml_attribute id = object.attribute("id"); id && std::string_view(id.value()) != "0") {
                entry[key] = id.value();
            }
        };
        keepId("fieldId", field);
        if (const pugi::xml_node valueList = sort.child("ValueList")) {
            entry["valueList"] = valueList.attribute("name").value();
            keepId("valueListId", valueList);
        }
        const pugi::xml_node summary = sort.child("SummaryField").child("Field");
        if (const std::optional<std::string> summaryTarget = StepReading::fieldTarget(summary)) {
            entry["summaryField"] = *summaryTarget;
            keepId("summaryFieldId", summary);
        }
        if (const pugi::xml_node language = sort.child("OverrideLanguage")) {
            entry["language"] = language.attribute("language").value();
        }
        sorts.push_back(std::move(entry));
    }
    if (!sorts.empty()) {
        step["sortFields"] = std::move(sorts);
    } else if (r.flag("Restore").value_or(false)) {
        step["restore"] = true;
    }
    if (std::string_view(list.attribute("Maintain").value()) == "True") {
        step["keepSorted"] = true;
    }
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

namespace {

/// A window's size and place: "height", "width", "top" and "left".
void windowGeometry(const StepReading& r, Json& step)
{
    static constexpr std::pair<const char*, const char*> edges[] = {
        {"height", "Height"},
        {"width", "Width"},
        {"top", "DistanceFromTop"},
        {"left", "DistanceFromLeft"},
    };
    for (const auto& [key, element] : edges) {
        setIf(step, key, StepReading::calculationIn(r.step.child(element)));
    }
}

/// The options of a new window: its name, size and place, and its style.
void newWindowOptions(const StepReading& r, Json& step, std::string_view styleKey, std::string_view nameKey)
{
    setIf(step, nameKey, StepReading::calculationIn(r.step.child("Name")));
    windowGeometry(r, step);
    const pugi::xml_node styles = r.step.child("NewWndStyles");
    setIf(step, styleKey, r.choice("NewWndStyles", "Style"));
    if (const std::string_view close = styles.attribute("Close").value(); close == "Yes" || close == "No") {
        step["close"] = close == "Yes";
    }
    if (const std::string_view dim = styles.attribute("DimParentWindow").value(); dim == "Yes" || dim == "No") {
        step["dimParent"] = dim == "Yes";
    }
}

/// The layout a step goes to: by name, or by a calculation giving its name or number.
bool selectedLayout(const StepReading& r, Json& step)
{
    const std::optional<std::string> destination = r.choice("LayoutDestination");
    if (destination == "SelectedLayout") {
        setIf(step, "layout", r.choice("Layout", "name"));
    } else if (destination == "LayoutNameByCalc") {
        setIf(step, "layoutNameCalc", StepReading::calculationIn(r.step.child("Layout")));
    } else if (destination == "LayoutNumberByCalc") {
        setIf(step, "layoutNumberCalc", StepReading::calculationIn(r.step.child("Layout")));
    }
    if (r.step.child("Layout") || destination == "SelectedLayout") {
        setIf(step, "animation", r.choice("Animation"));
    }
    return true;
}

} // namespace

bool goToLayout(const StepReading& r, Json& step)
{
    if (r.choice("LayoutDestination") == "OriginalLayout") {
        step["layout"] = "original layout";
        return true;
    }
    return selectedLayout(r, step);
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
    windowGeometry(r, step);
    return true;
}

bool newWindow(const StepReading& r, Json& step)
{
    newWindowOptions(r, step, "style", "name");
    return selectedLayout(r, step);
}

bool goToRelatedRecord(const StepReading& r, Json& step)
{
    setIf(step, "table", r.choice("Table", "name"));
    static constexpr std::pair<const char*, const char*> flags[] = {
        {"showOnly", "Option"}, {"matchAllRecords", "MatchAllRecords"}, {"newWindow", "ShowInNewWindow"}};
    for (const auto& [key, element] : flags) {
        if (r.flag(element) == true) {
            step[key] = true;
        }
    }
    newWindowOptions(r, step, "windowStyle", "windowName");
    return selectedLayout(r, step);
}

bool goToListOfRecords(const StepReading& r, Json& step)
{
    setIf(step, "recordIds", StepReading::calculationIn(r.step.child("RowList")));
    if (r.flag("ShowInNewWindow") == true) {
        step["newWindow"] = true;
    }
    newWindowOptions(r, step, "windowStyle", "windowName");
    return selectedLayout(r, step);
}

bool replaceFieldContents(const StepReading& r, Json& step)
{
    tableAndField(r, step);
    withDialog(r, step);
    const std::optional<std::string> with = r.choice("With");
    if (with == "Calculation") {
        setIf(step, "calculation", StepReading::calculationIn(r.step));
    } else if (with == "SerialNumbers") {
        step["serialNumbers"] = r.choice("SerialNumbers", "InitialValue").value_or("1");
    }
    return true;
}

bool insertFromUrl(const StepReading& r, Json& step)
{
    setIf(step, "url", StepReading::calculationIn(r.step));
    setIf(step, "curlOptions", StepReading::calculationIn(r.step.child("CURLOptions")));
    if (const std::optional<bool> verify = r.flag("VerifySSLCertificates")) {
        step["verifySSL"] = *verify;
    }
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    return true;
}

bool avPlayerPlay(const StepReading& r, Json& step)
{
    const pugi::xml_node source = r.step.child("Source");
    if (std::string_view(source.attribute("value").value()) == "Field") {
        const pugi::xml_node field = source.child("Field");
        if (!field.attribute("name")) {
            return false; // the writers take a table's field here
        }
        step["table"] = field.attribute("table").value();
        step["field"] = field.attribute("name").value();
    } else {
        setIf(step, "objectName", StepReading::calculationIn(source));
    }
    setIf(step, "repetition", StepReading::calculationIn(r.step.child("Repetition")));
    setIf(step, "presentation", r.choice("Presentation"));
    static constexpr std::pair<const char*, const char*> times[] = {
        {"position", "PlaybackPosition"}, {"startOffset", "StartOffset"}, {"endOffset", "EndOffset"}};
    for (const auto& [key, element] : times) {
        setIf(step, key, StepReading::calculationIn(r.step.child(element)));
    }
    for (const auto& [key, element] :
         {std::pair{"hideControls", "HideControls"}, std::pair{"disableInteraction", "DisableInteraction"}}) {
        if (const std::optional<std::string> value = r.choice(element); value == "True" || value == "False") {
            step[key] = value == "True";
        }
    }
    return true;
}

bool viewAs(const StepReading& r, Json& step)
{
    setIf(step, "view", r.choice("View"));
    return true;
}

bool performScriptOnServer(const StepReading& r, Json& step)
{
    performScript(r, step);
    if (const std::optional<bool> wait = r.flag("WaitForCompletion")) {
        step["waitForCompletion"] = *wait;
    }
    return true;
}

bool sendDdeExecute(const StepReading& r, Json& step)
{
    if (r.choice("ContentType") == "Calculation") {
        setIf(step, "commands", StepReading::calculationIn(r.step));
    }
    return true;
}

bool print(const StepReading& r, Json& step)
{
    withDialog(r, step);
    if (const std::optional<bool> restore = r.flag("Restore")) {
        step["restore"] = *restore;
    }
    if (const pugi::xml_node format = r.step.child("PageFormat")) {
        step["pageFormat"] = StepReading::recorded(format);
    }
    if (const pugi::xml_node settings = r.step.child("PrintSettings")) {
        step["printSettings"] = StepReading::recorded(settings);
    }
    return true;
}

bool allowedOrientations(const StepReading& r, Json& step)
{
    const std::optional<std::string> value = r.choice("AllowedOrientations");
    if (!value) {
        return false;
    }
    std::string_view rest = *value;
    for (const auto& [key, name] : detail::kOrientations) {
        if (!rest.starts_with(name)) {
            return false;
        }
        rest.remove_prefix(name.size());
        if (rest.starts_with(":On;")) {
            step[std::string(key)] = true;
        } else if (rest.starts_with(":Off;")) {
            step[std::string(key)] = false;
            rest.remove_prefix(1);
        } else {
            return false;
        }
        rest.remove_prefix(4);
    }
    return rest.empty();
}

bool plugInStep(const StepReading& r, Json& step)
{
    step["name"] = r.step.attribute("name").value();
    step["source"] = r.step.attribute("Source").value();
    step["index"] = r.step.attribute("index").value();
    if (const pugi::xml_node definition = r.step.child("PluginStep")) {
        Json parameters = Json::array();
        for (const pugi::xml_node& parameter : definition.children("Parameter")) {
            Json attributes = Json::object();
            for (const pugi::xml_attribute& a : parameter.attributes()) {
                attributes[a.name()] = a.value();
            }
            parameters.push_back(std::move(attributes));
        }
        step["parameters"] = std::move(parameters);
    }
    if (const std::optional<bool> selectAll = r.flag("SelectAll")) {
        step["selectAll"] = *selectAll;
    }
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    if (const pugi::xml_node values = r.step.child("ParameterValues")) {
        Json list = Json::array();
        for (const pugi::xml_node& object : values.children("Object")) {
            list.push_back(StepReading::calculationIn(object).value_or(""));
        }
        step["values"] = std::move(list);
    }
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
        {writers::insertText, readers::insertText},
        {writers::sortRecords, readers::sortRecords},
        {writers::saveRecordsAsPdf, readers::saveRecordsAsPdf},
        {writers::saveRecordsAsExcel, readers::saveRecordsAsExcel},
        {writers::configurePromptTemplate, readers::configurePromptTemplate},
        {writers::openUrl, readers::openUrl},
        {writers::revertTransaction, readers::revertTransaction},
        {writers::setAiCallLogging, readers::setAiCallLogging},
        {writers::insertEmbedding, readers::insertEmbedding},
        {writers::performScriptOnServerWithCallback, readers::performScriptOnServerWithCallback},
        {writers::insertCalculatedResult, readers::insertCalculatedResult},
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
        {writers::performScriptOnServer, readers::performScriptOnServer},
        {writers::sendDdeExecute, readers::sendDdeExecute},
        {writers::print, readers::print},
        {writers::allowedOrientations, readers::allowedOrientations},
        {writers::plugInStep, readers::plugInStep},
        {writers::newWindow, readers::newWindow},
        {writers::goToRelatedRecord, readers::goToRelatedRecord},
        {writers::goToListOfRecords, readers::goToListOfRecords},
        {writers::replaceFieldContents, readers::replaceFieldContents},
        {writers::insertFromUrl, readers::insertFromUrl},
        {writers::avPlayerPlay, readers::avPlayerPlay},
    };
    for (const auto& [writer, reader] : pairs) {
        if (writer == write) {
            return reader;
        }
    }
    return nullptr;
}

} // namespace sw
