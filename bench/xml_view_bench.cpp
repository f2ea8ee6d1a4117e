// The XML view on a result of 200 and 5,000 steps: formatting (pugixml's pretty printer) and highlighting (our runs
// applied to a text document) against pugixml's own parse of the same text, measured in one run; then the time to
// draw the view after a scroll, against the 16 ms of a 60 Hz frame. Offscreen.
#include "core/steps/fm_xml_converter.h"
#include "core/steps/generated_json.h"
#include "core/xml/xml_highlight.h"
#include "ratio_reporter.h"
#include "smoke.h"
#include "ui/widgets/xml_output.h"
#include "ui/widgets/xml_text_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <pugixml.hpp>

namespace {

/// Clipboard XML of `count` steps of the usual kinds (comments, fields, conditions, loops).
const std::string& resultOf(int count)
{
    static std::map<int, std::string> made;
    auto it = made.find(count);
    if (it != made.end()) {
        return it->second;
    }
    sw::Json steps = sw::Json::array();
    for (int i = 0; steps.size() < static_cast<std::size_t>(count); ++i) {
        steps.push_back({{"step", "# (comment)"}, {"text", "Step group " + std::to_string(i)}});
        steps.push_back({{"step", "Set Variable"},
                         {"name", "$total" + std::to_string(i)},
                         {"value", "Sum ( Invoices::Amount ) * " + std::to_string(i)}});
        steps.push_back({{"step", "If"},
                         {"condition", "$total" + std::to_string(i) + " > 1000"},
                         {"steps",
                          {{{"step", "Set Field"},
                            {"table", "Invoices"},
                            {"field", "Status"},
                            {"value", "\"Large & <urgent>\""}}}}});
        steps.push_back({{"step", "Go to Record/Request/Page"}, {"target", "Next"}, {"exitAfterLast", true}});
    }
    while (steps.size() > static_cast<std::size_t>(count)) {
        steps.erase(steps.size() - 1);
    }
    sw::FmXmlConverter converter(false);
    return made.emplace(count, sw::convertGeneratedJson({{"steps", steps}}, converter).xml).first->second;
}

void formatAndHighlight(benchmark::State& state)
{
    const QString xml = QString::fromStdString(resultOf(static_cast<int>(state.range(0))));
    sw::XmlOutput view;
    view.resize(960, 700);
    for (auto _ : state) {
        // The whole work of showing a result, on whichever thread the view does it: formatted, coloured, the rows
        // laid out.
        view.textView()->showPrepared(sw::XmlOutput::prepare(xml));
        benchmark::DoNotOptimize(view.textView()->rowCount());
    }
}

void pugixmlParse(benchmark::State& state)
{
    const std::string& xml = resultOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(xml.data(), xml.size()));
    }
}

/// Milliseconds the event loop was held at most while a result of `steps` steps was set and shown: a 1 ms timer
/// ticks throughout, and the longest gap between ticks (or the call itself) counts.
double longestStall(sw::XmlOutput& view, int steps)
{
    const QString xml = QString::fromStdString(resultOf(steps));
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double worst = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, static_cast<double>(now - last) / 1e6);
        last = now;
    });
    tick.start();
    QApplication::processEvents();
    last = clock.nsecsElapsed();
    view.setXml(xml);
    while (view.textView()->rowCount() == 0 && clock.elapsed() < 60000) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QApplication::processEvents();
    const qint64 now = clock.nsecsElapsed();
    return std::max(worst, static_cast<double>(now - last) / 1e6);
}

/// Milliseconds to draw the view after each of `frames` scrolls through a result of `steps` steps (the slowest).
double slowestScrollFrame(sw::XmlOutput& view, int frames)
{
    QScrollBar* bar = view.textView()->verticalScrollBar();
    double slowest = 0;
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(bar->maximum() * i / frames);
        view.textView()->viewport()->grab();
        slowest = std::max(slowest, clock.nsecsElapsed() / 1e6);
    }
    return slowest;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool smoke = sw::bench::takeSmokeFlag(argc, argv);
    QApplication app(argc, argv);
    for (const auto& [name, function] :
         {std::pair{"formatAndHighlight", &formatAndHighlight}, std::pair{"pugixmlParse", &pugixmlParse}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Arg(200)
            ->Arg(5000)
            ->MinTime(smoke ? sw::bench::minTime(true) : 0.5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    sw::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* steps : {"200", "5000"}) {
        const double view = reporter.seconds(std::string("formatAndHighlight/") + steps) * 1e3;
        const double parse = reporter.seconds(std::string("pugixmlParse/") + steps) * 1e3;
        std::printf("%s steps: format and highlight %.2f ms (target %s), pugixml parse %.3f ms, ratio %.1f\n",
                    steps,
                    view,
                    std::string(steps) == "200" ? "<= 2 ms" : "ratio <= 10",
                    parse,
                    parse > 0 ? view / parse : 0.0);
    }
    for (const int steps : {5000, smoke ? 20000 : 50000}) {
        sw::XmlOutput view;
        view.resize(960, 700);
        view.show();
        view.setValidation(true, {});
        const double stall = longestStall(view, steps);
        std::printf("%d steps: longest the window was held while the result was shown %.2f ms; slowest frame after a "
                    "scroll %.2f ms (a 60 Hz frame is 16.7 ms)\n",
                    steps,
                    stall,
                    slowestScrollFrame(view, smoke ? 3 : 40));
        if (view.textView()->rowCount() == 0) {
            std::fprintf(stderr, "the %d-step result was never shown\n", steps);
            return 1;
        }
    }
    return 0;
}
