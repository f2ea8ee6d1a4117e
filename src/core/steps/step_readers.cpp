// Readers of FileMaker's Step elements, one beside each writer: each sets the members its writer reads.

#include "core/steps/step_context.h"
#include "core/steps/step_reading.h"
#include "core/steps/writers/writer_parts.h"

#include <array>
#include <iterator>
#include <utility>

namespace sw {

// Joins the direct text and CDATA children in document order and skips nested elements, so an
// element holding "ab" and then CDATA "c" gives "abc". A missing element gives no value, while an
// element without text gives the empty text; callers rely on that difference to tell absent from
// empty.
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

// Looks for a Calculation element directly under the given one, not deeper. That is why a step's
// own calculation and the ones wrapped in Value, Repetition or similar elements can be read side
// by side without being mixed up.
std::optional<std::string> StepReading::calculationIn(const pugi::xml_node& element)
{
    return element ? textOf(element.child("Calculation")) : std::nullopt;
}

// Reads one attribute of the step's first child with that name. A missing child and a missing
// attribute both give no value, but an attribute that is there and empty gives the empty text.
std::optional<std::string> StepReading::choice(std::string_view element, std::string_view attribute) const
{
    // pugixml wants null-terminated names, which a string view does not promise, so both names are
    // copied first. A missing child is a null node, and asking it for an attribute gives a null
    // attribute instead of failing.
    const pugi::xml_attribute a = step.child(std::string(element).c_str()).attribute(std::string(attribute).c_str());
    return a ? std::optional<std::string>(a.value()) : std::nullopt;
}

// Takes the attribute as a boolean when it is exactly "True" or "False". Any other spelling,
// "true" included, counts as no flag, just like a missing element, so callers can leave the member
// out.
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

// Gives one text for a field or a variable. A Field with table "Orders" and name "Total" becomes
// "Orders::Total"; a Field without a name attribute gives its text, as for a variable such as
// "$total". No Field at all gives no value, which callers use to skip the member or to refuse the
// step.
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

// Keeps an element's attributes as text members in their document order, which the ordered JSON
// type preserves. Of its children just PlatformData is taken, as a list of type and data; callers
// have to read other children themselves, as importProfile does with FolderName and List.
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
    // The list is left out when empty, so an element with attributes alone gives an object of just
    // those attributes.
    if (!platformData.empty()) {
        settings["platformData"] = std::move(platformData);
    }
    return settings;
}

// Leaves the member out when there is no value, but stores an empty text as it is. Readers that
// want an empty text dropped must test for it before, as insertText does.
void setIf(Json& step, std::string_view member, const std::optional<std::string>& value)
{
    if (value) {
        step[std::string(member)] = *value;
    }
}

// Stores true and false alike and leaves the member out when the flag is missing or has another
// value. Use it where a False in the XML has to stay visible; readers that keep just the true case
// test the flag on their own.
void flagIf(const StepReading& r, Json& step, std::string_view member, std::string_view element)
{
    if (const std::optional<bool> on = r.flag(element)) {
        step[std::string(member)] = *on;
    }
}

namespace readers {

// For steps without members to read. The true result means that the step was understood; the other
// readers return false for a form they cannot express, and may have set some members by then.
bool none(const StepReading&, Json&)
{
    return true;
}

// One reader serves several on/off steps: the element holding the flag is the one named by the
// step's definition, or "Set" when the definition names none.
bool toggle(const StepReading& r, Json& step)
{
    // Without its flag (not seen in FileMaker's copies) the step reads as on, and the flag is left out again.
    if (const std::optional<bool> on = r.flag(r.def.optionElement.value_or("Set"))) {
        step["on"] = *on;
    }
    setIf(step, "calculation", StepReading::calculationIn(r.step)); // Set Error Logging's own log text
    return true;
}

// "Show" sets "on" to true and "Hide" sets it to false. Any other choice leaves "on" out, and the
// step still counts as read.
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

// Same source as the plain calculation reader, but stored as "condition", the member the If and
// Else If steps use.
bool condition(const StepReading& r, Json& step)
{
    setIf(step, "condition", StepReading::calculationIn(r.step));
    return true;
}

// The name is plain text, while value and repetition are calculations inside elements of their
// own.
bool setVariable(const StepReading& r, Json& step)
{
    setIf(step, "variable", StepReading::textOf(r.step.child("Name")));
    setIf(step, "value", StepReading::calculationIn(r.step.child("Value")));
    // A repetition of 1 is left out. The test compares text, not numbers: "1" is dropped, but
    // "01", "1 + 0" or "$i" stay, as they are calculations to be written back as they were.
    if (std::optional<std::string> repetition = StepReading::calculationIn(r.step.child("Repetition"));
        repetition && *repetition != "1") {
        step["repetition"] = std::move(*repetition);
    }
    return true;
}

namespace {

/// The file a script lives in: its data source's name under `fileKey`, and the path FileMaker keeps beside it.
void fileReference(const pugi::xml_node& parent, Json& step, const char* fileKey, const char* locationKey)
{
    // The location is set just inside this branch, so a step without a FileReference gets neither
    // member. The file name is stored even when it is empty.
    if (const pugi::xml_node file = parent.child("FileReference")) {
        step[fileKey] = file.attribute("name").value();
        setIf(step, locationKey, StepReading::textOf(file.child("UniversalPathList")));
    }
}

/// "withDialog" from FileMaker's NoInteract flag, when the step has one.
void withDialog(const StepReading& r, Json& step)
{
    // The flag has the opposite sense: NoInteract "True" becomes withDialog false. Without the
    // flag the member is left out, which is not the same as false.
    if (const std::optional<bool> noInteract = r.flag("NoInteract")) {
        step["withDialog"] = !*noInteract;
    }
}

/// The step's field as "table" and "field", or a variable as "field".
void tableAndField(const StepReading& r, Json& step)
{
    // Does the work of fieldTarget but splits a table's field into two members. The presence of
    // the name attribute decides the form: with it both members are set, without it the text goes
    // into "field" alone. A step without a Field element ends in the second branch with nothing to
    // set.
    const pugi::xml_node field = r.step.child("Field");
    if (field.attribute("name")) {
        step["table"] = field.attribute("table").value();
        step["field"] = field.attribute("name").value();
    } else {
        setIf(step, "field", StepReading::textOf(field));
    }
}

} // namespace

// The field comes from the step's Field element and the value from the calculation directly under
// the step.
bool fieldCalculation(const StepReading& r, Json& step)
{
    tableAndField(r, step);
    setIf(step, "value", StepReading::calculationIn(r.step));
    return true;
}

namespace {

// Just the true case is stored, so a False flag and a missing one read alike.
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
    // An empty Text element is treated like a missing one, so "text" appears just when there is
    // something to insert.
    if (std::optional<std::string> text = StepReading::textOf(r.step.child("Text")); text && !text->empty()) {
        step["text"] = std::move(*text);
    }
    tableAndField(r, step);
    return true;
}

// Like insertText, but what is inserted is the step's calculation, stored as "value", instead of a
// fixed text.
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
    // Three independent calculations, each wrapped in an element of its own; whichever is missing
    // leaves its member out.
    for (const auto& [key, element] : {std::pair{"condition", "Condition"},
                                       std::pair{"errorCode", "ErrorCode"},
                                       std::pair{"errorMessage", "ErrorMessage"}}) {
        setIf(step, key, StepReading::calculationIn(r.step.child(element)));
    }
    return true;
}

// Mixes two kinds of switches. "on" comes from a True or False flag, while the two modes below are
// switched on by the mere presence of their element, whatever it holds.
bool setAiCallLogging(const StepReading& r, Json& step)
{
    flagIf(r, step, "on", "Set");
    // When the step has no log element this is a null node. The lookups below then find nothing
    // and set nothing, so no separate test is needed.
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

// The Field directly under the step is where the result goes; account, model and input text are
// calculations inside the LLMEmbedding element.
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

// Draws from two levels: target, file path and streaming flag sit directly under the step,
// everything else inside RAGSpace. The action is checked first, so a refused step has no members
// set by this reader.
bool performRagAction(const StepReading& r, Json& step)
{
    const pugi::xml_node space = r.step.child("RAGSpace");
    const std::optional<std::string> action = StepReading::textOf(space.child("RAGSpaceAction"));
    // Just a missing element is refused. An empty action passes the test and is stored as the
    // empty text.
    if (!action) {
        return false; // the writers always name the action
    }
    step["action"] = *action;
    flagIf(r, step, "streaming", "Stream");
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    setIf(step, "filePath", StepReading::textOf(r.step.child("UniversalPathList")));
    setIf(step, "dataSource", StepReading::textOf(space.child("DataSource")));
    static constexpr std::pair<const char*, const char*> calculations[] = {
        {"account", "RAGAccountName"},
        {"collection", "SpaceID"},
        {"inputText", "InputText"},
        {"query", "PromptMessage"},
        {"aiAccount", "AIAccountName"},
        {"model", "Model"},
        {"promptTemplate", "TemplateName"},
        {"parameters", "Parameters"},
    };
    for (const auto& [key, element] : calculations) {
        setIf(step, key, StepReading::calculationIn(space.child(element)));
    }
    return true;
}

// Two Field elements at different levels mean different things: the one under the step becomes
// "target", the one inside FineTuneLLM becomes "trainingField". Reading either from the wrong
// parent would swap them.
bool fineTuneModel(const StepReading& r, Json& step)
{
    const pugi::xml_node tuning = r.step.child("FineTuneLLM");
    const std::optional<std::string> dataSource = StepReading::textOf(tuning.child("DataSource"));
    // A missing DataSource differs from both names, so it is refused here too. This also makes it
    // certain that the optional holds a value when it is read below.
    if (dataSource != "TrainingFile" && dataSource != "DataTable") {
        return false;
    }
    step["dataSource"] = *dataSource;
    const std::optional<std::string> file = StepReading::textOf(r.step.child("UniversalPathList"));
    // An empty path list is dropped, unlike in most saving and inserting steps, where setIf keeps
    // the empty text.
    if (file && !file->empty()) {
        step["trainingFile"] = *file;
    }
    if (const pugi::xml_node table = r.step.child("Table")) {
        step["table"] = table.attribute("name").value();
    }
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    setIf(step, "account", StepReading::calculationIn(tuning.child("AccountName")));
    setIf(step, "model", StepReading::calculationIn(tuning.child("FineTuneBaseModelName")));
    setIf(step, "parameters", StepReading::calculationIn(tuning.child("Parameters")));
    setIf(step, "trainingField", StepReading::fieldTarget(tuning.child("Field")));
    setIf(step, "trainingFieldRepetition", StepReading::calculationIn(tuning.child("Repetition")));
    return true;
}

namespace {

/// A JavaScript function's call: the web viewer, the function and the list of parameters, under `keys`.
void javaScriptCall(const pugi::xml_node& call,
                    const char* parametersElement,
                    Json& step,
                    const std::array<const char*, 3>& keys)
{
    // The three keys are taken by position: object name, function name, list of parameters. A
    // caller that reorders them would store values under the wrong members.
    setIf(step, keys[0], StepReading::calculationIn(call.child("ObjectName")));
    setIf(step, keys[1], StepReading::calculationIn(call.child("FunctionName")));
    // An empty parameters element gives an empty list, a missing one leaves the member out.
    if (const pugi::xml_node parameters = call.child(parametersElement)) {
        Json list = Json::array();
        for (const pugi::xml_node& parameter : parameters.children("P")) {
            // Parameters count by position, so one without a calculation is kept as an empty text.
            // With "a", nothing and "c" the list is "a", "", "c"; dropping the middle one would
            // move "c" to second place.
            list.push_back(StepReading::calculationIn(parameter).value_or(""));
        }
        step[keys[2]] = std::move(list);
    }
}

/// The web viewer function an AI step passes its results to.
void webScript(const pugi::xml_node& parent, Json& step)
{
    // The AI steps store this call under longer keys than the JavaScript step does, since their
    // own members already use names such as "parameters".
    if (const pugi::xml_node call = parent.child("WebScript")) {
        javaScriptCall(call, "WebScriptParameters", step, {"webViewer", "javaScriptFunction", "javaScriptParameters"});
    }
}

/// Sets each key of `calculations` from the calculation in its element of `parent`.
void calculationsIn(const pugi::xml_node& parent,
                    Json& step,
                    std::initializer_list<std::pair<const char*, const char*>> calculations)
{
    // A null parent is allowed: its lookups give null nodes and no member is set. The order of the
    // pairs is the order in which new members appear in the ordered JSON.
    for (const auto& [key, element] : calculations) {
        setIf(step, key, StepReading::calculationIn(parent.child(element)));
    }
}

} // namespace

bool performJavaScriptInWebViewer(const StepReading& r, Json& step)
{
    javaScriptCall(r.step, "Parameters", step, {"objectName", "functionName", "parameters"});
    return true;
}

// The request element holds Field elements of its own for messages and tool calls, apart from the
// Field under the step that receives the response.
bool generateResponseFromModel(const StepReading& r, Json& step)
{
    flagIf(r, step, "streaming", "Stream");
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    const pugi::xml_node request = r.step.child("LLMRequestWithTools");
    calculationsIn(request,
                   step,
                   {{"account", "AccountName"},
                    {"model", "Model"},
                    {"prompt", "UserPrompt"},
                    {"instructions", "Instructions"},
                    {"historyCount", "SlidingWindowMessageCount"},
                    {"historyRepetition", "SlidingWindowVariableRepetition"},
                    {"toolDefinitions", "ToolDefinitions"},
                    {"temperature", "Temperature"},
                    {"parameters", "Parameters"}});
    // These fields share one element name and are told apart by their type attribute; one with
    // another type is skipped. Their content is read as text, the form of a variable, and not as a
    // table and name.
    for (const pugi::xml_node& field : request.children("Field")) {
        const std::string_view type = field.attribute("type").value();
        if (type == "Messages" || type == "ToolCalls") {
            setIf(step, type == "Messages" ? "messagesTarget" : "toolCallsTarget", StepReading::textOf(field));
        }
    }
    setIf(step, "historyVariable", StepReading::textOf(request.child("SlidingWindowVariable")));
    webScript(request, step);
    return true;
}

// Options, tables and prompts are all read from the query element, while the streaming flag and
// the target field sit directly under the step.
bool performSqlQueryByNaturalLanguage(const StepReading& r, Json& step)
{
    flagIf(r, step, "streaming", "Stream");
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    const pugi::xml_node query = r.step.child("PerformSQLQuerybyNaturalLanguage");
    calculationsIn(query,
                   step,
                   {{"account", "AccountName"},
                    {"model", "Model"},
                    {"parameters", "Parameters"},
                    {"promptTemplate", "TemplateName"},
                    {"query", "PromptMessage"},
                    {"jsonOptions", "OptionsName"},
                    {"ddl", "ByDDL"},
                    {"tableNames", "TablesName"}});
    // Just this exact wording sets the member; another choice or none leaves it out.
    if (StepReading::textOf(query.child("OptionsSelectionType")) == "By JSON data") {
        step["optionsAsJson"] = true;
    }
    setIf(step, "action", StepReading::textOf(query.child("Action")));
    // FileMaker's wording is shortened: "By Customized DDL" becomes "DDL" and "By Name" becomes
    // "Name". Another wording leaves "tablesBy" out and does not refuse the step.
    const std::optional<std::string> tablesBy = StepReading::textOf(query.child("TablesSelectionType"));
    if (tablesBy == "By Customized DDL") {
        step["tablesBy"] = "DDL";
    } else if (tablesBy == "By Name") {
        step["tablesBy"] = "Name";
    }
    Json tables = Json::array();
    for (const pugi::xml_node& table : query.child("TableAliases").children("Table")) {
        // Both name and id are kept as the text of their attributes, so an id is not turned into a
        // number. A missing attribute gives an empty text.
        tables.push_back({{"name", table.attribute("name").value()}, {"id", table.attribute("id").value()}});
    }
    if (!tables.empty()) {
        step["tables"] = std::move(tables);
    }
    webScript(query, step);
    return true;
}

// Checks algorithm and action before setting anything, so a refused step is left as it came in.
bool configureRegressionModel(const StepReading& r, Json& step)
{
    const pugi::xml_node training = r.step.child("LLMTrain");
    if (StepReading::textOf(training.child("LLMAlgorithm")) != "LLMTrainAlgForest") {
        return false; // the one algorithm FileMaker offers, which the writers always name
    }
    // The view points into the parsed document, which outlives this call, so trimming it copies
    // nothing. A missing element gives an empty view, which fails the prefix test below.
    std::string_view action = training.child_value("LLMTrainAction");
    if (!action.starts_with("LLMTrain") || !action.ends_with("Model")) {
        return false;
    }
    // Cuts 8 letters from the front and 5 from the end, so "LLMTrainSaveModel" gives "Save". The
    // prefix ends in "n" and the suffix starts with "M", so they cannot overlap, and after both
    // tests the view holds at least the 13 letters removed here.
    action.remove_prefix(std::string_view("LLMTrain").size());
    action.remove_suffix(std::string_view("Model").size());
    step["action"] = std::string(action);
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    setIf(step, "model", StepReading::calculationIn(training.child("LLMTrainModelName")));
    // The Field lies one level deeper here, inside an element that tells its role, so vectors and
    // labels cannot be confused with the target.
    setIf(step, "vectorsField", StepReading::fieldTarget(training.child("LLMTrainVectorsField").child("Field")));
    setIf(step, "labelsField", StepReading::fieldTarget(training.child("LLMTrainLabelsField").child("Field")));
    setIf(step, "parameters", StepReading::calculationIn(training.child("LLMTrainModelParameters")));
    return true;
}

// The Field under the step is stored as "target" and the one inside LLMBulkEmbedding as "field".
bool insertEmbeddingInFoundSet(const StepReading& r, Json& step)
{
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    const pugi::xml_node embedding = r.step.child("LLMBulkEmbedding");
    calculationsIn(embedding, step, {{"account", "AccountName"}, {"model", "Model"}, {"parameters", "Parameters"}});
    setIf(step, "field", StepReading::fieldTarget(embedding.child("Field")));
    for (const auto& [key, element] : {std::pair{"overwrite", "Overwrite"},
                                       std::pair{"continueOnError", "ContinueOnError"},
                                       std::pair{"showSummary", "ShowSummary"}}) {
        // Presence alone switches the option on; the content of the element is not looked at, and
        // the false case is not stored.
        if (embedding.child(element)) {
            step[key] = true;
        }
    }
    return true;
}

// Account, model, query and parameters are calculations, but the action is plain text in its
// element, so it is read with textOf.
bool performFindByNaturalLanguage(const StepReading& r, Json& step)
{
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    const pugi::xml_node find = r.step.child("LLMCreateFind");
    calculationsIn(
        find,
        step,
        {{"account", "AccountName"}, {"model", "Model"}, {"query", "PromptMessage"}, {"parameters", "Parameters"}});
    setIf(step, "action", StepReading::textOf(find.child("Action")));
    return true;
}

// Content type, file path and text are read before the target is looked at, so they are stored for
// an event without a target as well.
bool sendEvent(const StepReading& r, Json& step)
{
    const pugi::xml_node event = r.step.child("Event");
    setIf(step, "contentType", r.choice("ContentType"));
    setIf(step, "filePath", StepReading::textOf(r.step.child("UniversalPathList")));
    if (std::optional<std::string> text = StepReading::textOf(r.step.child("Text")); text && !text->empty()) {
        step["text"] = std::move(*text);
    }
    if (!event.attribute("TargetName")) {
        return true; // a new step names no target: its event is kept as FileMaker recorded it
    }
    for (const auto& [key, attribute] : {std::pair{"copyResult", "CopyResultToClipboard"},
                                         std::pair{"waitForCompletion", "WaitForCompletion"},
                                         std::pair{"bringToForeground", "BringTargetToForeground"}}) {
        // Unlike flagIf, this stores false when the attribute is missing or is not "True". From
        // here on the event has a target, and all three options appear in the step.
        step[key] = std::string_view(event.attribute(attribute).value()) == "True";
    }
    step["targetType"] = event.attribute("TargetType").value();
    step["target"] = event.attribute("TargetName").value();
    // Id and class stay text, just as the attributes hold them; a missing attribute gives an empty
    // text.
    step["eventId"] = event.attribute("id").value();
    step["eventClass"] = event.attribute("class").value();
    return true;
}

// The options are stored without testing for their attributes: a missing switch reads as false and
// a missing choice as the empty text. Mind that the member "operation" comes from the attribute
// named "type".
bool performFindReplace(const StepReading& r, Json& step)
{
    withDialog(r, step);
    const pugi::xml_node operation = r.step.child("FindReplaceOperation");
    for (const auto& [key, attribute] :
         {std::pair{"matchWholeWords", "MatchWholeWords"}, std::pair{"matchCase", "MatchCase"}}) {
        step[key] = std::string_view(operation.attribute(attribute).value()) == "True";
    }
    for (const auto& [key, attribute] : {std::pair{"within", "WithinOptions"},
                                         std::pair{"across", "AcrossOptions"},
                                         std::pair{"direction", "direction"},
                                         std::pair{"operation", "type"}}) {
        step[key] = operation.attribute(attribute).value();
    }
    calculationsIn(r.step, step, {{"find", "FindCalc"}, {"replace", "ReplaceCalc"}});
    return true;
}

// The kind of operation is the element's own text, standing beside its Name child. "Uninstall"
// becomes "Unload"; any other text means "Load" and is itself kept as the format.
bool configureMachineLearningModel(const StepReading& r, Json& step)
{
    const pugi::xml_node configuration = r.step.child("ConfigureCoreML");
    // child_value takes the first text child and does not join several as textOf does. Without the
    // element it gives an empty text, which ends in the "Load" branch with an empty format.
    const std::string type = configuration.child_value();
    if (type == "Uninstall") {
        step["operation"] = "Unload";
    } else {
        step["operation"] = "Load";
        step["format"] = type;
    }
    setIf(step, "name", StepReading::calculationIn(configuration.child("Name")));
    setIf(step, "model", StepReading::fieldTarget(r.step.child("Field")));
    return true;
}

// Recipients, subject and body are calculations in elements of their own, and the account settings
// follow the table that is shared with the writer.
bool sendMail(const StepReading& r, Json& step)
{
    withDialog(r, step);
    setIf(step, "attachments", StepReading::textOf(r.step.child("Attachment").child("UniversalPathList")));
    for (const auto& [key, element] : {std::pair{"to", "To"}, std::pair{"cc", "Cc"}, std::pair{"bcc", "Bcc"}}) {
        // The found-set test comes before the address is stored, because such a recipient cannot
        // be given by a calculation alone. On refusal the dialog setting, the attachments and
        // earlier recipients are already in the step.
        const pugi::xml_node recipients = r.step.child(element);
        if (std::string_view(recipients.attribute("UseFoundSet").value()) == "True") {
            return false; // addresses from a field of the found set are not in the step list yet
        }
        setIf(step, key, StepReading::calculationIn(recipients));
    }
    calculationsIn(r.step, step, {{"subject", "Subject"}, {"body", "Message"}});
    // The element names in this table are string views, so each is copied to get the
    // null-terminated text pugixml expects.
    for (const auto& [key, element] : detail::kMailAccountSettings) {
        setIf(step, key, StepReading::calculationIn(r.step.child(std::string(element).c_str())));
    }
    flagIf(r, step, "oneEmailPerRecord", "MultipleEmails");
    flagIf(r, step, "viaSmtp", "SendViaSMTP");
    return true;
}

// The certificate flag sits under the step, the three calculations inside the ConfigureRAGAccount
// element.
bool configureRagAccount(const StepReading& r, Json& step)
{
    flagIf(r, step, "verifySSL", "VerifySSLCertificates");
    calculationsIn(r.step.child("ConfigureRAGAccount"),
                   step,
                   {{"accountName", "RAGAccountName"}, {"endpoint", "Endpoint"}, {"apiKey", "AccessAPIKey"}});
    return true;
}

bool installMenuSet(const StepReading& r, Json& step)
{
    setIf(step, "menuSet", r.choice("CustomMenuSet", "name"));
    return true;
}

// The action is a plain choice, while object name and URL are calculations, each in an element of
// its own.
bool setWebViewer(const StepReading& r, Json& step)
{
    setIf(step, "action", r.choice("Action"));
    setIf(step, "objectName", StepReading::calculationIn(r.step.child("ObjectName")));
    setIf(step, "url", StepReading::calculationIn(r.step.child("URL")));
    return true;
}

bool executeFileMakerDataApi(const StepReading& r, Json& step)
{
    setIf(step, "request", StepReading::calculationIn(r.step));
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    return true;
}

// The spoken text is the step's own calculation; the voice settings are attributes of
// SpeechOptions.
bool speak(const StepReading& r, Json& step)
{
    setIf(step, "text", StepReading::calculationIn(r.step));
    const pugi::xml_node options = r.step.child("SpeechOptions");
    // Stored in every case: a missing options element or attribute gives false. The voice
    // attributes below are stored just when present, so a missing one differs from an empty one.
    step["waitForCompletion"] = std::string_view(options.attribute("WaitForCompletion").value()) == "True";
    for (const auto& [key, attribute] : {std::pair{"voice", "VoiceName"},
                                         std::pair{"voiceId", "VoiceId"},
                                         std::pair{"voiceCreator", "VoiceCreator"}}) {
        if (const pugi::xml_attribute a = options.attribute(attribute)) {
            step[key] = a.value();
        }
    }
    return true;
}

// The script can sit in three places: compiled, as plain text, or as a calculation. Whatever is
// there gets read, without choosing by content type, so nothing found is lost when type and
// content do not match.
bool performAppleScript(const StepReading& r, Json& step)
{
    setIf(step, "contentType", r.choice("ContentType"));
    setIf(step, "compiledScript", StepReading::textOf(r.step.child("CompiledScript")));
    setIf(step, "nativeAppleScript", StepReading::textOf(r.step.child("Text")));
    setIf(step, "calculation", StepReading::calculationIn(r.step));
    return true;
}

// The field is named by a calculation here, so both parts come from elements with a calculation
// inside and no Field element is looked at.
bool setFieldByName(const StepReading& r, Json& step)
{
    calculationsIn(r.step, step, {{"value", "Result"}, {"fieldNameCalc", "TargetName"}});
    return true;
}

bool openFile(const StepReading& r, Json& step)
{
    fileReference(r.step, step, "file", "fileLocation");
    return true;
}

bool closeFile(const StepReading& r, Json& step)
{
    fileReference(r.step, step, "file", "fileLocation");
    return true;
}

// An empty table name is left out, but a comment is kept even when empty, as long as its attribute
// exists. A step without BaseTable gets neither.
bool truncateTable(const StepReading& r, Json& step)
{
    withDialog(r, step);
    if (const pugi::xml_node table = r.step.child("BaseTable")) {
        if (const std::string_view name = table.attribute("name").value(); !name.empty()) {
            step["table"] = name;
        }
        if (const pugi::xml_attribute comment = table.attribute("comment")) {
            step["tableComment"] = comment.value();
        }
    }
    return true;
}

// The mode is what follows the common prefix: "FindMatchingReplace" gives "Replace". A missing
// element reads as an empty value, fails the prefix test and is refused.
bool findMatchingRecords(const StepReading& r, Json& step)
{
    const std::string_view value = r.step.child("FindMatchingRecordsByField").attribute("value").value();
    if (!value.starts_with("FindMatching")) {
        return false;
    }
    step["mode"] = value.substr(std::string_view("FindMatching").size());
    tableAndField(r, step);
    return true;
}

// The prefix "Sort" is cut off, so "SortAscending" gives "Ascending". One value gets another name:
// "SortValueList" leaves "ValueList", which is stored as "Custom". Without the prefix the step is
// refused.
bool sortRecordsByField(const StepReading& r, Json& step)
{
    const std::string_view value = r.step.child("SortRecordsByField").attribute("value").value();
    if (!value.starts_with("Sort")) {
        return false;
    }
    const std::string_view order = value.substr(std::string_view("Sort").size());
    step["order"] = order == "ValueList" ? std::string_view("Custom") : order;
    tableAndField(r, step);
    return true;
}

// Buttons become the members button1 to button3, and the input fields one list of objects.
bool showCustomDialog(const StepReading& r, Json& step)
{
    calculationsIn(r.step, step, {{"title", "Title"}, {"message", "Message"}});
    int index = 0;
    for (const pugi::xml_node& button : r.step.child("Buttons").children("Button")) {
        // The counter goes up before the label is read, so a button without a label still uses its
        // number: with labels on the first and third, button1 and button3 are set. A fourth button
        // has no member to go to, so the step is refused.
        if (++index > 3) {
            return false;
        }
        setIf(step, "button" + std::to_string(index), StepReading::calculationIn(button));
    }
    Json fields = Json::array();
    for (const pugi::xml_node& input : r.step.child("InputFields").children("InputField")) {
        // An input without a Field stays in the list with an empty field text, so the inputs after
        // it keep their places.
        Json entry{{"field", StepReading::fieldTarget(input.child("Field")).value_or("")}};
        setIf(entry, "label", StepReading::calculationIn(input.child("Label")));
        if (std::string_view(input.attribute("UsePasswordCharacter").value()) == "True") {
            entry["password"] = true;
        }
        fields.push_back(std::move(entry));
    }
    if (!fields.empty()) {
        step["fields"] = std::move(fields);
    }
    return true;
}

// The script's parameter is the calculation directly under the step; the interval has an element
// of its own.
bool installOnTimerScript(const StepReading& r, Json& step)
{
    setIf(step, "script", r.choice("Script", "name"));
    setIf(step, "interval", StepReading::calculationIn(r.step.child("Interval")));
    setIf(step, "parameter", StepReading::calculationIn(r.step));
    return true;
}

// The calculation counts just when the choice is "ForDuration". With any other choice it is passed
// over, since storing it would say that the step pauses for a time.
bool pauseResumeScript(const StepReading& r, Json& step)
{
    if (r.choice("PauseTime") == "ForDuration") {
        setIf(step, "duration", StepReading::calculationIn(r.step));
    }
    return true;
}

// Shared by the two refresh steps. A repetition of "1" is kept here, unlike in goToObject, so the
// step list shows the repetition whenever the XML has one.
bool objectName(const StepReading& r, Json& step)
{
    setIf(step, "objectName", StepReading::calculationIn(r.step.child("ObjectName")));
    setIf(step, "repetition", StepReading::calculationIn(r.step.child("Repetition")));
    return true;
}

bool performQuickFind(const StepReading& r, Json& step)
{
    setIf(step, "searchText", StepReading::calculationIn(r.step));
    return true;
}

bool omitMultipleRecords(const StepReading& r, Json& step)
{
    setIf(step, "count", StepReading::calculationIn(r.step));
    return true;
}

// The statement is plain text in a Query element inside Profile, not a calculation.
bool executeSql(const StepReading& r, Json& step)
{
    withDialog(r, step);
    setIf(step, "sqlText", StepReading::textOf(r.step.child("Profile").child("Query")));
    return true;
}

// Rows become requests and their criteria become lists of field and text. An Include row with
// field "Orders::Total" and text ">5" gives a request with that one criterion; an Exclude row
// gives the same with "omit" set to true.
bool performFind(const StepReading& r, Json& step)
{
    // The reader serves find steps with and without a pause option, and the definition tells which
    // one this is. The flag is looked at just for a step that has the parameter, and stored just
    // when true.
    if (r.def.param("pause") != nullptr) {
        if (const std::optional<bool> pause = r.flag("Pause"); pause && *pause) {
            step["pause"] = true;
        }
    }
    Json requests = Json::array();
    for (const pugi::xml_node& row : r.step.child("Query").children("RequestRow")) {
        const std::string_view operation = row.attribute("operation").value();
        // A missing operation reads as the empty text and is refused as well, because a guess
        // could turn a search into its opposite.
        if (operation != "Include" && operation != "Exclude") {
            return false;
        }
        Json criteria = Json::array();
        for (const pugi::xml_node& criterion : row.children("Criteria")) {
            // A criterion needs a field, and without one the whole step is refused. A missing text
            // is accepted and read as empty.
            const std::optional<std::string> field = StepReading::fieldTarget(criterion.child("Field"));
            if (!field) {
                return false;
            }
            criteria.push_back(
                {{"field", *field}, {"text", StepReading::textOf(criterion.child("Text")).value_or("")}});
        }
        Json request{{"criteria", std::move(criteria)}};
        if (operation == "Exclude") {
            request["omit"] = true;
        }
        requests.push_back(std::move(request));
    }
    // Stored requests and the restore flag exclude each other: the flag is read just when there
    // are no requests, and the requests win when the XML has both.
    if (!requests.empty()) {
        step["requests"] = std::move(requests);
    } else
        flagIf(r, step, "restore", "Restore");
    return true;
}

// Key and data are calculations in their own elements, the URL is the calculation directly under
// the step, and the flow is plain text.
bool triggerClarisConnectFlow(const StepReading& r, Json& step)
{
    withDialog(r, step);
    flagIf(r, step, "verifySSL", "VerifySSLCertificates");
    setIf(step, "flow", StepReading::textOf(r.step.child("Flow")));
    calculationsIn(r.step, step, {{"apiKey", "Auth"}, {"jsonData", "JSONData"}});
    setIf(step, "url", StepReading::calculationIn(r.step));
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    return true;
}

// The MonitorType element has two roles: its attribute gives the kind of monitor, and its children
// hold the name and the settings. Script, file and parameter sit directly under the step.
bool configureRegionMonitorScript(const StepReading& r, Json& step)
{
    fileReference(r.step, step, "file", "fileLocation");
    setIf(step, "parameter", StepReading::calculationIn(r.step));
    setIf(step, "script", r.choice("Script", "name"));
    const pugi::xml_node monitor = r.step.child("MonitorType");
    setIf(step, "monitor", r.choice("MonitorType"));
    setIf(step, "name", StepReading::calculationIn(monitor.child("RangeName")));
    for (const auto& [key, element] : detail::kRegionSettings) {
        setIf(step, key, StepReading::calculationIn(monitor.child(std::string(element).c_str())));
    }
    return true;
}

// Reads two scripts from the same kinds of elements: the one to run from under the step, the
// callback from inside CallbackScript. The file reference of the callback gets keys of its own, so
// it does not overwrite the first.
bool performScriptOnServerWithCallback(const StepReading& r, Json& step)
{
    setIf(step, "callbackState", r.choice("CallbackScriptState"));
    fileReference(r.step, step, "file", "fileLocation");
    setIf(step, "parameter", StepReading::calculationIn(r.step));
    setIf(step, "script", r.choice("Script", "name"));
    const pugi::xml_node callback = r.step.child("CallbackScript");
    if (const pugi::xml_node name = callback.child("ScriptName")) {
        step["callbackScript"] = name.attribute("name").value();
    }
    fileReference(callback, step, "callbackFile", "callbackFileLocation");
    // The callback's calculation is wrapped in ScriptParameter, while the main script's parameter
    // is read directly under the step.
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
    // The request type selects the element that holds the template. "FindRequest" reads
    // FindRequestPrompt and "RAGPrompt" reads RAGPPrompt, with one P more than the type; anything
    // else, a missing type included, reads SQLPrompt.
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

// Settings that match the defaults are left out, so an untouched step reads short. Pages, security
// and view each have their own comparison, and a change in any of them brings back that whole
// member.
bool saveRecordsAsPdf(const StepReading& r, Json& step)
{
    saveOptions(r, step);
    if (r.flag("Option").value_or(false)) {
        step["append"] = true;
    }
    const pugi::xml_node options = r.step.child("PDFOptions");
    // Just these two sources are stored; another value, or none, leaves "records" out.
    if (const std::string_view source = options.attribute("source").value();
        source == "CurrentRecord" || source == "BlankRecord") {
        step["records"] = source;
    }
    if (const pugi::xml_attribute appearance = options.attribute("appearance")) {
        step["appearance"] = appearance.value();
    }
    setIf(step, "calculation", StepReading::calculationIn(r.step));
    const pugi::xml_node document = options.child("Document");
    for (const auto& [key, element] : detail::kPdfDocumentSettings) {
        setIf(step, key, StepReading::calculationIn(document.child(std::string(element).c_str())));
    }
    // Pages, security and view are written with FileMaker's defaults unless they differ.
    if (const pugi::xml_node pages = document.child("Pages")) {
        Json read = Json::object();
        if (std::string_view(pages.attribute("AllPages").value()) == "False") {
            read["all"] = false;
        }
        // The order of these assignments matters: comparing two ordered JSON objects also compares
        // the order of their members. It has to stay numberFrom, from, to, as in the object below,
        // or a default page setting would be taken for a changed one.
        setIf(read, "numberFrom", StepReading::calculationIn(pages.child("NumberFrom")));
        if (const pugi::xml_node range = pages.child("PageRange")) {
            read["from"] = StepReading::calculationIn(range.child("From")).value_or("1");
            read["to"] = StepReading::calculationIn(range.child("To")).value_or("1");
        }
        // With numbering from 1 and a range of 1 to 1 the object equals the default and is
        // dropped. AllPages "False" adds "all" and keeps it, and so does a missing PageRange,
        // since "from" and "to" are then not there.
        if (read != Json{{"numberFrom", "1"}, {"from", "1"}, {"to", "1"}}) {
            step["pages"] = std::move(read);
        }
    }
    const pugi::xml_node security = options.child("Security");
    // The passwords are read apart from the security settings, because recorded takes attributes
    // and PlatformData but no calculations from child elements.
    setIf(step, "openPassword", StepReading::calculationIn(security.child("OpenPassword")));
    setIf(step, "controlPassword", StepReading::calculationIn(security.child("ControlPassword")));
    // Kept only where FileMaker's attributes are not the new step's, in their order.
    const auto settings = [&](const char* key, const pugi::xml_node& element, const auto& defaults) {
        if (!element) {
            return;
        }
        std::size_t n = 0;
        bool usual = true;
        for (const pugi::xml_attribute& a : element.attributes()) {
            // Compares name and value at the same position, so reordered attributes count as
            // changed. The size test comes before the access, which keeps the index inside the
            // defaults when the element has more attributes than they do.
            usual =
                usual && n < std::size(defaults) && defaults[n].first == a.name() && defaults[n].second == a.value();
            ++n;
        }
        // The count catches attributes missing at the end: with three defaults and an element
        // holding the first two, every comparison succeeds but n is 2. PlatformData forces a
        // record, since the defaults have no place for it.
        if (!usual || n != std::size(defaults) || element.child("PlatformData")) {
            step[key] = StepReading::recorded(element);
        }
    };
    settings("security", security, detail::kPdfSecurityDefaults);
    settings("view", options.child("View"), detail::kPdfViewDefaults);
    return true;
}

// Just the choice of the current record is stored; any other choice leaves "records" out. The
// settings from the shared table are calculations in elements of their own.
bool saveRecordsAsExcel(const StepReading& r, Json& step)
{
    saveOptions(r, step);
    if (r.choice("SaveType") == "CurrentRecord") {
        step["records"] = "CurrentRecord";
    }
    for (const auto& [key, element] : detail::kWorkbookSettings) {
        setIf(step, key, StepReading::calculationIn(r.step.child(std::string(element).c_str())));
    }
    flagIf(r, step, "useFieldNames", "UseFieldNames");
    return true;
}

// Stands for itself and also as the first part of insertFile, so a change here reaches both steps.
// The path is stored even when empty, and storeReference just when the type is "Reference".
bool insertFromPath(const StepReading& r, Json& step)
{
    const pugi::xml_node source = r.step.child("UniversalPathList");
    setIf(step, "filePath", StepReading::textOf(source));
    if (std::string_view(source.attribute("type").value()) == "Reference") {
        step["storeReference"] = true;
    }
    return true;
}

// Dialog settings come from the attributes of DialogOptions here, not from the NoInteract flag
// that the other readers turn into withDialog. Just the values that differ from the usual ones are
// stored: asFile when false, withDialog when true.
bool insertFile(const StepReading& r, Json& step)
{
    insertFromPath(r, step);
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    const pugi::xml_node dialog = r.step.child("DialogOptions");
    if (std::string_view(dialog.attribute("asFile").value()) == "False") {
        step["asFile"] = false;
    }
    if (std::string_view(dialog.attribute("enable").value()) == "True") {
        step["withDialog"] = true;
    }
    setIf(step, "dialogTitle", StepReading::calculationIn(dialog.child("Title")));
    for (const auto& [key, element] : {std::pair{"storage", "Storage"}, std::pair{"compress", "Compress"}}) {
        // "UserChoice" is the value left out. Any other type is stored, and that includes the
        // empty text read when the element is missing.
        if (const std::string_view type = dialog.child(element).attribute("type").value(); type != "UserChoice") {
            step[key] = type;
        }
    }
    Json filters = Json::array();
    for (const pugi::xml_node& filter : dialog.child("FilterList").children("Filter")) {
        // The filter's name is a calculation in an element spelled in lower case, its extensions
        // are plain text. A missing part becomes an empty text, so the filter keeps both members.
        filters.push_back({{"name", StepReading::calculationIn(filter.child("name")).value_or("")},
                           {"extensions", StepReading::textOf(filter.child("List")).value_or("")}});
    }
    if (!filters.empty()) {
        step["filters"] = std::move(filters);
    }
    return true;
}

// Fields and groups can each take two forms in their list: a plain text in the usual case, an
// object when there is more to say. An entry whose field cannot be read refuses the whole step, as
// leaving it out would change what is exported.
bool exportRecords(const StepReading& r, Json& step)
{
    saveOptions(r, step);
    if (const pugi::xml_node profile = r.step.child("Profile")) {
        step["format"] = profile.attribute("DataType").value();
    }
    const pugi::xml_node options = r.step.child("ExportOptions");
    if (const pugi::xml_attribute characterSet = options.attribute("CharacterSet")) {
        step["characterSet"] = characterSet.value();
    }
    if (std::string_view(options.attribute("FormatUsingCurrentLayout").value()) == "True") {
        step["formatUsingCurrentLayout"] = true;
    }
    Json fields = Json::array();
    for (const pugi::xml_node& entry : r.step.child("ExportEntries").children("ExportEntry")) {
        const pugi::xml_node first = entry.child("Field");
        const std::optional<std::string> field = StepReading::fieldTarget(first);
        if (!field) {
            return false;
        }
        // The first Field of an entry is exported, and a second one beside it names the field it
        // is grouped by. With one Field the entry is stored as text, such as "Orders::Total"; with
        // two it becomes an object.
        if (const std::optional<std::string> groupedBy = StepReading::fieldTarget(first.next_sibling("Field"))) {
            fields.push_back({{"field", *field}, {"groupedBy", *groupedBy}});
        } else {
            fields.push_back(*field);
        }
    }
    if (!fields.empty()) {
        step["fields"] = std::move(fields);
    }
    Json groups = Json::array();
    for (const pugi::xml_node& group : r.step.child("SummaryFields").children("Field")) {
        const std::optional<std::string> field = StepReading::fieldTarget(group);
        if (!field) {
            return false;
        }
        // Groups count as selected unless the attribute says "False", so a missing attribute gives
        // the short text form.
        if (std::string_view(group.attribute("GroupByFieldIsSelected").value()) == "False") {
            groups.push_back({{"field", *field}, {"selected", false}});
        } else {
            groups.push_back(*field);
        }
    }
    if (!groups.empty()) {
        step["groupBy"] = std::move(groups);
    }
    return true;
}

namespace {

/// The Profile of an import, with the sources inside it.
void importProfile(const StepReading& r, Json& step)
{
    const pugi::xml_node profile = r.step.child("Profile");
    // Without a profile there is nothing to take folder, list or sources from, so none of those
    // members is set.
    if (!profile) {
        return;
    }
    step["profile"] = StepReading::recorded(profile);
    setIf(step, "folderName", StepReading::textOf(profile.child("FolderName")));
    if (const pugi::xml_node list = profile.child("List")) {
        // The list's attributes go through recorded, which leaves out the InputField children.
        // Their ids are gathered separately below, in order and as text.
        step["sourceList"] = StepReading::recorded(list);
        Json ids = Json::array();
        for (const pugi::xml_node& field : list.children("InputField")) {
            ids.push_back(field.attribute("id").value());
        }
        if (!ids.empty()) {
            step["sourceFields"] = std::move(ids);
        }
    }
    for (const auto& [key, attribute] : {std::pair{"xmlSource", "XMLType"}, std::pair{"xslSource", "XSLType"}}) {
        // The attribute names the element that holds the source, except that a type ending in
        // "Calculation" has a shorter element name: cutting the 6 letters of "ulation" less one is
        // not enough, so the suffix length is taken from the text itself.
        std::string element = profile.attribute(attribute).value();
        if (element.ends_with("Calculation")) {
            element.resize(element.size() - std::string_view("ulation").size()); // "XMLCalculation": "XMLCalc"
        }
        // An empty type names no element, so a null node is used instead of searching for an empty
        // name. The ending of the name then decides how the source is read: as a calculation after
        // "Calc", as plain text otherwise.
        if (const pugi::xml_node source = element.empty() ? pugi::xml_node() : profile.child(element.c_str())) {
            setIf(step,
                  key,
                  element.ends_with("Calc") ? StepReading::calculationIn(source) : StepReading::textOf(source));
        }
    }
}

} // namespace

// The profile, the options and the target table are optional parts, and each missing one leaves
// its members out.
bool importRecords(const StepReading& r, Json& step)
{
    withDialog(r, step);
    flagIf(r, step, "verifySSL", "VerifySSLCertificates");
    setIf(step, "source", r.choice("DataSourceType"));
    importProfile(r, step);
    setIf(step, "filePath", StepReading::textOf(r.step.child("UniversalPathList")));
    if (const pugi::xml_node options = r.step.child("ImportOptions")) {
        step["importOptions"] = StepReading::recorded(options);
    }
    if (const pugi::xml_node table = r.step.child("Table")) {
        step["table"] = table.attribute("name").value();
    }
    Json mapping = Json::array();
    // The order of the fields is kept, as the list carries no positions of its own. A field with
    // map "Import" and options "0" is stored by name alone; any other is stored as an object with
    // its map and options as text, even when those are empty.
    for (const pugi::xml_node& field : r.step.child("TargetFields").children("Field")) {
        const std::string_view map = field.attribute("map").value();
        const std::string_view options = field.attribute("FieldOptions").value();
        if (map == "Import" && options == "0") {
            mapping.push_back(field.attribute("name").value());
        } else {
            mapping.push_back({{"field", field.attribute("name").value()}, {"map", map}, {"fieldOptions", options}});
        }
    }
    if (!mapping.empty()) {
        step["mapping"] = std::move(mapping);
    }
    return true;
}

// Shares the profile reading with importRecords, but takes a source of "File" as the usual one and
// leaves it out.
bool convertFile(const StepReading& r, Json& step)
{
    withDialog(r, step);
    flagIf(r, step, "verifySSL", "VerifySSLCertificates");
    if (const std::optional<std::string> source = r.choice("DataSourceType"); source && source != "File") {
        step["source"] = *source;
    }
    importProfile(r, step);
    setIf(step, "filePath", StepReading::textOf(r.step.child("UniversalPathList")));
    if (const pugi::xml_node options = r.step.child("ImportOptions")) {
        step["importOptions"] = StepReading::recorded(options);
        const pugi::xml_node targets = r.step.child("TargetFields");
        // The target fields are counted, not kept. A count of 1 is the usual case and is left out;
        // none gives "0" and three give "3", both as text.
        const auto count = std::distance(targets.children("Field").begin(), targets.children("Field").end());
        if (count != 1) {
            step["targetFields"] = std::to_string(count);
        }
    } else {
        // Stored as false so that a step without options can be told from one whose options are
        // simply not mentioned.
        step["withImportOptions"] = false;
    }
    return true;
}

// The table is a plain choice by name, while the three prompts are calculations inside the
// SaveAsJSONL element.
bool saveRecordsAsJsonl(const StepReading& r, Json& step)
{
    saveOptions(r, step);
    flagIf(r, step, "fineTuneFormat", "FineTuneFormat");
    setIf(step, "table", r.choice("Table", "name"));
    calculationsIn(
        r.step.child("SaveAsJSONL"),
        step,
        {{"systemPrompt", "SystemPrompt"}, {"userPrompt", "UserPrompt"}, {"assistantPrompt", "AssistantPrompt"}});
    return true;
}

bool exportFieldContents(const StepReading& r, Json& step)
{
    saveOptions(r, step);
    tableAndField(r, step);
    return true;
}

// Each Sort becomes an object with the field, its order and whatever extras it has. A Sort without
// a readable field refuses the step, because skipping it would change the resulting order.
bool sortRecords(const StepReading& r, Json& step)
{
    withDialog(r, step);
    const pugi::xml_node list = r.step.child("SortList");
    Json sorts = Json::array();
    for (const pugi::xml_node& sort : list.children("Sort")) {
        const pugi::xml_node field = sort.child("PrimaryField").child("Field");
        const std::optional<std::string> target = StepReading::fieldTarget(field);
        if (!target) {
            return false;
        }
        Json entry{{"field", *target}, {"order", sort.attribute("type").value()}};
        // Adds an object's id to the current entry unless it is missing or "0". The entry is
        // captured by reference, so this has to be called before the entry is moved into the list.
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
        // The summary field is optional: its absence just leaves the members out, while an absent
        // primary field refuses the step.
        if (const std::optional<std::string> summaryTarget = StepReading::fieldTarget(summary)) {
            entry["summaryField"] = *summaryTarget;
            keepId("summaryFieldId", summary);
        }
        if (const pugi::xml_node language = sort.child("OverrideLanguage")) {
            entry["language"] = language.attribute("language").value();
        }
        sorts.push_back(std::move(entry));
    }
    // The restore flag is read just when no sort was found, so a stored order takes the place of
    // the flag.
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

// The script is given by its name or by a calculation inside Calculated; the parameter is the
// calculation directly under the step. Also used by performScriptOnServer, which adds one flag.
bool performScript(const StepReading& r, Json& step)
{
    setIf(step, "script", r.choice("Script", "name"));
    setIf(step, "scriptCalc", StepReading::calculationIn(r.step.child("Calculated")));
    setIf(step, "parameter", StepReading::calculationIn(r.step));
    fileReference(r.step, step, "file", "fileLocation");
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
    // These attributes say "Yes" or "No", so the flag function, which knows "True" and "False",
    // cannot read them. Any other value leaves the member out.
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
    // The animation is taken just when the step goes to a layout: it has a Layout element, or its
    // destination is a selected layout that may have no element.
    if (r.step.child("Layout") || destination == "SelectedLayout") {
        setIf(step, "animation", r.choice("Animation"));
    }
    return true;
}

} // namespace

bool goToLayout(const StepReading& r, Json& step)
{
    // The original layout is stored as a fixed text in the same member that otherwise holds a
    // layout name. Returning here means that no animation is read for it.
    if (r.choice("LayoutDestination") == "OriginalLayout") {
        step["layout"] = "original layout";
        return true;
    }
    return selectedLayout(r, step);
}

// Serves both the record and the portal row step. Comparing the optional flag with true is false
// when the flag is missing, so exitAfterLast is stored just for an explicit "True".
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
    // As in setVariable, just the exact text "1" is left out; any other calculation is kept as
    // written.
    if (std::optional<std::string> repetition = StepReading::calculationIn(r.step.child("Repetition"));
        repetition && *repetition != "1") {
        step["repetition"] = std::move(*repetition);
    }
    return true;
}

// The name counts just when the window is chosen by name; otherwise a Name element left in the
// step is passed over. Also the first part of setWindowTitle and moveResizeWindow.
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

// Two names take part: Name picks the window and becomes "name", NewName is what it gets and
// becomes "title".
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

// Window options come first and the layout after them, which is also the order of the members in
// the step.
bool newWindow(const StepReading& r, Json& step)
{
    newWindowOptions(r, step, "style", "name");
    return selectedLayout(r, step);
}

// Just flags that are "True" are stored. The element named "Option" holds the one that becomes
// "showOnly". The window options are read even when no new window is asked for, so settings
// present in the XML are not lost.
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
    // The choice decides which content is stored: a calculation, or the first serial number, which
    // becomes "1" when the XML gives none. Any other choice sets neither member.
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
    flagIf(r, step, "verifySSL", "VerifySSLCertificates");
    const std::optional<std::string> target = StepReading::fieldTarget(r.step.child("Field"));
    setIf(step, "target", target);
    // Text output is expected for a variable and not for a table's field, and the member is stored
    // just when the step departs from that. "$page" with a Text element stores nothing, "$page"
    // without one stores false, and "Orders::Note" with one stores true.
    if (const bool asText = static_cast<bool>(r.step.child("Text")); asText != (target && target->starts_with('$'))) {
        step["asText"] = asText;
    }
    return true;
}

// The source is either a table's field, stored as table and field, or something described by a
// calculation, stored as the object name. Which one applies follows from the value attribute of
// Source.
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
        // Any value besides "True" and "False" leaves the member out, so an unclear setting is not
        // stored as off.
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
    flagIf(r, step, "waitForCompletion", "WaitForCompletion");
    return true;
}

// The calculation is stored just for content of the type "Calculation"; with another type the step
// is read without commands and still counts as read.
bool sendDdeExecute(const StepReading& r, Json& step)
{
    if (r.choice("ContentType") == "Calculation") {
        setIf(step, "commands", StepReading::calculationIn(r.step));
    }
    return true;
}

// Page format and print settings are kept as recorded objects of attributes and platform data,
// without looking into what they mean.
bool print(const StepReading& r, Json& step)
{
    withDialog(r, step);
    flagIf(r, step, "restore", "Restore");
    if (const pugi::xml_node format = r.step.child("PageFormat")) {
        step["pageFormat"] = StepReading::recorded(format);
    }
    if (const pugi::xml_node settings = r.step.child("PrintSettings")) {
        step["printSettings"] = StepReading::recorded(settings);
    }
    return true;
}

// Reads a text made of a name and a state for each orientation, in the order of the shared table.
// The order is fixed, so a missing, swapped or unknown entry refuses the step, though members set
// before that point stay.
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
        // Both states leave the same 4 letters to cut at the end of the loop: ":On;" has 4, and
        // ":Off;" has 5, of which the branch below takes one first. With "N:Off;" the name goes,
        // then ":", then "Off;", and nothing remains.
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
    // Text left over after the last orientation means a form this table does not describe, so it
    // is refused.
    return rest.empty();
}

// Name, source and index come from the Step element itself, since they identify the plug-in's
// step. The definition, if there, is kept as a list with the attributes of each parameter as text.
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
    flagIf(r, step, "selectAll", "SelectAll");
    setIf(step, "target", StepReading::fieldTarget(r.step.child("Field")));
    if (const pugi::xml_node values = r.step.child("ParameterValues")) {
        Json list = Json::array();
        for (const pugi::xml_node& object : values.children("Object")) {
            // Values belong to parameters by position, so one without a calculation becomes an
            // empty text instead of being dropped.
            list.push_back(StepReading::calculationIn(object).value_or(""));
        }
        step["values"] = std::move(list);
    }
    return true;
}

} // namespace readers

// Finds the reader by the address of the writer function, so a step's definition needs to name
// just its writer. Several writers may share a reader, as the two refresh steps do. A writer
// without a row gives a null pointer, which the caller must test for; a new writer therefore needs
// a row here before its steps can be read.
StepReadFn readerFor(StepWriteFn write)
{
    static const std::pair<StepWriteFn, StepReadFn> pairs[] = {
        {writers::fixed, readers::none},
        {writers::rules, readers::rules},
        {writers::toggle, readers::toggle},
        {writers::closeFile, readers::closeFile},
        {writers::truncateTable, readers::truncateTable},
        {writers::menubar, readers::showHide},
        {writers::toolbars, readers::showHide},
        {writers::touchKeyboard, readers::showHide},
        {writers::exitLoopIf, readers::calculation},
        {writers::optionalCalculation, readers::calculation},
        {writers::setVariable, readers::setVariable},
        {writers::fieldCalculation, readers::fieldCalculation},
        {writers::insertText, readers::insertText},
        {writers::sortRecords, readers::sortRecords},
        {writers::insertFile, readers::insertFile},
        {writers::insertFromPath, readers::insertFromPath},
        {writers::configureRagAccount, readers::configureRagAccount},
        {writers::saveRecordsAsJsonl, readers::saveRecordsAsJsonl},
        {writers::convertFile, readers::convertFile},
        {writers::importRecords, readers::importRecords},
        {writers::exportRecords, readers::exportRecords},
        {writers::performRagAction, readers::performRagAction},
        {writers::fineTuneModel, readers::fineTuneModel},
        {writers::configureRegionMonitorScript, readers::configureRegionMonitorScript},
        {writers::triggerClarisConnectFlow, readers::triggerClarisConnectFlow},
        {writers::performFind, readers::performFind},
        {writers::installOnTimerScript, readers::installOnTimerScript},
        {writers::pauseResumeScript, readers::pauseResumeScript},
        {writers::refreshObject, readers::objectName},
        {writers::refreshPortal, readers::objectName},
        {writers::performQuickFind, readers::performQuickFind},
        {writers::omitMultipleRecords, readers::omitMultipleRecords},
        {writers::executeSql, readers::executeSql},
        {writers::showCustomDialog, readers::showCustomDialog},
        {writers::openFile, readers::openFile},
        {writers::findMatchingRecords, readers::findMatchingRecords},
        {writers::sortRecordsByField, readers::sortRecordsByField},
        {writers::exportFieldContents, readers::exportFieldContents},
        {writers::speak, readers::speak},
        {writers::performAppleScript, readers::performAppleScript},
        {writers::setFieldByName, readers::setFieldByName},
        {writers::installMenuSet, readers::installMenuSet},
        {writers::setWebViewer, readers::setWebViewer},
        {writers::executeFileMakerDataApi, readers::executeFileMakerDataApi},
        {writers::sendMail, readers::sendMail},
        {writers::performFindReplace, readers::performFindReplace},
        {writers::configureMachineLearningModel, readers::configureMachineLearningModel},
        {writers::sendEvent, readers::sendEvent},
        {writers::insertEmbeddingInFoundSet, readers::insertEmbeddingInFoundSet},
        {writers::performFindByNaturalLanguage, readers::performFindByNaturalLanguage},
        {writers::configureRegressionModel, readers::configureRegressionModel},
        {writers::performJavaScriptInWebViewer, readers::performJavaScriptInWebViewer},
        {writers::generateResponseFromModel, readers::generateResponseFromModel},
        {writers::performSqlQueryByNaturalLanguage, readers::performSqlQueryByNaturalLanguage},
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
    // A linear search that stops at the first match, so a second row for the same writer would
    // have no effect.
    for (const auto& [writer, reader] : pairs) {
        if (writer == write) {
            return reader;
        }
    }
    return nullptr;
}

} // namespace sw
