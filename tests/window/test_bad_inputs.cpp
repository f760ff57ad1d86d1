// What stands under the names "Pavix.dat" and "Pavix.csv", however odd, and
// what the window must do with it, in one table: start up, show the cards
// that could be read, save, export. Nothing may crash or wait for ever, no
// card that could be read may be lost, and every failure is said with its
// message:
//   " Erreur en lecture du fichier Data."       the load failed;
//   " Erreur en écriture du fichier Data."      a save failed, and every save
//                                               after a load that could not
//                                               open the file;
//   " Erreur en écriture du fichier "Pavix.csv"." the export failed;
// and, under it, why, when the system said. A file that may be read but not
// written shows its cards, and its save says why it fails.
// A folder, a FIFO or a device is no data file: it is never opened (a FIFO
// would make the open wait for a writer). A symbolic link to a file is that
// file, saved into in its own folder, the link kept; a link to nothing names
// the file to create.
//
// The rows about file modes need an ordinary user, since root reads and
// writes any file: as root they are skipped, and CTest runs them again as an
// ordinary user (run_unprivileged.sh).

#include "drive.h"

#include <QFileInfo>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace cardstore;

namespace {

enum TSetup {
    FolderAsData,
    FifoAsData,
    LinkToData,
    LinkToNothing,
    LinkIntoMissingFolder,
    UnreadableData,
    ReadOnlyData,
    ReadOnlyFolder,
    EmptyData,
    OneCardData,
    OneByteShortData,
    OneMegabyteData,
    Lengths255Data,
    InvalidUtf8Data,
    FolderAsCsv,
    FifoAsCsv,
    LinkToCsv,
    ReadOnlyCsv,
};

// Cards with text in several fields, the kind of file a user has.
QByteArray UserImage()
{
    auto table = NewTable();
    for (int n = 1; n <= CardCount; n += 7) {
        SetCardField(table->card(n), cfNom, "Dupont " + std::to_string(n));
        SetCardField(table->card(n), cfPrenom, "Élodie");
        SetCardField(table->card(n), cfTel1, "01 23 45 67 89");
    }
    return TableBytes(*table);
}

// Every length byte 255, the text bytes letters: each field reads as its
// whole capacity.
QByteArray Lengths255Image()
{
    QByteArray bytes(qsizetype(TableSize), 'k');
    for (int n = 1; n <= CardCount; ++n)
        for (int f = 1; f <= FieldCount; ++f)
            bytes[qsizetype((n - 1) * CardSize + FieldOffset(f))] = char(0xFF);
    return bytes;
}

QByteArray InvalidUtf8Image()
{
    auto table = NewTable();
    for (int n = 1; n <= CardCount; n += 3) {
        SetCardField(table->card(n), cfNom, "caf\xE9 \xC3\x28 \xFF\xFE");
        SetCardField(table->card(n), cfRue, std::string(49, 'r') + "\xE2\x82");
        SetCardField(table->card(n), cfMail1, "\xED\xA0\x80@\xC0\xAF");
    }
    return TableBytes(*table);
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What stands under a name, links shown and not followed, and a file's bytes.
QString State(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    if (lstat(name.constData(), &info) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("FIFO");
    return QStringLiteral("file ") + QString::fromLatin1(FileBytes(path).toBase64());
}

// The table as a load of these bytes leaves it: the first bytes from the
// file, the rest of an empty table.
std::unique_ptr<TCardTable> Loaded(const QByteArray &bytes)
{
    auto table = NewTable();
    std::memcpy(table->data(), bytes.constData(),
                std::min<std::size_t>(std::size_t(bytes.size()), TableSize));
    return table;
}

} // namespace

class TestBadInputs : public QObject {
    Q_OBJECT

private slots:
    void badInputs_data();
    void badInputs();
    void cleanup();

private:
    std::unique_ptr<TTempCwd> m_cwd;
    std::unique_ptr<TWdMain> m_window;
};

void TestBadInputs::cleanup()
{
    m_window.reset();
    if (m_cwd)
        chmod(QFile::encodeName(m_cwd->path()).constData(), 0700); // so that it can be removed
    m_cwd.reset();
}

void TestBadInputs::badInputs_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("ordinaryUser");   // file modes, which root ignores
    QTest::addColumn<QStringList>("atStart"); // the messages, "&Oui" to the creation
    QTest::addColumn<QColor>("indicator");    // the "Data" indicator afterwards
    QTest::addColumn<bool>("cardsRead");      // the table holds the file's first bytes
    QTest::addColumn<QStringList>("atSave");
    QTest::addColumn<QString>("savedInto"); // the file that holds the table; "": nothing changed
    QTest::addColumn<QStringList>("atExport");
    QTest::addColumn<QString>("exportedInto"); // the file that holds the export; "": nothing changed
    QTest::addColumn<QStringList>("whys");     // the second lines of the error boxes, in their order

    const QStringList none;
    const QString data = QStringLiteral("Pavix.dat");
    const QString csv = QStringLiteral("Pavix.csv");

    // What stands under the data file's name.
    QTest::newRow("folder-as-data") << int(FolderAsData) << false << QStringList{AskCreate, WriteError} << Red
                                    << false << QStringList{WriteError} << QString()
                                    << QStringList{ExportDone} << csv
                                    << QStringList{WhyNotAFile, WhyNotAFile};
    QTest::newRow("fifo-as-data") << int(FifoAsData) << false << QStringList{AskCreate, WriteError} << Red
                                  << false << QStringList{WriteError} << QString() << QStringList{ExportDone}
                                  << csv << QStringList{WhyNotAFile, WhyNotAFile};
    QTest::newRow("link-to-a-file") << int(LinkToData) << false << none << Ready << true << none
                                    << QStringLiteral("cards/Pavix.dat") << QStringList{ExportDone} << csv
                                    << none;
    QTest::newRow("link-to-nothing") << int(LinkToNothing) << false << QStringList{AskCreate} << Ready
                                     << false << none << QStringLiteral("cards/Pavix.dat")
                                     << QStringList{ExportDone} << csv << none;
    QTest::newRow("link-into-a-missing-folder")
        << int(LinkIntoMissingFolder) << false << QStringList{AskCreate, WriteError} << Red << false
        << QStringList{WriteError} << QString() << QStringList{ExportDone} << csv
        << QStringList{WhyNotAFile, WhyNotAFile};
    QTest::newRow("unreadable-file") << int(UnreadableData) << true << QStringList{ReadError} << Alert
                                     << false << QStringList{WriteError} << QString()
                                     << QStringList{ExportDone} << csv
                                     << QStringList{WhyReadProtected, WhyNotOpened};
    QTest::newRow("read-only-file") << int(ReadOnlyData) << true << none << Ready << true
                                    << QStringList{WriteError} << QString() << QStringList{ExportDone} << csv
                                    << QStringList{WhyWriteProtected};
    // The folder takes no new file, the data file takes writes: the save
    // writes over it in place; the export has no file to write over.
    QTest::newRow("read-only-folder")
        << int(ReadOnlyFolder) << true << none << Ready << true << none << data << QStringList{ExportError}
        << QString() << QStringList{WhyWriteProtected};
    // Its length and its bytes.
    QTest::newRow("0-bytes") << int(EmptyData) << false << QStringList{ReadError} << Red << true << none
                             << data << QStringList{ExportDone} << csv << QStringList{WhyTooShort};
    QTest::newRow("443-bytes") << int(OneCardData) << false << QStringList{ReadError} << Red << true << none
                               << data << QStringList{ExportDone} << csv << QStringList{WhyTooShort};
    QTest::newRow("442556-bytes") << int(OneByteShortData) << false << QStringList{ReadError} << Red << true
                                  << none << data << QStringList{ExportDone} << csv
                                  << QStringList{WhyTooShort};
    QTest::newRow("1-MB") << int(OneMegabyteData) << false << none << Ready << true << none << data
                          << QStringList{ExportDone} << csv << none;
    QTest::newRow("all-length-bytes-255") << int(Lengths255Data) << false << none << Ready << true << none
                                          << data << QStringList{ExportDone} << csv << none;
    QTest::newRow("invalid-utf8") << int(InvalidUtf8Data) << false << none << Ready << true << none << data
                                  << QStringList{ExportDone} << csv << none;
    // What stands under the export's name.
    QTest::newRow("folder-as-csv") << int(FolderAsCsv) << false << none << Ready << true << none << data
                                   << QStringList{ExportError} << QString() << QStringList{WhyNotAFile};
    QTest::newRow("fifo-as-csv") << int(FifoAsCsv) << false << none << Ready << true << none << data
                                 << QStringList{ExportError} << QString() << QStringList{WhyNotAFile};
    QTest::newRow("link-to-a-csv") << int(LinkToCsv) << false << none << Ready << true << none << data
                                   << QStringList{ExportDone} << QStringLiteral("cards/Pavix.csv") << none;
    QTest::newRow("read-only-csv") << int(ReadOnlyCsv) << true << none << Ready << true << none << data
                                   << QStringList{ExportError} << QString() << QStringList{WhyWriteProtected};
}

void TestBadInputs::badInputs()
{
    QFETCH(int, setup);
    QFETCH(bool, ordinaryUser);
    QFETCH(QStringList, atStart);
    QFETCH(QColor, indicator);
    QFETCH(bool, cardsRead);
    QFETCH(QStringList, atSave);
    QFETCH(QString, savedInto);
    QFETCH(QStringList, atExport);
    QFETCH(QString, exportedInto);
    QFETCH(QStringList, whys);
    if (ordinaryUser && geteuid() == 0)
        QSKIP("root ignores file modes; this row runs again as an ordinary user");

    m_cwd = std::make_unique<TTempCwd>();
    const QString data = m_cwd->file(QStringLiteral("Pavix.dat"));
    const QString csv = m_cwd->file(QStringLiteral("Pavix.csv"));
    QVERIFY(QDir(m_cwd->path()).mkdir(QStringLiteral("cards")));

    QByteArray image = UserImage();
    switch (TSetup(setup)) {
    case FolderAsData: QVERIFY(QDir(m_cwd->path()).mkdir(QStringLiteral("Pavix.dat"))); break;
    case FifoAsData: QCOMPARE(mkfifo(QFile::encodeName(data).constData(), 0644), 0); break;
    case LinkToData:
        QVERIFY(Write(m_cwd->file(QStringLiteral("cards/Pavix.dat")), image));
        QVERIFY(QFile::link(QStringLiteral("cards/Pavix.dat"), data));
        break;
    case LinkToNothing: QVERIFY(QFile::link(QStringLiteral("cards/Pavix.dat"), data)); break;
    case LinkIntoMissingFolder: QVERIFY(QFile::link(QStringLiteral("missing/Pavix.dat"), data)); break;
    case UnreadableData:
        QVERIFY(Write(data, image));
        QCOMPARE(chmod(QFile::encodeName(data).constData(), 0), 0);
        break;
    case ReadOnlyData:
        QVERIFY(Write(data, image));
        QCOMPARE(chmod(QFile::encodeName(data).constData(), 0444), 0);
        break;
    case ReadOnlyFolder:
        QVERIFY(Write(data, image));
        QCOMPARE(chmod(QFile::encodeName(m_cwd->path()).constData(), 0555), 0);
        break;
    case EmptyData: image.clear(); break;
    case OneCardData: image = image.left(CardSize); break;
    case OneByteShortData: image.chop(1); break;
    case OneMegabyteData: image += QByteArray(1024 * 1024 - image.size(), 'j'); break;
    case Lengths255Data: image = Lengths255Image(); break;
    case InvalidUtf8Data: image = InvalidUtf8Image(); break;
    case FolderAsCsv: QVERIFY(QDir(m_cwd->path()).mkdir(QStringLiteral("Pavix.csv"))); break;
    case FifoAsCsv: QCOMPARE(mkfifo(QFile::encodeName(csv).constData(), 0644), 0); break;
    case LinkToCsv:
        QVERIFY(Write(m_cwd->file(QStringLiteral("cards/Pavix.csv")), "former export"));
        QVERIFY(QFile::link(QStringLiteral("cards/Pavix.csv"), csv));
        break;
    case ReadOnlyCsv:
        QVERIFY(Write(csv, "former export"));
        QCOMPARE(chmod(QFile::encodeName(csv).constData(), 0444), 0);
        break;
    }
    if (setup >= EmptyData)
        QVERIFY(Write(data, image));
    const QString dataBefore = State(data);
    const QString csvBefore = State(csv);

    // Start-up: "&Oui" to the offer to create the file, OK to the rest.
    TBoxAnswerer answerer({QStringLiteral("&Oui")});
    StartWindow(m_window);
    QVERIFY(!QTest::currentTestFailed());
    TWdMain *w = m_window.get();
    QCOMPARE(answerer.texts(), atStart);
    QCOMPARE(Panel(w, "Panel3")->color(), indicator);

    // No card that could be read is lost: every card is in the table as in
    // the file, byte for byte; card 1, shown, keeps its bytes, and its boxes
    // show them as they can (bytes that are not UTF-8 as replacements).
    const auto expected = cardsRead ? Loaded(image) : NewTable();
    for (int f = 1; f <= FieldCount; ++f)
        QCOMPARE(FieldEdit(w, f)->text(), QString::fromUtf8(FieldBytes(w->table().card(1), f)));
    QCOMPARE(CardDifferences(w->table(), *expected), QString());
    QCOMPARE(TableBytes(w->table()), TableBytes(*expected));
    QCOMPARE(State(data), dataBefore);

    // A change, then the save from the menu (the button may be greyed).
    ClickLine(List(w), 1);
    QTest::keyClick(FieldEdit(w, cfNom), Qt::Key_End);
    Type(FieldEdit(w, cfNom), QStringLiteral(" sauvé"));
    qsizetype shown = answerer.texts().size();
    MenuItem(w, "MenuItem4")->trigger();
    QCOMPARE(answerer.texts().mid(shown), atSave);
    if (savedInto.isEmpty()) {
        QCOMPARE(State(data), dataBefore);
    } else {
        QCOMPARE(FileBytes(m_cwd->file(savedInto)), TableBytes(w->table()));
        if (savedInto != QLatin1String("Pavix.dat"))
            QCOMPARE(State(data), dataBefore); // the link stays
    }

    shown = answerer.texts().size();
    MenuItem(w, "MenuItem8")->trigger();
    QCOMPARE(answerer.texts().mid(shown), atExport);
    if (exportedInto.isEmpty()) {
        QCOMPARE(State(csv), csvBefore);
    } else {
        const std::string text = CsvText(w->table());
        QCOMPARE(FileBytes(m_cwd->file(exportedInto)), QByteArray(text.data(), qsizetype(text.size())));
        if (exportedInto != QLatin1String("Pavix.csv"))
            QCOMPARE(State(csv), csvBefore);
    }

    // Each error box said why, where the system told.
    QStringList said = answerer.informativeTexts();
    said.removeAll(QString());
    QCOMPARE(said, whys);

    // Nothing was left beside the files.
    QStringList entries =
        QDir(m_cwd->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.removeAll(QStringLiteral("Pavix.dat"));
    entries.removeAll(QStringLiteral("Pavix.csv"));
    entries.removeAll(QStringLiteral("cards"));
    entries.removeAll(QStringLiteral(".Pavix.dat.lock")); // the lock the open window holds
    entries.removeAll(QStringLiteral("Pavix.bak"));       // what the save replaced, or was about to
    QCOMPARE(entries, QStringList());
}

QTEST_MAIN(TestBadInputs)
#include "export.h"
#include "test_bad_inputs.moc"
