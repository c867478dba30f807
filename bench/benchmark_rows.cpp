/*
 * Runs the registered benchmarks and turns each one's median into a row of a figure table.
 * runAsFigures puts its own flags ahead of the caller's, lets the library parse them all, and
 * hands it a rowReporter. The library calls ReportRuns with the results, which looks up the
 * benchmark's name in `figures` and prints to the table. The exit status then comes from allNamed
 * and from the table's own account of what was printed.
 */
#include "bench/benchmark_rows.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>

namespace bench {
namespace {

// The factor that turns a time in `unit` into nanoseconds: 2.5 in kMicrosecond becomes 2500.
double nanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond:
        return 1;
    case benchmark::kMicrosecond:
        return 1e3;
    case benchmark::kMillisecond:
        return 1e6;
    case benchmark::kSecond:
        return 1e9;
    }
    return 1;
}

class rowReporter final : public benchmark::BenchmarkReporter {
  public:
    rowReporter(const std::vector<std::pair<std::string, figure>>& figures, figureTable& table)
        : figures(figures), table(table) {}

    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") {
                continue;
            }
            const std::string name = run.run_name.str();
            const figure* f = figureOf(name);
            if (f == nullptr) {
                std::fprintf(stderr, "the benchmark %s gives no figure\n", name.c_str());
                // The other benchmarks still run, but the exit status will be 1, even under a
                // filter.
                allNamed = false;
            } else if (run.error_occurred) {
                table.missing(*f, run.error_message);
            } else {
                table.print(*f, measured(run));
            }
        }
    }

    bool allNamed = true;

  private:
    const figure* figureOf(const std::string& name) const {
        for (const auto& [benchmark, f] : figures) {
            if (benchmark == name) {
                return &f;
            }
        }
        return nullptr;
    }

    // The median time, then the benchmark's own counters.
    static std::string measured(const Run& run) {
        std::string counters;
        for (const auto& [name, counter] : run.counters) {
            const double v = counter.value;
            char value[64];
            // A whole value is printed in full, 263683 as 263683, where %.3g would give 2.64e+05;
            // a fraction such as 0.12345 becomes 0.123.
            std::snprintf(value, sizeof value,
                          v == static_cast<double>(static_cast<long long>(v)) ? "%s %.0f"
                                                                              : "%s %.3g",
                          name.c_str(), v);
            counters += (counters.empty() ? "" : ", ") + std::string(value);
        }
        const std::string time = duration(run.GetAdjustedRealTime() * nanoseconds(run.time_unit));
        return counters.empty() ? time : time + " (" + counters + ")";
    }

    const std::vector<std::pair<std::string, figure>>& figures;
    figureTable& table;
};

} // namespace

int runAsFigures(int argc, char** argv,
                 const std::vector<std::pair<std::string, figure>>& figures) {
    // Named strings, since args holds pointers into them. They come before the caller's arguments,
    // so the same flag given there overrides them.
    std::string repetitions = "--benchmark_repetitions=3";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args{argv[0], repetitions.data(), aggregates.data()};
    bool filtered = false;
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
        // A filter leaves rows out on purpose, so the table need not be complete then.
        filtered = filtered || std::string_view(argv[i]).rfind("--benchmark_filter", 0) == 0;
    }
    // Initialize takes the flags it knows out of args and lowers count, so what remains after
    // argv[0] is refused.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        std::fprintf(stderr, "usage: %s [--benchmark_filter=REGEX] [other --benchmark_ options]\n",
                     argv[0]);
        return 2;
    }
    figureTable table;
    rowReporter reporter(figures, table);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.allNamed && (filtered || table.complete()) ? 0 : 1;
}

} // namespace bench
