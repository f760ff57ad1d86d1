// The window's commands on the real TWdMain, started as the program starts
// it, on 999 full cards. Each figure is the command plus the event-loop pass
// that paints its result: what the user waits for. The floor is that pass
// alone repainting the whole window, or, for the search, the 999 passes of
// the event loop that the search must let run between cards. The
// directory's PDF of 999 full cards stands beside the same text drawn line
// after line.

#include "benchdata.h"
#include "harness.h"

#include "cardfinder.h"
#include "datafile.h"
#include "directory.h"
#include "fieldedit.h"
#include "finddialog.h"
#include "labels.h"
#include "listbox.h"
#include "textconv.h"
#include "textfold.h"
#include "trash.h"
#include "trashdialog.h"
#include "wdmain.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <memory>

using namespace cardstore;
using benchmark::State;

namespace {

TWdMain *g_window = nullptr;
std::unique_ptr<TCardTable> g_full;  // 999 full cards
std::unique_ptr<TCardTable> g_other; // 999 other full cards: every line differs

TListBox *List() { return g_window->findChild<TListBox *>(QStringLiteral("ListBox1")); }
QLineEdit *Edit(const char *name) { return g_window->findChild<QLineEdit *>(QString::fromLatin1(name)); }

// The user sees a command's result once the event loop has painted it.
void Paint() { QCoreApplication::processEvents(); }

using Clock = std::chrono::steady_clock;

// The save pauses 500 ms on purpose (QThread::msleep, which sleeps in
// nanosleep). To leave exactly that pause out of its figure, this program's
// nanosleep, which the Qt library calls in place of the C library's, adds up
// the time spent sleeping while g_countSleep is set.
bool g_countSleep = false;
double g_slept = 0; // seconds

// Times what runs between construction and stop(), for manual timing.
class TLap {
public:
    TLap()
        : m_start(Clock::now())
    { }
    double stop() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }

private:
    Clock::time_point m_start;
};

// Puts the given cards into the window and shows card 1 as the current card,
// with the list and the boxes showing them.
void Prepare(const TCardTable &cards, bool lastEmpty)
{
    g_window->table() = cards;
    if (lastEmpty)
        EmptyCard(g_window->table().card(CardCount));
    List()->selectLine(0);
    g_window->RefreshCardList();
    g_window->ShowCard(1);
    Paint();
}

// --- Floors -------------------------------------------------------------------------

void FrameFloor(State &state)
{
    Prepare(*g_full, false);
    for (auto _ : state) {
        g_window->update();
        Paint();
    }
}

void EventLoopFloor(State &state)
{
    Prepare(*g_full, false);
    for (auto _ : state)
        for (int card = 0; card < CardCount; ++card)
            QCoreApplication::processEvents();
}

// The directory's floor: a PDF of the same pages' text, each field of each
// card that is not empty drawn on the next line in the same font, a new page
// when one is full; no sort, no measuring, no columns, no heading.
void DirectoryFloor(State &state)
{
    const QDate date(2026, 12, 14);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            SetDirectoryPage(writer);
            QPainter painter(&writer);
            QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            font.setPointSizeF(9);
            painter.setFont(font);
            const double line = QFontMetricsF(font, &writer).lineSpacing();
            const double height = writer.height();
            double y = line;
            painter.drawText(QPointF(0, y), DirectoryTitle() + QLocale(QLocale::French).toString(date));
            for (const TCard &card : g_full->cards) {
                for (const TCardField f : AllFields) {
                    const std::string_view text = FieldText(card, f);
                    if (text.empty())
                        continue;
                    if ((y += line) > height) {
                        writer.newPage();
                        y = line;
                    }
                    painter.drawText(QPointF(0, y), ToQString(text));
                }
            }
        }
        benchmark::DoNotOptimize(buffer.data().size());
    }
}

// --- Figures -------------------------------------------------------------------------

void Directory(State &state)
{
    const QDate date(2026, 12, 14);
    for (auto _ : state)
        benchmark::DoNotOptimize(DirectoryPdf(*g_full, date).size());
}

// The labels of 999 full cards on Avery L7160, 48 sheets: address blocks,
// the size that fits each, the PDF.
TLabelJob AllLabels()
{
    TLabelJob job;
    for (int n = 1; n <= CardCount; ++n)
        job.cards.push_back(n);
    return job;
}

void Labels(State &state)
{
    const TLabelJob job = AllLabels();
    for (auto _ : state)
        benchmark::DoNotOptimize(LabelsPdf(*g_full, job).size());
}

// The labels' floor: the same lines drawn at the same places, each block at
// the top left of its label in one size, with no block made, nothing
// measured and nothing fitted.
void LabelsFloor(State &state)
{
    const TLabelSheet &sheet = LabelSheets[0];
    std::vector<QStringList> blocks;
    for (int n = 1; n <= CardCount; ++n)
        blocks.push_back(BlockLines(*g_full, n));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setPageLayout(LabelPageLayout(AllLabels()));
            QPainter painter(&writer);
            QFont font = TextLayerFont();
            font.setPointSizeF(SmallestPoints);
            painter.setFont(font);
            const double perMm = writer.logicalDpiX() / 25.4;
            const double line = QFontMetricsF(font, &writer).lineSpacing();
            for (std::size_t i = 0; i < blocks.size(); ++i) {
                const int at = int(i) % sheet.Count();
                if (i > 0 && at == 0)
                    writer.newPage();
                const TRectMm box = sheet.TextBox(at);
                double y = box.top * perMm + line;
                for (const QString &text : blocks[i]) {
                    painter.drawText(QPointF(box.left * perMm, y), text);
                    y += line;
                }
            }
        }
        benchmark::DoNotOptimize(buffer.data().size());
    }
}

void RefreshList(State &state)
{
    Prepare(*g_full, false);
    bool other = false;
    for (auto _ : state) {
        // A line set to the text it has already changes nothing, so every
        // pass brings the other cards: all 999 lines change.
        other = !other;
        g_window->table() = other ? *g_other : *g_full;
        const TLap lap;
        g_window->RefreshCardList();
        Paint();
        state.SetIterationTime(lap.stop());
    }
}

// The insert and the delete undo each other: insert on card 1 with card 999
// empty, then delete the blank card 1, which asks nothing.
void Insert(State &state)
{
    Prepare(*g_full, true);
    for (auto _ : state) {
        const TLap lap;
        g_window->InsertBlankCard();
        Paint();
        state.SetIterationTime(lap.stop());
        g_window->DeleteCurrentCard();
        Paint();
    }
}

void Delete(State &state)
{
    Prepare(*g_full, true);
    for (auto _ : state) {
        g_window->InsertBlankCard();
        Paint();
        const TLap lap;
        g_window->DeleteCurrentCard();
        Paint();
        state.SetIterationTime(lap.stop());
    }
}

void MoveUp(State &state)
{
    Prepare(*g_full, false);
    for (auto _ : state) {
        g_window->MoveCardUp(); // card 1: nothing moves, the list is rewritten
        Paint();
    }
}

void MoveDown(State &state)
{
    Prepare(*g_full, false);
    for (auto _ : state) {
        const TLap lap;
        g_window->MoveCardDown();
        Paint();
        state.SetIterationTime(lap.stop());
        g_window->MoveCardUp();
        Paint();
    }
}

void Show(State &state)
{
    Prepare(*g_full, false);
    int line = 0;
    for (auto _ : state) {
        // A command selects the card before it shows it.
        line = 1 - line;
        List()->selectLine(line);
        const TLap lap;
        g_window->ShowCard(line + 1);
        Paint();
        state.SetIterationTime(lap.stop());
    }
}

void Search(State &state)
{
    Prepare(*g_full, false);
    Edit("EdRech")->setText(QString::fromUtf8(benchdata::MissingNeedle));
    for (auto _ : state) {
        g_window->RunSearch(); // card 1 current: 999 cards, 999 passes
        Paint();
        if (g_window->foundField() != 0)
            state.SkipWithError("the search found the text");
    }
    Edit("EdRech")->clear();
}

void Type(State &state)
{
    Prepare(*g_full, false);
    QLineEdit *nom = Edit("Ed04");
    for (auto _ : state) {
        // A full surname takes no more characters: make room first.
        QTest::keyClick(nom, Qt::Key_Backspace);
        Paint();
        const TLap lap;
        QTest::keyClick(nom, Qt::Key_A);
        Paint();
        state.SetIterationTime(lap.stop());
    }
}

// An import of 999 full cards into an empty table, as one step: its undo
// (redo) and the repaint of the list and the boxes that show it.
void ImportStep()
{
    EmptyAllCards(g_window->table());
    g_window->session().history().Clear();
    List()->selectLine(0);
    g_window->RefreshCardList();
    g_window->ShowCard(1);
    TCardStep step = g_window->session().BeginStep("Lire 999 fiches vCard");
    for (int n = 1; n <= CardCount; ++n)
        step.Put(n, g_full->card(n));
    step.Commit();
    g_window->RefreshCardList();
    Paint();
}

void UndoImport(State &state)
{
    ImportStep();
    for (auto _ : state) {
        const TLap lap;
        g_window->UndoStep();
        Paint();
        state.SetIterationTime(lap.stop());
        g_window->RedoStep();
        Paint();
    }
}

void RedoImport(State &state)
{
    ImportStep();
    for (auto _ : state) {
        g_window->UndoStep();
        Paint();
        const TLap lap;
        g_window->RedoStep();
        Paint();
        state.SetIterationTime(lap.stop());
    }
}

void Save(State &state)
{
    Prepare(*g_full, false);
    // A failed save would wait on a message box: close any box and say so.
    bool boxShown = false;
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            boxShown = true;
            box->close();
        }
    });
    boxCloser.start(50);
    for (auto _ : state) {
        g_slept = 0;
        g_countSleep = true;
        const TLap lap;
        g_window->SaveWithFlash();
        Paint();
        const double total = lap.stop();
        g_countSleep = false;
        state.SetIterationTime(total - g_slept);
    }
    if (boxShown)
        state.SkipWithError("the save showed a message box");
}

// "Trouver une fiche" open over the window on its cards, folded already.
struct TOpenFind {
    TCardFinder finder{FoldForFinding};
    TFindDialog dialog{finder, g_window->table(), g_window};

    TOpenFind()
    {
        dialog.show();
        Paint();
    }
};

// One keystroke in "Trouver une fiche", to its results painted: the last
// letter of text typed (untimed, it is taken back first), `lines` lines
// listed (any number of them when lines is negative).
void FindKeystroke(State &state, const char *text, int lines)
{
    Prepare(*g_full, false);
    TOpenFind find;
    QLineEdit *box = find.dialog.textBox();
    QTest::keyClicks(box, QString::fromLatin1(text));
    Paint();
    if (lines >= 0 && find.dialog.results()->count() != lines)
        state.SkipWithError("another number of results");
    const char last = text[std::strlen(text) - 1];
    for (auto _ : state) {
        QTest::keyClick(box, Qt::Key_Backspace);
        Paint();
        const TLap lap;
        QTest::keyClick(box, last);
        Paint();
        state.SetIterationTime(lap.stop());
    }
}

// No card holds it: one line, "Aucune fiche ne correspond.".
void FindNoHit(State &state) { FindKeystroke(state, "edwige", 1); }

// Every card holds an "e": 999 lines.
void FindEveryCard(State &state) { FindKeystroke(state, "e", CardCount); }

// A number as the user types it, in its international form: each card's
// numbers matched in their three forms (as written, national,
// international); as many lines as cards hold it.
void FindNumber(State &state) { FindKeystroke(state, "+33 6 1", -1); }

// Opening the dialog on cards never folded: all 999 folded with Qt.
void FindFirstOpening(State &state)
{
    Prepare(*g_full, false);
    for (auto _ : state) {
        const TLap lap;
        TOpenFind find;
        state.SetIterationTime(lap.stop());
    }
}

// "Fiches supprimées" on a trash of 100,000 cards (100 runs of 999 full
// cards deleted): from the menu item to the dialog painted with its list,
// the trash read and its lines made. The floor is the store's read of the
// same file alone.
constexpr int TrashCards = 100000;

bool WriteTrash(const std::string &path)
{
    std::vector<TTrashCard> cards;
    std::int64_t when = 1799755200; // 12/01/2027
    for (int i = 0; i < TrashCards; ++i) {
        TTrashCard card;
        card.card = g_full->card(i % CardCount + 1);
        card.number = i % CardCount + 1;
        card.removed = when + i * 60;
        cards.push_back(card);
    }
    return static_cast<bool>(AppendToTrash(path, cards));
}

void TrashRead(State &state)
{
    for (auto _ : state) {
        const TTrashRead trash = ReadTrash(TrashFileName);
        if (trash.cards.size() != TrashCards)
            state.SkipWithError("another number of cards in the trash");
    }
}

void TrashOpening(State &state)
{
    auto *item = g_window->findChild<QAction *>(QStringLiteral("MenuItem22"));
    for (auto _ : state) {
        double seconds = 0;
        int lines = 0;
        const TLap lap;
        // The dialog runs its own event loop: the timer, in it, finds the
        // dialog once it is up, lets it paint, and closes it.
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TTrashDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            Paint();
            seconds = lap.stop();
            lines = dialog->list()->model()->rowCount();
            dialog->reject();
        });
        poll.start();
        item->trigger();
        state.SetIterationTime(seconds);
        if (lines != TrashCards)
            state.SkipWithError("another number of lines in the trash");
    }
}

// Shows the window and waits for its working state: the start-up timer has
// fired, loaded the data file and shown card 1.
bool StartWindow(std::unique_ptr<TWdMain> &window)
{
    window = std::make_unique<TWdMain>();
    window->show();
    auto *timer1 = window->findChild<QTimer *>(QStringLiteral("Timer1"));
    if (!timer1)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (timer1->isActive() && waited.elapsed() < 10000)
        QTest::qWait(10);
    return !timer1->isActive();
}

} // namespace

extern "C" int nanosleep(const timespec *request, timespec *remaining) noexcept
{
    using TNanosleep = int (*)(const timespec *, timespec *);
    static const auto real = reinterpret_cast<TNanosleep>(dlsym(RTLD_NEXT, "nanosleep"));
    if (!g_countSleep)
        return real(request, remaining);
    const TLap lap;
    const int result = real(request, remaining);
    g_slept += lap.stop();
    return result;
}

int main(int argc, char **argv)
{
    // No display is needed: the window paints into memory as it would on
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    g_full = std::make_unique<TCardTable>();
    benchdata::FillFullTable(*g_full);
    g_other = std::make_unique<TCardTable>();
    benchdata::FillFullTable(*g_other, 2024);

    // The window reads and writes its files in the current folder.
    benchdata::TTempFolder folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.path()));
    benchdata::WriteTableFile(*g_full, DataFileName);

    std::unique_ptr<TWdMain> window;
    if (!StartWindow(window)) {
        std::fprintf(stderr, "the window did not reach its working state\n");
        return 1;
    }
    g_window = window.get();

    using bench::AddFloor;
    using bench::AddRow;
    using benchtable::TTarget;
    const TTarget frame{0, 16};

    AddFloor({"Frame_Floor", FrameFloor}, "repaint of the whole window");
    AddRow("RefreshCardList, 999 full cards", {"RefreshCardList", RefreshList, true}, "Frame_Floor", frame,
           "uniform line sizes in the list: a changed line no longer has all 999 texts shaped again");
    AddRow("Insert on card 1", {"InsertBlankCard", Insert, true}, "Frame_Floor", frame,
           "uniform line sizes in the list: a changed line no longer has all 999 texts shaped again; "
           "only what changed in the right panel painted at once");
    AddRow("Delete on card 1 (blank: no question)", {"DeleteCurrentCard", Delete, true}, "Frame_Floor", frame,
           "uniform line sizes in the list: a changed line no longer has all 999 texts shaped again; "
           "only what changed in the right panel painted at once");
    AddRow("Move up on card 1", {"MoveCardUp", MoveUp}, "Frame_Floor", frame,
           "only what changed in the right panel is painted at once (it was all of it, every time)");
    AddRow("Move down on card 1", {"MoveCardDown", MoveDown, true}, "Frame_Floor", frame,
           "uniform line sizes in the list: a changed line no longer has all 999 texts shaped again; "
           "only what changed in the right panel painted at once");
    AddRow("ShowCard", {"ShowCard", Show, true}, "Frame_Floor", frame,
           "uniform line sizes in the list: a changed line no longer has all 999 texts shaped again");
    AddRow("Typing one character into Ed04", {"TypeInEd04", Type, true}, "Frame_Floor", frame,
           "uniform line sizes in the list: a changed line no longer has all 999 texts shaped again");
    AddRow("Undo of an import of 999 full cards", {"UndoImport", UndoImport, true}, "Frame_Floor", frame,
           "a step keeps only the cards it changed; the list's lines rewritten, the card shown");
    AddRow("Redo of an import of 999 full cards", {"RedoImport", RedoImport, true}, "Frame_Floor", frame,
           "a step keeps only the cards it changed; the list's lines rewritten, the card shown");
    AddFloor({"EventLoop999_Floor", EventLoopFloor}, "999 passes of the event loop");
    AddRow("RunSearch, no hit, 999 cards", {"RunSearch_NoHit", Search}, "EventLoop999_Floor", frame,
           "the store's search (see SearchCards); only what changed in the right panel painted at once");
    AddRow("Save, without its 500 ms pause", {"SaveWithFlash", Save, true, 5}, "Frame_Floor", frame,
           "only what changed in the right panel painted at once; the rest is the two flushes to disk");

    AddFloor({"DirectoryPdf_Floor", DirectoryFloor, false, 3},
             "the same text drawn line after line, no layout");
    AddRow("Directory of 999 full cards to PDF", {"DirectoryPdf", Directory, false, 3}, "DirectoryPdf_Floor",
           TTarget{2, 1000}, "—");
    AddFloor({"LabelsPdf_Floor", LabelsFloor, false, 3},
             "the same lines drawn at the same places, no layout");
    AddRow("Labels of 999 full cards to PDF (L7160)", {"LabelsPdf", Labels, false, 3}, "LabelsPdf_Floor",
           TTarget{2, 1000},
           "the widths measured once at the largest size, the size to try worked out from them");
    AddRow("Trouver une fiche: a keystroke, no hit, 999 full cards", {"FindKeystroke_NoHit", FindNoHit, true},
           "Frame_Floor", frame,
           "the cards' folded texts kept while the dialog is open and between openings");
    AddRow("Trouver une fiche: a keystroke listing all 999 cards", {"FindKeystroke_All", FindEveryCard, true},
           "Frame_Floor", frame, "uniform line sizes in the results; the list not painted until it is full");
    AddRow("Trouver une fiche: a keystroke of a number (\"+33 6 1\"), 999 full cards",
           {"FindKeystroke_Number", FindNumber, true}, "Frame_Floor", frame,
           "the numbers' national and international forms kept with the folded texts");
    AddRow("Trouver une fiche: opening it, 999 cards never folded",
           {"FindFirstOpening", FindFirstOpening, true, 5}, "Frame_Floor", TTarget{},
           "once a run: the cards folded with Qt then, each card again only when its bytes changed");

    if (!WriteTrash(TrashFileName)) {
        std::fprintf(stderr, "the trash could not be written\n");
        return 1;
    }
    AddFloor({"TrashRead_Floor", TrashRead, false, 3}, "the store's read of the trash, 100,000 cards");
    AddRow("Fiches supprimées: opening it on 100,000 cards", {"TrashOpening", TrashOpening, true, 3},
           "TrashRead_Floor", TTarget{0, 1000},
           "the list a model of plain lines with uniform sizes; the store reads the trash in 64 KiB pieces");

    const int status = bench::Main(argc, argv);
    g_window = nullptr;
    window.reset();
    QDir::setCurrent(previous);
    return status;
}
