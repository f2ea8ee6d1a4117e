#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace sw::bench {

/// A console reporter that also remembers each benchmark's real time per iteration, so that a program can
/// print ratios between benchmarks of the same run when they are done.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    /// Seconds per iteration by benchmark name (without the "/min_time:..." or "/iterations:..." suffix).
    std::map<std::string, double> secondsPerIteration;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                std::string name = run.benchmark_name();
                name = name.substr(0, name.find("/min_time:"));
                name = name.substr(0, name.find("/iterations:"));
                name = name.substr(0, name.find("/manual_time"));
                secondsPerIteration[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double seconds(const std::string& name) const
    {
        const auto it = secondsPerIteration.find(name);
        return it == secondsPerIteration.end() ? 0.0 : it->second;
    }
};

} // namespace sw::bench
