// One of two programs that save one data file at the same time, for the
// race test. Each keeps a counter in the Nom field of its own card and saves
// it again and again through a card session, as a window would; when its
// save answers that the file changed elsewhere, it reads the file again
// (taking the other program's cards) and carries on. Every time it reads the
// file, its own card must hold the last counter it saved: any other value is
// the other program writing over this one's cards without being asked.
// Exit codes: 0 done, 2 usage, 3 a save failed, 4 its card was written over.

#include "cardsession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace cardstore;

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DATA-FILE CARD ROUNDS\n", argv[0]);
        return 2;
    }
    const int card = std::atoi(argv[2]);
    const int rounds = std::atoi(argv[3]);
    if (card < 1 || card > CardCount || rounds < 1)
        return 2;
    TCardSession session(argv[1]);
    session.StartUp();
    if (session.LoadAtStartUp().outcome != slLoaded)
        return 3;
    // Bounded in time too, so that a helper whose test went away stops.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string saved = GetCardField(session.table().card(card), cfNom);
    for (int round = 1; round <= rounds && std::chrono::steady_clock::now() < end;) {
        const std::string mine = "round " + std::to_string(round);
        session.StoreField(card, cfNom, mine);
        switch (session.Save().outcome) {
        case svSaved:
            saved = mine;
            ++round;
            break;
        case svChangedElsewhere:
            if (session.Reload().outcome != slLoaded)
                return 3;
            if (GetCardField(session.table().card(card), cfNom) != saved) {
                std::fprintf(stderr, "card %d holds \"%s\", saved \"%s\"\n", card,
                             GetCardField(session.table().card(card), cfNom).c_str(), saved.c_str());
                return 4;
            }
            break;
        // The other program's save took longer than the wait: try again.
        case svBusy: break;
        case svNotLoaded:
        case svRefused:
        case svNotRead:
        case svFailed: return 3;
        }
    }
    return 0;
}
