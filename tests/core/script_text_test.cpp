// Clipboard XML as script text, and unified diffs of two texts.
#include "core/steps/fm_xml_reader.h"
#include "core/steps/script_text.h"
#include "corpus_support.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>

namespace sw {
namespace {

// Wraps one or more step elements in the root element that scriptText() asks for: a bare step is
// refused with FmXmlReadError, as a later test checks. The fragment goes in unescaped, so it must
// already be well-formed XML.
std::string snippet(const std::string& steps)
{
    return "<fmxmlsnippet type=\"FMObjectList\">" + steps + "</fmxmlsnippet>";
}

TEST(ScriptText, ShowsStepsAsTheScriptWorkspaceDoes)
{
    // The raw strings need the delimiter x because name="# (comment)" holds a parenthesis followed
    // by a quote, which would end a plain raw string. Adjacent literals join without a newline, so
    // the only line break in this XML is the one inside the Let calculation.
    const std::string xml = snippet(
        R"x(<Step enable="True" id="89" name="# (comment)"><Text>Follow up</Text></Step>)x"
        R"x(<Step enable="True" id="89" name="# (comment)"></Step>)x"
        R"x(<Step enable="True" id="86" name="Set Error Capture"><Set state="True"/></Step>)x"
        R"x(<Step enable="True" id="68" name="If"><Restore state="False"/><Calculation><![CDATA[$n > 1]]></Calculation></Step>)x"
        R"x(<Step enable="True" id="76" name="Set Field"><Calculation><![CDATA["Reviewed"]]></Calculation><Field table="Invoices" id="3" name="Status"/></Step>)x"
        R"x(<Step enable="False" id="141" name="Set Variable"><Value><Calculation><![CDATA[Let ( x = 1 ;
x + 1 )]]></Calculation></Value><Repetition><Calculation><![CDATA[2]]></Calculation></Repetition><Name>$x</Name></Step>)x"
        R"x(<Step enable="True" id="69" name="Else"><Restore state="False"/></Step>)x"
        R"x(<Step enable="True" id="1" name="Perform Script"><Calculation><![CDATA[$id]]></Calculation><Script id="4" name="Post Invoice"/></Step>)x"
        R"x(<Step enable="True" id="70" name="End If"></Step>)x"
        R"x(<Step enable="True" id="103" name="Exit Script"><Calculation><![CDATA[True]]></Calculation></Step>)x");
    // An empty comment step becomes a blank line. Steps between If and End If go in by four
    // spaces, while Else stands level with If. The disabled step carries // on both of its lines,
    // and the continuation of its calculation goes in four spaces further. Options follow the
    // order of the text, not of the XML: the calculation comes before the field in Set Field's XML
    // but after it in the line.
    EXPECT_EQ(scriptText(xml),
              "# Follow up\n"
              "\n"
              "Set Error Capture [ On ]\n"
              "If [ $n > 1 ]\n"
              "    Set Field [ Invoices::Status ; \"Reviewed\" ]\n"
              "    // Set Variable [ $x[2] ; Value: Let ( x = 1 ;\n"
              "    //     x + 1 ) ]\n"
              "Else\n"
              "    Perform Script [ Specified: From list ; \u201CPost Invoice\u201D ; Parameter: $id ]\n"
              "End If\n"
              "Exit Script [ Text Result: True ]\n");
}

TEST(ScriptText, WordsTheStepsTheWorkspaceWordsItsOwnWay)
{
    // One row of the table: XML on one side, the wording expected for it on the other. The rows
    // pair options that print with options that stay silent: NoInteract gives "With dialog: Off"
    // when True and nothing when False, whereas Pause is written out even when it is off.
    struct Case
    {
        // Step XML without the root element. It may hold several steps, as the Loop row does.
        const char* step;
        // Expected text without its last newline, which the loop below adds; a row of several
        // steps has newlines between them.
        const char* text;
    };

    // clang-format off
    const Case cases[] = {
        {R"x(<Step enable="True" id="16" name="Go to Record/Request/Page"><NoInteract state="False"/><Exit state="True"/><RowPageLocation value="Next"/></Step>)x",
         "Go to Record/Request/Page [ Next ; Exit after last: On ]"},
        {R"x(<Step enable="True" id="16" name="Go to Record/Request/Page"><NoInteract state="True"/><RowPageLocation value="ByCalculation"/><Calculation><![CDATA[$n]]></Calculation></Step>)x",
         "Go to Record/Request/Page [ With dialog: Off ; $n ]"},
        {R"x(<Step enable="True" id="6" name="Go to Layout"><LayoutDestination value="OriginalLayout"/></Step>)x",
         "Go to Layout [ original layout ]"},
        {R"x(<Step enable="True" id="6" name="Go to Layout"><LayoutDestination value="SelectedLayout"/><Layout id="2" name="Invoices"/><Animation value="CrossDissolve"/></Step>)x",
         "Go to Layout [ \u201CInvoices\u201D ; Animation: CrossDissolve ]"},
        {R"x(<Step enable="True" id="6" name="Go to Layout"><LayoutDestination value="LayoutNameByCalc"/><Layout id="0" name=""><Calculation><![CDATA[$name]]></Calculation></Layout></Step>)x",
         "Go to Layout [ Layout Name: $name ]"},
        {R"x(<Step enable="True" id="74" name="Go to Related Record"><Option state="True"/><MatchAllRecords state="False"/><ShowInNewWindow state="False"/><Restore state="False"/><LayoutDestination value="SelectedLayout"/><Table id="1" name="Lines"/><Layout id="3" name="Lines"/></Step>)x",
         "Go to Related Record [ Show only related records ; From table: \u201CLines\u201D ; Using layout: \u201CLines\u201D ]"},
        {R"x(<Step enable="True" id="22" name="Enter Find Mode"><Pause state="False"/><Restore state="True"/><Query><RequestRow operation="Include"><Criteria><Field table="Invoices" id="6" name="Status"/><Text>Open</Text></Criteria></RequestRow><RequestRow operation="Exclude"><Criteria><Field table="Invoices" id="7" name="Total"/><Text>0</Text></Criteria></RequestRow></Query></Step>)x",
         "Enter Find Mode [ Pause: Off ; Restore ; Find Records: Invoices::Status: Open ; Omit Records: Invoices::Total: 0 ]"},
        {R"x(<Step enable="True" id="121" name="Close Window"><LimitToWindowsOfCurrentFile state="True"/><Window value="ByName"/><Name><Calculation><![CDATA["Report"]]></Calculation></Name></Step>)x",
         "Close Window [ Name: \"Report\" ; Current file ]"},
        {R"x(<Step enable="True" id="17" name="Go to Field"><SelectAll state="True"/><Field table="Invoices" id="6" name="Status"/></Step>)x",
         "Go to Field [ Select/perform ; Invoices::Status ]"},
        {R"x(<Step enable="True" id="39" name="Sort Records"><NoInteract state="True"/><Restore state="True"/></Step>)x",
         "Sort Records [ With dialog: Off ; Restore ]"},
        {R"x(<Step enable="True" id="160" name="Insert from URL"><NoInteract state="True"/><DontEncodeURL state="False"/><SelectAll state="True"/><VerifySSLCertificates state="True"/><CURLOptions><Calculation><![CDATA["-X POST"]]></Calculation></CURLOptions><Calculation><![CDATA[$url]]></Calculation><Text/><Field>$reply</Field></Step>)x",
         "Insert from URL [ Select ; With dialog: Off ; Target: $reply ; $url ; Verify SSL Certificates ; cURL options: \"-X POST\" ]"},
        {R"x(<Step enable="True" id="75" name="Commit Records/Requests"><NoInteract state="True"/><Option state="True"/><ESSForceCommit state="False"/></Step>)x",
         "Commit Records/Requests [ With dialog: Off ; Skip data entry validation ]"},
        {R"x(<Step enable="True" id="124" name="Set Window Title"><LimitToWindowsOfCurrentFile state="True"/><Window value="Current"/><NewName><Calculation><![CDATA["Invoices"]]></Calculation></NewName></Step>)x",
         "Set Window Title [ Current Window ; New Title: \"Invoices\" ]"},
        {R"x(<Step enable="True" id="62" name="Pause/Resume Script"><PauseTime value="ForDuration"/><Calculation><![CDATA[2]]></Calculation></Step>)x",
         "Pause/Resume Script [ Duration (seconds): 2 ]"},
        {R"x(<Step enable="True" id="71" name="Loop"><Restore state="False"/><FlushType value="Min"/></Step><Step enable="True" id="73" name="End Loop"/>)x",
         "Loop [ Flush: Minimum ]\nEnd Loop"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(scriptText(snippet(c.step)), std::string(c.text) + "\n");
    }
}

TEST(ScriptText, HeadsScriptsFoldersAndFunctions)
{
    // Folder and script each get a heading, with a blank line after the folder's only. The step
    // inside them is not indented, as nesting in the XML does not count as nesting in the script.
    EXPECT_EQ(scriptText(snippet(R"x(<Group id="1" name="Tools"><Script id="2" name="Beeper">)x"
                                 R"x(<Step enable="True" id="93" name="Beep"/></Script></Group>)x")),
              "Folder: Tools\n\nScript: Beeper\nBeep\n");
    // The parameter list is taken over as it stands in the attribute, "a;b" without added spaces,
    // and the calculation follows on a line of its own.
    EXPECT_EQ(
        scriptText(snippet(R"x(<CustomFunction id="1" functionArity="2" visible="True" name="Add")x"
                           R"x( parameters="a;b"><Calculation><![CDATA[a + b]]></Calculation></CustomFunction>)x")),
        "Function: Add ( a;b )\na + b\n");
    // The first input is well formed but has the wrong root, the second has the right root but
    // never closes it. Both must throw rather than give an empty or partial text.
    EXPECT_THROW(scriptText("<Step/>"), FmXmlReadError);
    EXPECT_THROW(scriptText("<fmxmlsnippet>"), FmXmlReadError);
}

TEST(ScriptText, EveryCorpusCopyHasAText)
{
    // The macro also declares `corpus`, the folder used below.
    SKIP_WITHOUT_CORPUS(corpus);
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "snippets")) {
        const std::string text = scriptText(test::readFile(entry.path()));
        EXPECT_FALSE(text.empty()) << entry.path().filename();
        // Lines may end in \n only, so a carriage return carried over from a copied calculation
        // fails here.
        EXPECT_EQ(text.find('\r'), std::string::npos);
    }
}

TEST(UnifiedDiff, GivesHunksWithThreeLinesOfContext)
{
    const struct
    {
        const char* name;
        std::string a;
        std::string b;
        // Empty for equal texts, without even the two file headers. Eight unchanged lines between
        // two changes exceed the 3 + 3 of context, so two are left out and the hunks split; with
        // two lines between them the changes share one hunk.
        std::string expected;
    } cases[] = {
        {"same", "a\nb\n", "a\nb\n", ""},
        {"one changed line",
         "1\n2\n3\n4\n5\n6\n7\n8\n",
         "1\n2\n3\n4\nfive\n6\n7\n8\n",
         "--- A\n+++ B\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        {"added at the end", "1\n", "1\n2\n", "--- A\n+++ B\n@@ -1 +1,2 @@\n 1\n+2\n"},
        {"removed at the start", "0\n1\n", "1\n", "--- A\n+++ B\n@@ -1,2 +1 @@\n-0\n 1\n"},
        {"from nothing", "", "x\n", "--- A\n+++ B\n@@ -0,0 +1 @@\n+x\n"},
        {"two hunks far apart",
         "a\n1\n2\n3\n4\n5\n6\n7\n8\nb\n",
         "A\n1\n2\n3\n4\n5\n6\n7\n8\nB\n",
         "--- A\n+++ B\n@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n 3\n@@ -7,4 +7,4 @@\n 6\n 7\n 8\n-b\n+B\n"},
        {"two changes close together share a hunk",
         "a\n1\n2\nb\n",
         "A\n1\n2\nB\n",
         "--- A\n+++ B\n@@ -1,4 +1,4 @@\n-a\n+A\n 1\n 2\n-b\n+B\n"},
    };

    for (const auto& c : cases) {
        EXPECT_EQ(unifiedDiff(c.a, c.b, "A", "B"), c.expected) << c.name;
    }
}

TEST(UnifiedDiff, ApplyingTheHunksGivesTheSecondText)
{
    // Random edits of a random text: the diff's kept and added lines are the second text, its kept and removed
    // lines the first.
    std::mt19937 random(7);
    // The fixed seed, with % in place of a library distribution, gives the same 200 rounds on each
    // run, so a failure can be repeated.
    for (int round = 0; round < 200; ++round) {
        std::string a;
        std::string b;
        for (int i = 0; i < 30; ++i) {
            // Only six different lines exist, so the texts are full of repeats and the diff has
            // many possible matches to choose between.
            const std::string line = std::to_string(random() % 6) + "\n";
            // Picks the edit: 0 puts the line in b only (added), 1 in a only (removed), 2 gives b
            // a newly drawn line that may happen to be equal, and 3 keeps the line in both.
            const unsigned what = random() % 4;
            if (what != 0) {
                a += line;
            }
            if (what != 1) {
                b += what == 2 ? std::to_string(random() % 6) + "\n" : line;
            }
        }
        const std::string diff = unifiedDiff(a, b, "A", "B");
        if (a == b) {
            EXPECT_EQ(diff, "");
            continue;
        }
        std::string left;
        std::string right;
        // Stays false over the "---" and "+++" headers, which would otherwise be read as a removed
        // and an added line.
        bool inHunk = false;
        // lineA and lineB count the lines already rebuilt on each side, which makes them the
        // zero-based index of the next line to copy.
        std::size_t lineA = 0;
        std::size_t lineB = 0;
        // Rebuild each side from the unchanged lines outside hunks and the hunks themselves.
        const auto linesOf = [](const std::string& text) {
            std::vector<std::string> lines;
            std::size_t at = 0;
            // Each line must end in a newline, as those of a, b and the diff do: without one,
            // find() gives npos and end + 1 wraps round to 0. The newline is dropped here and put
            // back by the callers.
            while (at < text.size()) {
                const std::size_t end = text.find('\n', at);
                lines.push_back(text.substr(at, end - at));
                at = end + 1;
            }
            return lines;
        };
        const std::vector<std::string> linesA = linesOf(a);
        const std::vector<std::string> linesB = linesOf(b);
        for (const std::string& line : linesOf(diff)) {
            if (line.starts_with("@@")) {
                std::size_t startA = 0;
                std::size_t startB = 0;
                std::sscanf(line.c_str(), "@@ -%zu", &startA);
                // The first plus sign in a hunk header opens the second text's range. Reading
                // stops at the comma, so only the start is taken.
                std::sscanf(line.c_str() + line.find('+'), "+%zu", &startB);
                // A side with no lines names the line before the hunk.
                startA =
                    line.find(",0 ") != std::string::npos && line.find(",0 ") < line.find('+') ? startA + 1 : startA;
                // The second text's count comes last in the header, so a zero there is followed
                // directly by "@@". With "+0,0" the start goes from 0 to 1, the first line.
                startB = line.ends_with(",0 @@") ? startB + 1 : startB;
                for (; lineA + 1 < startA; ++lineA) {
                    left += linesA[lineA] + "\n";
                }
                for (; lineB + 1 < startB; ++lineB) {
                    right += linesB[lineB] + "\n";
                }
                inHunk = true;
            } else if (inHunk && !line.empty()) {
                const std::string text = line.substr(1) + "\n";
                // A context line passes both this test and the next, so it goes to both sides and
                // moves both counters; a marked line goes to one side only.
                if (line[0] != '+') {
                    left += text;
                    ++lineA;
                }
                if (line[0] != '-') {
                    right += text;
                    ++lineB;
                }
            }
        }
        // Lines after the last hunk appear nowhere in the diff, so each side is completed from its
        // own text.
        for (; lineA < linesA.size(); ++lineA) {
            left += linesA[lineA] + "\n";
        }
        for (; lineB < linesB.size(); ++lineB) {
            right += linesB[lineB] + "\n";
        }
        EXPECT_EQ(left, a) << diff;
        EXPECT_EQ(right, b) << diff;
    }
}

} // namespace
} // namespace sw
