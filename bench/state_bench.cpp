// Importing a large "Save a Copy as XML" export through the project list holder, against stepwright-server: how
// long a 10 ms timer on the event loop waits at worst while the import runs (the parse and the large answers are
// handled on a worker), against the same timer on an idle loop measured in the same run; and the import's peak
// memory, in a fresh process, against a fresh process that only decodes, parses and writes the schema JSON.
#include "../tests/support/server_process.h"
#include "app/providers/project_list_notifier.h"
#include "app/providers/provider_container.h"
#include "core/text/export_decoding.h"
#include "smoke.h"
#include "supabase/coroutine_run.h"
#include "synthetic_export.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

// Binary mode keeps the bytes as they are for the decoder. A file that cannot be opened gives an
// empty string.
std::string readBytes(const char* file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Linux reports ru_maxrss in units of 1024 bytes. It is the highest value of the process's whole
// life and never falls, so it has to be read after the work to be measured.
std::size_t peakBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

/// Ticks every 10 ms and keeps how late each tick came.
class LateTicks
{
public:
    LateTicks()
    {
        // A coarse timer may shift its ticks to save wake-ups, which would be mistaken for
        // lateness.
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const double now = static_cast<double>(_clock.nsecsElapsed()) / 1e6;
            // Lateness is the gap to the previous tick beyond 10 ms: a tick at 35 ms after one at
            // 10 ms is 15 ms late. As `_last` moves to the real time of each tick, one stall is
            // counted once and not carried into later ticks.
            _late.push_back(std::max(0.0, now - _last - 10.0));
            _last = now;
        });
        // Started before the timer because the first tick is measured from here, with `_last` at
        // 0.
        _clock.start();
        _timer.start(10);
    }

    double worst() const { return _late.empty() ? 0 : *std::max_element(_late.begin(), _late.end()); }

    // Sorts a copy, so the ticks stay in order. Of 1000 ticks, 0.99 picks index 990, which leaves
    // out the nine latest.
    double percentile(double p) const
    {
        std::vector<double> sorted = _late;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
    }

    std::size_t count() const { return _late.size(); }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    double _last = 0;
    std::vector<double> _late;
};

/// The reference child: decode, parse, write the schema JSON.
int parseOnly(const char* file)
{
    std::string text = sw::decodeExportBytes(readBytes(file));
    // Moved, so that the export text is not copied and does not count twice in the peak.
    const sw::DdrParseResult result = sw::DdrParser::parse(std::move(text));
    if (result.error) {
        std::printf("error %s\n", result.error->c_str());
        return 1;
    }
    // Bytes that are not valid UTF-8 are replaced; the default handling would throw.
    const std::string json = result.saxmlResult->toSchemaJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    // The peak is read while the result and the JSON are both still held. The parent scans these
    // two numbers from the start of the output, so nothing may be printed before them.
    std::printf("%zu %zu\n", peakBytes(), json.size());
    return 0;
}

/// The measured child: the import as the application runs it, with the timer watching the event loop.
int importThroughHolder(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Decoded before the ticks are watched: it counts towards the peak memory but not towards the
    // lateness.
    std::string text = sw::decodeExportBytes(readBytes(argv[2]));
    // A throwaway folder for the secret store, declared before the client so that it outlives it.
    QTemporaryDir secrets;
    sw::supabase::SupabaseClient client(QString::fromLatin1(argv[3]),
                                        QString::fromLatin1(argv[4]),
                                        std::make_shared<sw::supabase::FileSecretStore>(secrets.path()));
    // The process id keeps the address distinct between runs. The sign-up comes first, so that the
    // list is built and the import sent with a user's session.
    sw::runToEnd(client.signUp("bench" + std::to_string(getpid()) + "@example.org", "S3cret-pass", Json::object()));
    sw::ProviderContainer container(client);
    sw::ProjectListNotifier& projects = container.projectListProvider();
    sw::runToEnd(projects.build());

    double idleWorst = 0;
    {
        // The scope ends the idle timer before the busy one starts, so the two never tick
        // together. Two seconds give about 200 ticks.
        LateTicks idle;
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        idleWorst = idle.worst();
    }
    LateTicks busy;
    QElapsedTimer clock;
    clock.start();
    const sw::UploadResult result = sw::runToEnd(projects.uploadDdr(std::move(text), "Bench"));
    const double seconds = static_cast<double>(clock.elapsed()) / 1e3;
    if (!result.project) {
        std::printf("error %s\n", result.error.value_or("?").c_str());
        return 1;
    }
    // The parent reads these six values by position: peak, worst, p99, idle worst, seconds, ticks.
    // A change here needs the same change in its sscanf.
    std::printf("%zu %.3f %.3f %.3f %.3f %zu\n",
                peakBytes(),
                busy.worst(),
                busy.percentile(0.99),
                idleWorst,
                seconds,
                busy.count());
    return 0;
}

// Collects only standard output; what the child writes to standard error goes straight to the
// terminal. If the child cannot be started the result is empty, which the callers notice because
// too few numbers are scanned.
std::string runChild(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

} // namespace

// The program starts itself again for the two measured children. Their modes are handled first,
// before an application object or a server is created, so that neither adds to their memory.
int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "parse") {
        return parseOnly(argv[2]);
    }
    if (argc == 5 && std::string_view(argv[1]) == "import") {
        return importThroughHolder(argc, argv);
    }
    const bool smoke = sw::bench::takeSmokeFlag(argc, argv);
    QCoreApplication app(argc, argv);
    std::size_t megabytes = smoke ? 2 : 200;
    if (const char* env = std::getenv("STEPWRIGHT_BENCH_SIZES")) {
        // The variable also overrides the smoke size. Text that is not a number converts to 0 and
        // is raised to 1 MB.
        megabytes = std::max<std::size_t>(1, std::strtoul(env, nullptr, 10));
    }
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("export.xml")).toStdString();
    const sw::bench::SyntheticCounts counts = sw::bench::writeSyntheticExport(file, megabytes * 1000 * 1000);
    std::printf("generated %zu MB of text: %zu tables, %zu fields, %zu layouts, %zu scripts\n",
                counts.utf8Bytes / 1000000,
                counts.tables,
                counts.fields,
                counts.layouts,
                counts.scripts);

    // The body limit is raised because the import sends large requests.
    sw::test::ServerProcess server{
        sw::test::ServerProcess::Environment{{QStringLiteral("STEPWRIGHT_MAX_BODY_MB"), QStringLiteral("1024")}}, true};
    if (!server.error().empty()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    const std::string self = argv[0];
    std::size_t parsePeak = 0;
    std::size_t jsonBytes = 0;
    // The children run one after the other, so they do not compete for the processor. A child that
    // failed prints a line beginning with "error", which yields no number and ends the run here.
    if (std::sscanf(runChild(self + " parse " + file).c_str(), "%zu %zu", &parsePeak, &jsonBytes) != 2) {
        std::fprintf(stderr, "the reference parse failed\n");
        return 1;
    }
    const std::string imported =
        runChild(self + " import " + file + " " + server.url().toStdString() + " " + server.anonKey().toStdString());
    std::size_t importPeak = 0;
    double worst = 0, p99 = 0, idle = 0, seconds = 0;
    std::size_t ticks = 0;
    if (std::sscanf(imported.c_str(), "%zu %lf %lf %lf %lf %zu", &importPeak, &worst, &p99, &idle, &seconds, &ticks)
        != 6) {
        std::fprintf(stderr, "the import failed: %s\n", imported.c_str());
        return 1;
    }
    std::printf("import of %zu MB through ProjectListNotifier: %.1f s, %zu ticks of a 10 ms timer on the event loop\n"
                "  worst lateness %.1f ms, p99 %.1f ms (target < 50 ms); idle loop, same run: worst %.1f ms\n"
                "  peak memory %.0f MB; reference (decode, parse, write the %.1f MB schema JSON) %.0f MB; ratio %.2f\n",
                counts.utf8Bytes / 1000000,
                seconds,
                ticks,
                worst,
                p99,
                idle,
                static_cast<double>(importPeak) / 1e6,
                static_cast<double>(jsonBytes) / 1e6,
                static_cast<double>(parsePeak) / 1e6,
                parsePeak > 0 ? static_cast<double>(importPeak) / static_cast<double>(parsePeak) : 0.0);
    return 0;
}
