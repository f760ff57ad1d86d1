// Start-up and memory of the card file against an empty Qt window: the two
// programs are started alternately, each in the same folder holding a data
// file of 999 full cards, and each stops itself at the state it reports (see
// startup_probe.h). Times run from just before the process is made; memory
// is the peak resident size the kernel reports for the finished process.
//
//   bench_startup [--runs=N] [--smoke] PAVIX_PROBE EMPTY_WINDOW [TEXT_WINDOW]
//
// TEXT_WINDOW, when given, is run alternately as well and makes a second,
// informative floor: a window that shows one line of text.
//
// Needs a display (DISPLAY, e.g. Xvfb) or QT_QPA_PLATFORM=offscreen. Prints
// the medians of N runs of each (default 15) as table rows; --smoke runs
// each once and measures nothing. Timing never fails: the exit status says
// only whether the programs ran and reported.

#include "benchdata.h"
#include "datafile.h"
#include "startup_probe.h"
#include "table.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct TRun {
    bool ok = false;
    double shown = 0;     // ns from the start to the window shown
    double working = 0;   // ns from the start to the working state, less the timer's wait
    double peakBytes = 0; // peak resident size
};

// Runs program in folder and reads what it reports; a program that says
// nothing within 30 s is killed and the run fails.
TRun RunOnce(const std::string &program, const std::string &folder)
{
    TRun run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    const long long start = MonotonicNanoseconds();
    const pid_t child = fork();
    if (child < 0)
        return run;
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);

    std::string text;
    const long long deadline = start + 30'000'000'000LL;
    for (;;) {
        const long long left = (deadline - MonotonicNanoseconds()) / 1'000'000;
        if (left <= 0) {
            kill(child, SIGKILL);
            break;
        }
        pollfd wait{out[0], POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            kill(child, SIGKILL);
            break;
        }
        char buffer[512];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);

    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;

    std::istringstream lines(text);
    std::string state;
    while (lines >> state) {
        long long at = 0;
        lines >> at;
        if (state == "shown") {
            run.shown = static_cast<double>(at - start);
            run.ok = true;
        } else if (state == "working") {
            long long wait = 0;
            lines >> wait;
            run.working = static_cast<double>(at - start - wait);
        }
    }
    return run;
}

std::string Spread(std::vector<double> values, bool bytes)
{
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    const auto format = [&](double v) {
        return bytes ? benchtable::FormatBytes(v) : benchtable::FormatNanoseconds(v);
    };
    return format(values.front()) + " / " + format(benchtable::Median(values)) + " / " +
        format(values.back());
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 15;
    bool smoke = false;
    std::vector<std::string> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (char *path = realpath(argv[i], nullptr)) {
            // The programs run in another folder: a relative path would not
            // find them there.
            programs.emplace_back(path);
            std::free(path);
        } else {
            std::fprintf(stderr, "no program at %s\n", argv[i]);
            return 2;
        }
    }
    if (programs.size() != 2 && programs.size() != 3) {
        std::fprintf(stderr, "usage: %s [--runs=N] [--smoke] PAVIX_PROBE EMPTY_WINDOW [TEXT_WINDOW]\n",
                     argv[0]);
        return 2;
    }
    if (smoke)
        runs = 1;
    const std::string &pavix = programs[0];
    const std::string &empty = programs[1];
    const std::string text = programs.size() == 3 ? programs[2] : std::string();

    // The card file starts on 999 full cards, read from its current folder.
    benchdata::TTempFolder folder;
    {
        auto table = std::make_unique<cardstore::TCardTable>();
        benchdata::FillFullTable(*table);
        if (!benchdata::WriteTableFile(*table, folder.file(cardstore::DataFileName))) {
            std::fprintf(stderr, "cannot write the data file\n");
            return 1;
        }
    }

    // One run of each first, not counted: it fills the caches of the file
    // system and of fontconfig, as any earlier start of the desktop would.
    if (!smoke) {
        RunOnce(empty, folder.path());
        RunOnce(pavix, folder.path());
        if (!text.empty())
            RunOnce(text, folder.path());
    }

    std::vector<double> emptyShown, emptyPeak, pavixShown, pavixWorking, pavixPeak, textShown, textPeak;
    for (int i = 0; i < runs; ++i) {
        const TRun e = RunOnce(empty, folder.path());
        const TRun p = RunOnce(pavix, folder.path());
        const TRun t = text.empty() ? TRun{true} : RunOnce(text, folder.path());
        if (!e.ok || !p.ok || !t.ok || p.working <= 0) {
            std::fprintf(stderr, "run %d: a program did not report its state\n", i + 1);
            return 1;
        }
        emptyShown.push_back(e.shown);
        emptyPeak.push_back(e.peakBytes);
        pavixShown.push_back(p.shown);
        pavixWorking.push_back(p.working);
        pavixPeak.push_back(p.peakBytes);
        if (!text.empty()) {
            textShown.push_back(t.shown);
            textPeak.push_back(t.peakBytes);
        }
    }

    std::printf("%d alternate runs of each program; min / median / max:\n", runs);
    std::printf("  empty window, shown:              %s\n", Spread(emptyShown, false).c_str());
    std::printf("  card file, shown:                 %s\n", Spread(pavixShown, false).c_str());
    std::printf("  card file, working (less timer):  %s\n", Spread(pavixWorking, false).c_str());
    std::printf("  empty window, peak resident:      %s\n", Spread(emptyPeak, true).c_str());
    std::printf("  card file, peak resident:         %s\n", Spread(pavixPeak, true).c_str());
    if (!text.empty()) {
        std::printf("  text window, shown:               %s\n", Spread(textShown, false).c_str());
        std::printf("  text window, peak resident:       %s\n", Spread(textPeak, true).c_str());
    }
    std::printf("\n");
    if (smoke)
        std::printf("Smoke run: one run each; the figures below are not measurements.\n\n");
    else
        std::printf("Medians of %d alternate runs.\n\n", runs);

    const double floorShown = benchtable::Median(emptyShown);
    const double floorPeak = benchtable::Median(emptyPeak);
    benchtable::TTarget time{1.2, 0};
    benchtable::TTarget memory{1.2, 0, true};
    benchtable::PrintHeader(stdout);
    benchtable::PrintRow(stdout, "Start-up: process start to the window shown",
                         benchtable::Median(pavixShown), "empty Qt window shown", floorShown, time,
                         "none: out of reach, the floor draws no text (see docs/BENCHMARKS.md)");
    benchtable::PrintRow(stdout, "Start-up: to the working state, less the 800 ms timer",
                         benchtable::Median(pavixWorking), "empty Qt window shown", floorShown, time,
                         "none: out of reach, the floor draws no text (see docs/BENCHMARKS.md)");
    benchtable::PrintRow(stdout, "Peak resident memory at the working state", benchtable::Median(pavixPeak),
                         "empty Qt window", floorPeak, memory,
                         "none: out of reach, the floor draws no text (see docs/BENCHMARKS.md)");
    if (!text.empty()) {
        const benchtable::TTarget none{};
        const double textFloor = benchtable::Median(textShown);
        benchtable::PrintRow(stdout, "Start-up to shown, beside a window with one line of text",
                             benchtable::Median(pavixShown), "Qt window with a label, shown", textFloor, none,
                             "");
        benchtable::PrintRow(stdout, "Start-up to working, beside a window with one line of text",
                             benchtable::Median(pavixWorking), "Qt window with a label, shown", textFloor,
                             none, "");
        benchtable::PrintRow(stdout, "Peak resident memory, beside a window with one line of text",
                             benchtable::Median(pavixPeak), "Qt window with a label",
                             benchtable::Median(textPeak), benchtable::TTarget{0, 0, true}, "");
    }
    return 0;
}
