// Random documents over the whole catalogue with hostile text in every parameter: every text reaches the XML and
// a strict reader gives it back unchanged, the validator accepts the document, and cleaning changes no value.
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

/// Text built from the pieces XML treats specially, with a unique marker so that it can be found again.
class HostileTexts
{
public:
    explicit HostileTexts(unsigned seed)
        : _random(seed)
    {}

    std::string next()
    {
        static const char* const pieces[] = {"<",  "&",    "\"", "'",          ">", "]]>",   "\t", "\n",
                                             "\r", "\r\n", "é",  "\U0001F600", "ß", "&amp;", "]]", "<![CDATA[",
                                             " ",  "a",    "Z",  "$",          ";", "&#1;",  "--", "\u2028"};
        std::string text;
        const int n = static_cast<int>(_random() % 8);
        const int marker = static_cast<int>(_random() % (n + 1));
        for (int i = 0; i <= n; ++i) {
            if (i == marker) {
                text += "~" + std::to_string(_serial++) + "~";
            }
            if (i < n) {
                text += pieces[_random() % std::size(pieces)];
            }
        }
        // Doubled quotes around a literal are collapsed on purpose in calculations; keep them out.
        for (std::size_t at = text.find("\"\""); at != std::string::npos; at = text.find("\"\"")) {
            text.insert(at + 1, "x");
        }
        return text;
    }

    std::mt19937& random() { return _random; }

private:
    std::mt19937 _random;
    int _serial = 0;
};

enum class ParamKind
{
    text,
    boolean,
    other, ///< a list or an object: not generated
};

/// What each parameter of each step takes, found by asking the converter: text when a text is accepted and either
/// written or ignored whatever it is; a boolean when only true and false are accepted or make a difference.
ParamKind kindOf(const StepDef& def, std::string_view key)
{
    auto convert = [&](const Json& value) {
        FmXmlConverter converter(false);
        return converter.convert({{"steps", Json::array({{{"step", def.name}, {std::string(key), value}}})}});
    };
    try {
        if (convert("probe~").find("probe~") != std::string::npos || convert(true) == convert(false)) {
            return ParamKind::text;
        }
        return ParamKind::boolean;
    } catch (const ConversionError& e) {
        const std::string_view what = e.what();
        return what.ends_with("expected boolean, got text") ? ParamKind::boolean : ParamKind::other;
    }
}

struct Expectation
{
    std::string where; ///< "Step name.key", for messages
    std::string text;
};

class DocumentBuilder
{
public:
    explicit DocumentBuilder(unsigned seed)
        : _texts(seed)
    {}

    /// A step list of random steps from the whole catalogue (and unknown ones), some inside a block.
    Json stepList(int count, int depth = 0)
    {
        Json steps = Json::array();
        for (int i = 0; i < count; ++i) {
            const auto& all = StepRegistry::all();
            const std::size_t pick = _texts.random()() % (all.size() + 4);
            if (pick >= all.size()) {
                const std::string name = "Unknown " + _texts.next();
                _expected.push_back({"unknown step", name});
                steps.push_back({{"step", name}});
                continue;
            }
            const StepDef& def = all[pick];
            Json step = {{"step", def.name}};
            for (const auto& keys : {def.requiredParams(), def.optionalParams()}) {
                for (std::string_view key : keys) {
                    if (_texts.random()() % 4 == 0) {
                        continue;
                    }
                    switch (kind(def, key)) {
                    case ParamKind::text: {
                        const std::string text = _texts.next();
                        _expected.push_back({std::string(def.name) + "." + std::string(key), text});
                        step[std::string(key)] = text;
                        break;
                    }
                    case ParamKind::boolean:
                        step[std::string(key)] = _texts.random()() % 2 == 0;
                        break;
                    case ParamKind::other:
                        break;
                    }
                }
            }
            if (def.category == StepCategory::nesting && depth < 2 && (def.name == "If" || def.name == "Loop")) {
                step["steps"] = stepList(3, depth + 1);
            }
            steps.push_back(std::move(step));
        }
        return steps;
    }

    /// A hostile text that must reach the XML, without `leaveOut` when that is given.
    std::string text(std::string where, char leaveOut = 0)
    {
        std::string t = _texts.next();
        if (leaveOut != 0) {
            std::erase(t, leaveOut);
        }
        _expected.push_back({std::move(where), t});
        return t;
    }

    const std::vector<Expectation>& expected() const { return _expected; }

    void clearExpected() { _expected.clear(); }

    HostileTexts& texts() { return _texts; }

private:
    ParamKind kind(const StepDef& def, std::string_view key)
    {
        const std::string id = std::string(def.name) + "." + std::string(key);
        auto it = _kinds.find(id);
        if (it == _kinds.end()) {
            it = _kinds.emplace(id, kindOf(def, key)).first;
        }
        return it->second;
    }

    HostileTexts _texts;
    std::vector<Expectation> _expected;
    std::map<std::string, ParamKind> _kinds;
};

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
        // "table" names the table of a bare field name; the builder's fields name their own.
        "Check Selection.table",
        "Clear.table",
        "Copy.table",
        "Cut.table",
        "Insert Current Date.table",
        "Insert Current Time.table",
        "Insert Current User Name.table",
        "Insert Text.table",
        "Insert from Device.table",
        "Insert from Index.table",
        "Insert from Last Visited.table",
        "Paste.table",
        "Perform Semantic Find.table",
        "Relookup Field Contents.table",
        "Set Selection.table",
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
        "Perform AppleScript (macOS).calculation",      // the native text wins
        "Perform Find by Natural Language.temperature", // "parameters" wins
        "Replace Field Contents.serialNumbers",         // a calculation wins
        "Select Window.name",                           // "windowName" wins
        "Set Web Viewer.url",                           // only "GoToURL" takes an address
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
    };
    return known;
}

} // namespace
} // namespace sw
