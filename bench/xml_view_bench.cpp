// The XML view on a result of 200 and 5,000 steps: formatting (pugixml's pretty printer) and highlighting (our runs
// applied to a text document) against pugixml's own parse of the same text, measured in one run; then the time to
// draw the view after a scroll, against the 16 ms of a 60 Hz frame. Offscreen.
#include "core/steps/fm_xml_converter.h"
#include "core/steps/generated_json.h"
#include "core/xml/xml_highlight.h"
#include "ratio_reporter.h"
#include "smoke.h"
#include "ui/widgets/xml_output.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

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
    QTextDocument document;
    sw::XmlHighlighter highlighter(&document);
    for (auto _ : state) {
        const QByteArray utf8 = xml.toUtf8();
        const std::string formatted =
            sw::formatXml(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
        highlighter.setText(QString::fromStdString(formatted));
        benchmark::DoNotOptimize(document.blockCount());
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

/// Milliseconds to draw the view after each of `frames` scrolls through the 5,000-step result (the slowest).
double slowestScrollFrame(int frames)
{
    sw::XmlOutput view;
    view.resize(960, 700);
    view.show();
    view.setXml(QString::fromStdString(resultOf(5000)));
    view.setValidation(true, {});
    QApplication::processEvents();
    QScrollBar* bar = view.findChild<QPlainTextEdit*>(QStringLiteral("xmlText"))->verticalScrollBar();
    double slowest = 0;
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(bar->maximum() * i / frames);
        view.findChild<QPlainTextEdit*>(QStringLiteral("xmlText"))->viewport()->grab();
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
                    std::string(steps) == "200" ? "< 16 ms" : "< 250 ms",
                    parse,
                    parse > 0 ? view / parse : 0.0);
    }
    std::printf("5000 steps: slowest frame after a scroll %.2f ms (a 60 Hz frame is 16.7 ms)\n",
                slowestScrollFrame(smoke ? 3 : 40));
    return 0;
}
