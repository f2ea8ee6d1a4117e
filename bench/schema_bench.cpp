// Reading a "Save a Copy as XML" export, measured in one run against two references: (a) reading the file's
// bytes, (b) pugixml parsing the decoded text alone, (c) the whole DdrParser.parse. Prints (c)/(b) and (c)/(a)
// and, from a fresh process per size, the peak memory of decoding and parsing as a multiple of the text's
// UTF-8 size. Sizes in MB: STEPWRIGHT_BENCH_SIZES (default "20,200").
#include "ratio_reporter.h"
#include "schema/saxml_parser.h"
#include "synthetic_export.h"
#include "text/export_decoding.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

/// The child process: decode and parse one file as the application does, then report the peak.
int measure(const char* file)
{
    const std::size_t baseline = residentBytes();
    std::string text = sw::decodeExportBytes(readBytes(file));
    const std::size_t utf8 = text.size();
    const sw::DdrParseResult result = sw::DdrParser::parse(std::move(text));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu %zu %zu %lld %lld %s\n",
                static_cast<std::size_t>(usage.ru_maxrss) * 1024,
                baseline,
                utf8,
                static_cast<long long>(result.tableCount),
                static_cast<long long>(result.fieldCount),
                result.error ? "error" : "ok");
    return result.error ? 1 : 0;
}

struct Input
{
    std::size_t megabytes;
    std::filesystem::path file;
    std::string text; // decoded
    sw::bench::SyntheticCounts counts;
};

std::vector<std::size_t> sizes()
{
    const char* env = std::getenv("STEPWRIGHT_BENCH_SIZES");
    std::stringstream list(env != nullptr ? env : "20,200");
    std::vector<std::size_t> out;
    for (std::string item; std::getline(list, item, ',');) {
        if (!item.empty()) {
            out.push_back(std::stoul(item));
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "measure") {
        return measure(argv[2]);
    }
    benchmark::Initialize(&argc, argv);

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("stepwright-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::unique_ptr<Input>> inputs;
    for (std::size_t mb : sizes()) {
        auto input = std::make_unique<Input>();
        input->megabytes = mb;
        input->file = dir / ("export-" + std::to_string(mb) + "MB.xml");
        input->counts = sw::bench::writeSyntheticExport(input->file, mb * 1000 * 1000);
        input->text = sw::decodeExportBytes(readBytes(input->file));
        std::printf("generated %s: %zu bytes of UTF-8 text (%zu on disk), %zu tables, %zu fields, %zu layouts, %zu "
                    "scripts\n",
                    input->file.filename().c_str(),
                    input->counts.utf8Bytes,
                    static_cast<std::size_t>(std::filesystem::file_size(input->file)),
                    input->counts.tables,
                    input->counts.fields,
                    input->counts.layouts,
                    input->counts.scripts);
        inputs.push_back(std::move(input));
    }

    for (const auto& in : inputs) {
        const Input* input = in.get();
        const int iterations = input->megabytes >= 100 ? 3 : 5;
        const std::string suffix = "/" + std::to_string(input->megabytes) + "MB";
        benchmark::RegisterBenchmark(("a_ReadFile" + suffix).c_str(),
                                     [input](benchmark::State& state) {
                                         for (auto _ : state) {
                                             std::string bytes = readBytes(input->file);
                                             benchmark::DoNotOptimize(bytes.data());
                                         }
                                     })
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("b_PugixmlParse" + suffix).c_str(),
                                     [input](benchmark::State& state) {
                                         for (auto _ : state) {
                                             state.PauseTiming();
                                             std::string copy = input->text;
                                             state.ResumeTiming();
                                             pugi::xml_document document;
                                             const pugi::xml_parse_result result = document.load_buffer_inplace(
                                                 copy.data(),
                                                 copy.size(),
                                                 pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                 pugi::encoding_utf8);
                                             benchmark::DoNotOptimize(result.status);
                                             state.PauseTiming();
                                             document.reset();
                                             copy.clear();
                                             copy.shrink_to_fit();
                                             state.ResumeTiming();
                                         }
                                     })
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("c_DdrParserParse" + suffix).c_str(),
            [input](benchmark::State& state) {
                for (auto _ : state) {
                    state.PauseTiming();
                    std::string copy = input->text;
                    state.ResumeTiming();
                    sw::DdrParseResult result = sw::DdrParser::parse(std::move(copy));
                    if (result.error || result.fieldCount != static_cast<std::int64_t>(input->counts.fields)) {
                        state.SkipWithError("the synthetic export did not parse as generated");
                    }
                    benchmark::DoNotOptimize(result.tableCount);
                }
            })
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
    }

    sw::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n");
    for (const auto& input : inputs) {
        const std::string suffix = "/" + std::to_string(input->megabytes) + "MB";
        const double read = reporter.seconds("a_ReadFile" + suffix);
        const double pugi = reporter.seconds("b_PugixmlParse" + suffix);
        const double whole = reporter.seconds("c_DdrParserParse" + suffix);
        std::printf("%zu MB: read %.0f ms, pugixml %.0f ms, DdrParser.parse %.0f ms (%.1f MB/s); (c)/(b) = %.3f "
                    "(target <= 1.25), (c)/(a) = %.2f\n",
                    input->megabytes,
                    read * 1e3,
                    pugi * 1e3,
                    whole * 1e3,
                    static_cast<double>(input->counts.utf8Bytes) / whole / 1e6,
                    pugi > 0 ? whole / pugi : 0.0,
                    read > 0 ? whole / read : 0.0);

        // Peak memory from a fresh process, so nothing of this one counts.
        input->text.clear();
        input->text.shrink_to_fit();
        const std::string command = std::string(argv[0]) + " measure " + input->file.string();
        if (FILE* pipe = popen(command.c_str(), "r")) {
            std::size_t peak = 0;
            std::size_t baseline = 0;
            std::size_t utf8 = 0;
            long long tables = 0;
            long long fields = 0;
            char status[16] = {};
            if (std::fscanf(pipe, "%zu %zu %zu %lld %lld %15s", &peak, &baseline, &utf8, &tables, &fields, status)
                == 6) {
                std::printf(
                    "%zu MB: peak memory %.0f MB over a %.0f MB baseline = %.2f x the UTF-8 size (target <= 4.0); "
                    "%lld tables, %lld fields, %s\n",
                    input->megabytes,
                    static_cast<double>(peak) / 1e6,
                    static_cast<double>(baseline) / 1e6,
                    static_cast<double>(peak - baseline) / static_cast<double>(utf8),
                    tables,
                    fields,
                    status);
            }
            pclose(pipe);
        }
    }
    std::filesystem::remove_all(dir);
    benchmark::Shutdown();
    return 0;
}
