// Converting a 2,000-step script against parsing the same JSON with nlohmann, measured in one run.
// Prints the conversion's time per step, its throughput and the ratio convert / parse (target: <= 1.0).
#include "core/steps/generated_json.h"
#include "ratio_reporter.h"
#include "sample_script.h"
#include "smoke.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

using sw::Json;
using sw::bench::makeScript;

// Times the converter and nlohmann's parser on one shared document and relates the two results.
// The document is built and converted once up front to learn its step count and XML size, and both
// benchmarks then only read it. The reporter keeps each benchmark's seconds per iteration, from
// which main derives the closing figures after the run.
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
    // Built on the first call and shared afterwards. The benchmarks call input() before their
    // timing loops, so the building is not measured.
    static const Input in = [] {
        Input i;
        i.json = makeScript(2000);
        i.text = i.json.dump();
        sw::FmXmlConverter converter(false);
        const std::string xml = converter.convert(i.json);
        i.xmlBytes = xml.size();
        i.xmlCapacity = xml.capacity();
        // Steps are counted in the written XML, not taken from the 2,000 asked for. The space
        // after the name keeps out longer tag names that merely begin with Step.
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
        // A new converter per iteration keeps state from carrying over and puts its construction
        // inside the measured time.
        sw::FmXmlConverter converter(false);
        std::string xml = converter.convert(in.json);
        benchmark::DoNotOptimize(xml);
    }
    // The rate is based on the JSON's size, not the XML's, so that it compares directly with the
    // parser's.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.text.size()));
    state.counters["steps"] = static_cast<double>(in.steps);
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = sw::bench::takeSmokeFlag(argc, argv);
    // Registered at run time because the minimum time depends on the smoke flag.
    benchmark::RegisterBenchmark("BM_ParseJson", BM_ParseJson)
        ->MinTime(sw::bench::minTime(smoke))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Convert", BM_Convert)
        ->MinTime(sw::bench::minTime(smoke))
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    sw::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const Input& in = input();
    const double parse = reporter.seconds("BM_ParseJson");
    const double convert = reporter.seconds("BM_Convert");
    // A benchmark that did not run, for instance because a filter left it out, reads as 0 seconds;
    // the summary is then skipped instead of dividing by zero.
    if (parse > 0 && convert > 0) {
        std::printf("\ninput: %zu bytes of JSON, %zu steps written, %zu bytes of XML (buffer %zu)\n",
                    in.text.size(),
                    in.steps,
                    in.xmlBytes,
                    in.xmlCapacity);
        // If a conversion takes 0.004 s for 2,000 steps, this prints 4,000 us per document, 2,000
        // ns per step and 500,000 steps/s.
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
