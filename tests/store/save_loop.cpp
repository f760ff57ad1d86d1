// Saves the two tables of saveimages.h over one data file, in turn, until
// it is killed; the crash test kills it at random moments. It begins with
// the table that the file does not hold, so that its first save changes
// the file, and a kill in that save is a kill that matters. It writes one
// byte to its standard output once its first save begins, so that a kill
// never lands before the program is running. Exit code 3: a save failed.

#include "datafile.h"
#include "saveimages.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <utility>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA-FILE\n", argv[0]);
        return 2;
    }
    auto first = saveimages::Image(0);
    auto second = saveimages::Image(1);
    auto onDisk = std::make_unique<cardstore::TCardTable>();
    if (cardstore::LoadTable(*onDisk, argv[1]).outcome == cardstore::loLoaded &&
        std::memcmp(onDisk->data(), first->data(), cardstore::TableSize) == 0)
        std::swap(first, second);
    if (write(STDOUT_FILENO, "r", 1) != 1)
        return 2;
    // Bounded, so that a helper whose test went away stops by itself.
    for (int round = 0; round < 100000; ++round)
        if (!cardstore::SaveTable(*first, argv[1]) || !cardstore::SaveTable(*second, argv[1]))
            return 3;
    return 0;
}
