/*
 * Tests the export parser on small XML texts built in memory, from format detection through to the
 * finished tables, layouts, scripts and other records. Three string constants hold catalogs full
 * of odd entries, exportWith wraps them in the elements the parser looks for, and parseFull joins
 * them into the one export that two of the tests share. The other tests build their own texts to
 * fix error messages and positions, the treatment of references and white space, very deep nesting
 * and the order of progress phases. Since the constants are shared, a change to one entry can
 * alter the expected lists of several tests.
 */
#include "core/schema/saxml_parser.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

// The catalogs land directly under Structure/AddAction. They are inserted as given, so a test can
// pass broken markup on purpose.
std::string exportWith(const std::string& catalogs, const std::string& root = "FMSaveAsXML")
{
    return "<?xml version=\"1.0\"?>\n<" + root + " version=\"2.2.3.0\">\n<Structure>\n<AddAction>\n" + catalogs
           + "\n</AddAction>\n</Structure>\n</" + root + ">\n";
}

// Holds the id cases: "x" is no number, so the catalog does not list Broken, while " +130 " still
// reads as 130, and the table without a name is dropped. The two occurrences name their base table
// in different ways, one through a BaseTableSourceReference and one directly, and both must lead
// to the table.
const std::string kBaseTables = R"(
<BaseTableCatalog>
  <BaseTable id="129" name="Invoices"/>
  <BaseTable id="x" name="Broken"/>
  <BaseTable id=" +130 " name="Lines"/>
  <BaseTable id="131" name=""/>
  <BaseTable id="132" name="Empty"/>
</BaseTableCatalog>
<TableOccurrenceCatalog>
  <TableOccurrence name="Invoices TO"><BaseTableSourceReference><BaseTableReference id="129" name="Invoices"/></BaseTableSourceReference></TableOccurrence>
  <TableOccurrence name="lines_fm18"><BaseTableReference id="130" name="Lines"/></TableOccurrence>
</TableOccurrenceCatalog>)";

// Each field varies one thing: attribute names in two spellings, an auto-enter without a type or
// with an empty one, formulas that are blank or empty, a missing name and an id that is not a
// number. The later catalogs name their table by an unlisted name (Ghost), by an occurrence
// (lines_fm18 leads to Lines), by the table whose id was unreadable (Broken), or not at all, in
// which case the field is dropped.
const std::string kFields = R"(
<FieldsForTables>
  <FieldCatalog>
    <BaseTableReference id="129" name="Invoices"/>
    <ObjectList>
      <Field id="1" name="Id" fieldtype="Normal" datatype="Number"><AutoEnter type="SerialNumber"/></Field>
      <Field id="2" name="Total" fieldtype="Calculated" datatype="Number">
        <AutoEnter alwaysEvaluate="False"></AutoEnter>
        <Calculation><TableOccurrenceReference id="1" name="Invoices TO"/><DDRREF>_ABC_0</DDRREF><Text><![CDATA[Sum ( Lines::Amount ) ]]></Text></Calculation>
      </Field>
      <Field id="3" name="Count" fieldType="Summary" dataType="Number"><AutoEnter type=""/></Field>
      <Field id="4" name="Stamp" fieldtype="Global"><AutoEnter type="Calculated"><Calculated><Calculation><DDRREF>_X_1</DDRREF><Text><![CDATA[  Get ( CurrentTimestamp )
]]></Text></Calculation></Calculated></AutoEnter></Field>
      <Field id="5" name="Blank" datatype="Text"><AutoEnter type="calculation"><Calculation><Text><![CDATA[   ]]></Text></Calculation></AutoEnter></Field>
      <Field id="6" name="Nothing" datatype="Text"><AutoEnter type="Calculated"><Calculated><Calculation><Text></Text></Calculation></Calculated></AutoEnter></Field>
      <Field id="7" name="NoCalc" fieldtype="Calculated"/>
      <Field id="8" name=""/>
      <Field id="z" name="Note"/>
    </ObjectList>
  </FieldCatalog>
  <FieldCatalog><BaseTableReference name="Ghost"/><ObjectList><Field id="1" name="Boo"/></ObjectList></FieldCatalog>
  <FieldCatalog><TableOccurrenceReference id="9" name="lines_fm18"/><ObjectList><Field id="1" name="Amount" datatype="Number"/></ObjectList></FieldCatalog>
  <FieldCatalog><BaseTableReference name="Broken"/><ObjectList><Field id="1" name="Kept"/></ObjectList></FieldCatalog>
  <FieldCatalog><BaseTableReference name="Empty"/><ObjectList></ObjectList></FieldCatalog>
  <FieldCatalog><ObjectList><Field name="NoTable"/></ObjectList></FieldCatalog>
</FieldsForTables>)";

// Relationships need an occurrence on both sides and a field on both sides of a predicate. Scripts
// appear both nested in a folder and in the flat form, where a "Marker" entry closes it. Value
// lists get their values from OptionsForValueLists or from their own element, with CustomValues
// beside Source or inside it, and FromField carries a value that must be ignored because its
// source is not "Custom".
const std::string kRest = R"(
<RelationshipCatalog>
  <Relationship>
    <LeftTable cascadeCreate="False" cascadeDelete="True"><TableOccurrenceReference name="Invoices TO"/></LeftTable>
    <RightTable cascadeCreate="True" cascadeDelete="False"><TableOccurrenceReference name="Unlisted TO"/></RightTable>
    <JoinPredicateList>
      <JoinPredicate type="Equal"><LeftField><FieldReference name="Id"/></LeftField><RightField><FieldReference name="InvoiceId"/></RightField></JoinPredicate>
      <JoinPredicate type="GreaterThan"><LeftField><FieldReference name="Date"/></LeftField><RightField><FieldReference name=""/></RightField></JoinPredicate>
      <JoinPredicate><LeftField><FieldReference name="A"/></LeftField><RightField><FieldReference name="B"/></RightField></JoinPredicate>
    </JoinPredicateList>
  </Relationship>
  <Relationship><LeftTable><TableOccurrenceReference name="X"/></LeftTable><RightTable/><JoinPredicateList/></Relationship>
  <Relationship><LeftTable><TableOccurrenceReference name="X"/></LeftTable><RightTable><TableOccurrenceReference name="Y"/></RightTable></Relationship>
</RelationshipCatalog>
<LayoutCatalog>
  <Layout id="10" name="Folder" isFolder="True"/>
  <Layout id="1" name="Invoice"><TableOccurrenceReference name="Invoices TO"/></Layout>
  <Layout id="11" name="-" isSeparatorItem="True"/>
  <Layout id="2" name="Unmapped"><TableOccurrenceReference name="Nowhere"/></Layout>
  <Layout id="3" name="No table"/>
  <Layout id="12" name="end" isFolder="Marker"/>
  <Layout id="4" name=""/>
</LayoutCatalog>
<ScriptCatalog>
  <Script id="1" name="First"/>
  <Script id="2" name="Tools" isFolder="True">
    <UUID>x</UUID>
    <Script id="3" name="Nested"/>
    <Script id="4" name="Deeper" isFolder="True"><Script id="5" name="Deepest"/></Script>
  </Script>
  <Script id="6" name="Flat folder" isFolder="True"/>
  <Script id="7" name="In flat folder"/>
  <Script id="8" name="--" isFolder="Marker"/>
  <Script id="9" name="-" isSeparatorItem="True"/>
  <Script id="10" name="Last"/>
  <Group name="ignored"/>
</ScriptCatalog>
<ValueListCatalog>
  <ValueList id="1" name="Status"/>
  <ValueList id="2" name="FromField"><Source value="FromField"/></ValueList>
  <ValueList id="3" name="Sizes"/>
  <ValueList id="4" name="Own"><Source value="Custom"/><CustomValues><Text>Yes&#13;No</Text></CustomValues></ValueList>
  <ValueList id="5" name=""/>
</ValueListCatalog>
<OptionsForValueLists>
  <ValueList><ValueListReference id="1" name="Status"/><Source value="Custom"></Source><CustomValues><Text>Open
  Paid  

Void</Text></CustomValues></ValueList>
  <ValueList><ValueListReference id="2" name="FromField"/><Source value="FromField"/><CustomValues><Text>no</Text></CustomValues></ValueList>
  <ValueList><ValueListReference id="3" name="Sizes"/><Source value="Custom"><CustomValues><Text>S&#13;M&#13;&#10;L</Text></CustomValues></Source></ValueList>
</OptionsForValueLists>
<CustomFunctionsCatalog>
  <ObjectList>
    <CustomFunction id="1" name="Twice"><ObjectList><Parameter name="x"/><Parameter name=""/><Parameter name="y"/></ObjectList></CustomFunction>
    <CustomFunction id="2" name="Folder" isFolder="True"/>
    <CustomFunction id="3" name="Pi"/>
  </ObjectList>
</CustomFunctionsCatalog>)";

// Uses EXPECT because ASSERT is not allowed in a function that returns a value. If parsing fails,
// value_or hands back an empty result, so the calling test goes on to fail its own checks instead
// of reading an empty optional.
SaxmlParseResult parseFull()
{
    const DdrParseResult r = DdrParser::parse(exportWith(kBaseTables + kFields + kRest));
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_TRUE(r.saxmlResult.has_value());
    return r.saxmlResult.value_or(SaxmlParseResult{});
}

TEST(SaxmlParser, ListsTablesAndFieldsAsTheCatalogsGiveThem)
{
    const SaxmlParseResult r = parseFull();
    // Fatal on purpose: the lines below index into the list.
    ASSERT_EQ(r.tables.size(), 5u);
    EXPECT_EQ(r.tables[0].name, "Invoices");
    EXPECT_EQ(r.tables[0].id, 129);
    EXPECT_EQ(r.tables[1].name, "Lines");
    EXPECT_EQ(r.tables[1].id, 130);
    ASSERT_EQ(r.tables[1].fields.size(), 1u) << "an FM 18 field catalog names an occurrence of its table";
    EXPECT_EQ(r.tables[1].fields[0].name, "Amount");
    EXPECT_EQ(r.tables[2].name, "Empty");
    EXPECT_TRUE(r.tables[2].fields.empty());
    // Tables known only from a field catalog follow the listed ones, in the order their field
    // catalogs appear. That is why Broken comes last and has no id, although it stands second in
    // the base table catalog.
    EXPECT_EQ(r.tables[3].name, "Ghost");
    EXPECT_EQ(r.tables[3].id, std::nullopt);
    EXPECT_EQ(r.tables[4].name, "Broken");
    EXPECT_EQ(r.tables[4].id, std::nullopt);
    EXPECT_EQ(r.tableCount, 5);
    // Invoices gives 8 of its 9 fields, as the nameless one is dropped; Lines, Ghost and Broken
    // give one each and Empty gives none. The field whose catalog names no table is not counted.
    EXPECT_EQ(r.fieldCount, 8 + 1 + 1 + 1);

    // Total keeps the space at the end of its formula, while the auto-enter formula of Stamp is
    // trimmed. Blank has an auto-enter of "" because its formula was only white space, but Nothing
    // has none because its Text was empty. An absent data type reads as Text, and the Global field
    // type comes out as Normal.
    const std::vector<SchemaField> expected = {
        {"Id", "Number", "Normal", "SerialNumber", std::nullopt, 1},
        {"Total", "Number", "Calculated", std::nullopt, "Sum ( Lines::Amount ) ", 2},
        {"Count", "Number", "Summary", std::nullopt, std::nullopt, 3},
        {"Stamp", "Text", "Normal", "Get ( CurrentTimestamp )", std::nullopt, 4},
        {"Blank", "Text", "Normal", "", std::nullopt, 5},
        {"Nothing", "Text", "Normal", std::nullopt, std::nullopt, 6},
        {"NoCalc", "Text", "Calculated", std::nullopt, std::nullopt, 7},
        {"Note", "Text", "Normal", std::nullopt, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(r.tables[0].fields, expected);
}

TEST(SaxmlParser, ReadsRelationshipsLayoutsScriptsValueListsAndFunctions)
{
    const SaxmlParseResult r = parseFull();
    // One record for each usable predicate: three are written, the one with an empty right field
    // is dropped, and the one without a type reads as Equal. A cascade flag is true when either
    // side sets it, here delete on the left and create on the right. Invoices TO resolves to its
    // base table, and the unlisted occurrence keeps its own name.
    const std::vector<SchemaRelationship> relationships = {
        {"Invoices", "Unlisted TO", "Equal", "Id", "InvoiceId", true, true},
        {"Invoices", "Unlisted TO", "Equal", "A", "B", true, true},
    };
    EXPECT_EQ(r.relationships, relationships);

    // Folders, the separator, the marker and the nameless layout are gone. An occurrence that
    // cannot be resolved keeps its name, so Unmapped shows Nowhere, while a layout without any
    // reference has no table.
    const std::vector<SchemaLayout> layouts = {
        {"Invoice", 1, "Invoices"},
        {"Unmapped", 2, "Nowhere"},
        {"No table", 3, std::nullopt},
    };
    EXPECT_EQ(r.layouts, layouts);

    // Names are enough to show the order, which is that of the document with the folders flattened
    // away.
    std::vector<std::string> scripts;
    for (const SchemaScript& s : r.scripts) {
        scripts.push_back(s.name);
    }
    EXPECT_EQ(scripts, (std::vector<std::string>{"First", "Nested", "Deepest", "In flat folder", "Last"}));
    EXPECT_EQ(r.scripts[1].id, 3);

    // Values split at a carriage return, a line feed or the pair of them. They are trimmed and
    // blank lines are left out, so "  Paid  " becomes "Paid".
    const std::vector<SchemaValueList> lists = {
        {"Status", {"Open", "Paid", "Void"}},
        {"FromField", {}},
        {"Sizes", {"S", "M", "L"}},
        {"Own", {"Yes", "No"}},
    };
    EXPECT_EQ(r.valueLists, lists);

    // The parameter with an empty name is dropped, so Twice keeps x and y.
    const std::vector<SchemaCustomFunction> functions = {{"Twice", {"x", "y"}}, {"Pi", {}}};
    EXPECT_EQ(r.customFunctions, functions);
}

TEST(SaxmlParser, DetectsTheFormatFromTheFirstThousandCharacters)
{
    struct Case
    {
        const char* label;
        std::string text;
        std::optional<std::string> format;
    };

    const std::string pad998(998, ' ');
    // 499 two-unit characters (998 UTF-16 units, 1996 bytes): the marker starts at unit 998 and is cut off.
    std::string emoji;
    // Each of these characters lies beyond U+FFFF and takes two UTF-16 units. Counting whole
    // characters instead would put the marker at 499, well inside the limit, and the case would
    // wrongly give "ddr".
    for (int i = 0; i < 499; ++i) {
        emoji += "😀";
    }
    // The markers are matched without their closing bracket: 988 spaces plus the 12 characters of
    // "<FMSaveAsXML" end exactly at 1000 and still count. When both markers are present, the
    // save-as one wins.
    const Case cases[] = {
        {"save as xml", "<FMSaveAsXML>", "saxml"},
        {"FileMaker 18", "<FMDynamicTemplate>", "saxml"},
        {"design report", "<FMPReport>", "ddr"},
        {"report with a save-as marker too", "<FMPReport><FMSaveAsXML>", "saxml"},
        {"marker beyond the first 1000", std::string(1000, ' ') + "<FMSaveAsXML>", std::nullopt},
        {"marker ending at 1000", std::string(988, ' ') + "<FMSaveAsXML", "saxml"},
        {"counted in UTF-16 units, not bytes",
         std::string(500, ' ') + std::string(250, 'x') + "éééééééééé" + "<FMPReport",
         "ddr"},
        {"characters beyond U+FFFF count two", emoji + "<FMPReport", std::nullopt},
        {"nothing", "<html>", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaxmlParser::detectFormat(c.text), c.format) << c.label;
    }
}

TEST(SaxmlParser, EveryFailureIsAMessage)
{
    struct Case
    {
        const char* label;
        std::string text;
        std::string error;
    };

    const Case cases[] = {
        {"design report",
         "<FMPReport version=\"1\"></FMPReport>",
         "DDR format is no longer supported. Please use File > Save a Copy as XML in FileMaker (available since FM "
         "18)."},
        {"something else",
         "<html></html>",
         "Unrecognized file format. Please select a Save a Copy as XML file (.xml)."},
        {"cut off in a tag",
         "<FMSaveAsXML>\n<Structure>\n  <AddAction><BaseTable",
         "Invalid XML file: Error parsing start element tag at line 3, column 23"},
        {"mismatched tags",
         "<FMSaveAsXML>\n<Structure></AddAction>",
         "Invalid XML file: Start-end tags mismatch at line 2, column 14"},
        {"an error deep in a long export, after characters that are dropped",
         "<FMSaveAsXML>\n" + std::string(2000, '\x01') +
             [] {
                 std::string lines;
                 for (int i = 0; i < 999; ++i) {
                     lines += "\t\t<Comment>line " + std::to_string(i) + " &amp; more</Comment>\r\n";
                 }
                 return lines;
             }()
             + "\t\t</Oops>",
         "Invalid XML file: Start-end tags mismatch at line 1001, column 5"},
        {"no Structure", "<FMSaveAsXML><Other/></FMSaveAsXML>", "Invalid Save as XML file: missing Structure element."},
        {"no AddAction",
         "<FMSaveAsXML><Structure/></FMSaveAsXML>",
         "Invalid Save as XML file: missing Structure/AddAction element."},
        {"no tables",
         exportWith("<BaseTableCatalog/><LayoutCatalog><Layout name=\"L\"/></LayoutCatalog>"),
         "No tables found in Save as XML file. Make sure this is a valid FileMaker Save a Copy as XML export."},
        {"no root element", "<!-- <FMSaveAsXML> -->", "Failed to parse Save as XML: No document element found"},
    };
    for (const Case& c : cases) {
        const DdrParseResult r = DdrParser::parse(c.text);
        EXPECT_EQ(r.error, c.error) << c.label;
        // A failed parse must not leave partial data behind, even when the error comes late in the
        // text. The accessor and the counts stay usable without a result.
        EXPECT_TRUE(r.tables().empty());
        EXPECT_EQ(r.tableCount, 0);
        EXPECT_EQ(r.fieldCount, 0);
        EXPECT_FALSE(r.saxmlResult.has_value());
    }
}

TEST(SaxmlParser, ReadsNamesAndFormulasAsXmlReadersGiveThem)
{
    struct Case
    {
        const char* label;
        std::string name;    ///< as written in the export
        std::string formula; ///< the Calculation element's content as written
        std::string wantName;
        std::optional<std::string> wantFormula;
    };

    // Line ends are unified before anything else, so "\r\n" in a name becomes one space and in a
    // formula one "\n", even inside CDATA, where "&amp;" stays as written. A Text child decides
    // the formula when there is one; otherwise the text of the element and its descendants is
    // joined, giving "pq". White space counts as a formula inside Text but not when it stands
    // directly in Calculation.
    const Case cases[] = {
        {"references in a name", "A &amp; B &#x263A; &#65;", "<Text>1</Text>", "A & B \u263A A", "1"},
        {"an unknown or broken reference stays", "&bogus; &#; &#12", "<Text>1</Text>", "&bogus; &#; &#12", "1"},
        {"white space in a name becomes spaces", "A\tB\r\nC\rD", "<Text>1</Text>", "A B C D", "1"},
        {"line ends in a formula", "F", "<Text>a\r\nb\rc</Text>", "F", "a\nb\nc"},
        {"CDATA keeps what it holds", "F", "<Text><![CDATA[x < y &amp;\r\n]]></Text>", "F", "x < y &amp;\n"},
        {"text and CDATA together", "F", "<Text>a &lt; <![CDATA[<b>]]> c</Text>", "F", "a < <b> c"},
        {"a comment parts nothing", "F", "<Text>a<!-- note -->b</Text>", "F", "ab"},
        {"white space alone is a formula", "F", "<Text>   </Text>", "F", "   "},
        {"white space between elements is not", "F", "\n  <DDRREF>_X</DDRREF>\n  <Text>x</Text>\n", "F", "x"},
        {"white space before a comment is not text", "F", "  <!-- c -->", "F", std::nullopt},
        {"no Text: the element's own text", "F", "<Sub>p</Sub>q", "F", "pq"},
    };
    for (const Case& c : cases) {
        // The name goes between the quotes of the attribute unescaped, so a case can use
        // references but not a double quote.
        const DdrParseResult r = DdrParser::parse(exportWith(
            R"(<BaseTableCatalog><BaseTable id="1" name="T"/></BaseTableCatalog><FieldsForTables><FieldCatalog>)"
            R"(<BaseTableReference id="1" name="T"/><ObjectList><Field id="1" name=")"
            + c.name + R"(" fieldtype="Calculated"><Calculation>)" + c.formula
            + "</Calculation></Field></ObjectList></FieldCatalog></FieldsForTables>"));
        ASSERT_EQ(r.error, std::nullopt) << c.label;
        // Checked before the field is read by index; as an ASSERT it ends the whole test, not just
        // this case.
        ASSERT_EQ(r.tables()[0].fields.size(), 1u) << c.label;
        EXPECT_EQ(r.tables()[0].fields[0].name, c.wantName) << c.label;
        EXPECT_EQ(r.tables()[0].fields[0].calc, c.wantFormula) << c.label;
    }

    // What only a whole-document reader would notice is still refused.
    const std::pair<std::string, std::string> refused[] = {
        {"<BaseTableCatalog><!DOCTYPE x></BaseTableCatalog>", "Error parsing document type declaration"},
        {"<BaseTableCatalog><!-- never closed </BaseTableCatalog>", "Error parsing comment"},
        {R"(<BaseTableCatalog><BaseTable id="1"name="T"/></BaseTableCatalog>)", "Error parsing element attribute"},
        {R"(<BaseTableCatalog><BaseTable id="1 name="T"/></BaseTableCatalog>)", "Error parsing element attribute"},
        {"<BaseTableCatalog><![CDATA[ open </BaseTableCatalog>", "Error parsing CDATA section"},
        {"<BaseTableCatalog>< BaseTable/></BaseTableCatalog>", "Could not determine tag type"},
        {"<BaseTableCatalog></BaseTable></BaseTableCatalog>", "Start-end tags mismatch"},
    };
    // In the case with the unclosed id, the value runs on to the quote before T, and the letter
    // right after that quote is what makes the attribute invalid.
    for (const auto& [catalogs, error] : refused) {
        const DdrParseResult r = DdrParser::parse(exportWith(catalogs));
        ASSERT_TRUE(r.error.has_value()) << catalogs;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The line and column after it are left open here.
        EXPECT_EQ(r.error->rfind("Invalid XML file: " + error + " at line ", 0), 0u) << *r.error;
    }
}

TEST(SaxmlParser, DropsCharactersXmlForbidsAndToleratesAMark)
{
    // The lengths are passed explicitly, without which the string made from "\0" would be empty.
    // The B must also stay out of the literal with the escapes, since "\x1FB" would be read as one
    // longer hex escape. The NUL comes after the root's end tag, so text outside the root is
    // covered too.
    const std::string text = "\xEF\xBB\xBF"
                             + exportWith(R"(<BaseTableCatalog><BaseTable id="1" name="A)"
                                          + std::string("\x01\x02\x1F", 3) + R"(B"/></BaseTableCatalog>)")
                             + std::string("\0", 1);
    const DdrParseResult r = DdrParser::parse(text);
    ASSERT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.tables()[0].name, "AB");
}

// At 200000 levels, code that calls itself once per level would be likely to run out of stack. The
// folders have no names, yet the script at the bottom must still be found, and the lone "x" must
// be collected from the innermost element of the calculation.
TEST(SaxmlParser, DeepFoldersAndCalculationsDoNotExhaustTheStack)
{
    std::string scripts;
    std::string closing;
    for (int i = 0; i < 200000; ++i) {
        scripts += "<Script isFolder=\"True\">";
        closing += "</Script>";
    }
    std::string calc;
    std::string calcClose;
    for (int i = 0; i < 200000; ++i) {
        calc += "<a>";
        calcClose += "</a>";
    }
    const std::string text = exportWith(
        kBaseTables
        + R"(<FieldsForTables><FieldCatalog><BaseTableReference name="Invoices"/><ObjectList><Field name="F" fieldtype="Calculated"><Calculation>)"
        + calc + "x" + calcClose
        + R"(</Calculation></Field></ObjectList></FieldCatalog></FieldsForTables><ScriptCatalog>)" + scripts
        + "<Script name=\"Bottom\"/>" + closing + "</ScriptCatalog>");
    const DdrParseResult r = DdrParser::parse(text);
    ASSERT_EQ(r.error, std::nullopt);
    ASSERT_EQ(r.saxmlResult->scripts.size(), 1u);
    EXPECT_EQ(r.saxmlResult->scripts[0].name, "Bottom");
    EXPECT_EQ(r.tables()[0].fields[0].calc, "x");
}

TEST(SaxmlParser, ReportsProgressThroughItsPhases)
{
    std::vector<ParsePhase> phases;
    // Repeated calls within a phase are folded into one entry, so the test fixes the order of the
    // phases and not how often progress is reported. A return to an earlier phase would add an
    // entry and fail.
    DdrParser::parse(exportWith(kBaseTables + kFields), [&](ParsePhase phase, double) {
        if (phases.empty() || phases.back() != phase) {
            phases.push_back(phase);
        }
    });
    EXPECT_EQ(phases,
              (std::vector<ParsePhase>{ParsePhase::preparing, ParsePhase::parsingXml, ParsePhase::readingSchema}));
}

} // namespace
} // namespace sw
