#pragma once

// What a step's reader works with: its catalogue entry and FileMaker's Step element. Internal to the reader.
// A reader sets the step object's members from the element and says whether it could; the reader of the whole
// snippet then writes the object again and keeps it only when that gives FileMaker's element back.

#include "core/steps/step_object.h"
#include "core/steps/step_registry.h"

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace sw {

struct StepReading
{
    const StepDef& def;
    pugi::xml_node step;

    /// The text of the Calculation inside `element` (the step itself when null), or nothing.
    static std::optional<std::string> calculationIn(const pugi::xml_node& element);

    /// The character data of an element (CDATA and text joined), or nothing when the element is absent.
    static std::optional<std::string> textOf(const pugi::xml_node& element);

    /// The value of an attribute of the child `element`, or nothing.
    std::optional<std::string> choice(std::string_view element, std::string_view attribute = "value") const;

    /// The state of the child `element`: true for "True", false for "False", nothing otherwise.
    std::optional<bool> flag(std::string_view element, std::string_view attribute = "state") const;

    /// An element FileMaker records whole (printer settings, a window's styles) as the writers take it: its
    /// attributes by name, and its platform data as `"platformData": [{"type", "data"}]`.
    static Json recorded(const pugi::xml_node& element);

    /// A Field element as the writers take it: `$variable` text, or "Table::Field".
    static std::optional<std::string> fieldTarget(const pugi::xml_node& field);
};

/// Sets `member` to `value` when there is one.
void setIf(Json& step, std::string_view member, const std::optional<std::string>& value);

/// Sets `member` to the state of the step's flag `element` when it has one.
void flagIf(const StepReading& r, Json& step, std::string_view member, std::string_view element);

namespace readers {

bool none(const StepReading& r, Json& step);
bool rules(const StepReading& r, Json& step);
bool toggle(const StepReading& r, Json& step);
bool showHide(const StepReading& r, Json& step);
bool calculation(const StepReading& r, Json& step);
bool setVariable(const StepReading& r, Json& step);
bool fieldCalculation(const StepReading& r, Json& step);
bool insertText(const StepReading& r, Json& step);
bool sortRecords(const StepReading& r, Json& step);
bool insertFile(const StepReading& r, Json& step);
bool insertFromPath(const StepReading& r, Json& step);
bool configureRagAccount(const StepReading& r, Json& step);
bool saveRecordsAsJsonl(const StepReading& r, Json& step);
bool convertFile(const StepReading& r, Json& step);
bool importRecords(const StepReading& r, Json& step);
bool exportRecords(const StepReading& r, Json& step);
bool performRagAction(const StepReading& r, Json& step);
bool fineTuneModel(const StepReading& r, Json& step);
bool configureRegionMonitorScript(const StepReading& r, Json& step);
bool triggerClarisConnectFlow(const StepReading& r, Json& step);
bool performFind(const StepReading& r, Json& step);
bool installOnTimerScript(const StepReading& r, Json& step);
bool pauseResumeScript(const StepReading& r, Json& step);
bool objectName(const StepReading& r, Json& step); ///< an object by its name, and its repetition
bool performQuickFind(const StepReading& r, Json& step);
bool omitMultipleRecords(const StepReading& r, Json& step);
bool executeSql(const StepReading& r, Json& step);
bool showCustomDialog(const StepReading& r, Json& step);
bool openFile(const StepReading& r, Json& step);
bool closeFile(const StepReading& r, Json& step);
bool truncateTable(const StepReading& r, Json& step); ///< the file by its data source name, or the current file
bool findMatchingRecords(const StepReading& r, Json& step);
bool sortRecordsByField(const StepReading& r, Json& step);
bool exportFieldContents(const StepReading& r, Json& step);
bool speak(const StepReading& r, Json& step);
bool performAppleScript(const StepReading& r, Json& step);
bool setFieldByName(const StepReading& r, Json& step);
bool installMenuSet(const StepReading& r, Json& step);
bool setWebViewer(const StepReading& r, Json& step);
bool executeFileMakerDataApi(const StepReading& r, Json& step);
bool sendMail(const StepReading& r, Json& step);
bool performFindReplace(const StepReading& r, Json& step);
bool configureMachineLearningModel(const StepReading& r, Json& step);
bool sendEvent(const StepReading& r, Json& step);
bool insertEmbeddingInFoundSet(const StepReading& r, Json& step);
bool performFindByNaturalLanguage(const StepReading& r, Json& step);
bool configureRegressionModel(const StepReading& r, Json& step);
bool performJavaScriptInWebViewer(const StepReading& r, Json& step);
bool generateResponseFromModel(const StepReading& r, Json& step);
bool performSqlQueryByNaturalLanguage(const StepReading& r, Json& step);
bool saveRecordsAsPdf(const StepReading& r, Json& step);
bool saveRecordsAsExcel(const StepReading& r, Json& step);
bool configurePromptTemplate(const StepReading& r, Json& step);
bool openUrl(const StepReading& r, Json& step);
bool revertTransaction(const StepReading& r, Json& step);
bool setAiCallLogging(const StepReading& r, Json& step);
bool insertEmbedding(const StepReading& r, Json& step);
bool performScriptOnServerWithCallback(const StepReading& r, Json& step);
bool insertCalculatedResult(const StepReading& r, Json& step);
bool condition(const StepReading& r, Json& step);
bool comment(const StepReading& r, Json& step);
bool exitScript(const StepReading& r, Json& step);
bool performScript(const StepReading& r, Json& step);
bool goToLayout(const StepReading& r, Json& step);
bool goToRow(const StepReading& r, Json& step); ///< a record, request, page or portal row
bool goToField(const StepReading& r, Json& step);
bool goToObject(const StepReading& r, Json& step);
bool windowTarget(const StepReading& r, Json& step);
bool selectWindow(const StepReading& r, Json& step);
bool setWindowTitle(const StepReading& r, Json& step);
bool moveResizeWindow(const StepReading& r, Json& step);
bool viewAs(const StepReading& r, Json& step);
bool performScriptOnServer(const StepReading& r, Json& step);
bool sendDdeExecute(const StepReading& r, Json& step);
bool print(const StepReading& r, Json& step);
bool allowedOrientations(const StepReading& r, Json& step);
bool plugInStep(const StepReading& r, Json& step);
bool newWindow(const StepReading& r, Json& step);
bool goToRelatedRecord(const StepReading& r, Json& step);
bool goToListOfRecords(const StepReading& r, Json& step);
bool replaceFieldContents(const StepReading& r, Json& step);
bool insertFromUrl(const StepReading& r, Json& step);
bool avPlayerPlay(const StepReading& r, Json& step);

} // namespace readers

/// The reader of the steps a writer writes, or null when there is none yet.
StepReadFn readerFor(StepWriteFn write);

} // namespace sw
