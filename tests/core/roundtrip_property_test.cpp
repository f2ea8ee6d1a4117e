// Random documents over the whole catalogue with hostile text in every parameter: every text reaches the XML and
// a strict reader gives it back unchanged, the validator accepts the document, and cleaning changes no value.
#include "../support/step_list_generator.h"
#include "../support/xml_values.h"
#include "core/steps/generated_json.h"
#include "core/steps/step_list_stream.h"
#include "core/xml/xml_validator.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace sw {
namespace {

using test::DocumentBuilder;
using test::Expectation;

bool readsBack(const test::XmlReading& reading, const std::string& text)
{
    const std::string fromCdata = test::asReadFromCdata(text);
    for (const test::XmlValue& v : reading.values) {
        if (v.text.find(v.cdata ? fromCdata : text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

/// Parameters the converter does not write yet; each is a known gap in FileMaker fidelity, not a leak.
const std::set<std::string>& knownDroppedParameters();

/// The dropped texts that are not known gaps, one a line.
std::string unexpectedDrops(const std::set<std::string>& dropped)
{
    std::string list;
    for (const std::string& where : dropped) {
        if (!knownDroppedParameters().contains(where)) {
            list += where + "\n";
        }
    }
    return list;
}

void checkDocument(const std::string& xml, const std::vector<Expectation>& expected, std::set<std::string>& dropped)
{
    const test::XmlReading reading = test::readXmlValues(xml);
    ASSERT_TRUE(reading.ok) << reading.error << "\n" << xml;
    for (const Expectation& e : expected) {
        if (!readsBack(reading, e.text)) {
            dropped.insert(e.where);
        }
    }
    const ValidationResult validation = XmlValidator().validate(xml);
    ASSERT_TRUE(validation.isValid) << (validation.errors.empty() ? "" : validation.errors.front()) << "\n" << xml;

    const std::string cleaned = XmlValidator().clean(xml);
    const test::XmlReading cleanReading = test::readXmlValues(cleaned);
    ASSERT_TRUE(cleanReading.ok) << cleanReading.error << "\n" << cleaned;
    ASSERT_TRUE(XmlValidator().validate(cleaned).isValid) << cleaned;
    ASSERT_EQ(test::valuesBesideParameters(cleanReading), test::valuesBesideParameters(reading)) << xml;
}

TEST(RoundTripProperty, HostileTextInEveryStepReadsBackUnchanged)
{
    DocumentBuilder builder(20261215);
    std::set<std::string> dropped;
    for (int round = 0; round < 300; ++round) {
        builder.clearExpected();
        const Json steps = builder.stepList(12);
        FmXmlConverter converter(false);
        std::string xml;
        try {
            xml = converter.convert({{"steps", steps}});
        } catch (const ConversionError& e) {
            FAIL() << e.what() << "\n" << steps.dump();
        }
        checkDocument(xml, builder.expected(), dropped);
        if (HasFatalFailure()) {
            return;
        }
        // The step-at-a-time conversion of large lists writes the same document.
        std::string streamed;
        FmXmlConverter streaming(false);
        ASSERT_TRUE(convertStepListText(
            Json{{"steps", steps}}.dump(), streaming, [&](std::string_view piece) { streamed += piece; }, 64));
        ASSERT_EQ(streamed, xml);
    }
    EXPECT_EQ(unexpectedDrops(dropped), "");
    // Every step comes up in these rounds, so the list of known drops stays exact: a gap closed leaves it.
    std::string closed;
    for (const std::string& where : knownDroppedParameters()) {
        if (!dropped.contains(where)) {
            closed += where + "\n";
        }
    }
    EXPECT_EQ(closed, "") << "these now reach the XML; take them out of the known gaps";
}

TEST(RoundTripProperty, HostileScriptAndFunctionNamesReadBackUnchanged)
{
    DocumentBuilder builder(7);
    std::set<std::string> dropped;
    for (int round = 0; round < 100; ++round) {
        builder.clearExpected();
        Json scripts = Json::array();
        for (int i = 0; i < 3; ++i) {
            scripts.push_back({{"name", builder.text("script name")}, {"steps", builder.stepList(3)}});
        }
        FmXmlConverter converter(false);
        Json document = {{"scripts", scripts}, {"folder", builder.text("folder")}};
        checkDocument(convertGeneratedJson(document, converter).xml, builder.expected(), dropped);

        builder.clearExpected();
        Json functions = Json::array();
        for (int i = 0; i < 3; ++i) {
            // A semicolon inside a name would make it two names.
            const std::string parameters = builder.text("parameter", ';') + ";" + builder.text("parameter", ';');
            functions.push_back({{"name", builder.text("function name")},
                                 {"parameters", parameters},
                                 {"calculation", builder.text("function body")}});
        }
        checkDocument(
            convertGeneratedJson({{"customFunctions", functions}}, converter).xml, builder.expected(), dropped);
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_EQ(unexpectedDrops(dropped), "");
}

const std::set<std::string>& knownDroppedParameters()
{
    // The builder sets every parameter at once, so a value that counts only when another is absent never shows.
    // Each entry here says why it is not in the XML.
    static const std::set<std::string> known = {
        // One of two ways to give the same thing; the first one given wins.
        "AVPlayer Play.field",                          // the object name wins
        "Configure Machine Learning Model.model",       // unloading takes no model file
        "Configure Regression Model.name",              // "model" wins
        "Convert File.calculation",                     // "filePath" wins
        "Fine-Tune Model.table",                        // a training file replaces the data table
        "Insert Audio/Video.calculation",               // "filePath" wins
        "Insert Embedding in Found Set.maxRecPerCall",  // "parameters" wins
        "Insert File.field",                            // "target" wins
        "Insert from URL.field",                        // "target" wins
        "Plug-In Step.field",                           // "target" wins
        "Perform AppleScript (macOS).calculation",      // the native text wins
        "Perform SQL Query by Natural Language.action", // options given as JSON take no action
        "Perform SQL Query by Natural Language.ddl",    // the tables come one way: listed, named or described
        "Perform SQL Query by Natural Language.tableNames",
        "Save Records as PDF.appearance",                              // only a blank record has an appearance
        "Fine-Tune Model.trainingFieldRepetition",                     // the training field's, as the field
        "Fine-Tune Model.trainingField",                               // a training file has no field of training data
        "Perform Script on Server with Callback.callbackFileLocation", // a file's place is written with its file
        "Perform Script.fileLocation",                                 // likewise
        "Perform Find by Natural Language.temperature",                // "parameters" wins
        "Perform Script.script",                                       // a calculation giving its name wins
        "Replace Field Contents.serialNumbers",                        // a calculation wins
        "Select Window.name",                                          // "windowName" wins
        "Set Web Viewer.url",                                          // only "GoToURL" takes an address
        "Go to Portal Row.exitAfterLast", // a flag of Next and Previous only: the probe sees text
        // A layout by the calculation of its name wins, then by that of its number, then by its name.
        "Go to Layout.layout",
        "Go to Layout.layoutNumberCalc",
        "Go to List of Records.layout",
        "Go to List of Records.layoutNumberCalc",
        "Go to Related Record.layout",
        "Go to Related Record.layoutNumberCalc",
        "New Window.layout",
        "New Window.layoutNumberCalc",
        // FileMaker has no place for these: the container steps insert into the active field, the AI account
        // does not hold a model, a prompt template does not list tables.
        "Insert Audio/Video.field",
        "Insert Audio/Video.table",
        "Insert PDF.field",
        "Insert PDF.table",
        "Insert Picture.field",
        "Insert Picture.table",
        "Configure AI Account.model",
        "Configure Prompt Template.tables",
        // Not known from FileMaker's own copies: where Send DDE Execute keeps its service and topic, the key of
        // the number of trees in a regression model's parameters.
        "Send DDE Execute (Windows).serviceName",
        "Send DDE Execute (Windows).topicName",
        "Configure Regression Model.numTrees",
        // The sources of an import are written inside its profile (an object the builder does not make).
        "Convert File.xmlSource",
        "Convert File.xslSource",
        "Import Records.folderName",
        "Import Records.xmlSource",
        "Import Records.xslSource",
    };
    return known;
}

} // namespace
} // namespace sw
