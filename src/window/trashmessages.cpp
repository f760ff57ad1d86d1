/*
 * Turns the results of reading, emptying and restoring from the trash into the French texts the
 * window shows. Each message function maps an outcome to a text, or to nullopt when there is
 * nothing to report, and callers take that absence as leave to go on. Where a file fault is the
 * cause, its reason becomes the second part of the box. The damage report differs: it is a plain
 * string that accompanies a list that could be read.
 */
#include "trashmessages.h"

#include "faultwords.h"

#include <QStringList>

using namespace cardstore;

namespace {

const char *const TrashReadError = " Erreur en lecture de la corbeille « Pavix-corbeille.vcf ».";
const char *const TrashIsNotVCard =
    "Ce fichier n'est pas une corbeille de fiches vCard : il est laissé tel quel.";
const char *const TrashEmptyError = " Erreur en écriture de la corbeille « Pavix-corbeille.vcf ».";
const char *const AskEmptyTrash = "  Vider la corbeille ?\n  Les fiches qu'elle contient seront perdues.   ";
const char *const TrashTooFew = "  Il n'y a que %1 fiches vides : remettez au plus %1 fiches.   ";
const char *const TrashNoEmptyCard = "  Il n'y a plus de fiche vide : aucune fiche n'a été remise.   ";
const char *const TrashBrokenOff = "%1 fiches de la corbeille sont incomplètes : elles ne sont pas listées.";
const char *const TrashOneBrokenOff = "1 fiche de la corbeille est incomplète : elle n'est pas listée.";
const char *const TrashEmpties =
    "%1 fiches de la corbeille ne contiennent rien qu'une fiche garde : elles ne sont pas "
    "listées.";
const char *const TrashOneEmpty =
    "1 fiche de la corbeille ne contient rien qu'une fiche garde : elle n'est pas listée.";

} // namespace

std::optional<TBoxText> TrashReadMessage(const TTrashRead &trash)
{
    // A missing trash passes like one that was read, so the caller goes on to show an empty list
    // instead of an error.
    switch (trash.state) {
    case TTrashState::Missing:
    case TTrashState::Read: break;
    case TTrashState::NotVCard:
        return TBoxText{QString::fromUtf8(TrashReadError), QString::fromUtf8(TrashIsNotVCard)};
    case TTrashState::NotRead: return TBoxText{QString::fromUtf8(TrashReadError), WhyNotRead(trash.fault)};
    }
    return std::nullopt;
}

QString TrashDamageReport(const TTrashRead &trash)
{
    // Each kind of damage adds one line, in the singular for a count of 1. With no damage the join
    // gives an empty string, which makes the trash dialog hide its report label.
    QStringList report;
    if (trash.brokenOff > 0)
        report << (trash.brokenOff == 1 ? QString::fromUtf8(TrashOneBrokenOff)
                                        : QString::fromUtf8(TrashBrokenOff).arg(trash.brokenOff));
    if (trash.emptyContacts > 0)
        report << (trash.emptyContacts == 1 ? QString::fromUtf8(TrashOneEmpty)
                                            : QString::fromUtf8(TrashEmpties).arg(trash.emptyContacts));
    return report.join(QLatin1Char('\n'));
}

QString AskEmptyTrashText() { return QString::fromUtf8(AskEmptyTrash); }

std::optional<TBoxText> EmptyTrashMessage(const TTrashWriteResult &emptied)
{
    // Emptying can fail before anything is written, when the trash cannot be read or is not vCard.
    // The first line is the same for each failure; the second tells them apart, with the read or
    // the write wording for the fault.
    switch (emptied.outcome) {
    case TTrashWrite::Written: break;
    case TTrashWrite::NotVCard:
        return TBoxText{QString::fromUtf8(TrashEmptyError), QString::fromUtf8(TrashIsNotVCard)};
    case TTrashWrite::NotRead: return TBoxText{QString::fromUtf8(TrashEmptyError), WhyNotRead(emptied.fault)};
    case TTrashWrite::Failed:
        return TBoxText{QString::fromUtf8(TrashEmptyError), WhyNotWritten(emptied.fault)};
    }
    return std::nullopt;
}

std::optional<QString> TrashRestoreMessage(const TTrashRestore &restore)
{
    // Nothing to put back is no refusal, so it is as silent as success; a caller that needs to
    // tell the two apart must look at the outcome itself.
    switch (restore.outcome) {
    case TTrashRestoreOutcome::Restored:
    case TTrashRestoreOutcome::Nothing: break;
    case TTrashRestoreOutcome::TooFew:
        // With no empty card left, a limit of 0 would be useless advice, so that case has its own
        // text. Otherwise one arg call fills both %1 marks: 3 empty cards give "que 3 fiches
        // vides" and "au plus 3 fiches".
        return restore.emptyCards == 0 ? QString::fromUtf8(TrashNoEmptyCard)
                                       : QString::fromUtf8(TrashTooFew).arg(restore.emptyCards);
    }
    return std::nullopt;
}
