// Reading FileMaker's clipboard XML back into a step list against pugixml's parse of the same text, measured in one
// run. The input is FileMaker 22's copy of every step when the shared corpus is beside the repository, else a
// 2,000-step script the converter writes. Prints the time per step and the ratio read / parse.
#include "core/steps/fm_xml_converter.h"
#include "core/steps/fm_xml_reader.h"
#include "ratio_reporter.h"
#include "sample_script.h"
#include "smoke.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

namespace {

// Times the clipboard reader and a plain pugixml parse over one shared XML text, then prints how
// many times longer the reader takes. The text comes from the corpus if its file opens and is
// otherwise generated, and one untimed read of it supplies the step counts. Both benchmarks leave
// the text unchanged, and main works out the summary from the times the reporter kept.
struct Input
{
    std::string xml;
    std::string source;
    std::size_t steps = 0;
    std::size_t verbatim = 0;
};

const Input& input()
{
    // Built once on first use, ahead of the timing loops, so neither loading the file nor the
    // counting read below is measured.
    static const Input in = [] {
        Input i;
        const std::filesystem::path copy = std::filesystem::path(STEPWRIGHT_CORPUS_DIR) / "snippets"
                                           / "mrwatson-de__fmCheckMate-XSLT__fm22_0_2_202__fmxmlsnippet.xml";
        // A file that cannot be opened makes the condition false and selects the generated script.
        // Binary mode keeps the bytes as they are on disk.
        if (std::ifstream file(copy, std::ios::binary); file) {
            std::ostringstream text;
            text << file.rdbuf();
            i.xml = text.str();
            i.source = "FileMaker 22's copy of every step";
        } else {
            sw::FmXmlConverter converter(false);
            i.xml = converter.convert(sw::bench::makeScript(2000));
            i.source = "a 2,000-step script written by the converter (the corpus is absent)";
        }
        // The per-step figure divides by the reader's own step count, so it fits either source.
        const sw::ReadSnippet read = sw::FmXmlReader::read(i.xml);
        i.steps = read.steps;
        i.verbatim = read.verbatim;
        return i;
    }();
    return in;
}

void BM_PugiParse(benchmark::State& state)
{
    const Input& in = input();
    for (auto _ : state) {
        // The document is built and destroyed in each iteration, so freeing the tree is part of
        // the time.
        pugi::xml_document doc;
        // load_buffer works on a private copy, which the shared text needs: parsing in place would
        // alter it for the next iteration. The copying is therefore timed too.
        benchmark::DoNotOptimize(doc.load_buffer(in.xml.data(), in.xml.size(), pugi::parse_default));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.xml.size()));
}

void BM_Read(benchmark::State& state)
{
    const Input& in = input();
    for (auto _ : state) {
        // The result is also destroyed in each iteration, like the document above.
        sw::ReadSnippet read = sw::FmXmlReader::read(in.xml);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.xml.size()));
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = sw::bench::takeSmokeFlag(argc, argv);
    benchmark::RegisterBenchmark("BM_PugiParse", BM_PugiParse)
        ->MinTime(sw::bench::minTime(smoke))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Read", BM_Read)->MinTime(sw::bench::minTime(smoke))->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    sw::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const Input& in = input();
    const double parse = reporter.seconds("BM_PugiParse");
    const double read = reporter.seconds("BM_Read");
    // Both times are needed; a benchmark that was filtered out reads as 0 and would spoil the
    // divisions.
    if (parse > 0 && read > 0) {
        std::printf("\ninput: %s, %zu bytes, %zu steps (%zu kept as XML)\n",
                    in.source.c_str(),
                    in.xml.size(),
                    in.steps,
                    in.verbatim);
        // A read of 0.01 s over 2,000 steps prints as 10 ms per document and 5 us per step.
        std::printf("read: %.2f ms per document, %.1f us per step, %.1f MB/s\n",
                    read * 1e3,
                    read * 1e6 / static_cast<double>(in.steps),
                    static_cast<double>(in.xml.size()) / read / 1e6);
        std::printf("parse (pugixml DOM): %.2f ms per document\n", parse * 1e3);
        // The reader's time covers its whole work on the text, so the ratio shows what it costs
        // relative to building a DOM alone.
        std::printf("ratio read / parse: %.1f\n", read / parse);
    }
    benchmark::Shutdown();
    return 0;
}
