/*
 * Pins down, character for character, the XML that single steps convert to. Each row of a case
 * table pairs a JSON step with the text expected inside its Step element, and one parameterised
 * test runs them all through innerXml, which strips the surrounding tags from what stepXml
 * returns. Text that several rows share is kept in constants and in pdfOptions, so a changed
 * default is edited there, while rows that differ from it spell their XML out. A separate test
 * compares whole elements, for steps whose opening tag is the point of interest.
 */
#include "converter_support.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

using test::calc;
using test::stepXml;

/// Here `expected` is what stands between the opening tag and "</Step>".
using Case = test::StepCase;

/// The step's XML without its opening tag and "</Step>".
std::string innerXml(const Json& step)
{
    // stepXml returns the complete Step element, as the expectations in ConverterNames show, with
    // the attributes enable, id and name in its opening tag. Those are the same for every case of
    // one step type, so they are cut away here and the rows hold just the part that depends on the
    // parameters.
    const std::string xml = stepXml(step);
    // The first closing angle bracket is taken as the end of the opening tag. This holds as long
    // as no attribute value in that tag contains a bare one. Brackets further on, in child
    // elements or in CDATA, don't matter because the search stops at the first.
    const std::size_t open = xml.find('>') + 1;
    // The length leaves out the opening tag and the 7 characters of the closing tag. For an
    // element of 22 characters whose opening tag takes 13, open is 13 and 22 - 13 - 7 leaves a
    // body of 2. A step with no content, such as Close File without a file, gives length 0 and so
    // an empty string. The sum relies on a separate closing tag, which is written even for an
    // empty element.
    return xml.substr(open, xml.size() - open - std::string_view("</Step>").size());
}

// The fixture keeps no state of its own; everything a test needs comes from its Case. To cover
// another step or option, add a row to the instantiation below: a short description, the JSON step
// and the expected inner XML. Each row runs as a test of its own, so one mismatch doesn't hide the
// results of the rows after it.
class DedicatedConverters : public ::testing::TestWithParam<Case>
{};

// Many rows leave parameters out on purpose to fix the defaults. NoInteract is the reverse of
// withDialog, and its default depends on the step: Sort Records and Print without withDialog
// expect True, Send Mail expects False, and Truncate Table writes no such element unless
// withDialog is given. When a default changes in the converter, look for rows that don't mention
// the parameter as well as those that do.
TEST_P(DedicatedConverters, WriteTheirElements)
{
    // The comparison is of plain strings, so the order of elements, the order of attributes and
    // the style of escaping all count, even where an XML parser would see no difference. The
    // comment row, for instance, expects the apostrophe in Jerry's as an entity, though XML allows
    // a bare one in text. The step's id and name aren't compared here, because innerXml has
    // removed them.
    EXPECT_EQ(innerXml(GetParam().step), GetParam().expected);
}

// An input slot with no field. As soon as a dialog has one field, three slots are written: the row
// with a single field expects that field and two copies of this. The row with four fields shows
// the other limits: Bare, which names no table, turns into this empty slot, and the fourth field,
// X::Y, isn't written at all. An empty field list gives no InputFields element.
const std::string kEmptyInput =
    R"(<InputField UsePasswordCharacter="False"><Field table="" id="0" name=""/></InputField>)";
// Shared by the rows that expect Restore to be True. The PDF rows expect it with or without a file
// path, but Save Records as Excel expects True with a path and False without one. Export Records
// with just a path expects False, and with a format and fields True. Rows that need False, or that
// have no Profile between these options and the next, may write the three elements out themselves.
const std::string kSaveOptions = R"(<Restore state="True"/><AutoOpen state="False"/><CreateEmail state="False"/>)";
// Kept apart from kMailOptions because the row with viaSmtp needs SendViaSMTP set to True in front
// of the same remaining elements. That row also shows that turning SMTP on by itself leaves the
// encryption and authentication types at their None values and the OAuth provider as it was.
const std::string kMailAuthOptions =
    R"(<SendViaOAuthAuthentication state="False"/><SMTPEncryptionType type="SMTPEncryptionNone"/><SMTPAuthenticationType type="SMTPAuthenticationNone"/><OAuthProvider type="OAuthProviderGoogle"/>)";
// The full set of options for a mail step that gives none of them. It is built from
// kMailAuthOptions and so has to stay below it: strings at namespace scope in one source file are
// initialised in the order they are defined, and the other way round this would read a string that
// hasn't been constructed yet.
const std::string kMailOptions = R"(<MultipleEmails state="False"/><SendViaSMTP state="False"/>)" + kMailAuthOptions;
// Expected when Replace Field Contents uses a calculation or the current contents. With
// serialNumbers the same element has a different form, so that row writes it out: an input of 1000
// becomes InitialValue 1000 with increment 1, and UseEntryOptions changes to False. The target
// field in these rows has id 1, as it has in Find Matching Records and Export Field Contents,
// while most other steps write id 0.
const std::string kEntryOptions =
    R"(<SerialNumbers PerformAutoEnter="False" UpdateEntryOptions="False" UseEntryOptions="True"/>)";
// What Convert File writes when no options are given. It can't be shared with the Import Records
// rows, although the element names are the same: those expect UTF-8 in place of Macintosh,
// AutoEnter True in place of False, and no TargetTableName. The word Table after the opening of
// TargetFields is text content that stands before the Field element, and the comparison needs it
// there.
const std::string kConvertOptions =
    R"(<ImportOptions TargetTableName="Table" CharacterSet="Macintosh" PreserveContainer="False" MatchFieldNames="False" AutoEnter="False" SplitRepetitions="False" method="Add"/><TargetFields>Table<Field FieldOptions="0" map="Import" id="0" name=""/></TargetFields>)";

// Builds the PDF options for a step that sets no document properties or passwords. The source is
// the one part that varies: a step without a records parameter expects RecordsBeingBrowsed, and
// CurrentRecord is passed through. The row with a title, author and password can't use this, since
// Title and Author come before Pages and OpenPassword sits inside Security. It repeats the
// remaining defaults, so a change to them has to be made in both places.
std::string pdfOptions(const std::string& source)
{
    // The source is inserted as it is, so it must be text that needs no escaping in an attribute.
    // Joining the first literal to a std::string also makes the rest of the expression a
    // std::string, which lets further literals be appended; two plain literals can't be added. The
    // page numbers stay at 1 even though AllPages is True, because the elements are written in
    // either case.
    return R"(<PDFOptions source=")" + source
           + R"("><Document><Pages AllPages="True"><NumberFrom><Calculation><![CDATA[1]]></Calculation></NumberFrom><PageRange><From><Calculation><![CDATA[1]]></Calculation></From><To><Calculation><![CDATA[1]]></Calculation></To></PageRange></Pages></Document><Security allowScreenReader="True" enableCopying="True" controlEditing="AnyExceptExtractingPages" controlPrinting="HighResolution" requireControlEditPassword="False" requireOpenPassword="False"/><View magnification="100" pageLayout="SinglePage" show="PagesPanelAndPage"/></PDFOptions>)";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Converter, DedicatedConverters, ::testing::Values(
    Case{"comment", {{"step", "# (comment)"}, {"text", "Tom & Jerry's"}}, "<Text>Tom &amp; Jerry&apos;s</Text>"},
    Case{"empty comment", {{"step", "# (comment)"}}, ""}, // a blank line: FileMaker writes no text
    Case{"exit script", {{"step", "Exit Script"}, {"result", "$r"}}, calc("$r")},
    Case{"exit script without result", {{"step", "Exit Script"}}, ""},
    Case{"perform script in another file", {{"step", "Perform Script"}, {"script", "Post \"Invoice\""}, {"parameter", "$id"}, {"file", "Other"}},
         R"(<FileReference id="0" name="Other"/>)" + calc("$id") + R"(<Script id="0" name="Post &quot;Invoice&quot;"/>)"},
    Case{"perform script on server", {{"step", "Perform Script on Server"}, {"script", "Nightly"}, {"waitForCompletion", false}},
         R"(<WaitForCompletion state="False"/><Script id="0" name="Nightly"/>)"},
    Case{"pause indefinitely", {{"step", "Pause/Resume Script"}}, R"(<PauseTime value="Indefinitely"/>)"},
    Case{"pause for a duration", {{"step", "Pause/Resume Script"}, {"duration", "0.5"}}, R"(<PauseTime value="ForDuration"/>)" + calc("0.5")},
    Case{"dialog with only a title", {{"step", "Show Custom Dialog"}, {"title", "\"Note\""}},
         "<Title>" + calc("\"Note\"") + R"(</Title><Buttons><Button CommitState="True">)" + calc("\"OK\"") + R"(</Button><Button CommitState="False"/><Button CommitState="False"/></Buttons>)"},
    Case{"dialog with message, buttons and fields", {{"step", "Show Custom Dialog"}, {"title", "\"T\""}, {"message", "\"M\""}, {"button2", "\"Cancel\""},
                                                     {"fields", {{{"field", "$name"}, {"label", "\"Name\""}, {"password", true}}, {{"field", "Contacts::Email"}, {"password", "yes"}}, {{"field", "Bare"}}, {{"field", "X::Y"}}}}},
         "<Title>" + calc("\"T\"") + "</Title><Message>" + calc("\"M\"") + R"(</Message><Buttons><Button CommitState="True">)" + calc("\"OK\"") +
         R"(</Button><Button CommitState="False">)" + calc("\"Cancel\"") + R"(</Button><Button CommitState="False"/></Buttons><InputFields>)" +
         R"(<InputField UsePasswordCharacter="True"><Field>$name</Field><Label>)" + calc("\"Name\"") + "</Label></InputField>" +
         R"(<InputField UsePasswordCharacter="False"><Field table="Contacts" id="0" name="Email"/></InputField>)" + kEmptyInput + "</InputFields>"},
    Case{"dialog with one field fills three", {{"step", "Show Custom Dialog"}, {"fields", {{{"field", "Contacts::Email"}}}}},
         R"(<Buttons><Button CommitState="True">)" + calc("\"OK\"") + R"(</Button><Button CommitState="False"/><Button CommitState="False"/></Buttons><InputFields>)" +
         R"(<InputField UsePasswordCharacter="False"><Field table="Contacts" id="0" name="Email"/></InputField>)" + kEmptyInput + kEmptyInput + "</InputFields>"},
    Case{"dialog with an empty field list", {{"step", "Show Custom Dialog"}, {"fields", Json::array()}},
         R"(<Buttons><Button CommitState="True">)" + calc("\"OK\"") + R"(</Button><Button CommitState="False"/><Button CommitState="False"/></Buttons>)"},
    Case{"open url", {{"step", "Open URL"}, {"url", "\"https://example.com\""}, {"withDialog", true}},
         R"(<NoInteract state="False"/><Option state="True"/>)" + calc("\"https://example.com\"")},
    Case{"on-timer script", {{"step", "Install OnTimer Script"}, {"script", "Tick"}, {"interval", "60"}},
         "<Interval>" + calc("60") + R"(</Interval><Script id="0" name="Tick"/>)"},
    Case{"insert from url checks certificates", {{"step", "Insert from URL"}, {"url", "$url"}, {"target", "$result"}, {"curlOptions", "\"-X POST\""}},
         R"(<NoInteract state="True"/><DontEncodeURL state="False"/><SelectAll state="True"/><VerifySSLCertificates state="True"/><CURLOptions>)" + calc("\"-X POST\"") +
         "</CURLOptions>" + calc("$url") + "<Text/><Field>$result</Field>"},
    Case{"insert from url with the check turned off", {{"step", "Insert from URL"}, {"verifySSL", false}},
         R"(<NoInteract state="True"/><DontEncodeURL state="False"/><SelectAll state="True"/><VerifySSLCertificates state="False"/>)"},
    Case{"send mail", {{"step", "Send Mail"}, {"to", "$to"}, {"cc", "$cc"}, {"body", "$b"}},
         R"(<NoInteract state="False"/><To UseFoundSet="False">)" + calc("$to") + R"(</To><Cc UseFoundSet="False">)" + calc("$cc") + "</Cc><Message>" + calc("$b") + "</Message>" + kMailOptions},
    Case{"send mail without a dialog, with attachment and blind copy", {{"step", "Send Mail"}, {"bcc", "$bcc"}, {"attachments", "$file"}, {"withDialog", false}, {"viaSmtp", true}},
         R"(<NoInteract state="True"/><Attachment><UniversalPathList>$file</UniversalPathList></Attachment><Bcc UseFoundSet="False">)" + calc("$bcc") + R"(</Bcc><MultipleEmails state="False"/><SendViaSMTP state="True"/>)" + kMailAuthOptions},
    Case{"set field by name", {{"step", "Set Field By Name"}, {"fieldNameCalc", "$f"}, {"value", "1"}},
         "<Result>" + calc("1") + "</Result><TargetName>" + calc("$f") + "</TargetName>"},
    Case{"javascript", {{"step", "Perform JavaScript in Web Viewer"}, {"objectName", "\"web\""}, {"functionName", "\"go\""}},
         "<ObjectName>" + calc("\"web\"") + "</ObjectName><FunctionName>" + calc("\"go\"") + R"(</FunctionName><Parameters Count="0"/>)"},
    Case{"replace field contents with a calculation", {{"step", "Replace Field Contents"}, {"field", "T::F"}, {"calculation", "1"}},
         R"(<NoInteract state="True"/><Restore state="False"/><With value="Calculation"/>)" + calc("1") + kEntryOptions + R"(<Field table="T" id="1" name="F"/>)"},
    Case{"replace field contents", {{"step", "Replace Field Contents"}, {"table", "T"}, {"field", "F"}},
         R"(<NoInteract state="True"/><Restore state="False"/><With value="CurrentContents"/>)" + kEntryOptions + R"(<Field table="T" id="1" name="F"/>)"},
    Case{"replace field contents with serial numbers", {{"step", "Replace Field Contents"}, {"table", "T"}, {"field", "F"}, {"serialNumbers", "1000"}, {"withDialog", true}},
         R"(<NoInteract state="False"/><Restore state="False"/><With value="SerialNumbers"/><SerialNumbers PerformAutoEnter="False" UpdateEntryOptions="False" increment="1" InitialValue="1000" UseEntryOptions="False"/><Field table="T" id="1" name="F"/>)"},
    Case{"pdf creates folders by default", {{"step", "Save Records as PDF"}, {"filePath", "file:out.pdf"}},
         R"(<NoInteract state="True"/><Option state="False"/><CreateDirectories state="True"/>)" + kSaveOptions + "<UniversalPathList>file:out.pdf</UniversalPathList>" + pdfOptions("RecordsBeingBrowsed")},
    Case{"pdf of the current record", {{"step", "Save Records as PDF"}, {"records", "CurrentRecord"}},
         R"(<NoInteract state="True"/><Option state="False"/><CreateDirectories state="True"/>)" + kSaveOptions + pdfOptions("CurrentRecord")},
    Case{"excel", {{"step", "Save Records as Excel"}, {"createFolders", false}},
         R"(<NoInteract state="True"/><CreateDirectories state="False"/><Restore state="False"/><AutoOpen state="False"/><CreateEmail state="False"/><SaveType value="BrowsedRecords"/><UseFieldNames state="False"/>)"},
    Case{"excel to a file", {{"step", "Save Records as Excel"}, {"filePath", "$path"}, {"records", "Current"}, {"useFieldNames", true}},
         R"(<NoInteract state="True"/><CreateDirectories state="True"/>)" + kSaveOptions + R"(<Profile FieldDelimiter="&#09;" IsPredefined="-1" FieldNameRow="-1" DataType="XLXE"/><UniversalPathList>$path</UniversalPathList><SaveType value="CurrentRecord"/><UseFieldNames state="True"/>)"},
    Case{"export records", {{"step", "Export Records"}, {"filePath", "a<b"}},
         R"(<NoInteract state="True"/><CreateDirectories state="False"/><Restore state="False"/><AutoOpen state="False"/><CreateEmail state="False"/><UniversalPathList>a&lt;b</UniversalPathList><ExportOptions FormatUsingCurrentLayout="False" CharacterSet="UTF-8"/>)"},
    Case{"export records as csv with fields", {{"step", "Export Records"}, {"filePath", "$p"}, {"format", "CSV"}, {"characterSet", "Windows"}, {"fields", {"Invoices::Date", {{"field", "Total"}, {"table", "Invoices"}}}}},
         R"(<NoInteract state="True"/><CreateDirectories state="False"/>)" + kSaveOptions + R"(<Profile FieldDelimiter="&#09;" IsPredefined="-1" FieldNameRow="-1" DataType="COMS"/><UniversalPathList>$p</UniversalPathList><ExportOptions FormatUsingCurrentLayout="False" CharacterSet="Windows"/><ExportEntries><ExportEntry><Field table="Invoices" id="0" name="Date"/></ExportEntry><ExportEntry><Field table="Invoices" id="0" name="Total"/></ExportEntry></ExportEntries>)"},
    Case{"perform find with stored requests", {{"step", "Perform Find"}, {"restore", true}}, R"(<Restore state="True"/>)"},
    Case{"perform find with requests", {{"step", "Perform Find"}, {"requests", {{{"criteria", {{{"field", "Invoices::Status"}, {"text", "Open & <due>"}}}}}, {{"omit", true}, {"criteria", {{{"field", "Invoices::Total"}, {"text", "0"}}}}}}}},
         R"(<Restore state="True"/><Query><RequestRow operation="Include"><Criteria><Field table="Invoices" id="0" name="Status"/><Text>Open &amp; &lt;due&gt;</Text></Criteria></RequestRow><RequestRow operation="Exclude"><Criteria><Field table="Invoices" id="0" name="Total"/><Text>0</Text></Criteria></RequestRow></Query>)"},
    Case{"sort without fields", {{"step", "Sort Records"}}, R"(<NoInteract state="True"/><Restore state="False"/>)"},
    Case{"sort kept sorted without fields", {{"step", "Sort Records"}, {"keepSorted", true}}, R"(<NoInteract state="True"/><Restore state="False"/><SortList Maintain="True" value="False"/>)"},
    Case{"sort with fields", {{"step", "Sort Records"}, {"withDialog", true}, {"sortFields", {{{"field", "Invoices::Date"}, {"order", "Descending"}}, {{"field", "Name"}}}}},
         R"(<NoInteract state="False"/><Restore state="True"/><SortList Maintain="False" value="True"><Sort type="Descending"><PrimaryField><Field table="Invoices" id="0" name="Date"/></PrimaryField></Sort><Sort type="Ascending"><PrimaryField><Field table="" id="0" name="Name"/></PrimaryField></Sort></SortList>)"},
    Case{"sort kept sorted, by a value list", {{"step", "Sort Records"}, {"keepSorted", true}, {"sortFields", {{{"field", "T::Colour"}, {"order", "custom"}, {"valueList", "Colours"}}, {{"field", "T::Size"}, {"order", "custom"}}}}},
         R"(<NoInteract state="True"/><Restore state="True"/><SortList Maintain="True" value="True"><Sort type="Custom"><PrimaryField><Field table="T" id="0" name="Colour"/></PrimaryField><ValueList id="0" name="Colours"/></Sort><Sort type="Ascending"><PrimaryField><Field table="T" id="0" name="Size"/></PrimaryField></Sort></SortList>)"},
    Case{"constrain", {{"step", "Constrain Found Set"}}, R"(<Option state="False"/><Restore state="False"/>)"},
    Case{"extend", {{"step", "Extend Found Set"}}, R"(<Restore state="False"/>)"},
    Case{"import checks certificates", {{"step", "Import Records"}, {"filePath", "file:in.csv"}},
         R"(<NoInteract state="True"/><Restore state="False"/><VerifySSLCertificates state="True"/><DataSourceType value="File"/><UniversalPathList>file:in.csv</UniversalPathList>)"},
    Case{"import into mapped fields", {{"step", "Import Records"}, {"source", "folder"}, {"mapping", {"Photos::Image", {{"field", "Name"}}}}},
         R"(<NoInteract state="True"/><Restore state="True"/><VerifySSLCertificates state="True"/><DataSourceType value="Folder"/><ImportOptions CharacterSet="UTF-8" PreserveContainer="False" MatchFieldNames="False" AutoEnter="True" SplitRepetitions="False" method="Add"/><Table id="0" name="Photos"/><TargetFields><Field FieldOptions="0" map="Import" id="0" name="Image"/><Field FieldOptions="0" map="Import" id="0" name="Name"/></TargetFields>)"},
    Case{"import mapping as source and target", {{"step", "Import Records"}, {"mapping", {{{"source", "A"}, {"target", "Invoices::Total"}}}}},
         R"(<NoInteract state="True"/><Restore state="True"/><VerifySSLCertificates state="True"/><DataSourceType value="File"/><ImportOptions CharacterSet="UTF-8" PreserveContainer="False" MatchFieldNames="False" AutoEnter="True" SplitRepetitions="False" method="Add"/><Table id="0" name="Invoices"/><TargetFields><Field FieldOptions="0" map="Import" id="0" name="Total"/></TargetFields>)"},
    Case{"print with dialog",
         {{"step", "Print"}, {"withDialog", true}},
         R"(<NoInteract state="False"/><Restore state="False"/><PrintSettings PageNumberingOffset="0" PrintToFile="False" AllPages="True" collated="True" NumCopies="1" PrintType="BrowsedRecords"/>)"},
    Case{"print settings read back from FileMaker",
         {{"step", "Print"}, {"printSettings", {{"NumCopies", "2"}, {"platformData", {{{"type", "MMod"}, {"data", "00ff"}}}}}}},
         R"(<NoInteract state="True"/><Restore state="False"/><PrintSettings NumCopies="2"><PlatformData PlatformType="MMod"><![CDATA[00ff]]></PlatformData></PrintSettings>)"},
    Case{"layout by the calculation of its name",
         {{"step", "Go to Layout"}, {"layoutNameCalc", "$name"}, {"animation", "SlideFromLeft"}},
         R"(<LayoutDestination value="LayoutNameByCalc"/><Layout><Calculation><![CDATA[$name]]></Calculation></Layout><Animation value="SlideFromLeft"/>)"},
    Case{"a new window with FileMaker's recorded styles",
         {{"step", "New Window"}, {"layoutNumberCalc", "2"}, {"windowStyles", {{"Style", "Card"}, {"Styles", "3222339600"}}}},
         R"(<LayoutDestination value="LayoutNumberByCalc"/><NewWndStyles Style="Card" Styles="3222339600"/><Layout><Calculation><![CDATA[2]]></Calculation></Layout>)"},
    Case{"print setup without a page format", {{"step", "Print Setup"}}, R"(<NoInteract state="True"/><Restore state="False"/>)"},
    Case{"a new perform script on server", {{"step", "Perform Script on Server"}}, R"(<WaitForCompletion state="True"/>)"},
    Case{"allowed orientations",
         {{"step", "Set Allowed Orientations"}, {"portraitUpsideDown", false}},
         R"(<AllowedOrientations value="Portrait:On;Portrait Upside Down:Off;Landscape Left:On;Landscape Right:On;"/>)"},
    Case{"sort by field", {{"step", "Sort Records by Field"}}, R"(<SortRecordsByField value="SortAscending"/>)"},
    Case{"sort by a field, descending", {{"step", "Sort Records by Field"}, {"field", "Name"}, {"table", "T"}, {"order", "desc"}},
         R"(<SortRecordsByField value="SortDescending"/><Field table="T" id="0" name="Name"/>)"},
    Case{"refresh portal", {{"step", "Refresh Portal"}, {"objectName", "\"p\""}}, "<ObjectName>" + calc("\"p\"") + "</ObjectName>"},
    Case{"refresh object", {{"step", "Refresh Object"}, {"repetition", "2"}}, "<Repetition>" + calc("2") + "</Repetition>"},
    Case{"find matching", {{"step", "Find Matching Records"}, {"table", "T"}, {"field", "F"}}, R"(<FindMatchingRecordsByField value="FindMatchingReplace"/><Field table="T" id="1" name="F"/>)"},
    Case{"find matching, extending", {{"step", "Find Matching Records"}, {"field", "T::F"}, {"mode", "Extend"}}, R"(<FindMatchingRecordsByField value="FindMatchingExtend"/><Field table="T" id="1" name="F"/>)"},
    Case{"quick find", {{"step", "Perform Quick Find"}, {"searchText", "$q"}}, calc("$q")},
    Case{"omit multiple", {{"step", "Omit Multiple Records"}, {"count", "3"}}, R"(<NoInteract state="True"/>)" + calc("3")},
    Case{"export field contents", {{"step", "Export Field Contents"}, {"table", "T"}, {"field", "F"}},
         R"(<CreateDirectories state="False"/><AutoOpen state="False"/><CreateEmail state="False"/><Field table="T" id="1" name="F"/>)"},
    Case{"data api", {{"step", "Execute FileMaker Data API"}, {"request", "$r"}, {"target", "$out"}},
         R"(<SelectAll state="True"/>)" + calc("$r") + "<Text/><Field>$out</Field>"},
    Case{"data api into a field", {{"step", "Execute FileMaker Data API"}, {"request", "$r"}, {"target", "Log::Result"}},
         R"(<SelectAll state="True"/>)" + calc("$r") + R"(<Field table="Log" id="0" name="Result"/>)"},
    Case{"container from a calculated path", {{"step", "Insert Audio/Video"}, {"calculation", "$path"}}, R"(<UniversalPathList type="Embedded">$path</UniversalPathList>)"},
    Case{"container by reference", {{"step", "Insert Picture"}, {"filePath", "image:a.png"}, {"storeReference", true}}, R"(<UniversalPathList type="Reference">image:a.png</UniversalPathList>)"},
    Case{"convert file without a path", {{"step", "Convert File"}},
         R"(<NoInteract state="True"/><Option state="True"/><SkipIndexes state="False"/><VerifySSLCertificates state="False"/>)" + kConvertOptions},
    Case{"error logging with its own text", {{"step", "Set Error Logging"}, {"on", true}, {"calculation", "Get ( CurrentTime )"}},
         R"(<Option state="True"/>)" + calc("Get ( CurrentTime )")},
    Case{"close the current file", {{"step", "Close File"}}, ""},
    Case{"close a file", {{"step", "Close File"}, {"file", "Invoices"}}, R"(<FileReference id="0" name="Invoices"/>)"},
    Case{"truncate the current table", {{"step", "Truncate Table"}, {"withDialog", false}, {"table", "<Current Table>"}},
         R"(<NoInteract state="True"/><BaseTable id="-1" name="&lt;Current Table&gt;"/>)"},
    Case{"truncate a table", {{"step", "Truncate Table"}, {"table", "Lines"}}, R"(<BaseTable id="0" name="Lines"/>)"},
    Case{"find mode with a stored request", {{"step", "Enter Find Mode"}, {"pause", true}, {"requests", {{{"criteria", {{{"field", "Invoices::Status"}, {"text", "Open"}}}}}}}},
         R"(<Pause state="True"/><Restore state="True"/><Query><RequestRow operation="Include"><Criteria><Field table="Invoices" id="0" name="Status"/><Text>Open</Text></Criteria></RequestRow></Query>)"},
    Case{"export with subsummaries", {{"step", "Export Records"}, {"fields", {{{"field", "Lines::Total"}, {"groupedBy", "Lines::Month"}}}}, {"groupBy", {"Lines::Month"}}},
         R"(<NoInteract state="True"/><CreateDirectories state="False"/><Restore state="True"/><AutoOpen state="False"/><CreateEmail state="False"/><ExportOptions FormatUsingCurrentLayout="False" CharacterSet="UTF-8"/><ExportEntries><ExportEntry><Field table="Lines" id="0" name="Total"/><Field table="Lines" id="0" name="Month"/></ExportEntry></ExportEntries><SummaryFields><Field GroupByFieldIsSelected="True" table="Lines" id="0" name="Month"/></SummaryFields>)"},
    Case{"PDF with its properties and passwords", {{"step", "Save Records as PDF"}, {"title", "$t"}, {"author", "$a"}, {"openPassword", "$p"}},
         R"(<NoInteract state="True"/><Option state="False"/><CreateDirectories state="True"/>)" + std::string(kSaveOptions)
             + R"(<PDFOptions source="RecordsBeingBrowsed"><Document><Title>)" + calc("$t") + "</Title><Author>" + calc("$a")
             + R"(</Author><Pages AllPages="True"><NumberFrom><Calculation><![CDATA[1]]></Calculation></NumberFrom><PageRange><From><Calculation><![CDATA[1]]></Calculation></From><To><Calculation><![CDATA[1]]></Calculation></To></PageRange></Pages></Document><Security allowScreenReader="True" enableCopying="True" controlEditing="AnyExceptExtractingPages" controlPrinting="HighResolution" requireControlEditPassword="False" requireOpenPassword="False"><OpenPassword>)"
             + calc("$p") + R"(</OpenPassword></Security><View magnification="100" pageLayout="SinglePage" show="PagesPanelAndPage"/></PDFOptions>)"},
    Case{"barcode scanned from a field", {{"step", "Insert from Device"}, {"type", "Barcode"}, {"field", "Scans::Code"}, {"scanFrom", "Field"}, {"scanField", "Scans::Raw"}},
         R"(<InsertFrom value="Barcode"/><Field table="Scans" id="0" name="Code"/><DeviceOptions><ScanFrom type="Field"><Field table="Scans" id="0" name="Raw"/></ScanFrom></DeviceOptions>)"}
));

// clang-format on

TEST(ConverterNames, HandWrittenStepsUseFileMakersNames)
{
    // The expected name ends with a space, although the step is requested without one. The space
    // belongs to the name FileMaker uses, so don't trim it here. Certificate checking is False by
    // default for this step, unlike Insert from URL and Import Records, whose rows expect True.
    // With no account details given, an empty ConfigureRAGAccount element is still written.
    EXPECT_EQ(
        stepXml({{"step", "Configure RAG Account"}}),
        R"(<Step enable="True" id="227" name="Configure RAG Account "><VerifySSLCertificates state="False"/><ConfigureRAGAccount/></Step>)");
    // The step is requested by its catalogue name, which ends in (Windows), and written under
    // FileMaker's shorter name. With no parameters its ContentType is File, whereas the
    // AppleScript step below gets Calculation, so the default for this element belongs to the step
    // and isn't shared.
    EXPECT_EQ(stepXml({{"step", "Send DDE Execute (Windows)"}}),
              R"(<Step enable="True" id="64" name="Send DDE Execute"><ContentType value="File"/></Step>)");
    // For a plug-in's step the name attribute comes from the step's own name parameter, here MBS,
    // and not from the catalogue. The index and source parameters become attributes too, placed
    // before enable, and the id stays 186, which expectStepIds in the catalogue test also requires
    // of elements with a Source. The element has no content but still gets a separate closing tag.
    EXPECT_EQ(stepXml({{"step", "Plug-In Step"}, {"name", "MBS"}, {"source", "MBSP"}, {"index", 2}}),
              R"(<Step index="2" Source="MBSP" enable="True" id="186" name="MBS"></Step>)");
    // A generator may use FileMaker's own name.
    EXPECT_EQ(stepXml({{"step", "perform applescript"}}),
              R"(<Step enable="True" id="67" name="Perform AppleScript"><ContentType value="Calculation"/></Step>)");
}

} // namespace
} // namespace sw
