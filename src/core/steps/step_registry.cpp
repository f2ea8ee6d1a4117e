#include "steps/step_registry.h"

#include <string>
#include <unordered_map>

namespace sw {

namespace {

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Catalogue name, category, required keys, optional keys, handler key, option element, FileMaker's own name and
// FileMaker's step id. The ids and names are those FileMaker writes in its own clipboard XML.
std::vector<StepDef> buildCatalogue()
{
    using enum StepCategory;
    // clang-format off
    return {
        {"Else", empty, {}, {}, std::nullopt, std::nullopt, "Else", 69},
        {"End If", empty, {}, {}, std::nullopt, std::nullopt, "End If", 70},
        {"End Loop", empty, {}, {}, std::nullopt, std::nullopt, "End Loop", 73},
        {"Halt Script", empty, {}, {}, std::nullopt, std::nullopt, "Halt Script", 90},
        {"Open Transaction", empty, {}, {}, std::nullopt, std::nullopt, "Open Transaction", 205},
        {"Commit Transaction", empty, {}, {}, std::nullopt, std::nullopt, "Commit Transaction", 206},
        {"Revert Transaction", empty, {}, {}, std::nullopt, std::nullopt, "Revert Transaction", 207},
        {"Close Popover", empty, {}, {}, std::nullopt, std::nullopt, "Close Popover", 169},
        {"Enter Browse Mode", empty, {}, {}, std::nullopt, std::nullopt, "Enter Browse Mode", 55},
        {"Enter Find Mode", empty, {}, {}, std::nullopt, std::nullopt, "Enter Find Mode", 22},
        {"Enter Preview Mode", empty, {}, {}, std::nullopt, std::nullopt, "Enter Preview Mode", 41},
        {"Go to Next Field", empty, {}, {}, std::nullopt, std::nullopt, "Go to Next Field", 4},
        {"Go to Previous Field", empty, {}, {}, std::nullopt, std::nullopt, "Go to Previous Field", 5},
        {"Go to List of Records", empty, {}, {}, std::nullopt, std::nullopt, "Go to List of Records", 228},
        {"Clear", empty, {}, {}, std::nullopt, std::nullopt, "Clear", 49},
        {"Copy", empty, {}, {}, std::nullopt, std::nullopt, "Copy", 47},
        {"Cut", empty, {}, {}, std::nullopt, std::nullopt, "Cut", 46},
        {"Paste", empty, {}, {}, std::nullopt, std::nullopt, "Paste", 48},
        {"Select All", empty, {}, {}, std::nullopt, std::nullopt, "Select All", 50},
        {"Undo/Redo", empty, {}, {}, std::nullopt, std::nullopt, "Undo/Redo", 45},
        {"Insert Current Date", empty, {}, {}, std::nullopt, std::nullopt, "Insert Current Date", 13},
        {"Insert Current Time", empty, {}, {}, std::nullopt, std::nullopt, "Insert Current Time", 14},
        {"Insert Current User Name", empty, {}, {}, std::nullopt, std::nullopt, "Insert Current User Name", 60},
        {"Commit Records/Requests", empty, {}, {}, std::nullopt, std::nullopt, "Commit Records/Requests", 75},
        {"Copy All Records/Requests", empty, {}, {}, std::nullopt, std::nullopt, "Copy All Records/Requests", 98},
        {"Copy Record/Request", empty, {}, {}, std::nullopt, std::nullopt, "Copy Record/Request", 101},
        {"Delete All Records", empty, {}, {}, std::nullopt, std::nullopt, "Delete All Records", 10},
        {"Delete Portal Row", empty, {}, {}, std::nullopt, std::nullopt, "Delete Portal Row", 104},
        {"Delete Record/Request", empty, {}, {}, std::nullopt, std::nullopt, "Delete Record/Request", 9},
        {"Duplicate Record/Request", empty, {}, {}, std::nullopt, std::nullopt, "Duplicate Record/Request", 8},
        {"New Record/Request", empty, {}, {}, std::nullopt, std::nullopt, "New Record/Request", 7},
        {"Open Record/Request", empty, {}, {}, std::nullopt, std::nullopt, "Open Record/Request", 133},
        {"Revert Record/Request", empty, {}, {}, std::nullopt, std::nullopt, "Revert Record/Request", 51},
        {"Modify Last Find", empty, {}, {}, std::nullopt, std::nullopt, "Modify Last Find", 24},
        {"Omit Record", empty, {}, {}, std::nullopt, std::nullopt, "Omit Record", 25},
        {"Show All Records", empty, {}, {}, std::nullopt, std::nullopt, "Show All Records", 23},
        {"Show Omitted Only", empty, {}, {}, std::nullopt, std::nullopt, "Show Omitted Only", 27},
        {"Unsort Records", empty, {}, {}, std::nullopt, std::nullopt, "Unsort Records", 21},
        {"Arrange All Windows", empty, {}, {}, std::nullopt, std::nullopt, "Arrange All Windows", 120},
        {"Freeze Window", empty, {}, {}, std::nullopt, std::nullopt, "Freeze Window", 79},
        {"Scroll Window", empty, {}, {}, std::nullopt, std::nullopt, "Scroll Window", 81},
        {"Close File", empty, {}, {}, std::nullopt, std::nullopt, "Close File", 34},
        {"New File", empty, {}, {}, std::nullopt, std::nullopt, "New File", 82},
        {"Open File", empty, {}, {}, std::nullopt, std::nullopt, "Open File", 33},
        {"Recover File", empty, {}, {}, std::nullopt, std::nullopt, "Recover File", 95},
        {"Print Setup", empty, {}, {}, std::nullopt, std::nullopt, "Print Setup", 42},
        {"Beep", empty, {}, {}, std::nullopt, std::nullopt, "Beep", 93},
        {"Exit Application", empty, {}, {}, std::nullopt, std::nullopt, "Exit Application", 44},
        {"Flush Cache to Disk", empty, {}, {}, std::nullopt, std::nullopt, "Flush Cache to Disk", 102},
        {"Check Found Set", empty, {}, {}, std::nullopt, std::nullopt, "Check Found Set", 20},
        {"Check Record", empty, {}, {}, std::nullopt, std::nullopt, "Check Record", 19},
        {"Check Selection", empty, {}, {}, std::nullopt, std::nullopt, "Check Selection", 18},
        {"Correct Word", empty, {}, {}, std::nullopt, std::nullopt, "Correct Word", 106},
        {"Edit User Dictionary", empty, {}, {}, std::nullopt, std::nullopt, "Edit User Dictionary", 109},
        {"Select Dictionaries", empty, {}, {}, std::nullopt, std::nullopt, "Select Dictionaries", 108},
        {"Set Dictionary", empty, {}, {}, std::nullopt, std::nullopt, "Set Dictionary", 209},
        {"Spelling Options", empty, {}, {}, std::nullopt, std::nullopt, "Spelling Options", 107},
        {"Open Edit Saved Finds", empty, {}, {}, std::nullopt, std::nullopt, "Open Edit Saved Finds", 149},
        {"Open Favorites", empty, {}, {}, std::nullopt, std::nullopt, "Open Favorites", 183},
        {"Open File Options", empty, {}, {}, std::nullopt, std::nullopt, "Open File Options", 114},
        {"Open Find/Replace", empty, {}, {}, std::nullopt, std::nullopt, "Open Find/Replace", 129},
        {"Open Help", empty, {}, {}, std::nullopt, std::nullopt, "Open Help", 32},
        {"Open Hosts", empty, {}, {}, std::nullopt, std::nullopt, "Open Hosts", 118},
        {"Open Manage Containers", empty, {}, {}, std::nullopt, std::nullopt, "Open Manage Containers", 156},
        {"Open Manage Data Sources", empty, {}, {}, std::nullopt, std::nullopt, "Open Manage Data Sources", 140},
        {"Open Manage Database", empty, {}, {}, std::nullopt, std::nullopt, "Open Manage Database", 38},
        {"Open Manage Layouts", empty, {}, {}, std::nullopt, std::nullopt, "Open Manage Layouts", 151},
        {"Open Manage Themes", empty, {}, {}, std::nullopt, std::nullopt, "Open Manage Themes", 165},
        {"Open Manage Value Lists", empty, {}, {}, std::nullopt, std::nullopt, "Open Manage Value Lists", 112},
        {"Open Settings", empty, {}, {}, std::nullopt, std::nullopt, "Open Settings", 105},
        {"Open Script Workspace", empty, {}, {}, std::nullopt, std::nullopt, "Open Script Workspace", 88},
        {"Open Sharing", empty, {}, {}, std::nullopt, std::nullopt, "Open Sharing", 113},
        {"Open Upload To Host", empty, {}, {}, std::nullopt, std::nullopt, "Open Upload to Host", 172},
        {"Allow User Abort", toggle, {"on"}, {}, std::nullopt, "Set", "Allow User Abort", 85},
        {"Set Error Capture", toggle, {"on"}, {}, std::nullopt, "Set", "Set Error Capture", 86},
        {"Set Layout Object Animation", toggle, {"on"}, {}, std::nullopt, "Set", "Set Layout Object Animation", 168},
        {"Set Error Logging", toggle, {"on"}, {}, std::nullopt, "Option", "Set Error Logging", 200},
        {"Set Revert Transaction on Error", toggle, {"on"}, {}, std::nullopt, "Set", "Set Revert Transaction on Error", 223},
        {"Allow Formatting Bar", toggle, {"on"}, {}, std::nullopt, "Set", "Allow Formatting Bar", 115},
        {"Set Multi-User", toggle, {"on"}, {}, std::nullopt, "Set", "Set Multi-User", 84},
        {"Set Use System Formats", toggle, {"on"}, {}, std::nullopt, "Set", "Set Use System Formats", 94},
        {"Enable Touch Keyboard", toggle, {"on"}, {}, std::nullopt, "Set", "Enable Touch Keyboard", 174},
        {"Show/Hide Menubar", toggle, {"on"}, {}, std::nullopt, "Set", "Show/Hide Menubar", 166},
        {"Show/Hide Text Ruler", toggle, {"on"}, {}, std::nullopt, "Set", "Show/Hide Text Ruler", 92},
        {"Show/Hide Toolbars", toggle, {"on"}, {}, std::nullopt, "Set", "Show/Hide Toolbars", 29},
        {"Exit Loop If", calculation, {"calculation"}, {}, "exitLoopIf", std::nullopt, "Exit Loop If", 72},
        {"Set Variable", variable, {"variable", "value"}, {"repetition"}, std::nullopt, std::nullopt, "Set Variable", 141},
        {"Set Field", field, {"table", "field", "value"}, {}, std::nullopt, std::nullopt, "Set Field", 76},
        {"Set Field By Name", complex, {"fieldNameCalc", "value"}, {}, "setFieldByName", std::nullopt, "Set Field By Name", 147},
        {"Set Next Serial Value", field, {"table", "field", "value"}, {}, std::nullopt, std::nullopt, "Set Next Serial Value", 116},
        {"Insert Calculated Result", field, {"table", "field", "value"}, {}, std::nullopt, std::nullopt, "Insert Calculated Result", 77},
        {"Go to Layout", navigation, {"layout"}, {"animation"}, std::nullopt, std::nullopt, "Go to Layout", 6},
        {"Go to Record/Request/Page", navigation, {"target"}, {}, std::nullopt, std::nullopt, "Go to Record/Request/Page", 16},
        {"Go to Field", navigation, {"table", "field"}, {}, std::nullopt, std::nullopt, "Go to Field", 17},
        {"Go to Object", navigation, {"objectName"}, {}, std::nullopt, std::nullopt, "Go to Object", 145},
        {"Go to Portal Row", navigation, {"target"}, {}, std::nullopt, std::nullopt, "Go to Portal Row", 99},
        {"Go to Related Record", navigation, {"table"}, {"layout", "showOnly"}, std::nullopt, std::nullopt, "Go to Related Record", 74},
        {"New Window", window, {}, {"name", "style", "height", "width", "top", "left"}, "newWindow", std::nullopt, "New Window", 122},
        {"Close Window", window, {}, {"name"}, "closeWindow", std::nullopt, "Close Window", 121},
        {"Select Window", window, {}, {"name"}, "selectWindow", std::nullopt, "Select Window", 123},
        {"Adjust Window", window, {}, {"action"}, "adjustWindow", std::nullopt, "Adjust Window", 31},
        {"Move/Resize Window", window, {}, {"name", "height", "width", "top", "left"}, "moveResizeWindow", std::nullopt, "Move/Resize Window", 119},
        {"Set Window Title", window, {"title"}, {}, "setWindowTitle", std::nullopt, "Set Window Title", 124},
        {"Refresh Window", window, {}, {}, "refreshWindow", std::nullopt, "Refresh Window", 80},
        {"Set Zoom Level", window, {}, {"level", "lock"}, "setZoomLevel", std::nullopt, "Set Zoom Level", 97},
        {"View As", window, {}, {"view"}, "viewAs", std::nullopt, "View As", 30},
        {"If", nesting, {"condition"}, {}, std::nullopt, std::nullopt, "If", 68},
        {"Else If", nesting, {"condition"}, {}, std::nullopt, std::nullopt, "Else If", 125},
        {"Loop", nesting, {}, {}, std::nullopt, std::nullopt, "Loop", 71},
        {"# (comment)", complex, {}, {"text"}, "comment", std::nullopt, "# (comment)", 89},
        {"Exit Script", complex, {}, {"result"}, "exitScript", std::nullopt, "Exit Script", 103},
        {"Perform Script", complex, {"script"}, {"parameter", "file"}, "performScript", std::nullopt, "Perform Script", 1},
        {"Perform Script on Server", complex, {"script"}, {"parameter", "waitForCompletion"}, "performScriptOnServer", std::nullopt, "Perform Script on Server", 164},
        {"Perform Script on Server with Callback", complex, {"script"}, {"parameter", "callbackScript"}, "performScriptOnServerWithCallback", std::nullopt, "Perform Script on Server with Callback", 210},
        {"Install OnTimer Script", complex, {}, {"script", "interval", "parameter"}, "installOnTimerScript", std::nullopt, "Install OnTimer Script", 148},
        {"Pause/Resume Script", complex, {}, {"duration"}, "pauseResumeScript", std::nullopt, "Pause/Resume Script", 62},
        {"Configure Local Notification", complex, {}, {"action", "name", "delay", "title", "body"}, "configureLocalNotification", std::nullopt, "Configure Local Notification", 187},
        {"Configure NFC Reading", complex, {}, {"action"}, "configureNfcReading", std::nullopt, "Configure NFC Reading", 201},
        {"Configure Region Monitor Script", complex, {}, {"monitor", "name", "script"}, "configureRegionMonitorScript", std::nullopt, "Configure Region Monitor Script", 185},
        {"Trigger Claris Connect Flow", complex, {}, {"flow", "url", "jsonData", "target"}, "triggerClarisConnectFlow", std::nullopt, "Trigger Claris Connect Flow", 211},
        {"Perform Find/Replace", complex, {}, {"find", "replace", "direction"}, "performFindReplace", std::nullopt, "Perform Find/Replace", 128},
        {"Set Selection", complex, {}, {"table", "field", "startPosition", "endPosition"}, "setSelection", std::nullopt, "Set Selection", 130},
        {"Export Field Contents", complex, {"table", "field"}, {"filePath", "createFolders"}, "exportFieldContents", std::nullopt, "Export Field Contents", 132},
        {"Insert Audio/Video", complex, {}, {"table", "field"}, "insertAudioVideo", std::nullopt, "Insert Audio/Video", 159},
        {"Insert File", complex, {}, {"table", "field", "filePath"}, "insertFile", std::nullopt, "Insert File", 131},
        {"Insert from Device", complex, {}, {"table", "field", "type", "camera", "resolution"}, "insertFromDevice", std::nullopt, "Insert from Device", 161},
        {"Insert from Index", complex, {}, {"table", "field"}, "insertFromIndex", std::nullopt, "Insert from Index", 11},
        {"Insert from Last Visited", complex, {}, {"table", "field"}, "insertFromLastVisited", std::nullopt, "Insert from Last Visited", 12},
        {"Insert from URL", complex, {"url"}, {"table", "field", "verifySSL", "curlOptions"}, "insertFromUrl", std::nullopt, "Insert from URL", 160},
        {"Insert PDF", complex, {}, {"table", "field", "filePath"}, "insertPdf", std::nullopt, "Insert PDF", 158},
        {"Insert Picture", complex, {}, {"table", "field", "filePath"}, "insertPicture", std::nullopt, "Insert Picture", 56},
        {"Insert Text", complex, {}, {"table", "field", "text"}, "insertText", std::nullopt, "Insert Text", 61},
        {"Relookup Field Contents", complex, {}, {"table", "field", "withDialog"}, "relookupFieldContents", std::nullopt, "Relookup Field Contents", 40},
        {"Replace Field Contents", complex, {}, {"table", "field", "calculation", "serialNumbers"}, "replaceFieldContents", std::nullopt, "Replace Field Contents", 91},
        {"Insert Embedding", complex, {}, {"account", "table", "field"}, "insertEmbedding", std::nullopt, "Insert Embedding", 215},
        {"Export Records", complex, {}, {"filePath", "format", "fields"}, "exportRecords", std::nullopt, "Export Records", 36},
        {"Import Records", complex, {}, {"filePath", "source", "mapping"}, "importRecords", std::nullopt, "Import Records", 35},
        {"Save Records as Excel", complex, {}, {"filePath", "createFolders"}, "saveRecordsAsExcel", std::nullopt, "Save Records as Excel", 143},
        {"Save Records as JSONL", complex, {}, {"filePath", "createFolders"}, "saveRecordsAsJsonl", std::nullopt, "Save Records as JSONL", 225},
        {"Save Records as PDF", complex, {}, {"filePath", "records", "createFolders"}, "saveRecordsAsPdf", std::nullopt, "Save Records as PDF", 144},
        {"Save Records as Snapshot Link", complex, {}, {"filePath", "records", "createFolders"}, "saveRecordsAsSnapshotLink", std::nullopt, "Save Records as Snapshot Link", 152},
        {"Truncate Table", complex, {}, {"table", "withDialog"}, "truncateTable", std::nullopt, "Truncate Table", 182},
        {"Constrain Found Set", complex, {}, {"restore"}, "constrainFoundSet", std::nullopt, "Constrain Found Set", 126},
        {"Extend Found Set", complex, {}, {"restore"}, "extendFoundSet", std::nullopt, "Extend Found Set", 127},
        {"Find Matching Records", complex, {}, {"table", "field"}, "findMatchingRecords", std::nullopt, "Find Matching Records", 155},
        {"Omit Multiple Records", complex, {}, {"count"}, "omitMultipleRecords", std::nullopt, "Omit Multiple Records", 26},
        {"Perform Find", complex, {}, {"restore"}, "performFind", std::nullopt, "Perform Find", 28},
        {"Perform Quick Find", complex, {"searchText"}, {}, "performQuickFind", std::nullopt, "Perform Quick Find", 150},
        {"Sort Records", complex, {}, {"restore", "withDialog"}, "sortRecords", std::nullopt, "Sort Records", 39},
        {"Sort Records by Field", complex, {}, {"order"}, "sortRecordsByField", std::nullopt, "Sort Records by Field", 154},
        {"Close Data File", complex, {}, {"fileId"}, "closeDataFile", std::nullopt, "Close Data File", 196},
        {"Convert File", complex, {}, {"filePath"}, "convertFile", std::nullopt, "Convert File", 139},
        {"Create Data File", complex, {}, {"filePath", "createFolders"}, "createDataFile", std::nullopt, "Create Data File", 190},
        {"Delete File", complex, {}, {"filePath"}, "deleteFile", std::nullopt, "Delete File", 197},
        {"Get Data File Position", complex, {}, {"fileId", "target"}, "getDataFilePosition", std::nullopt, "Get Data File Position", 194},
        {"Get File Exists", complex, {}, {"filePath", "target"}, "getFileExists", std::nullopt, "Get File Exists", 188},
        {"Get File Size", complex, {}, {"filePath", "target"}, "getFileSize", std::nullopt, "Get File Size", 189},
        {"Open Data File", complex, {}, {"filePath", "target"}, "openDataFile", std::nullopt, "Open Data File", 191},
        {"Print", complex, {}, {"withDialog", "restore"}, "print", std::nullopt, "Print", 43},
        {"Read from Data File", complex, {}, {"fileId", "amount", "target", "readAs"}, "readFromDataFile", std::nullopt, "Read from Data File", 193},
        {"Rename File", complex, {}, {"sourceFile", "newName"}, "renameFile", std::nullopt, "Rename File", 199},
        {"Save a Copy as", complex, {}, {"filePath", "copyType"}, "saveACopyAs", std::nullopt, "Save a Copy as", 37},
        {"Save a Copy as XML", complex, {}, {"windowName", "filePath"}, "saveACopyAsXml", std::nullopt, "Save a Copy as XML", 3},
        {"Set Data File Position", complex, {}, {"fileId", "newPosition"}, "setDataFilePosition", std::nullopt, "Set Data File Position", 195},
        {"Write to Data File", complex, {}, {"fileId", "dataSource", "writeAs", "appendLineFeed"}, "writeToDataFile", std::nullopt, "Write to Data File", 192},
        {"Add Account", complex, {}, {"accountName", "password", "privilegeSet", "expirePassword"}, "addAccount", std::nullopt, "Add Account", 134},
        {"Change Password", complex, {}, {"oldPassword", "newPassword", "withDialog"}, "changePassword", std::nullopt, "Change Password", 83},
        {"Delete Account", complex, {}, {"accountName"}, "deleteAccount", std::nullopt, "Delete Account", 135},
        {"Enable Account", complex, {}, {"accountName", "activate"}, "enableAccount", std::nullopt, "Enable Account", 137},
        {"Re-Login", complex, {}, {"accountName", "password", "withDialog"}, "reLogin", std::nullopt, "Re-Login", 138},
        {"Reset Account Password", complex, {}, {"accountName", "newPassword", "expirePassword"}, "resetAccountPassword", std::nullopt, "Reset Account Password", 136},
        {"Configure AI Account", complex, {}, {"accountName", "provider", "apiKey", "model"}, "configureAiAccount", std::nullopt, "Configure AI Account", 212},
        {"Configure Machine Learning Model", complex, {}, {"name", "model", "format"}, "configureMachineLearningModel", std::nullopt, "Configure Machine Learning Model", 202},
        {"Configure Prompt Template", complex, {}, {"name", "template", "tables"}, "configurePromptTemplate", std::nullopt, "Configure Prompt Template", 226},
        {"Configure RAG Account", complex, {}, {"accountName", "endpoint", "apiKey"}, "configureRagAccount", std::nullopt, "Configure RAG Account ", 227},
        {"Configure Regression Model", complex, {}, {"name", "numTrees"}, "configureRegressionModel", std::nullopt, "Configure Regression Model", 222},
        {"Fine-Tune Model", complex, {}, {"account", "model", "trainingFile"}, "fineTuneModel", std::nullopt, "Fine-Tune Model", 213},
        {"Generate Response from Model", complex, {}, {"account", "prompt", "target", "streaming"}, "generateResponseFromModel", std::nullopt, "Generate Response from Model", 220},
        {"Insert Embedding in Found Set", complex, {}, {"account", "table", "field", "maxRecPerCall"}, "insertEmbeddingInFoundSet", std::nullopt, "Insert Embedding in Found Set", 216},
        {"Perform Find by Natural Language", complex, {}, {"account", "query", "temperature"}, "performFindByNaturalLanguage", std::nullopt, "Perform Find by Natural Language", 221},
        {"Perform RAG Action", complex, {}, {"account", "action", "streaming"}, "performRagAction", std::nullopt, "Perform RAG Action", 219},
        {"Perform Semantic Find", complex, {}, {"account", "query", "table", "field"}, "performSemanticFind", std::nullopt, "Perform Semantic Find", 218},
        {"Perform SQL Query by Natural Language", complex, {}, {"account", "query", "streaming"}, "performSqlQueryByNaturalLanguage", std::nullopt, "Perform SQL Query by Natural Language", 214},
        {"Set AI Call Logging", complex, {}, {"on"}, "setAiCallLogging", std::nullopt, "Set AI Call Logging", 217},
        {"Show Custom Dialog", complex, {"title"}, {"message", "button1", "button2", "button3", "fields"}, "showCustomDialog", std::nullopt, "Show Custom Dialog", 87},
        {"Send Mail", complex, {}, {"to", "cc", "bcc", "subject", "body", "attachments"}, "sendMail", std::nullopt, "Send Mail", 63},
        {"Open URL", complex, {"url"}, {"withDialog"}, "openUrl", std::nullopt, "Open URL", 111},
        {"Set Web Viewer", complex, {}, {"objectName", "url", "action"}, "setWebViewer", std::nullopt, "Set Web Viewer", 146},
        {"Execute FileMaker Data API", complex, {}, {"target", "request"}, "executeFileMakerDataApi", std::nullopt, "Execute FileMaker Data API", 203},
        {"Execute SQL", complex, {}, {"withDialog", "sqlText"}, "executeSql", std::nullopt, "Execute SQL", 117},
        {"Perform AppleScript (macOS)", complex, {}, {"calculation", "nativeAppleScript"}, "performAppleScript", std::nullopt, "Perform AppleScript", 67},
        {"Perform JavaScript in Web Viewer", complex, {}, {"objectName", "functionName", "parameters"}, "performJavaScriptInWebViewer", std::nullopt, "Perform JavaScript in Web Viewer", 175},
        {"Send Event", complex, {}, {"target", "eventClass", "eventId"}, "sendEvent", std::nullopt, "Send Event", 57},
        {"Send DDE Execute (Windows)", complex, {}, {"serviceName", "topicName", "commands"}, "sendDdeExecute", std::nullopt, "Send DDE Execute", 64},
        {"Speak (macOS)", complex, {}, {"text", "voice", "waitForCompletion"}, "speak", std::nullopt, "Speak", 66},
        {"Dial Phone", complex, {}, {"phoneNumber", "withDialog"}, "dialPhone", std::nullopt, "Dial Phone", 65},
        {"Get Folder Path", complex, {}, {"title", "target"}, "getFolderPath", std::nullopt, "Get Folder Path", 181},
        {"Install Menu Set", complex, {}, {"menuSet"}, "installMenuSet", std::nullopt, "Install Menu Set", 142},
        {"Install Plug-In File", complex, {}, {"plugIn"}, "installPlugInFile", std::nullopt, "Install Plug-In File", 157},
        {"Refresh Object", complex, {}, {"objectName", "repetition"}, "refreshObject", std::nullopt, "Refresh Object", 167},
        {"Refresh Portal", complex, {}, {"objectName"}, "refreshPortal", std::nullopt, "Refresh Portal", 180},
        {"Save a Copy as Add-on Package", complex, {}, {"filePath"}, "saveACopyAsAddonPackage", std::nullopt, "Save a Copy as Add-on Package", 96},
        {"Set Session Identifier", complex, {}, {"identifier"}, "setSessionIdentifier", std::nullopt, "Set Session Identifier", 208},
        {"AVPlayer Play", complex, {}, {"table", "field", "presentation", "hideControls"}, "avPlayerPlay", std::nullopt, "AVPlayer Play", 177},
        {"AVPlayer Set Options", complex, {}, {"position", "zoom"}, "avPlayerSetOptions", std::nullopt, "AVPlayer Set Options", 179},
        {"AVPlayer Set Playback State", complex, {}, {"state"}, "avPlayerSetPlaybackState", std::nullopt, "AVPlayer Set Playback State", 178},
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
            m.lower.emplace(lowerAscii(def.name), &def);
            m.lower.emplace(lowerAscii(def.fileMakerName), &def);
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

const std::vector<StepDef>& StepRegistry::all()
{
    static const std::vector<StepDef> catalogue = [] {
        std::vector<StepDef> entries = buildCatalogue();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].index = i;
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
    if (auto it = m.lower.find(lowerAscii(name)); it != m.lower.end()) {
        return it->second;
    }
    return nullptr;
}

} // namespace sw
