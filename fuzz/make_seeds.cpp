// Writes the fuzzer's seeds into a folder: make_seeds FOLDER [--small|--large]
// (all of them by default). fuzz/corpus holds the output of --small.

#include "seeds.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

// Walks the list that Seeds() builds in memory and writes each chosen seed as a binary file under
// its own name, making the folder first and replacing a file already there. A write seen to fail
// ends the run with status 1 and leaves the earlier files in place.
int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FOLDER [--small|--large]\n", argv[0]);
        return 2;
    }
    const bool onlySmall = argc == 3 && std::strcmp(argv[2], "--small") == 0;
    const bool onlyLarge = argc == 3 && std::strcmp(argv[2], "--large") == 0;
    std::filesystem::create_directories(argv[1]);
    int written = 0;
    for (const fuzzseeds::TSeed &seed : fuzzseeds::Seeds()) {
        // With neither flag set both tests are false and every seed is written.
        if ((onlySmall && !seed.small) || (onlyLarge && seed.small))
            continue;
        std::ofstream out(std::filesystem::path(argv[1]) / seed.name, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out.good()) {
            std::fprintf(stderr, "cannot write %s\n", seed.name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d seeds written to %s\n", written, argv[1]);
    return 0;
}
