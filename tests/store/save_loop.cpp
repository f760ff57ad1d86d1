// Saves the two tables of saveimages.h over one data file, in turn, until
// it is killed; the crash test kills it at random moments. It begins with
// the table that the file does not hold, so that its first save changes
// the file, and a kill in that save is a kill that matters. It writes one
// byte to its standard output once its first save begins, so that a kill
// never lands before the program is running. Exit code 3: a save failed.
// With "session" after the file, it saves through a card session as a
// window does: the save lock, the comparison, the backup, then the file.

#include "cardsession.h"
#include "datafile.h"
#include "saveimages.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <utility>

int main(int argc, char **argv)
{
    const bool session = argc == 3 && std::strcmp(argv[2], "session") == 0;
    if (argc != 2 && !session) {
        std::fprintf(stderr, "usage: %s DATA-FILE [session]\n", argv[0]);
        return 2;
    }
    auto first = saveimages::Image(0);
    auto second = saveimages::Image(1);
    auto onDisk = std::make_unique<cardstore::TCardTable>();
    if (cardstore::LoadTable(*onDisk, argv[1]).outcome == cardstore::loLoaded &&
        std::memcmp(onDisk->data(), first->data(), cardstore::TableSize) == 0)
        std::swap(first, second);
    if (session) {
        cardstore::TCardSession cards(argv[1]);
        cards.StartUp();
        if (cards.LoadAtStartUp().outcome != cardstore::slLoaded)
            return 3;
        if (write(STDOUT_FILENO, "r", 1) != 1)
            return 2;
        for (int round = 0; round < 100000; ++round) {
            cards.table() = round % 2 == 0 ? *first : *second;
            if (cards.Save().outcome != cardstore::svSaved)
                return 3;
        }
        return 0;
    }
    if (write(STDOUT_FILENO, "r", 1) != 1)
        return 2;
    // Bounded, so that a helper whose test went away stops by itself.
    for (int round = 0; round < 100000; ++round)
        if (!cardstore::SaveTable(*first, argv[1]) || !cardstore::SaveTable(*second, argv[1]))
            return 3;
    return 0;
}
