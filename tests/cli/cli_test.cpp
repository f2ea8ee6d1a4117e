/*
 * Drives the command line tool in two ways and checks its exit status and its text. runCli() calls
 * run() inside the test process with string streams, which keeps standard output and standard
 * error apart. shell(), and one direct popen() call, start the built binary where real pipes,
 * descriptors or a shell matter. Status 0 means success and 1 means refused input, findings or
 * differences; 2 means wrong usage, and for lint and diff also input they cannot read. Tests that
 * need files write them below the temporary directory and remove them at the end.
 */
#include "cli/cli.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sw::cli {
namespace {

struct Result
{
    int status;
    std::string out;
    std::string err;
};

// The streams are fresh on each call, so no text carries over from one command to the next. State
// that run() keeps for the whole process does carry over, such as the locale choice.
Result runCli(std::vector<std::string> args, const std::string& input = {})
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = run(args, in, out, err);
    return {status, out.str(), err.str()};
}

const std::string kBeep = R"(<Step enable="True" id="93" name="Beep"></Step>)";

TEST(CliConvert, ConvertsEachKindOfDocument)
{
    struct Case
    {
        const char* input;
        std::string expected;
    };

    // The inputs are a bare step list, the same list wrapped in a response, scripts in a folder,
    // and a custom function. The folder takes id 1 before its script takes id 2, and the
    // parameters "a;b" give a functionArity of 2. None of them holds a decimal number, so the
    // locale has no separator to change in the expected text.
    const Case cases[] = {
        {R"({"steps":[{"step":"Beep"}]})", R"(<fmxmlsnippet type="FMObjectList">)" + kBeep + "</fmxmlsnippet>\n"},
        {R"({"success":true,"json":{"steps":[{"step":"Beep"}]},"credits":3})",
         R"(<fmxmlsnippet type="FMObjectList">)" + kBeep + "</fmxmlsnippet>\n"},
        {R"({"scripts":[{"name":"A"}],"folder":"F"})",
         R"(<fmxmlsnippet type="FMObjectList"><Group groupCollapsed="False" includeInMenu="True" id="1" name="F"><Script id="2" name="A" includeInMenu="False" runFullAccess="False"></Script></Group></fmxmlsnippet>)"
         "\n"},
        {R"({"customFunction":{"name":"F","parameters":"a;b","calculation":"a+b"}})",
         R"(<fmxmlsnippet type="FMObjectList"><CustomFunction id="1" functionArity="2" visible="True" name="F" parameters="a;b"><Calculation><![CDATA[a+b]]></Calculation></CustomFunction></fmxmlsnippet>)"
         "\n"},
    };
    for (const Case& c : cases) {
        const Result r = runCli({"convert", "--locale", "en_US"}, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliConvert, RefusesBadInputOnStandardErrorOnly)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* input;
        int status;
        const char* message;
    };

    // Status 1 stands for a document that cannot be opened, parsed or converted, and 2 for a
    // command line that is wrong before any document matters. Empty input counts as invalid JSON,
    // and an empty argument list prints the usage text as an error.
    const Case cases[] = {
        {{"convert"}, "{\"steps\": [", 1, "invalid JSON: "},
        {{"convert"}, "", 1, "invalid JSON: "},
        {{"convert"},
         R"({"steps":[{"step":"Set Variable","repetition":2}]})",
         1,
         "conversion failed: steps[0].repetition: expected text, got number"},
        {{"convert"}, R"([1,2])", 1, "conversion failed: (top level): expected object, got list"},
        {{"convert", "/nonexistent/steps.json"}, "", 1, "cannot open '/nonexistent/steps.json'"},
        {{"convert", "--bogus"}, "", 2, "unknown option '--bogus'"},
        {{"convert", "--locale"}, "", 2, "--locale needs a value"},
        {{"convert", "a.json", "b.json"}, "", 2, "unexpected argument 'b.json'"},
        {{"frobnicate"}, "", 2, "unknown command 'frobnicate'"},
        {{}, "", 2, "Usage: stepwright-cli"},
    };
    for (const Case& c : cases) {
        const Result r = runCli(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.out, "") << c.message;
        // Only a fragment is compared, because a message such as "invalid JSON: " goes on with the
        // parser's own details.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(CliConvert, LargeStepListsGiveTheSameDocumentStepByStep)
{
    // Past a few MiB the steps are converted one at a time; a wrapped response is converted whole.
    std::string steps;
    // Each pass adds three steps of more than 100 characters together, so 60000 passes give 180000
    // steps, numbered 0 to 179999, and over 6 million characters.
    for (int i = 0; i < 60000; ++i) {
        steps += (i ? "," : "") + std::string(R"({"step":"If","condition":"$i = )") + std::to_string(i)
                 + R"("},{"step":"Set Variable","variable":"$v","value":"1.5"},{"step":"End If"})";
    }
    const std::string list = R"({"steps":[)" + steps + "]}";
    // Guards the premise of the test: 4 << 20 is 4194304 bytes, and a list shorter than the
    // streaming limit would make both runs take the same path and prove nothing.
    ASSERT_GT(list.size(), std::size_t{4} << 20);
    const Result streamed = runCli({"convert", "--locale", "de_DE"}, list);
    const Result whole = runCli({"convert", "--locale", "de_DE"}, R"({"success":true,"json":)" + list + "}");
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_EQ(streamed.out, whole.out);
    // Equality alone would also hold if both paths ignored the locale; finding 1,5 shows that the
    // value 1.5 was really changed.
    EXPECT_NE(streamed.out.find("<![CDATA[1,5]]>"), std::string::npos);

    // Cutting the last two characters takes off the closing "]}", so that one more step can be
    // added before the list is closed again. Its value is a number where text is expected, and it
    // comes after 180000 good steps, hence the index 180000 in the message.
    const Result refused =
        runCli({"convert"}, list.substr(0, list.size() - 2) + R"(,{"step":"Set Variable","value":1}]})");
    EXPECT_EQ(refused.status, 1);
    // The fault lies in the very last step, so an empty output shows that converted steps are held
    // back until the whole list has succeeded.
    EXPECT_EQ(refused.out, "") << "nothing partial";
    EXPECT_EQ(refused.err, "stepwright-cli: conversion failed: steps[180000].value: expected text, got number\n");
}

TEST(CliConvert, LocaleDecidesTheDecimalComma)
{
    // The choice is made once per process; this test binary converts with a German region first.
    const Result r = runCli({"convert", "--locale=de_DE"}, R"({"steps":[{"step":"Set Variable","value":"1.5"}]})");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("<![CDATA[1,5]]>"), std::string::npos) << r.out;
}

// Help that was asked for goes to standard output with status 0, unlike the usage text for an
// empty command line, which goes to standard error with status 2.
TEST(CliHelp, EveryCommandHasHelp)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"convert", "--help"}, {"catalog", "--help"}}) {
        const Result r = runCli(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage: stepwright-cli"), std::string::npos);
    }
}

TEST(CliCatalog, PrintsEveryStepAsJson)
{
    const Result r = runCli({"catalog"});
    ASSERT_EQ(r.status, 0);
    const nlohmann::ordered_json catalogue = nlohmann::ordered_json::parse(r.out);
    // The count has to hold before the first entry is read below. The same number is expected of
    // the step names in the JSON schema, so a step added to the catalogue changes both tests.
    ASSERT_EQ(catalogue.at("steps").size(), 210u);
    const auto& first = catalogue["steps"][0];
    EXPECT_EQ(first["name"], "Else");
    EXPECT_EQ(first["fileMakerId"], 69);
    EXPECT_EQ(first["category"], "empty");
    // The checks in the loop run only for a matching step; without this flag the test would pass
    // if that step were gone.
    bool foundSpeak = false;
    for (const auto& step : catalogue["steps"]) {
        if (step["name"] == "Speak (macOS)") {
            foundSpeak = true;
            EXPECT_EQ(step["fileMakerName"], "Speak");
            // The braces build a JSON array, so the order of the parameters is compared as well as
            // their names.
            EXPECT_EQ(step["optionalParams"],
                      nlohmann::ordered_json({"text", "voice", "waitForCompletion", "voiceId", "voiceCreator"}));
        }
    }
    EXPECT_TRUE(foundSpeak);
}

// The status is the exit code, or -1 when the pipe could not be opened or the process did not exit
// normally.
struct ProcessResult
{
    int status;
    std::string output; ///< standard output and standard error together
};

/// Runs a bash command line and collects what it prints.
ProcessResult shell(const std::string& command)
{
    // popen() runs sh, so bash is started explicitly for the <(...) form used by the callers. The
    // command stands in single quotes and therefore must not contain one itself. The final 2>&1
    // belongs to the outer shell: a redirection such as >/dev/full inside the command moves only
    // standard output, and the error text is still collected.
    const std::string line = "bash -c '" + command + "' 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, "popen failed"};
    }
    std::string output;
    std::array<char, 4096> buffer;
    // fread() returns 0 at the end of the output, which ends the loop. Reading to the end before
    // pclose() matters, because a child with more output than the pipe holds would block or be cut
    // off.
    while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    // pclose() gives a wait status, not an exit code; the code has to be taken out of it, and only
    // after a normal exit does it exist.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(CliProcess, ReadsPipesFifosAndStandardInputToTheirEnd)
{
    // The process id in the name keeps test runs that happen at the same time out of each other's
    // directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("stepwright-cli-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "script.xml").string();
    {
        // The inner braces end the stream's life here, so the text is on disk before a command
        // reads it.
        std::ofstream out(file, std::ios::binary);
        out << "<fmxmlsnippet type=\"FMObjectList\">\n <Script includeInMenu=\"True\" id=\"1\" name=\"A &amp; B\">"
               "<Step enable=\"True\" id=\"93\" name=\"Beep\"></Step></Script>\n</fmxmlsnippet>\n";
    }
    const std::string fifo = (dir / "fifo").string();
    // mkfifo() fails when the path already exists, and without the named pipe the case that writes
    // to it could not work.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string cli = STEPWRIGHT_CLI_BINARY;
    const std::string inspected = R"({"isFmXml": true, "scriptName": "A & B", "stepCount": 1, "dependencies": )"
                                  R"({"tables": [], "layouts": [], "subscripts": [], "variables": []}})"
                                  "\n";

    // The same document arrives through process substitution, /dev/stdin, a dash and a named pipe,
    // none of which can be read by asking for a file size first. The writer of the named pipe runs
    // in the background, since opening one end waits for the other. In the last case the inner cat
    // passes on the standard input of the pipeline. The name is printed as "A & B" by inspect,
    // which decodes it, but stays "A &amp; B" after clean, which still writes XML.
    const struct
    {
        std::string command;
        std::string expected;
    } cases[] = {
        {cli + " inspect <(cat " + file + ")", inspected},
        {"cat " + file + " | " + cli + " inspect /dev/stdin", inspected},
        {"cat " + file + " | " + cli + " inspect -", inspected},
        {"(cat " + file + " > " + fifo + " &); " + cli + " inspect " + fifo, inspected},
        {cli + " clean <(cat " + file + ")",
         R"(<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" id="1" name="A &amp; B">)"
         R"(<Step enable="True" id="93" name="Beep"></Step></Script></fmxmlsnippet>)"
         "\n"},
        {"echo \"{\\\"steps\\\":[]}\" | " + cli + " convert <(cat)",
         "<fmxmlsnippet type=\"FMObjectList\"></fmxmlsnippet>\n"},
    };

    for (const auto& c : cases) {
        const ProcessResult r = shell(c.command);
        EXPECT_EQ(r.status, 0) << c.command << "\n" << r.output;
        EXPECT_EQ(r.output, c.expected) << c.command;
    }
    std::filesystem::remove_all(dir);
}

TEST(CliProcess, LostOutputAndTrailingBytesAreFailures)
{
    const std::string cli = STEPWRIGHT_CLI_BINARY;

    // /dev/full refuses each write for lack of space, and >&- starts the tool with standard output
    // closed, hence the two system messages. The text {"steps":[]} is 12 bytes long, so the NUL
    // that printf makes from \0 is byte 13. In "{}  x" the braces and two blanks fill columns 1 to
    // 4, which puts the stray x in column 5.
    const struct
    {
        std::string command;
        std::string message;
    } cases[] = {
        {cli + " catalog >/dev/full", "stepwright-cli: cannot write the output: No space left on device\n"},
        {"echo \"{}\" | " + cli + " convert >/dev/full",
         "stepwright-cli: cannot write the output: No space left on device\n"},
        {"echo \"{}\" | " + cli + " convert >&-", "stepwright-cli: cannot write the output: Bad file descriptor\n"},
        {"printf \"{\\\"steps\\\":[]}\\0garbage\" | " + cli + " convert",
         "stepwright-cli: invalid JSON: a NUL byte at byte 13 (JSON text never holds one)\n"},
        {"printf \"{}  x\" | " + cli + " convert",
         "stepwright-cli: invalid JSON: parse error at line 1, column 5: syntax error while parsing value - invalid "
         "literal; last read: \x27{}  x\x27; expected end of input\n"},
    };

    for (const auto& c : cases) {
        const ProcessResult r = shell(c.command);
        EXPECT_EQ(r.status, 1) << c.command;
        // Both output streams are collected together, so the exact comparison also rules out a
        // partial document printed before the message in the two cases that leave standard output
        // open.
        EXPECT_EQ(r.output, c.message) << c.command;
    }
}

TEST(CliLint, PrintsFindingsAndExitsOneWhenThereAreAny)
{
    const std::filesystem::path schemaFile = std::filesystem::temp_directory_path() / "stepwright-lint-schema.json";
    {
        // The stream has to be closed by the end of this block, because lint opens the file while
        // the test is still running.
        std::ofstream schema(schemaFile);
        schema << R"({"version": 2, "tables": [{"name": "Contacts", "fields": [{"name": "Name"}]}]})";
    }
    // The list holds two mistakes: an If that is never closed, and the field "Nmae" where the
    // table has only "Name". The first shows in the steps alone; the second can be found only when
    // the schema is given.
    const std::string list = R"({"steps": [{"step": "If", "condition": "$a"}, {"step": "Set Field", "table": "Contacts",
        "field": "Nmae", "value": "1"}]})";

    struct Case
    {
        const char* label;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::vector<std::string> rules; ///< of the findings printed, in order
    };

    // The input may be a step list, a wrapped response or clipboard XML, with no option to say
    // which. Status 1 goes with at least one finding and 0 with none.
    const std::vector<Case> cases = {
        {"a clean step list", {"lint"}, R"({"steps": [{"step": "Beep"}]})", 0, {}},
        {"a step list", {"lint"}, list, 1, {"if-without-end-if"}},
        {"with a schema", {"lint", "--schema", schemaFile.string()}, list, 1, {"if-without-end-if", "unknown-field"}},
        {"clipboard XML",
         {"lint", "-"},
         R"(<fmxmlsnippet><Step id="70" name="End If"/></fmxmlsnippet>)",
         1,
         {"end-if-without-if"}},
        {"a generate response", {"lint"}, R"({"success": true, "json": {"steps": [{"step": "Beep"}]}})", 0, {}},
    };
    for (const Case& c : cases) {
        const Result r = runCli(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.label << ": " << r.err;
        std::vector<std::string> rules;
        // The output is parsed even when nothing was found, so a clean list must still print a
        // JSON document, with an empty findings list.
        const nlohmann::ordered_json printed = nlohmann::ordered_json::parse(r.out);
        for (const auto& f : printed["findings"]) {
            rules.push_back(f["rule"].get<std::string>());
        }
        EXPECT_EQ(rules, c.rules) << c.label;
    }

    struct Failure
    {
        std::vector<std::string> args;
        std::string input;
        const char* message;
    };

    // Status 2 keeps a run that could not check anything apart from status 1, which means that the
    // check ran and found something. Nothing goes to standard output, so a caller cannot take a
    // failure for an empty result.
    const std::vector<Failure> failures = {
        {{"lint"}, "neither", "stepwright-cli: neither clipboard XML nor JSON: "},
        {{"lint", "--schema"}, "{}", "stepwright-cli lint: --schema needs a value\n"},
        {{"lint", "--schema", "-"}, "{}", "stepwright-cli lint: the schema must be a file, not standard input\n"},
        {{"lint", "--schema", "/nonexistent/schema.json"}, "{}", "stepwright-cli: "},
    };
    for (const Failure& f : failures) {
        const Result r = runCli(f.args, f.input);
        EXPECT_EQ(r.status, 2) << f.message;
        EXPECT_TRUE(r.err.starts_with(f.message)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::filesystem::remove(schemaFile);
}

TEST(CliCatalog, PrintsTheStepListSchema)
{
    const Result r = runCli({"catalog", "--json-schema"});
    ASSERT_EQ(r.status, 0);
    const nlohmann::ordered_json schema = nlohmann::ordered_json::parse(r.out);
    const auto& names = schema["properties"]["steps"]["items"]["properties"]["step"]["enum"];
    EXPECT_EQ(names.size(), 210u);
    EXPECT_NE(std::find(names.begin(), names.end(), "Set Variable"), names.end());
    EXPECT_TRUE(schema["properties"].contains("customFunctions"));

    // Each step's parameters come with the types the converter takes.
    const auto& perStep = schema["properties"]["steps"]["items"]["allOf"];
    // Searches the conditional rules for the one whose step name matches and returns a copy of its
    // parameters. A step without a rule gives a null value, which the last check relies on.
    auto parametersOf = [&](std::string_view name) {
        for (const auto& rule : perStep) {
            if (rule["if"]["properties"]["step"]["const"] == name) {
                return rule["then"]["properties"];
            }
        }
        return nlohmann::ordered_json();
    };
    EXPECT_EQ(parametersOf("Set Variable")["repetition"],
              nlohmann::ordered_json({{"type", "string"}, {"default", "1"}}));
    EXPECT_EQ(parametersOf("Speak (macOS)")["waitForCompletion"]["type"], "boolean");
    // Steps nested in an If are passed as a parameter of that step, so the schema has to describe
    // them as an array.
    EXPECT_EQ(parametersOf("If")["steps"]["type"], "array");
    EXPECT_TRUE(parametersOf("Beep").is_null()) << "a step without parameters has no rule";
}

TEST(CliProcess, ConvertsTheReadmeExample)
{
    const std::string command = std::string(STEPWRIGHT_CLI_BINARY) + " convert --locale en_US "
                                + STEPWRIGHT_EXAMPLES_DIR + "/invoice-followup.json 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 4096> buffer;
    while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.append(buffer.data(), n);
    }
    // The raw wait status is 0 only when the process exited normally with code 0, so it needs no
    // unpacking here.
    EXPECT_EQ(pclose(pipe), 0) << output;
    // The raw string needs its own delimiter because the text itself contains a closing
    // parenthesis followed by a quote, which would end a plain one.
    EXPECT_TRUE(output.starts_with(
        R"xml(<fmxmlsnippet type="FMObjectList"><Step enable="True" id="89" name="# (comment)">)xml"))
        << output;
    EXPECT_TRUE(output.ends_with("</fmxmlsnippet>\n"));
    // find() gives the first newline; if that is also the last character, there is no other.
    EXPECT_EQ(output.find('\n'), output.size() - 1) << "the snippet is one line";
}

} // namespace
} // namespace sw::cli

namespace sw::cli {
namespace {

TEST(CliText, ValidateCleanAndInspect)
{
    const std::string valid =
        R"(<fmxmlsnippet type="FMObjectList"><Step enable="True" id="93" name="Beep"></Step></fmxmlsnippet>)";
    Result r = runCli({"validate"}, valid);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"isValid\": true, \"errors\": []}\n");

    // The lone "--" ends the options and names no file, so the text still comes from standard
    // input. This single tag breaks five rules at once, and each is reported instead of stopping
    // at the first.
    r = runCli({"validate", "--"}, "<Step id=\"1\">");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "{\"isValid\": false, \"errors\": [\"Falta etiqueta de apertura <fmxmlsnippet>\", \"Falta etiqueta de "
              "cierre </fmxmlsnippet>\", \"Falta atributo type=\\\"FMObjectList\\\"\", \"Step 1 sin atributo name\", "
              "\"Step 1 sin atributo enable\"]}\n");

    r = runCli({"validate"}, "");
    EXPECT_EQ(r.out, "{\"isValid\": false, \"errors\": [\"XML vacío o inválido\"]}\n");

    // White space between tags is dropped, and the parameter list "x;y;" loses its trailing
    // separator and gains a blank after the inner one.
    r = runCli({"clean"}, "\n <a>\n  <b parameters=\"x;y;\"/>\n</a>\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "<a><b parameters=\"x; y\"/></a>\n");

    // The script name comes from the outer Script element, while the Script inside the Perform
    // Script step is listed as a subscript. The table is taken from the Field element and the
    // variable from the calculation text.
    r = runCli(
        {"inspect"},
        R"(<fmxmlsnippet type="FMObjectList"><Script includeInMenu="True" runFullAccess="False" id="1" name="Main">)"
        R"(<Step enable="True" id="1" name="Perform Script"><Script id="0" name="Sub"/></Step>)"
        R"(<Step enable="True" id="76" name="Set Field"><Calculation><![CDATA[$$x]]></Calculation><Field table="T" id="1" name="F"/></Step>)"
        R"(</Script></fmxmlsnippet>)");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "{\"isFmXml\": true, \"scriptName\": \"Main\", \"stepCount\": 2, \"dependencies\": {\"tables\": [\"T\"], "
              "\"layouts\": [], \"subscripts\": [\"Sub\"], \"variables\": [\"$$x\"]}}\n");

    // The byte 0xFF never occurs in UTF-8. Such input still gives a complete record, with a null
    // name and empty lists.
    r = runCli({"inspect"}, "plain words \xff");
    EXPECT_EQ(r.out,
              "{\"isFmXml\": false, \"scriptName\": null, \"stepCount\": 0, \"dependencies\": {\"tables\": [], "
              "\"layouts\": [], \"subscripts\": [], \"variables\": []}}\n");

    for (const char* command : {"validate", "clean", "inspect", "schema"}) {
        r = runCli({command, "--help"});
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_NE(r.out.find(std::string("Usage: stepwright-cli ") + command), std::string::npos);
    }
}

TEST(CliSchema, PrintsTheSchemaOrTheReason)
{
    // Builds little-endian UTF-16: the mark FF FE first, then each ASCII character followed by a
    // zero byte. The Ö takes two bytes in the source text but is the single unit D6 00 in UTF-16,
    // so the index moves on once more to skip its second byte. The zero bytes are added as
    // characters, because a C string would end at them.
    const std::string utf16 = [] {
        const std::string text = R"(<FMSaveAsXML><Structure><AddAction><BaseTableCatalog><BaseTable id="1" name="Ö"/>)"
                                 R"(</BaseTableCatalog></AddAction></Structure></FMSaveAsXML>)";
        std::string bytes = "\xFF\xFE";
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "Ö") == 0) {
                bytes += "\xD6";
                bytes += '\0';
                ++i;
                continue;
            }
            bytes += text[i];
            bytes += '\0';
        }
        return bytes;
    }();
    Result r = runCli({"schema"}, utf16);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"version\":2,\"tables\":[{\"name\":\"Ö\",\"fields\":[],\"id\":1}],\"relationships\":[],"
              "\"layouts\":[],\"valueLists\":[],\"scripts\":[],\"customFunctions\":[]}\n");
    EXPECT_EQ(r.err, "");

    // The progress lines go to standard error along with the reason for the refusal, which leaves
    // standard output empty for a caller that reads the schema from it.
    r = runCli({"schema", "--progress"}, "<FMPReport/>");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("stepwright-cli: decoding"), std::string::npos) << "progress was asked for";
    EXPECT_NE(r.err.find("DDR format is no longer supported."), std::string::npos);

    r = runCli({"schema"}, "<FMSaveAsXML><Structure>");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("stepwright-cli: Invalid XML file: ", 0), 0u) << r.err;
}

} // namespace
} // namespace sw::cli

namespace sw::cli {
namespace {

TEST(CliRead, ReadsClipboardXmlIntoTheJsonConvertTakes)
{
    // The first step is disabled and has a repetition of 1; the JSON below keeps the disabled
    // state but leaves the repetition out. The second has an id the reader has no step for, so its
    // XML is carried along unchanged in "xml".
    const std::string xml =
        R"x(<fmxmlsnippet type="FMObjectList">)x"
        R"x(<Step enable="False" id="141" name="Set Variable"><Value><Calculation><![CDATA[1.5]]></Calculation></Value>)x"
        R"x(<Repetition><Calculation><![CDATA[1]]></Calculation></Repetition><Name>$total</Name></Step>)x"
        R"x(<Step enable="True" id="4242" name="Some Plug-in Step"/></fmxmlsnippet>)x";
    const Result r = runCli({"read"}, xml);
    EXPECT_EQ(r.status, 0) << r.err;
    // Both sides are parsed before they are compared, so line breaks and blanks in the printed
    // JSON do not matter.
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out), nlohmann::ordered_json::parse(R"x({"steps": [
                  {"step": "Set Variable", "enabled": false, "variable": "$total", "value": "1.5"},
                  {"step": "Some Plug-in Step", "xml": "<Step enable=\"True\" id=\"4242\" name=\"Some Plug-in Step\"/>"}
              ]})x"));
    EXPECT_EQ(r.err, "stepwright-cli: read 2 steps, 1 kept as FileMaker's XML\n");

    // Back through convert, as the README's pipe does.
    const Result back = runCli({"convert", "--locale", "en_US"}, r.out);
    EXPECT_EQ(
        back.out,
        R"x(<fmxmlsnippet type="FMObjectList"><Step enable="False" id="141" name="Set Variable"><Value><Calculation><![CDATA[1.5]]></Calculation></Value>)x"
        R"x(<Repetition><Calculation><![CDATA[1]]></Calculation></Repetition><Name>$total</Name></Step>)x"
        R"x(<Step enable="True" id="4242" name="Some Plug-in Step"/></fmxmlsnippet>)x"
        "\n");

    // Truncated XML, a JSON step list and well-formed XML with another root element are all
    // refused in the same way.
    for (const std::string bad : {"<fmxmlsnippet><Step", "{\"steps\": []}", "<Layout/>"}) {
        const Result refused = runCli({"read"}, bad);
        EXPECT_EQ(refused.status, 1) << bad;
        EXPECT_EQ(refused.out, "") << bad;
        EXPECT_TRUE(refused.err.starts_with("stepwright-cli: cannot read the XML: ")) << refused.err;
    }
}

TEST(CliRead, PrintsScriptTextAndDiffsTwoScripts)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("stepwright-diff-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto write = [&](const std::string& name, const std::string& steps) {
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // closed before its path is returned.
        std::ofstream(dir / name, std::ios::binary)
            << "<fmxmlsnippet type=\"FMObjectList\">" << steps << "</fmxmlsnippet>";
        return (dir / name).string();
    };
    const std::string beep = R"x(<Step enable="True" id="93" name="Beep"/>)x";
    const std::string before =
        write("a.xml", beep + R"x(<Step enable="True" id="89" name="# (comment)"><Text>one</Text></Step>)x");
    const std::string after = write("b.xml", beep + R"x(<Step enable="False" id="93" name="Beep"/>)x");

    const Result text = runCli({"read", "--text", before});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Beep\n# one\n");

    const Result same = runCli({"diff", before, before});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "");

    // Both scripts have two lines and share the first, hence the range 1,2 on both sides. The
    // disabled step is shown with "//" in front, which makes it differ from an enabled Beep.
    // Status 1 means a difference, as with the usual diff command.
    const Result changed = runCli({"diff", before, after});
    EXPECT_EQ(changed.status, 1) << changed.err;
    EXPECT_EQ(changed.out, "--- " + before + "\n+++ " + after + "\n@@ -1,2 +1,2 @@\n Beep\n-# one\n+// Beep\n");

    const std::string broken = write("c.xml", "<Step");
    const Result unreadable = runCli({"diff", before, broken});
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_NE(unreadable.err.find("cannot read " + broken), std::string::npos) << unreadable.err;

    EXPECT_EQ(runCli({"diff", before}).status, 2); // a usage error
    std::filesystem::remove_all(dir);
}

TEST(CliRead, GitShowsClipboardXmlAsScriptTextThroughTextconv)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("stepwright-git-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string step = R"x(<Step enable="True" id="89" name="# (comment)"><Text>TEXT</Text></Step>)x";
    const auto write = [&](const std::string& text) {
        std::string steps = step;
        // The search is case-sensitive, so it passes over the <Text> tag and replaces the four
        // capital letters inside it.
        steps.replace(steps.find("TEXT"), 4, text);
        std::ofstream(dir / "script.fmxml", std::ios::binary)
            << "<fmxmlsnippet type=\"FMObjectList\"><Step enable=\"True\" id=\"93\" name=\"Beep\"/>" << steps
            << "</fmxmlsnippet>";
    };
    write("before");
    // The name and address are given on the command line, so the commit works on a machine where
    // git has no user set. The trailing blank is needed because each subcommand is appended
    // directly.
    const std::string git = "cd " + dir.string() + " && git -c user.name=t -c user.email=t@example.test ";
    // The attributes file ties *.fmxml to a diff driver, and the configuration gives that driver
    // "read --text" as its converter. Double quotes are used throughout because shell() puts the
    // whole line in single quotes.
    ASSERT_EQ(shell(git + "init -q . && echo \"*.fmxml diff=filemaker\" > .gitattributes && " + git + "config "
                    + "diff.filemaker.textconv \"" + STEPWRIGHT_CLI_BINARY + " read --text\" && " + git + "add . && "
                    + git + "commit -q -m one")
                  .status,
              0);
    write("after");
    // Git runs the converter on the committed and the changed file and compares the results, so
    // the hunk shows script lines instead of XML. Colour is switched off because its codes would
    // break up the text searched for below.
    const ProcessResult diff = shell(git + "diff --no-color --unified=1 script.fmxml");
    EXPECT_EQ(diff.status, 0) << diff.output;
    EXPECT_NE(diff.output.find("@@ -1,2 +1,2 @@\n Beep\n-# before\n+# after\n"), std::string::npos) << diff.output;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace sw::cli
