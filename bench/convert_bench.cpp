// Converting a 2,000-step script against parsing the same JSON with nlohmann, measured in one run.
// Prints the conversion's time per step, its throughput and the ratio convert / parse (target: <= 1.0).
#include "core/steps/generated_json.h"
#include "core/steps/step_registry.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

using sw::Json;

/// A value of the kind a converter reads for a key.
Json valueFor(std::string_view key, int n)
{
    if (key == "on" || key == "waitForCompletion" || key == "createFolders" || key == "withDialog" || key == "verifySSL"
        || key == "showOnly" || key == "newWindow" || key == "exitAfterLast") {
        return n % 2 == 0;
    }
    if (key == "fields") {
        return Json::array({{{"field", "Contacts::Email"}, {"label", "\"Email\""}}});
    }
    if (key == "sortFields") {
        return Json::array({{{"field", "Invoices::Date"}, {"order", "Descending"}}});
    }
    if (key == "table") {
        return "Invoices";
    }
    if (key == "field" || key == "target") {
        return "Invoices::Total";
    }
    if (key == "variable") {
        return "$value" + std::to_string(n);
    }
    return "If ( Invoices::Total > " + std::to_string(n) + " ; \"Due & <payable>\" ; Invoices::Status )";
}

Json stepOf(const sw::StepDef& def, int n)
{
    Json step = {{"step", def.name}};
    for (const sw::ParamSpec& param : def.params) {
        step[std::string(param.key)] = valueFor(param.key, n);
    }
    return step;
}

/// 2,000 steps: every catalogue step in turn (blocks excluded), wrapped in If/Else If/Else and Loop blocks
/// nested three deep.
Json makeScript(int stepCount)
{
    std::vector<const sw::StepDef*> plain;
    for (const sw::StepDef& def : sw::StepRegistry::all()) {
        if (def.category != sw::StepCategory::nesting && def.name != "Else" && def.name != "End If"
            && def.name != "End Loop") {
            plain.push_back(&def);
        }
    }
    int made = 0;
    int next = 0;
    auto leaf = [&] {
        ++made;
        return stepOf(*plain[static_cast<std::size_t>(next++) % plain.size()], made);
    };
    Json steps = Json::array();
    while (made < stepCount) {
        // One unit: If (1) { 4 leaves, Loop (1 + exit 1 + end 1) { 4 leaves, If (1 + end 1) { 3 leaves } } }
        // Else If (1) { 2 leaves } Else (1) { 2 leaves } End If (1)
        Json inner = {{"step", "If"}, {"condition", "$x = 1"}, {"steps", Json::array()}};
        for (int i = 0; i < 3; ++i) {
            inner["steps"].push_back(leaf());
        }
        made += 2;
        Json loop = {{"step", "Loop"}, {"exitCondition", "$i > 10"}, {"steps", Json::array()}};
        for (int i = 0; i < 4; ++i) {
            loop["steps"].push_back(leaf());
        }
        loop["steps"].push_back(std::move(inner));
        made += 3;
        Json outer = {{"step", "If"}, {"condition", "Get ( FoundCount ) > 0"}, {"steps", Json::array()}};
        for (int i = 0; i < 4; ++i) {
            outer["steps"].push_back(leaf());
        }
        outer["steps"].push_back(std::move(loop));
        outer["elseIf"] = Json::array({{{"condition", "$y"}, {"steps", Json::array({leaf(), leaf()})}}});
        outer["else"] = Json::array({leaf(), leaf()});
        made += 4;
        steps.push_back(std::move(outer));
    }
    return Json{{"steps", std::move(steps)}};
}

struct Input
{
    std::string text;
    Json json;
    std::size_t steps = 0;
    std::size_t xmlBytes = 0;
    std::size_t xmlCapacity = 0;
};

const Input& input()
{
    static const Input in = [] {
        Input i;
        i.json = makeScript(2000);
        i.text = i.json.dump();
        sw::FmXmlConverter converter(false);
        const std::string xml = converter.convert(i.json);
        i.xmlBytes = xml.size();
        i.xmlCapacity = xml.capacity();
        for (std::size_t at = xml.find("<Step "); at != std::string::npos; at = xml.find("<Step ", at + 1)) {
            ++i.steps;
        }
        return i;
    }();
    return in;
}

void BM_ParseJson(benchmark::State& state)
{
    const Input& in = input();
    for (auto _ : state) {
        Json parsed = Json::parse(in.text);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
}

void BM_Convert(benchmark::State& state)
{
    const Input& in = input();
    for (auto _ : state) {
        sw::FmXmlConverter converter(false);
        std::string xml = converter.convert(in.json);
        benchmark::DoNotOptimize(xml);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
    state.counters["steps"] = static_cast<double>(in.steps);
}

BENCHMARK(BM_ParseJson)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert)->MinTime(1.0)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    sw::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const Input& in = input();
    const double parse = reporter.seconds("BM_ParseJson");
    const double convert = reporter.seconds("BM_Convert");
    if (parse > 0 && convert > 0) {
        std::printf("\ninput: %zu bytes of JSON, %zu steps written, %zu bytes of XML (buffer %zu)\n",
                    in.text.size(),
                    in.steps,
                    in.xmlBytes,
                    in.xmlCapacity);
        std::printf("convert: %.3f us per document, %.1f ns per step, %.0f steps/s, %.1f MB/s of input\n",
                    convert * 1e6,
                    convert * 1e9 / static_cast<double>(in.steps),
                    static_cast<double>(in.steps) / convert,
                    static_cast<double>(in.text.size()) / convert / 1e6);
        std::printf("parse (nlohmann ordered_json): %.3f us per document\n", parse * 1e6);
        std::printf("ratio convert / parse: %.3f (target <= 1.0)\n", convert / parse);
    }
    benchmark::Shutdown();
    return 0;
}
