#pragma once

#include "core/steps/step_object.h"
#include "core/steps/step_registry.h"
#include "core/steps/step_xml.h"

namespace sw {

class FmXmlConverter;

/// What a step's writer works with: its catalogue entry, the (filtered) step object, the XML writer and, for
/// blocks, the way back into the converter for the steps they hold.
class StepContext
{
public:
    StepContext(const StepDef& def,
                const JsonObjectView& step,
                StepXml& xml,
                FmXmlConverter& converter,
                int depth,
                bool opensFlatBlock)
        : def(def)
        , step(step)
        , xml(xml)
        , opensFlatBlock(opensFlatBlock)
        , _converter(converter)
        , _depth(depth)
    {}

    const StepDef& def;
    const JsonObjectView& step;
    StepXml& xml;
    bool opensFlatBlock; ///< an "If" or "Loop" whose end a later step of a flat list writes

    /// A text parameter of the step, or the default its catalogue entry declares (empty when it declares none).
    std::string_view textOr(std::string_view key) const { return step.textOr(key, fallback(key)); }

    /// The default the catalogue entry declares for a parameter (empty when it declares none).
    std::string_view fallback(std::string_view key) const;

    /// Writes the steps of a block's body one level deeper (absent list: nothing).
    void nested(const Json* list, const JsonPath& path);

private:
    FmXmlConverter& _converter;
    int _depth;
};

/// The writers catalogue entries point to. Each reads (and type-checks) its members before it writes, so a
/// failure leaves nothing behind.
namespace writers {

void fixed(StepContext& c);
void rules(StepContext& c);
void toggle(StepContext& c);
void menubar(StepContext& c);
void toolbars(StepContext& c);
void touchKeyboard(StepContext& c);
void exitLoopIf(StepContext& c);
void setVariable(StepContext& c);
void fieldCalculation(StepContext& c);
void insertText(StepContext& c);
void insertCalculatedResult(StepContext& c);
void goToLayout(StepContext& c);
void goToRecord(StepContext& c);
void goToField(StepContext& c);
void goToObject(StepContext& c);
void goToPortalRow(StepContext& c);
void goToRelatedRecord(StepContext& c);
void goToListOfRecords(StepContext& c);
void windowByName(StepContext& c);
void newWindow(StepContext& c);
void selectWindow(StepContext& c);
void setWindowTitle(StepContext& c);
void moveResizeWindow(StepContext& c);
void viewAs(StepContext& c);
void ifBlock(StepContext& c);
void elseIf(StepContext& c);
void loop(StepContext& c);
void comment(StepContext& c);
void exitScript(StepContext& c);
void performScript(StepContext& c);
void performScriptOnServer(StepContext& c);
void pauseResumeScript(StepContext& c);
void showCustomDialog(StepContext& c);
void openUrl(StepContext& c);
void installOnTimerScript(StepContext& c);
void insertFromUrl(StepContext& c);
void sendMail(StepContext& c);
void setFieldByName(StepContext& c);
void performJavaScriptInWebViewer(StepContext& c);
void replaceFieldContents(StepContext& c);
void saveRecordsAsPdf(StepContext& c);
void saveRecordsAsExcel(StepContext& c);
void setAiCallLogging(StepContext& c);
void revertTransaction(StepContext& c);
void insertFromPath(StepContext& c);
void insertFile(StepContext& c);
void convertFile(StepContext& c);
void performFind(StepContext& c);
void performScriptOnServerWithCallback(StepContext& c);
void sendDdeExecute(StepContext& c);
void allowedOrientations(StepContext& c);
void plugInStep(StepContext& c);
void openFile(StepContext& c);
void closeFile(StepContext& c);
void truncateTable(StepContext& c);
void insertEmbedding(StepContext& c);
void insertEmbeddingInFoundSet(StepContext& c);
void saveRecordsAsJsonl(StepContext& c);
void avPlayerPlay(StepContext& c);
void configurePromptTemplate(StepContext& c);
void configureRagAccount(StepContext& c);
void performRagAction(StepContext& c);
void configureRegionMonitorScript(StepContext& c);
void configureRegressionModel(StepContext& c);
void fineTuneModel(StepContext& c);
void generateResponseFromModel(StepContext& c);
void performFindByNaturalLanguage(StepContext& c);
void performSqlQueryByNaturalLanguage(StepContext& c);
void triggerClarisConnectFlow(StepContext& c);
void setWebViewer(StepContext& c);
void performFindReplace(StepContext& c);
void exportRecords(StepContext& c);
void sortRecords(StepContext& c);
void importRecords(StepContext& c);
void print(StepContext& c);
void sortRecordsByField(StepContext& c);
void refreshPortal(StepContext& c);
void refreshObject(StepContext& c);
void findMatchingRecords(StepContext& c);
void performQuickFind(StepContext& c);
void omitMultipleRecords(StepContext& c);
void exportFieldContents(StepContext& c);
void executeFileMakerDataApi(StepContext& c);
void executeSql(StepContext& c);
void performAppleScript(StepContext& c);
void speak(StepContext& c);
void sendEvent(StepContext& c);
void installMenuSet(StepContext& c);
void configureMachineLearningModel(StepContext& c);
void optionalCalculation(StepContext& c);

} // namespace writers

namespace detail {

/// Writes one parameter of a rule-driven entry (nothing for a parameter without a rule). A bare field name is
/// taken as a field of `bareTable`.
void writeParam(
    StepXml& xml, const ParamSpec& rule, const Json& value, const JsonPath& path, std::string_view bareTable = {});

} // namespace detail

} // namespace sw
