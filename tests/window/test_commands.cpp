// The card commands: clear, insert, delete, move up and down, and the save
// with its flash of the right panel.

#include "windowtest.h"

#include <cerrno>

using namespace cardstore;

namespace {

// The fixture's card n; 0 stands for an empty card.
TCard Numbered(int n)
{
    if (n == 0)
        return TCard();
    const std::string number = std::to_string(n);
    TCard card;
    SetCardField(card, cfDesignation, "Fiche " + number);
    SetCardField(card, cfNom, "Nom" + number);
    SetCardField(card, cfPrenom, "P" + number);
    SetCardField(card, cfTel1, "0" + number);
    SetCardField(card, cfMail2, "id" + number + "@x");
    return card;
}

QString NumberedLine(int n) { return n == 0 ? QStringLiteral(" ") : QStringLiteral("Nom%1 P%1").arg(n); }

// Cards 1 to 7 and 998 used; card 999 too when asked.
std::unique_ptr<TCardTable> Fixture(bool lastUsed)
{
    auto table = NewTable();
    for (int n : {1, 2, 3, 4, 5, 6, 7, 998})
        table->card(n) = Numbered(n);
    if (lastUsed)
        table->card(999) = Numbered(999);
    return table;
}

// Where each card of the table came from: cards 1..9 and 996..999 are given,
// every other card must be empty.
QList<int> Origins(const QList<int> &head, const QList<int> &tail)
{
    QList<int> origins(CardCount + 1, 0);
    for (int i = 0; i < head.size(); ++i)
        origins[1 + i] = head[i];
    for (int i = 0; i < tail.size(); ++i)
        origins[CardCount - int(tail.size()) + 1 + i] = tail[i];
    return origins;
}

// The command buttons, by their captions and hints.
const char *const Effacer = "SpeedButton2";
const char *const Inserrer = "SpeedButton3";
const char *const Supprimer = "SpeedButton4";
const char *const Monter = "SpeedButton5";
const char *const Descendre = "SpeedButton9";

// One row of the command table, its columns set by name. Cards are named by
// the fixture card they hold, 0 for an empty one. What a row leaves unset:
// card 999 empty, no question, and the cards where the fixture has them.
struct TCommandRow {
    TCommandRow(const char *rowName, const char *clicked)
        : name(rowName)
        , button(clicked)
    { }

    const char *name;
    const char *button;
    int card = 0;
    bool lastUsed = false;
    QStringList questions;
    QList<int> head = {1, 2, 3, 4, 5, 6, 7, 0, 0};
    QList<int> tail = {0, 0, 998, 0};
    int line = -1;
    int shown = -1;
    int snapshot = -1;

    // Card n is made current (through a search hit) before the click.
    TCommandRow &onCard(int n)
    {
        card = n;
        return *this;
    }
    TCommandRow &withCard999Used()
    {
        lastUsed = true;
        return *this;
    }
    // The question the click asks, answered "Oui".
    TCommandRow &asks(const QString &question)
    {
        questions << question;
        return *this;
    }
    // Afterwards, what cards 1 to 9 hold.
    TCommandRow &firstCards(const QList<int> &cards)
    {
        head = cards;
        return *this;
    }
    // Afterwards, what cards 996 to 999 hold.
    TCommandRow &lastCards(const QList<int> &cards)
    {
        tail = cards;
        return *this;
    }
    // Afterwards, the selected list line (from 0).
    TCommandRow &selectsLine(int selected)
    {
        line = selected;
        return *this;
    }
    // Afterwards, the card the boxes show.
    TCommandRow &shows(int n)
    {
        shown = n;
        return *this;
    }
    // Afterwards, the card "Annuler les modifications" brings back.
    TCommandRow &snapshotOf(int n)
    {
        snapshot = n;
        return *this;
    }
};

// Records the colour a panel had each time it was painted.
class TPaintLog : public QObject {
public:
    explicit TPaintLog(TPanel *panel)
        : m_panel(panel)
    {
        panel->installEventFilter(this);
    }
    QList<QColor> colours;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_panel && event->type() == QEvent::Paint)
            colours << m_panel->color();
        return false;
    }

private:
    TPanel *m_panel;
};

} // namespace

class TestCommands : public TWindowTest {
    Q_OBJECT

private slots:
    void cleanup();

    void command_data();
    void command();
    void insertRefused_data();
    void insertRefused();
    void declined_data();
    void declined();
    void clearThenUndo();
    void save_data();
    void save();
    void saveFails();

private:
    std::unique_ptr<TCardTable> makeFixture() const override { return Fixture(false); }

    // Makes card `card` current through a search hit, so that a row is
    // highlighted and the snapshot is of that card.
    bool selectWithHighlight(const TCardTable &table, int card);
};

void TestCommands::cleanup() { platform::SetFaultHook({}); }

bool TestCommands::selectWithHighlight(const TCardTable &table, int card)
{
    TWdMain *w = window();
    const int before = card == 1 ? CardCount - 1 : card - 2;
    reset(table, before);
    // An empty search text hits the designation of the next card.
    Button(w, "SpeedButton8")->click();
    return SelectedLine(List(w)) == card - 1 && RowColourFaults(w, cfDesignation).isEmpty() &&
        Fields(w->undoCard()) == Fields(table.card(card));
}

void TestCommands::command_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("card");
    QTest::addColumn<bool>("lastUsed");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QList<int>>("head"); // origins of cards 1..9
    QTest::addColumn<QList<int>>("tail"); // origins of cards 996..999
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("shown");    // origin of the card in the boxes
    QTest::addColumn<int>("snapshot"); // origin of the snapshot

    const TCommandRow rows[] = {
        TCommandRow{"insert at 1", Inserrer}
            .onCard(1)
            .firstCards({0, 1, 2, 3, 4, 5, 6, 7, 0})
            .lastCards({0, 0, 0, 998})
            .selectsLine(0)
            .shows(0)
            .snapshotOf(0),
        TCommandRow{"insert at 5", Inserrer}
            .onCard(5)
            .firstCards({1, 2, 3, 4, 0, 5, 6, 7, 0})
            .lastCards({0, 0, 0, 998})
            .selectsLine(4)
            .shows(0)
            .snapshotOf(0),
        TCommandRow{"insert at 999", Inserrer}.onCard(999).selectsLine(998).shows(0).snapshotOf(0),

        TCommandRow{"delete 1", Supprimer}
            .onCard(1)
            .asks(AskDelete)
            .firstCards({2, 3, 4, 5, 6, 7, 0, 0, 0})
            .lastCards({0, 998, 0, 0})
            .selectsLine(0)
            .shows(2)
            .snapshotOf(2),
        TCommandRow{"delete 5", Supprimer}
            .onCard(5)
            .asks(AskDelete)
            .firstCards({1, 2, 3, 4, 6, 7, 0, 0, 0})
            .lastCards({0, 998, 0, 0})
            .selectsLine(4)
            .shows(6)
            .snapshotOf(6),
        TCommandRow{"delete 999", Supprimer}
            .onCard(999)
            .withCard999Used()
            .asks(AskDelete)
            .selectsLine(998)
            .shows(0)
            .snapshotOf(0),
        TCommandRow{"delete empty 8 without a question", Supprimer}
            .onCard(8)
            .lastCards({0, 998, 0, 0})
            .selectsLine(7)
            .shows(0)
            .snapshotOf(0),

        TCommandRow{"up from 1", Monter}.onCard(1).selectsLine(0).shows(1).snapshotOf(1),
        TCommandRow{"up from 5", Monter}
            .onCard(5)
            .firstCards({1, 2, 3, 5, 4, 6, 7, 0, 0})
            .selectsLine(3)
            .shows(5)
            .snapshotOf(5),
        TCommandRow{"up from 999", Monter}
            .onCard(999)
            .withCard999Used()
            .lastCards({0, 0, 999, 998})
            .selectsLine(997)
            .shows(999)
            .snapshotOf(999),
        TCommandRow{"down from 1", Descendre}
            .onCard(1)
            .firstCards({2, 1, 3, 4, 5, 6, 7, 0, 0})
            .selectsLine(1)
            .shows(1)
            .snapshotOf(1),
        TCommandRow{"down from 5", Descendre}
            .onCard(5)
            .firstCards({1, 2, 3, 4, 6, 5, 7, 0, 0})
            .selectsLine(5)
            .shows(5)
            .snapshotOf(5),
        TCommandRow{"down from 999", Descendre}
            .onCard(999)
            .withCard999Used()
            .lastCards({0, 0, 998, 999})
            .selectsLine(998)
            .shows(999)
            .snapshotOf(999),
    };
    for (const TCommandRow &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.button) << r.card << r.lastUsed << r.questions
                              << r.head << r.tail << r.line << r.shown << r.snapshot;
}

void TestCommands::command()
{
    QFETCH(QString, button);
    QFETCH(int, card);
    QFETCH(bool, lastUsed);
    QFETCH(QStringList, boxes);
    QFETCH(QList<int>, head);
    QFETCH(QList<int>, tail);
    QFETCH(int, line);
    QFETCH(int, shown);
    QFETCH(int, snapshot);

    TWdMain *w = window();
    TListBox *list = List(w);
    QVERIFY(selectWithHighlight(*Fixture(lastUsed), card));

    TBoxAnswerer answers(QStringList(boxes.size(), QStringLiteral("&Oui")));
    Button(w, qPrintable(button))->click();
    QCOMPARE(answers.texts(), boxes);

    const QList<int> origins = Origins(head, tail);
    auto expected = NewTable();
    for (int n = 1; n <= CardCount; ++n)
        expected->card(n) = Numbered(origins[n]);
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
    for (int n = 1; n <= CardCount; ++n) {
        if (LineText(list, n - 1) != NumberedLine(origins[n]))
            QFAIL(qPrintable(QStringLiteral("line %1 reads \"%2\"").arg(n - 1).arg(LineText(list, n - 1))));
    }

    QCOMPARE(SelectedLine(list), line);
    QCOMPARE(LineEdit(w, "Edit1")->text(), QString::number(line + 1));
    QCOMPARE(BoxTexts(w), CardTexts(Numbered(shown)));
    QCOMPARE(Fields(w->undoCard()), Fields(Numbered(snapshot)));
    QCOMPARE(RowColourFaults(w), QString());

    // The boxes write into the card now current, and only into it.
    Type(FieldEdit(w, cfDesignation), QStringLiteral("+"));
    SetCardField(expected->card(line + 1), cfDesignation,
                 GetCardField(expected->card(line + 1), cfDesignation) + "+");
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
}

void TestCommands::insertRefused_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("surname") << int(cfNom) << QByteArray("Zorro");
    QTest::newRow("one blank in the street") << int(cfRue) << QByteArray(" ");
}

void TestCommands::insertRefused()
{
    QFETCH(int, field);
    QFETCH(QByteArray, text);

    TWdMain *w = window();
    auto fixture = Fixture(false);
    SetCardField(fixture->card(999), TCardField(field), text.toStdString());
    QVERIFY(selectWithHighlight(*fixture, 5));
    const QStringList lines = [list = List(w)] {
        QStringList all;
        for (int i = 0; i < list->count(); ++i)
            all << LineText(list, i);
        return all;
    }();

    TBoxAnswerer answers;
    Button(w, "SpeedButton3")->click();
    QCOMPARE(answers.texts(), QStringList{LastLineNotEmpty});
    QCOMPARE(answers.buttons().value(0), QStringList{"OK"});
    QCOMPARE(CardDifferences(w->table(), *fixture), QString());
    QCOMPARE(SelectedLine(List(w)), 4);
    QCOMPARE(BoxTexts(w), CardTexts(Numbered(5)));
    QCOMPARE(RowColourFaults(w, cfDesignation), QString());
    QCOMPARE(Fields(w->undoCard()), Fields(Numbered(5)));
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(LineText(List(w), i), lines[i]);
}

void TestCommands::declined_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");

    for (const char *answer : {"&Non", "&Ignorer", "<Escape>"}) {
        QTest::addRow("clear, %s", answer) << Effacer << AskClear << answer;
        QTest::addRow("delete, %s", answer) << Supprimer << AskDelete << answer;
    }
}

void TestCommands::declined()
{
    QFETCH(QString, button);
    QFETCH(QString, question);
    QFETCH(QString, answer);

    TWdMain *w = window();
    auto fixture = Fixture(false);
    QVERIFY(selectWithHighlight(*fixture, 5));

    TBoxAnswerer answers({answer});
    Button(w, qPrintable(button))->click();
    QCOMPARE(answers.texts(), QStringList{question});
    QStringList buttons = answers.buttons().value(0);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"&Ignorer", "&Non", "&Oui"}));

    QCOMPARE(CardDifferences(w->table(), *fixture), QString());
    QCOMPARE(SelectedLine(List(w)), 4);
    QCOMPARE(BoxTexts(w), CardTexts(Numbered(5)));
    QCOMPARE(LineText(List(w), 4), NumberedLine(5));
    QCOMPARE(RowColourFaults(w, cfDesignation), QString());
}

void TestCommands::clearThenUndo()
{
    TWdMain *w = window();
    TListBox *list = List(w);
    auto fixture = Fixture(false);
    QVERIFY(selectWithHighlight(*fixture, 5));

    TBoxAnswerer answers({"&Oui"});
    Button(w, "SpeedButton2")->click();
    QCOMPARE(answers.texts(), QStringList{AskClear});
    QCOMPARE(RowColourFaults(w), QString());
    QCOMPARE(BoxTexts(w), CardTexts(TCard()));
    QVERIFY(IsCardEmpty(w->table().card(5)));
    QCOMPARE(LineText(list, 4), QStringLiteral(" "));
    QCOMPARE(SelectedLine(list), 4);

    Button(w, "SpeedButton10")->click();
    QCOMPARE(CardDifferences(w->table(), *fixture), QString());
    QCOMPARE(BoxTexts(w), CardTexts(Numbered(5)));
    QCOMPARE(LineText(list, 4), NumberedLine(5));
    QCOMPARE(answers.texts().size(), 1);
}

void TestCommands::save_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("save button") << false;
    QTest::newRow("menu") << true;
}

void TestCommands::save()
{
    QFETCH(bool, fromMenu);

    TWdMain *w = window();
    QVERIFY(selectWithHighlight(*Fixture(false), 5));
    TypeOver(FieldEdit(w, cfRue), QStringLiteral("Avant"));

    // The right panel, seen from inside the file work of the save: its
    // colour, and the colour it was last painted in. The save first reads
    // the file as the load does, to compare it with what the window last
    // read or wrote: before the flash, which only the write itself gets.
    TPaintLog painted(Panel(w, "Panel2"));
    QList<QColor> during;
    QList<QColor> paintedDuring;
    QList<QColor> whileChecking;
    platform::SetFaultHook([&, w](platform::TFileStep step) {
        if (step == platform::TFileStep::OpenRead || step == platform::TFileStep::Read) {
            whileChecking << Panel(w, "Panel2")->color();
            return 0;
        }
        during << Panel(w, "Panel2")->color();
        paintedDuring << painted.colours.value(painted.colours.size() - 1);
        return 0;
    });
    TBoxAnswerer answers;
    if (fromMenu)
        MenuItem(w, "MenuItem4")->trigger();
    else
        Button(w, "SpeedButton1")->click();
    platform::SetFaultHook({});

    QVERIFY(!during.isEmpty());
    QCOMPARE(whileChecking, (QList<QColor>{RightPanel, RightPanel}));
    QCOMPARE(during, QList<QColor>(during.size(), Alert));
    QCOMPARE(paintedDuring, QList<QColor>(during.size(), Alert));
    QCOMPARE(Panel(w, "Panel2")->color(), RightPanel);
    QCOMPARE(RowColourFaults(w), QString());
    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), TableBytes(w->table()));
    QCOMPARE(FieldBytes(w->table().card(5), cfRue), QByteArray("Avant"));

    // The save took a snapshot: undo goes back to the saved card.
    TypeOver(FieldEdit(w, cfRue), QStringLiteral("Après"));
    Button(w, "SpeedButton10")->click();
    QCOMPARE(FieldEdit(w, cfRue)->text(), QStringLiteral("Avant"));
    QCOMPARE(FieldBytes(w->table().card(5), cfRue), QByteArray("Avant"));
}

void TestCommands::saveFails()
{
    TWdMain *w = window();
    QVERIFY(selectWithHighlight(*Fixture(false), 5));
    const QByteArray before = FileBytes(QStringLiteral("Pavix.dat"));
    TypeOver(FieldEdit(w, cfRue), QStringLiteral("Perdu"));

    bool refused = false;
    platform::SetFaultHook([&refused](platform::TFileStep step) {
        if (step != platform::TFileStep::Write)
            return 0;
        refused = true;
        return ENOSPC;
    });
    QColor panelAtBox;
    TBoxAnswerer answers({"OK"}, [&](QMessageBox *) { panelAtBox = Panel(w, "Panel2")->color(); });
    Button(w, "SpeedButton1")->click();

    QVERIFY(refused);
    QCOMPARE(answers.texts(), QStringList{WriteError});
    QCOMPARE(panelAtBox, RightPanel); // the flash is over when the box opens
    QCOMPARE(FileBytes(QStringLiteral("Pavix.dat")), before);
    QCOMPARE(FieldBytes(w->table().card(5), cfRue), QByteArray("Perdu"));
}

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
