// Writers of the AI steps.

#include "core/steps/step_context.h"
#include "core/steps/writers/writer_parts.h"
#include "core/text/ascii.h"

#include <utility>

namespace sw {

using namespace detail;

void writers::insertEmbedding(StepContext& c)
{
    const auto field = c.step.text("field");
    const std::string_view table = c.step.textOr("table", "");
    const auto account = c.step.text("account");
    const auto model = c.step.text("model");
    const auto input = c.step.text("inputText");
    StepXml& xml = c.xml;
    xml.open(c.def);
    if (field && field->starts_with('$')) {
        xml.raw("<Text/>");
        xml.textElement("Field", *field);
    } else if (field) {
        xml.fieldTarget(*field, table, "0", "0");
    }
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
    xml.textElement("ModelProvider", translateEnum("LLMType", provider));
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
    auto model = c.step.text("model");
    if (!model) {
        model = c.step.text("name");
    }
    const std::string_view action = c.textOr("action");
    const auto vectors = c.step.text("vectorsField");
    const auto labels = c.step.text("labelsField");
    const auto parameters = c.step.text("parameters");
    const auto target = c.step.text("target");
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
    if (trainingFile) {
        xml.endStart();
        xml.characters(*trainingFile);
        xml.end("UniversalPathList");
    } else {
        xml.endEmpty();
    }
    // FileMaker writes the data table between a variable target's <Text/> and its name.
    const bool variableTarget = target && target->starts_with('$');
    if (variableTarget) {
        xml.raw("<Text/>");
    }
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
    calculationIf(xml, "Parameters", parameters);
    calculationIf(xml, "PromptMessage", query);
    xml.raw("<OptionsSelectionType>By List</OptionsSelectionType>");
    xml.textElement("Action", action);
    xml.raw("<TablesSelectionType>By List</TablesSelectionType><TableAliases/></PerformSQLQuerybyNaturalLanguage>");
    xml.close();
}

} // namespace sw
