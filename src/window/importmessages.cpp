/*
 * Covers what the user sees of an import, from choosing the file to the closing message.
 * WindowImportOptions hands the reader its callbacks: the byte-fitting rule, the progress box, and
 * the question asked when there are too few empty cards. When the read is over,
 * ImportOutcomeMessage turns the report into a box, or into nothing when the user already made the
 * decision. The longer texts are put together from the counts and card lists of the report, with
 * French agreement chosen for each.
 */
#include "importmessages.h"

#include "dialogs.h"
#include "faultwords.h"
#include "fieldedit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>

using namespace cardstore;

namespace {

// The fields as their rows name them, and whether the name is feminine
// ("Rue trop longue", "Nom trop long").
struct TFieldWords {
    const char *name;
    // NoteLine uses this for both agreements of its sentence: "trop longue" or "trop long", and
    // "mise" or "mis".
    bool feminine;
};
// Indexed by FieldIndex, so the rows must stay in that order or a note names the wrong field.
// Should FieldCount grow past the rows given here, the extra ones would silently get a null name.
const TFieldWords FieldWords[FieldCount] = {
    {"Désignation", true},  {"Commentaire", false}, {"Catégorie", true},    {"Nom", false},
    {"Prénom", false},      {"Rue", true},          {"Ville & Pays", true}, {"Téléphone 1", false},
    {"Téléphone 2", false}, {"Téléphone 3", false}, {"Téléphone 4", false}, {"Mail 1", false},
    {"Mail 2", false},
};

// A message box grows with its lines: past this many field lines, the rest
// are counted on one line.
constexpr std::size_t ShownNotes = 20;

// "1 fiche", "12 fiches"
QString CardCountText(int count)
{
    // French keeps the singular for zero: "0 fiche".
    return QString::fromUtf8(count == 1 || count == 0 ? "%1 fiche" : "%1 fiches").arg(count);
}

const char *const ReadError = " Erreur en lecture du fichier « %1 ».";
const char *const BrokenOff = "Le fichier s'arrête au milieu d'une fiche.";

struct TImportFileWords {
    const char *chooserTitle;
    const char *chooserName;
    const char *filter;
    const char *holdsNone; // why a file gave no contact
};

TImportFileWords WordsOf(TImportFile file)
{
    switch (file) {
    case TImportFile::VCard:
        return {"Lire un fichier vCard", "vCardChooser", "Fiches vCard (*.vcf *.vcard)",
                "Le fichier ne contient aucune fiche vCard."};
    case TImportFile::Csv:
        return {"Lire un fichier CSV", "csvChooser", "Tableaux CSV (*.csv *.txt)",
                "Le fichier ne contient aucune ligne à lire."};
    }
    return {"", "", "", ""};
}

TBoxText ReadErrorBox(const QString &fileName, const QString &why)
{
    return {QString::fromUtf8(ReadError).arg(fileName), why};
}

} // namespace

QString ChooseImportFile(QWidget *parent, TImportFile file)
{
    const TImportFileWords words = WordsOf(file);
    // Qt's own chooser, in French like the rest of the window, whatever the
    // desktop offers.
    QFileDialog chooser(parent, QString::fromUtf8(words.chooserTitle), QDir::currentPath());
    chooser.setObjectName(QString::fromUtf8(words.chooserName));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setNameFilters({QString::fromUtf8(words.filter), QString::fromUtf8("Tous les fichiers (*)")});
    // An empty string tells the caller that no file was chosen.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return QString();
    return chooser.selectedFiles().constFirst();
}

// No value means there is no box to show; that differs from a box whose second line is empty.
std::optional<TBoxText> ImportOutcomeMessage(TImportFile file, const TImportReport &report,
                                             const QString &fileName, int lookAlikes)
{
    switch (report.outcome) {
    case imRead: return TBoxText{ImportMessage(report, fileName, lookAlikes), {}};
    // With no empty card, AskReadFirst returns false without asking, so this message is the only
    // word the user gets. With at least one, the user has already seen the counts in the question.
    case imTooFew:
        // The question was asked and answered "Annuler": nothing more to say.
        if (report.emptyCards == 0)
            return TBoxText{TooFewMessage(report), {}};
        return std::nullopt;
    case imCancelled: return std::nullopt;
    case imNotRead: return ReadErrorBox(fileName, WhyNotRead(report.fault));
    case imNoContacts: return ReadErrorBox(fileName, QString::fromUtf8(WordsOf(file).holdsNone));
    case imBrokenOff: return ReadErrorBox(fileName, QString::fromUtf8(BrokenOff));
    }
    return std::nullopt;
}

std::optional<TBoxText> CsvViewMessage(const TCsvFileView &view, const QString &fileName)
{
    // The fault is tested before the row count, so a file that could not be read is not reported
    // as one without lines.
    if (view.fault != ffNone)
        return ReadErrorBox(fileName, WhyNotRead(view.fault));
    if (view.rows <= 0)
        return ReadErrorBox(fileName, QString::fromUtf8(WordsOf(TImportFile::Csv).holdsNone));
    return std::nullopt;
}

// For card 12, a Rue of 80 characters and fnMovedToComment, the line reads "Fiche 12 : Rue trop
// longue (80 caractères), mise dans Commentaire."
QString NoteLine(const TFieldNote &note)
{
    const TFieldWords &words = FieldWords[FieldIndex(note.field)];
    QString what;
    switch (note.kind) {
    case fnMovedToComment:
        what = QString::fromUtf8(words.feminine ? "mise dans Commentaire" : "mis dans Commentaire");
        break;
    case fnLeftOut: what = QString::fromUtf8(words.feminine ? "laissée de côté" : "laissé de côté"); break;
    case fnCut:
        what =
            QString::fromUtf8(words.feminine ? "coupée à la taille du champ" : "coupé à la taille du champ");
        break;
    }
    return QString::fromUtf8("  Fiche %1 : %2 %3 (%4 caractères), %5.   ")
        .arg(note.card)
        .arg(QString::fromUtf8(words.name), QString::fromUtf8(words.feminine ? "trop longue" : "trop long"))
        .arg(note.characters)
        .arg(what);
}

// Expects ascending numbers without repeats, since a run grows only while each number is one more
// than the last. {3, 4, 5, 9, 12, 13} gives "fiches 3 à 5, 9, 12 et 13". An empty list would give
// the bare word "fiches ", so the callers in ImportMessage check for that first.
QString CardRanges(const std::vector<int> &cards)
{
    // Runs of following numbers; a long list gives its first items and how
    // many cards more.
    constexpr int ShownItems = 20;
    QStringList items;
    std::size_t shownCards = 0;
    for (std::size_t i = 0; i < cards.size() && items.size() < ShownItems;) {
        std::size_t end = i + 1;
        while (end < cards.size() && cards[end] == cards[end - 1] + 1)
            ++end;
        // Two neighbours are listed singly; "12 à 13" would save nothing. Only three or more
        // become a range.
        if (end - i >= 3) {
            items << QString::fromUtf8("%1 à %2").arg(cards[i]).arg(cards[end - 1]);
            shownCards += end - i;
            i = end;
        } else {
            items << QString::number(cards[i]);
            ++shownCards;
            ++i;
        }
    }
    QString list = QString::fromUtf8(cards.size() == 1 ? "fiche " : "fiches ");
    // The limit counts items but the remainder counts cards, which is why shownCards is kept
    // apart: 25 isolated cards show 20 numbers and "et 5 autres".
    if (shownCards < cards.size()) {
        list += items.join(QStringLiteral(", ")) +
            QString::fromUtf8(" et %1 autres").arg(qulonglong(cards.size() - shownCards));
    } else if (items.size() > 1) {
        // The last item is taken off so that "et" goes before it instead of a comma.
        const QString last = items.takeLast();
        list += items.join(QStringLiteral(", ")) + QString::fromUtf8(" et ") + last;
    } else {
        list += items.join(QString());
    }
    return list;
}

QString ImportMessage(const TImportReport &report, const QString &fileName, int lookAlikes)
{
    QStringList lines;
    const int read = int(report.cards.size());
    // The file name and the ranges go in through one two-string arg call, which fills both places
    // at once. Chained calls would take a "%3" inside a file name for the place of the ranges.
    if (read == 0)
        lines << QString::fromUtf8("  Aucune fiche lue depuis « %1 ».   ").arg(fileName);
    else
        lines << QString::fromUtf8(read == 1 ? "  %1 fiche lue depuis « %2 » : %3.   "
                                             : "  %1 fiches lues depuis « %2 » : %3.   ")
                     .arg(read)
                     .arg(fileName, CardRanges(report.cards));
    if (report.firstOnly)
        lines << QString::fromUtf8("  Les fiches suivantes du fichier n'ont pas été lues : "
                                   "aucune autre fiche n'est libre.   ");
    // With 23 notes, the first 20 get a line each and the next line counts the other 3.
    for (std::size_t i = 0; i < report.notes.size() && i < ShownNotes; ++i)
        lines << NoteLine(report.notes[i]);
    if (report.notes.size() > ShownNotes)
        lines << QString::fromUtf8("  Et %1 autres champs trop longs.   ")
                     .arg(qulonglong(report.notes.size() - ShownNotes));
    if (!report.guessedCards.empty())
        lines << QString::fromUtf8("  Lettres devinées ou remplacées, à vérifier : %1.   ")
                     .arg(CardRanges(report.guessedCards));
    if (!report.overflowCards.empty())
        lines << QString::fromUtf8("  Plus de 4 numéros ou de 2 mails, les suivants laissés de côté : %1.   ")
                     .arg(CardRanges(report.overflowCards));
    if (report.duplicates == 1)
        lines << QString::fromUtf8("  1 fiche déjà présente n'a pas été lue une seconde fois.   ");
    else if (report.duplicates > 1)
        lines << QString::fromUtf8("  %1 fiches déjà présentes n'ont pas été lues une seconde fois.   ")
                     .arg(report.duplicates);
    if (report.emptyContacts == 1)
        lines << QString::fromUtf8("  1 fiche vide n'a pas été lue.   ");
    else if (report.emptyContacts > 1)
        lines << QString::fromUtf8("  %1 fiches vides n'ont pas été lues.   ").arg(report.emptyContacts);
    if (report.brokenOff == 1)
        lines << QString::fromUtf8("  1 fiche interrompue avant sa fin n'a pas été lue.   ");
    else if (report.brokenOff > 1)
        lines << QString::fromUtf8("  %1 fiches interrompues avant leur fin n'ont pas été lues.   ")
                     .arg(report.brokenOff);
    // This count comes from the caller, not from the report.
    if (lookAlikes == 1)
        lines << QString::fromUtf8(
            "  1 fiche lue ressemble à une fiche déjà présente : Édition → Fiches en double.   ");
    else if (lookAlikes > 1)
        lines << QString::fromUtf8(
                     "  %1 fiches lues ressemblent à des fiches déjà présentes : Édition → Fiches en "
                     "double.   ")
                     .arg(lookAlikes);
    return lines.join(QLatin1Char('\n'));
}

namespace {

// "Ce fichier contient 1 200 fiches ; seules 988 fiches sont libres."
QString TooFewLine(const TImportReport &report)
{
    // Both halves agree in number on their own. When moreNewContacts is set, newContacts is only a
    // lower bound, hence "plus de".
    QString room;
    if (report.emptyCards == 0)
        room = QString::fromUtf8("aucune fiche n'est libre");
    else if (report.emptyCards == 1)
        room = QString::fromUtf8("seule 1 fiche est libre");
    else
        room = QString::fromUtf8("seules %1 fiches sont libres").arg(report.emptyCards);
    const QString count = report.moreNewContacts
        ? QString::fromUtf8("plus de %1 fiches").arg(report.newContacts)
        : CardCountText(report.newContacts);
    return QString::fromUtf8("  Ce fichier contient %1 ; %2.").arg(count, room);
}

} // namespace

QString TooFewMessage(const TImportReport &report)
{
    return TooFewLine(report) + QString::fromUtf8("\n  Aucune fiche n'a été lue.   ");
}

// True only when the user accepts a partial read. Without an empty card there is nothing to offer,
// so it returns false at once and leaves the explanation to ImportOutcomeMessage.
bool AskReadFirst(QWidget *parent, const TImportReport &report)
{
    if (report.emptyCards == 0)
        return false;
    const QString action = report.emptyCards == 1
        ? QString::fromUtf8("Lire la première")
        : QString::fromUtf8("Lire les %1 premières").arg(report.emptyCards);
    return AskOrCancel(parent, TooFewLine(report) + QStringLiteral("   "), action) == TAnswer::Yes;
}

TImportProgress::TImportProgress(QWidget *parent, const QString &fileName)
    : m_parent(parent)
    , m_fileName(fileName)
    , m_clock(std::make_unique<QElapsedTimer>())
{
    // The delay before the box appears is measured from here, so create this object just before
    // the read starts.
    m_clock->start();
}

// Defined here, where the Qt types that the smart pointers delete are complete.
TImportProgress::~TImportProgress() = default;

TReadProgress TImportProgress::progress()
{
    // The callback holds a bare pointer to this object, which must stay in place and outlive the
    // read.
    return [this](std::uint64_t done, std::uint64_t total) { return step(done, total); };
}

// Returns true to let the read go on and false once the user has pressed "Annuler".
bool TImportProgress::step(std::uint64_t done, std::uint64_t total)
{
    // A read of a second or less shows nothing; past it, the box shows how
    // far it has come, ten times a second, and its button stops it.
    constexpr qint64 ShowAfter = 1000;
    constexpr qint64 Every = 100;
    constexpr int Steps = 1000;
    // The whole file read: the box goes before the question or the message
    // that follows.
    if (done >= total) {
        // A total of zero also ends here, since done cannot be negative.
        m_dialog.reset();
        return true;
    }
    const qint64 now = m_clock->elapsed();
    // Between two refreshes only the cancel state is answered. If the box was updated at 1000 ms,
    // a call at 1050 ms draws nothing, and one at 1100 ms updates it again.
    if (now < ShowAfter || (m_dialog && now - m_lastShown < Every))
        return !(m_dialog && m_dialog->wasCanceled());
    m_lastShown = now;
    if (!m_dialog) {
        m_dialog = std::make_unique<QProgressDialog>(m_parent);
        m_dialog->setObjectName(QStringLiteral("importProgress"));
        m_dialog->setWindowTitle(QStringLiteral("Pavix"));
        // The file's name is the user's, never markup.
        auto *label = new QLabel(m_dialog.get());
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromUtf8("  Lecture de « %1 »...   ").arg(m_fileName));
        m_dialog->setLabel(label);
        m_dialog->setCancelButton(new QPushButton(QStringLiteral("Annuler"), m_dialog.get()));
        // Events are processed during the read, so the parent window must be blocked or the user
        // could act on it halfway through.
        m_dialog->setWindowModality(Qt::WindowModal);
        // Left on, these two would let the dialog reset and hide itself at its maximum; here step
        // alone decides when it goes.
        m_dialog->setAutoReset(false);
        m_dialog->setAutoClose(false);
        // The delay was already applied above, so Qt's own is switched off.
        m_dialog->setMinimumDuration(0);
        m_dialog->setRange(0, Steps);
        m_dialog->show();
    }
    // Worked out in floating point, as an integer division would give 0 until the end and
    // multiplying first could overflow on huge sizes. 500 of 2000 bytes gives 250 of 1000 steps.
    const int value = total == 0 ? 0 : int(double(done) / double(total) * Steps);
    // Stops at 999, so rounding never shows a finished bar while bytes remain.
    m_dialog->setValue(std::min(value, Steps - 1));
    // The read does not return to the event loop, so a click on "Annuler" must be delivered here
    // for the next line to see it.
    QApplication::processEvents();
    return !m_dialog->wasCanceled();
}

// The options refer to both progress and parent, so the two must live until the read is over.
TImportOptions WindowImportOptions(QWidget *parent, TImportProgress &progress)
{
    TImportOptions options;
    // Imported text is thereby cut by the same rule as text pasted into the field boxes.
    options.fit = FittingBytes;
    options.progress = progress.progress();
    options.readFirst = [parent](const TImportReport &report) { return AskReadFirst(parent, report); };
    return options;
}
