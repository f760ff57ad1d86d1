// Card files as people have them: written by the older program (a letter cut
// at the end of a field, Windows-1252 letters), damaged, short, or holding
// the former text after a shorter one. Looking changes nothing: browsing
// every card, searching, undoing and moving a card there and back leave
// every byte as it was, closing asks nothing and a save writes the file as
// it was. An edit writes its own field alone, with zeros after its text.

#include "drive.h"
#include "messages.h"

#include <QWindow>

#include <cstring>

using namespace cardstore;

namespace {

// A field's bytes written by hand, whatever they are: the length byte, the
// text, then what lies after it up to the capacity.
void PutField(QByteArray &image, int n, int f, const QByteArray &text, const QByteArray &after = QByteArray())
{
    const qsizetype at = qsizetype((n - 1) * CardSize + FieldOffset(f));
    image[at] = char(text.size());
    QByteArray bytes = text + after;
    bytes.resize(FieldCapacity(f), '\0');
    image.replace(at + 1, bytes.size(), bytes);
}

QByteArray Empty() { return QByteArray(qsizetype(TableSize), '\0'); }

// Dupont Jean everywhere else, so that a search has something to find.
void Ordinary(QByteArray &image, int n)
{
    PutField(image, n, cfNom, "Dupont");
    PutField(image, n, cfPrenom, "Jean");
    PutField(image, n, cfTel1, "01 23 45 67 89");
}

QByteArray CutAccent()
{
    QByteArray image = Empty();
    Ordinary(image, 1);
    // 29 letters and the first byte of "é": the older program's cut.
    PutField(image, 2, cfNom, QByteArray(29, 'a') + "\xC3");
    PutField(image, 2, cfPrenom, "Ren\xC3\xA9");
    PutField(image, 3, cfRue, QByteArray(48, 'r') + "\xE2\x82"); // a cut "€"
    Ordinary(image, 500);
    return image;
}

QByteArray Windows1252()
{
    QByteArray image = Empty();
    Ordinary(image, 1);
    PutField(image, 2, cfNom, "Fran\xE7ois");
    PutField(image, 2, cfPrenom, "J\xE9r\xF4me");
    PutField(image, 2, cfVillePays, "Besan\xE7on, France");
    PutField(image, 7, cfNom, "M\xFCller");
    return image;
}

QByteArray AllFF() { return QByteArray(qsizetype(TableSize), char(0xFF)); }

QByteArray Short()
{
    QByteArray image = Empty();
    Ordinary(image, 1);
    PutField(image, 2, cfNom, "Martin");
    PutField(image, 3, cfNom, "Durand");
    return image.left(3 * CardSize + 100);
}

QByteArray Stale()
{
    QByteArray image = Empty();
    Ordinary(image, 1);
    // What a shorter text left of the longer one before it.
    PutField(image, 2, cfNom, "Dupont", "-Martin");
    PutField(image, 2, cfPrenom, "Jean", "nette");
    PutField(image, 2, cfMail1, "jean@exemple.fr", "ance.example.com");
    // An emptied card: every length byte 0, its texts still there.
    QByteArray emptied = Empty();
    Ordinary(emptied, 4);
    PutField(emptied, 4, cfRue, "12 rue Haute");
    for (int f = 1; f <= FieldCount; ++f)
        emptied[qsizetype(3 * CardSize + FieldOffset(f))] = 0;
    image.replace(3 * CardSize, CardSize, emptied.mid(3 * CardSize, CardSize));
    return image;
}

// The bytes of card n, field f in an image: length byte and capacity.
QByteArray FieldArea(const QByteArray &image, int n, int f)
{
    return image.mid(qsizetype((n - 1) * CardSize + FieldOffset(f)), 1 + FieldCapacity(f));
}

} // namespace

class TestRealFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lookingChangesNothing_data();
    void lookingChangesNothing();
    void anEditWritesItsFieldAlone_data();
    void anEditWritesItsFieldAlone();

private:
    void files();
    TWdMain *start(const QByteArray &image);

    std::unique_ptr<TTempCwd> m_cwd;
    std::unique_ptr<TWdMain> m_window;
};

void TestRealFiles::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

void TestRealFiles::cleanup()
{
    m_window.reset();
    m_cwd.reset();
}

void TestRealFiles::files()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("card"); // a card with odd bytes, for the edit
    QTest::newRow("cut é at 30 bytes") << CutAccent() << 2;
    QTest::newRow("Windows-1252 letters") << Windows1252() << 2;
    QTest::newRow("all 0xFF") << AllFF() << 5;
    QTest::newRow("short file") << Short() << 2;
    QTest::newRow("stale bytes after shorter texts") << Stale() << 2;
}

TWdMain *TestRealFiles::start(const QByteArray &image)
{
    m_cwd = std::make_unique<TTempCwd>();
    QFile file(m_cwd->file(QStringLiteral("Pavix.dat")));
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return nullptr;
    file.close();
    // A short file says so once; nothing else is asked.
    TBoxAnswerer boxes({QStringLiteral("OK")});
    StartWindow(m_window);
    const QStringList expected = image.size() < qsizetype(TableSize) ? QStringList{ReadError} : QStringList();
    if (QTest::currentTestFailed() || boxes.texts() != expected)
        return nullptr;
    return m_window.get();
}

void TestRealFiles::lookingChangesNothing_data() { files(); }

void TestRealFiles::lookingChangesNothing()
{
    QFETCH(QByteArray, image);
    TWdMain *w = start(image);
    QVERIFY(w);
    // The table holds the file, and empty cards after a short one.
    QByteArray table = image;
    table.append(Empty().mid(image.size()));
    QCOMPARE(TableBytes(w->table()), table);

    // Every card shown in turn, by the keyboard in the list.
    TListBox *list = List(w);
    ClickLine(list, 0);
    for (int line = 1; line < CardCount; ++line)
        QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(SelectedLine(list), CardCount - 1);
    // Searches that go round the table and show their hits.
    QLineEdit *search = LineEdit(w, "EdRech");
    TypeOver(search, QStringLiteral("dupont"));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(search, Qt::Key_Return);
    // The odd card itself, undone without an edit, moved down and back.
    ClickLine(list, 1);
    Button(w, "SpeedButton10")->click();
    Button(w, "SpeedButton9")->click();
    Button(w, "SpeedButton5")->click();
    QCOMPARE(SelectedLine(list), 1);
    QCOMPARE(TableBytes(w->table()), table);
    QVERIFY(!w->hasUnsavedChanges());

    // Saving without an edit writes the file as it was (a short file whole).
    TBoxAnswerer none;
    MenuItem(w, "MenuItem4")->trigger();
    QCOMPARE(FileBytes(m_cwd->file(QStringLiteral("Pavix.dat"))), table);

    // Closing asks nothing.
    w->windowHandle()->close();
    QVERIFY(!w->isVisible());
    QCOMPARE(none.texts(), QStringList());
}

void TestRealFiles::anEditWritesItsFieldAlone_data() { files(); }

void TestRealFiles::anEditWritesItsFieldAlone()
{
    QFETCH(QByteArray, image);
    QFETCH(int, card);
    TWdMain *w = start(image);
    QVERIFY(w);
    QByteArray table = image;
    table.append(Empty().mid(image.size()));

    // A new first name typed over the old one, then "&Oui" to the question
    // on closing.
    ClickLine(List(w), card - 1);
    TypeOver(FieldEdit(w, cfPrenom), QStringLiteral("Xavier"));
    QVERIFY(w->hasUnsavedChanges());
    TBoxAnswerer answers({QStringLiteral("&Oui")});
    w->windowHandle()->close();
    QCOMPARE(answers.texts(), QStringList{AskSaveBeforeQuit});
    QVERIFY(!w->isVisible());

    // Only that field changed in the file: its new text, zeros after it.
    const QByteArray saved = FileBytes(m_cwd->file(QStringLiteral("Pavix.dat")));
    QCOMPARE(saved.size(), qsizetype(TableSize));
    const QByteArray text("Xavier");
    QByteArray field(1, char(text.size()));
    field += text;
    field.resize(1 + FieldCapacity(cfPrenom), '\0');
    QCOMPARE(FieldArea(saved, card, cfPrenom), field);
    QByteArray others = saved;
    const qsizetype at = qsizetype((card - 1) * CardSize + FieldOffset(cfPrenom));
    others.replace(at, field.size(), table.mid(at, field.size()));
    QCOMPARE(others, table);
}

QTEST_MAIN(TestRealFiles)
#include "test_real_files.moc"
