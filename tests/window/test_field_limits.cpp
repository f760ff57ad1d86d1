// What a box takes from the user: a field box takes only what its card's
// field keeps, counted in UTF-8 bytes and cut between characters, by every
// way text comes in (keys, paste by keyboard or menu, a drop, an input
// method); what is pasted or dropped into a field box or the search box is
// made one line. In the window: every box shows what its card keeps, and
// "Es" leaves a number alone when its grouped form would not fit.

#include "windowtest.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QSignalSpy>

using namespace cardstore;

namespace {

const QString Euro = QStringLiteral("\u20AC");               // three bytes
const QString Emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, two UTF-16 units
const QString EAcute = QStringLiteral("\u00E9");             // two bytes

QString Times(const QString &text, int n) { return text.repeated(n); }

// Types text one character at a time, a surrogate pair as one key event,
// as a keyboard or a compose key delivers it.
void TypeCharacters(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        if (character.at(0).unicode() < 128) {
            QTest::keyClick(widget, char(character.at(0).unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, character, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, character, Qt::NoModifier);
        }
    }
}

// Brings text into a box the way `how` names: "type", "paste" (Ctrl+V),
// "menu" (the context menu's paste), "drop" (at the end of the text) or
// "input method" (a committed composition).
void Bring(QLineEdit *edit, const QString &how, const QString &text)
{
    if (how == QLatin1String("type")) {
        TypeCharacters(edit, text);
    } else if (how == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else if (how == QLatin1String("menu")) {
        QGuiApplication::clipboard()->setText(text);
        edit->paste();
    } else if (how == QLatin1String("drop")) {
        // A drop reaches only a shown box that a drag has entered.
        QMimeData data;
        data.setText(text);
        const QPoint end(edit->width() - 2, edit->height() / 2);
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &enter);
        QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &drop);
        if (!drop.isAccepted())
            qWarning("the drop was not taken");
    } else if (how == QLatin1String("input method")) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(edit, &commit);
    } else {
        qFatal("no way to bring text named %s", qPrintable(how));
    }
}

} // namespace

class TestFieldLimits : public TWindowTest {
    Q_OBJECT

private slots:
    void fieldBox_data();
    void fieldBox();
    void refusedEditChangesNothing();

    void everyBoxShowsWhatItsCardKeeps_data();
    void everyBoxShowsWhatItsCardKeeps();
    void searchBoxPasteIsOneLine();
    void groupPhone_data();
    void groupPhone();

private:
    std::unique_ptr<TCardTable> makeFixture() const override
    {
        auto table = NewTable();
        table->card(1) = MakeCard({{cfNom, "Dupont"}, {cfPrenom, "Jean"}});
        return table;
    }
};

void TestFieldLimits::fieldBox_data()
{
    QTest::addColumn<int>("limit"); // bytes; 0 = none, as in the search box
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<int>("selectFrom"); // -1: cursor at the end
    QTest::addColumn<int>("selectLength");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("brought");
    QTest::addColumn<QString>("expected");

    // Every kind of character, typed and pasted at and past each capacity.
    const struct {
        const char *name;
        QString character;
        int bytes;
    } kinds[] = {{"ASCII", QStringLiteral("a"), 1}, {"é", EAcute, 2}, {"€", Euro, 3}, {"emoji", Emoji, 4}};
    for (const int limit : {20, 30, 50}) {
        for (const auto &kind : kinds) {
            const int fit = limit / kind.bytes;
            for (const char *how : {"type", "paste"}) {
                QTest::addRow("%s %s up to %d bytes", how, kind.name, limit)
                    << limit << QString() << -1 << 0 << how << Times(kind.character, fit)
                    << Times(kind.character, fit);
                QTest::addRow("%s %s past %d bytes", how, kind.name, limit)
                    << limit << QString() << -1 << 0 << how << Times(kind.character, fit + 2)
                    << Times(kind.character, fit);
            }
        }
    }
    // Odd room left for two-byte letters: the letter that does not fit is
    // refused, a shorter one after it still goes in; a paste keeps only the
    // longest start that fits.
    const QString a14 = QLatin1Char('a') + Times(EAcute, 14);
    QTest::newRow("type a, 15 é and b into 30 bytes")
        << 30 << QString() << -1 << 0 << "type" << a14 + EAcute + QLatin1Char('b') << a14 + QLatin1Char('b');
    QTest::newRow("paste a, 15 é and b into 30 bytes")
        << 30 << QString() << -1 << 0 << "paste" << a14 + EAcute + QLatin1Char('b') << a14;
    QTest::newRow("€ into the last two bytes") << 20 << Times(QStringLiteral("1"), 18) << -1 << 0 << "type"
                                               << Euro << Times(QStringLiteral("1"), 18);
    QTest::newRow("emoji into the last three bytes")
        << 20 << Times(QStringLiteral("1"), 17) << -1 << 0 << "paste" << Emoji + QLatin1Char('x')
        << Times(QStringLiteral("1"), 17);
    QTest::newRow("paste into the middle")
        << 20 << QStringLiteral("0123456789012345") << 5 << 0 << "paste" << Times(EAcute, 3)
        << QStringLiteral("01234") + Times(EAcute, 2) + QStringLiteral("56789012345");
    QTest::newRow("paste over a selection frees its bytes")
        << 20 << Times(EAcute, 10) << 0 << 2 << "paste" << Euro + Euro + QLatin1Char('x')
        << Euro + Times(EAcute, 8);

    // Letters made of several characters (a letter and its combining accent,
    // an emoji sequence joined by U+200D, a flag) are kept whole or left out
    // whole at each capacity, never cut between their characters.
    const struct {
        const char *name;
        QString cluster;
        int bytes;
    } clusters[] = {
        {"e + U+0301", QStringLiteral("e\u0301"), 3},
        {"e + two accents", QStringLiteral("e\u0301\u0323"), 5},
        {"woman technologist", QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), 11},
        {"flag", QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"), 8},
    };
    for (const int limit : {20, 30, 50}) {
        for (const auto &c : clusters) {
            const int fit = limit / c.bytes;
            for (const char *how : {"paste", "input method"}) {
                QTest::addRow("%s %s up to %d bytes", how, c.name, limit)
                    << limit << QString() << -1 << 0 << how << Times(c.cluster, fit) << Times(c.cluster, fit);
                QTest::addRow("%s %s past %d bytes", how, c.name, limit)
                    << limit << QString() << -1 << 0 << how << Times(c.cluster, fit + 1) + QLatin1Char('z')
                    << Times(c.cluster, fit);
                // One byte short of the whole letter: none of it goes in.
                QTest::addRow("%s %s one byte short at %d bytes", how, c.name, limit)
                    << limit << Times(QStringLiteral("1"), limit - c.bytes + 1) << -1 << 0 << how << c.cluster
                    << Times(QStringLiteral("1"), limit - c.bytes + 1);
            }
        }
    }

    // Each way in: the same cleaning and the same limit.
    for (const char *how : {"paste", "menu", "drop", "input method"}) {
        QTest::addRow("%s cut at a character", how)
            << 5 << QStringLiteral("a") << -1 << 0 << how << Times(Euro, 3) << QStringLiteral("a") + Euro;
        QTest::addRow("%s made one line", how) << 50 << QStringLiteral("a") << -1 << 0 << how
                                               << QStringLiteral("x\r\ny\tz") << QStringLiteral("ax yz");
    }

    // Line breaks become one blank each; other control characters go, and
    // only then does the limit apply.
    const QString pasted = QStringLiteral("Ligne un\r\nLigne deux\tX");
    QTest::newRow("CR LF, tab") << 50 << QString() << -1 << 0 << "paste" << pasted
                                << QStringLiteral("Ligne un Ligne deuxX");
    QTest::newRow("CR") << 50 << QString() << -1 << 0 << "paste" << QStringLiteral("a\rb")
                        << QStringLiteral("a b");
    QTest::newRow("LF") << 50 << QString() << -1 << 0 << "paste" << QStringLiteral("a\nb")
                        << QStringLiteral("a b");
    QTest::newRow("LF CR is two breaks")
        << 50 << QString() << -1 << 0 << "paste" << QStringLiteral("a\n\rb") << QStringLiteral("a  b");
    QTest::newRow("CR CR LF is two breaks")
        << 50 << QString() << -1 << 0 << "paste" << QStringLiteral("a\r\r\nb") << QStringLiteral("a  b");
    QTest::newRow("trailing line break")
        << 50 << QString() << -1 << 0 << "paste" << QStringLiteral("Dupont\r\n") << QStringLiteral("Dupont ");
    QTest::newRow("other control characters") << 50 << QString() << -1 << 0 << "paste"
                                              << QStringLiteral("a\x01"
                                                                "b\x1b"
                                                                "c\x7f"
                                                                "d\x1f"
                                                                "e\x0b"
                                                                "f")
                                              << QStringLiteral("abcdef");
    QTest::newRow("only control characters") << 50 << QStringLiteral("abc") << -1 << 0 << "paste"
                                             << QStringLiteral("\t\x01") << QStringLiteral("abc");
    QTest::newRow("only control characters over a selection")
        << 50 << QStringLiteral("abc") << 1 << 1 << "paste" << QStringLiteral("\t") << QStringLiteral("ac");
    QTest::newRow("cleaned, then cut")
        << 5 << QString() << -1 << 0 << "paste" << QStringLiteral("ab\r\ncdef") << QStringLiteral("ab cd");
    QTest::newRow("dropped characters take no room")
        << 4 << QString() << -1 << 0 << "paste" << QStringLiteral("\t\ta\tb\tc\td") << QStringLiteral("abcd");
    QTest::newRow("no limit, cleaned")
        << 0 << QString() << -1 << 0 << "paste" << Times(QStringLiteral("mot\r\n"), 40)
        << Times(QStringLiteral("mot "), 40);

    // Texts the program assigns stay whole and as they are.
    const QString assigned = QStringLiteral("a\nb ") + Times(EAcute, 30);
    QTest::newRow("assigned text kept whole") << 20 << assigned << -1 << 0 << "type" << QString() << assigned;
    QTest::newRow("nothing typed into an over-long text")
        << 20 << assigned << -1 << 0 << "type" << QStringLiteral("x") << assigned;
    QTest::newRow("nothing pasted into an over-long text")
        << 20 << assigned << 0 << 0 << "paste" << QStringLiteral("x") << assigned;
}

void TestFieldLimits::fieldBox()
{
    QFETCH(int, limit);
    QFETCH(QString, assigned);
    QFETCH(int, selectFrom);
    QFETCH(int, selectLength);
    QFETCH(QString, how);
    QFETCH(QString, brought);
    QFETCH(QString, expected);

    TFieldEdit edit;
    edit.setByteLimit(limit);
    edit.resize(600, 27);
    edit.show();
    edit.assignText(assigned);
    QCOMPARE(edit.text(), assigned);
    if (selectFrom >= 0)
        edit.setSelection(selectFrom, selectLength);
    else
        edit.end(false);

    Bring(&edit, how, brought);
    QCOMPARE(edit.text(), expected);
    if (limit > 0 && expected != assigned)
        QVERIFY(edit.text().toUtf8().size() <= limit);
}

// A keystroke or a paste of which nothing fits leaves the box as it was:
// no change signal, the selection still there.
void TestFieldLimits::refusedEditChangesNothing()
{
    TFieldEdit edit;
    edit.setByteLimit(20);
    const QString full = Times(QStringLiteral("a"), 18) + EAcute;
    edit.assignText(full);
    QSignalSpy changes(&edit, &QLineEdit::textChanged);

    edit.end(false);
    TypeCharacters(&edit, EAcute);
    edit.setSelection(0, 1);
    TypeCharacters(&edit, Euro);
    QCOMPARE(edit.text(), full);
    QCOMPARE(edit.selectedText(), QStringLiteral("a"));
    Bring(&edit, QStringLiteral("paste"), Emoji);
    QCOMPARE(edit.text(), full);
    QCOMPARE(edit.selectedText(), QStringLiteral("a"));
    QCOMPARE(changes.size(), 0);

    // What fits still goes in, over the selection.
    TypeCharacters(&edit, QStringLiteral("b"));
    QCOMPARE(edit.text(), QStringLiteral("b") + full.mid(1));
    QCOMPARE(changes.size(), 1);
}

void TestFieldLimits::everyBoxShowsWhatItsCardKeeps_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("brought");

    const QString mixed = Times(QStringLiteral("a") + EAcute + Euro + Emoji, 6); // 60 bytes
    for (int f = 1; f <= FieldCount; ++f) {
        QTest::addRow("Ed%02d typed", f) << f << "type" << Times(EAcute, 30);
        QTest::addRow("Ed%02d pasted", f) << f << "paste" << mixed;
        QTest::addRow("Ed%02d lines pasted", f) << f << "paste" << Times(QStringLiteral("1\r\n"), 30);
    }
}

void TestFieldLimits::everyBoxShowsWhatItsCardKeeps()
{
    QFETCH(int, field);
    QFETCH(QString, how);
    QFETCH(QString, brought);

    TWdMain *w = window();
    reset(fixture(), 2);
    TFieldEdit *box = FieldEdit(w, field);
    box->setFocus();
    Bring(box, how, brought);

    const QByteArray kept = FieldBytes(w->table().card(3), field);
    QCOMPARE(kept, box->text().toUtf8());
    QVERIFY(kept.size() <= FieldCapacity(field));
    QVERIFY(kept.size() > FieldCapacity(field) - 4); // filled up to the last character that fits
    QVERIFY(!kept.contains('\r') && !kept.contains('\n'));

    // Shown again from the card: the same text.
    const QString shown = box->text();
    ClickLine(List(w), 2);
    QCOMPARE(box->text(), shown);
}

void TestFieldLimits::searchBoxPasteIsOneLine()
{
    TWdMain *w = window();
    reset(fixture(), 0);
    QLineEdit *search = LineEdit(w, "EdRech");
    const QString pasted = Times(QStringLiteral("Jean\r\n"), 20) + QStringLiteral("\tDupont\x01");
    for (const char *how : {"paste", "drop"}) {
        search->clear();
        Bring(search, QString::fromLatin1(how), pasted);
        QCOMPARE(search->text(), Times(QStringLiteral("Jean "), 20) + QStringLiteral("Dupont"));
    }
    // What is typed is not limited.
    search->clear();
    TypeCharacters(search, Times(EAcute, 60));
    QCOMPARE(search->text(), Times(EAcute, 60));
}

void TestFieldLimits::groupPhone_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("inBox"); // what the box took of it
    QTest::addColumn<QString>("shown"); // after "Es"

    QTest::newRow("grouped in exactly 20 bytes") << "01234567890123"
                                                 << "01234567890123"
                                                 << "01 23 45 67 89 01 23";
    QTest::newRow("one digit more (22 bytes): left as typed") << "012345678901234"
                                                              << "012345678901234"
                                                              << "012345678901234";
    QTest::newRow("with a word: left as typed") << "0033123456789poste12"
                                                << "0033123456789poste12"
                                                << "0033123456789poste12";
    QTest::newRow("21 digits: the box takes 20, left as typed") << "012345678901234567891"
                                                                << "01234567890123456789"
                                                                << "01234567890123456789";
    QTest::newRow("already grouped in 20 bytes") << "01 23 45 67 89 01 23"
                                                 << "01 23 45 67 89 01 23"
                                                 << "01 23 45 67 89 01 23";
}

void TestFieldLimits::groupPhone()
{
    QFETCH(QString, typed);
    QFETCH(QString, inBox);
    QFETCH(QString, shown);

    TWdMain *w = window();
    const char *const buttons[] = {"SpeedButton11", "SpeedButton12", "SpeedButton13", "SpeedButton14"};
    for (int f = cfTel1; f <= cfTel4; ++f) {
        reset(fixture(), 0);
        TFieldEdit *box = FieldEdit(w, f);
        TypeOver(box, typed);
        QCOMPARE(box->text(), inBox);
        QSignalSpy changes(box, &QLineEdit::textChanged);

        Button(w, buttons[f - cfTel1])->click();
        QCOMPARE(box->text(), shown);
        QCOMPARE(FieldBytes(w->table().card(1), f), shown.toUtf8());
        QCOMPARE(changes.size(), shown == inBox ? 0 : 1);
    }
}

QTEST_MAIN(TestFieldLimits)
#include "test_field_limits.moc"
