#pragma once

// What the window says of an import (vCard or CSV): the message after it,
// the question when the file holds more new contacts than there are empty
// cards, and the progress of a long read.

#include "cardimport.h"
#include "csvimport.h"
#include "dialogs.h"

#include <QString>

#include <optional>

#include <memory>
#include <vector>

class QWidget;
class QProgressDialog;
class QElapsedTimer;

// "fiche 7", "fiches 2 et 4", "fiches 3 à 6, 9 et 12": runs of three cards
// or more as a range, never a range over a card left as it was.
QString CardRanges(const std::vector<int> &cards);

// "  Fiche 6 : Mail 1 trop long (38 caractères), mis dans Commentaire.   "
QString NoteLine(const cardstore::TFieldNote &note);

// The message after an import that read (outcome imRead), fileName as the
// user named it: how many cards were read and which, then each field that
// did not go whole into its place, the letters guessed, the numbers and
// mails left over, the copies and empty contacts skipped, those broken off,
// and how many of the cards read look like cards already there (lookAlikes,
// cardstore::TDoubleFinder::CountLookAlikes) and where to see them.
QString ImportMessage(const cardstore::TImportReport &report, const QString &fileName, int lookAlikes = 0);

// The files the import reads.
enum class TImportFile { VCard, Csv };

// The file chooser of an import, in the current folder; the path chosen, or
// empty when the user closed it.
QString ChooseImportFile(QWidget *parent, TImportFile file);

// The box after an import of the file fileName (as the user named it):
// ImportMessage after a read (lookAlikes as there), why nothing was read
// otherwise; none when the user stopped it or was told already.
std::optional<TBoxText> ImportOutcomeMessage(TImportFile file, const cardstore::TImportReport &report,
                                             const QString &fileName, int lookAlikes);
// The box when the CSV file fileName cannot be shown before its import: it
// could not be read, or holds no row; none when it can be shown.
std::optional<TBoxText> CsvViewMessage(const cardstore::TCsvFileView &view, const QString &fileName);

// More new contacts than empty cards: asks whether to read the first ones
// (true), or says that nothing can be read when no card is empty.
bool AskReadFirst(QWidget *parent, const cardstore::TImportReport &report);
// The refusal's text when nothing was read (imTooFew).
QString TooFewMessage(const cardstore::TImportReport &report);

// The progress of a read, shown once it has taken a second, with a button
// that stops it. Its progress() is the reader's TReadProgress.
class TImportProgress {
public:
    TImportProgress(QWidget *parent, const QString &fileName);
    ~TImportProgress();
    TImportProgress(const TImportProgress &) = delete;
    TImportProgress &operator=(const TImportProgress &) = delete;

    cardstore::TReadProgress progress();

private:
    bool step(std::uint64_t done, std::uint64_t total);

    QWidget *m_parent;
    QString m_fileName;
    std::unique_ptr<QElapsedTimer> m_clock;
    std::unique_ptr<QProgressDialog> m_dialog;
    qint64 m_lastShown = 0;
};

// The options of an import from the window: each field's text cut as its box
// would cut it, the progress shown, and the question when the new contacts
// are more than the empty cards (asked over parent).
cardstore::TImportOptions WindowImportOptions(QWidget *parent, TImportProgress &progress);
