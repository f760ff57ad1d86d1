// The search box: which card a search finds, seen from the window, how a hit
// is shown, the keys and the button that start it, emptying the box, and a
// search asked for while another one runs.

#include "windowtest.h"

#include <QSignalSpy>

using namespace cardstore;

namespace {

// A few cards that match nothing searched below.
std::unique_ptr<TCardTable> BaseTable()
{
    // Cards 1, 2 and 7 are the only ones filled; a test adds its own entries on top through
    // TableWith.
    auto table = NewTable();
    table->card(1) = MakeCard({{cfNom, "Un"}, {cfPrenom, "Premier"}});
    table->card(2) = MakeCard({{cfNom, "Deux"}});
    table->card(7) = MakeCard({{cfNom, "Sept"}, {cfRue, "rue Basse"}});
    return table;
}

// "card:field:text" entries put into the base table.
std::unique_ptr<TCardTable> TableWith(const QStringList &entries)
{
    auto table = BaseTable();
    // Entries go in one after another and each sets a single field, so two of them may fill the
    // same card: "3:1:ab" and "3:2:cd" both land on card 3.
    for (const QString &entry : entries) {
        const int card = entry.section(QLatin1Char(':'), 0, 0).toInt();
        const int field = entry.section(QLatin1Char(':'), 1, 1).toInt();
        // The last section runs to the end of the entry, so the text may itself hold colons.
        // "42:9:06 99 88 77" puts "06 99 88 77" into field 9 of card 42.
        SetCardField(table->card(card), TCardField(field), entry.section(QLatin1Char(':'), 2).toStdString());
    }
    return table;
}

// True only when the whole row lies inside the viewport; a row cut by its edge does not count.
// Lines count from 0, cards from 1.
bool LineInView(TListBox *list, int line)
{
    return list->viewport()->rect().contains(list->visualItemRect(list->item(line)));
}

} // namespace

// Drives the search through the window's own box, keys and button, then compares what the window
// shows with a table the test keeps beside it. Each test builds that table with TableWith and
// loads it with reset before typing, so no test relies on the card or text left by another. Qt
// Test runs the private slots and takes the rows of a test from the slot of the same name ending
// in _data.
class TestSearch : public TWindowTest {
    Q_OBJECT

private slots:

    void search_data();
    void search();
    void startedBy_data();
    void startedBy();
    void noHitAfterHit();
    void emptyingTheBox();
    void hitTakesSnapshot();
    void searchDuringSearch_data();
    void searchDuringSearch();

private:
    std::unique_ptr<TCardTable> makeFixture() const override { return BaseTable(); }
};

// Each row gives the table's entries, the card to start from, the text, and the card, field and
// field name expected. Cards and fields count from 1; a row without a hit has 0, 0 and an empty
// name. Values must follow the order and types of the columns, which search() fetches by name.
void TestSearch::search_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("hit"); // 0: none
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("name");

    QTest::newRow("second telephone") << QStringList{"42:9:06 99 88 77"} << 1 << "99 88" << 42 << 9 << "Tel2";
    QTest::newRow("ASCII case ignored")
        << QStringList{"5:6:Rue des Lilas"} << 1 << "LILAS" << 5 << 6 << "Rue";
    // Fields 1 and 6 of card 12 both contain the text; the hit must name field 1.
    QTest::newRow("lowest field wins") << QStringList{"12:1:Pharmacie du Centre", "12:6:Place du Centre"} << 1
                                       << "centre" << 12 << 1 << "Désignation";
    QTest::newRow("last field") << QStringList{"30:13:x@centre.fr"} << 1 << "@CENTRE" << 30 << 13 << "Mail2";
    // Cards 10 and 20 both match in this row and the next two. From 15 the search goes upwards and
    // meets 20 first; from 20 it passes 999 and comes round to 10; from 10 it leaves the current
    // card and finds 20.
    QTest::newRow("after the current card")
        << QStringList{"10:6:zq", "20:6:zq"} << 15 << "zq" << 20 << 6 << "Rue";
    QTest::newRow("wraps after 999") << QStringList{"10:6:zq", "20:6:zq"} << 20 << "zq" << 10 << 6 << "Rue";
    QTest::newRow("moves on from a hit")
        << QStringList{"10:6:zq", "20:6:zq"} << 10 << "zq" << 20 << 6 << "Rue";
    // The current card is not searched again after a full round, so its own match counts as no
    // hit. Card 1 is the exception: the next row expects it to be found from itself.
    QTest::newRow("only the current card") << QStringList{"500:4:zq"} << 500 << "zq" << 0 << 0 << "";
    QTest::newRow("card 1 found from itself") << QStringList{"1:8:zq"} << 1 << "zq" << 1 << 8 << "Tel1";
    QTest::newRow("only card 999, current") << QStringList{"999:11:zq"} << 999 << "zq" << 0 << 0 << "";
    QTest::newRow("card 1 from 999") << QStringList{"1:10:zq"} << 999 << "zq" << 1 << 10 << "Tel3";
    // Empty text matches any field, even a blank one, so the hit is field 1 of the very next card:
    // 8 from 7, and 1 from 999.
    QTest::newRow("empty text, next card") << QStringList{} << 7 << "" << 8 << 1 << "Désignation";
    QTest::newRow("empty text from 999") << QStringList{} << 999 << "" << 1 << 1 << "Désignation";
    // Only ASCII letters are folded. "é" equals itself, but "É" and "é" differ whichever of them
    // is typed, as the next two rows check.
    QTest::newRow("é finds é") << QStringList{"3:7:Café de la gare"} << 1 << "é" << 3 << 7 << "Ville & Pays";
    QTest::newRow("É misses é") << QStringList{"3:7:Café de la gare"} << 1 << "É" << 0 << 0 << "";
    QTest::newRow("é misses É") << QStringList{"3:3:ÉCOLE"} << 1 << "é" << 0 << 0 << "";
    // Joined together the two fields would read "abcd" and contain "bc"; no hit shows that a match
    // cannot span fields.
    QTest::newRow("each field on its own") << QStringList{"3:1:ab", "3:2:cd"} << 1 << "bc" << 0 << 0 << "";
    QTest::newRow("longer than any field") << QStringList{"3:1:" + QString(50, QLatin1Char('a'))} << 1
                                           << QString(51, QLatin1Char('a')) << 0 << 0 << "";
    // L, O and N would match in either case; the accented letter alone makes this a miss.
    QTest::newRow("É in the text misses é") << QStringList{"600:5:Léon"} << 2 << "LÉON" << 0 << 0 << "";
    QTest::newRow("category") << QStringList{"600:3:Ami"} << 2 << "ami" << 600 << 3 << "Catégorie";
}

void TestSearch::search()
{
    QFETCH(QStringList, entries);
    QFETCH(int, current);
    QFETCH(QString, text);
    QFETCH(int, hit);
    QFETCH(int, field);
    QFETCH(QString, name);

    TWdMain *w = window();
    TListBox *list = List(w);
    auto table = TableWith(entries);
    // reset takes a line, counted from 0, so card 15 is passed as 14.
    reset(*table, current - 1);
    TypeOver(LineEdit(w, "EdRech"), text);
    // No answer is prepared: a hit and a miss must both pass without a message box, which the
    // check on texts() confirms.
    TBoxAnswerer answers;
    QTest::keyClick(LineEdit(w, "EdRech"), Qt::Key_Return);

    QCOMPARE(answers.texts(), QStringList());
    QCOMPARE(QApplication::focusWidget(), LineEdit(w, "EdRech"));
    QCOMPARE(CardDifferences(w->table(), *table), QString());
    QCOMPARE(Panel(w, "Panel6")->caption(), name);
    QCOMPARE(RowColourFaults(w, field), QString());
    // After a miss the window must still show the card it started from, so the same checks serve
    // both outcomes.
    const int shown = hit != 0 ? hit : current;
    QCOMPARE(SelectedLine(list), shown - 1);
    QVERIFY(LineInView(list, shown - 1));
    QCOMPARE(LineEdit(w, "Edit1")->text(), QString::number(shown));
    QCOMPARE(BoxTexts(w), CardTexts(table->card(shown)));
    // The undo copy must be that of the card now shown, otherwise undoing after a hit would bring
    // back another card's fields.
    QCOMPARE(Fields(w->undoCard()), Fields(table->card(shown)));
    QCOMPARE(w->foundField(), field);
}

void TestSearch::startedBy_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Recherche button") << "button";
    QTest::newRow("Return") << "Return";
    QTest::newRow("Shift+Return") << "Shift+Return";
    QTest::newRow("keypad Enter") << "Enter";
}

void TestSearch::startedBy()
{
    QFETCH(QString, how);

    TWdMain *w = window();
    QLineEdit *box = LineEdit(w, "EdRech");
    auto table = TableWith({"5:6:Rue des Lilas"});
    reset(*table, 0);
    TypeOver(box, QStringLiteral("lilas"));
    // The spy has to be in place before the key is sent. A line edit normally emits returnPressed
    // for Return and Enter, so a count of 0 shows the key was taken before the box handled it.
    QSignalSpy returnPressed(box, &QLineEdit::returnPressed);

    if (how == QLatin1String("button"))
        QTest::mouseClick(Button(w, "SpeedButton8"), Qt::LeftButton);
    else if (how == QLatin1String("Return"))
        QTest::keyClick(box, Qt::Key_Return);
    else if (how == QLatin1String("Shift+Return"))
        QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    else
        QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);

    QCOMPARE(SelectedLine(List(w)), 4);
    QCOMPARE(Panel(w, "Panel6")->caption(), QStringLiteral("Rue"));
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(returnPressed.size(), 0); // the key went no further
    QCOMPARE(box->text(), QStringLiteral("lilas"));
}

void TestSearch::noHitAfterHit()
{
    TWdMain *w = window();
    auto table = TableWith({"20:12:zq@x"});
    reset(*table, 0);
    TypeOver(LineEdit(w, "EdRech"), QStringLiteral("zq@"));
    Button(w, "SpeedButton8")->click();
    QCOMPARE(SelectedLine(List(w)), 19);
    // Makes sure the row really was marked first; without this the check for no marking after the
    // miss could pass for nothing.
    QCOMPARE(RowColourFaults(w, cfMail1), QString());

    TBoxAnswerer answers;
    TypeOver(LineEdit(w, "EdRech"), QStringLiteral("introuvable"));
    QTest::keyClick(LineEdit(w, "EdRech"), Qt::Key_Return);
    QCOMPARE(answers.texts(), QStringList());
    // The miss clears the field name and the row colour but leaves the selection on card 20, the
    // earlier hit.
    QCOMPARE(SelectedLine(List(w)), 19);
    QCOMPARE(BoxTexts(w), CardTexts(table->card(20)));
    QCOMPARE(Panel(w, "Panel6")->caption(), QString());
    QCOMPARE(RowColourFaults(w), QString());
    QCOMPARE(QApplication::focusWidget(), LineEdit(w, "EdRech"));
}

void TestSearch::emptyingTheBox()
{
    TWdMain *w = window();
    QLineEdit *box = LineEdit(w, "EdRech");
    // Card 9 matches too, so a search set off by mere typing would move the selection away from
    // card 5 and be noticed.
    auto table = TableWith({"5:6:Rue des Lilas", "9:6:Lilas"});
    reset(*table, 0);
    TypeOver(box, QStringLiteral("li"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(SelectedLine(List(w)), 4);

    // Typing alone never searches.
    QTest::keyClicks(box, QStringLiteral("las"));
    QCOMPARE(SelectedLine(List(w)), 4);

    // "lilas" has five letters: four backspaces leave 4, 3, 2 and 1 of them, and the marks of the
    // hit stay each time. Only the fifth, which empties the box, removes them.
    for (int left = 4; left >= 1; --left) {
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(Panel(w, "Panel6")->caption(), QStringLiteral("Rue"));
        QCOMPARE(RowColourFaults(w, cfRue), QString());
    }
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QString());
    QCOMPARE(Panel(w, "Panel6")->caption(), QString());
    QCOMPARE(RowColourFaults(w), QString());
    // Emptying the box is not a search for empty text, which would have gone on to card 6.
    QCOMPARE(SelectedLine(List(w)), 4);
    QCOMPARE(BoxTexts(w), CardTexts(table->card(5)));
}

// Undo after a hit brings back the found card as it was found, and never
// writes the card current before the search into it.
void TestSearch::hitTakesSnapshot()
{
    TWdMain *w = window();
    auto table = TableWith({"5:6:Rue des Lilas"});
    reset(*table, 0);
    // This edit of card 1 is meant to last, so the expected table takes it over before the search
    // leaves the card.
    TypeOver(FieldEdit(w, cfNom), QStringLiteral("Avant"));
    (*table).card(1) = w->table().card(1);

    TypeOver(LineEdit(w, "EdRech"), QStringLiteral("lilas"));
    Button(w, "SpeedButton8")->click();
    TypeOver(FieldEdit(w, cfRue), QStringLiteral("Rue des Roses"));
    Type(FieldEdit(w, cfNom), QStringLiteral("Martin"));

    Button(w, "SpeedButton10")->click();
    // Compares the whole table: card 1 keeps "Avant" and card 5 has both its edits undone. A
    // snapshot still holding card 1 would show up here as a difference in card 5.
    QCOMPARE(CardDifferences(w->table(), *table), QString());
    QCOMPARE(BoxTexts(w), CardTexts(table->card(5)));
    // Card 5 has a street but no name, so once "Martin" is undone its list line is a single space
    // again.
    QCOMPARE(LineText(List(w), 4), QStringLiteral(" "));
    QCOMPARE(RowColourFaults(w, cfRue), QString());
}

// A search asked for between two cards of a running one (Enter pressed
// again, or the button) never runs inside it: it waits until the first one
// has shown its hit, then runs from that card with the text then in the box.
void TestSearch::searchDuringSearch_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");    // the box's text when asked again
    QTest::addColumn<QString>("how");     // "Return" or "button"
    QTest::addColumn<int>("times");       // asked that many times again
    QTest::addColumn<QList<int>>("hits"); // the cards shown, in turn
    QTest::addColumn<int>("field");       // the field of the last hit

    // Card 2 holds only "aa" and card 50 only "bb", so reaching 50 proves that the second search
    // read the box anew.
    QTest::newRow("Return, other text") << QStringList{"2:6:aa", "50:8:bb"} << "aa"
                                        << "bb"
                                        << "Return" << 1 << QList<int>{2, 50} << 8;
    QTest::newRow("button, other text") << QStringList{"2:6:aa", "50:8:bb"} << "aa"
                                        << "bb"
                                        << "button" << 1 << QList<int>{2, 50} << 8;
    // Two requests made during one search are both kept: the first search shows card 2, the
    // waiting ones 5 and then 9.
    QTest::newRow("Return twice, same text") << QStringList{"2:6:aa", "5:6:aa", "9:6:aa"} << "aa"
                                             << "aa"
                                             << "Return" << 2 << QList<int>{2, 5, 9} << 6;
}

void TestSearch::searchDuringSearch()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(QString, how);
    QFETCH(int, times);
    QFETCH(QList<int>, hits);
    QFETCH(int, field);

    TWdMain *w = window();
    QLineEdit *box = LineEdit(w, "EdRech");
    auto table = TableWith(entries);
    reset(*table, 0);
    TypeOver(box, first);

    // What the window shows right after asking again, from inside the first
    // search: still nothing of any hit.
    int lineThen = -1;
    QString nameThen;
    QString coloursThen;
    bool askedAgain = false;
    QList<int> shown;
    // Connected after reset, so that only rows changed by the searches are recorded, as card
    // numbers.
    QObject::connect(List(w), &QListWidget::currentRowChanged, w, [&](int line) { shown << line + 1; });
    // The timer can fire only when events are processed, and the click below starts the search
    // before returning to the test. The requests therefore arrive from inside the running search.
    QTimer::singleShot(0, w, [&] {
        TypeOver(box, then);
        for (int i = 0; i < times; ++i) {
            if (how == QLatin1String("button"))
                QTest::mouseClick(Button(w, "SpeedButton8"), Qt::LeftButton);
            else
                QTest::keyClick(box, Qt::Key_Return);
        }
        askedAgain = true;
        lineThen = SelectedLine(List(w));
        nameThen = Panel(w, "Panel6")->caption();
        coloursThen = RowColourFaults(w);
    });
    Button(w, "SpeedButton8")->click();
    // The slot writes to a local list, so it is disconnected before the checks, any of which may
    // leave the function early.
    QObject::disconnect(List(w), &QListWidget::currentRowChanged, w, nullptr);

    // Without this a timer that never fired would be harder to tell from a search that ignored the
    // requests.
    QVERIFY(askedAgain);
    QCOMPARE(lineThen, 0);
    QCOMPARE(nameThen, QString());
    QCOMPARE(coloursThen, QString());
    // Nothing waits between the click and this check: the first search and those asked for during
    // it must all be done when click() returns. The order of the cards counts too.
    QCOMPARE(shown, hits);
    const int last = hits.last();
    QCOMPARE(SelectedLine(List(w)), last - 1);
    QCOMPARE(BoxTexts(w), CardTexts(table->card(last)));
    QCOMPARE(Fields(w->undoCard()), Fields(table->card(last)));
    // Fields count from 1 and the names from 0, so field 8 is looked up at index 7.
    QCOMPARE(Panel(w, "Panel6")->caption(), QString::fromUtf8(FoundFieldNames[field - 1]));
    QCOMPARE(RowColourFaults(w, field), QString());
    QCOMPARE(w->foundField(), field);
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(box->text(), then);
    QCOMPARE(CardDifferences(w->table(), *table), QString());
}

QTEST_MAIN(TestSearch)
#include "cardsearch.h"
#include "test_search.moc"
