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
    const std::string xml = stepXml(step);
    const std::size_t open = xml.find('>') + 1;
    return xml.substr(open, xml.size() - open - std::string_view("</Step>").size());
}

class DedicatedConverters : public ::testing::TestWithParam<Case>
{};

TEST_P(DedicatedConverters, WriteTheirElements)
{
    EXPECT_EQ(innerXml(GetParam().step), GetParam().expected);
}

const std::string kEmptyInput =
    R"(<InputField UsePasswordCharacter="False"><Field table="" id="0" name=""/></InputField>)";
const std::string kSaveOptions = R"(<Restore state="True"/><AutoOpen state="False"/><CreateEmail state="False"/>)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Converter, DedicatedConverters, ::testing::Values(
    Case{"comment", {{"step", "# (comment)"}, {"text", "Tom & Jerry's"}}, "<Text>Tom &amp; Jerry&apos;s</Text>"},
    Case{"empty comment", {{"step", "# (comment)"}}, "<Text></Text>"},
    Case{"exit script", {{"step", "Exit Script"}, {"result", "$r"}}, calc("$r")},
    Case{"exit script without result", {{"step", "Exit Script"}}, ""},
    Case{"perform script never writes the file", {{"step", "Perform Script"}, {"script", "Post \"Invoice\""}, {"parameter", "$id"}, {"file", "Other"}},
         calc("$id") + R"(<Script id="0" name="Post &quot;Invoice&quot;"/>)"},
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
         "<Title>" + calc("") + R"(</Title><Buttons><Button CommitState="True">)" + calc("\"OK\"") + R"(</Button><Button CommitState="False"/><Button CommitState="False"/></Buttons><InputFields>)" +
         R"(<InputField UsePasswordCharacter="False"><Field table="Contacts" id="0" name="Email"/></InputField>)" + kEmptyInput + kEmptyInput + "</InputFields>"},
    Case{"dialog with an empty field list", {{"step", "Show Custom Dialog"}, {"fields", Json::array()}},
         "<Title>" + calc("") + R"(</Title><Buttons><Button CommitState="True">)" + calc("\"OK\"") + R"(</Button><Button CommitState="False"/><Button CommitState="False"/></Buttons>)"},
    Case{"open url", {{"step", "Open URL"}, {"url", "\"https://example.com\""}, {"withDialog", true}},
         R"(<NoInteract state="True"/><Option state="True"/>)" + calc("\"https://example.com\"")},
    Case{"on-timer script", {{"step", "Install OnTimer Script"}, {"script", "Tick"}, {"interval", "60"}},
         "<Interval>" + calc("60") + R"(</Interval><Script id="0" name="Tick"/>)"},
    Case{"insert from url checks certificates", {{"step", "Insert from URL"}, {"url", "$url"}, {"target", "$result"}, {"curlOptions", "\"-X POST\""}},
         R"(<NoInteract state="True"/><DontEncodeURL state="False"/><SelectAll state="True"/><VerifySSLCertificates state="True"/><CURLOptions>)" + calc("\"-X POST\"") +
         "</CURLOptions>" + calc("$url") + "<Text/><Field>$result</Field>"},
    Case{"insert from url with the check turned off", {{"step", "Insert from URL"}, {"verifySSL", false}},
         R"(<NoInteract state="True"/><DontEncodeURL state="False"/><SelectAll state="True"/><VerifySSLCertificates state="False"/>)" + calc("") + "<Text/>"},
    Case{"send mail never writes cc", {{"step", "Send Mail"}, {"to", "$to"}, {"cc", "$cc"}, {"body", "$b"}},
         R"(<NoInteract state="False"/><To UseFoundSet="False">)" + calc("$to") + "</To><Message>" + calc("$b") + "</Message>"},
    Case{"set field by name", {{"step", "Set Field By Name"}, {"fieldNameCalc", "$f"}, {"value", "1"}},
         "<Result>" + calc("1") + "</Result><TargetName>" + calc("$f") + "</TargetName>"},
    Case{"javascript", {{"step", "Perform JavaScript in Web Viewer"}, {"objectName", "\"web\""}, {"functionName", "\"go\""}},
         "<ObjectName>" + calc("\"web\"") + "</ObjectName><FunctionName>" + calc("\"go\"") + R"(</FunctionName><Parameters Count="0"/>)"},
    Case{"replace field contents needs table and field", {{"step", "Replace Field Contents"}, {"field", "F"}, {"calculation", "1"}},
         R"(<NoInteract state="True"/><Restore state="False"/><With value="Calculation"/>)" + calc("1")},
    Case{"replace field contents", {{"step", "Replace Field Contents"}, {"table", "T"}, {"field", "F"}},
         R"(<NoInteract state="True"/><Restore state="False"/><Field table="T" id="1" name="F"/>)"},
    Case{"pdf creates folders by default", {{"step", "Save Records as PDF"}, {"filePath", "file:out.pdf"}},
         R"(<NoInteract state="True"/><Option state="False"/><CreateDirectories state="True"/>)" + kSaveOptions + "<UniversalPathList>file:out.pdf</UniversalPathList>"},
    Case{"excel", {{"step", "Save Records as Excel"}, {"createFolders", false}},
         R"(<NoInteract state="True"/><Option state="False"/><CreateDirectories state="False"/>)" + kSaveOptions},
    Case{"export records", {{"step", "Export Records"}, {"filePath", "a<b"}},
         R"(<NoInteract state="True"/><CreateDirectories state="False"/>)" + kSaveOptions + "<UniversalPathList>a&lt;b</UniversalPathList>"},
    Case{"perform find", {{"step", "Perform Find"}, {"restore", true}}, R"(<Restore state="False"/>)"},
    Case{"sort without fields", {{"step", "Sort Records"}}, R"(<NoInteract state="True"/><Restore state="False"/>)"},
    Case{"sort with fields", {{"step", "Sort Records"}, {"withDialog", true}, {"sortFields", {{{"field", "Invoices::Date"}, {"order", "Descending"}}, "skipped", {{"field", "Name"}}}}},
         R"(<NoInteract state="False"/><Restore state="True"/><SortList value="SortOrder"><Sort type="Descending"><Field table="Invoices" id="0" name="Date"/></Sort><Sort type="Ascending"><Field table="" id="0" name="Name"/></Sort></SortList>)"},
    Case{"constrain", {{"step", "Constrain Found Set"}}, R"(<Option state="False"/><Restore state="False"/>)"},
    Case{"extend", {{"step", "Extend Found Set"}}, R"(<Restore state="False"/>)"},
    Case{"import checks certificates", {{"step", "Import Records"}, {"filePath", "file:in.csv"}},
         R"(<NoInteract state="True"/><Restore state="True"/><VerifySSLCertificates state="True"/><DataSourceType value="File"/><UniversalPathList>file:in.csv</UniversalPathList>)"},
    Case{"print with dialog", {{"step", "Print"}, {"withDialog", true}}, R"(<NoInteract state="False"/><Restore state="False"/>)"},
    Case{"print", {{"step", "Print"}}, R"(<NoInteract state="True"/><Restore state="False"/>)"},
    Case{"sort by field", {{"step", "Sort Records by Field"}}, R"(<NoInteract state="True"/><Restore state="True"/><Order value="Ascending"/>)"},
    Case{"refresh portal", {{"step", "Refresh Portal"}, {"objectName", "\"p\""}}, "<ObjectName>" + calc("\"p\"") + "</ObjectName>"},
    Case{"refresh object", {{"step", "Refresh Object"}, {"repetition", "2"}}, "<Repetition>" + calc("2") + "</Repetition>"},
    Case{"find matching", {{"step", "Find Matching Records"}, {"table", "T"}, {"field", "F"}}, R"(<Field table="T" id="1" name="F"/>)"},
    Case{"quick find", {{"step", "Perform Quick Find"}, {"searchText", "$q"}}, calc("$q")},
    Case{"omit multiple", {{"step", "Omit Multiple Records"}, {"count", "3"}}, R"(<NoInteract state="True"/>)" + calc("3")},
    Case{"export field contents", {{"step", "Export Field Contents"}, {"table", "T"}, {"field", "F"}},
         R"(<NoInteract state="True"/><CreateDirectories state="False"/><Field table="T" id="1" name="F"/>)"},
    Case{"data api", {{"step", "Execute FileMaker Data API"}, {"request", "$r"}, {"target", "$out"}},
         R"(<SelectAll state="True"/>)" + calc("$r") + "<Text/><Field>$out</Field>"},
    Case{"generic step with calculation", {{"step", "Insert Audio/Video"}, {"calculation", "1"}}, calc("1")},
    Case{"generic step without calculation", {{"step", "Convert File"}}, ""}
));

// clang-format on

TEST(ConverterNames, HandWrittenStepsUseFileMakersNames)
{
    EXPECT_EQ(stepXml({{"step", "Configure RAG Account"}}),
              R"(<Step enable="True" id="227" name="Configure RAG Account "></Step>)");
    EXPECT_EQ(stepXml({{"step", "Send DDE Execute (Windows)"}}),
              R"(<Step enable="True" id="64" name="Send DDE Execute"></Step>)");
    // A generator may use FileMaker's own name.
    EXPECT_EQ(stepXml({{"step", "perform applescript"}}),
              R"(<Step enable="True" id="67" name="Perform AppleScript"><ContentType value="Calculation"/></Step>)");
}

} // namespace
} // namespace sw
