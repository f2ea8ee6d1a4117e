/*
 * Pins the exact XML for navigation steps, window steps and the block steps If and Loop, and the
 * limit on how deeply blocks may nest. The first two groups are tables of cases: a JSON step goes
 * through a helper from converter_support.h and the resulting text is compared with the expected
 * text. Navigation cases convert a single step, while block cases convert an array, because a
 * block's closing step depends on its neighbours. The nesting test calls the converter directly
 * with generated input. Strings used by several cases are constants, so a change to one of them
 * changes what all those cases expect.
 */
#include "converter_support.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using test::calc;
using test::convertSteps;
using test::stepXml;

using Case = test::StepCase;

// The cases fix defaults as well as given values. Go to Record/Request/Page without a target
// expects Next, Go to Portal Row expects First, and View As expects Form. Fixed words are matched
// without regard to case: "Original LAYOUT" selects the original layout and "card" is written as
// Card. Flags are stricter: exitAfterLast given as the string "true" still expects Exit
// state="False".
class NavigationAndWindows : public ::testing::TestWithParam<Case>
{};

// Text in attributes is escaped, so "Invoices & Lines" becomes "Invoices &amp; Lines".
// Calculations stand in CDATA and stay as given, except that "]]>" would end the section early.
// For a]]>b the expected text is a]]]]><![CDATA[>b: the first section holds a]], the second holds
// >b, and a parser joins them to a]]>b again.
TEST_P(NavigationAndWindows, WritesTheStep)
{
    // The text is compared character by character, so the order of elements and attributes is part
    // of the expectation. The Move/Resize Window case gives left before height and still expects
    // Height before DistanceFromLeft.
    EXPECT_EQ(stepXml(GetParam().step), GetParam().expected);
}

// Expected for Close Window, Select Window, Set Window Title and Move/Resize Window when no window
// is named. With a name, Close Window and Select Window expect value="ByName" and a Name element
// behind it, while LimitToWindowsOfCurrentFile stays the same.
const std::string kCurrent = R"(<LimitToWindowsOfCurrentFile state="True"/><Window value="Current"/>)";
// Expected whenever no other usable style is given: for New Window without a style, for the
// unknown style "Sheet", and for Go to Related Record even when it opens no window. The Styles
// number belongs to the attributes beside it: the cases with Dialog, Floating and Card each expect
// a different number, and so do the two Card cases, which differ in Close and DimParentWindow. A
// changed attribute therefore needs its matching number too.
const std::string kDocument =
    R"(<NewWndStyles DimParentWindow="No" Toolbars="Yes" MenuBar="Yes" Style="Document" Close="Yes" Minimize="Yes" Maximize="Yes" Resize="Yes" Styles="1076299266"/>)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Converter, NavigationAndWindows, ::testing::Values(
    Case{"layout", {{"step", "Go to Layout"}, {"layout", "Invoices & Lines"}, {"animation", "Slide"}},
         R"(<Step enable="True" id="6" name="Go to Layout"><LayoutDestination value="SelectedLayout"/><Layout id="1" name="Invoices &amp; Lines"/><Animation value="Slide"/></Step>)"},
    Case{"original layout in any case", {{"step", "Go to Layout"}, {"layout", "Original LAYOUT"}},
         R"(<Step enable="True" id="6" name="Go to Layout"><LayoutDestination value="OriginalLayout"/></Step>)"},
    Case{"record defaults", {{"step", "Go to Record/Request/Page"}},
         R"(<Step enable="True" id="16" name="Go to Record/Request/Page"><NoInteract state="False"/><Exit state="False"/><RowPageLocation value="Next"/></Step>)"},
    Case{"record exit after last only for true", {{"step", "Go to Record/Request/Page"}, {"target", "Previous"}, {"exitAfterLast", "true"}},
         R"(<Step enable="True" id="16" name="Go to Record/Request/Page"><NoInteract state="False"/><Exit state="False"/><RowPageLocation value="Previous"/></Step>)"},
    Case{"record by calculation is not rewritten", {{"step", "Go to Record/Request/Page"}, {"target", "ByCalculation"}, {"exitAfterLast", true}, {"calculation", "\"\"x\"\" & 1.5"}},
         R"(<Step enable="True" id="16" name="Go to Record/Request/Page"><NoInteract state="True"/><RowPageLocation value="ByCalculation"/>)" + calc("\"\"x\"\" & 1.5") + "</Step>"},
    Case{"record by calculation still keeps its CDATA closed", {{"step", "Go to Record/Request/Page"}, {"target", "ByCalculation"}, {"calculation", "a]]>b"}},
         R"(<Step enable="True" id="16" name="Go to Record/Request/Page"><NoInteract state="False"/><RowPageLocation value="ByCalculation"/>)" + calc("a]]]]><![CDATA[>b") + "</Step>"},
    Case{"record by calculation without calculation", {{"step", "Go to Record/Request/Page"}, {"target", "ByCalculation"}},
         R"(<Step enable="True" id="16" name="Go to Record/Request/Page"><NoInteract state="False"/><RowPageLocation value="ByCalculation"/></Step>)"},
    Case{"field", {{"step", "Go to Field"}, {"table", "Contacts"}, {"field", "Name"}},
         R"(<Step enable="True" id="17" name="Go to Field"><SelectAll state="False"/><Field table="Contacts" id="1" name="Name"/></Step>)"},
    Case{"object", {{"step", "Go to Object"}, {"objectName", "\"tab\""}},
         R"(<Step enable="True" id="145" name="Go to Object"><ObjectName>)" + calc("\"tab\"") + "</ObjectName><Repetition>" + calc("1") + "</Repetition></Step>"},
    Case{"portal row", {{"step", "Go to Portal Row"}},
         R"(<Step enable="True" id="99" name="Go to Portal Row"><NoInteract state="True"/><SelectAll state="False"/><RowPageLocation value="First"/></Step>)"},
    Case{"related record plain", {{"step", "Go to Related Record"}, {"table", "Lines"}},
         R"(<Step enable="True" id="74" name="Go to Related Record"><Option state="False"/><MatchAllRecords state="False"/><ShowInNewWindow state="False"/><Restore state="False"/><LayoutDestination value="CurrentLayout"/>)" + kDocument + R"(<Table id="0" name="Lines"/></Step>)"},
    Case{"related record in a dialog window", {{"step", "Go to Related Record"}, {"table", "Lines"}, {"showOnly", true}, {"newWindow", true}, {"windowStyle", "Dialog"}, {"windowName", "\"Lines\""}, {"layout", "Line List"}},
         R"(<Step enable="True" id="74" name="Go to Related Record"><Option state="True"/><MatchAllRecords state="False"/><ShowInNewWindow state="True"/><Restore state="False"/><LayoutDestination value="SelectedLayout"/><Name>)" + calc("\"Lines\"") + R"(</Name><NewWndStyles DimParentWindow="No" Toolbars="Yes" MenuBar="Yes" Style="Dialog" Close="Yes" Minimize="No" Maximize="Yes" Resize="Yes" Styles="3223651844"/><Table id="0" name="Lines"/><Layout id="1" name="Line List"/></Step>)"},
    Case{"related record in a document window", {{"step", "Go to Related Record"}, {"newWindow", true}, {"windowStyle", "Floating"}},
         R"(<Step enable="True" id="74" name="Go to Related Record"><Option state="False"/><MatchAllRecords state="False"/><ShowInNewWindow state="True"/><Restore state="False"/><LayoutDestination value="CurrentLayout"/><NewWndStyles DimParentWindow="No" Toolbars="Yes" MenuBar="Yes" Style="Floating" Close="Yes" Minimize="Yes" Maximize="Yes" Resize="Yes" Styles="3223783168"/><Table id="0" name=""/></Step>)"},
    Case{"new card window without a close box", {{"step", "New Window"}, {"style", "Card"}, {"close", false}, {"layout", "Pick"}, {"name", "\"Pick one\""}},
         R"(<Step enable="True" id="122" name="New Window"><LayoutDestination value="SelectedLayout"/><Name>)" + calc("\"Pick one\"") + R"(</Name><NewWndStyles DimParentWindow="Yes" Toolbars="No" MenuBar="No" Style="Card" Close="No" Minimize="No" Maximize="No" Resize="No" Styles="3222274064"/><Layout id="1" name="Pick"/></Step>)"},
    Case{"new card window that leaves its parent bright", {{"step", "New Window"}, {"style", "card"}, {"dimParent", false}, {"height", "300"}, {"left", "$x"}},
         R"(<Step enable="True" id="122" name="New Window"><LayoutDestination value="CurrentLayout"/><Height>)" + calc("300") + "</Height><DistanceFromLeft>" + calc("$x") + R"(</DistanceFromLeft><NewWndStyles DimParentWindow="No" Toolbars="No" MenuBar="No" Style="Card" Close="Yes" Minimize="No" Maximize="No" Resize="No" Styles="3221291024"/></Step>)"},
    Case{"new document window", {{"step", "New Window"}},
         R"(<Step enable="True" id="122" name="New Window"><LayoutDestination value="CurrentLayout"/>)" + kDocument + "</Step>"},
    Case{"new window of a style FileMaker does not have", {{"step", "New Window"}, {"style", "Sheet"}},
         R"(<Step enable="True" id="122" name="New Window"><LayoutDestination value="CurrentLayout"/>)" + kDocument + "</Step>"},
    Case{"list of records in a new window", {{"step", "Go to List of Records"}, {"recordIds", "$ids"}, {"layout", "List"}, {"animation", "ZoomIn"}, {"newWindow", true}, {"windowName", "\"Found\""}},
         R"(<Step enable="True" id="228" name="Go to List of Records"><ShowInNewWindow state="True"/><LayoutDestination value="SelectedLayout"/><Name>)" + calc("\"Found\"") + "</Name><RowList>" + calc("$ids") + "</RowList>" + kDocument + R"(<Layout id="1" name="List"/><Animation value="ZoomIn"/></Step>)"},
    Case{"close window", {{"step", "Close Window"}},
         R"(<Step enable="True" id="121" name="Close Window">)" + kCurrent + "</Step>"},
    Case{"close window by name", {{"step", "Close Window"}, {"name", "x"}},
         R"(<Step enable="True" id="121" name="Close Window"><LimitToWindowsOfCurrentFile state="True"/><Window value="ByName"/><Name>)" + calc("x") + "</Name></Step>"},
    Case{"select current window", {{"step", "Select Window"}},
         R"(<Step enable="True" id="123" name="Select Window">)" + kCurrent + "</Step>"},
    Case{"select window by name", {{"step", "Select Window"}, {"windowName", "\"Main\""}},
         R"(<Step enable="True" id="123" name="Select Window"><LimitToWindowsOfCurrentFile state="True"/><Window value="ByName"/><Name>)" + calc("\"Main\"") + "</Name></Step>"},
    Case{"window title", {{"step", "Set Window Title"}, {"title", "\"T\""}},
         R"(<Step enable="True" id="124" name="Set Window Title">)" + kCurrent + "<NewName>" + calc("\"T\"") + "</NewName></Step>"},
    Case{"refresh window", {{"step", "Refresh Window"}},
         R"(<Step enable="True" id="80" name="Refresh Window"><Option state="False"/><FlushSQLData state="False"/></Step>)"},
    Case{"move and resize keeps its order", {{"step", "Move/Resize Window"}, {"left", "0"}, {"height", "400"}},
         R"(<Step enable="True" id="119" name="Move/Resize Window">)" + kCurrent + "<Height>" + calc("400") + "</Height><DistanceFromLeft>" + calc("0") + "</DistanceFromLeft></Step>"},
    Case{"view as", {{"step", "View As"}},
         R"(<Step enable="True" id="30" name="View As"><View value="Form"/></Step>)"},
    Case{"adjust window from the parameter catalogue", {{"step", "Adjust Window"}, {"action", "Maximize"}},
         R"(<Step enable="True" id="31" name="Adjust Window"><WindowState value="Maximize"/></Step>)"},
    Case{"zoom level from the parameter catalogue", {{"step", "Set Zoom Level"}, {"level", "FitToScreen"}, {"lock", true}},
         R"(<Step enable="True" id="97" name="Set Zoom Level"><Lock state="True"/><Zoom value="Fit"/></Step>)"}
));
// clang-format on

const std::string kIf = R"(<Step enable="True" id="68" name="If"><Restore state="False"/>)";
// Left open, as kIf is: a case appends the condition with calc and then "</Step>". Without a
// condition, or with null, the expected condition is True, while an empty string stays empty.
const std::string kElseIf = R"(<Step enable="True" id="125" name="Else If"><Restore state="False"/>)";
// The Else of a nested block, expected even when the "else" array is empty. An Else given as a
// step of its own has no Restore child, so the flat case spells its XML out instead of using this
// constant.
const std::string kElse = R"(<Step enable="True" id="69" name="Else"><Restore state="False"/></Step>)";
// Stands both for an End If from the input and for one the converter adds. The text is the same,
// so a case tells them apart by position and number alone.
const std::string kEndIf = R"(<Step enable="True" id="70" name="End If"></Step>)";
// Complete as it stands, since the loop's exitCondition is not written into the Loop step. The
// cases expect it as a separate Exit Loop If step right behind this one, before the body, for
// nested and flat loops alike.
const std::string kLoop =
    R"(<Step enable="True" id="71" name="Loop"><Restore state="False"/><FlushType value="Always"/></Step>)";
// Comes from the converter for a nested loop and for a Loop with neither body nor End Loop; in the
// flat case it answers the End Loop of the input, and no second one may follow.
const std::string kEndLoop = R"(<Step enable="True" id="73" name="End Loop"></Step>)";
using test::kBeep;
const std::string kHalt = R"(<Step enable="True" id="90" name="Halt Script"></Step>)";

// Blocks come in two forms. A nested one carries its body in "steps", "elseIf" and "else" and gets
// its End If from the converter. A flat one is a plain run of steps in which If and End If pair up
// like brackets, in any letter case. With the conditions 1, 2 and 3, the input If 1, if 2, End If,
// If 3, end if, END IF pairs 2 with the first end, 3 with the second and 1 with the third, so
// nothing is added.
class Blocks : public ::testing::TestWithParam<Case>
{};

// An If without a body or a matching End If is closed at once, not at the end of the script. For
// If 1, If 2, End If the single end belongs to the inner If 2, so the expected output is If 1, End
// If, If 2, End If. When If 2 has its own "steps", it brings its own end and the flat one is left
// for If 1. An End If without any If is kept as it is.
TEST_P(Blocks, WriteTheirSteps)
{
    // Here step holds an array of steps, not a single object as in the navigation cases, so each
    // entry has to be wrapped in Json::array even when it has one step.
    EXPECT_EQ(convertSteps(GetParam().step), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Converter, Blocks, ::testing::Values(
    Case{"if with else-if and an empty else", Json::array({{{"step", "If"}, {"condition", "$a"}, {"steps", {{{"step", "Beep"}}}},
                                                           {"elseIf", {{{"condition", "$b"}, {"steps", {{{"step", "Halt Script"}}}}}}}, {"else", Json::array()}}}),
         kIf + calc("$a") + "</Step>" + kBeep + kElseIf + calc("$b") + "</Step>" + kHalt + kElse + kEndIf},
    Case{"branch conditions are read as they are", Json::array({{{"step", "If"}, {"steps", Json::array()}, {"elseIf", {{{"condition", ""}}, {{"condition", nullptr}}}}}}),
         kIf + calc("True") + "</Step>" + kElseIf + calc("") + "</Step>" + kElseIf + calc("True") + "</Step>" + kEndIf},
    Case{"if without a body and without End If closes itself", Json::array({{{"step", "If"}, {"condition", "$a"}}, {{"step", "Beep"}}}),
         kIf + calc("$a") + "</Step>" + kEndIf + kBeep},
    Case{"flat if", Json::array({{{"step", "If"}, {"condition", "$a"}}, {{"step", "Beep"}}, {{"step", "Else If"}, {"condition", "$b"}},
                                 {{"step", "Else"}}, {{"step", "Halt Script"}}, {{"step", "End If"}}}),
         kIf + calc("$a") + "</Step>" + kBeep + kElseIf + calc("$b") + "</Step>" +
         R"(<Step enable="True" id="69" name="Else"></Step>)" + kHalt + kEndIf},
    Case{"flat ifs nest like brackets", Json::array({{{"step", "If"}, {"condition", "1"}}, {{"step", "if"}, {"condition", "2"}}, {{"step", "End If"}},
                                                     {{"step", "If"}, {"condition", "3"}}, {{"step", "end if"}}, {{"step", "END IF"}}}),
         kIf + calc("1") + "</Step>" + kIf + calc("2") + "</Step>" + kEndIf + kIf + calc("3") + "</Step>" + kEndIf + kEndIf},
    Case{"an outer flat if left open closes itself", Json::array({{{"step", "If"}, {"condition", "1"}}, {{"step", "If"}, {"condition", "2"}}, {{"step", "End If"}}}),
         kIf + calc("1") + "</Step>" + kEndIf + kIf + calc("2") + "</Step>" + kEndIf},
    Case{"a nested if between flat ones keeps its own End If", Json::array({{{"step", "If"}, {"condition", "1"}}, {{"step", "If"}, {"condition", "2"}, {"steps", {{{"step", "Beep"}}}}},
                                                                            {{"step", "End If"}}}),
         kIf + calc("1") + "</Step>" + kIf + calc("2") + "</Step>" + kBeep + kEndIf + kEndIf},
    Case{"a stray End If stays", Json::array({{{"step", "End If"}}}), kEndIf},
    Case{"loop with exit condition", Json::array({{{"step", "Loop"}, {"exitCondition", "$i > 3"}, {"steps", {{{"step", "Beep"}}}}}}),
         kLoop + R"(<Step enable="True" id="72" name="Exit Loop If">)" + calc("$i > 3") + "</Step>" + kBeep + kEndLoop},
    Case{"flat loop", Json::array({{{"step", "Loop"}, {"exitCondition", "$done"}}, {{"step", "Beep"}}, {{"step", "End Loop"}}}),
         kLoop + R"(<Step enable="True" id="72" name="Exit Loop If">)" + calc("$done") + "</Step>" + kBeep + kEndLoop},
    Case{"empty loop closes itself", Json::array({{{"step", "Loop"}}}), kLoop + kEndLoop},
    Case{"else if on its own", Json::array({{{"step", "Else If"}}}), kElseIf + calc("True") + "</Step>"}
));

// clang-format on

Json nestedIfs(int levels)
{
    // Built from the inside out, without recursion, so a very large depth costs this helper no
    // stack. For levels = 2 the result is an If holding an If holding the Beep; for 0 it is the
    // Beep alone.
    Json inner = Json::array({{{"step", "Beep"}}});
    for (int i = 0; i < levels; ++i) {
        Json block = {{"step", "If"}, {"condition", "1"}};
        // Moving hands the finished inner part over. Copying it would duplicate the whole nest
        // built so far at every level, which at 20000 levels adds up to quadratic work.
        block["steps"] = std::move(inner);
        // A moved-from value should not be built upon, so inner starts again as an explicit empty
        // array and then takes the new block as its one element.
        inner = Json::array();
        inner.push_back(std::move(block));
    }
    Json root = Json::object();
    root["steps"] = std::move(inner);
    return root;
}

// Tests the limit from both sides. Blocks nested exactly kMaxNesting deep must convert, and one
// level more must end in a ConversionError, so neither an earlier nor a later cut-off passes.
TEST(ConverterNesting, AllowsDeepBlocksAndRefusesDeeperOnesWithoutOverflowingTheStack)
{
    FmXmlConverter converter(false);
    // The Beep inside the innermost If does not count as a level: the input has kMaxNesting If
    // blocks around it.
    EXPECT_NO_THROW(converter.convert(nestedIfs(FmXmlConverter::kMaxNesting)));
    try {
        converter.convert(nestedIfs(FmXmlConverter::kMaxNesting + 1));
        // Reached when nothing was thrown. FAIL leaves the test function, so the last check below
        // is then not run.
        FAIL() << "expected a ConversionError";
    } catch (const ConversionError& e) {
        // The number is spelled out in the searched text, so a change of kMaxNesting needs a
        // change here as well.
        EXPECT_NE(std::string(e.what()).find("nested deeper than 256 levels"), std::string::npos) << e.what();
    }
    // Far beyond the limit, to show that the depth is refused by counting. A converter that first
    // walked the whole nest recursively could run out of stack here and crash the test program
    // instead of throwing.
    EXPECT_THROW(converter.convert(nestedIfs(20000)), ConversionError);
}

} // namespace
} // namespace sw
