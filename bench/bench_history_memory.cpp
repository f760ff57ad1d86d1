// The memory the history keeps: a step of 999 full cards (a whole import),
// and 1,000 card commands of each kind on 999 full cards, as the history
// counts it and as the heap grows (glibc's mallinfo2), beside the limits
// the history must stay under (1 MB and 10 MB).
//   bench_history_memory [--smoke]   (--smoke: 100 commands instead of 1,000)

#include "benchdata.h"
#include "cardsession.h"
#include "datafile.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <string>

using namespace cardstore;

namespace {

// Bytes in malloc blocks in use at the call, so the difference of two calls is net growth: what a
// command allocates and frees again drops out.
std::size_t Heap() { return mallinfo2().uordblks; }

// The verdict rests on the heap's growth; the history's own count is printed beside it and decides
// nothing. Growth equal to the limit still passes.
void Report(const char *what, std::size_t counted, std::size_t grown, std::size_t limit)
{
    std::printf("%-40s %8zu KiB counted %8zu KiB heap  (limit %zu KiB)%s\n", what, counted / 1024,
                grown / 1024, limit / 1024, grown <= limit ? "" : "  OVER");
}

} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const int commands = smoke ? 100 : 1000;
    benchdata::TTempFolder folder;
    const std::string data = folder.path() + "/" + DataFileName;

    TCardTable full;
    benchdata::FillFullTable(full);

    {
        TCardSession session(data);
        session.StartUp();
        session.LoadAtStartUp();
        // Read once the session has loaded, so that its own start-up memory stays out of the
        // growth.
        const std::size_t before = Heap();
        TCardStep step = session.BeginStep("Lire 999 fiches vCard");
        for (int n = 1; n <= CardCount; ++n)
            step.Put(n, full.card(n));
        step.Commit();
        Report("an import of 999 full cards", session.history().bytes(), Heap() - before, 1 << 20);
    }

    const struct {
        const char *what;
        std::function<void(TCardSession &, int)> command;
    } kinds[] = {
        {"1,000 typings (each its own field)",
         [](TCardSession &s, int i) {
             // 900 and 13 share no factor, so no card and field pair comes twice in 1,000
             // commands: i = 0 types in field 1 of card 1, i = 900 in its field 4.
             s.StoreField(1 + i % 900, TCardField(1 + i % 13), "texte " + std::to_string(i));
         }},
        {"1,000 deletes", [](TCardSession &s, int i) { s.DeleteCard(1 + i % 500); }},
        {"1,000 inserts and deletes",
         [](TCardSession &s, int i) {
             // The table starts full, so a delete precedes each insert.
             if (i % 2 == 0)
                 s.DeleteCard(1 + i % 500);
             else
                 s.InsertBlankCard(1 + i % 500);
         }},
        {"1,000 moves", [](TCardSession &s, int i) { s.MoveCardDown(1 + i % 998); }},
        {"1,000 clears and pastes",
         [](TCardSession &s, int i) {
             if (i % 2 == 0) {
                 // The source is seven cards further on and still full: i = 0 copies card 8, which
                 // is cleared only at i = 7.
                 s.CopyCard(1 + (i + 7) % 999);
                 s.PasteInto(1 + i % 999);
             } else {
                 s.ClearCard(1 + i % 999);
             }
         }},
    };
    for (const auto &kind : kinds) {
        // Rewritten for each kind, so that every new session loads the same 999 full cards.
        benchdata::WriteTableFile(full, data);
        TCardSession session(data);
        session.StartUp();
        session.LoadAtStartUp();
        const std::size_t before = Heap();
        for (int i = 0; i < commands; ++i)
            kind.command(session, i);
        Report(kind.what, session.history().bytes(), Heap() - before, 10 << 20);
    }
    return 0;
}
