// One line of the benchmark table, the same for every benchmark program:
// figure, floor, ratio, target, whether it is met, and what was changed to
// meet it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace benchtable {

// The middle of a run's figures (the mean of the two middle ones for an
// even count): one slow run from the machine's other work does not move it.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What a figure must stay within: a ratio to its floor, a time, or both
// (0 = no such limit).
struct TTarget {
    double maxRatio = 0;
    double maxMilliseconds = 0; // for a size (bytes), millions of bytes
    // A figure that is not a time (a memory size): no unit is printed.
    bool bytes = false;
};

inline std::string FormatNanoseconds(double ns)
{
    char text[64];
    if (ns < 1e3)
        std::snprintf(text, sizeof text, "%.0f ns", ns);
    else if (ns < 1e6)
        std::snprintf(text, sizeof text, "%.3g µs", ns / 1e3);
    else if (ns < 1e9)
        std::snprintf(text, sizeof text, "%.3g ms", ns / 1e6);
    else
        std::snprintf(text, sizeof text, "%.3g s", ns / 1e9);
    return text;
}

inline std::string FormatBytes(double bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
    return text;
}

inline std::string TargetText(const TTarget &target)
{
    std::string text;
    char part[64];
    if (target.maxRatio > 0) {
        std::snprintf(part, sizeof part, "≤ %g x floor", target.maxRatio);
        text += part;
    }
    if (target.maxMilliseconds > 0) {
        // For a size, the bound is in millions of bytes.
        std::snprintf(part, sizeof part, "%s< %g %s", text.empty() ? "" : ", ", target.maxMilliseconds,
                      target.bytes ? "MB" : "ms");
        text += part;
    }
    return text.empty() ? "—" : text;
}

inline bool Met(const TTarget &target, double figure, double floor)
{
    const bool ratioMet = target.maxRatio <= 0 || (floor > 0 && figure / floor <= target.maxRatio);
    const bool timeMet = target.maxMilliseconds <= 0 || figure / 1e6 < target.maxMilliseconds;
    return ratioMet && timeMet;
}

inline void PrintHeader(std::FILE *out)
{
    std::fprintf(out, "| Benchmark | Figure | Floor | Ratio | Target | Met | What was changed |\n");
    std::fprintf(out, "|---|---:|---|---:|---|---|---|\n");
}

// figure and floor in nanoseconds (or bytes with target.bytes); floor <= 0
// when there is none.
inline void PrintRow(std::FILE *out, const std::string &name, double figure, const std::string &floorName,
                     double floor, const TTarget &target, const std::string &note)
{
    const auto format = [&](double value) {
        return target.bytes ? FormatBytes(value) : FormatNanoseconds(value);
    };
    std::string floorText = "—";
    std::string ratioText = "—";
    if (floor > 0) {
        floorText = format(floor) + " (" + floorName + ")";
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f", figure / floor);
        ratioText = ratio;
    }
    std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(), format(figure).c_str(),
                 floorText.c_str(), ratioText.c_str(), TargetText(target).c_str(),
                 target.maxRatio <= 0 && target.maxMilliseconds <= 0 ? "—"
                     : Met(target, figure, floor)                    ? "yes"
                                                                     : "**no**",
                 note.empty() ? "—" : note.c_str());
}

} // namespace benchtable
