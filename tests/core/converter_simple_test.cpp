/*
 * Runs step objects through FmXmlConverter and compares the resulting snippet text, or the error
 * message, character by character. Rows that must convert go through stepXml, which wraps one step
 * in a list, converts it and cuts off the snippet envelope; rows that must fail go through
 * conversionError, which hands back the text of the exception. Both helpers build a new converter
 * on each call, so rows can't influence one another. The plain tests at the end instead call one
 * converter twice, to show that neither a finished nor a failed conversion changes the next one.
 */
#include "converter_support.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using test::calc;
using test::convertSteps;
using test::stepXml;

using Case = test::StepCase;

// The fixture is empty because a row carries everything the test needs: the step object, the
// expected XML and a label. GoogleTest ties the parameter type to the fixture class, which is why
// the error table further down has a fixture of its own.
class SimpleFamilies : public ::testing::TestWithParam<Case>
{};

// The comparison covers the whole step, so the order of elements and attributes counts as much as
// their values. A row that leaves out a key pins the default: Allow User Abort without "on" must
// give Set state="True", and Set Variable with a name but no repetition must give a calculation of
// 1.
TEST_P(SimpleFamilies, WritesTheStep)
{
    // stepXml cuts by length, not by parsing. For Beep the full snippet is 96 characters: 34 for
    // the opening envelope, 47 for the step and 15 for the closing one, so substr(34, 47) leaves
    // the step alone. If the envelope text changes, kOpen and kClose must change with it, or every
    // row here compares a shifted slice.
    EXPECT_EQ(stepXml(GetParam().step), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Converter, SimpleFamilies, ::testing::Values(
    Case{"empty step", {{"step", "Beep"}},
         R"(<Step enable="True" id="93" name="Beep"></Step>)"},
    Case{"commit carries its three options", {{"step", "Commit Records/Requests"}, {"noInteract", false}},
         R"(<Step enable="True" id="75" name="Commit Records/Requests"><NoInteract state="True"/><Option state="False"/><ESSForceCommit state="False"/></Step>)"},
    Case{"delete record never asks", {{"step", "Delete Record/Request"}},
         R"(<Step enable="True" id="9" name="Delete Record/Request"><NoInteract state="True"/></Step>)"},
    Case{"FileMaker's own name for Open Upload To Host", {{"step", "Open Upload To Host"}},
         R"(<Step enable="True" id="172" name="Open Upload to Host"></Step>)"},
    Case{"toggle defaults to on", {{"step", "Allow User Abort"}},
         R"(<Step enable="True" id="85" name="Allow User Abort"><Set state="True"/></Step>)"},
    Case{"toggle off", {{"step", "Allow User Abort"}, {"on", false}},
         R"(<Step enable="True" id="85" name="Allow User Abort"><Set state="False"/></Step>)"},
    Case{"error logging writes Option", {{"step", "Set Error Logging"}, {"on", false}},
         R"(<Step enable="True" id="200" name="Set Error Logging"><Option state="False"/></Step>)"},
    Case{"touch keyboard writes ShowHide", {{"step", "Enable Touch Keyboard"}, {"on", false}},
         R"(<Step enable="True" id="174" name="Enable Touch Keyboard"><ShowHide value="Hide"/></Step>)"},
    Case{"menubar on", {{"step", "Show/Hide Menubar"}},
         R"(<Step enable="True" id="166" name="Show/Hide Menubar"><Lock state="False"/><ShowHide value="Show"/></Step>)"},
    Case{"menubar off locks", {{"step", "Show/Hide Menubar"}, {"on", false}},
         R"(<Step enable="True" id="166" name="Show/Hide Menubar"><Lock state="True"/><ShowHide value="Hide"/></Step>)"},
    Case{"toolbars", {{"step", "Show/Hide Toolbars"}, {"on", false}},
         R"(<Step enable="True" id="29" name="Show/Hide Toolbars"><IncludeEditRecordToolbar state="False"/><Lock state="False"/><ShowHide value="Hide"/></Step>)"},
    Case{"exit loop if", {{"step", "Exit Loop If"}, {"calculation", "$i > 10"}},
         R"(<Step enable="True" id="72" name="Exit Loop If">)" + calc("$i > 10") + "</Step>"},
    Case{"exit loop if without calculation", {{"step", "Exit Loop If"}},
         R"(<Step enable="True" id="72" name="Exit Loop If">)" + calc("") + "</Step>"},
    Case{"set variable", {{"step", "set variable"}, {"variable", "$$count"}, {"value", "$$count + 1"}, {"repetition", "2"}},
         R"(<Step enable="True" id="141" name="Set Variable"><Value>)" + calc("$$count + 1") + "</Value><Repetition>" + calc("2") + "</Repetition><Name>$$count</Name></Step>"},
    Case{"set variable with empty texts is FileMaker's new step", {{"step", "Set Variable"}, {"value", ""}, {"repetition", nullptr}},
         R"(<Step enable="True" id="141" name="Set Variable"></Step>)"},
    Case{"set variable without a value yet", {{"step", "Set Variable"}, {"variable", "$v"}},
         R"(<Step enable="True" id="141" name="Set Variable"><Repetition>)" + calc("1") + "</Repetition><Name>$v</Name></Step>"},
    Case{"variable name is escaped", {{"step", "Set Variable"}, {"variable", "$a<b"}, {"value", "1"}},
         R"(<Step enable="True" id="141" name="Set Variable"><Value>)" + calc("1") + "</Value><Repetition>" + calc("1") + "</Repetition><Name>$a&lt;b</Name></Step>"},
    Case{"set field", {{"step", "Set Field"}, {"table", "Invoices"}, {"field", "Total"}, {"value", "Sum ( Lines::Amount )"}},
         R"(<Step enable="True" id="76" name="Set Field">)" + calc("Sum ( Lines::Amount )") + R"(<Field table="Invoices" id="1" name="Total"/></Step>)"},
    Case{"a qualified field names its own table", {{"step", "Insert Calculated Result"}, {"field", "A::B"}, {"table", "T&U"}},
         R"(<Step enable="True" id="77" name="Insert Calculated Result"><SelectAll state="False"/><Text/><Field table="A" id="1" name="B"/></Step>)"},
    Case{"unknown step becomes a comment", {{"step", "Make <Coffee> & Tea"}},
         R"xml(<Step enable="True" id="89" name="# (comment)"><Text>UNKNOWN STEP: Make &lt;Coffee&gt; &amp; Tea</Text></Step>)xml"},
    Case{"missing step name", {{"value", "1"}},
         R"xml(<Step enable="True" id="89" name="# (comment)"><Text>UNKNOWN STEP: </Text></Step>)xml"},
    Case{"a leading blank is not trimmed", {{"step", " Beep"}},
         R"xml(<Step enable="True" id="89" name="# (comment)"><Text>UNKNOWN STEP:  Beep</Text></Step>)xml"}
));

// clang-format on

TEST(Converter, EmptyObjectGivesAnEmptySnippet)
{
    // The argument is commaDecimal; the tests in this file leave it off throughout.
    FmXmlConverter converter(false);
    // A root without "steps" is valid input and gives the bare envelope, not an error. The
    // envelope is spelled out here because convertSteps would strip it.
    EXPECT_EQ(converter.convert(Json::object()), "<fmxmlsnippet type=\"FMObjectList\"></fmxmlsnippet>");
    // A null "steps" counts as absent, while a value of another wrong type is an error (see the
    // row "steps not a list"). The key "other" shows that unknown top-level keys are ignored.
    EXPECT_EQ(converter.convert(Json{{"steps", nullptr}, {"other", 5}}),
              "<fmxmlsnippet type=\"FMObjectList\"></fmxmlsnippet>");
}

// Covers two steps in one document, and a second run on the same converter, which the one-step
// rows above can't show.
TEST(Converter, StepsCarryTheirStepTypeIdAndConvertingAgainGivesTheSameText)
{
    // Brace depth decides the JSON type: a list made up only of pairs that start with a string
    // becomes an object, anything else an array. Here each step is such a list of pairs, and the
    // two steps side by side form the array under "steps".
    const Json root = {{"steps", {{{"step", "Perform Script"}, {"script", "Go"}}, {{"step", "If"}}}}};
    FmXmlConverter converter(false);
    const std::string first = converter.convert(root);
    // Only the opening tag is looked for, so this check holds whatever child elements the step
    // writes.
    EXPECT_NE(first.find(R"(<Step enable="True" id="1" name="Perform Script">)"), std::string::npos);
    EXPECT_NE(first.find(R"(<Step enable="True" id="68" name="If">)"), std::string::npos);
    // The same instance is used again on purpose. Output or counters left over from the first call
    // would make the second text longer or different.
    EXPECT_EQ(converter.convert(root), first);
}

// A row holds a whole document, unlike StepCase with its single step, because the place named in a
// message is counted from the top level and some rows break the top level itself.
struct ErrorCase
{
    const char* label;
    Json root;
    // Must not be empty: conversionError returns "" when the input converts, so a non-empty text
    // also makes a row fail if its input is accepted after all.
    std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ErrorCase. Without it a failing row would be reported as a dump of bytes instead of its
// label.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.label;
}

// In these rows one brace level more or less changes the case: {"steps", {{"step", "Beep"}}} is an
// object under "steps" and gives "expected list, got object", while a further pair of braces would
// make it a valid list of one step.
class ConversionFailures : public ::testing::TestWithParam<ErrorCase>
{};

// A place is written as keys joined by dots, with zero-based list positions in brackets. In
// "steps[2].steps[0].repetition" the third top-level step is an If, and its first inner step holds
// the bad value. The row with the mapping {"T::F", 3} reports mapping[1], which shows that plain
// text is accepted as a mapping entry and the number after it is not.
TEST_P(ConversionFailures, NameThePlace)
{
    // Only ConversionError is turned into text. An exception of another type passes through
    // conversionError and fails the row, so these rows pin the exception type as well as the
    // wording.
    EXPECT_EQ(test::conversionError(GetParam().root), GetParam().message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Converter, ConversionFailures, ::testing::Values(
    ErrorCase{"repetition as a number", {{"steps", {{{"step", "Set Variable"}, {"repetition", 2}}}}},
              "steps[0].repetition: expected text, got number"},
    ErrorCase{"nested place", {{"steps", {{{"step", "Beep"}}, {{"step", "Beep"}}, {{"step", "If"}, {"steps", {{{"step", "Set Variable"}, {"repetition", 2}}}}}}}},
              "steps[2].steps[0].repetition: expected text, got number"},
    ErrorCase{"else-if branch", {{"steps", {{{"step", "If"}, {"elseIf", {{{"condition", true}}}}}}}},
              "steps[0].elseIf[0].condition: expected text, got boolean"},
    ErrorCase{"toggle needs a boolean", {{"steps", {{{"step", "Allow User Abort"}, {"on", "yes"}}}}},
              "steps[0].on: expected boolean, got text"},
    ErrorCase{"steps not a list", {{"steps", {{"step", "Beep"}}}},
              "steps: expected list, got object"},
    ErrorCase{"step not an object", {{"steps", {"Beep"}}},
              "steps[0]: expected object, got text"},
    ErrorCase{"step name not text", {{"steps", {{{"step", 12}}}}},
              "steps[0].step: expected text, got number"},
    ErrorCase{"else not a list", {{"steps", {{{"step", "If"}, {"else", {{"step", "Beep"}}}}}}},
              "steps[0].else: expected list, got object"},
    ErrorCase{"new window close", {{"steps", {{{"step", "New Window"}, {"style", "Card"}, {"close", 1}}}}},
              "steps[0].close: expected boolean, got number"},
    ErrorCase{"dialog input field", {{"steps", {{{"step", "Show Custom Dialog"}, {"fields", {"Contacts::Email"}}}}}},
              "steps[0].fields[0]: expected object, got text"},
    ErrorCase{"certificate check flag", {{"steps", {{{"step", "Insert from URL"}, {"verifySSL", "no"}}}}},
              "steps[0].verifySSL: expected boolean, got text"},
    ErrorCase{"hand-written converter", {{"steps", {{{"step", "Speak (macOS)"}, {"voice", 3}}}}},
              "steps[0].voice: expected text, got number"},
    ErrorCase{"top level not an object", Json::array(),
              "(top level): expected object, got list"},
    ErrorCase{"import mapping without a field", {{"steps", {{{"step", "Import Records"}, {"mapping", {{{"source", "A"}}}}}}}},
              "steps[0].mapping[0].field: is missing"},
    ErrorCase{"import mapping of a number", {{"steps", {{{"step", "Import Records"}, {"mapping", {"T::F", 3}}}}}},
              "steps[0].mapping[1]: expected object, got number"},
    ErrorCase{"sort field of text", {{"steps", {{{"step", "Sort Records"}, {"sortFields", {"T::F"}}}}}},
              "steps[0].sortFields[0]: expected object, got text"},
    ErrorCase{"sort field without a field", {{"steps", {{{"step", "Sort Records"}, {"sortFields", {{{"order", "asc"}}}}}}}},
              "steps[0].sortFields[0].field: is missing"},
    ErrorCase{"export field without a field", {{"steps", {{{"step", "Export Records"}, {"fields", {{{"table", "T"}}}}}}}},
              "steps[0].fields[0].field: is missing"},
    ErrorCase{"find criterion without a field", {{"steps", {{{"step", "Perform Find"}, {"requests", {{{"criteria", {{{"text", "x"}}}}}}}}}}},
              "steps[0].requests[0].criteria[0].field: is missing"},
    ErrorCase{"dialog input without a field", {{"steps", {{{"step", "Show Custom Dialog"}, {"fields", {{{"label", "x"}}}}}}}},
              "steps[0].fields[0].field: is missing"},
    ErrorCase{"option of a list", {{"steps", {{{"step", "Beep"}, {"options", {{"NoInteract", {1}}}}}}}},
              "steps[0].options.NoInteract: expected boolean, text or null, got list"},
    ErrorCase{"option name that is markup", {{"steps", {{{"step", "Beep"}, {"options", {{"a b=\"1\"", true}}}}}}},
              "steps[0].options.a b=\"1\": not an option name"},
    ErrorCase{"print setting named with markup", {{"steps", {{{"step", "Print"}, {"printSettings", {{"x=\"1\" y", "2"}}}}}}},
              "steps[0].printSettings.x=\"1\" y: not an attribute name"},
    ErrorCase{"printer record that is not hexadecimal",
              {{"steps", {{{"step", "Print Setup"}, {"pageFormat", {{"platformData", {{{"type", "M_PM"}, {"data", "]]><x/>"}}}}}}}}}},
              "steps[0].pageFormat.platformData[0].data: not hexadecimal digits"},
    ErrorCase{"print settings of a list", {{"steps", {{{"step", "Print"}, {"printSettings", {"NumCopies"}}}}}},
              "steps[0].printSettings: expected object, got list"},
    ErrorCase{"plug-in id that is markup", {{"steps", {{{"step", "Plug-In Step"}, {"source", "M\" x=\""}}}}},
              "steps[0].source: not a plug-in id"},
    ErrorCase{"plug-in parameter description of text", {{"steps", {{{"step", "Plug-In Step"}, {"parameters", {"P1"}}}}}},
              "steps[0].parameters[0]: expected object, got text"}
));

// clang-format on

TEST(Converter, FailureLeavesNothingBehindAndTheConverterStaysUsable)
{
    // One instance serves both calls; a new converter for the second would prove nothing about
    // what the failure left behind.
    FmXmlConverter converter(false);
    // The order matters: Beep comes first, so a good step precedes the one that throws. The value
    // {1, 2} becomes a JSON array, since its first item isn't a string, and a list is not accepted
    // where text is expected.
    const Json bad = {{"steps", {{{"step", "Beep"}}, {{"step", "Set Variable"}, {"value", {1, 2}}}}}};
    EXPECT_THROW(converter.convert(bad), ConversionError);
    // Exactly one Beep may appear. If the Beep from the failed call were still in a buffer, the
    // snippet would hold two.
    EXPECT_EQ(converter.convert(Json{{"steps", {{{"step", "Beep"}}}}}),
              R"(<fmxmlsnippet type="FMObjectList"><Step enable="True" id="93" name="Beep"></Step></fmxmlsnippet>)");
}

// Calls the escaping functions directly through the helpers, which start from an empty string
// because the functions append to their output.
TEST(Converter, EscapingReplacesTheFiveCharactersOnce)
{
    // The input ends in an entity that is already escaped. Its ampersand is treated like any
    // other, so "&amp;" becomes "&amp;amp;", and the ampersands the function writes itself are not
    // escaped again. Callers must therefore pass raw text, not text that has been escaped before.
    EXPECT_EQ(test::xmlText(R"(a&b<c>d"e'f&amp;)"), "a&amp;b&lt;c&gt;d&quot;e&apos;f&amp;amp;");
    // Attribute values replace the same five characters, including both kinds of quote, so the
    // result fits between either.
    EXPECT_EQ(test::xmlAttribute(R"(a&b<c>d"e'f)"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
    // Characters outside ASCII are passed through as they are, not written as numeric references.
    EXPECT_EQ(test::xmlText("plain ü"), "plain ü");
}

} // namespace
} // namespace sw
