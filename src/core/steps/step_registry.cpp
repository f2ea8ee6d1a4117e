/*
 * Holds the table of FileMaker script steps and answers lookups on it. The first call of
 * StepRegistry::all takes the list from buildCatalogue, numbers the entries, fills in a missing
 * writer, pairs the writers with their readers and keeps the result for the life of the process.
 * StepRegistry::lookup goes through maps(), which indexes that finished table by name and hands
 * back pointers into it. The remaining functions put categories and parameter types into text and
 * query the parameters of one entry. The table does not change once built, which is what keeps
 * those pointers and views valid.
 */
#include "core/steps/step_registry.h"

#include "core/steps/step_context.h"
#include "core/steps/step_reading.h"
#include "core/text/ascii.h"
#include "core/text/name_table.h"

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
        {.name = "Else", .category = empty, .write = writers::fixed, .fileMakerName = "Else", .fileMakerId = 69},
        {.name = "End If", .category = empty, .write = writers::fixed, .fileMakerName = "End If", .fileMakerId = 70},
        {.name = "End Loop", .category = empty, .write = writers::fixed, .fileMakerName = "End Loop", .fileMakerId = 73},
        {.name = "Halt Script", .category = empty, .write = writers::fixed, .fileMakerName = "Halt Script", .fileMakerId = 90},
        {.name = "Open Transaction", .category = complex, .params = {{.key = "skipValidation", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "Option"}, {.key = "overrideEssLocking", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "ESSForceCommit"}, {.key = "skipAutoEnter", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "SkipAutoEntry"}, {.key = "restore", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "Restore"}}, .handlerKey = "openTransaction", .fileMakerName = "Open Transaction", .fileMakerId = 205},
        {.name = "Commit Transaction", .category = empty, .write = writers::fixed, .fileMakerName = "Commit Transaction", .fileMakerId = 206},
        {.name = "Revert Transaction", .category = complex, .params = {{"condition"}, {"errorCode"}, {"errorMessage"}}, .write = writers::revertTransaction, .handlerKey = "revertTransaction", .fileMakerName = "Revert Transaction", .fileMakerId = 207},
        {.name = "Close Popover", .category = empty, .write = writers::fixed, .fileMakerName = "Close Popover", .fileMakerId = 169},
        {.name = "Enter Browse Mode", .category = complex, .params = {{.key = "pause", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "Pause"}}, .handlerKey = "enterBrowseMode", .fileMakerName = "Enter Browse Mode", .fileMakerId = 55},
        {.name = "Enter Find Mode", .category = complex, .params = {{.key = "pause", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "Pause"}, {.key = "restore", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "Restore"}}, .handlerKey = "enterFindMode", .fileMakerName = "Enter Find Mode", .fileMakerId = 22},
        {.name = "Enter Preview Mode", .category = complex, .params = {{.key = "pause", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "Pause"}}, .handlerKey = "enterPreviewMode", .fileMakerName = "Enter Preview Mode", .fileMakerId = 41},
        {.name = "Go to Next Field", .category = empty, .write = writers::fixed, .fileMakerName = "Go to Next Field", .fileMakerId = 4},
        {.name = "Go to Previous Field", .category = empty, .write = writers::fixed, .fileMakerName = "Go to Previous Field", .fileMakerId = 5},
        {.name = "Go to List of Records", .category = navigation, .params = {{"recordIds"}, {"layout"}, {"layoutNameCalc"}, {"layoutNumberCalc"}, {"animation"}, {.key = "newWindow", .type = flag}, {.key = "windowStyle", .type = text, .fallback = "Document"}, {"windowName"}, {"height"}, {"width"}, {"top"}, {"left"}, {.key = "close", .type = boolean}, {.key = "dimParent", .type = boolean}}, .write = writers::goToListOfRecords, .fileMakerName = "Go to List of Records", .fileMakerId = 228},
        {.name = "Clear", .category = complex, .params = {{.key = "selectAll", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "SelectAll"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "clear", .fileMakerName = "Clear", .fileMakerId = 49},
        {.name = "Copy", .category = complex, .params = {{.key = "selectAll", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "SelectAll"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "copy", .fileMakerName = "Copy", .fileMakerId = 47},
        {.name = "Cut", .category = complex, .params = {{.key = "selectAll", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "SelectAll"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "cut", .fileMakerName = "Cut", .fileMakerId = 46},
        {.name = "Paste", .category = complex, .params = {{.key = "pasteWithoutStyle", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "NoStyle"}, {.key = "selectAll", .type = scalar, .fallback = "True", .kind = ParamKind::boolean, .element = "SelectAll"}, {.key = "linkIfAvailable", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "LinkAvail"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "paste", .fileMakerName = "Paste", .fileMakerId = 48},
        {.name = "Select All", .category = empty, .write = writers::fixed, .fileMakerName = "Select All", .fileMakerId = 50},
        {.name = "Undo/Redo", .category = complex, .params = {{.key = "action", .type = scalar, .fallback = "Toggle", .kind = ParamKind::enumeration, .element = "UndoRedo"}}, .handlerKey = "undoRedo", .fileMakerName = "Undo/Redo", .fileMakerId = 45},
        {.name = "Insert Current Date", .category = complex, .params = {{.key = "selectAll", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "SelectAll"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "insertCurrentDate", .fileMakerName = "Insert Current Date", .fileMakerId = 13},
        {.name = "Insert Current Time", .category = complex, .params = {{.key = "selectAll", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "SelectAll"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "insertCurrentTime", .fileMakerName = "Insert Current Time", .fileMakerId = 14},
        {.name = "Insert Current User Name", .category = complex, .params = {{.key = "selectAll", .type = scalar, .fallback = "True", .kind = ParamKind::boolean, .element = "SelectAll"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "insertCurrentUserName", .fileMakerName = "Insert Current User Name", .fileMakerId = 60},
        {.name = "Commit Records/Requests", .category = empty, .write = writers::fixed, .markup = "<NoInteract state=\"True\"/><Option state=\"False\"/><ESSForceCommit state=\"False\"/>", .fileMakerName = "Commit Records/Requests", .fileMakerId = 75},
        {.name = "Copy All Records/Requests", .category = empty, .write = writers::fixed, .fileMakerName = "Copy All Records/Requests", .fileMakerId = 98},
        {.name = "Copy Record/Request", .category = empty, .write = writers::fixed, .fileMakerName = "Copy Record/Request", .fileMakerId = 101},
        {.name = "Delete All Records", .category = empty, .write = writers::fixed, .markup = "<NoInteract state=\"True\"/>", .fileMakerName = "Delete All Records", .fileMakerId = 10},
        {.name = "Delete Portal Row", .category = empty, .write = writers::fixed, .markup = "<NoInteract state=\"True\"/>", .fileMakerName = "Delete Portal Row", .fileMakerId = 104},
        {.name = "Delete Record/Request", .category = empty, .write = writers::fixed, .markup = "<NoInteract state=\"True\"/>", .fileMakerName = "Delete Record/Request", .fileMakerId = 9},
        {.name = "Duplicate Record/Request", .category = empty, .write = writers::fixed, .fileMakerName = "Duplicate Record/Request", .fileMakerId = 8},
        {.name = "New Record/Request", .category = empty, .write = writers::fixed, .fileMakerName = "New Record/Request", .fileMakerId = 7},
        {.name = "Open Record/Request", .category = empty, .write = writers::fixed, .fileMakerName = "Open Record/Request", .fileMakerId = 133},
        {.name = "Revert Record/Request", .category = empty, .write = writers::fixed, .markup = "<NoInteract state=\"True\"/>", .fileMakerName = "Revert Record/Request", .fileMakerId = 51},
        {.name = "Modify Last Find", .category = empty, .write = writers::fixed, .fileMakerName = "Modify Last Find", .fileMakerId = 24},
        {.name = "Omit Record", .category = empty, .write = writers::fixed, .fileMakerName = "Omit Record", .fileMakerId = 25},
        {.name = "Show All Records", .category = empty, .write = writers::fixed, .fileMakerName = "Show All Records", .fileMakerId = 23},
        {.name = "Show Omitted Only", .category = empty, .write = writers::fixed, .fileMakerName = "Show Omitted Only", .fileMakerId = 27},
        {.name = "Unsort Records", .category = empty, .write = writers::fixed, .fileMakerName = "Unsort Records", .fileMakerId = 21},
        {.name = "Arrange All Windows", .category = complex, .params = {{.key = "arrangement", .type = scalar, .fallback = "TileHorizontally", .kind = ParamKind::enumeration, .element = "WindowArrangement"}}, .handlerKey = "arrangeAllWindows", .fileMakerName = "Arrange All Windows", .fileMakerId = 120},
        {.name = "Freeze Window", .category = empty, .write = writers::fixed, .fileMakerName = "Freeze Window", .fileMakerId = 79},
        {.name = "Scroll Window", .category = complex, .params = {{.key = "scroll", .type = scalar, .fallback = "Home", .kind = ParamKind::enumeration, .element = "ScrollOperation"}}, .handlerKey = "scrollWindow", .fileMakerName = "Scroll Window", .fileMakerId = 81},
        {.name = "Close File", .category = empty, .write = writers::fixed, .fileMakerName = "Close File", .fileMakerId = 34},
        {.name = "New File", .category = empty, .write = writers::fixed, .fileMakerName = "New File", .fileMakerId = 82},
        {.name = "Open File", .category = complex, .params = {{"file"}, {.key = "hidden", .type = boolean}}, .write = writers::openFile, .handlerKey = "openFile", .fileMakerName = "Open File", .fileMakerId = 33},
        {.name = "Recover File", .category = complex, .params = {{.key = "withDialog", .type = scalar, .fallback = "True", .kind = ParamKind::boolean, .element = "NoInteract", .attribute = "state", .calcElement = "", .group = "", .invert = true}, {.key = "filePath", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "UniversalPathList"}}, .handlerKey = "recoverFile", .fileMakerName = "Recover File", .fileMakerId = 95},
        {.name = "Print Setup", .category = complex, .params = {{.key = "withDialog", .type = boolean}, {.key = "restore", .type = boolean}}, .write = writers::print, .handlerKey = "printSetup", .fileMakerName = "Print Setup", .fileMakerId = 42},
        {.name = "Beep", .category = empty, .write = writers::fixed, .fileMakerName = "Beep", .fileMakerId = 93},
        {.name = "Exit Application", .category = empty, .write = writers::fixed, .fileMakerName = "Exit Application", .fileMakerId = 44},
        {.name = "Flush Cache to Disk", .category = empty, .write = writers::fixed, .fileMakerName = "Flush Cache to Disk", .fileMakerId = 102},
        {.name = "Check Found Set", .category = empty, .write = writers::fixed, .fileMakerName = "Check Found Set", .fileMakerId = 20},
        {.name = "Check Record", .category = empty, .write = writers::fixed, .fileMakerName = "Check Record", .fileMakerId = 19},
        {.name = "Check Selection", .category = complex, .params = {{.key = "selectAll", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "SelectAll"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "checkSelection", .fileMakerName = "Check Selection", .fileMakerId = 18},
        {.name = "Correct Word", .category = empty, .write = writers::fixed, .fileMakerName = "Correct Word", .fileMakerId = 106},
        {.name = "Edit User Dictionary", .category = empty, .write = writers::fixed, .fileMakerName = "Edit User Dictionary", .fileMakerId = 109},
        {.name = "Select Dictionaries", .category = empty, .write = writers::fixed, .fileMakerName = "Select Dictionaries", .fileMakerId = 108},
        {.name = "Set Dictionary", .category = complex, .params = {{.key = "dictionary", .type = scalar, .fallback = "US English", .kind = ParamKind::enumeration, .element = "MainDictionary"}}, .handlerKey = "setDictionary", .fileMakerName = "Set Dictionary", .fileMakerId = 209},
        {.name = "Spelling Options", .category = empty, .write = writers::fixed, .fileMakerName = "Spelling Options", .fileMakerId = 107},
        {.name = "Open Edit Saved Finds", .category = empty, .write = writers::fixed, .fileMakerName = "Open Edit Saved Finds", .fileMakerId = 149},
        {.name = "Open Favorites", .category = empty, .write = writers::fixed, .fileMakerName = "Open Favorites", .fileMakerId = 183},
        {.name = "Open File Options", .category = empty, .write = writers::fixed, .fileMakerName = "Open File Options", .fileMakerId = 114},
        {.name = "Open Find/Replace", .category = empty, .write = writers::fixed, .fileMakerName = "Open Find/Replace", .fileMakerId = 129},
        {.name = "Open Help", .category = empty, .write = writers::fixed, .fileMakerName = "Open Help", .fileMakerId = 32},
        {.name = "Open Hosts", .category = empty, .write = writers::fixed, .fileMakerName = "Open Hosts", .fileMakerId = 118},
        {.name = "Open Manage Containers", .category = empty, .write = writers::fixed, .fileMakerName = "Open Manage Containers", .fileMakerId = 156},
        {.name = "Open Manage Data Sources", .category = empty, .write = writers::fixed, .fileMakerName = "Open Manage Data Sources", .fileMakerId = 140},
        {.name = "Open Manage Database", .category = empty, .write = writers::fixed, .fileMakerName = "Open Manage Database", .fileMakerId = 38},
        {.name = "Open Manage Layouts", .category = empty, .write = writers::fixed, .fileMakerName = "Open Manage Layouts", .fileMakerId = 151},
        {.name = "Open Manage Themes", .category = empty, .write = writers::fixed, .fileMakerName = "Open Manage Themes", .fileMakerId = 165},
        {.name = "Open Manage Value Lists", .category = empty, .write = writers::fixed, .fileMakerName = "Open Manage Value Lists", .fileMakerId = 112},
        {.name = "Open Settings", .category = empty, .write = writers::fixed, .fileMakerName = "Open Settings", .fileMakerId = 105},
        {.name = "Open Script Workspace", .category = empty, .write = writers::fixed, .fileMakerName = "Open Script Workspace", .fileMakerId = 88},
        {.name = "Open Sharing", .category = empty, .write = writers::fixed, .fileMakerName = "Open Sharing", .fileMakerId = 113},
        {.name = "Open Upload To Host", .category = empty, .write = writers::fixed, .fileMakerName = "Open Upload to Host", .fileMakerId = 172},
        {.name = "Allow User Abort", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::toggle, .optionElement = "Set", .fileMakerName = "Allow User Abort", .fileMakerId = 85},
        {.name = "Set Error Capture", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::toggle, .optionElement = "Set", .fileMakerName = "Set Error Capture", .fileMakerId = 86},
        {.name = "Set Layout Object Animation", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::toggle, .optionElement = "Set", .fileMakerName = "Set Layout Object Animation", .fileMakerId = 168},
        {.name = "Set Error Logging", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::toggle, .optionElement = "Option", .fileMakerName = "Set Error Logging", .fileMakerId = 200},
        {.name = "Set Revert Transaction on Error", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::toggle, .optionElement = "Set", .fileMakerName = "Set Revert Transaction on Error", .fileMakerId = 223},
        {.name = "Allow Formatting Bar", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::toggle, .optionElement = "Set", .fileMakerName = "Allow Formatting Bar", .fileMakerId = 115},
        {.name = "Set Multi-User", .category = toggle, .params = {{.key = "on", .type = scalar, .required = true, .fallback = "True", .kind = ParamKind::enumeration, .element = "MultiUser"}}, .optionElement = "MultiUser", .fileMakerName = "Set Multi-User", .fileMakerId = 84},
        {.name = "Set Use System Formats", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::toggle, .optionElement = "Set", .fileMakerName = "Set Use System Formats", .fileMakerId = 94},
        {.name = "Enable Touch Keyboard", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::touchKeyboard, .optionElement = "Set", .fileMakerName = "Enable Touch Keyboard", .fileMakerId = 174},
        {.name = "Set Allowed Orientations", .category = complex, .params = {{.key = "portrait", .type = boolean}, {.key = "portraitUpsideDown", .type = boolean}, {.key = "landscapeLeft", .type = boolean}, {.key = "landscapeRight", .type = boolean}}, .write = writers::allowedOrientations, .handlerKey = "setAllowedOrientations", .fileMakerName = "Set Allowed Orientations", .fileMakerId = 176},
        {.name = "Show/Hide Menubar", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::menubar, .optionElement = "Set", .fileMakerName = "Show/Hide Menubar", .fileMakerId = 166},
        {.name = "Show/Hide Text Ruler", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::touchKeyboard, .optionElement = "ShowHide", .fileMakerName = "Show/Hide Text Ruler", .fileMakerId = 92},
        {.name = "Show/Hide Toolbars", .category = toggle, .params = {{.key = "on", .type = boolean, .required = true}}, .write = writers::toolbars, .optionElement = "Set", .fileMakerName = "Show/Hide Toolbars", .fileMakerId = 29},
        {.name = "Exit Loop If", .category = calculation, .params = {{.key = "calculation", .type = text, .required = true}}, .write = writers::exitLoopIf, .handlerKey = "exitLoopIf", .fileMakerName = "Exit Loop If", .fileMakerId = 72},
        {.name = "Set Variable", .category = variable, .params = {{.key = "variable", .type = text, .required = true}, {.key = "value", .type = text, .required = true}, {.key = "repetition", .type = text, .fallback = "1"}}, .write = writers::setVariable, .fileMakerName = "Set Variable", .fileMakerId = 141},
        {.name = "Set Field", .category = field, .params = {{.key = "table", .type = text, .required = true}, {.key = "field", .type = text, .required = true}, {.key = "value", .type = text, .required = true}}, .write = writers::fieldCalculation, .fileMakerName = "Set Field", .fileMakerId = 76},
        {.name = "Set Field By Name", .category = complex, .params = {{.key = "fieldNameCalc", .type = text, .required = true}, {.key = "value", .type = text, .required = true}}, .write = writers::setFieldByName, .handlerKey = "setFieldByName", .fileMakerName = "Set Field By Name", .fileMakerId = 147},
        {.name = "Set Next Serial Value", .category = field, .params = {{.key = "table", .type = text, .required = true}, {.key = "field", .type = text, .required = true}, {.key = "value", .type = text, .required = true}}, .write = writers::fieldCalculation, .fileMakerName = "Set Next Serial Value", .fileMakerId = 116},
        {.name = "Insert Calculated Result", .category = field, .params = {{.key = "selectAll", .type = scalar}, {.key = "table", .type = text}, {.key = "field", .type = text}, {.key = "value", .type = text}}, .write = writers::insertCalculatedResult, .fileMakerName = "Insert Calculated Result", .fileMakerId = 77},
        {.name = "Go to Layout", .category = navigation, .params = {{.key = "layout", .type = text, .required = true}, {"layoutNameCalc"}, {"layoutNumberCalc"}, {"animation"}}, .write = writers::goToLayout, .fileMakerName = "Go to Layout", .fileMakerId = 6},
        {.name = "Go to Record/Request/Page", .category = navigation, .params = {{.key = "target", .type = text, .required = true, .fallback = "Next"}, {.key = "exitAfterLast", .type = flag}, {"calculation"}}, .write = writers::goToRecord, .fileMakerName = "Go to Record/Request/Page", .fileMakerId = 16},
        {.name = "Go to Field", .category = navigation, .params = {{.key = "table", .type = text, .required = true}, {.key = "field", .type = text, .required = true}}, .write = writers::goToField, .fileMakerName = "Go to Field", .fileMakerId = 17},
        {.name = "Go to Object", .category = navigation, .params = {{.key = "objectName", .type = text, .required = true}, {.key = "repetition", .type = text, .fallback = "1"}}, .write = writers::goToObject, .fileMakerName = "Go to Object", .fileMakerId = 145},
        {.name = "Go to Portal Row", .category = navigation, .params = {{.key = "target", .type = text, .required = true, .fallback = "First"}, {.key = "exitAfterLast", .type = flag}, {"calculation"}}, .write = writers::goToPortalRow, .fileMakerName = "Go to Portal Row", .fileMakerId = 99},
        {.name = "Go to Related Record", .category = navigation, .params = {{.key = "table", .type = text, .required = true}, {"layout"}, {"layoutNameCalc"}, {"layoutNumberCalc"}, {"animation"}, {.key = "showOnly", .type = flag}, {.key = "matchAllRecords", .type = flag}, {.key = "newWindow", .type = flag}, {.key = "windowStyle", .type = text, .fallback = "Document"}, {"windowName"}, {"height"}, {"width"}, {"top"}, {"left"}, {.key = "close", .type = boolean}, {.key = "dimParent", .type = boolean}}, .write = writers::goToRelatedRecord, .fileMakerName = "Go to Related Record", .fileMakerId = 74},
        {.name = "New Window", .category = window, .params = {{"name"}, {.key = "style", .type = text, .fallback = "Document"}, {"height"}, {"width"}, {"top"}, {"left"}, {"layout"}, {"layoutNameCalc"}, {"layoutNumberCalc"}, {.key = "close", .type = boolean}, {.key = "dimParent", .type = boolean}}, .write = writers::newWindow, .handlerKey = "newWindow", .fileMakerName = "New Window", .fileMakerId = 122},
        {.name = "Close Window", .category = window, .params = {{"name"}}, .write = writers::windowByName, .handlerKey = "closeWindow", .fileMakerName = "Close Window", .fileMakerId = 121},
        {.name = "Select Window", .category = window, .params = {{"name"}, {"windowName"}}, .write = writers::selectWindow, .handlerKey = "selectWindow", .fileMakerName = "Select Window", .fileMakerId = 123},
        {.name = "Adjust Window", .category = window, .params = {{.key = "action", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "WindowState", .attribute = "value"}}, .handlerKey = "adjustWindow", .fileMakerName = "Adjust Window", .fileMakerId = 31},
        {.name = "Move/Resize Window", .category = window, .params = {{"name"}, {"height"}, {"width"}, {"top"}, {"left"}}, .write = writers::moveResizeWindow, .handlerKey = "moveResizeWindow", .fileMakerName = "Move/Resize Window", .fileMakerId = 119},
        {.name = "Set Window Title", .category = window, .params = {{.key = "title", .type = text, .required = true}, {"name"}}, .write = writers::setWindowTitle, .handlerKey = "setWindowTitle", .fileMakerName = "Set Window Title", .fileMakerId = 124},
        {.name = "Refresh Window", .category = window, .write = writers::fixed, .markup = "<Option state=\"False\"/><FlushSQLData state=\"False\"/>", .handlerKey = "refreshWindow", .fileMakerName = "Refresh Window", .fileMakerId = 80},
        {.name = "Set Zoom Level", .category = window, .params = {{.key = "lock", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "Lock", .attribute = "state"}, {.key = "level", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Zoom", .attribute = "value"}}, .handlerKey = "setZoomLevel", .fileMakerName = "Set Zoom Level", .fileMakerId = 97},
        {.name = "View As", .category = window, .params = {{.key = "view", .type = text, .fallback = "Form"}}, .write = writers::viewAs, .handlerKey = "viewAs", .fileMakerName = "View As", .fileMakerId = 30},
        {.name = "If", .category = nesting, .params = {{.key = "condition", .type = text, .required = true, .fallback = "True"}, {.key = "steps", .type = list}, {.key = "elseIf", .type = list}, {.key = "else", .type = list}}, .write = writers::ifBlock, .fileMakerName = "If", .fileMakerId = 68},
        {.name = "Else If", .category = nesting, .params = {{.key = "condition", .type = text, .required = true, .fallback = "True"}}, .write = writers::elseIf, .fileMakerName = "Else If", .fileMakerId = 125},
        {.name = "Loop", .category = nesting, .params = {{.key = "steps", .type = list}, {"exitCondition"}}, .write = writers::loop, .fileMakerName = "Loop", .fileMakerId = 71},
        {.name = "# (comment)", .category = complex, .params = {{"text"}}, .write = writers::comment, .handlerKey = "comment", .fileMakerName = "# (comment)", .fileMakerId = 89},
        {.name = "Exit Script", .category = complex, .params = {{"result"}}, .write = writers::exitScript, .handlerKey = "exitScript", .fileMakerName = "Exit Script", .fileMakerId = 103},
        {.name = "Perform Script", .category = complex, .params = {{.key = "script", .type = text, .required = true}, {"parameter"}, {"file"}}, .write = writers::performScript, .handlerKey = "performScript", .fileMakerName = "Perform Script", .fileMakerId = 1},
        {.name = "Perform Script on Server", .category = complex, .params = {{.key = "script", .type = text, .required = true}, {"parameter"}, {.key = "waitForCompletion", .type = boolean}, {"file"}}, .write = writers::performScriptOnServer, .handlerKey = "performScriptOnServer", .fileMakerName = "Perform Script on Server", .fileMakerId = 164},
        {.name = "Perform Script on Server with Callback", .category = complex, .params = {{.key = "script", .type = text, .required = true}, {"parameter"}, {"file"}, {"callbackScript"}, {"callbackParameter"}, {"callbackFile"}, {.key = "callbackState", .type = text, .fallback = "Continue"}}, .write = writers::performScriptOnServerWithCallback, .handlerKey = "performScriptOnServerWithCallback", .fileMakerName = "Perform Script on Server with Callback", .fileMakerId = 210},
        {.name = "Install OnTimer Script", .category = complex, .params = {{"script"}, {"interval"}, {"parameter"}}, .write = writers::installOnTimerScript, .handlerKey = "installOnTimerScript", .fileMakerName = "Install OnTimer Script", .fileMakerId = 148},
        {.name = "Pause/Resume Script", .category = complex, .params = {{"duration"}}, .write = writers::pauseResumeScript, .handlerKey = "pauseResumeScript", .fileMakerName = "Pause/Resume Script", .fileMakerId = 62},
        {.name = "Configure Local Notification", .category = complex, .params = {{.key = "parameter", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}, {.key = "script", .type = scalar, .fallback = "", .kind = ParamKind::script, .element = "Script"}, {.key = "action", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Action", .attribute = "value"}, {.key = "name", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Name", .group = "Action"}, {.key = "delay", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Delay", .group = "Action"}, {.key = "title", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Title", .group = "Action"}, {.key = "body", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Body", .group = "Action"}, {.key = "button1Label", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Button1Label", .group = "Action"}, {.key = "button2Label", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Button2Label", .group = "Action"}, {.key = "button3Label", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Button3Label", .group = "Action"}, {.key = "button1Foreground", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Button1ForceFgnd", .group = "Action"}, {.key = "button2Foreground", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Button2ForceFgnd", .group = "Action"}, {.key = "button3Foreground", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Button3ForceFgnd", .group = "Action"}, {.key = "showInForeground", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "ShowWhenAppInForeground", .group = "Action"}}, .handlerKey = "configureLocalNotification", .fileMakerName = "Configure Local Notification", .fileMakerId = 187},
        {.name = "Configure NFC Reading", .category = complex, .params = {{.key = "parameter", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}, {.key = "script", .type = scalar, .fallback = "", .kind = ParamKind::script, .element = "Script"}, {.key = "action", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Action", .attribute = "value"}, {.key = "timeout", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Timeout", .group = "Action"}, {.key = "readMultiple", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "ReadMultiple", .group = "Action"}, {.key = "jsonOutput", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "JSONOutput", .group = "Action"}}, .handlerKey = "configureNfcReading", .fileMakerName = "Configure NFC Reading", .fileMakerId = 201},
        {.name = "Configure Region Monitor Script", .category = complex, .params = {{.key = "monitor", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "MonitorType", .attribute = "value"}, {.key = "name", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "RangeName", .group = "MonitorType"}, {.key = "script", .type = scalar, .fallback = "", .kind = ParamKind::script, .element = "Script"}}, .handlerKey = "configureRegionMonitorScript", .fileMakerName = "Configure Region Monitor Script", .fileMakerId = 185},
        {.name = "Trigger Claris Connect Flow", .category = complex, .params = {{"flow"}, {"jsonData"}, {"target"}, {"url"}, {"apiKey"}, {.key = "withDialog", .type = boolean}, {.key = "verifySSL", .type = boolean}}, .write = writers::triggerClarisConnectFlow, .handlerKey = "triggerClarisConnectFlow", .fileMakerName = "Trigger Claris Connect Flow", .fileMakerId = 211},
        {.name = "Perform Find/Replace", .category = complex, .params = {{"find"}, {"replace"}, {.key = "direction", .type = text, .fallback = "Forward"}, {.key = "operation", .type = text, .fallback = "FindNext"}, {.key = "matchCase", .type = boolean}, {.key = "matchWholeWords", .type = boolean}, {.key = "withDialog", .type = boolean}}, .write = writers::performFindReplace, .handlerKey = "performFindReplace", .fileMakerName = "Perform Find/Replace", .fileMakerId = 128},
        {.name = "Set Selection", .category = complex, .params = {{.key = "startPosition", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "StartPosition"}, {.key = "endPosition", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "EndPosition"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "setSelection", .fileMakerName = "Set Selection", .fileMakerId = 130},
        {.name = "Export Field Contents", .category = complex, .params = {{.key = "table", .type = text, .required = true}, {.key = "field", .type = text, .required = true}, {"filePath"}, {.key = "createFolders", .type = boolean}, {.key = "autoOpen", .type = boolean}, {.key = "createEmail", .type = boolean}}, .write = writers::exportFieldContents, .handlerKey = "exportFieldContents", .fileMakerName = "Export Field Contents", .fileMakerId = 132},
        {.name = "Insert Audio/Video", .category = complex, .params = {{"filePath"}, {"calculation"}, {.key = "storeReference", .type = boolean}, {"table"}, {"field"}}, .write = writers::insertFromPath, .handlerKey = "insertAudioVideo", .fileMakerName = "Insert Audio/Video", .fileMakerId = 159},
        {.name = "Insert File", .category = complex, .params = {{"field"}, {"filePath"}, {"table"}, {"target"}, {.key = "storeReference", .type = boolean}, {"dialogTitle"}, {.key = "withDialog", .type = boolean}}, .write = writers::insertFile, .handlerKey = "insertFile", .fileMakerName = "Insert File", .fileMakerId = 131},
        {.name = "Insert from Device", .category = complex, .params = {{.key = "type", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "InsertFrom", .attribute = "value"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {.key = "camera", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Camera", .attribute = "choice", .calcElement = "", .group = "DeviceOptions"}, {.key = "resolution", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Resolution", .attribute = "choice", .calcElement = "", .group = "DeviceOptions"}, {"table"}}, .handlerKey = "insertFromDevice", .fileMakerName = "Insert from Device", .fileMakerId = 161},
        {.name = "Insert from Index", .category = complex, .params = {{.key = "selectAll", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "SelectAll"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "insertFromIndex", .fileMakerName = "Insert from Index", .fileMakerId = 11},
        {.name = "Insert from Last Visited", .category = complex, .params = {{.key = "selectAll", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "SelectAll"}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "insertFromLastVisited", .fileMakerName = "Insert from Last Visited", .fileMakerId = 12},
        {.name = "Insert from URL", .category = complex, .params = {{.key = "url", .type = text, .required = true}, {"table"}, {"field"}, {.key = "verifySSL", .type = boolean}, {"curlOptions"}, {"target"}}, .write = writers::insertFromUrl, .handlerKey = "insertFromUrl", .fileMakerName = "Insert from URL", .fileMakerId = 160},
        {.name = "Insert PDF", .category = complex, .params = {{"filePath"}, {.key = "storeReference", .type = boolean}, {"table"}, {"field"}}, .write = writers::insertFromPath, .handlerKey = "insertPdf", .fileMakerName = "Insert PDF", .fileMakerId = 158},
        {.name = "Insert Picture", .category = complex, .params = {{"filePath"}, {.key = "storeReference", .type = boolean}, {"table"}, {"field"}}, .write = writers::insertFromPath, .handlerKey = "insertPicture", .fileMakerName = "Insert Picture", .fileMakerId = 56},
        {.name = "Insert QuickTime", .category = empty, .write = writers::fixed, .fileMakerName = "Insert QuickTime", .fileMakerId = 59, .offered = false},
        {.name = "Insert Object (Windows)", .category = empty, .write = writers::fixed, .fileMakerName = "Insert Object", .fileMakerId = 78, .offered = false},
        {.name = "Insert Text", .category = complex, .params = {{.key = "selectAll", .type = scalar}, {.key = "text", .type = scalar}, {.key = "field", .type = scalar}, {"table"}}, .write = writers::insertText, .handlerKey = "insertText", .fileMakerName = "Insert Text", .fileMakerId = 61},
        {.name = "Relookup Field Contents", .category = complex, .params = {{.key = "withDialog", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "NoInteract", .attribute = "state", .calcElement = "", .group = "", .invert = true}, {.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {"table"}}, .handlerKey = "relookupFieldContents", .fileMakerName = "Relookup Field Contents", .fileMakerId = 40},
        {.name = "Replace Field Contents", .category = complex, .params = {{"table"}, {"field"}, {"calculation"}, {"serialNumbers"}, {.key = "withDialog", .type = boolean}}, .write = writers::replaceFieldContents, .handlerKey = "replaceFieldContents", .fileMakerName = "Replace Field Contents", .fileMakerId = 91},
        {.name = "Insert Embedding", .category = complex, .params = {{"field"}, {"account"}, {"model"}, {"inputText"}, {"table"}}, .write = writers::insertEmbedding, .handlerKey = "insertEmbedding", .fileMakerName = "Insert Embedding", .fileMakerId = 215},
        {.name = "Export Records", .category = complex, .params = {{"filePath"}, {"format"}, {.key = "fields", .type = list}, {.key = "characterSet", .type = text, .fallback = "UTF-8"}, {.key = "formatUsingCurrentLayout", .type = boolean}, {.key = "withDialog", .type = boolean}, {.key = "createFolders", .type = boolean}, {.key = "autoOpen", .type = boolean}, {.key = "createEmail", .type = boolean}}, .write = writers::exportRecords, .handlerKey = "exportRecords", .fileMakerName = "Export Records", .fileMakerId = 36},
        {.name = "Import Records", .category = complex, .params = {{"filePath"}, {.key = "source", .type = text, .fallback = "File"}, {.key = "mapping", .type = list}, {.key = "withDialog", .type = boolean}, {.key = "verifySSL", .type = boolean}}, .write = writers::importRecords, .handlerKey = "importRecords", .fileMakerName = "Import Records", .fileMakerId = 35},
        {.name = "Save Records as Excel", .category = complex, .params = {{"filePath"}, {"records"}, {.key = "useFieldNames", .type = boolean}, {.key = "withDialog", .type = boolean}, {.key = "createFolders", .type = boolean}, {.key = "autoOpen", .type = boolean}, {.key = "createEmail", .type = boolean}}, .write = writers::saveRecordsAsExcel, .handlerKey = "saveRecordsAsExcel", .fileMakerName = "Save Records as Excel", .fileMakerId = 143},
        {.name = "Save Records as JSONL", .category = complex, .params = {{"filePath"}, {.key = "createFolders", .type = boolean}, {.key = "fineTuneFormat", .type = boolean}, {.key = "autoOpen", .type = boolean}, {.key = "createEmail", .type = boolean}, {"table"}, {"systemPrompt"}, {"userPrompt"}, {"assistantPrompt"}}, .write = writers::saveRecordsAsJsonl, .handlerKey = "saveRecordsAsJsonl", .fileMakerName = "Save Records as JSONL", .fileMakerId = 225},
        {.name = "Save Records as PDF", .category = complex, .params = {{"filePath"}, {"records"}, {.key = "append", .type = boolean}, {.key = "withDialog", .type = boolean}, {.key = "createFolders", .type = boolean}, {.key = "autoOpen", .type = boolean}, {.key = "createEmail", .type = boolean}}, .write = writers::saveRecordsAsPdf, .handlerKey = "saveRecordsAsPdf", .fileMakerName = "Save Records as PDF", .fileMakerId = 144},
        {.name = "Save Records as Snapshot Link", .category = complex, .params = {{.key = "createFolders", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "CreateDirectories"}, {.key = "createEmail", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "CreateEmail"}, {.key = "records", .type = scalar, .fallback = "BrowsedRecords", .kind = ParamKind::enumeration, .element = "SaveType"}, {.key = "filePath", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "UniversalPathList"}}, .handlerKey = "saveRecordsAsSnapshotLink", .fileMakerName = "Save Records as Snapshot Link", .fileMakerId = 152},
        {.name = "Truncate Table", .category = complex, .params = {{.key = "withDialog", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "NoInteract", .attribute = "state", .calcElement = "", .group = "", .invert = true}, {.key = "table", .type = scalar, .fallback = "", .kind = ParamKind::reference, .element = "BaseTable"}}, .handlerKey = "truncateTable", .fileMakerName = "Truncate Table", .fileMakerId = 182},
        {.name = "Constrain Found Set", .category = complex, .params = {{.key = "restore", .type = boolean}, {.key = "requests", .type = list}}, .write = writers::performFind, .markup = "<Option state=\"False\"/>", .handlerKey = "constrainFoundSet", .fileMakerName = "Constrain Found Set", .fileMakerId = 126},
        {.name = "Extend Found Set", .category = complex, .params = {{.key = "restore", .type = boolean}, {.key = "requests", .type = list}}, .write = writers::performFind, .handlerKey = "extendFoundSet", .fileMakerName = "Extend Found Set", .fileMakerId = 127},
        {.name = "Find Matching Records", .category = complex, .params = {{"table"}, {"field"}, {.key = "mode", .type = text, .fallback = "Replace"}}, .write = writers::findMatchingRecords, .handlerKey = "findMatchingRecords", .fileMakerName = "Find Matching Records", .fileMakerId = 155},
        {.name = "Omit Multiple Records", .category = complex, .params = {{"count"}}, .write = writers::omitMultipleRecords, .handlerKey = "omitMultipleRecords", .fileMakerName = "Omit Multiple Records", .fileMakerId = 26},
        {.name = "Perform Find", .category = complex, .params = {{.key = "restore", .type = boolean}, {.key = "requests", .type = list}}, .write = writers::performFind, .handlerKey = "performFind", .fileMakerName = "Perform Find", .fileMakerId = 28},
        {.name = "Perform Quick Find", .category = complex, .params = {{.key = "searchText", .type = text, .required = true}}, .write = writers::performQuickFind, .handlerKey = "performQuickFind", .fileMakerName = "Perform Quick Find", .fileMakerId = 150},
        {.name = "Sort Records", .category = complex, .params = {{.key = "restore", .type = boolean}, {.key = "withDialog", .type = boolean}, {.key = "sortFields", .type = list}, {.key = "keepSorted", .type = boolean}}, .write = writers::sortRecords, .handlerKey = "sortRecords", .fileMakerName = "Sort Records", .fileMakerId = 39},
        {.name = "Sort Records by Field", .category = complex, .params = {{"field"}, {"table"}, {.key = "order", .type = text, .fallback = "Ascending"}}, .write = writers::sortRecordsByField, .handlerKey = "sortRecordsByField", .fileMakerName = "Sort Records by Field", .fileMakerId = 154},
        {.name = "Close Data File", .category = complex, .params = {{.key = "fileId", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}}, .handlerKey = "closeDataFile", .fileMakerName = "Close Data File", .fileMakerId = 196},
        {.name = "Convert File", .category = complex, .params = {{"filePath"}, {"calculation"}, {.key = "withDialog", .type = boolean}, {.key = "verifySSL", .type = boolean}}, .write = writers::convertFile, .handlerKey = "convertFile", .fileMakerName = "Convert File", .fileMakerId = 139},
        {.name = "Create Data File", .category = complex, .params = {{.key = "createFolders", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "CreateDirectories"}, {.key = "filePath", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "UniversalPathList"}}, .handlerKey = "createDataFile", .fileMakerName = "Create Data File", .fileMakerId = 190},
        {.name = "Delete File", .category = complex, .params = {{.key = "filePath", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "UniversalPathList"}}, .handlerKey = "deleteFile", .fileMakerName = "Delete File", .fileMakerId = 197},
        {.name = "Get Data File Position", .category = complex, .params = {{.key = "fileId", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}, {.key = "target", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}}, .handlerKey = "getDataFilePosition", .fileMakerName = "Get Data File Position", .fileMakerId = 194},
        {.name = "Get File Exists", .category = complex, .params = {{.key = "filePath", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "UniversalPathList"}, {.key = "target", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}}, .handlerKey = "getFileExists", .fileMakerName = "Get File Exists", .fileMakerId = 188},
        {.name = "Get File Size", .category = complex, .params = {{.key = "filePath", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "UniversalPathList"}, {.key = "target", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}}, .handlerKey = "getFileSize", .fileMakerName = "Get File Size", .fileMakerId = 189},
        {.name = "Open Data File", .category = complex, .params = {{.key = "filePath", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "UniversalPathList"}, {.key = "target", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}}, .handlerKey = "openDataFile", .fileMakerName = "Open Data File", .fileMakerId = 191},
        {.name = "Print", .category = complex, .params = {{.key = "withDialog", .type = boolean}, {.key = "restore", .type = boolean}}, .write = writers::print, .handlerKey = "print", .fileMakerName = "Print", .fileMakerId = 43},
        {.name = "Read from Data File", .category = complex, .params = {{.key = "readAs", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "DataSourceType"}, {.key = "fileId", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}, {.key = "target", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {.key = "amount", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Count"}}, .handlerKey = "readFromDataFile", .fileMakerName = "Read from Data File", .fileMakerId = 193},
        {.name = "Rename File", .category = complex, .params = {{.key = "sourceFile", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "UniversalPathList"}, {.key = "newName", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}}, .handlerKey = "renameFile", .fileMakerName = "Rename File", .fileMakerId = 199},
        {.name = "Save a Copy as", .category = complex, .params = {{.key = "createFolders", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "CreateDirectories"}, {.key = "autoOpen", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "AutoOpen"}, {.key = "createEmail", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "CreateEmail"}, {.key = "copyType", .type = scalar, .fallback = "Copy", .kind = ParamKind::enumeration, .element = "SaveAsType"}, {.key = "filePath", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "UniversalPathList"}}, .handlerKey = "saveACopyAs", .fileMakerName = "Save a Copy as", .fileMakerId = 37},
        {.name = "Save a Copy as XML", .category = complex, .params = {{.key = "includeDetails", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "Option"}, {.key = "filePath", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "UniversalPathList"}, {.key = "windowName", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}}, .handlerKey = "saveACopyAsXml", .fileMakerName = "Save a Copy as XML", .fileMakerId = 3},
        {.name = "Set Data File Position", .category = complex, .params = {{.key = "fileId", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}, {.key = "newPosition", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "position"}}, .handlerKey = "setDataFilePosition", .fileMakerName = "Set Data File Position", .fileMakerId = 195},
        {.name = "Write to Data File", .category = complex, .params = {{.key = "appendLineFeed", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "AppendLineFeed"}, {.key = "writeAs", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "DataSourceType"}, {.key = "fileId", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}, {.key = "dataSource", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}}, .handlerKey = "writeToDataFile", .fileMakerName = "Write to Data File", .fileMakerId = 192},
        {.name = "Add Account", .category = complex, .params = {{.key = "expirePassword", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "ChgPwdOnNextLogin", .attribute = "value"}, {.key = "accountName", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "AccountName"}, {.key = "password", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Password"}, {.key = "privilegeSet", .type = scalar, .fallback = "", .kind = ParamKind::reference, .element = "PrivilegeSet"}, {.key = "accountType", .type = scalar, .fallback = "FileMaker", .kind = ParamKind::text, .element = "AccountType", .attribute = "", .calcElement = "", .group = "AddAccount"}}, .handlerKey = "addAccount", .fileMakerName = "Add Account", .fileMakerId = 134},
        {.name = "Change Password", .category = complex, .params = {{.key = "withDialog", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "NoInteract", .attribute = "state", .calcElement = "", .group = "", .invert = true}, {.key = "oldPassword", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "OldPassword"}, {.key = "newPassword", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "NewPassword"}}, .handlerKey = "changePassword", .fileMakerName = "Change Password", .fileMakerId = 83},
        {.name = "Delete Account", .category = complex, .params = {{.key = "accountName", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "AccountName"}}, .handlerKey = "deleteAccount", .fileMakerName = "Delete Account", .fileMakerId = 135},
        {.name = "Enable Account", .category = complex, .params = {{.key = "activate", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "AccountOperation"}, {.key = "accountName", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "AccountName"}}, .handlerKey = "enableAccount", .fileMakerName = "Enable Account", .fileMakerId = 137},
        {.name = "Re-Login", .category = complex, .params = {{.key = "withDialog", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "NoInteract", .attribute = "state", .calcElement = "", .group = "", .invert = true}, {.key = "accountName", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "AccountName"}, {.key = "password", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Password"}}, .handlerKey = "reLogin", .fileMakerName = "Re-Login", .fileMakerId = 138},
        {.name = "Reset Account Password", .category = complex, .params = {{.key = "expirePassword", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "ChgPwdOnNextLogin", .attribute = "value"}, {.key = "accountName", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "AccountName"}, {.key = "newPassword", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Password"}}, .handlerKey = "resetAccountPassword", .fileMakerName = "Reset Account Password", .fileMakerId = 136},
        {.name = "Configure AI Account", .category = complex, .params = {{.key = "provider", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "LLMType", .attribute = "value"}, {.key = "accountName", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "AccoutName", .group = "SetLLMAccout"}, {.key = "apiKey", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "AccessAPIKey", .group = "SetLLMAccout"}, {"model"}}, .handlerKey = "configureAiAccount", .fileMakerName = "Configure AI Account", .fileMakerId = 212},
        {.name = "Configure Machine Learning Model", .category = complex, .params = {{"name"}, {"model"}, {.key = "format", .type = text, .fallback = "General"}, {.key = "operation", .type = text, .fallback = "Unload"}}, .write = writers::configureMachineLearningModel, .handlerKey = "configureMachineLearningModel", .fileMakerName = "Configure Machine Learning Model", .fileMakerId = 202},
        {.name = "Configure Prompt Template", .category = complex, .params = {{"name"}, {"template"}, {"answerPrompt"}, {"tables"}, {.key = "provider", .type = text, .fallback = "ChatGPT"}, {.key = "requestType", .type = text, .fallback = "SQLQuery"}}, .write = writers::configurePromptTemplate, .handlerKey = "configurePromptTemplate", .fileMakerName = "Configure Prompt Template", .fileMakerId = 226},
        {.name = "Configure RAG Account", .category = complex, .params = {{"accountName"}, {"endpoint"}, {"apiKey"}, {.key = "verifySSL", .type = boolean}}, .write = writers::configureRagAccount, .handlerKey = "configureRagAccount", .fileMakerName = "Configure RAG Account ", .fileMakerId = 227},
        {.name = "Configure Regression Model", .category = complex, .params = {{"model"}, {"name"}, {"numTrees"}, {.key = "action", .type = text, .fallback = "Train"}, {"vectorsField"}, {"labelsField"}, {"parameters"}, {"target"}}, .write = writers::configureRegressionModel, .handlerKey = "configureRegressionModel", .fileMakerName = "Configure Regression Model", .fileMakerId = 222},
        {.name = "Fine-Tune Model", .category = complex, .params = {{"model"}, {"account"}, {"trainingFile"}, {"table"}, {"parameters"}, {"target"}}, .write = writers::fineTuneModel, .handlerKey = "fineTuneModel", .fileMakerName = "Fine-Tune Model", .fileMakerId = 213},
        {.name = "Generate Response from Model", .category = complex, .params = {{"prompt"}, {"account"}, {"model"}, {"instructions"}, {"temperature"}, {"parameters"}, {"target"}, {.key = "streaming", .type = boolean}}, .write = writers::generateResponseFromModel, .handlerKey = "generateResponseFromModel", .fileMakerName = "Generate Response from Model", .fileMakerId = 220},
        {.name = "Insert Embedding in Found Set", .category = complex, .params = {{"target"}, {"field"}, {"account"}, {"model"}, {"table"}, {.key = "overwrite", .type = boolean}, {"maxRecPerCall"}, {"parameters"}}, .write = writers::insertEmbeddingInFoundSet, .handlerKey = "insertEmbeddingInFoundSet", .fileMakerName = "Insert Embedding in Found Set", .fileMakerId = 216},
        {.name = "Perform Find by Natural Language", .category = complex, .params = {{"query"}, {"account"}, {"model"}, {"temperature"}, {"parameters"}, {"target"}, {.key = "action", .type = text, .fallback = "Query"}}, .write = writers::performFindByNaturalLanguage, .handlerKey = "performFindByNaturalLanguage", .fileMakerName = "Perform Find by Natural Language", .fileMakerId = 221},
        {.name = "Perform RAG Action", .category = complex, .params = {{.key = "streaming", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "Stream"}, {.key = "action", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "RAGSpaceAction", .attribute = "", .calcElement = "", .group = "RAGSpace"}, {.key = "account", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "RAGAccountName", .attribute = "", .calcElement = "", .group = "RAGSpace"}, {.key = "collection", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "SpaceID", .attribute = "", .calcElement = "", .group = "RAGSpace"}, {.key = "query", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "PromptMessage", .attribute = "", .calcElement = "", .group = "RAGSpace"}}, .handlerKey = "performRagAction", .fileMakerName = "Perform RAG Action", .fileMakerId = 219},
        {.name = "Perform Semantic Find", .category = complex, .params = {{.key = "field", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}, {.key = "query", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Query", .attribute = "type", .calcElement = "", .group = "LLMSemanticFind"}, {.key = "account", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "AccountName", .attribute = "", .calcElement = "", .group = "LLMSemanticFind"}, {.key = "model", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "LLMEmbeddingModel", .group = "LLMSemanticFind"}, {.key = "text", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Text", .group = "LLMSemanticFind"}, {.key = "image", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Image", .group = "LLMSemanticFind"}, {.key = "count", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Count", .group = "LLMSemanticFind"}, {.key = "condition", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Condition", .attribute = "type", .group = "LLMSemanticFind"}, {.key = "records", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Records", .attribute = "type", .group = "LLMSemanticFind"}, {.key = "threshold", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Threshold", .group = "LLMSemanticFind"}, {"table"}}, .handlerKey = "performSemanticFind", .fileMakerName = "Perform Semantic Find", .fileMakerId = 218},
        {.name = "Perform SQL Query by Natural Language", .category = complex, .params = {{"query"}, {"account"}, {"model"}, {"parameters"}, {"target"}, {.key = "streaming", .type = boolean}, {.key = "action", .type = text, .fallback = "Query"}}, .write = writers::performSqlQueryByNaturalLanguage, .handlerKey = "performSqlQueryByNaturalLanguage", .fileMakerName = "Perform SQL Query by Natural Language", .fileMakerId = 214},
        {.name = "Set AI Call Logging", .category = complex, .params = {{.key = "on", .type = scalar}, {"logFile"}, {.key = "verbose", .type = boolean}, {.key = "truncateEmbeddings", .type = boolean}}, .write = writers::setAiCallLogging, .handlerKey = "setAiCallLogging", .fileMakerName = "Set AI Call Logging", .fileMakerId = 217},
        {.name = "Show Custom Dialog", .category = complex, .params = {{.key = "title", .type = text, .required = true}, {"message"}, {.key = "button1", .type = text, .fallback = "\"OK\""}, {"button2"}, {"button3"}, {.key = "fields", .type = list}}, .write = writers::showCustomDialog, .handlerKey = "showCustomDialog", .fileMakerName = "Show Custom Dialog", .fileMakerId = 87},
        {.name = "Send Mail", .category = complex, .params = {{"to"}, {"cc"}, {"bcc"}, {"subject"}, {"body"}, {"attachments"}, {.key = "withDialog", .type = boolean}, {.key = "viaSmtp", .type = boolean}, {.key = "oneEmailPerRecord", .type = boolean}}, .write = writers::sendMail, .handlerKey = "sendMail", .fileMakerName = "Send Mail", .fileMakerId = 63},
        {.name = "Open URL", .category = complex, .params = {{.key = "url", .type = text, .required = true}, {.key = "withDialog", .type = boolean}}, .write = writers::openUrl, .handlerKey = "openUrl", .fileMakerName = "Open URL", .fileMakerId = 111},
        {.name = "Set Web Viewer", .category = complex, .params = {{"action"}, {"objectName"}, {"url"}}, .write = writers::setWebViewer, .handlerKey = "setWebViewer", .fileMakerName = "Set Web Viewer", .fileMakerId = 146},
        {.name = "Execute FileMaker Data API", .category = complex, .params = {{"target"}, {"request"}}, .write = writers::executeFileMakerDataApi, .handlerKey = "executeFileMakerDataApi", .fileMakerName = "Execute FileMaker Data API", .fileMakerId = 203},
        {.name = "Execute SQL", .category = complex, .params = {{.key = "withDialog", .type = boolean}, {"sqlText"}}, .write = writers::executeSql, .handlerKey = "executeSql", .fileMakerName = "Execute SQL", .fileMakerId = 117},
        {.name = "Perform AppleScript (macOS)", .category = complex, .params = {{"calculation"}, {"nativeAppleScript"}}, .write = writers::performAppleScript, .handlerKey = "performAppleScript", .fileMakerName = "Perform AppleScript", .fileMakerId = 67},
        {.name = "Perform JavaScript in Web Viewer", .category = complex, .params = {{"objectName"}, {"functionName"}, {.key = "parameters", .type = list}}, .write = writers::performJavaScriptInWebViewer, .handlerKey = "performJavaScriptInWebViewer", .fileMakerName = "Perform JavaScript in Web Viewer", .fileMakerId = 175},
        {.name = "Send Event", .category = complex, .params = {{.key = "target", .type = text, .fallback = "<unknown>"}, {.key = "eventClass", .type = text, .fallback = "misc"}, {.key = "eventId", .type = text, .fallback = "dosc"}}, .write = writers::sendEvent, .handlerKey = "sendEvent", .fileMakerName = "Send Event", .fileMakerId = 57},
        {.name = "Send DDE Execute (Windows)", .category = complex, .params = {{"serviceName"}, {"topicName"}, {"commands"}}, .write = writers::sendDdeExecute, .handlerKey = "sendDdeExecute", .fileMakerName = "Send DDE Execute", .fileMakerId = 64},
        {.name = "Speak (macOS)", .category = complex, .params = {{"text"}, {"voice"}, {.key = "waitForCompletion", .type = boolean}}, .write = writers::speak, .handlerKey = "speak", .fileMakerName = "Speak", .fileMakerId = 66},
        {.name = "Dial Phone", .category = complex, .params = {{.key = "withDialog", .type = scalar, .fallback = "True", .kind = ParamKind::boolean, .element = "NoInteract", .attribute = "state", .calcElement = "", .group = "", .invert = true}, {.key = "useDialPreferences", .type = scalar, .fallback = "True", .kind = ParamKind::enumeration, .element = "UseDialPreferences"}, {.key = "phoneNumber", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}}, .handlerKey = "dialPhone", .fileMakerName = "Dial Phone", .fileMakerId = 65},
        {.name = "Get Folder Path", .category = complex, .params = {{.key = "allowFolderCreation", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "AllowFolderCreation"}, {.key = "title", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "DialogTitle"}, {.key = "defaultLocation", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "DefaultLocation"}, {.key = "target", .type = scalar, .fallback = "", .kind = ParamKind::text, .element = "Name"}}, .handlerKey = "getFolderPath", .fileMakerName = "Get Folder Path", .fileMakerId = 181},
        {.name = "Install Menu Set", .category = complex, .params = {{"menuSet"}}, .write = writers::installMenuSet, .handlerKey = "installMenuSet", .fileMakerName = "Install Menu Set", .fileMakerId = 142},
        {.name = "Install Plug-In File", .category = complex, .params = {{.key = "plugIn", .type = scalar, .fallback = "", .kind = ParamKind::field, .element = "Field"}}, .handlerKey = "installPlugInFile", .fileMakerName = "Install Plug-In File", .fileMakerId = 157},
        {.name = "Plug-In Step", .category = complex, .params = {{.key = "name", .type = text, .required = true}, {.key = "source", .type = text, .required = true}, {.key = "index", .type = scalar}, {.key = "parameters", .type = list}, {.key = "selectAll", .type = boolean}, {"target"}, {"field"}, {"table"}, {.key = "values", .type = list}}, .write = writers::plugInStep, .handlerKey = "plugInStep", .fileMakerName = "Plug-In Step", .fileMakerId = 186, .offered = false},
        {.name = "Refresh Object", .category = complex, .params = {{"objectName"}, {"repetition"}}, .write = writers::refreshObject, .handlerKey = "refreshObject", .fileMakerName = "Refresh Object", .fileMakerId = 167},
        {.name = "Refresh Portal", .category = complex, .params = {{"objectName"}}, .write = writers::refreshPortal, .handlerKey = "refreshPortal", .fileMakerName = "Refresh Portal", .fileMakerId = 180},
        {.name = "Save a Copy as Add-on Package", .category = complex, .params = {{.key = "replaceExisting", .type = scalar, .fallback = "False", .kind = ParamKind::boolean, .element = "LinkAvail"}, {.key = "filePath", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}}, .handlerKey = "saveACopyAsAddonPackage", .fileMakerName = "Save a Copy as Add-on Package", .fileMakerId = 96},
        {.name = "Set Session Identifier", .category = complex, .params = {{.key = "identifier", .type = scalar, .fallback = "", .kind = ParamKind::calculation, .element = "Calculation"}}, .handlerKey = "setSessionIdentifier", .fileMakerName = "Set Session Identifier", .fileMakerId = 208},
        {.name = "AVPlayer Play", .category = complex, .params = {{"objectName"}, {"table"}, {"field"}, {"repetition"}, {"presentation"}, {"position"}, {"startOffset"}, {"endOffset"}, {.key = "hideControls", .type = boolean}, {.key = "disableInteraction", .type = boolean}}, .write = writers::avPlayerPlay, .handlerKey = "avPlayerPlay", .fileMakerName = "AVPlayer Play", .fileMakerId = 177},
        {.name = "AVPlayer Set Options", .category = complex, .params = {{.key = "presentation", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Presentation", .attribute = "value"}, {.key = "position", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "PlaybackPosition"}, {.key = "startOffset", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "StartOffset"}, {.key = "endOffset", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "EndOffset"}, {.key = "volume", .type = scalar, .fallback = "", .kind = ParamKind::namedCalc, .element = "Calculation", .attribute = "", .calcElement = "Volume"}, {.key = "hideControls", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "HideControls", .attribute = "value"}, {.key = "disableInteraction", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "DisableInteraction", .attribute = "value"}, {.key = "disableExternalControls", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "DisableExternalControls", .attribute = "value"}, {.key = "pauseInBackground", .type = scalar, .fallback = "", .kind = ParamKind::boolean, .element = "PauseInBackground", .attribute = "value"}, {.key = "zoom", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Zoom", .attribute = "value"}, {.key = "sequence", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "Sequence", .attribute = "value"}}, .handlerKey = "avPlayerSetOptions", .fileMakerName = "AVPlayer Set Options", .fileMakerId = 179},
        {.name = "AVPlayer Set Playback State", .category = complex, .params = {{.key = "state", .type = scalar, .fallback = "", .kind = ParamKind::enumeration, .element = "PlaybackState", .attribute = "value"}}, .handlerKey = "avPlayerSetPlaybackState", .fileMakerName = "AVPlayer Set Playback State", .fileMakerId = 178},
    };
    // clang-format on
}

// Two indexes over the one catalogue, pointing at its entries and owning none of them. An entry
// can sit under up to four keys: its catalogue name and FileMaker's own name, each as written and
// in lower case. "Speak (macOS)", for instance, is reachable by that name, by "Speak", by "speak
// (macos)" and by "speak". The raw pointers are sound only because the catalogue is a constant
// static whose vector is not resized after it is built.
struct Maps
{
    // Keys are views, so this map stores no text of its own: the characters belong to the
    // catalogue entry or to the literal it was made from, and both outlive the map. It also means
    // that a lookup with a string_view needs no allocation. A key made from a temporary string
    // must not be put in here, since the view would dangle as soon as that string was gone.
    std::unordered_map<std::string_view, const StepDef*> exact;
    // Keys are owned strings here, because the lower-case text is made for this map and exists
    // nowhere in the catalogue. With a string_view as the key type, the view would point at the
    // result of asciiLower, which is destroyed at the end of the statement that inserts it.
    std::unordered_map<std::string, const StepDef*> lower;
};

// Gives the name indexes, built from the finished catalogue on the first call. Building them calls
// StepRegistry::all, so the catalogue's static is complete before this one is; statics are
// destroyed in the reverse order, so the catalogue also outlives the pointers kept here. The
// dependency must stay one-way: if building the catalogue came to need lookup, the two
// initialisations would wait on each other.
const Maps& maps()
{
    // A local static is initialised once, by the first caller, while other threads arriving at the
    // same moment wait for it. From then on the maps are constant, and concurrent lookups can read
    // them without a lock. Should the initialiser throw, for want of memory say, nothing is kept
    // and the next call tries again.
    static const Maps built = [] {
        // The maps are filled through this local, as the static itself is const and can't be
        // inserted into once it has been initialised.
        Maps m;
        // The loop variable has to be a reference. The addresses taken below must be those of the
        // catalogue's own elements; with a copy for each turn, every stored pointer would name a
        // local that is gone when the turn ends.
        for (const StepDef& def : StepRegistry::all()) {
            // emplace keeps the entry that is already there when the key is taken, so on a clash
            // the earlier entry in the catalogue would win and the later one could not be found by
            // that name. Nothing reports such a clash, so a new entry needs a name that no other
            // entry uses in either of its two name members.
            m.exact.emplace(def.name, &def);
            // FileMaker's own name can differ from the catalogue's. "Insert Object (Windows)" is
            // "Insert Object" to FileMaker, "Send DDE Execute (Windows)" is "Send DDE Execute",
            // and "Configure RAG Account" carries a trailing space in FileMaker's spelling.
            // Indexing both lets a name from the clipboard XML and a name from the catalogue
            // arrive at the same entry. Where the two are equal, as for "Beep", the key is already
            // taken and this line adds nothing.
            m.exact.emplace(def.fileMakerName, &def);
            // The same function that folds the key here also folds the name in lookup. The two
            // must stay the same, since a key folded by one rule can't be relied on to match a
            // name folded by another.
            m.lower.emplace(asciiLower(def.name), &def);
            // Two names that differ only in case fall together here. "Open Upload To Host" and
            // FileMaker's "Open Upload to Host" are two keys in the exact map but one key in this
            // one, "open upload to host", so this second emplace has no effect for that entry. It
            // does count for an entry such as "Perform AppleScript (macOS)", whose lower-case
            // forms differ by the suffix.
            m.lower.emplace(asciiLower(def.fileMakerName), &def);
        }
        // Handing the maps out by value costs no second fill: the local is either constructed
        // directly in the static or moved into it. The pointers stored as values are unaffected,
        // as they refer to the catalogue and not to anything inside the maps.
        return m;
    }();
    // The reference stays valid until the statics are destroyed at exit, so a caller may hold on
    // to it for the length of a lookup or longer without copying the maps.
    return built;
}

} // namespace

// Gives the bare text of a category, such as "navigation" for StepCategory::navigation. toString
// builds its longer form on top of this one, so a text changed in the table below changes in both
// places. The view refers to a string literal and can be kept by the caller for as long as it
// likes.
std::string_view categoryName(StepCategory category)
{
    // One row for each category, nine in all, and the 9 in the type has to agree with the number
    // of rows: a new category needs a row here and a larger number. Being constexpr and static,
    // the table is laid down once at compile time and is not rebuilt on each call, which also
    // makes it free of any order of initialisation between source files.
    static constexpr NameTable<StepCategory, 9> kCategories = {{
        {StepCategory::empty, "empty"},
        {StepCategory::toggle, "toggle"},
        {StepCategory::calculation, "calculation"},
        {StepCategory::variable, "variable"},
        {StepCategory::field, "field"},
        {StepCategory::navigation, "navigation"},
        {StepCategory::window, "window"},
        {StepCategory::nesting, "nesting"},
        {StepCategory::complex, "complex"},
    }};
    // What goes back is a view, so the text passed here beside the table has to be a literal as
    // well, like those in the rows. A std::string put together in this function would be destroyed
    // on return and leave the caller with a view of freed memory.
    return nameIn(kCategories, category, "complex");
}

// Gives the qualified text of a category: "StepCategory." followed by what categoryName says, so
// "StepCategory.window" for StepCategory::window. These texts don't exist as literals, so they
// have to be stored somewhere before a view of them can be returned. They are made once for all
// categories and looked up from then on, which spares a string for every call.
std::string_view toString(StepCategory category)
{
    // The values are owned strings, kept in a static, because the function returns a view into
    // them. Returning a view of a string joined on the spot would dangle. The map is constant
    // after its initialiser has run, so no later insertion or erasure can disturb a string that
    // some caller is still looking at.
    static const std::unordered_map<StepCategory, std::string> texts = [] {
        // Filled as an ordinary map first, since the static it ends up in is const. An
        // unordered_map keyed by an enumeration needs no hash of its own, as std::hash covers
        // enumeration types.
        std::unordered_map<StepCategory, std::string> t;
        // Walks the categories by number, from 0 up to and including StepCategory::complex. That
        // relies on the enumerators being numbered without gaps from zero and on complex being the
        // last of them. A category declared after complex would not be reached here, and asking
        // for its text would then throw at the lookup below. The bound is inclusive: with < in
        // place of <=, complex itself would be left out.
        for (int i = 0; i <= static_cast<int>(StepCategory::complex); ++i) {
            // The loop counts in int because an enumeration has no increment of its own; the cast
            // takes the number back to the category that categoryName and the map key need.
            auto c = static_cast<StepCategory>(i);
            // The view from categoryName is turned into a std::string first, because joining a
            // string or a literal to a string_view with + is not something the standard library
            // offers in C++20. The prefix ends in a full stop, so "toggle" becomes
            // "StepCategory.toggle". Each number comes up once in the loop, so emplace does not
            // meet a key that is already taken.
            t.emplace(c, "StepCategory." + std::string(categoryName(c)));
        }
        // Views are taken from the static only, after this return, so it makes no difference to
        // callers whether the map is moved or built in place.
        return t;
    }();
    // at is the const lookup that refuses an unknown key: a value outside the range filled above
    // throws std::out_of_range instead of yielding an empty text. The [] operator is no
    // alternative, as it inserts when the key is missing and so can't be called on a const map.
    // The std::string found here converts to a view of the characters held in the static map.
    return texts.at(category);
}

// Translates a parameter's declared type into the type names JSON Schema uses. A parameter may
// accept more than one JSON type, which is why the result is a list even where it holds a single
// name. The names are views of literals; only the vector is created anew for each call, so a
// caller may alter its copy freely.
std::vector<std::string_view> jsonSchemaTypes(ParamType type)
{
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point at this place when a ParamType is added. A type without a case would otherwise pass
    // quietly through to the return after the switch and be described as a string.
    switch (type) {
    case ParamType::text:
        // Text is a JSON string and nothing else, also where the content is a number or a
        // calculation. The repetition of Set Variable is declared as text with the fallback "1",
        // so by this schema a caller writes "2" in quotes and not the bare number 2.
        return {"string"};
    case ParamType::boolean:
        // Only true and false fit. The switch of a toggle step such as Allow User Abort is
        // declared this way, so the word "True" in quotes does not match the schema for it, while
        // it does for a parameter declared as a flag or a scalar.
        return {"boolean"};
    case ParamType::flag:
        // A flag is a yes or no that may also come as a string or a number, as with exitAfterLast
        // of Go to Record/Request/Page. This is wider than ParamType::boolean, so moving a
        // parameter from flag to boolean narrows what callers may send, even though its meaning
        // stays the same.
        return {"boolean", "string", "number"};
    case ParamType::textOrBoolean:
        // Narrower than a flag or a scalar by one type: a number is not among the names given, so
        // a value such as 1 would have to be sent as "1" or true.
        return {"string", "boolean"};
    case ParamType::scalar:
        // The same three types as for a flag, in another order. Many parameters in the catalogue
        // that carry an XML rule are scalars whatever their kind, so the schema does not tell a
        // boolean from an enumeration there: the pause of Enter Browse Mode and the action of
        // Undo/Redo are both described by these three names. What is really expected shows in the
        // kind and the fallback of the ParamSpec.
        return {"string", "number", "boolean"};
    case ParamType::list:
        // Says only that the value is an array, not what its items look like. The steps of a Loop
        // and the sortFields of Sort Records get the same answer here although they hold quite
        // different things, so a description of the items has to come from elsewhere.
        return {"array"};
    }
    // Reached when no case matches, that is for a ParamType value that none of the labels names.
    // It also gives the function a return on every path; without it, such a value would run off
    // the end of a function that returns a value, which is undefined behaviour.
    return {"string"};
}

// Lists the keys of the parameters marked as required, in the order of the catalogue entry. Set
// Variable gives "variable" and "value"; its "repetition" is not marked and turns up in
// optionalParams. Between them the two functions return each parameter of the step once. A step
// without parameters, such as Beep, gives an empty list, so callers need no special case for it.
std::vector<std::string_view> StepDef::requiredParams() const
{
    // Views and not copies of the keys: the text stays with the catalogue entry, so the list can
    // be used for as long as the entry exists. For entries obtained from the registry that is
    // until the program ends.
    std::vector<std::string_view> keys;
    // Taken by reference so that a view pushed below can't come to refer to a copy that lasts for
    // one turn of the loop only.
    for (const ParamSpec& p : params) {
        // Only the mark counts here, not whether a default is given. The target of Go to
        // Record/Request/Page is required and still has the fallback "Next", and the condition of
        // If is required with the fallback "True"; both are listed. A caller must not conclude
        // from a key in this list that the step has no default for it.
        if (p.required) {
            // Keys are appended as they come, so the result follows the declaration: Set Field
            // gives "table", "field", "value" in that order. Reordering the params of an entry
            // therefore also reorders this list.
            keys.push_back(p.key);
        }
    }
    // The vector belongs to the caller and is built afresh on each call, since nothing is cached
    // in the entry. Code that needs it many times over does better to keep the result than to ask
    // again in a loop.
    return keys;
}

// The counterpart of requiredParams: the keys that are not marked as required, again in catalogue
// order. Perform Script gives "parameter" and "file" here and leaves "script" to the other
// function. An optional key may or may not have a fallback, so being in this list does not promise
// a default value.
std::vector<std::string_view> StepDef::optionalParams() const
{
    // Stays empty for a step whose parameters are all required. Set Field is such a step: its
    // table, field and value all carry the mark, so the list that comes back has no elements.
    std::vector<std::string_view> keys;
    for (const ParamSpec& p : params) {
        // The exact opposite of the test in requiredParams. The two have to change together: if
        // one of them took a further condition into account, a parameter could be missing from
        // both lists or appear in both.
        if (!p.required) {
            // An entry written in the catalogue with nothing but its key, such as "message" of
            // Show Custom Dialog, carries no mark and so is collected here. Making such a
            // parameter compulsory takes an explicit .required = true in the table.
            keys.push_back(p.key);
        }
    }
    return keys;
}

// Finds the description of one parameter by its key, or null when the step has no such parameter.
// That makes it usable as a test of whether a key belongs to the step at all. The pointer goes
// into this StepDef's own params, so it is good for as long as the StepDef is, and a copy of the
// StepDef has parameters at other addresses.
const ParamSpec* StepDef::param(std::string_view key) const
{
    // A plain walk from the front, with no index: the longest lists in the catalogue have well
    // under twenty parameters. The reference matters here, since the address of the element is
    // what the function returns.
    for (const ParamSpec& p : params) {
        // Compared character by character, with case. On Set Field the key "value" finds the third
        // parameter, while "Value" finds nothing. This is stricter than StepRegistry::lookup,
        // which accepts a step name in another case.
        if (p.key == key) {
            // The first match ends the search. Should an entry list a key twice, the second
            // description would be out of reach through this function, though both would still be
            // counted by requiredParams and optionalParams. Keys must therefore be unique within
            // an entry.
            return &p;
        }
    }
    // Null is the ordinary answer for an unknown key and also for any key on a step without
    // parameters, such as Halt Script. The result has to be tested before it is followed.
    return nullptr;
}

// Gives the finished catalogue, in the order in which buildCatalogue lists the steps. This is the
// only place that calls buildCatalogue, so no caller comes to see an entry without its index or
// its writer. The entries can be shared by address: the vector is constant, and whoever needs a
// step over a longer time may keep a pointer or a reference to it.
const std::vector<StepDef>& StepRegistry::all()
{
    // Being local to the function, the catalogue is built when it is first asked for, so
    // initialisers in other source files may use it without regard to the order in which files are
    // initialised. The language guards the initialisation against several threads. Code that runs
    // inside it must not call all() again, as entering the initialisation of a local static
    // recursively is undefined behaviour.
    static const std::vector<StepDef> catalogue = [] {
        // A working copy that can still be changed; the static that receives it is const. The
        // entries of a braced list are copied into the vector one by one, parameters included,
        // because the elements of an initialiser list are constant and can't be moved out. That
        // work is done this once only.
        std::vector<StepDef> entries = buildCatalogue();
        // Counts positions instead of walking the elements, because the position itself is stored
        // in the entry. The three values set in the loop are those the table in buildCatalogue
        // does not spell out, or not for each step.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // After this, all()[def.index] is def itself, so an entry reached through a pointer
            // knows its place in the list. Else gets 0, End If 1, End Loop 2 and Halt Script 3.
            // The number depends on the order of the table and moves when an entry is inserted
            // further up, unlike fileMakerId, which for Else is 69. It should not be stored
            // anywhere beyond the running program.
            entries[i].index = i;
            // Entries that name no writer are those whose parameters carry the XML rule
            // themselves, through their kind, element, attribute, calcElement and group. The
            // category does not decide it: Set Multi-User is a toggle like Set Error Capture, yet
            // it names no writer and comes through here, while Set Error Capture has
            // writers::toggle and is left alone.
            if (entries[i].write == nullptr) {
                // The general writer takes over for these steps, so code that uses an entry from
                // the registry can call its writer without testing it for null. An entry added to
                // the table without a writer therefore needs its rule in each parameter that is
                // meant to reach the XML; forgetting .write raises no error here.
                entries[i].write = writers::rules;
            }
            // This has to come after the writer is settled, since the reader is chosen by the
            // writer alone. Asked earlier, a step without a writer of its own would be looked up
            // under null instead of writers::rules. Steps that share a writer also share its
            // reader: Print and Print Setup both name writers::print, and a reader can tell them
            // apart only by the def in its StepReading. The result may be null, so read must be
            // tested before it is called.
            entries[i].read = readerFor(entries[i].write);
        }
        // No address of an entry has been handed out up to this point. If the vector is moved into
        // the static, its elements stay where they are in memory; maps() takes its pointers only
        // from the finished static in either case.
        return entries;
    }();
    // Returned by reference, and callers should bind it as one. A copy would duplicate the whole
    // table, and pointers into that copy would not be the ones that lookup returns for the same
    // steps.
    return catalogue;
}

// Finds a step by its catalogue name or by FileMaker's own name, first as written and then without
// regard to case, or gives null. "Set Variable" is found at the first try, "set variable" at the
// second, and both give the same pointer. Nothing else is evened out: surrounding spaces count, so
// "Go to Layout " with a space at the end is not found. The entry belongs to the registry and must
// not be freed.
const StepDef* StepRegistry::lookup(std::string_view name)
{
    // The first lookup in the process pays for building the catalogue and both maps; later ones
    // only fetch the reference.
    const Maps& m = maps();
    // Tried first because it can use the caller's view as it stands, without making a string. It
    // also gives an exact spelling precedence, should two entries ever have names that differ in
    // nothing but case.
    if (auto it = m.exact.find(name); it != m.exact.end()) {
        // The stored pointers are addresses of catalogue entries and so never null. A null result
        // from lookup therefore always means that the name was not found.
        return it->second;
    }
    // Only a name that missed the exact map gets here, so the cost of making a lower-case string
    // falls on other spellings and on unknown names. "SPEAK" becomes "speak", which is there
    // because FileMaker's name for "Speak (macOS)" was indexed as well. The string lives until the
    // end of the full expression, which is long enough for find; the iterator refers to the map
    // and not to it.
    if (auto it = m.lower.find(asciiLower(name)); it != m.lower.end()) {
        // The caller isn't told that the spelling was different. Code that needs the proper form
        // should take name or fileMakerName from the entry and not go on using the text it passed
        // in.
        return it->second;
    }
    // Neither map knows the name. An empty name ends up here too, since no entry in the catalogue
    // has an empty name in either member. No near match is offered and nothing is thrown, so it is
    // for the caller to say what an unknown step means.
    return nullptr;
}

} // namespace sw
