/*
 * Compares the XML of script steps, character by character, with expected strings, and checks the
 * step registry against its own rules. The parameterised suite goes the whole way: a JSON step
 * goes through stepXml and the complete Step element comes back. The catalogue tests below it go
 * under that level, one walking StepRegistry::all() for consistency and one calling
 * detail::writeParam for a single parameter at a time. The last test covers values that must
 * become text, both a refused one and an accepted one. The tests share no state, so they can run
 * in any order.
 */
#include "converter_support.h"
#include "core/steps/step_context.h"
#include "core/steps/step_registry.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace sw {
namespace {

using test::calc;
using test::stepXml;

using Case = test::StepCase;

// The fixture is empty because a case carries all it needs: the JSON step and the XML expected
// from it. It exists to give TEST_P its parameter type. The suite is instantiated without a name
// generator, so the tests are numbered by position from 0, and a case inserted in the middle
// renumbers those after it.
class CatalogueSteps : public ::testing::TestWithParam<Case>
{};

// The body runs once per Case in the list below, as a separate test, so one mismatch does not stop
// the remaining cases from being checked.
TEST_P(CatalogueSteps, FollowTheirRules)
{
    // The comparison is of plain text, not of parsed XML, so the order of elements and attributes,
    // the escaping and the defaults all count. For example, withDialog false must give NoInteract
    // state="True": the element says the opposite of the key, and leaving the key out of Dial
    // Phone gives the same "False" as true does.
    EXPECT_EQ(stepXml(GetParam().step), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Converter, CatalogueSteps, ::testing::Values(
    Case{"dial phone with dialog", {{"step", "Dial Phone"}, {"phoneNumber", "$tel"}, {"withDialog", true}},
         R"(<Step enable="True" id="65" name="Dial Phone"><NoInteract state="False"/><UseDialPreferences value="True"/>)" + calc("$tel") + "</Step>"},
    Case{"dial phone without dialog", {{"step", "Dial Phone"}, {"withDialog", false}},
         R"(<Step enable="True" id="65" name="Dial Phone"><NoInteract state="True"/><UseDialPreferences value="True"/></Step>)"},
    Case{"dial phone with text true", {{"step", "Dial Phone"}, {"withDialog", "TRUE"}},
         R"(<Step enable="True" id="65" name="Dial Phone"><NoInteract state="False"/><UseDialPreferences value="True"/></Step>)"},
    Case{"dial phone without withDialog takes FileMaker's defaults", {{"step", "Dial Phone"}},
         R"(<Step enable="True" id="65" name="Dial Phone"><NoInteract state="False"/><UseDialPreferences value="True"/></Step>)"},
    Case{"ai call logging from a boolean", {{"step", "Set AI Call Logging"}, {"on", false}},
         R"(<Step enable="True" id="217" name="Set AI Call Logging"><Set state="False"/><LLMDebugLog/></Step>)"},
    Case{"ai call logging from a text, verbose", {{"step", "Set AI Call Logging"}, {"on", "true"}, {"verbose", true}},
         R"(<Step enable="True" id="217" name="Set AI Call Logging"><Set state="True"/><LLMDebugLog><VerboseMode/></LLMDebugLog></Step>)"},
    Case{"write to data file translates the encoding", {{"step", "Write to Data File"}, {"fileId", "$f"}, {"dataSource", "$text"}, {"writeAs", "UTF-8"}, {"appendLineFeed", true}},
         R"(<Step enable="True" id="192" name="Write to Data File"><AppendLineFeed state="True"/><DataSourceType value="2"/>)" + calc("$f") + R"(<Text/><Field>$text</Field></Step>)"},
    Case{"unknown enum values are kept", {{"step", "Write to Data File"}, {"writeAs", "Latin-1"}},
         R"(<Step enable="True" id="192" name="Write to Data File"><DataSourceType value="Latin-1"/></Step>)"},
    Case{"snapshot of the found set", {{"step", "Save Records as Snapshot Link"}, {"records", "Found Set"}},
         R"(<Step enable="True" id="152" name="Save Records as Snapshot Link"><CreateDirectories state="False"/><CreateEmail state="False"/><SaveType value="BrowsedRecords"/></Step>)"},
    Case{"region monitor writes the top level first", {{"step", "Configure Region Monitor Script"}, {"monitor", "Beacon"}, {"name", "\"Lobby\""}, {"script", "Arrived"}},
         R"(<Step enable="True" id="185" name="Configure Region Monitor Script"><Text/><Script id="0" name="Arrived"/><MonitorType value="Beacon"><RangeName>)" + calc("\"Lobby\"") + "</RangeName></MonitorType></Step>"},
    Case{"region monitor without monitor", {{"step", "Configure Region Monitor Script"}, {"name", "\"Lobby\""}},
         R"(<Step enable="True" id="185" name="Configure Region Monitor Script"><Text/><MonitorType><RangeName>)" + calc("\"Lobby\"") + "</RangeName></MonitorType></Step>"},
    Case{"local notification", {{"step", "Configure Local Notification"}, {"action", "Queue"}, {"name", "\"n\""}, {"title", "\"t\""}},
         R"(<Step enable="True" id="187" name="Configure Local Notification"><Action value="Queue"><Name>)" + calc("\"n\"") + "</Name><Title>" + calc("\"t\"") + "</Title></Action></Step>"},
    Case{"insert from device", {{"step", "Insert from Device"}, {"table", "Media"}, {"field", "Photo"}, {"type", "Camera"}, {"camera", "Front"}},
         R"(<Step enable="True" id="161" name="Insert from Device"><InsertFrom value="Camera"/><Field table="Media" id="0" name="Photo"/><DeviceOptions><Camera choice="Front"/></DeviceOptions></Step>)"},
    Case{"ai account", {{"step", "Configure AI Account"}, {"provider", "OpenAI"}, {"accountName", "\"main\""}},
         R"(<Step enable="True" id="212" name="Configure AI Account"><VerifySSLCertificates state="False"/><LLMType value="ChatGPT"/><SetLLMAccout><AccoutName>)" + calc("\"main\"") + "</AccoutName></SetLLMAccout></Step>"},
    Case{"insert text prefixes the table", {{"step", "Insert Text"}, {"table", "Contacts"}, {"field", "Notes"}, {"text", "a < b"}},
         R"(<Step enable="True" id="61" name="Insert Text"><SelectAll state="False"/><Text>a &lt; b</Text><Field table="Contacts" id="0" name="Notes"/></Step>)"},
    Case{"a variable target is not prefixed", {{"step", "Get File Exists"}, {"table", "Contacts"}, {"target", "$exists"}},
         R"(<Step enable="True" id="188" name="Get File Exists"><Text/><Field>$exists</Field></Step>)"},
    Case{"numbers are written in their text form", {{"step", "Read from Data File"}, {"fileId", 3}, {"amount", 1.5}},
         R"(<Step enable="True" id="193" name="Read from Data File">)" + calc("3") + "<Count>" + calc("1.5") + "</Count></Step>"},
    Case{"truncate table", {{"step", "Truncate Table"}, {"table", "Log & Errors"}, {"withDialog", false}},
         R"(<Step enable="True" id="182" name="Truncate Table"><NoInteract state="True"/><BaseTable id="0" name="Log &amp; Errors"/></Step>)"},
    Case{"execute sql", {{"step", "Execute SQL"}, {"sqlText", "SELECT * FROM \"T\" WHERE a < 1"}},
         R"(<Step enable="True" id="117" name="Execute SQL"><NoInteract state="True"/><Profile QueryType="Query" flags="0" dsn="" UserName="" password="" FieldDelimiter="&#9;" IsPredefined="-1" FieldNameRow="0" DataType="ODBC"><Query>SELECT * FROM &quot;T&quot; WHERE a &lt; 1</Query></Profile></Step>)"},
    Case{"applescript as text", {{"step", "Perform AppleScript (macOS)"}, {"calculation", "ignored"}, {"nativeAppleScript", "beep"}},
         R"(<Step enable="True" id="67" name="Perform AppleScript"><ContentType value="Text"/><Text>beep</Text></Step>)"},
    Case{"speak", {{"step", "Speak (macOS)"}, {"text", "\"Hi\""}, {"voice", "Alex"}, {"waitForCompletion", false}},
         R"(<Step enable="True" id="66" name="Speak">)" + calc("\"Hi\"") + R"(<SpeechOptions WaitForCompletion="False" VoiceName="Alex" VoiceId="0"/></Step>)"},
    Case{"send event defaults", {{"step", "Send Event"}},
         R"(<Step enable="True" id="57" name="Send Event"><ContentType value="Text"/><Text/><Event CopyResultToClipboard="False" WaitForCompletion="True" BringTargetToForeground="False" TargetType="NUTD" TargetName="&lt;unknown&gt;" id="dosc" class="misc"/></Step>)"},
    Case{"menu set", {{"step", "Install Menu Set"}, {"menuSet", "Custom"}},
         R"(<Step enable="True" id="142" name="Install Menu Set"><UseAsFileDefault state="False"/><CustomMenuSet id="0" name="Custom"/></Step>)"},
    Case{"machine learning model unloads by default", {{"step", "Configure Machine Learning Model"}, {"model", "\"m\""}},
         R"(<Step enable="True" id="202" name="Configure Machine Learning Model"><ConfigureCoreML>Uninstall<Name>)" + calc("\"m\"") + "</Name></ConfigureCoreML></Step>"},
    Case{"machine learning model loaded from a field", {{"step", "Configure Machine Learning Model"}, {"operation", "Load"}, {"format", "Vision"}, {"name", "\"m\""}, {"model", "T::File"}},
         R"(<Step enable="True" id="202" name="Configure Machine Learning Model"><Field table="T" id="0" repetition="0" name="File"/><ConfigureCoreML>Vision<Name>)" + calc("\"m\"") + R"(</Name></ConfigureCoreML><Field table="T" id="0" repetition="0" name="File"/></Step>)"}
));

// clang-format on

TEST(ParameterCatalogue, RuleDrivenEntriesHaveRulesAndNoWriterOfTheirOwn)
{
    // Counts the entries that have at least one parameter rule, for the total checked after the
    // loop.
    std::size_t ruleDriven = 0;
    for (const StepDef& def : StepRegistry::all()) {
        // ASSERT rather than EXPECT: an entry without a writer ends the whole test here, so the
        // later entries and the total are not checked in that run.
        ASSERT_NE(def.write, nullptr) << def.name;
        EXPECT_NE(def.read, nullptr) << def.name << ": every writer has its reader beside it";
        // One parameter with a kind other than none is enough to make the entry rule-driven; its
        // other parameters may still be none.
        const bool hasRule = std::any_of(
            def.params.begin(), def.params.end(), [](const ParamSpec& p) { return p.kind != ParamKind::none; });
        // Comparing the two booleans checks both directions: an entry with rules must use the
        // shared writers::rules, and an entry without any must not use it.
        EXPECT_EQ(hasRule, def.write == &writers::rules) << def.name;
        ruleDriven += hasRule ? 1 : 0;
        // Declared inside the loop, so a key must be unique within its step only; different steps
        // may use the same key.
        std::set<std::string_view> keys;
        for (const ParamSpec& p : def.params) {
            // insert(...).second is false when the key is already in the set, so the second of two
            // equal keys is the one reported.
            EXPECT_TRUE(keys.insert(p.key).second) << def.name << " declares twice: " << p.key;
        }
    }
    // An exact total, so that a step gaining its first rule or losing its last one shows up here.
    // Such a change to the catalogue has to update this number too.
    EXPECT_EQ(ruleDriven, 55u);
}

// Calls the parameter writer directly, without a registry entry or an enclosing Step element, so a
// failure points at one kind of rule.
TEST(ParameterCatalogue, ConvertParamWritesEachKind)
{
    struct ParamCase
    {
        // Filled by position in the table below, so the order of ParamSpec's members matters here.
        // Some rows leave out the last value, the attribute name: the enumeration row without it
        // expects value="7", while the one that names "type" expects that attribute instead.
        ParamSpec rule;
        Json value;
        // No value means that the parameter writes nothing at all, as a flagElement does for
        // false.
        std::optional<std::string> expected;
    };

    // The inputs are chosen for their conversions: "TRUE" counts as true and "no" as false, the
    // number 7 becomes the text "7", and a quote in an attribute becomes &quot;. The field
    // "A::B::C" keeps table A and name B and drops the third part.
    const std::vector<ParamCase> cases = {
        {{"k", ParamType::scalar, false, "", ParamKind::flagElement, "Flag"}, true, "<Flag/>"},
        {{"k", ParamType::scalar, false, "", ParamKind::flagElement, "Flag"}, "TRUE", "<Flag/>"},
        {{"k", ParamType::scalar, false, "", ParamKind::flagElement, "Flag"}, false, std::nullopt},
        {{"k", ParamType::scalar, false, "", ParamKind::boolean, "Opt", "value"}, "no", R"(<Opt value="False"/>)"},
        {{"k", ParamType::scalar, false, "", ParamKind::enumeration, "Kind"}, 7, R"(<Kind value="7"/>)"},
        {{"k", ParamType::scalar, false, "", ParamKind::enumeration, "Kind", "type"},
         "a\"b",
         R"(<Kind type="a&quot;b"/>)"},
        {{"k", ParamType::scalar, false, "", ParamKind::namedCalc, "Calculation"},
         "1",
         "<Calculation>" + calc("1") + "</Calculation>"},
        {{"k", ParamType::scalar, false, "", ParamKind::text, "Text"}, false, "<Text>false</Text>"},
        {{"k", ParamType::scalar, false, "", ParamKind::field, "Field"},
         "A::B::C",
         R"(<Field table="A" id="0" name="B"/>)"},
        {{"k", ParamType::scalar, false, "", ParamKind::reference, "PrivilegeSet"},
         "[Full Access]",
         R"(<PrivilegeSet id="0" name="[Full Access]"/>)"},
        {{"k", ParamType::scalar, false, "", ParamKind::fieldIn, "SaveResult"},
         "T::Found",
         R"(<SaveResult><Field table="T" id="0" name="Found"/></SaveResult>)"},
        {{"k", ParamType::scalar, false, "", ParamKind::flaggedCalc, "MaxDuration"},
         12,
         R"(<MaxDuration state="True">)" + calc("12") + "</MaxDuration>"},
    };
    // Serves only to obtain a path for the member "k". The 1 stored here is never written, since
    // each case passes its own value to writeParam.
    Json holder = {{"k", 1}};
    const JsonObjectView view(holder, JsonPath{}, true);
    for (const ParamCase& c : cases) {
        // A fresh string for each case: the writer puts its output here, and text left from the
        // previous case would spoil the comparison.
        std::string out;
        StepXml xml(out, false);
        detail::writeParam(xml, c.rule, c.value, view.memberPath("k"));
        // A missing expectation is compared as an empty string, so for those cases any output at
        // all is a failure.
        EXPECT_EQ(out, c.expected.value_or("")) << c.rule.element;
    }
}

TEST(ParameterCatalogue, RefusesValuesNestedTooDeeplyForTheirTextForm)
{
    // Starts as an empty array and is wrapped 100 times below: [] becomes [[]], then [[[]]], and
    // ends 101 arrays deep.
    Json deep = Json::array();
    for (int i = 0; i < 100; ++i) {
        Json outer = Json::array();
        // Moving the inner value in, and the result back out, avoids copying the whole nest on
        // each round.
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    // The message must name the place as well as the reason: the step's index in "steps", counted
    // from 0, and then the key.
    EXPECT_EQ(test::conversionError(Json{{"steps", {{{"step", "Dial Phone"}, {"phoneNumber", deep}}}}}),
              "steps[0].phoneNumber: value nested too deeply");
    // The counterpart to the refusal: a shallow array is accepted, so it is the depth that is
    // refused and not arrays as such. Its text form is compact JSON without spaces, [1,"a"], which
    // then goes into the calculation like any other text.
    EXPECT_EQ(
        stepXml({{"step", "Dial Phone"}, {"phoneNumber", {1, "a"}}}),
        R"(<Step enable="True" id="65" name="Dial Phone"><NoInteract state="False"/><UseDialPreferences value="True"/>)"
            + calc(R"([1,"a"])") + "</Step>");
}

} // namespace
} // namespace sw
