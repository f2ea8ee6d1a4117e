#include "steps/step_registry.h"

#include "steps/step_context.h"
#include "text/ascii.h"

#include <string>
#include <unordered_map>

namespace sw {

namespace {

// Catalogue name, category, parameters (key, JSON type, required, default, and for entries without a writer the
// XML rule), writer, fixed markup, handler key, option element, FileMaker's own name and FileMaker's step id. The
// ids and names are those FileMaker writes in its own clipboard XML.
std::vector<StepDef> buildCatalogue()
{
    using enum StepCategory;
    using enum ParamType;
    // clang-format off
    return {
        {"Else", empty, {}, writers::fixed, {}, {}, {}, "Else", 69},
        {"End If", empty, {}, writers::fixed, {}, {}, {}, "End If", 70},
        {"End Loop", empty, {}, writers::fixed, {}, {}, {}, "End Loop", 73},
        {"Halt Script", empty, {}, writers::fixed, {}, {}, {}, "Halt Script", 90},
        {"Open Transaction", complex, {{"skipValidation", scalar, false, "False", ParamKind::boolean, "Option"}, {"overrideEssLocking", scalar, false, "False", ParamKind::boolean, "ESSForceCommit"}, {"skipAutoEnter", scalar, false, "False", ParamKind::boolean, "SkipAutoEntry"}, {"restore", scalar, false, "False", ParamKind::boolean, "Restore"}}, nullptr, {}, "openTransaction", {}, "Open Transaction", 205},
        {"Commit Transaction", empty, {}, writers::fixed, {}, {}, {}, "Commit Transaction", 206},
        {"Revert Transaction", complex, {{"condition"}, {"errorCode"}, {"errorMessage"}}, writers::revertTransaction, {}, "revertTransaction", {}, "Revert Transaction", 207},
        {"Close Popover", empty, {}, writers::fixed, {}, {}, {}, "Close Popover", 169},
        {"Enter Browse Mode", complex, {{"pause", scalar, false, "False", ParamKind::boolean, "Pause"}}, nullptr, {}, "enterBrowseMode", {}, "Enter Browse Mode", 55},
        {"Enter Find Mode", complex, {{"pause", scalar, false, "False", ParamKind::boolean, "Pause"}, {"restore", scalar, false, "False", ParamKind::boolean, "Restore"}}, nullptr, {}, "enterFindMode", {}, "Enter Find Mode", 22},
        {"Enter Preview Mode", complex, {{"pause", scalar, false, "False", ParamKind::boolean, "Pause"}}, nullptr, {}, "enterPreviewMode", {}, "Enter Preview Mode", 41},
        {"Go to Next Field", empty, {}, writers::fixed, {}, {}, {}, "Go to Next Field", 4},
        {"Go to Previous Field", empty, {}, writers::fixed, {}, {}, {}, "Go to Previous Field", 5},
        {"Go to List of Records", navigation, {{"recordIds"}, {"layout"}, {"animation"}, {"newWindow", flag}, {"windowStyle", text, false, "Document"}, {"windowName"}, {"height"}, {"width"}, {"top"}, {"left"}, {"close", boolean}, {"dimParent", boolean}}, writers::goToListOfRecords, {}, {}, {}, "Go to List of Records", 228},
        {"Clear", complex, {{"selectAll", scalar, false, "False", ParamKind::boolean, "SelectAll"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "clear", {}, "Clear", 49},
        {"Copy", complex, {{"selectAll", scalar, false, "False", ParamKind::boolean, "SelectAll"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "copy", {}, "Copy", 47},
        {"Cut", complex, {{"selectAll", scalar, false, "False", ParamKind::boolean, "SelectAll"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "cut", {}, "Cut", 46},
        {"Paste", complex, {{"pasteWithoutStyle", scalar, false, "False", ParamKind::boolean, "NoStyle"}, {"selectAll", scalar, false, "True", ParamKind::boolean, "SelectAll"}, {"linkIfAvailable", scalar, false, "False", ParamKind::boolean, "LinkAvail"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "paste", {}, "Paste", 48},
        {"Select All", empty, {}, writers::fixed, {}, {}, {}, "Select All", 50},
        {"Undo/Redo", complex, {{"action", scalar, false, "Toggle", ParamKind::enumeration, "UndoRedo"}}, nullptr, {}, "undoRedo", {}, "Undo/Redo", 45},
        {"Insert Current Date", complex, {{"selectAll", scalar, false, "False", ParamKind::boolean, "SelectAll"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "insertCurrentDate", {}, "Insert Current Date", 13},
        {"Insert Current Time", complex, {{"selectAll", scalar, false, "False", ParamKind::boolean, "SelectAll"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "insertCurrentTime", {}, "Insert Current Time", 14},
        {"Insert Current User Name", complex, {{"selectAll", scalar, false, "True", ParamKind::boolean, "SelectAll"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "insertCurrentUserName", {}, "Insert Current User Name", 60},
        {"Commit Records/Requests", empty, {}, writers::fixed, "<NoInteract state=\"True\"/><Option state=\"False\"/><ESSForceCommit state=\"False\"/>", {}, {}, "Commit Records/Requests", 75},
        {"Copy All Records/Requests", empty, {}, writers::fixed, {}, {}, {}, "Copy All Records/Requests", 98},
        {"Copy Record/Request", empty, {}, writers::fixed, {}, {}, {}, "Copy Record/Request", 101},
        {"Delete All Records", empty, {}, writers::fixed, "<NoInteract state=\"True\"/>", {}, {}, "Delete All Records", 10},
        {"Delete Portal Row", empty, {}, writers::fixed, "<NoInteract state=\"True\"/>", {}, {}, "Delete Portal Row", 104},
        {"Delete Record/Request", empty, {}, writers::fixed, "<NoInteract state=\"True\"/>", {}, {}, "Delete Record/Request", 9},
        {"Duplicate Record/Request", empty, {}, writers::fixed, {}, {}, {}, "Duplicate Record/Request", 8},
        {"New Record/Request", empty, {}, writers::fixed, {}, {}, {}, "New Record/Request", 7},
        {"Open Record/Request", empty, {}, writers::fixed, {}, {}, {}, "Open Record/Request", 133},
        {"Revert Record/Request", empty, {}, writers::fixed, "<NoInteract state=\"True\"/>", {}, {}, "Revert Record/Request", 51},
        {"Modify Last Find", empty, {}, writers::fixed, {}, {}, {}, "Modify Last Find", 24},
        {"Omit Record", empty, {}, writers::fixed, {}, {}, {}, "Omit Record", 25},
        {"Show All Records", empty, {}, writers::fixed, {}, {}, {}, "Show All Records", 23},
        {"Show Omitted Only", empty, {}, writers::fixed, {}, {}, {}, "Show Omitted Only", 27},
        {"Unsort Records", empty, {}, writers::fixed, {}, {}, {}, "Unsort Records", 21},
        {"Arrange All Windows", complex, {{"arrangement", scalar, false, "TileHorizontally", ParamKind::enumeration, "WindowArrangement"}}, nullptr, {}, "arrangeAllWindows", {}, "Arrange All Windows", 120},
        {"Freeze Window", empty, {}, writers::fixed, {}, {}, {}, "Freeze Window", 79},
        {"Scroll Window", complex, {{"scroll", scalar, false, "Home", ParamKind::enumeration, "ScrollOperation"}}, nullptr, {}, "scrollWindow", {}, "Scroll Window", 81},
        {"Close File", empty, {}, writers::fixed, {}, {}, {}, "Close File", 34},
        {"New File", empty, {}, writers::fixed, {}, {}, {}, "New File", 82},
        {"Open File", complex, {{"file"}, {"hidden", boolean}}, writers::openFile, {}, "openFile", {}, "Open File", 33},
        {"Recover File", complex, {{"withDialog", scalar, false, "True", ParamKind::boolean, "NoInteract", "state", "", "", true}, {"filePath", scalar, false, "", ParamKind::text, "UniversalPathList"}}, nullptr, {}, "recoverFile", {}, "Recover File", 95},
        {"Print Setup", complex, {{"withDialog", boolean}, {"restore", boolean}}, writers::print, {}, "printSetup", {}, "Print Setup", 42},
        {"Beep", empty, {}, writers::fixed, {}, {}, {}, "Beep", 93},
        {"Exit Application", empty, {}, writers::fixed, {}, {}, {}, "Exit Application", 44},
        {"Flush Cache to Disk", empty, {}, writers::fixed, {}, {}, {}, "Flush Cache to Disk", 102},
        {"Check Found Set", empty, {}, writers::fixed, {}, {}, {}, "Check Found Set", 20},
        {"Check Record", empty, {}, writers::fixed, {}, {}, {}, "Check Record", 19},
        {"Check Selection", complex, {{"selectAll", scalar, false, "False", ParamKind::boolean, "SelectAll"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "checkSelection", {}, "Check Selection", 18},
        {"Correct Word", empty, {}, writers::fixed, {}, {}, {}, "Correct Word", 106},
        {"Edit User Dictionary", empty, {}, writers::fixed, {}, {}, {}, "Edit User Dictionary", 109},
        {"Select Dictionaries", empty, {}, writers::fixed, {}, {}, {}, "Select Dictionaries", 108},
        {"Set Dictionary", complex, {{"dictionary", scalar, false, "US English", ParamKind::enumeration, "MainDictionary"}}, nullptr, {}, "setDictionary", {}, "Set Dictionary", 209},
        {"Spelling Options", empty, {}, writers::fixed, {}, {}, {}, "Spelling Options", 107},
        {"Open Edit Saved Finds", empty, {}, writers::fixed, {}, {}, {}, "Open Edit Saved Finds", 149},
        {"Open Favorites", empty, {}, writers::fixed, {}, {}, {}, "Open Favorites", 183},
        {"Open File Options", empty, {}, writers::fixed, {}, {}, {}, "Open File Options", 114},
        {"Open Find/Replace", empty, {}, writers::fixed, {}, {}, {}, "Open Find/Replace", 129},
        {"Open Help", empty, {}, writers::fixed, {}, {}, {}, "Open Help", 32},
        {"Open Hosts", empty, {}, writers::fixed, {}, {}, {}, "Open Hosts", 118},
        {"Open Manage Containers", empty, {}, writers::fixed, {}, {}, {}, "Open Manage Containers", 156},
        {"Open Manage Data Sources", empty, {}, writers::fixed, {}, {}, {}, "Open Manage Data Sources", 140},
        {"Open Manage Database", empty, {}, writers::fixed, {}, {}, {}, "Open Manage Database", 38},
        {"Open Manage Layouts", empty, {}, writers::fixed, {}, {}, {}, "Open Manage Layouts", 151},
        {"Open Manage Themes", empty, {}, writers::fixed, {}, {}, {}, "Open Manage Themes", 165},
        {"Open Manage Value Lists", empty, {}, writers::fixed, {}, {}, {}, "Open Manage Value Lists", 112},
        {"Open Settings", empty, {}, writers::fixed, {}, {}, {}, "Open Settings", 105},
        {"Open Script Workspace", empty, {}, writers::fixed, {}, {}, {}, "Open Script Workspace", 88},
        {"Open Sharing", empty, {}, writers::fixed, {}, {}, {}, "Open Sharing", 113},
        {"Open Upload To Host", empty, {}, writers::fixed, {}, {}, {}, "Open Upload to Host", 172},
        {"Allow User Abort", toggle, {{"on", boolean, true}}, writers::toggle, {}, {}, "Set", "Allow User Abort", 85},
        {"Set Error Capture", toggle, {{"on", boolean, true}}, writers::toggle, {}, {}, "Set", "Set Error Capture", 86},
        {"Set Layout Object Animation", toggle, {{"on", boolean, true}}, writers::toggle, {}, {}, "Set", "Set Layout Object Animation", 168},
        {"Set Error Logging", toggle, {{"on", boolean, true}}, writers::toggle, {}, {}, "Option", "Set Error Logging", 200},
        {"Set Revert Transaction on Error", toggle, {{"on", boolean, true}}, writers::toggle, {}, {}, "Set", "Set Revert Transaction on Error", 223},
        {"Allow Formatting Bar", toggle, {{"on", boolean, true}}, writers::toggle, {}, {}, "Set", "Allow Formatting Bar", 115},
        {"Set Multi-User", toggle, {{"on", scalar, true, "True", ParamKind::enumeration, "MultiUser"}}, nullptr, {}, {}, "MultiUser", "Set Multi-User", 84},
        {"Set Use System Formats", toggle, {{"on", boolean, true}}, writers::toggle, {}, {}, "Set", "Set Use System Formats", 94},
        {"Enable Touch Keyboard", toggle, {{"on", boolean, true}}, writers::touchKeyboard, {}, {}, "Set", "Enable Touch Keyboard", 174},
        {"Show/Hide Menubar", toggle, {{"on", boolean, true}}, writers::menubar, {}, {}, "Set", "Show/Hide Menubar", 166},
        {"Show/Hide Text Ruler", toggle, {{"on", boolean, true}}, writers::touchKeyboard, {}, {}, "ShowHide", "Show/Hide Text Ruler", 92},
        {"Show/Hide Toolbars", toggle, {{"on", boolean, true}}, writers::toolbars, {}, {}, "Set", "Show/Hide Toolbars", 29},
        {"Exit Loop If", calculation, {{"calculation", text, true}}, writers::exitLoopIf, {}, "exitLoopIf", {}, "Exit Loop If", 72},
        {"Set Variable", variable, {{"variable", text, true}, {"value", text, true}, {"repetition", text, false, "1"}}, writers::setVariable, {}, {}, {}, "Set Variable", 141},
        {"Set Field", field, {{"table", text, true}, {"field", text, true}, {"value", text, true}}, writers::fieldCalculation, {}, {}, {}, "Set Field", 76},
        {"Set Field By Name", complex, {{"fieldNameCalc", text, true}, {"value", text, true}}, writers::setFieldByName, {}, "setFieldByName", {}, "Set Field By Name", 147},
        {"Set Next Serial Value", field, {{"table", text, true}, {"field", text, true}, {"value", text, true}}, writers::fieldCalculation, {}, {}, {}, "Set Next Serial Value", 116},
        {"Insert Calculated Result", field, {{"table", text, true}, {"field", text, true}, {"value", text, true}}, writers::fieldCalculation, "<SelectAll state=\"False\"/>", {}, {}, "Insert Calculated Result", 77},
        {"Go to Layout", navigation, {{"layout", text, true}, {"animation"}}, writers::goToLayout, {}, {}, {}, "Go to Layout", 6},
        {"Go to Record/Request/Page", navigation, {{"target", text, true, "Next"}, {"exitAfterLast", flag}, {"calculation"}}, writers::goToRecord, {}, {}, {}, "Go to Record/Request/Page", 16},
        {"Go to Field", navigation, {{"table", text, true}, {"field", text, true}}, writers::goToField, {}, {}, {}, "Go to Field", 17},
        {"Go to Object", navigation, {{"objectName", text, true}, {"repetition", text, false, "1"}}, writers::goToObject, {}, {}, {}, "Go to Object", 145},
        {"Go to Portal Row", navigation, {{"target", text, true, "First"}}, writers::goToPortalRow, {}, {}, {}, "Go to Portal Row", 99},
        {"Go to Related Record", navigation, {{"table", text, true}, {"layout"}, {"showOnly", flag}, {"matchAllRecords", flag}, {"newWindow", flag}, {"windowStyle", text, false, "Document"}, {"windowName"}, {"height"}, {"width"}, {"top"}, {"left"}, {"close", boolean}, {"dimParent", boolean}}, writers::goToRelatedRecord, {}, {}, {}, "Go to Related Record", 74},
        {"New Window", window, {{"name"}, {"style", text, false, "Document"}, {"height"}, {"width"}, {"top"}, {"left"}, {"layout"}, {"close", boolean}, {"dimParent", boolean}}, writers::newWindow, {}, "newWindow", {}, "New Window", 122},
        {"Close Window", window, {{"name"}}, writers::windowByName, {}, "closeWindow", {}, "Close Window", 121},
        {"Select Window", window, {{"name"}, {"windowName"}}, writers::selectWindow, {}, "selectWindow", {}, "Select Window", 123},
        {"Adjust Window", window, {{"action", scalar, false, "", ParamKind::enumeration, "WindowState", "value"}}, nullptr, {}, "adjustWindow", {}, "Adjust Window", 31},
        {"Move/Resize Window", window, {{"name"}, {"height"}, {"width"}, {"top"}, {"left"}}, writers::moveResizeWindow, {}, "moveResizeWindow", {}, "Move/Resize Window", 119},
        {"Set Window Title", window, {{"title", text, true}, {"name"}}, writers::setWindowTitle, {}, "setWindowTitle", {}, "Set Window Title", 124},
        {"Refresh Window", window, {}, writers::fixed, "<Option state=\"False\"/><FlushSQLData state=\"False\"/>", "refreshWindow", {}, "Refresh Window", 80},
        {"Set Zoom Level", window, {{"lock", scalar, false, "", ParamKind::boolean, "Lock", "state"}, {"level", scalar, false, "", ParamKind::enumeration, "Zoom", "value"}}, nullptr, {}, "setZoomLevel", {}, "Set Zoom Level", 97},
        {"View As", window, {{"view", text, false, "Form"}}, writers::viewAs, {}, "viewAs", {}, "View As", 30},
        {"If", nesting, {{"condition", text, true, "True"}, {"steps", list}, {"elseIf", list}, {"else", list}}, writers::ifBlock, {}, {}, {}, "If", 68},
        {"Else If", nesting, {{"condition", text, true, "True"}}, writers::elseIf, {}, {}, {}, "Else If", 125},
        {"Loop", nesting, {{"steps", list}, {"exitCondition"}}, writers::loop, {}, {}, {}, "Loop", 71},
        {"# (comment)", complex, {{"text"}}, writers::comment, {}, "comment", {}, "# (comment)", 89},
        {"Exit Script", complex, {{"result"}}, writers::exitScript, {}, "exitScript", {}, "Exit Script", 103},
        {"Perform Script", complex, {{"script", text, true}, {"parameter"}, {"file"}}, writers::performScript, {}, "performScript", {}, "Perform Script", 1},
        {"Perform Script on Server", complex, {{"script", text, true}, {"parameter"}, {"waitForCompletion", boolean}, {"file"}}, writers::performScriptOnServer, {}, "performScriptOnServer", {}, "Perform Script on Server", 164},
        {"Perform Script on Server with Callback", complex, {{"script", text, true}, {"parameter"}, {"file"}, {"callbackScript"}, {"callbackParameter"}, {"callbackFile"}, {"callbackState", text, false, "Continue"}}, writers::performScriptOnServerWithCallback, {}, "performScriptOnServerWithCallback", {}, "Perform Script on Server with Callback", 210},
        {"Install OnTimer Script", complex, {{"script"}, {"interval"}, {"parameter"}}, writers::installOnTimerScript, {}, "installOnTimerScript", {}, "Install OnTimer Script", 148},
        {"Pause/Resume Script", complex, {{"duration"}}, writers::pauseResumeScript, {}, "pauseResumeScript", {}, "Pause/Resume Script", 62},
        {"Configure Local Notification", complex, {{"action", scalar, false, "", ParamKind::enumeration, "Action", "value"}, {"name", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "Name", "Action"}, {"delay", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "Delay", "Action"}, {"title", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "Title", "Action"}, {"body", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "Body", "Action"}}, nullptr, {}, "configureLocalNotification", {}, "Configure Local Notification", 187},
        {"Configure NFC Reading", complex, {{"action", scalar, false, "", ParamKind::enumeration, "Action", "value"}}, nullptr, {}, "configureNfcReading", {}, "Configure NFC Reading", 201},
        {"Configure Region Monitor Script", complex, {{"monitor", scalar, false, "", ParamKind::enumeration, "MonitorType", "value"}, {"name", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "RangeName", "MonitorType"}, {"script", scalar, false, "", ParamKind::script, "Script"}}, nullptr, {}, "configureRegionMonitorScript", {}, "Configure Region Monitor Script", 185},
        {"Trigger Claris Connect Flow", complex, {{"flow"}, {"jsonData"}, {"target"}, {"url"}, {"apiKey"}, {"withDialog", boolean}, {"verifySSL", boolean}}, writers::triggerClarisConnectFlow, {}, "triggerClarisConnectFlow", {}, "Trigger Claris Connect Flow", 211},
        {"Perform Find/Replace", complex, {{"find"}, {"replace"}, {"direction", text, false, "Forward"}, {"operation", text, false, "FindNext"}, {"matchCase", boolean}, {"matchWholeWords", boolean}, {"withDialog", boolean}}, writers::performFindReplace, {}, "performFindReplace", {}, "Perform Find/Replace", 128},
        {"Set Selection", complex, {{"startPosition", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "StartPosition"}, {"endPosition", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "EndPosition"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "setSelection", {}, "Set Selection", 130},
        {"Export Field Contents", complex, {{"table", text, true}, {"field", text, true}, {"filePath"}, {"createFolders", boolean}, {"autoOpen", boolean}, {"createEmail", boolean}}, writers::exportFieldContents, {}, "exportFieldContents", {}, "Export Field Contents", 132},
        {"Insert Audio/Video", complex, {{"filePath"}, {"calculation"}, {"storeReference", boolean}, {"table"}, {"field"}}, writers::insertFromPath, {}, "insertAudioVideo", {}, "Insert Audio/Video", 159},
        {"Insert File", complex, {{"field"}, {"filePath"}, {"table"}, {"target"}, {"storeReference", boolean}, {"dialogTitle"}, {"withDialog", boolean}}, writers::insertFile, {}, "insertFile", {}, "Insert File", 131},
        {"Insert from Device", complex, {{"type", scalar, false, "", ParamKind::enumeration, "InsertFrom", "value"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"camera", scalar, false, "", ParamKind::enumeration, "Camera", "choice", "", "DeviceOptions"}, {"resolution", scalar, false, "", ParamKind::enumeration, "Resolution", "choice", "", "DeviceOptions"}, {"table"}}, nullptr, {}, "insertFromDevice", {}, "Insert from Device", 161},
        {"Insert from Index", complex, {{"selectAll", scalar, false, "False", ParamKind::boolean, "SelectAll"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "insertFromIndex", {}, "Insert from Index", 11},
        {"Insert from Last Visited", complex, {{"selectAll", scalar, false, "False", ParamKind::boolean, "SelectAll"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "insertFromLastVisited", {}, "Insert from Last Visited", 12},
        {"Insert from URL", complex, {{"url", text, true}, {"table"}, {"field"}, {"verifySSL", boolean}, {"curlOptions"}, {"target"}}, writers::insertFromUrl, {}, "insertFromUrl", {}, "Insert from URL", 160},
        {"Insert PDF", complex, {{"filePath"}, {"storeReference", boolean}, {"table"}, {"field"}}, writers::insertFromPath, {}, "insertPdf", {}, "Insert PDF", 158},
        {"Insert Picture", complex, {{"filePath"}, {"storeReference", boolean}, {"table"}, {"field"}}, writers::insertFromPath, {}, "insertPicture", {}, "Insert Picture", 56},
        {"Insert Text", complex, {{"selectAll", scalar, false, "False", ParamKind::boolean, "SelectAll"}, {"text", scalar, false, "", ParamKind::text, "Text"}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "insertText", {}, "Insert Text", 61},
        {"Relookup Field Contents", complex, {{"withDialog", scalar, false, "", ParamKind::boolean, "NoInteract", "state", "", "", true}, {"field", scalar, false, "", ParamKind::field, "Field"}, {"table"}}, nullptr, {}, "relookupFieldContents", {}, "Relookup Field Contents", 40},
        {"Replace Field Contents", complex, {{"table"}, {"field"}, {"calculation"}, {"serialNumbers"}, {"withDialog", boolean}}, writers::replaceFieldContents, {}, "replaceFieldContents", {}, "Replace Field Contents", 91},
        {"Insert Embedding", complex, {{"field"}, {"account"}, {"model"}, {"inputText"}, {"table"}}, writers::insertEmbedding, {}, "insertEmbedding", {}, "Insert Embedding", 215},
        {"Export Records", complex, {{"filePath"}, {"format"}, {"fields", list}, {"characterSet", text, false, "UTF-8"}, {"formatUsingCurrentLayout", boolean}, {"withDialog", boolean}, {"createFolders", boolean}, {"autoOpen", boolean}, {"createEmail", boolean}}, writers::exportRecords, {}, "exportRecords", {}, "Export Records", 36},
        {"Import Records", complex, {{"filePath"}, {"source", text, false, "File"}, {"mapping", list}, {"withDialog", boolean}, {"verifySSL", boolean}}, writers::importRecords, {}, "importRecords", {}, "Import Records", 35},
        {"Save Records as Excel", complex, {{"filePath"}, {"records"}, {"useFieldNames", boolean}, {"withDialog", boolean}, {"createFolders", boolean}, {"autoOpen", boolean}, {"createEmail", boolean}}, writers::saveRecordsAsExcel, {}, "saveRecordsAsExcel", {}, "Save Records as Excel", 143},
        {"Save Records as JSONL", complex, {{"filePath"}, {"createFolders", boolean}, {"fineTuneFormat", boolean}, {"autoOpen", boolean}, {"createEmail", boolean}, {"table"}, {"systemPrompt"}, {"userPrompt"}, {"assistantPrompt"}}, writers::saveRecordsAsJsonl, {}, "saveRecordsAsJsonl", {}, "Save Records as JSONL", 225},
        {"Save Records as PDF", complex, {{"filePath"}, {"records"}, {"append", boolean}, {"withDialog", boolean}, {"createFolders", boolean}, {"autoOpen", boolean}, {"createEmail", boolean}}, writers::saveRecordsAsPdf, {}, "saveRecordsAsPdf", {}, "Save Records as PDF", 144},
        {"Save Records as Snapshot Link", complex, {{"createFolders", scalar, false, "False", ParamKind::boolean, "CreateDirectories"}, {"createEmail", scalar, false, "False", ParamKind::boolean, "CreateEmail"}, {"records", scalar, false, "BrowsedRecords", ParamKind::enumeration, "SaveType"}, {"filePath", scalar, false, "", ParamKind::text, "UniversalPathList"}}, nullptr, {}, "saveRecordsAsSnapshotLink", {}, "Save Records as Snapshot Link", 152},
        {"Truncate Table", complex, {{"withDialog", scalar, false, "", ParamKind::boolean, "NoInteract", "state", "", "", true}, {"table", scalar, false, "", ParamKind::reference, "BaseTable"}}, nullptr, {}, "truncateTable", {}, "Truncate Table", 182},
        {"Constrain Found Set", complex, {{"restore", boolean}, {"requests", list}}, writers::performFind, "<Option state=\"False\"/>", "constrainFoundSet", {}, "Constrain Found Set", 126},
        {"Extend Found Set", complex, {{"restore", boolean}, {"requests", list}}, writers::performFind, {}, "extendFoundSet", {}, "Extend Found Set", 127},
        {"Find Matching Records", complex, {{"table"}, {"field"}, {"mode", text, false, "Replace"}}, writers::findMatchingRecords, {}, "findMatchingRecords", {}, "Find Matching Records", 155},
        {"Omit Multiple Records", complex, {{"count"}}, writers::omitMultipleRecords, {}, "omitMultipleRecords", {}, "Omit Multiple Records", 26},
        {"Perform Find", complex, {{"restore", boolean}, {"requests", list}}, writers::performFind, {}, "performFind", {}, "Perform Find", 28},
        {"Perform Quick Find", complex, {{"searchText", text, true}}, writers::performQuickFind, {}, "performQuickFind", {}, "Perform Quick Find", 150},
        {"Sort Records", complex, {{"restore", boolean}, {"withDialog", boolean}, {"sortFields", list}, {"keepSorted", boolean}}, writers::sortRecords, {}, "sortRecords", {}, "Sort Records", 39},
        {"Sort Records by Field", complex, {{"field"}, {"table"}, {"order", text, false, "Ascending"}}, writers::sortRecordsByField, {}, "sortRecordsByField", {}, "Sort Records by Field", 154},
        {"Close Data File", complex, {{"fileId", scalar, false, "", ParamKind::calculation, "Calculation"}}, nullptr, {}, "closeDataFile", {}, "Close Data File", 196},
        {"Convert File", complex, {{"filePath"}, {"calculation"}, {"withDialog", boolean}, {"verifySSL", boolean}}, writers::convertFile, {}, "convertFile", {}, "Convert File", 139},
        {"Create Data File", complex, {{"createFolders", scalar, false, "False", ParamKind::boolean, "CreateDirectories"}, {"filePath", scalar, false, "", ParamKind::text, "UniversalPathList"}}, nullptr, {}, "createDataFile", {}, "Create Data File", 190},
        {"Delete File", complex, {{"filePath", scalar, false, "", ParamKind::text, "UniversalPathList"}}, nullptr, {}, "deleteFile", {}, "Delete File", 197},
        {"Get Data File Position", complex, {{"fileId", scalar, false, "", ParamKind::calculation, "Calculation"}, {"target", scalar, false, "", ParamKind::field, "Field"}}, nullptr, {}, "getDataFilePosition", {}, "Get Data File Position", 194},
        {"Get File Exists", complex, {{"filePath", scalar, false, "", ParamKind::text, "UniversalPathList"}, {"target", scalar, false, "", ParamKind::field, "Field"}}, nullptr, {}, "getFileExists", {}, "Get File Exists", 188},
        {"Get File Size", complex, {{"filePath", scalar, false, "", ParamKind::text, "UniversalPathList"}, {"target", scalar, false, "", ParamKind::field, "Field"}}, nullptr, {}, "getFileSize", {}, "Get File Size", 189},
        {"Open Data File", complex, {{"filePath", scalar, false, "", ParamKind::text, "UniversalPathList"}, {"target", scalar, false, "", ParamKind::field, "Field"}}, nullptr, {}, "openDataFile", {}, "Open Data File", 191},
        {"Print", complex, {{"withDialog", boolean}, {"restore", boolean}}, writers::print, {}, "print", {}, "Print", 43},
        {"Read from Data File", complex, {{"readAs", scalar, false, "", ParamKind::enumeration, "DataSourceType"}, {"fileId", scalar, false, "", ParamKind::calculation, "Calculation"}, {"target", scalar, false, "", ParamKind::field, "Field"}, {"amount", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "Count"}}, nullptr, {}, "readFromDataFile", {}, "Read from Data File", 193},
        {"Rename File", complex, {{"sourceFile", scalar, false, "", ParamKind::text, "UniversalPathList"}, {"newName", scalar, false, "", ParamKind::calculation, "Calculation"}}, nullptr, {}, "renameFile", {}, "Rename File", 199},
        {"Save a Copy as", complex, {{"createFolders", scalar, false, "False", ParamKind::boolean, "CreateDirectories"}, {"autoOpen", scalar, false, "False", ParamKind::boolean, "AutoOpen"}, {"createEmail", scalar, false, "False", ParamKind::boolean, "CreateEmail"}, {"copyType", scalar, false, "Copy", ParamKind::enumeration, "SaveAsType"}, {"filePath", scalar, false, "", ParamKind::text, "UniversalPathList"}}, nullptr, {}, "saveACopyAs", {}, "Save a Copy as", 37},
        {"Save a Copy as XML", complex, {{"includeDetails", scalar, false, "False", ParamKind::boolean, "Option"}, {"filePath", scalar, false, "", ParamKind::text, "UniversalPathList"}, {"windowName", scalar, false, "", ParamKind::calculation, "Calculation"}}, nullptr, {}, "saveACopyAsXml", {}, "Save a Copy as XML", 3},
        {"Set Data File Position", complex, {{"fileId", scalar, false, "", ParamKind::calculation, "Calculation"}, {"newPosition", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "position"}}, nullptr, {}, "setDataFilePosition", {}, "Set Data File Position", 195},
        {"Write to Data File", complex, {{"appendLineFeed", scalar, false, "", ParamKind::boolean, "AppendLineFeed"}, {"writeAs", scalar, false, "", ParamKind::enumeration, "DataSourceType"}, {"fileId", scalar, false, "", ParamKind::calculation, "Calculation"}, {"dataSource", scalar, false, "", ParamKind::field, "Field"}}, nullptr, {}, "writeToDataFile", {}, "Write to Data File", 192},
        {"Add Account", complex, {{"expirePassword", scalar, false, "", ParamKind::boolean, "ChgPwdOnNextLogin", "value"}, {"accountName", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "AccountName"}, {"password", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "Password"}, {"privilegeSet", scalar, false, "", ParamKind::reference, "PrivilegeSet"}, {"accountType", scalar, false, "FileMaker", ParamKind::text, "AccountType", "", "", "AddAccount"}}, nullptr, {}, "addAccount", {}, "Add Account", 134},
        {"Change Password", complex, {{"withDialog", scalar, false, "", ParamKind::boolean, "NoInteract", "state", "", "", true}, {"oldPassword", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "OldPassword"}, {"newPassword", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "NewPassword"}}, nullptr, {}, "changePassword", {}, "Change Password", 83},
        {"Delete Account", complex, {{"accountName", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "AccountName"}}, nullptr, {}, "deleteAccount", {}, "Delete Account", 135},
        {"Enable Account", complex, {{"activate", scalar, false, "", ParamKind::enumeration, "AccountOperation"}, {"accountName", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "AccountName"}}, nullptr, {}, "enableAccount", {}, "Enable Account", 137},
        {"Re-Login", complex, {{"withDialog", scalar, false, "", ParamKind::boolean, "NoInteract", "state", "", "", true}, {"accountName", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "AccountName"}, {"password", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "Password"}}, nullptr, {}, "reLogin", {}, "Re-Login", 138},
        {"Reset Account Password", complex, {{"expirePassword", scalar, false, "", ParamKind::boolean, "ChgPwdOnNextLogin", "value"}, {"accountName", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "AccountName"}, {"newPassword", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "Password"}}, nullptr, {}, "resetAccountPassword", {}, "Reset Account Password", 136},
        {"Configure AI Account", complex, {{"provider", scalar, false, "", ParamKind::enumeration, "LLMType", "value"}, {"accountName", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "AccoutName", "SetLLMAccout"}, {"apiKey", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "AccessAPIKey", "SetLLMAccout"}, {"model"}}, nullptr, {}, "configureAiAccount", {}, "Configure AI Account", 212},
        {"Configure Machine Learning Model", complex, {{"name"}, {"model"}, {"format", text, false, "General"}, {"operation", text, false, "Unload"}}, writers::configureMachineLearningModel, {}, "configureMachineLearningModel", {}, "Configure Machine Learning Model", 202},
        {"Configure Prompt Template", complex, {{"name"}, {"template"}, {"tables"}, {"provider", text, false, "ChatGPT"}, {"requestType", text, false, "SQLQuery"}}, writers::configurePromptTemplate, {}, "configurePromptTemplate", {}, "Configure Prompt Template", 226},
        {"Configure RAG Account", complex, {{"accountName"}, {"endpoint"}, {"apiKey"}, {"verifySSL", boolean}}, writers::configureRagAccount, {}, "configureRagAccount", {}, "Configure RAG Account ", 227},
        {"Configure Regression Model", complex, {{"model"}, {"name"}, {"numTrees"}, {"action", text, false, "Train"}, {"vectorsField"}, {"labelsField"}, {"parameters"}, {"target"}}, writers::configureRegressionModel, {}, "configureRegressionModel", {}, "Configure Regression Model", 222},
        {"Fine-Tune Model", complex, {{"model"}, {"account"}, {"trainingFile"}, {"table"}, {"parameters"}, {"target"}}, writers::fineTuneModel, {}, "fineTuneModel", {}, "Fine-Tune Model", 213},
        {"Generate Response from Model", complex, {{"prompt"}, {"account"}, {"model"}, {"instructions"}, {"temperature"}, {"parameters"}, {"target"}, {"streaming", boolean}}, writers::generateResponseFromModel, {}, "generateResponseFromModel", {}, "Generate Response from Model", 220},
        {"Insert Embedding in Found Set", complex, {{"target"}, {"field"}, {"account"}, {"model"}, {"table"}, {"overwrite", boolean}, {"maxRecPerCall"}, {"parameters"}}, writers::insertEmbeddingInFoundSet, {}, "insertEmbeddingInFoundSet", {}, "Insert Embedding in Found Set", 216},
        {"Perform Find by Natural Language", complex, {{"query"}, {"account"}, {"model"}, {"temperature"}, {"parameters"}, {"target"}, {"action", text, false, "Query"}}, writers::performFindByNaturalLanguage, {}, "performFindByNaturalLanguage", {}, "Perform Find by Natural Language", 221},
        {"Perform RAG Action", complex, {{"streaming", scalar, false, "False", ParamKind::boolean, "Stream"}, {"action", scalar, false, "", ParamKind::text, "RAGSpaceAction", "", "", "RAGSpace"}, {"account", scalar, false, "", ParamKind::namedCalc, "RAGAccountName", "", "", "RAGSpace"}, {"collection", scalar, false, "", ParamKind::namedCalc, "SpaceID", "", "", "RAGSpace"}, {"query", scalar, false, "", ParamKind::namedCalc, "PromptMessage", "", "", "RAGSpace"}}, nullptr, {}, "performRagAction", {}, "Perform RAG Action", 219},
        {"Perform Semantic Find", complex, {{"field", scalar, false, "", ParamKind::field, "Field"}, {"query", scalar, false, "", ParamKind::enumeration, "Query", "type", "", "LLMSemanticFind"}, {"account", scalar, false, "", ParamKind::namedCalc, "AccountName", "", "", "LLMSemanticFind"}, {"table"}}, nullptr, {}, "performSemanticFind", {}, "Perform Semantic Find", 218},
        {"Perform SQL Query by Natural Language", complex, {{"query"}, {"account"}, {"model"}, {"parameters"}, {"target"}, {"streaming", boolean}, {"action", text, false, "Query"}}, writers::performSqlQueryByNaturalLanguage, {}, "performSqlQueryByNaturalLanguage", {}, "Perform SQL Query by Natural Language", 214},
        {"Set AI Call Logging", complex, {{"on", scalar}, {"verbose", boolean}, {"truncateEmbeddings", boolean}}, writers::setAiCallLogging, {}, "setAiCallLogging", {}, "Set AI Call Logging", 217},
        {"Show Custom Dialog", complex, {{"title", text, true}, {"message"}, {"button1", text, false, "\"OK\""}, {"button2"}, {"button3"}, {"fields", list}}, writers::showCustomDialog, {}, "showCustomDialog", {}, "Show Custom Dialog", 87},
        {"Send Mail", complex, {{"to"}, {"cc"}, {"bcc"}, {"subject"}, {"body"}, {"attachments"}, {"withDialog", boolean}, {"viaSmtp", boolean}, {"oneEmailPerRecord", boolean}}, writers::sendMail, {}, "sendMail", {}, "Send Mail", 63},
        {"Open URL", complex, {{"url", text, true}, {"withDialog", boolean}}, writers::openUrl, {}, "openUrl", {}, "Open URL", 111},
        {"Set Web Viewer", complex, {{"action"}, {"objectName"}, {"url"}}, writers::setWebViewer, {}, "setWebViewer", {}, "Set Web Viewer", 146},
        {"Execute FileMaker Data API", complex, {{"target"}, {"request"}}, writers::executeFileMakerDataApi, {}, "executeFileMakerDataApi", {}, "Execute FileMaker Data API", 203},
        {"Execute SQL", complex, {{"withDialog", boolean}, {"sqlText"}}, writers::executeSql, {}, "executeSql", {}, "Execute SQL", 117},
        {"Perform AppleScript (macOS)", complex, {{"calculation"}, {"nativeAppleScript"}}, writers::performAppleScript, {}, "performAppleScript", {}, "Perform AppleScript", 67},
        {"Perform JavaScript in Web Viewer", complex, {{"objectName"}, {"functionName"}, {"parameters", list}}, writers::performJavaScriptInWebViewer, {}, "performJavaScriptInWebViewer", {}, "Perform JavaScript in Web Viewer", 175},
        {"Send Event", complex, {{"target", text, false, "<unknown>"}, {"eventClass", text, false, "misc"}, {"eventId", text, false, "dosc"}}, writers::sendEvent, {}, "sendEvent", {}, "Send Event", 57},
        {"Send DDE Execute (Windows)", complex, {{"serviceName"}, {"topicName"}, {"commands"}}, writers::sendDdeExecute, {}, "sendDdeExecute", {}, "Send DDE Execute", 64},
        {"Speak (macOS)", complex, {{"text"}, {"voice"}, {"waitForCompletion", boolean}}, writers::speak, {}, "speak", {}, "Speak", 66},
        {"Dial Phone", complex, {{"withDialog", scalar, false, "True", ParamKind::boolean, "NoInteract", "state", "", "", true}, {"useDialPreferences", scalar, false, "True", ParamKind::enumeration, "UseDialPreferences"}, {"phoneNumber", scalar, false, "", ParamKind::calculation, "Calculation"}}, nullptr, {}, "dialPhone", {}, "Dial Phone", 65},
        {"Get Folder Path", complex, {{"allowFolderCreation", scalar, false, "False", ParamKind::boolean, "AllowFolderCreation"}, {"title", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "DialogTitle"}, {"defaultLocation", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "DefaultLocation"}, {"target", scalar, false, "", ParamKind::text, "Name"}}, nullptr, {}, "getFolderPath", {}, "Get Folder Path", 181},
        {"Install Menu Set", complex, {{"menuSet"}}, writers::installMenuSet, {}, "installMenuSet", {}, "Install Menu Set", 142},
        {"Install Plug-In File", complex, {{"plugIn", scalar, false, "", ParamKind::field, "Field"}}, nullptr, {}, "installPlugInFile", {}, "Install Plug-In File", 157},
        {"Refresh Object", complex, {{"objectName"}, {"repetition"}}, writers::refreshObject, {}, "refreshObject", {}, "Refresh Object", 167},
        {"Refresh Portal", complex, {{"objectName"}}, writers::refreshPortal, {}, "refreshPortal", {}, "Refresh Portal", 180},
        {"Save a Copy as Add-on Package", complex, {{"replaceExisting", scalar, false, "False", ParamKind::boolean, "LinkAvail"}, {"filePath", scalar, false, "", ParamKind::calculation, "Calculation"}}, nullptr, {}, "saveACopyAsAddonPackage", {}, "Save a Copy as Add-on Package", 96},
        {"Set Session Identifier", complex, {{"identifier", scalar, false, "", ParamKind::calculation, "Calculation"}}, nullptr, {}, "setSessionIdentifier", {}, "Set Session Identifier", 208},
        {"AVPlayer Play", complex, {{"objectName"}, {"table"}, {"field"}, {"presentation"}, {"hideControls", boolean}}, writers::avPlayerPlay, {}, "avPlayerPlay", {}, "AVPlayer Play", 177},
        {"AVPlayer Set Options", complex, {{"position", scalar, false, "", ParamKind::namedCalc, "Calculation", "", "PlaybackPosition"}, {"zoom", scalar, false, "", ParamKind::enumeration, "Zoom", "value"}}, nullptr, {}, "avPlayerSetOptions", {}, "AVPlayer Set Options", 179},
        {"AVPlayer Set Playback State", complex, {{"state", scalar, false, "", ParamKind::enumeration, "PlaybackState", "value"}}, nullptr, {}, "avPlayerSetPlaybackState", {}, "AVPlayer Set Playback State", 178},
    };
    // clang-format on
}

struct Maps
{
    std::unordered_map<std::string_view, const StepDef*> exact;
    std::unordered_map<std::string, const StepDef*> lower;
};

const Maps& maps()
{
    static const Maps built = [] {
        Maps m;
        for (const StepDef& def : StepRegistry::all()) {
            m.exact.emplace(def.name, &def);
            m.exact.emplace(def.fileMakerName, &def);
            m.lower.emplace(asciiLower(def.name), &def);
            m.lower.emplace(asciiLower(def.fileMakerName), &def);
        }
        return m;
    }();
    return built;
}

} // namespace

std::string_view categoryName(StepCategory category)
{
    switch (category) {
    case StepCategory::empty:
        return "empty";
    case StepCategory::toggle:
        return "toggle";
    case StepCategory::calculation:
        return "calculation";
    case StepCategory::variable:
        return "variable";
    case StepCategory::field:
        return "field";
    case StepCategory::navigation:
        return "navigation";
    case StepCategory::window:
        return "window";
    case StepCategory::nesting:
        return "nesting";
    case StepCategory::complex:
        return "complex";
    }
    return "complex";
}

std::string_view toString(StepCategory category)
{
    static const std::unordered_map<StepCategory, std::string> texts = [] {
        std::unordered_map<StepCategory, std::string> t;
        for (int i = 0; i <= static_cast<int>(StepCategory::complex); ++i) {
            auto c = static_cast<StepCategory>(i);
            t.emplace(c, "StepCategory." + std::string(categoryName(c)));
        }
        return t;
    }();
    return texts.at(category);
}

std::vector<std::string_view> jsonSchemaTypes(ParamType type)
{
    switch (type) {
    case ParamType::text:
        return {"string"};
    case ParamType::boolean:
        return {"boolean"};
    case ParamType::flag:
        return {"boolean", "string", "number"};
    case ParamType::textOrBoolean:
        return {"string", "boolean"};
    case ParamType::scalar:
        return {"string", "number", "boolean"};
    case ParamType::list:
        return {"array"};
    }
    return {"string"};
}

std::vector<std::string_view> StepDef::requiredParams() const
{
    std::vector<std::string_view> keys;
    for (const ParamSpec& p : params) {
        if (p.required) {
            keys.push_back(p.key);
        }
    }
    return keys;
}

std::vector<std::string_view> StepDef::optionalParams() const
{
    std::vector<std::string_view> keys;
    for (const ParamSpec& p : params) {
        if (!p.required) {
            keys.push_back(p.key);
        }
    }
    return keys;
}

const ParamSpec* StepDef::param(std::string_view key) const
{
    for (const ParamSpec& p : params) {
        if (p.key == key) {
            return &p;
        }
    }
    return nullptr;
}

const std::vector<StepDef>& StepRegistry::all()
{
    static const std::vector<StepDef> catalogue = [] {
        std::vector<StepDef> entries = buildCatalogue();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].index = i;
            if (entries[i].write == nullptr) {
                entries[i].write = writers::rules;
            }
        }
        return entries;
    }();
    return catalogue;
}

const StepDef* StepRegistry::lookup(std::string_view name)
{
    const Maps& m = maps();
    if (auto it = m.exact.find(name); it != m.exact.end()) {
        return it->second;
    }
    if (auto it = m.lower.find(asciiLower(name)); it != m.lower.end()) {
        return it->second;
    }
    return nullptr;
}

} // namespace sw
