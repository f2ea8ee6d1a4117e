/*
 * Runs one command line against the given streams and returns its exit status. run() looks the
 * first argument up in the command tables and passes the rest to that command's function. Most
 * functions go the same way: parse the arguments, answer --help, read the whole input, call the
 * engine, then write the result to out and messages to err. A wrong command line is thrown as
 * Usage from wherever it is noticed and reported in one place, in run(). Since the streams are
 * passed in, the commands touch no global stream themselves.
 */
#include "cli/cli.h"

#include "cli/command_table.h"
#include "cli/input.h"
#include "cli/progress_line.h"
#if defined(STEPWRIGHT_CLI_PRODUCT)
#include "cli/clipboard_commands.h"
#include "cli/product.h"
#endif

#include "core/checks/reference_checker.h"
#include "core/checks/script_linter.h"
#include "core/schema/saxml_parser.h"
#include "core/steps/fm_xml_reader.h"
#include "core/steps/generated_json.h"
#include "core/steps/script_text.h"
#include "core/steps/step_list_schema.h"
#include "core/steps/step_list_stream.h"
#include "core/steps/step_registry.h"
#include "core/text/export_decoding.h"
#include "core/text/json_text.h"
#include "core/text/locale_region.h"
#include "core/xml/fm_xml_inspector.h"
#include "core/xml/xml_validator.h"
#include "platform/system_locale.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

namespace sw::cli {

namespace {

/// From this size on, `convert` tries the step-at-a-time conversion first.
constexpr std::size_t kStreamingInputBytes = std::size_t{4} * 1024 * 1024;

// programHelp() appends the command list straight after this text, so it has to end with a line
// break.
constexpr std::string_view kProgramIntro = R"(Usage: stepwright-cli <command> [options] [FILE]

The Stepwright engine from the command line.

Commands:
)";

constexpr std::string_view kProgramOutro = R"(
Run 'stepwright-cli <command> --help' for the options of a command.
)";

// The help texts promise options, output forms and exit statuses that the functions below keep, so
// a change to either has to be made in both.
constexpr std::string_view kConvertHelp = R"(Usage: stepwright-cli convert [--locale NAME] [FILE]

Reads one JSON object from FILE (or standard input when FILE is absent or '-') and prints the
FileMaker clipboard XML (an fmxmlsnippet document on one line) followed by a newline.

The object is what the generator returns in its "json" member:
  {"steps": [...]}                          script steps
  {"scripts": [...], "folder": "..."}       whole scripts, optionally in a folder
  {"customFunctions": [...]}                custom functions
  {"customFunction": {...}}                 one custom function
A whole generate response ({"success": ..., "json": {...}}) is accepted too.

Options:
  --locale NAME   use this locale name (e.g. de_DE) instead of the system's to decide whether a bare
                  decimal calculation such as 1.5 is written with a decimal comma
  -h, --help      show this help

On bad JSON or a failed conversion a message goes to standard error, nothing to standard output,
and the exit status is 1.
)";

constexpr std::string_view kReadHelp = R"(Usage: stepwright-cli read [--text] [FILE]

Reads FileMaker clipboard XML from FILE (or standard input when FILE is absent or '-') and prints
the JSON that 'convert' takes for it: {"steps": [...]}, {"scripts": [...], "folder": "..."} or
{"customFunctions": [...]}. Converting that JSON gives FileMaker's XML back, element for element.

A step is read into its parameters when writing them again gives FileMaker's own element; any
other step is kept as its XML (an "xml" member), so that nothing is lost. Standard error says
how many steps were kept that way.

Options:
  --text          print the script as FileMaker's script workspace shows it instead: one step a
                  line, blocks indented, "#" comments, disabled steps after "//"
  -h, --help      show this help

On XML that cannot be read a message goes to standard error, nothing to standard output, and
the exit status is 1.
)";

constexpr std::string_view kDiffHelp = R"(Usage: stepwright-cli diff FILE_A FILE_B

Compares two pieces of FileMaker clipboard XML (either may be '-' for standard input) as script
text (see 'read --text') and prints a unified diff of the two.

Options:
  -h, --help      show this help

The exit status is 0 when the scripts read the same, 1 when they differ, and 2 when a file
cannot be read.
)";

constexpr std::string_view kLintHelp = R"(Usage: stepwright-cli lint [--schema FILE] [FILE]

Reads a generated step list (JSON) or FileMaker clipboard XML from FILE (or standard input when FILE
is absent or '-') and prints what it finds as JSON: {"findings": [{"rule", "message", "where",
"suggestion"}]}. "where" is a place in the step list ("steps[2].steps[0]") or a step of the XML
("step 14").

The script is checked for blocks that do not close, Else If after Else, Exit Loop If outside a loop,
steps without their target, calculations whose parentheses, text or comments do not close, unknown
step names and parameters a step ignores. With --schema (the JSON 'stepwright-cli schema' writes),
the tables, fields, layouts, scripts and value lists it names are checked against the project too.

The exit status is 0 when nothing is found, 1 when something is, 2 when the input cannot be read.
)";

constexpr std::string_view kCatalogHelp = R"(Usage: stepwright-cli catalog [--json-schema]

Prints the step catalogue as JSON: for every step its catalogue name, FileMaker's own name and
step id, its category, handler key and the keys it is described with.

Options:
  --json-schema   print the JSON Schema of a generated step list instead (what models are held to)
)";

constexpr std::string_view kValidateHelp = R"(Usage: stepwright-cli validate [FILE]

Checks FileMaker clipboard XML from FILE (or standard input) and prints
  {"isValid": <true|false>, "errors": [<problem>...]}
The exit status is 0 when the XML is valid and 1 when it is not.
)";

constexpr std::string_view kCleanHelp = R"(Usage: stepwright-cli clean [FILE]

Prints the clipboard XML from FILE (or standard input) cleaned: white space between tags removed,
the ends trimmed, parameter lists written as "a; b". CDATA sections are left as they are.
)";

constexpr std::string_view kInspectHelp = R"(Usage: stepwright-cli inspect [FILE]

Reads a script or steps copied out of FileMaker from FILE (or standard input) and prints
  {"isFmXml": <bool>, "scriptName": <text or null>, "stepCount": <int>,
   "dependencies": {"tables": [...], "layouts": [...], "subscripts": [...], "variables": [...]}}
)";

constexpr std::string_view kSchemaHelp = R"(Usage: stepwright-cli schema [--progress] [FILE]

Reads a FileMaker "Save a Copy as XML" export from FILE (or standard input), UTF-16 with a byte-order
mark or UTF-8, and prints its schema as JSON (version 2: tables with fields, relationships, layouts,
value lists, scripts, custom functions). On failure the reason goes to standard error and the exit
status is 1.

Options:
  --progress   show progress on standard error (the default when standard error is a terminal)
  -h, --help   show this help
)";

// Thrown for a wrong command line and caught in run(), which puts the command's name before the
// message and returns 2. The message therefore needs neither the program's name nor a line break.
struct Usage
{
    std::string message;
};

bool isHelp(std::string_view arg)
{
    return arg == "-h" || arg == "--help";
}

/// Splits the arguments of a command into options (with their values) and at most one FILE.
struct Parsed
{
    // Unset means that the system's locale decides. "--locale=" sets it to an empty text, which
    // counts as a given name.
    std::optional<std::string> locale;
    // Unset when no FILE was named. A lone "-" is stored as it stands and left to readInput().
    std::optional<std::string> file;
    bool help = false;
    bool progress = false;
};

// The flags say what the command accepts; an option it does not take ends in the unknown-option
// branch. Help does not stop the scan, so "--help --bogus" is still a usage error. Callers check
// help before they use the other members.
Parsed parseArgs(const std::vector<std::string>& args, bool takesLocale, bool takesFile, bool takesProgress = false)
{
    Parsed parsed;
    bool endOfOptions = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!endOfOptions && isHelp(arg)) {
            parsed.help = true;
        } else if (!endOfOptions && arg == "--") {
            // After "--" each branch that tests endOfOptions is closed, so a name such as
            // "-x.json" can be given as FILE.
            endOfOptions = true;
        } else if (!endOfOptions && takesLocale && (arg == "--locale" || arg.starts_with("--locale="))) {
            if (arg == "--locale") {
                if (i + 1 >= args.size()) {
                    throw Usage{"--locale needs a value"};
                }
                // Steps over the value so that the loop does not take it for FILE. The value is
                // not examined: "--locale -h" sets the locale to "-h".
                parsed.locale = args[++i];
            } else {
                parsed.locale = arg.substr(std::string_view("--locale=").size());
            }
        } else if (!endOfOptions && takesProgress && arg == "--progress") {
            // For a command that does not take it, this option falls through to the next branch
            // and is refused there.
            parsed.progress = true;
        } else if (!endOfOptions && arg.size() > 1 && arg[0] == '-') {
            // The length test lets a lone "-" pass on to become FILE.
            throw Usage{"unknown option '" + arg + "'"};
        } else if (takesFile && !parsed.file) {
            parsed.file = arg;
        } else {
            // Reached by a second FILE, or by the first when the command takes none.
            throw Usage{"unexpected argument '" + arg + "'"};
        }
    }
    return parsed;
}

// There are two routes: large input is first offered to the step-at-a-time conversion, and
// whatever that does not take is parsed as a whole. Both report bad JSON and failed conversions
// with the same words and status 1.
int convertCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    const Parsed parsed = parseArgs(args, true, true);
    if (parsed.help) {
        out << kConvertHelp;
        return 0;
    }
    // The system is asked just when no --locale was given.
    const bool commaDecimal = parsed.locale ? isCommaDecimalRegion(*parsed.locale) : systemUsesCommaDecimal();
    std::optional<std::string> input = readInput(parsed.file, in, err);
    if (!input) {
        return 1;
    }
    try {
        // A large step list is converted one step at a time: its whole JSON tree would take several times the text.
        FmXmlConverter converter(commaDecimal);
        // From 4194304 bytes on, convertStepListText() gets the first try, and false from it leads
        // on to the whole-tree route below. For smaller input the && keeps it from being called.
        if (input->size() >= kStreamingInputBytes
            && convertStepListText(*input, converter, [&](std::string_view piece) { out << piece; })) {
            out << '\n';
            out.flush();
            return 0;
        }
    } catch (const JsonTextError& e) {
        // An error in the streaming route ends the command; it is not tried again as a whole tree.
        err << "stepwright-cli: invalid JSON: " << e.what() << "\n";
        return 1;
    } catch (const ConversionError& e) {
        err << "stepwright-cli: conversion failed: " << e.what() << "\n";
        return 1;
    }
    Json json;
    try {
        json = parseJsonText(*input);
    } catch (const JsonTextError& e) {
        err << "stepwright-cli: invalid JSON: " << e.what() << "\n";
        return 1;
    }
    // The tree is built, so the text can go before the conversion builds its output. Otherwise
    // text, tree and XML would be held at once.
    input.reset();
    // A whole generate response carries the step list in its "json" member.
    const Json* payload = &json;
    // Both members are required, so an object with just a "json" member is converted as it stands.
    if (json.is_object() && json.contains("success") && json.contains("json")) {
        // Points into the tree instead of copying it, so json has to stay alive until the
        // conversion is done.
        payload = &json["json"];
    }
    try {
        // A new converter, since the one above ended with its try block; nothing it held carries
        // over from a streaming attempt.
        FmXmlConverter converter(commaDecimal);
        // The XML is complete before the first character is printed, so a ConversionError leaves
        // standard output empty on this route.
        const ConvertedSnippet snippet = convertGeneratedJson(*payload, converter);
        out << snippet.xml << '\n';
    } catch (const ConversionError& e) {
        err << "stepwright-cli: conversion failed: " << e.what() << "\n";
        return 1;
    }
    out.flush();
    return 0;
}

int readCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> rest;
    bool asText = false;
    // parseArgs() does not know --text and would refuse it, so it is taken out first and the other
    // arguments are passed on in their order.
    for (const std::string& arg : args) {
        if (arg == "--text" && (rest.empty() || rest.back() != "--")) {
            asText = true;
        } else {
            rest.push_back(arg);
        }
    }
    const Parsed parsed = parseArgs(rest, false, true);
    if (parsed.help) {
        out << kReadHelp;
        return 0;
    }
    std::optional<std::string> input = readInput(parsed.file, in, err);
    if (!input) {
        return 1;
    }
    // The text form ends here, without the count of steps that the JSON form reports.
    if (asText) {
        try {
            out << scriptText(*input);
        } catch (const FmXmlReadError& e) {
            err << "stepwright-cli: cannot read the XML: " << e.what() << "\n";
            return 1;
        }
        out.flush();
        return 0;
    }
    ReadSnippet snippet;
    try {
        // The whole snippet is read before anything is printed, so unreadable XML leaves standard
        // output empty.
        snippet = FmXmlReader::read(*input);
    } catch (const FmXmlReadError& e) {
        err << "stepwright-cli: cannot read the XML: " << e.what() << "\n";
        return 1;
    }
    // Indented by 2, with non-ASCII characters written as they are. The replace handler puts a
    // substitute for malformed UTF-8, where the default would throw.
    out << snippet.json.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
    // Goes to standard error so that standard output stays pure JSON and can be piped into
    // convert.
    err << "stepwright-cli: read " << snippet.steps << (snippet.steps == 1 ? " step" : " steps") << ", "
        << snippet.verbatim << " kept as FileMaker's XML\n";
    return 0;
}

// Has its own argument loop because parseArgs() accepts at most one FILE. Here help returns at
// once, so arguments after it are not looked at.
int diffCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> files;
    bool endOfOptions = false;
    for (const std::string& arg : args) {
        if (!endOfOptions && isHelp(arg)) {
            out << kDiffHelp;
            return 0;
        }
        if (!endOfOptions && arg == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && arg.size() > 1 && arg[0] == '-') {
            throw Usage{"unknown option '" + arg + "'"};
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        throw Usage{"needs two files"};
    }
    // Standard input can be read through just once, so it can stand for one side only.
    if (files[0] == "-" && files[1] == "-") {
        throw Usage{"only one of the files can be standard input"};
    }
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
        const std::optional<std::string> input = readInput(files[i], in, err);
        if (!input) {
            // Failures return 2 here, because 1 already means that the scripts differ.
            return 2;
        }
        try {
            texts[i] = scriptText(*input);
        } catch (const FmXmlReadError& e) {
            err << "stepwright-cli: cannot read " << files[i] << ": " << e.what() << "\n";
            return 2;
        }
    }
    // The file names go in beside the texts they belong to, in the same order, so that the diff
    // can tell its two sides apart.
    const std::string diff = unifiedDiff(texts[0], texts[1], files[0], files[1]);
    out << diff;
    out.flush();
    // The diff itself is the comparison: an empty one counts as equal.
    return diff.empty() ? 0 : 1;
}

/// A JSON string, with malformed UTF-8 replaced rather than refused.
std::string jsonString(std::string_view text)
{
    return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The items a and b give ["a", "b"]; no items give [].
std::string jsonList(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i ? ", " : "") + jsonString(items[i]);
    }
    return out + "]";
}

/// The common frame of the commands that read one text: --help, FILE or standard input.
int textCommand(const std::vector<std::string>& args,
                std::string_view help,
                std::istream& in,
                std::ostream& out,
                std::ostream& err,
                const std::function<int(const std::string&)>& body)
{
    const Parsed parsed = parseArgs(args, false, true);
    if (parsed.help) {
        out << help;
        return 0;
    }
    // The body is not called for --help or when the input cannot be read, so it can rely on having
    // the text.
    const std::optional<std::string> input = readInput(parsed.file, in, err);
    if (!input) {
        return 1;
    }
    // What the body returns becomes the exit status. Unreadable input has already returned 1
    // above, so a body that returns 1 as well shares that status with it.
    const int status = body(*input);
    out.flush();
    return status;
}

int validateCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    return textCommand(args, kValidateHelp, in, out, err, [&](const std::string& xml) {
        // An invalid document is still an answer: the report goes to standard output either way,
        // and the status tells the two apart.
        const ValidationResult result = XmlValidator().validate(xml);
        out << "{\"isValid\": " << (result.isValid ? "true" : "false") << ", \"errors\": " << jsonList(result.errors)
            << "}\n";
        return result.isValid ? 0 : 1;
    });
}

int cleanCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    return textCommand(args, kCleanHelp, in, out, err, [&](const std::string& xml) {
        // The text is not validated first, and once it has been read the status is 0.
        out << XmlValidator().clean(xml) << '\n';
        return 0;
    });
}

int inspectCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    return textCommand(args, kInspectHelp, in, out, err, [&](const std::string& text) {
        // The three questions are asked of the text independently. Text that is not clipboard XML
        // is no failure here: the report says isFmXml false and the status stays 0.
        const ScriptInfo info = FmXmlInspector::inspect(text);
        const ScriptDependencies deps = FmXmlInspector::extractDependencies(text);
        out << "{\"isFmXml\": " << (FmXmlInspector::isFmXml(text) ? "true" : "false")
            << ", \"scriptName\": " << (info.scriptName ? jsonString(*info.scriptName) : "null")
            << ", \"stepCount\": " << info.stepCount
            << ", \"dependencies\": {\"tables\": " << jsonList(deps.tables.items())
            << ", \"layouts\": " << jsonList(deps.layouts.items())
            << ", \"subscripts\": " << jsonList(deps.subscripts.items())
            << ", \"variables\": " << jsonList(deps.variables.items()) << "}}\n";
        return 0;
    });
}

// Goes through reading, decoding and parsing, all reported on one ProgressLine. Each stage hands
// its large buffer on to the next instead of keeping a copy.
int schemaCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    const Parsed parsed = parseArgs(args, false, true, true);
    if (parsed.help) {
        out << kSchemaHelp;
        return 0;
    }
    // Progress is on when it was asked for or when standard error is a terminal. The terminal flag
    // is passed on separately, since with --progress the output may also go to a file or a pipe.
    ProgressLine line(err, parsed.progress || errIsTerminal, errIsTerminal);
    std::optional<std::string> bytes =
        readInput(parsed.file, in, err, [&](double fraction) { line.show("reading", fraction); });
    if (!bytes) {
        line.finish();
        return 1;
    }
    // decodeExportBytes() reports no progress of its own, so -1 is passed in place of a fraction.
    line.show("decoding", -1);
    // Moved because an export can be large. The reset then drops what is left of the buffer before
    // the parser starts.
    std::string text = decodeExportBytes(std::move(*bytes));
    bytes.reset();
    const DdrParseResult result = DdrParser::parse(
        std::move(text), [&](ParsePhase phase, double fraction) { line.show(phaseLabel(phase), fraction); });
    // Ends the progress before the message below is written, as both use err.
    line.finish();
    // Either sign counts as failure, an error text or a missing result. The general wording is
    // used when there is no error text.
    if (result.error || !result.saxmlResult) {
        err << "stepwright-cli: " << result.error.value_or("the export could not be read") << "\n";
        return 1;
    }
    out << result.saxmlResult->toSchemaJson().dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
    return 0;
}

// Takes the arguments by value because it cuts --schema and its value out before parseArgs() sees
// them. The status is 0 without findings, 1 with findings, and 2 for anything that keeps the check
// from running.
int lintCommand(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err)
{
    std::optional<std::string> schemaFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // What follows "--" is a FILE name, even if it reads "--schema".
        if (args[i] == "--") {
            break;
        }
        if (args[i] == "--schema" || args[i].starts_with("--schema=")) {
            if (args[i] == "--schema") {
                if (i + 1 >= args.size()) {
                    throw Usage{"--schema needs a value"};
                }
                schemaFile = args[i + 1];
                // Removes the option and its value together: "--schema s.json in.xml" leaves
                // "in.xml", which parseArgs() then takes as FILE. If the option is repeated, the
                // last value stays.
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                           args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            } else {
                schemaFile = args[i].substr(std::string_view("--schema=").size());
                args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            }
            // The next argument has moved to position i, so the index steps back to meet it. At 0
            // the unsigned value wraps round, and the loop's increment brings it back to 0.
            --i;
        }
    }
    const Parsed parsed = parseArgs(args, false, true);
    if (parsed.help) {
        out << kLintHelp;
        return 0;
    }
    // Standard input is kept for the script. An unset schemaFile does not equal "-", so leaving
    // the option out passes this test.
    if (schemaFile == "-") {
        throw Usage{"the schema must be a file, not standard input"};
    }
    std::optional<Json> schema;
    if (schemaFile) {
        // The schema is read and checked before the script, so a bad schema ends the command
        // before standard input is touched.
        const std::optional<std::string> text = readInput(*schemaFile, in, err);
        if (!text) {
            return 2;
        }
        try {
            schema = parseJsonText(*text);
        } catch (const JsonTextError& e) {
            err << "stepwright-cli: invalid schema JSON: " << e.what() << "\n";
            return 2;
        }
        // Valid JSON such as [] or 3 gets this far, but the reference checks are given an object.
        if (!schema->is_object()) {
            err << "stepwright-cli: the schema is not a JSON object\n";
            return 2;
        }
    }
    const std::optional<std::string> input = readInput(parsed.file, in, err);
    if (!input) {
        return 2;
    }
    std::vector<Finding> findings;
    // The content decides how it is read, not the file's name: what is not recognised as clipboard
    // XML has to parse as JSON.
    if (FmXmlInspector::isFmXml(*input)) {
        findings = ScriptLinter::lintXml(*input);
        // A first finding with the rule "not-xml" stops the reference check, which would otherwise
        // run on the same text. Other findings do not stop it.
        const bool readable = findings.empty() || findings.front().rule != "not-xml";
        if (schema && readable) {
            const std::vector<Finding> references = ReferenceChecker(*schema).check(*input);
            // References are added after the linter's findings, so the output keeps the two groups
            // apart in a fixed order.
            findings.insert(findings.end(), references.begin(), references.end());
        }
    } else {
        Json json;
        try {
            json = parseJsonText(*input);
        } catch (const JsonTextError& e) {
            err << "stepwright-cli: neither clipboard XML nor JSON: " << e.what() << "\n";
            return 2;
        }
        // A whole generate response carries the step list in its "json" member.
        const Json& payload =
            json.is_object() && json.contains("success") && json.contains("json") ? json["json"] : json;
        // The payload refers into json without a copy, so json has to live until both checks are
        // done.
        findings = ScriptLinter::lint(payload);
        if (schema) {
            const std::vector<Finding> references = ReferenceChecker(*schema).checkStepList(payload);
            findings.insert(findings.end(), references.begin(), references.end());
        }
    }
    // Printed without findings too, as an empty list, so a reader of the output gets the same form
    // in both cases.
    out << Json{{"findings", findingsJson(findings)}}.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
    return findings.empty() ? 0 : 1;
}

// Takes the arguments by value to cut --json-schema out of them. Just the first one is removed, so
// a second is refused by parseArgs() as unknown, and a FILE is refused as well.
int catalogCommand(std::vector<std::string> args, std::ostream& out)
{
    const auto schema = std::find(args.begin(), args.end(), "--json-schema");
    // Has to be worked out before the erase, which invalidates the iterator and moves the end.
    const bool wantsSchema = schema != args.end();
    if (wantsSchema) {
        args.erase(schema);
    }
    const Parsed parsed = parseArgs(args, false, false);
    if (parsed.help) {
        out << kCatalogHelp;
        return 0;
    }
    if (wantsSchema) {
        out << stepListJsonSchema().dump(2) << '\n';
        return 0;
    }
    Json steps = Json::array();
    for (const StepDef& def : StepRegistry::all()) {
        Json entry;
        entry["name"] = def.name;
        entry["fileMakerName"] = def.fileMakerName;
        entry["fileMakerId"] = def.fileMakerId;
        entry["category"] = categoryName(def.category);
        // A step without a handler key gets null, so the member is there in each entry.
        entry["handlerKey"] = def.handlerKey ? Json(*def.handlerKey) : Json(nullptr);
        entry["requiredParams"] = def.requiredParams();
        entry["optionalParams"] = def.optionalParams();
        // Moved because the entry is not used again; the next round starts with a new one.
        steps.push_back(std::move(entry));
    }
    Json catalogue;
    catalogue["steps"] = std::move(steps);
    out << catalogue.dump(2) << '\n';
    return 0;
}

/// The engine's commands, in the order the help lists them.
constexpr Command kEngineCommands[] = {
    {"convert",
     "Convert a generated step list (JSON) into FileMaker clipboard XML",
     [](const CommandCall& c) { return convertCommand(c.args, c.in, c.out, c.err); }},
    {"read",
     "Read FileMaker clipboard XML back into the JSON 'convert' takes",
     [](const CommandCall& c) { return readCommand(c.args, c.in, c.out, c.err); }},
    {"diff",
     "Compare two pieces of clipboard XML as script text (a unified diff)",
     [](const CommandCall& c) { return diffCommand(c.args, c.in, c.out, c.err); }},
    {"validate",
     "Check FileMaker clipboard XML for what FileMaker needs on paste",
     [](const CommandCall& c) { return validateCommand(c.args, c.in, c.out, c.err); }},
    {"clean",
     "Normalise FileMaker clipboard XML (one line, tidy parameter lists)",
     [](const CommandCall& c) { return cleanCommand(c.args, c.in, c.out, c.err); }},
    {"inspect",
     "Recognise clipboard XML, count its steps and list what it depends on",
     [](const CommandCall& c) { return inspectCommand(c.args, c.in, c.out, c.err); }},
    {"schema",
     "Read a \"Save a Copy as XML\" export into the schema JSON",
     [](const CommandCall& c) { return schemaCommand(c.args, c.in, c.out, c.err, c.errIsTerminal); }},
    {"catalog", "Print the step catalogue as JSON", [](const CommandCall& c) { return catalogCommand(c.args, c.out); }},
    {"lint",
     "Find what FileMaker accepts but runs wrongly, and names a project does not hold",
     [](const CommandCall& c) { return lintCommand(c.args, c.in, c.out, c.err); }},
};

/// The program's help: the engine's commands, and the product's where this build has them.
std::string programHelp(bool withProduct)
{
    std::string help = std::string(kProgramIntro) + commandLines(kEngineCommands) + std::string(kProgramOutro);
#if defined(STEPWRIGHT_CLI_PRODUCT)
    // Just an explicit request for help asks for this part; the help shown after a wrong command
    // leaves it out.
    if (withProduct) {
        help += "\nThe product, on the configured backend:\n" + commandLines(productCommands());
    }
#else
    // Marks the parameter as used in a build without the product commands, which would otherwise
    // draw a warning.
    static_cast<void>(withProduct);
#endif
    return help;
}

} // namespace

// Returns the exit status instead of ending the process. A missing or unknown command and a Usage
// error give 2; otherwise the command's own status is passed on.
int run(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    if (args.empty()) {
        // Help that was not asked for goes to standard error with status 2, while --help below
        // prints to standard output with status 0.
        err << programHelp(false);
        return 2;
    }
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (isHelp(command)) {
        out << programHelp(true);
        return 0;
    }
    // The tables are searched in turn, the engine's first, so an engine command wins over one of
    // the same name in a later table.
    const Command* found = findCommand(kEngineCommands, command);
#if defined(STEPWRIGHT_CLI_PRODUCT)
    if (found == nullptr) {
        found = findCommand(clipboardCommands(), command);
    }
    if (found == nullptr) {
        found = findCommand(productCommands(), command);
    }
#endif
    if (found == nullptr) {
        err << "stepwright-cli: unknown command '" << command << "'\n\n" << programHelp(false);
        return 2;
    }
    try {
        return found->run(CommandCall{command, rest, in, out, err, errIsTerminal});
    } catch (const Usage& usage) {
        err << "stepwright-cli " << command << ": " << usage.message << "\n"
            << "Run 'stepwright-cli " << command << " --help' for usage.\n";
        return 2;
    }
}

} // namespace sw::cli
