/*
 * Covers the checks that look for mistakes in scripts before they reach FileMaker. scanCalculation
 * and nearestName are tested on their own first. ScriptLinter is then given step lists as JSON and
 * clipboard XML, and ReferenceChecker compares the names a script uses with those in a schema.
 * Findings are mostly reduced to short strings, so a case can state what it expects, and in which
 * order, on one line. The tests on real scripts and exports need a corpus and are skipped without
 * it.
 */
#include "core/checks/calculation_scan.h"
#include "core/checks/reference_checker.h"
#include "core/checks/script_linter.h"
#include "core/schema/saxml_parser.h"
#include "core/steps/fm_xml_converter.h"
#include "core/text/export_decoding.h"
#include "corpus_support.h"

#include <cctype>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sw {
namespace {

using Json = nlohmann::ordered_json;

/// "rule@where" of each finding, in order.
std::vector<std::string> summary(const std::vector<Finding>& findings)
{
    std::vector<std::string> lines;
    for (const Finding& f : findings) {
        // A finding without a place ends in the bare separator, as not-xml@ does for text that
        // can't be parsed.
        lines.push_back(f.rule + "@" + f.where);
    }
    return lines;
}

TEST(CalculationScan, FindsFieldsAndBalanceOutsideTextAndComments)
{
    // The defaults describe a well-formed calculation, so a case spells out the members only up to
    // the last one that differs.
    struct Case
    {
        const char* text;
        std::vector<std::pair<std::string, std::string>> fields;
        // An early closing parenthesis is not set off against a later opening one: 1 ) ( gives
        // both an extra closing one and one left open. In Sum ( ( 1 ) two are opened and one is
        // closed, which leaves 1.
        int unclosed = 0;
        bool extraClose = false;
        bool openText = false;
        bool openComment = false;
    };

    // Names may contain blanks, as Invoice Lines does, but operator words such as not and and
    // don't become part of them. An escaped quotation mark doesn't end a text, so the parenthesis
    // after it in the Let case isn't counted. A reference needs both halves: ::F and T:: give no
    // field.
    const Case cases[] = {
        {"Contacts::Name & \" \" & Invoice Lines::Unit Price", {{"Contacts", "Name"}, {"Invoice Lines", "Unit Price"}}},
        {"If ( not Contacts::Active and T::F ; 1 )", {{"Contacts", "Active"}, {"T", "F"}}},
        {"\"Contacts::Name\" // Orders::Total\n/* A::B */ $x", {}},
        {"Let ( [ a = T::F[2] ; b = \"\\\"(\" ] ; a )", {{"T", "F"}}},
        {"Sum ( ( 1 )", {}, 1},
        {"1 ) (", {}, 1, true},
        {"\"open", {}, 0, false, true},
        {"/* open", {}, 0, false, false, true},
        {"$$global & ::F & T:: ", {}},
    };
    for (const Case& c : cases) {
        const CalculationScan scan = scanCalculation(c.text);
        std::vector<std::pair<std::string, std::string>> fields;
        for (const CalculationFieldRef& f : scan.fields) {
            // Turned into pairs, which can be compared with the expected list and printed when
            // they differ.
            fields.emplace_back(f.table, f.field);
        }
        EXPECT_EQ(fields, c.fields) << c.text;
        EXPECT_EQ(scan.unclosedParentheses, c.unclosed) << c.text;
        EXPECT_EQ(scan.extraClosingParenthesis, c.extraClose) << c.text;
        EXPECT_EQ(scan.unterminatedText, c.openText) << c.text;
        EXPECT_EQ(scan.unterminatedComment, c.openComment) << c.text;
    }
}

TEST(NearestName, PrefersCaseAndBlanksThenFewEdits)
{
    const std::vector<std::string> names = {"Set Variable", "Set Field", "Contact Name", "Go to Layout"};
    // One letter is missing, so a single edit leads to the known name.
    EXPECT_EQ(nearestName("Set Varible", names), "Set Variable");
    // Differs in case and a blank alone, which must not stand in the way of a match.
    EXPECT_EQ(nearestName("contactname", names), "Contact Name");
    EXPECT_EQ(nearestName("Set Fields", names), "Set Field");
    // A name that is close to none of the candidates gives no suggestion at all, rather than the
    // least bad one.
    EXPECT_EQ(nearestName("Completely different", names), std::nullopt);
    // The same goes for a text far longer than the candidates.
    EXPECT_EQ(nearestName(std::string(500, 'x'), names), std::nullopt);
}

TEST(ScriptLinter, StepListRules)
{
    struct Case
    {
        const char* name;
        Json steps;
        // Places come in two notations. steps[0] is a path into the JSON and counts from zero,
        // while step 1 is a position in the script and counts from one. Which of them appears
        // depends on the rule: an If left open is reported by its path, a stray End If by its
        // number.
        std::vector<std::string> expected;
    };

    // An If or Loop with its body nested inside needs no closing step, while one written flat
    // does. In the last case an elseIf list alone is enough to make the If a nested one. The raw
    // strings have the delimiter j because some calculations contain a closing parenthesis
    // followed by a quotation mark, which would end a plain raw string.
    const Case cases[] = {
        {"a clean script",
         Json::parse(R"j([{"step": "If", "condition": "$a", "steps": [{"step": "Beep"}]},
            {"step": "Loop", "steps": [{"step": "Exit Loop If", "calculation": "$i > 3"}]}])j"),
         {}},
        {"flat blocks that close",
         Json::parse(R"j([{"step": "If", "condition": "$a"}, {"step": "Else"},
            {"step": "End If"}, {"step": "Loop"}, {"step": "Exit Loop If", "calculation": "1"}, {"step": "End Loop"}])j"),
         {}},
        {"a flat If without End If",
         Json::parse(R"j([{"step": "If", "condition": "$a"}, {"step": "Beep"}])j"),
         {"if-without-end-if@steps[0]"}},
        {"a flat Loop without End Loop",
         Json::parse(R"j([{"step": "Loop"}, {"step": "Beep"}])j"),
         {"loop-without-end-loop@steps[0]"}},
        {"ends with nothing open",
         Json::parse(R"j([{"step": "End If"}, {"step": "End Loop"}])j"),
         {"end-if-without-if@step 1", "end-loop-without-loop@step 2"}},
        {"Else If after Else",
         Json::parse(R"j([{"step": "If", "condition": "1"}, {"step": "Else"},
            {"step": "Else If", "condition": "2"}, {"step": "End If"}])j"),
         {"else-if-after-else@step 3"}},
        {"Exit Loop If outside a loop",
         Json::parse(R"j([{"step": "Exit Loop If", "calculation": "1"}])j"),
         {"exit-loop-if-outside-loop@step 1"}},
        {"an unknown step, with a suggestion",
         Json::parse(R"j([{"step": "Set Varible", "variable": "$a"}])j"),
         {"unknown-step@steps[0]"}},
        {"a parameter the step ignores",
         Json::parse(R"j([{"step": "Beep", "volume": "11"}])j"),
         {"ignored-parameter@steps[0].volume"}},
        {"steps without targets",
         Json::parse(R"j([{"step": "Set Field", "value": "1"},
            {"step": "Perform Script"}, {"step": "Go to Layout"}])j"),
         {"missing-target@step 1", "missing-target@step 2", "missing-target@step 3"}},
        {"calculations that do not close",
         Json::parse(R"j([{"step": "Set Variable", "variable": "$a",
            "value": "Sum ( ( 1 )"}, {"step": "Exit Script", "result": "\"open"}])j"),
         {"unbalanced-parentheses@step 1", "unterminated-text@step 2"}},
        {"nested bodies are linted where they stand",
         Json::parse(R"j([{"step": "If", "condition": "1",
            "elseIf": [{"condition": "2", "steps": [{"step": "Sett Field"}]}]}])j"),
         {"unknown-step@steps[0].elseIf[0].steps[0]"}},
    };
    for (const Case& c : cases) {
        // An empty expected list is a check as well: the clean scripts must not bring up findings
        // of other rules.
        EXPECT_EQ(summary(ScriptLinter::lint({{"steps", c.steps}})), c.expected) << c.name;
    }
    // The cases above look at rule and place; the wording and the suggestion are checked here
    // once.
    const std::vector<Finding> unknown = ScriptLinter::lint({{"steps", {{{"step", "Set Varible"}}}}});
    // Stops the test before the first element of an empty list would be read.
    ASSERT_FALSE(unknown.empty());
    EXPECT_EQ(unknown[0].message, "Unknown step \"Set Varible\": did you mean \"Set Variable\"?");
    EXPECT_EQ(unknown[0].suggestion, "Set Variable");
}

TEST(ScriptLinter, ClipboardXmlRules)
{
    struct Case
    {
        const char* name;
        const char* xml;
        std::vector<std::string> expected;
    };

    // Here a block is closed by a later step and not by nesting. When End If meets an open Loop,
    // the End If is reported and the Loop stays open, so the End Loop that follows matches and
    // causes no second finding. A script chosen by calculation has a target although there is no
    // Script element.
    const Case cases[] = {
        {"not XML", "<fmxmlsnippet><Step", {"not-xml@"}},
        {"an If left open",
         R"(<fmxmlsnippet><Step id="68" name="If"/><Step id="93" name="Beep"/></fmxmlsnippet>)",
         {"if-without-end-if@step 1"}},
        {"End If closing a Loop",
         R"(<fmxmlsnippet><Step id="71" name="Loop"/><Step id="70" name="End If"/><Step id="73" name="End Loop"/></fmxmlsnippet>)",
         {"end-if-without-if@step 2"}},
        {"a name that is not its id's",
         R"(<fmxmlsnippet><Step id="93" name="Set Variable"/></fmxmlsnippet>)",
         {"name-id-mismatch@step 1"}},
        {"steps FileMaker knows and the catalogue does not are left alone",
         R"(<fmxmlsnippet><Step id="78" name="Insert Object"/></fmxmlsnippet>)",
         {}},
        {"a script chosen by a calculated name has its target",
         R"(<fmxmlsnippet><Step id="1" name="Perform Script"><Calculated><Calculation>"x"</Calculation></Calculated></Step></fmxmlsnippet>)",
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(summary(ScriptLinter::lintXml(c.xml)), c.expected) << c.name;
    }
}

TEST(ScriptLinter, RealClipboardScripts)
{
    SKIP_WITHOUT_CORPUS(corpus);
    // A real developer's script is clean.
    EXPECT_EQ(summary(ScriptLinter::lintXml(test::readFile(
                  corpus / "snippets" / "fmIDE__Script-fmIDE-Go-to-Thing-from-BaseElements__fmxmlsnippet.xml"))),
              std::vector<std::string>{});
    // FileMaker's copy of every step with its options balances every block; what remains are the steps that copy
    // leaves without a target on purpose.
    const std::vector<Finding> all = ScriptLinter::lintXml(
        test::readFile(corpus / "snippets" / "mrwatson-de__fmCheckMate-XSLT__fm22_0_2_202__fmxmlsnippet.xml"));
    // Without this the loop below would also pass if the linter returned nothing.
    EXPECT_FALSE(all.empty());
    for (const Finding& f : all) {
        EXPECT_EQ(f.rule, "missing-target") << f.message << " at " << f.where;
    }
}

TEST(ReferenceChecker, RealExportsKnowTheirNamesAndCatchARenamedField)
{
    SKIP_WITHOUT_CORPUS(corpus);
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "saxml")) {
        // The files are read as raw bytes and must be decoded before the parser sees them.
        const DdrParseResult parsed = DdrParser::parse(decodeExportBytes(test::readFile(entry.path())));
        if (parsed.error || !parsed.saxmlResult) {
            continue; // the add-on template is not an export
        }
        SCOPED_TRACE(entry.path().filename().string());
        const SaxmlParseResult& project = *parsed.saxmlResult;
        // Each export gets a checker built from its own schema, so the names of one file can't
        // satisfy a script made from another.
        const ReferenceChecker checker(project.toSchemaJson());

        // Every name the project holds, as a script would use it.
        Json steps = Json::array();
        std::string renamed;
        std::string original;
        for (const SchemaTable& table : project.tables) {
            for (const SchemaField& field : table.fields) {
                // For a table T and a field F the value becomes If ( IsEmpty ( T::F ) ; "T::F?" ;
                // T::F ), so the name stands in the target, in the calculation and inside a text.
                // None of these may lead to a finding.
                const std::string ref = table.name + "::" + field.name;
                steps.push_back({{"step", "Set Field"},
                                 {"table", table.name},
                                 {"field", field.name},
                                 {"value", "If ( IsEmpty ( " + ref + " ) ; \"" + ref + "?\" ; " + ref + " )"}});
                // Takes the first field whose name has 5 to 39 bytes and starts with a letter.
                // original.empty() keeps later fields from replacing it.
                if (original.empty() && field.name.size() > 4 && field.name.size() < 40
                    && std::isalpha(field.name[0])) {
                    original = ref;
                    // Drops the last byte, so Email would become Emai, near enough to the real
                    // name for it to be suggested.
                    renamed = table.name + "::" + field.name.substr(0, field.name.size() - 1);
                }
            }
        }
        for (const SchemaLayout& layout : project.layouts) {
            steps.push_back({{"step", "Go to Layout"}, {"layout", layout.name}});
        }
        for (const SchemaScript& script : project.scripts) {
            steps.push_back({{"step", "Perform Script"}, {"script", script.name}});
        }
        // With no steps the check for an empty result would prove nothing.
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(summary(checker.checkStepList({{"steps", steps}})), std::vector<std::string>{});

        ASSERT_FALSE(renamed.empty());
        // The wrong name appears twice, once as a reference and once inside quotation marks.
        // Exactly one finding shows that text is left out of the check.
        const std::vector<Finding> found = checker.checkStepList(
            {{"steps",
              {{{"step", "Set Variable"}, {"variable", "$a"}, {"value", renamed + " & \"" + renamed + "\""}}}}});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].rule, "unknown-field");
        EXPECT_EQ(found[0].where, "step 1");
        EXPECT_EQ(found[0].suggestion, original);
        ++checked;
    }
    // Files that don't parse are skipped above, so a fixed number is needed to notice when a real
    // export starts to be skipped too. It has to follow the contents of the corpus.
    EXPECT_EQ(checked, 3);
}

TEST(ReferenceChecker, NamesTheSchemaDoesNotHold)
{
    // Contacts_Invoices is known through the relationship alone and has no field list, so
    // Contacts_Invoices::Total is expected to pass. The unknown key bogus must not disturb the
    // reading of the schema.
    const Json schema = Json::parse(R"({"version": 2,
        "tables": [{"name": "Contacts", "fields": [{"name": "Name"}, {"name": "Email"}]}],
        "relationships": [{"leftTable": "Contacts", "rightTable": "Contacts_Invoices"}],
        "layouts": [{"name": "Contact Detail", "baseTable": "Contacts"}],
        "valueLists": [{"name": "Status"}], "scripts": [{"name": "Send Reminder"}], "bogus": 1})");
    const ReferenceChecker checker(schema);
    const std::vector<Finding> found = checker.check(R"(<fmxmlsnippet>
        <Step id="76" name="Set Field"><Calculation><![CDATA[contacts::email & Contacts_Invoices::Total]]></Calculation><Field table="Contacts" id="1" name="name"/></Step>
        <Step id="6" name="Go to Layout"><Layout id="1" name="ContactDetail"/></Step>
        <Step id="1" name="Perform Script"><Script id="0" name="Send Reminders"/></Step>
        <Step id="74" name="Go to Related Record"><Table id="0" name="Invoices"/></Step>
        <Step id="76" name="Set Field"><Field>$variable</Field><Field table="Contacts" id="1" name="Name"/></Step>
        </fmxmlsnippet>)");
    std::vector<std::string> lines;
    for (const Finding& f : found) {
        // The suggestion is part of the line, with a dash where there is none.
        lines.push_back(f.rule + "@" + f.where + ">" + f.suggestion.value_or("-"));
    }
    // Names are compared with their case: contacts is an unknown table and name an unknown field,
    // each with the right spelling suggested. In step 1 the target field is reported before the
    // calculation, although it comes later in the XML. Invoices resembles no table closely enough
    // for a suggestion, and the variable target in step 5 isn't treated as a field.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"unknown-field@step 1>Contacts::Name",
                                        "unknown-table@step 1>Contacts",
                                        "unknown-layout@step 2>Contact Detail",
                                        "unknown-script@step 3>Send Reminder",
                                        "unknown-table@step 4>-"}));
    // A schema that isn't an object must not make the constructor or the check throw.
    EXPECT_EQ(ReferenceChecker(Json("not a schema")).check("<fmxmlsnippet/>"), std::vector<Finding>{});
}

} // namespace
} // namespace sw
