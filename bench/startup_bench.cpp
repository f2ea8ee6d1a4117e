// bench_startup: from process start to the first painted frame of the login screen, against a bare Qt Widgets
// program measured the same way in the same run. The application talks to a local server started here (so its
// own embedded start is not measured), with a fresh data folder, offscreen.
#include "../tests/support/server_process.h"
#include "smoke.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

/// The stages a program passed on its way to the first frame ("mark NAME MS" lines), in order.
using Marks = std::vector<std::pair<std::string, double>>;

/// Milliseconds from starting `program` to its "first-frame" line (-1 when it never came), with its marks.
double firstFrame(const QString& program, const QProcessEnvironment& env, Marks* marks = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray out;
    while (clock.elapsed() < 20000) {
        process.waitForReadyRead(1);
        out += process.readAllStandardOutput();
        if (out.contains("first-frame")) {
            const double ms = clock.nsecsElapsed() / 1e6;
            process.waitForFinished(5000);
            for (const QByteArray& line : out.split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (marks != nullptr && parts.size() == 3 && parts[0] == "mark") {
                    marks->emplace_back(parts[1].toStdString(), parts[2].toDouble());
                }
            }
            return ms;
        }
        if (process.state() == QProcess::NotRunning) {
            break;
        }
    }
    process.kill();
    process.waitForFinished();
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const bool smoke = sw::bench::takeSmokeFlag(argc, argv);
    QCoreApplication app(argc, argv);
    sw::test::ServerProcess server({}, true);
    if (!server.error().empty()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    QTemporaryDir home;
    QFile env(home.filePath(QStringLiteral("client.env")));
    env.open(QIODevice::WriteOnly);
    env.write("SUPABASE_URL=" + server.url().toUtf8() + "\nSUPABASE_ANON_KEY=" + server.anonKey() + "\n");
    env.close();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("STEPWRIGHT_STARTUP_PROBE"), QStringLiteral("1"));
    e.insert(QStringLiteral("STEPWRIGHT_ENV_FILE"), env.fileName());
    e.insert(QStringLiteral("STEPWRIGHT_SECRET_STORE"), QStringLiteral("file"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));

    std::vector<double> app_ms;
    std::vector<double> reference_ms;
    std::map<std::string, std::vector<double>> stages; // milliseconds each stage took, by stage
    std::vector<std::string> order;
    const int rounds = smoke ? 1 : 7;
    for (int round = 0; round < rounds; ++round) { // the first rounds warm the disk cache
        Marks marks;
        app_ms.push_back(firstFrame(QStringLiteral(STEPWRIGHT_APP_BINARY), e, &marks));
        double previous = 0;
        if (!marks.empty() && app_ms.back() > 0) {
            // Before main: loading the program and its libraries.
            stages["(before main)"].push_back(app_ms.back() - marks.back().second);
            if (order.empty()) {
                order.push_back("(before main)");
            }
        }
        for (const auto& [stage, at] : marks) {
            if (stages[stage].empty() && std::find(order.begin(), order.end(), stage) == order.end()) {
                order.push_back(stage);
            }
            stages[stage].push_back(at - previous);
            previous = at;
        }
        reference_ms.push_back(firstFrame(QStringLiteral(STEPWRIGHT_REFERENCE_BINARY), e));
    }
    const double a = median(app_ms);
    const double r = median(reference_ms);
    std::printf("startup to the login screen's first frame: %.1f ms (median of %d; target < 400 ms)\n", a, rounds);
    std::printf("reference (bare Qt Widgets window):         %.1f ms\n", r);
    std::printf("ratio to the reference:                      %.2f (target <= 3)\n", r > 0 ? a / r : 0.0);
    std::printf("\nwhere the application's time goes (median ms of each stage):\n");
    for (const std::string& stage : order) {
        std::printf("  %-16s %7.1f\n", stage.c_str(), median(stages[stage]));
    }
    return a > 0 && r > 0 ? 0 : 1;
}
