// The engine as the hosted functions run it (WebAssembly under Deno) against the native engine the local server
// runs, in one run: the module's size and cold load, and one request's convert + validate + lint (checkAnswer, with
// a project's schema) for 200 and 2,000 steps. Prints the ratios module / native (target: <= 3).
// Usage: bench_engine_module [ROUNDS]   (needs scripts/build-wasm and Deno from npm ci --prefix supabase/functions)
#include "core/backend/engine_api.h"
#include "sample_script.h"
#include "smoke.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using sw::Json;

// Compares the same requests in two hosts: in this process through callEngine, and in child
// processes that load the WebAssembly module. The inputs are built once, kept as strings for the
// native calls and written as one JSON array for the children. Native medians are taken first;
// then five children run in turn, each printing a JSON report that main parses. Results are
// matched by position, so the order of sizes, texts, native medians and the children's arrays must
// stay the same.
double medianMs(const std::string& input, int rounds)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const std::string answer = sw::backend::callEngine("checkAnswer", input);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Checked after the time is taken, so the check costs nothing in the figures. A refused
        // script stops the program, because a quick failure would pass for a fast request.
        if (!answer.starts_with(R"({"ok":true)")) {
            std::fprintf(stderr, "the sample did not convert\n");
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    // For an even count this is the upper of the two middle values. The rounds must be at least 1,
    // which main ensures by never passing fewer than 3.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = sw::bench::takeSmokeFlag(argc, argv);
    QCoreApplication app(argc, argv);
    // A smoke run takes 3 rounds whatever the argument. Otherwise an argument below 3, or one that
    // atoi reads as 0, is raised to 3.
    const int rounds = smoke ? 3 : argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const QString module = QStringLiteral(STEPWRIGHT_ENGINE_MODULE);
    if (!QFile::exists(module)) {
        std::fprintf(stderr, "the engine's WebAssembly module is missing: run scripts/build-wasm\n");
        return 1;
    }
    QString runtime = QStringLiteral(STEPWRIGHT_DENO_BINARY);
    QStringList prefix = {QStringLiteral("run"), QStringLiteral("--allow-read"), QStringLiteral("--quiet")};
    // Without the Deno binary the script runs under Node, which takes the script's path directly;
    // Deno's subcommand and permission flags must therefore go.
    if (!QFile::exists(runtime)) {
        runtime = QStringLiteral(STEPWRIGHT_NODE_BINARY);
        prefix.clear();
    }
    const Json schema = {
        {"tables",
         Json::array({{{"name", "Invoices"}, {"fields", Json::array({{{"name", "Total"}, {"type", "Number"}}})}}})},
        {"layouts", Json::array({{{"name", "Invoices"}}})}};
    // The first size is also the warm-up request and the unit for the cold load, so 200 must stay
    // first.
    const std::vector<int> sizes = {200, 2000};
    Json inputs = Json::array();
    std::vector<std::string> texts;
    for (const int steps : sizes) {
        // The script is passed as text inside the request, so its JSON is itself escaped as a
        // string.
        const Json input = {{"content", sw::bench::makeScript(steps).dump()}, {"schema", schema}};
        inputs.push_back(input);
        texts.push_back(input.dump());
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("inputs.json")));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(inputs.dump()));
    // Closing writes out what is still buffered before a child opens the file.
    file.close();

    // The native engine, warmed by one call.
    sw::backend::callEngine("checkAnswer", texts[0]);
    std::vector<double> native;
    for (const std::string& text : texts) {
        native.push_back(medianMs(text, rounds));
    }

    // The module: several fresh processes for the cold load, the last one's request times.
    std::vector<double> loads;
    Json measured;
    // Each process adds one load time. The first four run a single round, as only their load
    // matters; the fifth runs all rounds, and its report is the one left in measured.
    for (int run = 0; run < 5; ++run) {
        QProcess process;
        process.start(runtime,
                      prefix
                          + QStringList{QStringLiteral(STEPWRIGHT_SOURCE_DIR "/bench/engine_module_bench.mjs"),
                                        module,
                                        file.fileName(),
                                        QString::number(run == 4 ? rounds : 1)});
        // A child gets ten minutes. A timeout or a nonzero exit ends the benchmark with the
        // child's error output.
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            std::fprintf(stderr, "%s\n", process.readAllStandardError().constData());
            return 1;
        }
        measured = Json::parse(process.readAllStandardOutput().toStdString());
        loads.push_back(measured["loadMs"].get<double>());
    }
    std::sort(loads.begin(), loads.end());

    std::printf("engine module %s: %.0f KB, loaded by %s\n",
                QFileInfo(module).fileName().toUtf8().constData(),
                static_cast<double>(QFileInfo(module).size()) / 1024.0,
                QFileInfo(runtime).fileName().toUtf8().constData());
    // With five sorted loads, index 2 is the median. A load of 40 ms against a native request of 2
    // ms prints as 20 requests.
    std::printf("cold load (median of 5 processes)   %8.1f ms   = %.0f native 200-step requests\n",
                loads[2],
                loads[2] / native[0]);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The reports hold one entry per input, in the order the inputs were written to the file.
        const double wasm = measured["medians"][i].get<double>();
        const double first = measured["firsts"][i].get<double>();
        std::printf("convert+validate+lint %5d steps   native %8.2f ms   module %8.2f ms   ratio %.2f (target <= 3)"
                    "   a worker's first: %.2f ms\n",
                    sizes[i],
                    native[i],
                    wasm,
                    wasm / native[i],
                    first);
    }
    return 0;
}
