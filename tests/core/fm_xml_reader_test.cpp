// Reading FileMaker's clipboard XML back into step lists: every real copy we hold goes FileMaker → JSON → FileMaker
// element for element, random catalogue step lists survive convert → read → convert unchanged, and what cannot be
// read is refused with a reason.
#include "../support/step_list_generator.h"
#include "core/backend/function_contract.h"
#include "core/steps/fm_xml_reader.h"
#include "core/steps/generated_json.h"
#include "core/steps/script_text.h"
#include "core/steps/step_element.h"
#include "corpus_support.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace sw {
namespace {

// Writes JSON through a new converter with the decimal point, so one call carries nothing over to
// the next. It goes through convertGeneratedJson, which takes lists of scripts and folders as well
// as plain steps. A ConversionError is left to pass to the caller; the tests of refused input rely
// on that.
std::string convertBack(const Json& json)
{
    FmXmlConverter converter(false);
    return convertGeneratedJson(json, converter).xml;
}

/// The first element that differs between two snippets, or empty when they are the same.
std::string firstDifference(const std::string& original, const std::string& written)
{
    pugi::xml_document a;
    pugi::xml_document b;
    // Both texts are parsed with the same options, so a difference found below lies in the
    // snippets and not in how they were loaded. A text that does not parse is itself reported,
    // which keeps two broken snippets from comparing equal as two empty documents.
    if (!a.load_string(original.c_str(), detail::fileMakerParseOptions())
        || !b.load_string(written.c_str(), detail::fileMakerParseOptions())) {
        return "not well-formed";
    }
    const pugi::xml_node left = a.child("fmxmlsnippet");
    const pugi::xml_node right = b.child("fmxmlsnippet");
    if (detail::sameElement(left, right)) {
        return {};
    }
    // Down the first differing children to the step that differs.
    pugi::xml_node l = left;
    pugi::xml_node r = right;
    // Each pass goes one level down and ends the walk unless it finds a differing element other
    // than a Step. If the second step of a script differs, the walk goes fmxmlsnippet, Script,
    // Step and stops there. When no pair of child elements differs, as with an extra child at the
    // end or a changed attribute, l and r stay where they are and the parent is printed whole.
    for (bool deeper = true; deeper;) {
        deeper = false;
        pugi::xml_node lc = l.first_child();
        pugi::xml_node rc = r.first_child();
        // Children are paired by position. With A B C against A C, B is compared with C and
        // reported, so a missing element shows up at the place where the next one moved in. Text
        // nodes are stepped over but still count as positions.
        for (; lc && rc; lc = lc.next_sibling(), rc = rc.next_sibling()) {
            if (lc.type() == pugi::node_element && !detail::sameElement(lc, rc)) {
                l = lc;
                r = rc;
                deeper = std::string_view(lc.name()) != "Step";
                break;
            }
        }
    }
    std::string ours;
    std::string theirs;
    // The left side comes from the first argument, so callers pass the text to be matched first
    // and the rewritten one second; swapped arguments would swap the two labels.
    detail::writeElement(l, theirs);
    detail::writeElement(r, ours);
    return "FileMaker: " + theirs + "\nwritten:   " + ours;
}

TEST(FmXmlReader, EveryCopyInTheCorpusGoesBackElementForElement)
{
    SKIP_WITHOUT_CORPUS(corpus);
    std::size_t steps = 0;
    std::size_t verbatim = 0;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "snippets")) {
        if (entry.path().extension() != ".xml") {
            continue;
        }
        ++files;
        const std::string original = test::readFile(entry.path());
        // A copy the reader refuses throws here and ends the test at that file. A copy that merely
        // comes back different is reported by the EXPECT below, and the remaining files still run.
        const ReadSnippet read = FmXmlReader::read(original);
        steps += read.steps;
        verbatim += read.verbatim;
        EXPECT_EQ(firstDifference(original, convertBack(read.json)), "") << entry.path().filename();
    }
    // A loop over an empty folder would compare nothing and pass, so the totals are checked as
    // well. Taking copies out of the corpus may mean lowering these two bounds.
    EXPECT_GT(files, 10u);
    EXPECT_GT(steps, 1900u);
    std::printf("corpus: %zu steps read, %zu kept as FileMaker's XML\n", steps, verbatim);
    // Every step of every copy is read into members: a step that falls back to its XML is a reader gone wrong.
    EXPECT_EQ(verbatim, 0u);
}

TEST(FmXmlReader, RandomCatalogueStepListsSurviveConvertReadConvert)
{
    // The seed alone decides the list, so the number printed on failure is enough to build the
    // same list again. ASSERT stops at the first bad seed.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        test::DocumentBuilder builder(seed);
        Json steps = builder.stepList(12);
        // Some steps FileMaker would not run.
        for (std::size_t i = 0; i < steps.size(); i += 3) {
            steps[i]["enabled"] = false;
        }
        const std::string first = convertBack({{"steps", steps}});
        const ReadSnippet read = FmXmlReader::read(first);
        const std::string second = convertBack(read.json);
        // The two XML texts are compared, not the JSON. The reader may add members the builder did
        // not set, such as ids, or leave out ones that say nothing new; what has to stay the same
        // is the XML they lead to.
        ASSERT_EQ(firstDifference(first, second), "") << "seed " << seed;
    }
}

// Shows which details become members and which are dropped as the normal case. The disabled step
// gets "enabled": false while the others get no such member, a comment without Text gets no "text"
// but one holding a single space keeps it, and a repetition of 1 on Set Variable is left out.
TEST(FmXmlReader, ReadsParametersMarksAndIds)
{
    const ReadSnippet read = FmXmlReader::read(
        R"x(<fmxmlsnippet type="FMObjectList">)x"
        R"x(<Step enable="False" id="76" name="Set Field"><Calculation><![CDATA["Reviewed"]]></Calculation>)x"
        R"x(<Field table="Invoices" id="12" name="Status"/></Step>)x"
        R"x(<Step enable="True" id="89" name="# (comment)"></Step>)x"
        R"x(<Step enable="True" id="89" name="# (comment)"><Text> </Text></Step>)x"
        R"x(<Step enable="True" id="141" name="Set Variable"><Value><Calculation><![CDATA[1]]></Calculation></Value>)x"
        R"x(<Repetition><Calculation><![CDATA[1]]></Calculation></Repetition><Name>$x</Name></Step>)x"
        R"x(</fmxmlsnippet>)x");
    const Json expected = Json::parse(R"x({"steps": [
        {"step": "Set Field", "enabled": false, "table": "Invoices", "field": "Status", "value": "\"Reviewed\"",
         "fieldId": "12"},
        {"step": "# (comment)"},
        {"step": "# (comment)", "text": " "},
        {"step": "Set Variable", "variable": "$x", "value": "1"}
    ]})x");
    // The whole object is compared, so an unexpected extra member fails the test just as a missing
    // one does. The field's id is expected as the text "12", not as a number.
    EXPECT_EQ(read.json, expected);
    EXPECT_EQ(read.steps, 4u);
    EXPECT_EQ(read.verbatim, 0u);
}

TEST(FmXmlReader, ReadsWhatFileMakerRecordsBesideTheParameters)
{
    struct Case
    {
        const char* what;
        const char* step;
        // Inside "options" the kind of value tells what the XML held: null for an element that is
        // left out, true for an empty one such as <Text/>, false for state="False", and a text for
        // a type attribute, as with "Reference". Several field ids form an array in the order of
        // the Field elements, here 11, 6, 15.
        const char* marks; ///< the members the step object must carry, as JSON
    };

    // clang-format off
    const Case cases[] = {
        {"several fields, each with its own id",
         R"x(<Step enable="True" id="222" name="Configure Regression Model"><Field table="T" id="11" name="Model"/><LLMTrain><LLMTrainAction>LLMTrainLoadModel</LLMTrainAction><LLMAlgorithm>LLMTrainAlgForest</LLMAlgorithm><LLMTrainModelName><Calculation><![CDATA["m"]]></Calculation></LLMTrainModelName><LLMTrainVectorsField><Field table="T" id="6" name="V"/></LLMTrainVectorsField><LLMTrainLabelsField><Field table="T" id="15" name="L"/></LLMTrainLabelsField><LLMTrainSkipRecords/></LLMTrain></Step>)x",
         R"({"fieldId": ["11", "6", "15"]})"},
        {"a repetition on the step's field only, its calculation after the first",
         R"x(<Step enable="True" id="222" name="Configure Regression Model"><Field table="T" id="11" repetition="0" name="Model"/><Repetition><Calculation><![CDATA[$r]]></Calculation></Repetition><LLMTrain><LLMTrainAction>LLMTrainSaveModel</LLMTrainAction><LLMAlgorithm>LLMTrainAlgForest</LLMAlgorithm><LLMTrainVectorsField><Field table="T" id="6" name="V"/></LLMTrainVectorsField><LLMTrainSkipRecords/></LLMTrain></Step>)x",
         R"({"fieldRepetition": "0", "fieldRepetitionCalc": "$r"})"},
        {"a field named twice takes its repetition both times",
         R"x(<Step enable="True" id="202" name="Configure Machine Learning Model"><Field table="T" id="6" repetition="2" name="F"/><ConfigureCoreML>General<Name><Calculation><![CDATA["m"]]></Calculation></Name></ConfigureCoreML><Field table="T" id="6" repetition="2" name="F"/></Step>)x",
         R"({"fieldRepetition": "2"})"},
        {"a variable's repetition",
         R"x(<Step enable="True" id="222" name="Configure Regression Model"><Text/><Field repetition="0">$model</Field><Repetition><Calculation><![CDATA[$r]]></Calculation></Repetition><LLMTrain><LLMTrainAction>LLMTrainLoadModel</LLMTrainAction><LLMAlgorithm>LLMTrainAlgForest</LLMAlgorithm></LLMTrain></Step>)x",
         R"({"fieldRepetition": "0", "fieldRepetitionCalc": "$r"})"},
        {"an option FileMaker records as a type",
         R"x(<Step enable="True" id="220" name="Generate Response from Model"><Option state="False"/><SelectAll state="False"/><Stream state="False"/><Set state="False"/><LinkAvail state="False"/><Restore state="False"/><UniversalPathList type="Reference"/><LLMRequestWithTools/></Step>)x",
         R"({"options": {"UniversalPathList": "Reference"}})"},
        {"a calculated layout's empty reference",
         R"x(<Step enable="True" id="6" name="Go to Layout"><LayoutDestination value="LayoutNameByCalc"/><Layout id="0" name=""><Calculation><![CDATA[$name]]></Calculation></Layout></Step>)x",
         R"({"layoutId": "0"})"},
        {"an Else If without its condition, as a new step has it",
         R"x(<Step enable="True" id="125" name="Else If"><Restore state="False"/></Step>)x",
         R"({"options": {"Calculation": null}})"},
        {"an element left out beside a calculation that looks like markup",
         R"x(<Step enable="True" id="116" name="Set Next Serial Value"><Calculation><![CDATA["<Field/>" & "]]]]><![CDATA[>" & "</Step>"]]></Calculation></Step>)x",
         R"({"options": {"Field": null}})"},
        {"an Else an older version wrote with a flag",
         R"x(<Step enable="True" id="69" name="Else"><Restore state="False"/></Step>)x",
         R"({"options": {"Restore": false}})"},
        {"the empty Text of an insert without a target",
         R"x(<Step enable="True" id="13" name="Insert Current Date"><SelectAll state="False"/><Text/></Step>)x",
         R"({"options": {"Text": true}})"},
        {"a field reference whose field is gone",
         R"x(<Step enable="True" id="61" name="Insert Text"><SelectAll state="True"/><Text>1+2</Text><Field table="" id="0" name=""/></Step>)x",
         R"({"fieldId": "0"})"},
        {"a privilege set that was deleted",
         R"x(<Step enable="True" id="134" name="Add Account"><ChgPwdOnNextLogin value="False"/><AccountName><Calculation><![CDATA["a"]]></Calculation></AccountName><PrivilegeSet id="5" name=""/><AddAccount><AccountType>FileMaker</AccountType></AddAccount></Step>)x",
         R"({"privilegeSetId": "5"})"},
        {"an empty group of settings",
         R"x(<Step enable="True" id="212" name="Configure AI Account"><LLMType value="ChatGPT"/><SetLLMAccout/></Step>)x",
         R"({"options": {"VerifySSLCertificates": null, "SetLLMAccout": true}})"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml = std::string(R"(<fmxmlsnippet type="FMObjectList">)") + c.step + "</fmxmlsnippet>";
        const ReadSnippet read = FmXmlReader::read(xml);
        // A step kept as its own XML would pass the comparison at the end without having been
        // read, so this is settled first. It is an ASSERT, so the cases after a failing one do not
        // run.
        ASSERT_EQ(read.verbatim, 0u) << read.json.dump();
        const Json& step = read.json["steps"][0];
        const Json marks = Json::parse(c.marks);
        // Members beyond the marks are allowed, but a marked member must match whole: an extra
        // entry in "options" fails the case. A missing member reads as null, so a mark of null at
        // the top level would prove nothing; the nulls in these cases all sit inside "options".
        for (const auto& [key, value] : marks.items()) {
            EXPECT_EQ(step.value(key, Json()), value) << key << " in " << step.dump();
        }
        EXPECT_EQ(firstDifference(xml, convertBack(read.json)), "");
    }
}

TEST(FmXmlReader, KeepsWhatNoReaderGivesBackAsItsXml)
{
    // An id no catalogue entry has, and a known step with an element our writer does not know.
    const std::string xml =
        R"x(<fmxmlsnippet type="FMObjectList">)x"
        R"x(<Step enable="True" id="9999" name="Plug-in Step"><Calculation><![CDATA[x]]></Calculation></Step>)x"
        R"x(<Step enable="True" id="93" name="Beep"><Surprise a="1">text &amp; more</Surprise></Step>)x"
        R"x(</fmxmlsnippet>)x";
    const ReadSnippet read = FmXmlReader::read(xml);
    // One case has an unknown id, the other a known id with an unknown child element. Both are
    // kept whole, since reading Beep without its Surprise element would lose that element on the
    // way back.
    EXPECT_EQ(read.verbatim, 2u);
    // A step kept as XML still carries its name in "step", so the list stays readable.
    EXPECT_EQ(read.json["steps"][0]["step"], "Plug-in Step");
    EXPECT_EQ(read.json["steps"][1]["step"], "Beep");
    EXPECT_EQ(firstDifference(xml, convertBack(read.json)), "");
}

TEST(FmXmlReader, KeepsABlockWhoseEndIsNotInTheCopy)
{
    // A copy of part of a script: the "If" and "Loop" have no end here, and must not gain one.
    const std::string xml =
        R"x(<fmxmlsnippet type="FMObjectList">)x"
        R"x(<Step enable="True" id="71" name="Loop"><Restore state="False"/><FlushType value="Always"/></Step>)x"
        R"x(<Step enable="True" id="68" name="If"><Restore state="False"/><Calculation><![CDATA[1]]></Calculation></Step>)x"
        R"x(<Step enable="True" id="68" name="If"><Restore state="False"/><Calculation><![CDATA[2]]></Calculation></Step>)x"
        R"x(<Step enable="True" id="70" name="End If"/>)x"
        R"x(<Step enable="True" id="36" name="End Loop"/></fmxmlsnippet>)x";
    const ReadSnippet read = FmXmlReader::read(xml);
    // End If closes the nearest open If, the one with condition 2, so that one is read into
    // members while the outer If is kept as XML. The step named End Loop does not close the Loop,
    // because its id belongs to another step, and it is kept as XML too. That makes three.
    EXPECT_EQ(read.verbatim, 3u); // the Loop, the outer If, and the step with Export Records' id
    EXPECT_EQ(read.json["steps"][2], Json::parse(R"({"step": "If", "condition": "2"})"));
    EXPECT_EQ(firstDifference(xml, convertBack(read.json)), "");
}

TEST(FmXmlReader, ReadsFoldersInFoldersAndBesideScripts)
{
    // What the script workspace copies when a folder with a subfolder and a script outside it are selected.
    const std::string xml =
        R"x(<fmxmlsnippet type="FMObjectList">)x"
        R"x(<Group groupCollapsed="False" includeInMenu="True" id="3" name="Invoices">)x"
        R"x(<Script includeInMenu="True" runFullAccess="False" id="4" name="Post"><Step enable="True" id="93" name="Beep"/></Script>)x"
        R"x(<Group groupCollapsed="True" includeInMenu="False" id="5" name="Old"><Script includeInMenu="False" runFullAccess="True" id="6" name="Void"/></Group>)x"
        R"x(</Group>)x"
        R"x(<Script includeInMenu="False" runFullAccess="False" id="7" name="Start"/>)x"
        R"x(</fmxmlsnippet>)x";
    const ReadSnippet read = FmXmlReader::read(xml);
    EXPECT_EQ(read.json["scripts"][0]["folder"], "Invoices");
    // Folders and scripts share one list in their original order: Post is entry 0 inside Invoices
    // and the folder Old is entry 1, with a "scripts" list of its own.
    EXPECT_EQ(read.json["scripts"][0]["scripts"][1]["folder"], "Old");
    EXPECT_EQ(read.json["scripts"][0]["scripts"][1]["collapsed"], true);
    EXPECT_EQ(read.json["scripts"][1]["name"], "Start");
    // Start lies outside Invoices, so the folder belongs to the first entry and must not be set on
    // the document as a whole.
    EXPECT_FALSE(read.json.contains("folder"));
    EXPECT_EQ(firstDifference(xml, convertBack(read.json)), "");
    // The text names a subfolder by its full path, "Invoices / Old". The end line appears once,
    // where the outermost folder closes; without it Start would look like one more script of that
    // folder. Void has no steps and leaves just its heading.
    EXPECT_EQ(scriptText(xml),
              "Folder: Invoices\n\nScript: Post\nBeep\n\nFolder: Invoices / Old\n\nScript: Void\n\n"
              "End of folder: Invoices\n\nScript: Start\n");

    // A folder written from a model's list, nested too deep, fails with its place.
    Json scripts = Json::array({{{"name", "s"}}});
    // Builds from the inside out: each turn wraps the list so far in one more folder, giving 40
    // levels around a single script.
    for (int i = 0; i < 40; ++i) {
        scripts = Json::array({{{"folder", "f"}, {"scripts", scripts}}});
    }
    FmXmlConverter converter(false);
    EXPECT_THROW(convertGeneratedJson({{"scripts", scripts}}, converter), ConversionError);
}

TEST(FmXmlReader, RefusesWhatItCannotRead)
{
    // The opening and closing tags match in number, 100 of each, so the text is well-formed and
    // depth is the one reason left to refuse it.
    const std::string deep = "<fmxmlsnippet><Step id=\"93\">" + [] {
        std::string nested;
        for (int i = 0; i < 100; ++i) {
            nested += "<A>";
        }
        for (int i = 0; i < 100; ++i) {
            nested += "</A>";
        }
        return nested;
    }() + "</Step></fmxmlsnippet>";

    const struct
    {
        // The table owns its texts as std::string because some are put together at run time by a
        // lambda.
        std::string xml;
        std::string message;
    } cases[] = {
        {"<fmxmlsnippet><Step", "not well-formed XML"},
        {"<Step id=\"93\"/>", "no fmxmlsnippet"},
        {"<fmxmlsnippet><Layout/></fmxmlsnippet>", "holds Layout elements"},
        {"<fmxmlsnippet><Step id=\"93\"/><Script name=\"s\"/></fmxmlsnippet>", "side by side"},
        {"<fmxmlsnippet><Group name=\"a\"><Step id=\"93\"/></Group></fmxmlsnippet>", "beside Step elements"},
        {[] {
             std::string folders = "<fmxmlsnippet>";
             for (int i = 0; i < 40; ++i) {
                 folders += "<Group name=\"f\">";
             }
             for (int i = 0; i < 40; ++i) {
                 folders += "</Group>";
             }
             return folders + "</fmxmlsnippet>";
         }(),
         "folders nested deeper"},
        {deep, "nested deeper"},
    };

    for (const auto& c : cases) {
        try {
            FmXmlReader::read(c.xml);
            // Reached when read returns normally, which would otherwise pass unnoticed. An
            // exception of another type is not caught below and fails the test too.
            ADD_FAILURE() << c.xml << " was read";
        } catch (const FmXmlReadError& e) {
            // Looks for a part of the message, so its wording around that part may change. "nested
            // deeper" also occurs in the message about folders, which is why the folder case asks
            // for the longer text.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(FmXmlReader, AStepKeptAsXmlMustBeOneStepElement)
{
    const struct
    {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<Step id=\"93\"", "steps[0].xml: not well-formed XML"},
        {"<Step id=\"93\"/><Step id=\"93\"/>", "steps[0].xml: must be one Step element"},
        {"</fmxmlsnippet><Script>", "steps[0].xml: not well-formed XML"},
        {"<Layout/>", "steps[0].xml: must be one Step element"},
        {"text", "steps[0].xml: not well-formed XML"},
    };

    for (const auto& c : cases) {
        try {
            // The kept XML is parsed on its own before it is written. That is why
            // "</fmxmlsnippet><Script>" fails here and does not close the envelope around it, and
            // why the message starts with the member's place, steps[0].xml.
            convertBack({{"steps", Json::array({{{"step", "Beep"}, {"xml", c.xml}}})}});
            ADD_FAILURE() << c.xml << " was written";
        } catch (const ConversionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Written again from its parts: a comment or declaration inside goes, the step stays.
    const std::string written = convertBack(
        {{"steps", Json::array({{{"step", "Beep"}, {"xml", "<!-- x --><Step id=\"93\"><![CDATA[a]]>b</Step>"}}})}});
    // An exact text comparison, since what matters is what was left out. The "step" member says
    // Beep, yet no name or enable attribute is added to the kept element.
    EXPECT_EQ(written, R"x(<fmxmlsnippet type="FMObjectList"><Step id="93"><![CDATA[a]]>b</Step></fmxmlsnippet>)x");
}

TEST(FmXmlReader, ReferenceIdsAreWholeNumbers)
{
    // Covers a minus sign, two numbers in one text and a fraction, so both JSON numbers and texts
    // are checked for being whole numbers.
    for (const Json& id : {Json(-1), Json("1 2"), Json(1.5), Json("")}) {
        const Json step = {{"step", "Go to Layout"}, {"layout", "Invoices"}, {"layoutId", id}};
        if (id == "") {
            continue; // an empty text counts as absent
        }
        EXPECT_THROW(convertBack({{"steps", Json::array({step})}}), ConversionError) << id.dump();
    }
    const std::string written =
        convertBack({{"steps", Json::array({{{"step", "Go to Layout"}, {"layout", "Invoices"}, {"layoutId", 7}}})}});
    // A plain number 7 is accepted as well as the text form the reader gives. The search covers
    // just the Layout element, so the other elements of the step may change without failing this
    // test.
    EXPECT_NE(written.find(R"x(<Layout id="7" name="Invoices"/>)x"), std::string::npos) << written;
}

TEST(FmXmlReader, APastedScriptGoesToTheModelAsItsStepList)
{
    const std::string xml =
        R"(<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" runFullAccess="False" id="7" name="Tidy">)"
        R"(<Step enable="False" id="76" name="Set Field"><Calculation><![CDATA["Reviewed"]]></Calculation>)"
        R"(<Field table="Invoices" id="12" name="Status"/></Step></Script></fmxmlsnippet>)";
    const Json messages = backend::chatMessages("improve", "Shorter, please", xml, "system", std::nullopt);
    const std::string user = messages[1]["content"].get<std::string>();
    const std::string_view intro = "Shorter, please\n\nThe script to improve (as a step list):\n\n";
    // Has to hold before the intro is cut off by its length below; otherwise the JSON parse would
    // start at the wrong place and hide the real cause.
    ASSERT_TRUE(user.starts_with(intro)) << user;
    // Names in place of FileMaker's ids; what changes the script's meaning stays.
    EXPECT_EQ(Json::parse(user.substr(intro.size())),
              Json::parse(R"({"scripts": [{"name": "Tidy", "includeInMenu": true, "runFullAccess": false, "steps": [
                  {"step": "Set Field", "enabled": false, "table": "Invoices", "field": "Status",
                   "value": "\"Reviewed\""}]}]})"));

    // Text the reader does not take goes as it is.
    const Json raw = backend::chatMessages("explain", "", "<Step enable=\"True\" id=\"93\"", "system", std::nullopt);
    EXPECT_EQ(raw[1]["content"],
              "Explain this FileMaker script (FileMaker clipboard XML):\n\n<Step enable=\"True\" id=\"93\"");
}

} // namespace
} // namespace sw
