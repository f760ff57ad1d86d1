// What the Google Benchmark programs share: each figure is registered with
// the floor it is compared with, both run in the same process, and the end
// of the run prints one table row per figure (see table.h).
//
// Options, besides Google Benchmark's own:
//   --smoke            one iteration of everything, no repetition: proves the
//                      benchmarks run, measures nothing (CI).
//   --repetitions=N    repetitions of each benchmark (default 5), run in a
//                      random order across benchmarks; the table shows the
//                      fastest repetition of figure and floor alike.
//   --iterations=N     exactly N iterations of each, no repetition (for
//                      instruction counts: see scripts/bench.sh).
#pragma once

#include "table.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace bench {

struct TBench {
    std::string id; // Google Benchmark's name: letters, digits, '_' and '/'
    std::function<void(benchmark::State &)> run;
    // The benchmark times itself (state.SetIterationTime), e.g. to leave out
    // the step that puts things back between two iterations.
    bool manualTime = false;
    // Fixed number of iterations (for slow ones); 0 lets the minimum time
    // decide.
    benchmark::IterationCount iterations = 0;
};

// A floor, which rows name by its id.
void AddFloor(TBench floor, std::string description);

// A figure, shown in the table under name, compared with floorId (empty:
// none) against target; note says what was changed to meet the target.
void AddRow(std::string name, TBench figure, std::string floorId, benchtable::TTarget target,
            std::string note = {});

// Whether --smoke was given (set by Main before anything runs).
bool Smoke();

// Parses the options, runs what was registered and prints the table.
// Returns 0 unless a benchmark reported an error: timing never fails.
int Main(int argc, char **argv);

} // namespace bench
