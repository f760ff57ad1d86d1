/*
 * Collects figures and floors in two lists, registers them with Google Benchmark, runs them and
 * prints each figure's fastest time beside its floor's. AddFloor and AddRow only store entries, so
 * they must be called before Main, which walks the lists. Ids tie the parts together: a row names
 * its floor by id, and TTableReporter keeps its times, in nanoseconds, under the same ids. Main
 * settles the option globals before Register reads them to choose iterations and repetitions.
 */
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace bench {

namespace {

struct TFloor {
    TBench bench;
    std::string description;
};

struct TRow {
    std::string name;
    TBench bench;
    std::string floorId;
    benchtable::TTarget target;
    std::string note;
};

// The list is built on first use, so adding to it works even during static initialization,
// whatever the order of the source files.
std::vector<TFloor> &Floors()
{
    static std::vector<TFloor> floors;
    return floors;
}

std::vector<TRow> &Rows()
{
    static std::vector<TRow> rows;
    return rows;
}

bool g_smoke = false;
benchmark::IterationCount g_iterations = 0; // --iterations=N

double ToNanoseconds(double value, benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond: return value;
    case benchmark::kMicrosecond: return value * 1e3;
    case benchmark::kMillisecond: return value * 1e6;
    case benchmark::kSecond: return value * 1e9;
    }
    return value;
}

// The console output as usual, plus the fastest per-iteration time of each
// benchmark for the table.
class TTableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run &run : reports) {
            if (run.error_occurred) {
                m_failed = true;
                continue;
            }
            // A benchmark without repetitions reports plain iteration runs. One with repetitions
            // reports aggregates, of which only the "min" added by Register counts; mean, median
            // and the others are passed over.
            const bool single = run.run_type == Run::RT_Iteration;
            if (!single && run.aggregate_name != "min")
                continue;
            // The function name lacks the suffixes that the library adds for iterations, repeats
            // or manual time, so it equals the TBench id that fastest() is asked for.
            const std::string name = run.run_name.function_name;
            const double ns = ToNanoseconds(run.GetAdjustedRealTime(), run.time_unit);
            auto found = m_fastest.find(name);
            if (found == m_fastest.end())
                m_fastest.emplace(name, ns);
            else
                found->second = std::min(found->second, ns);
        }
    }

    bool failed() const { return m_failed; }

    // 0 when the benchmark did not run (filtered out).
    double fastest(const std::string &id) const
    {
        const auto found = m_fastest.find(id);
        return found == m_fastest.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> m_fastest;
    bool m_failed = false;
};

double Min(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Every benchmark runs through here, so that an instruction count (callgrind
// --toggle-collect='*RunMeasured*') takes in exactly one benchmark's body.
[[gnu::noinline]] void RunMeasured(benchmark::State &state,
                                   const std::function<void(benchmark::State &)> &run)
{
    run(state);
}

void Register(const TBench &bench, int repetitions)
{
    benchmark::internal::Benchmark *b = benchmark::RegisterBenchmark(
        bench.id.c_str(), [run = bench.run](benchmark::State &state) { RunMeasured(state, run); });
    b->Unit(benchmark::kMicrosecond);
    if (bench.manualTime)
        b->UseManualTime();
    // A fixed count from the command line overrides the benchmark's own and returns before
    // repetitions are set. With both options given, --iterations wins: --smoke --iterations=3 runs
    // three.
    if (g_iterations > 0 || g_smoke) {
        b->Iterations(g_iterations > 0 ? g_iterations : 1);
        return;
    }
    if (bench.iterations > 0)
        b->Iterations(bench.iterations);
    // The name "min" must stay the one TTableReporter looks for, or the table finds no times. With
    // a single repetition no aggregate is needed, as the plain run is read instead.
    if (repetitions > 1)
        b->Repetitions(repetitions)->ComputeStatistics("min", Min)->ReportAggregatesOnly(true);
}

} // namespace

void AddFloor(TBench floor, std::string description)
{
    Floors().push_back({std::move(floor), std::move(description)});
}

void AddRow(std::string name, TBench figure, std::string floorId, benchtable::TTarget target,
            std::string note)
{
    Rows().push_back({std::move(name), std::move(figure), std::move(floorId), target, std::move(note)});
}

bool Smoke() { return g_smoke; }

int Main(int argc, char **argv)
{
    int repetitions = 5;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        // The harness's own options are kept out of args because the library would reject them as
        // unrecognized. A value that is not a number reads as 0 and is raised to 1.
        if (std::strcmp(argv[i], "--smoke") == 0)
            g_smoke = true;
        else if (std::strncmp(argv[i], "--repetitions=", 14) == 0)
            repetitions = std::max(1, std::atoi(argv[i] + 14));
        else if (std::strncmp(argv[i], "--iterations=", 13) == 0)
            g_iterations = std::max(1, std::atoi(argv[i] + 13));
        else
            args.push_back(argv[i]);
    }
    // Repetitions of figures and floors in a random order rather than each
    // benchmark's in a row, so that a burst of other work on the machine
    // does not land on one side of a comparison only.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program name, ahead of the user's arguments, so that the same flag
    // given by the user is parsed later and wins.
    if (!g_smoke && g_iterations == 0 && repetitions > 1)
        args.insert(args.begin() + 1, interleave);
    bool listing = false;
    for (const char *arg : args)
        listing = listing || std::strncmp(arg, "--benchmark_list_tests", 22) == 0;
    // Counted before the closing null is added, as argc leaves it out too.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    // Each floor runs right before the first figure that uses it, so that
    // the two see the machine in the same state.
    std::vector<bool> floorDone(Floors().size(), false);
    // A floor shared by several rows is registered once, before the first of them, and a floor
    // that no row names is not run at all. This has to follow the option parsing and come before
    // the run.
    for (const TRow &row : Rows()) {
        for (std::size_t i = 0; i < Floors().size(); ++i) {
            if (!floorDone[i] && Floors()[i].bench.id == row.floorId) {
                Register(Floors()[i].bench, repetitions);
                floorDone[i] = true;
            }
        }
        Register(row.bench, repetitions);
    }

    // Initialize takes the flags it knows out of args and lowers count; whatever is left besides
    // the program name ends the run with status 2.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;
    TTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (listing)
        return 0;

    std::printf("\n");
    if (g_smoke || g_iterations > 0)
        std::printf("Fixed iterations, no repetition: the figures below are not measurements.\n\n");
    else
        std::printf("Fastest of %d repetitions in random order, figure and floor alike.\n\n", repetitions);
    benchtable::PrintHeader(stdout);
    for (const TRow &row : Rows()) {
        // 0 here means that the figure was filtered out or reported an error, so its row is left
        // out.
        const double figure = reporter.fastest(row.bench.id);
        if (figure <= 0)
            continue;
        std::string floorName;
        for (const TFloor &floor : Floors())
            if (floor.bench.id == row.floorId)
                floorName = floor.description;
        // Also 0 when the floor itself was filtered out, even though the row names one.
        const double floor = row.floorId.empty() ? 0 : reporter.fastest(row.floorId);
        benchtable::PrintRow(stdout, row.name, figure, floorName, floor, row.target, row.note);
    }
    std::fflush(stdout);
    return reporter.failed() ? 1 : 0;
}

} // namespace bench
