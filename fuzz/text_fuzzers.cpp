// Arbitrary bytes into the engine's text readers; built once per entry point (STEPWRIGHT_FUZZ_ENTRY selects it).
// None of them may crash, hang or leak, whatever the bytes.
#include "core/backend/engine_api.h"
#include "core/checks/calculation_scan.h"
#include "core/checks/reference_checker.h"
#include "core/checks/script_linter.h"
#include "core/schema/saxml_parser.h"
#include "core/steps/fm_xml_reader.h"
#include "core/steps/generated_json.h"
#include "core/text/credit_estimate.h"
#include "core/text/export_decoding.h"
#include "core/text/fix_request.h"
#include "core/text/json_text.h"
#include "core/xml/fm_xml_inspector.h"
#include "core/xml/xml_highlight.h"
#include "core/xml/xml_validator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#define ENTRY_VALIDATE 1
#define ENTRY_CLEAN 2
#define ENTRY_SCRIPT_INFO 3
#define ENTRY_DEPENDENCIES 4
#define ENTRY_SCHEMA 5
#define ENTRY_LINT 6
#define ENTRY_REFERENCES 7
#define ENTRY_XML_VIEW 8
#define ENTRY_ENGINE_API 9
#define ENTRY_READ 10

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
#if STEPWRIGHT_FUZZ_ENTRY == ENTRY_VALIDATE
    const sw::ValidationResult result = sw::XmlValidator().validate(text);
    if (result.isValid != result.errors.empty()) {
        std::abort();
    }
#elif STEPWRIGHT_FUZZ_ENTRY == ENTRY_CLEAN
    const std::string cleaned = sw::XmlValidator().clean(text);
    if (cleaned.size() > text.size() * 2 + 16) {
        std::abort(); // only parameter lists may grow, by one blank per semicolon
    }
#elif STEPWRIGHT_FUZZ_ENTRY == ENTRY_SCRIPT_INFO
    const bool recognised = sw::FmXmlInspector::isFmXml(text);
    const sw::ScriptInfo info = sw::FmXmlInspector::inspect(text);
    // A "<Step " inside character data or a comment is text, not a step: only a text without either must count one.
    const bool markupOnly = text.find("<!") == std::string::npos;
    if (info.stepCount < 0 || info.scriptCount < 0
        || (recognised && markupOnly && text.find("<fmxmlsnippet") == std::string::npos && info.stepCount == 0)) {
        std::abort();
    }
    (void)sw::estimateCredits(text);
#elif STEPWRIGHT_FUZZ_ENTRY == ENTRY_DEPENDENCIES
    const sw::ScriptDependencies deps = sw::FmXmlInspector::extractDependencies(text);
    for (const std::string& v : deps.variables.items()) {
        if (!v.starts_with("$$")) {
            std::abort();
        }
    }
#elif STEPWRIGHT_FUZZ_ENTRY == ENTRY_SCHEMA
    const sw::DdrParseResult result = sw::DdrParser::parse(sw::decodeExportBytes(std::move(text)));
    if (result.error.has_value() == result.saxmlResult.has_value()) {
        std::abort();
    }
#elif STEPWRIGHT_FUZZ_ENTRY == ENTRY_LINT
    if (sw::ScriptLinter::lintXml(text).size() > sw::ScriptLinter::kMaxFindings) {
        std::abort();
    }
    const sw::CalculationScan scan = sw::scanCalculation(text);
    if (scan.unclosedParentheses < 0 || scan.fields.size() > text.size()) {
        std::abort();
    }
    try {
        if (sw::ScriptLinter::lint(sw::parseJsonText(text)).size() > sw::ScriptLinter::kMaxFindings) {
            std::abort();
        }
    } catch (const sw::JsonTextError&) {
    }
#elif STEPWRIGHT_FUZZ_ENTRY == ENTRY_REFERENCES
    static const sw::ReferenceChecker checker(nlohmann::ordered_json::parse(
        R"({"version": 2, "tables": [{"name": "Contacts", "fields": [{"name": "Name"}, {"name": "Email"}]}],
            "layouts": [{"name": "Contact Detail", "baseTable": "Contacts"}], "scripts": [{"name": "Send"}],
            "valueLists": [{"name": "Status"}]})"));
    for (const sw::Finding& f : checker.check(text)) {
        if (f.rule.empty() || (f.where.empty() && f.rule != "not-xml")) {
            std::abort();
        }
    }
#elif STEPWRIGHT_FUZZ_ENTRY == ENTRY_XML_VIEW
    // The view's runs stay inside the text, in order, each nested one inside its outer run; the pretty printer and
    // the improvement request take any text.
    std::size_t outerEnd = 0;
    std::size_t previousBegin = 0;
    for (const sw::XmlRun& run : sw::highlightXml(text)) {
        if (run.begin >= run.end || run.end > text.size() || run.begin < previousBegin) {
            std::abort();
        }
        if (run.outer == sw::XmlClass::none) {
            outerEnd = run.end;
        } else if (run.end > outerEnd) {
            std::abort();
        }
        previousBegin = run.begin;
    }
    (void)sw::formatXml(text);
    (void)sw::fixIssuesRequest(text);
#elif STEPWRIGHT_FUZZ_ENTRY == ENTRY_ENGINE_API
    // What the hosted functions hand the engine: request bodies as they arrived, model answers and stream lines. The
    // first byte picks the call; every answer is one JSON object saying ok or not.
    static const char* const functions[] = {"checkGenerateRequest",
                                            "checkFeedbackRequest",
                                            "checkAnswer",
                                            "readModelReply",
                                            "readAnthropicReply",
                                            "readAnthropicEvent",
                                            "readStreamData",
                                            "systemPrompt"};
    const char* function = functions[size == 0 ? 0 : data[0] % std::size(functions)];
    const std::string input = size == 0 ? std::string() : text.substr(1);
    const nlohmann::ordered_json answer = nlohmann::ordered_json::parse(sw::backend::callEngine(function, input));
    if (!answer.is_object() || !answer.contains("ok") || !answer["ok"].is_boolean()) {
        std::abort();
    }
#elif STEPWRIGHT_FUZZ_ENTRY == ENTRY_READ
    // What is read converts back, and reading that again gives the same document.
    try {
        const sw::ReadSnippet first = sw::FmXmlReader::read(text);
        sw::FmXmlConverter converter(false);
        const std::string written = sw::convertGeneratedJson(first.json, converter).xml;
        const sw::ReadSnippet second = sw::FmXmlReader::read(written);
        if (sw::convertGeneratedJson(second.json, converter).xml != written || second.steps != first.steps) {
            std::abort();
        }
    } catch (const sw::FmXmlReadError&) {
    } catch (const sw::ConversionError&) {
    }
#else
#error "STEPWRIGHT_FUZZ_ENTRY selects the entry point"
#endif
    return 0;
}
