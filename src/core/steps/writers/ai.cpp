// Writers of the AI steps.

#include "core/steps/step_context.h"
#include "core/steps/writers/writer_parts.h"
#include "core/text/ascii.h"

#include <utility>

namespace sw {

using namespace detail;

// Turns the AI steps of a script into FileMaker's step XML, one writer for each kind of step. A
// writer takes optional texts and flags from the step's JSON through the StepContext, opens the
// step element on its StepXml, puts out the children and closes the element. The XML is written
// straight through, so the order of the calls is the order of the elements, and a choice that
// depends on several options is made before the first element it affects. The writers keep no
// state between calls and do not call one another; what they share is the context they are handed.
void writers::insertEmbedding(StepContext& c)
{
    const auto field = c.step.text("field");
    const std::string_view table = c.step.textOr("table", "");
    const auto account = c.step.text("account");
    const auto model = c.step.text("model");
    const auto input = c.step.text("inputText");
    StepXml& xml = c.xml;
    xml.open(c.def);
    // A leading dollar sign marks a FileMaker variable, so $vec and $$vec both go out by name
    // after an empty Text element, and the table is ignored for them. Any other name is written as
    // a field of the table. Without a field neither branch runs and the step has no target.
    if (field && field->starts_with('$')) {
        xml.raw("<Text/>");
        xml.textElement("Field", *field);
    } else if (field) {
        xml.fieldTarget(*field, table, "0", "0");
    }
    // One of the three texts is enough for the open form of the element. With just a model given,
    // for instance, the element is opened and all three optionals are still handed to
    // calculationIf in their fixed order.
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
    // A natural-language answer to a SQL query has a prompt of its own, and the step's option turns it on.
    const auto answerPrompt = c.step.text("answerPrompt");
    // Each request type keeps its prompt in an element of its own (FileMaker spells the RAG one "RAGPPrompt").
    const std::string_view promptElement = requestType == "FindRequest" ? std::string_view("FindRequestPrompt")
                                           : requestType == "RAGPrompt" ? std::string_view("RAGPPrompt")
                                                                        : std::string_view("SQLPrompt");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", answerPrompt.has_value());
    xml.raw("<ConfigurePromptTemplate>");
    calculationIf(xml, "TemplateName", name);
    // An account's custom provider is "Other"; a template's stays "Custom".
    xml.textElement("ModelProvider", provider == "Custom" ? provider : translateEnum("LLMType", provider));
    xml.textElement("RequestType", requestType);
    calculationIf(xml, promptElement, prompt);
    calculationIf(xml, "NaturalLanguagePrompt", answerPrompt);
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
    // The empty form is for a step that names no account, endpoint or key. The certificate flag
    // stands outside this element, so it is written in both cases, as false when the step does not
    // mention verifySSL.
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

void writers::performRagAction(StepContext& c)
{
    const std::string_view given = c.textOr("action");
    // The three known actions are matched in any ASCII case and brought to one spelling: "ADD"
    // becomes "Add" and then passes the exact comparisons further down. An unknown action is kept
    // as given and gets neither the prompt's nor the adding's special elements.
    const std::string_view action = equalsAsciiLower(given, "prompt")   ? std::string_view("Prompt")
                                    : equalsAsciiLower(given, "add")    ? std::string_view("Add")
                                    : equalsAsciiLower(given, "remove") ? std::string_view("Remove")
                                                                        : given;
    const bool prompt = action == "Prompt";
    const std::optional<bool> streaming = c.step.boolean("streaming");
    const auto target = c.step.text("target");
    const auto filePath = c.step.text("filePath");
    // Adding takes its data from text, a file or a container field ("FromText", "FromFile", "FromContainer",
    // each also "…Async").
    const std::string_view dataSource = c.textOr("dataSource");
    StepXml& xml = c.xml;
    xml.open(c.def);
    // A prompt carries the flag even when the step says nothing about streaming, and then it is
    // false. Other actions carry it when the option was given at all: an Add with "streaming":
    // false has the flag, an Add without the option has none.
    if (prompt || streaming) {
        xml.flag("Stream", streaming.value_or(false));
    }
    if (target) {
        // A prompt's answer goes to a field or variable as text; an added container field is read as it is.
        if (prompt) {
            xml.raw("<Text/>");
        }
        xml.fieldTarget(*target);
    }
    pathList(xml, filePath);
    xml.raw("<RAGSpace>");
    calculationIf(xml, "RAGAccountName", c.step.text("account"));
    calculationIf(xml, "SpaceID", c.step.text("collection"));
    xml.textElement("RAGSpaceAction", action);
    // The data source belongs to adding alone; one given with another action is read above but not
    // written.
    if (action == "Add") {
        xml.textElement("DataSource", dataSource);
    }
    calculationIf(xml, "InputText", c.step.text("inputText"));
    calculationIf(xml, "PromptMessage", c.step.text("query"));
    calculationIf(xml, "AIAccountName", c.step.text("aiAccount"));
    calculationIf(xml, "Model", c.step.text("model"));
    calculationIf(xml, "TemplateName", c.step.text("promptTemplate"));
    calculationIf(xml, "Parameters", c.step.text("parameters"));
    xml.raw("</RAGSpace>");
    xml.close();
}

void writers::configureRegressionModel(StepContext& c)
{
    // The model may be named by "model" or by "name", and "model" wins when both are there.
    // Everything below, the test before LLMTrainSkipRecords included, sees whichever was found.
    auto model = c.step.text("model");
    if (!model) {
        model = c.step.text("name");
    }
    const std::string_view action = c.textOr("action");
    const auto vectors = c.step.text("vectorsField");
    const auto labels = c.step.text("labelsField");
    const auto parameters = c.step.text("parameters");
    const auto target = c.step.text("target");
    // The action is put together from a prefix and a word: "save" gives LLMTrainSaveModel.
    // Training is the fallback, so an empty or unknown action gives LLMTrainTrainModel.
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
    // Both fields are written by the same innerFieldTarget call, so the element wrapped around
    // each is what tells the vectors from the labels.
    if (vectors) {
        xml.raw("<LLMTrainVectorsField>");
        xml.innerFieldTarget(*vectors);
        xml.raw("</LLMTrainVectorsField>");
    }
    if (labels) {
        xml.raw("<LLMTrainLabelsField>");
        xml.innerFieldTarget(*labels);
        xml.raw("</LLMTrainLabelsField>");
    }
    calculationIf(xml, "LLMTrainModelParameters", parameters);
    // This marker is left out of a step that gives no model, fields or parameters; a single one of
    // them brings it in.
    if (model || vectors || labels || parameters) {
        xml.raw("<LLMTrainSkipRecords/>");
    }
    xml.raw("</LLMTrain>");
    xml.close();
}

void writers::fineTuneModel(StepContext& c)
{
    const auto trainingFile = c.step.text("trainingFile");
    const auto table = c.step.text("table");
    const auto target = c.step.text("target");
    const auto trainingField = c.step.text("trainingField");
    // The data comes from a training file (JSONL) or from a table's records, the default when no file is named.
    const std::string_view dataSource = c.step.textOr("dataSource", trainingFile ? "TrainingFile" : "DataTable");
    const bool fromFile = dataSource == "TrainingFile";
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", false);
    xml.start("UniversalPathList");
    xml.attribute("type", fromFile ? "Reference" : "Embedded");
    if (trainingFile) {
        xml.endStart();
        xml.characters(*trainingFile);
        xml.end("UniversalPathList");
    } else {
        xml.endEmpty();
    }
    // FileMaker writes the data table between a variable target's <Text/> and its name.
    if (target && target->starts_with('$')) {
        xml.raw("<Text/>");
    }
    // A table source gets its Table element even when no table is named, with an empty name then.
    // This must stay between the Text element above and the target below.
    if (!fromFile) {
        xml.reference("Table", table.value_or(""));
    }
    if (target) {
        xml.fieldTarget(*target);
    }
    xml.raw("<FineTuneLLM>");
    calculationIf(xml, "AccountName", c.step.text("account"));
    calculationIf(xml, "FineTuneBaseModelName", c.step.text("model"));
    calculationIf(xml, "Parameters", c.step.text("parameters"));
    xml.textElement("DataSource", dataSource);
    // With a training file the field and its repetition are dropped even if the step gives them,
    // since they describe records of a table.
    if (trainingField && !fromFile) {
        // The field of the table's records that holds the training data.
        xml.innerFieldTarget(*trainingField, table.value_or(""));
        calculationIf(xml, "Repetition", c.step.text("trainingFieldRepetition"));
    }
    xml.raw("</FineTuneLLM>");
    xml.close();
}

void writers::generateResponseFromModel(StepContext& c)
{
    const auto target = c.step.text("target");
    const bool streaming = c.step.booleanOr("streaming", false);
    // The conversation so far and the tool calls the model asks for, each kept in a variable or field of its own.
    const auto messages = c.step.text("messagesTarget");
    const auto toolCalls = c.step.text("toolCallsTarget");
    const auto history = c.step.text("historyVariable");
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", false);
    xml.flag("SelectAll", false);
    xml.flag("Stream", streaming);
    xml.flag("Set", false);
    xml.flag("LinkAvail", false);
    xml.flag("Restore", false);
    xml.raw("<UniversalPathList type=\"Embedded\"/>");
    // With no target to write, keeping the messages or the tool calls still calls for the empty
    // Text element. If there is a target, resultTarget alone decides what goes here.
    if (!target && (messages || toolCalls)) {
        xml.raw("<Text/>");
    }
    resultTarget(xml, target);
    xml.raw("<LLMRequestWithTools>");
    calculationIf(xml, "AccountName", c.step.text("account"));
    calculationIf(xml, "Model", c.step.text("model"));
    calculationIf(xml, "UserPrompt", c.step.text("prompt"));
    calculationIf(xml, "Instructions", c.step.text("instructions"));
    // Messages and tool calls use the same Field element and differ in its type attribute alone,
    // so messages kept in $chat become a Field of type "Messages" with the text $chat. An absent
    // place writes nothing.
    const auto typedTarget = [&](std::string_view type, std::optional<std::string_view> where) {
        if (where) {
            xml.start("Field");
            xml.attribute("type", type);
            xml.endStart();
            xml.characters(*where);
            xml.end("Field");
        }
    };
    typedTarget("Messages", messages);
    if (history) {
        xml.textElement("SlidingWindowVariable", *history);
    }
    calculationIf(xml, "SlidingWindowMessageCount", c.step.text("historyCount"));
    calculationIf(xml, "SlidingWindowVariableRepetition", c.step.text("historyRepetition"));
    calculationIf(xml, "ToolDefinitions", c.step.text("toolDefinitions"));
    typedTarget("ToolCalls", toolCalls);
    calculationIf(xml, "Temperature", c.step.text("temperature"));
    calculationIf(xml, "Parameters", c.step.text("parameters"));
    webScript(c);
    xml.raw("</LLMRequestWithTools>");
    xml.close();
}

void writers::performFindByNaturalLanguage(StepContext& c)
{
    const auto account = c.step.text("account");
    const auto model = c.step.text("model");
    const auto query = c.step.text("query");
    // The helper returns a string of its own, not a view into the step, so it is held here until
    // calculationIf has used it.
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
    const auto target = c.step.text("target");
    const bool streaming = c.step.booleanOr("streaming", false);
    // The options come from the step's own list, or from a calculation giving them as JSON.
    const auto jsonOptions = c.step.text("jsonOptions");
    // Either sign selects the JSON form: the calculation itself, or optionsAsJson without one. The
    // result also sets the type of the path list further down, so both places must go by this one
    // value.
    const bool byJson = jsonOptions.has_value() || c.step.booleanOr("optionsAsJson", false);
    // The tables the model is told about: those listed (all of them when none is), those a calculation names, or
    // a data definition written out.
    const auto tableNames = c.step.text("tableNames");
    const auto ddl = c.step.text("ddl");
    std::vector<std::pair<std::string_view, std::string_view>> tables; // name, id
    // The list is read and checked before any XML is written, and also when the JSON form or
    // another way of naming tables is used later. The pairs hold views, so the step's JSON must
    // stay unchanged until the references are out.
    if (const Json* list = c.step.list("tables")) {
        const JsonPath listPath = c.step.memberPath("tables");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& element = (*list)[i];
            if (element.is_string()) {
                tables.emplace_back(element.get_ref<const std::string&>(), "0");
                // A bare string does not pass through JsonObjectView, so its text is checked here,
                // with the path of its own element for the error.
                checkWritableText(tables.back().first, listPath.element(i));
            } else {
                const JsonObjectView entry(element, listPath.element(i), false);
                tables.emplace_back(entry.requiredText("name"), entry.textOr("id", "0"));
            }
        }
    }
    StepXml& xml = c.xml;
    xml.open(c.def);
    xml.flag("Option", false);
    xml.flag("Stream", streaming);
    xml.start("UniversalPathList");
    xml.attribute("type", byJson ? "Reference" : "Embedded");
    xml.endEmpty();
    resultTarget(xml, target);
    xml.raw("<PerformSQLQuerybyNaturalLanguage>");
    calculationIf(xml, "AccountName", c.step.text("account"));
    calculationIf(xml, "Model", c.step.text("model"));
    calculationIf(xml, "Parameters", c.step.text("parameters"));
    calculationIf(xml, "TemplateName", c.step.text("promptTemplate"));
    calculationIf(xml, "PromptMessage", c.step.text("query"));
    if (byJson) {
        xml.raw("<OptionsSelectionType>By JSON data</OptionsSelectionType>");
        calculationIf(xml, "OptionsName", jsonOptions);
    } else {
        xml.raw("<OptionsSelectionType>By List</OptionsSelectionType>");
        xml.textElement("Action", c.textOr("action"));
        // When the step does not say how its tables are given, a data definition goes before names
        // and names before the list. With both ddl and tableNames present the result is "DDL" and
        // the names are not written.
        const std::string_view tablesBy = c.step.textOr("tablesBy", ddl ? "DDL" : tableNames ? "Name" : "List");
        if (equalsAsciiLower(tablesBy, "ddl")) {
            xml.raw("<TablesSelectionType>By Customized DDL</TablesSelectionType>");
            calculationIf(xml, "ByDDL", ddl);
        } else if (equalsAsciiLower(tablesBy, "name")) {
            xml.raw("<TablesSelectionType>By Name</TablesSelectionType>");
            calculationIf(xml, "TablesName", tableNames);
        } else {
            xml.raw("<TablesSelectionType>By List</TablesSelectionType>");
            if (tables.empty()) {
                xml.raw("<TableAliases/>");
            } else {
                xml.raw("<TableAliases>");
                for (const auto& [name, id] : tables) {
                    xml.reference("Table", name, id);
                }
                xml.raw("</TableAliases>");
            }
        }
    }
    webScript(c);
    xml.raw("</PerformSQLQuerybyNaturalLanguage>");
    xml.close();
}

} // namespace sw
