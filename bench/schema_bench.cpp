// Reading a "Save a Copy as XML" export, measured in one run against two references: (a) reading the file's
// bytes, (b) pugixml parsing the decoded text alone, (c) the whole DdrParser.parse (sanitising, parsing, walking).
// Prints (c)/(b) and (c)/(a) and, from a fresh process per size, the peak memory of decoding and parsing as a multiple
// of the text's UTF-8 size. Sizes in MB: STEPWRIGHT_BENCH_SIZES (default "20,200").
#include "core/schema/saxml_parser.h"
#include "core/text/export_decoding.h"
#include "smoke.h"
#include "synthetic_export.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Generates exports of the chosen sizes and times reading, plain parsing and full parsing of each,
// warm in this process and cold in fresh ones. For the cold part the program starts itself again
// with the word "measure"; the child prints one line of numbers and the parent scans it back. Warm
// medians are gathered for all inputs first and looked up by size when the results are printed.
// Each decoded text stays in memory for the warm rounds and is dropped before that input's
// children start.
std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // The stream goes to the end to learn the size, so the string is allocated once, then back to
    // the start for the read.
    in.seekg(0, std::ios::end);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::size_t residentBytes()
{
    // Linux lists sizes here in pages, the total first and the resident part second. If the file
    // cannot be read the result is 0.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

/// The child process: decode one file as the application does and parse it once, cold, with pugixml alone
/// ("pugixml") or with DdrParser.parse ("ddr"); report the parse's time and the process's peak memory.
int measure(const char* file, std::string_view mode)
{
    // Taken before the decoder and the text exist, so that peak minus baseline is what decoding
    // and parsing add.
    const std::size_t baseline = residentBytes();
    // Read and decoded a piece at a time, as the application imports a file.
    sw::ExportDecoder decoder;
    decoder.reserveFor(static_cast<std::size_t>(std::filesystem::file_size(file)));
    {
        // The block ends the life of the stream and the 4 MiB buffer before the parse begins.
        std::ifstream in(file, std::ios::binary);
        std::string piece(std::size_t(4) << 20, '\0');
        // The last read usually falls short and sets the stream's fail state, yet gcount still
        // tells how much arrived. A 10 MiB file is added as 4, 4 and 2 MiB before the loop ends.
        while (in) {
            in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
            decoder.add(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
        }
    }
    std::string text = decoder.finish();
    // Must be taken before the text is moved into the parser.
    const std::size_t utf8 = text.size();
    long long tables = 0;
    long long fields = 0;
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    if (mode == "pugixml") {
        // The document lives only in this block, so its destruction is timed, as is that of
        // whatever DdrParser.parse builds and frees within its call.
        pugi::xml_document document;
        ok = document.load_buffer_inplace(
            text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    } else {
        const sw::DdrParseResult result = sw::DdrParser::parse(std::move(text));
        tables = result.tableCount;
        fields = result.fieldCount;
        ok = !result.error;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    // The peak is a high-water mark for the whole process, so it is asked for last. Linux gives it
    // in KiB, hence the factor 1024 below.
    getrusage(RUSAGE_SELF, &usage);
    // The seven values and their order must match the fscanf in measureInChild.
    std::printf("%zu %zu %zu %lld %lld %.6f %s\n",
                static_cast<std::size_t>(usage.ru_maxrss) * 1024,
                baseline,
                utf8,
                tables,
                fields,
                elapsed,
                ok ? "ok" : "error");
    return ok ? 0 : 1;
}

// One child's report. The defaults stand for a child that could not be started or printed nothing.
struct Measured
{
    std::size_t peak = 0;
    std::size_t baseline = 0;
    std::size_t utf8 = 0;
    long long tables = 0;
    long long fields = 0;
    double seconds = 0;
    bool ok = false;
};

Measured measureInChild(const char* self, const std::filesystem::path& file, const char* mode)
{
    Measured m;
    const std::string command = std::string(self) + " measure " + file.string() + " " + mode;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char status[16] = {};
        // Only a complete line of seven values ending in "ok" counts as success. The width 15
        // leaves room for the terminating zero in status.
        m.ok = std::fscanf(pipe,
                           "%zu %zu %zu %lld %lld %lf %15s",
                           &m.peak,
                           &m.baseline,
                           &m.utf8,
                           &m.tables,
                           &m.fields,
                           &m.seconds,
                           status)
                   == 7
               && std::string_view(status) == "ok";
        pclose(pipe);
    }
    return m;
}

struct Input
{
    std::size_t megabytes;
    std::filesystem::path file;
    // Kept so that each warm round can copy a fresh text without decoding the file again.
    std::string text; // decoded
    sw::bench::SyntheticCounts counts;
};

template <typename F>
double seconds(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count gives the upper middle value: of 4 rounds, the third smallest.
    return values.empty() ? 0.0 : values[values.size() / 2];
}

std::vector<std::size_t> sizes(bool smoke)
{
    const char* env = std::getenv("STEPWRIGHT_BENCH_SIZES");
    // The variable wins over the smoke size, which wins over the default.
    std::stringstream list(env != nullptr ? env : smoke ? "1" : "20,200");
    std::vector<std::size_t> out;
    for (std::string item; std::getline(list, item, ',');) {
        // Empty items are skipped, so "20,,200" gives two sizes. An item that does not start with
        // a number makes stoul throw.
        if (!item.empty()) {
            out.push_back(std::stoul(item));
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Tested before anything else, so that a child only measures and never generates exports of
    // its own. The four arguments are those measureInChild puts in its command.
    if (argc == 4 && std::string_view(argv[1]) == "measure") {
        return measure(argv[2], argv[3]);
    }
    const bool smoke = sw::bench::takeSmokeFlag(argc, argv);

    // The process id in the name keeps runs at the same time out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("stepwright-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::unique_ptr<Input>> inputs;
    for (std::size_t mb : sizes(smoke)) {
        auto input = std::make_unique<Input>();
        input->megabytes = mb;
        input->file = dir / ("export-" + std::to_string(mb) + "MB.xml");
        // Megabytes are decimal here: 20 asks for 20,000,000 bytes.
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

    // The three measurements run interleaved, round after round, so that the allocator and the page cache are
    // in the same state for each; the first round warms up and is not counted; the median of the rest counts.
    std::map<std::string, double> medians;
    for (const auto& input : inputs) {
        // Large exports get fewer rounds to limit the running time. The loop makes one more pass
        // than this number, so 200 MB is run 5 times and counted 4 times.
        const int rounds = smoke ? 1 : input->megabytes >= 100 ? 4 : 8;
        std::vector<double> read, pugi, whole;
        for (int round = 0; round <= rounds; ++round) {
            // The time includes allocating the string and reading into it, but not freeing the
            // function's result later on.
            double t = seconds([&] {
                std::string bytes = readBytes(input->file);
                benchmark::DoNotOptimize(bytes.data());
            });
            if (round > 0) {
                read.push_back(t);
            }
            // Parsing in place overwrites its buffer, so each pass needs its own copy, made
            // outside the timed part.
            std::string copy = input->text;
            t = seconds([&] {
                {
                    // The tree points into the copy, so the block destroys it before the buffer is
                    // released.
                    pugi::xml_document document;
                    const pugi::xml_parse_result result =
                        document.load_buffer_inplace(copy.data(),
                                                     copy.size(),
                                                     pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                     pugi::encoding_utf8);
                    benchmark::DoNotOptimize(result.status);
                }
                std::string().swap(copy); // freed inside, as DdrParser.parse frees its document and text
            });
            if (round > 0) {
                pugi.push_back(t);
            }
            // The copy was emptied by the swap and is filled again here, untimed, then given up to
            // the parser.
            copy = input->text;
            std::int64_t fields = 0;
            t = seconds([&] { fields = sw::DdrParser::parse(std::move(copy)).fieldCount; });
            // Checked in every round, the warm-up included: a parse that lost fields would yield a
            // meaningless time.
            if (fields != static_cast<std::int64_t>(input->counts.fields)) {
                std::fprintf(stderr, "the synthetic export did not parse as generated\n");
                return 1;
            }
            if (round > 0) {
                whole.push_back(t);
            }
        }
        // The keys look like "a/20MB" and are rebuilt the same way by the printing loop.
        const std::string suffix = "/" + std::to_string(input->megabytes) + "MB";
        medians["a" + suffix] = median(read);
        medians["b" + suffix] = median(pugi);
        medians["c" + suffix] = median(whole);
    }

    std::printf("\n");
    for (const auto& input : inputs) {
        const std::string suffix = "/" + std::to_string(input->megabytes) + "MB";
        const double read = medians["a" + suffix];
        const double pugi = medians["b" + suffix];
        const double whole = medians["c" + suffix];
        // With pugixml at 400 ms and the full parse at 500 ms, (c)/(b) prints 1.250. A reference
        // of 0 prints a ratio of 0 instead of dividing.
        std::printf("%zu MB, warm (same process, median of interleaved rounds): read %.0f ms, pugixml %.0f ms, "
                    "DdrParser.parse %.0f ms (%.1f MB/s); (c)/(b) = %.3f (target <= 1.25), (c)/(a) = %.2f\n",
                    input->megabytes,
                    read * 1e3,
                    pugi * 1e3,
                    whole * 1e3,
                    static_cast<double>(input->counts.utf8Bytes) / whole / 1e6,
                    pugi > 0 ? whole / pugi : 0.0,
                    read > 0 ? whole / read : 0.0);

        // Cold: one parse in a fresh process each, as an import runs; peak memory from the same processes.
        input->text.clear();
        // clear() alone keeps the capacity. This asks for the memory back, so the parent does not
        // hold a whole export while its children run.
        input->text.shrink_to_fit();
        std::vector<double> coldPugi;
        std::vector<double> coldWhole;
        Measured last;
        // The two modes alternate, so a slow spell of the machine touches both. Only the last
        // "ddr" report is kept, and the memory figures come from it.
        for (int round = 0; round < (smoke ? 1 : 3); ++round) {
            coldPugi.push_back(measureInChild(argv[0], input->file, "pugixml").seconds);
            last = measureInChild(argv[0], input->file, "ddr");
            coldWhole.push_back(last.seconds);
        }
        std::printf(
            "%zu MB, cold (one parse per fresh process): pugixml %.0f ms, DdrParser.parse %.0f ms; (c)/(b) = %.3f\n",
            input->megabytes,
            median(coldPugi) * 1e3,
            median(coldWhole) * 1e3,
            median(coldPugi) > 0 ? median(coldWhole) / median(coldPugi) : 0.0);
        // A failed child may leave utf8 at 0, so the line is printed only on success. A peak of
        // 700 MB over a baseline of 10 MB for 200 MB of text gives 3.45.
        if (last.ok) {
            std::printf("%zu MB: peak memory %.0f MB over a %.0f MB baseline = %.2f x the UTF-8 size (target <= 4.0); "
                        "%lld tables, %lld fields\n",
                        input->megabytes,
                        static_cast<double>(last.peak) / 1e6,
                        static_cast<double>(last.baseline) / 1e6,
                        static_cast<double>(last.peak - last.baseline) / static_cast<double>(last.utf8),
                        last.tables,
                        last.fields);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
