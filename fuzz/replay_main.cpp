// Runs the fuzz target on given inputs, for builds without libFuzzer:
//   fuzz_replay FILE|FOLDER...   each file, or each file of each folder
//   fuzz_replay --large          the large seeds of seeds.h, made in memory
// A failed check aborts, as under the fuzzer.

#include "seeds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Turns the command line into inputs for the fuzz target: each argument yields seeds from memory
// or the contents of files, and Run hands them over one at a time. Arguments are taken in order
// within one process, so what the target keeps in static storage lasts from one input to the next.
// The exit status is 0 once something ran, 1 when nothing did, and 2 for a missing argument or an
// unknown path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

void Run(const std::string &name, const std::string &bytes)
{
    std::printf("%s (%zu bytes)\n", name.c_str(), bytes.size());
    // Flushed before the call, since a failed check aborts and buffered output, the name of this
    // input included, could be lost.
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER... | --large\n", argv[0]);
        return 2;
    }
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        if (std::strcmp(argv[i], "--large") == 0) {
            for (const fuzzseeds::TSeed &seed : fuzzseeds::Seeds()) {
                if (!seed.small) {
                    Run(seed.name, seed.bytes);
                    ++runs;
                }
            }
        } else if (std::filesystem::is_directory(arg)) {
            std::vector<std::filesystem::path> files;
            for (const auto &entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            // The directory iterator promises no order; sorting keeps runs repeatable.
            std::sort(files.begin(), files.end());
            for (const auto &file : files) {
                Run(file.string(), ReadFile(file));
                ++runs;
            }
        } else if (std::filesystem::is_regular_file(arg)) {
            Run(arg.string(), ReadFile(arg));
            ++runs;
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    std::printf("%d inputs ran\n", runs);
    // An empty folder runs nothing, and that must not count as a pass.
    return runs > 0 ? 0 : 1;
}
