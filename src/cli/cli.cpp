#include "cli.h"

#include "steps/generated_json.h"
#include "steps/step_registry.h"
#include "text/locale_region.h"

#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

namespace sw::cli {

namespace {

constexpr std::size_t kMaxInputBytes = std::size_t{512} * 1024 * 1024;

constexpr std::string_view kProgramHelp = R"(Usage: stepwright-cli <command> [options] [FILE]

The Stepwright engine from the command line.

Commands:
  convert    Convert a generated step list (JSON) into FileMaker clipboard XML
  catalog    Print the step catalogue as JSON

Run 'stepwright-cli <command> --help' for the options of a command.
)";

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

constexpr std::string_view kCatalogHelp = R"(Usage: stepwright-cli catalog

Prints the step catalogue as JSON: for every step its catalogue name, FileMaker's own name and
step id, its category, handler key and the keys it is described with.
)";

struct Usage
{
    std::string message;
};

bool isHelp(std::string_view arg)
{
    return arg == "-h" || arg == "--help";
}

/// Reads FILE or standard input ("-" or absent) whole, bounded in size.
std::optional<std::string> readInput(const std::optional<std::string>& file, std::istream& in, std::ostream& err)
{
    std::istream* source = &in;
    std::ifstream stream;
    if (file && *file != "-") {
        stream.open(*file, std::ios::binary);
        if (!stream) {
            err << "stepwright-cli: cannot open '" << *file << "'\n";
            return std::nullopt;
        }
        source = &stream;
    }
    std::string data;
    char buffer[1 << 16];
    while (source->read(buffer, sizeof buffer) || source->gcount() > 0) {
        data.append(buffer, static_cast<std::size_t>(source->gcount()));
        if (data.size() > kMaxInputBytes) {
            err << "stepwright-cli: input larger than " << (kMaxInputBytes >> 20) << " MiB\n";
            return std::nullopt;
        }
    }
    if (source->bad()) {
        err << "stepwright-cli: cannot read " << (file ? "'" + *file + "'" : std::string("standard input")) << "\n";
        return std::nullopt;
    }
    return data;
}

/// The text of a JSON library error without its internal prefix ("[json.exception.parse_error.101] ").
std::string jsonErrorText(const std::exception& e)
{
    std::string_view text = e.what();
    if (text.starts_with("[json.exception.")) {
        if (const std::size_t end = text.find("] "); end != std::string_view::npos) {
            text.remove_prefix(end + 2);
        }
    }
    return std::string(text);
}

/// Splits the arguments of a command into options (with their values) and at most one FILE.
struct Parsed
{
    std::optional<std::string> locale;
    std::optional<std::string> file;
    bool help = false;
};

Parsed parseArgs(const std::vector<std::string>& args, bool takesLocale, bool takesFile)
{
    Parsed parsed;
    bool endOfOptions = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!endOfOptions && isHelp(arg)) {
            parsed.help = true;
        } else if (!endOfOptions && arg == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && takesLocale && (arg == "--locale" || arg.starts_with("--locale="))) {
            if (arg == "--locale") {
                if (i + 1 >= args.size()) {
                    throw Usage{"--locale needs a value"};
                }
                parsed.locale = args[++i];
            } else {
                parsed.locale = arg.substr(std::string_view("--locale=").size());
            }
        } else if (!endOfOptions && arg.size() > 1 && arg[0] == '-') {
            throw Usage{"unknown option '" + arg + "'"};
        } else if (takesFile && !parsed.file) {
            parsed.file = arg;
        } else {
            throw Usage{"unexpected argument '" + arg + "'"};
        }
    }
    return parsed;
}

int convertCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    const Parsed parsed = parseArgs(args, true, true);
    if (parsed.help) {
        out << kConvertHelp;
        return 0;
    }
    if (parsed.locale) {
        setLocaleNameOverride(*parsed.locale);
    }
    // With --locale the choice is this call's own, even where the process already converted with another one.
    const bool commaDecimal =
        parsed.locale ? isCommaDecimalRegion(*parsed.locale) : FmXmlConverter::_useCommaDecimal();
    const std::optional<std::string> input = readInput(parsed.file, in, err);
    if (!input) {
        return 1;
    }
    Json json;
    try {
        json = Json::parse(*input);
    } catch (const Json::exception& e) {
        err << "stepwright-cli: invalid JSON: " << jsonErrorText(e) << "\n";
        return 1;
    }
    // A whole generate response carries the step list in its "json" member.
    const Json* payload = &json;
    if (json.is_object() && json.contains("success") && json.contains("json")) {
        payload = &json["json"];
    }
    try {
        FmXmlConverter converter(commaDecimal);
        const ConvertedSnippet snippet = convertGeneratedJson(*payload, converter);
        out << snippet.xml << '\n';
    } catch (const ConversionError& e) {
        err << "stepwright-cli: conversion failed: " << e.what() << "\n";
        return 1;
    }
    out.flush();
    return 0;
}

int catalogCommand(const std::vector<std::string>& args, std::ostream& out)
{
    const Parsed parsed = parseArgs(args, false, false);
    if (parsed.help) {
        out << kCatalogHelp;
        return 0;
    }
    Json steps = Json::array();
    for (const StepDef& def : StepRegistry::all()) {
        Json entry;
        entry["name"] = def.name;
        entry["fileMakerName"] = def.fileMakerName;
        entry["fileMakerId"] = def.fileMakerId;
        entry["category"] = categoryName(def.category);
        entry["handlerKey"] = def.handlerKey ? Json(*def.handlerKey) : Json(nullptr);
        entry["requiredParams"] = def.requiredParams;
        entry["optionalParams"] = def.optionalParams;
        steps.push_back(std::move(entry));
    }
    Json catalogue;
    catalogue["steps"] = std::move(steps);
    out << catalogue.dump(2) << '\n';
    return 0;
}

} // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << kProgramHelp;
        return 2;
    }
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
        if (isHelp(command)) {
            out << kProgramHelp;
            return 0;
        }
        if (command == "convert") {
            return convertCommand(rest, in, out, err);
        }
        if (command == "catalog") {
            return catalogCommand(rest, out);
        }
        err << "stepwright-cli: unknown command '" << command << "'\n\n" << kProgramHelp;
        return 2;
    } catch (const Usage& usage) {
        err << "stepwright-cli " << command << ": " << usage.message << "\n"
            << "Run 'stepwright-cli " << command << " --help' for usage.\n";
        return 2;
    }
}

} // namespace sw::cli
