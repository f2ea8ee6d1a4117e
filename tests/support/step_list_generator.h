#pragma once

// Random step lists over the whole catalogue (and unknown steps), with hostile text in every text parameter: the
// documents of the property tests.

#include "core/steps/fm_xml_converter.h"
#include "core/steps/step_registry.h"

#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace sw::test {

using Json = nlohmann::ordered_json;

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
inline ParamKind kindOf(const StepDef& def, std::string_view key)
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
            // "table" is the table of a bare field name: without a field, or with a variable, it has no place.
            if (const auto field = step.find("field");
                step.contains("table") && def.param("field") != nullptr
                && (field == step.end()
                    || (field->is_string() && field->get_ref<const std::string&>().starts_with('$')))) {
                const std::string where = std::string(def.name) + ".table";
                std::erase_if(_expected, [&](const Expectation& e) { return e.where == where; });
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

} // namespace sw::test
