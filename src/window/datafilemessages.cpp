/*
 * Turns what became of reading, creating or saving the data file into the two lines of a message
 * box: a fixed French sentence, then the cause worded by the fault functions. SaveMessage chooses
 * by the save's outcome and returns nothing when there is nothing to say; for a failed save it
 * takes its second line from SaveFailureWhy. These functions keep no state and show nothing
 * themselves.
 */
#include "datafilemessages.h"

#include "faultwords.h"

using namespace cardstore;

namespace {

const char *const DataReadError = " Erreur en lecture du fichier Data.";
const char *const DataWriteError = " Erreur en écriture du fichier Data.";
const char *const SavedWithoutBackup = "  Les fiches sont enregistrées dans Pavix.dat.   ";
// "leur" stands for "Les fiches" in SavedWithoutBackup, so this sentence only reads properly as
// the second line under that one.
const char *const BackupDropped = "Le disque est plein : la copie de sauvegarde Pavix.bak a été supprimée "
                                  "pour leur faire de la place.";
const char *const TrashNotWritten = "Les fiches supprimées n'ont pas pu être mises dans la corbeille "
                                    "« Pavix-corbeille.vcf » : rien n'a été enregistré.";
const char *const TrashNotVCard =
    "« Pavix-corbeille.vcf » n'est pas une corbeille de fiches vCard : il est laissé "
    "tel quel et rien n'a été enregistré. Déplacez-le ou renommez-le, puis sauvez à "
    "nouveau.";

} // namespace

TBoxText DataFileNotRead(TFileFault fault) { return {QString::fromUtf8(DataReadError), WhyNotRead(fault)}; }

TBoxText DataFileNotCreated(TFileFault fault)
{
    return {QString::fromUtf8(DataWriteError), WhyNotWritten(fault)};
}

std::optional<TBoxText> SaveMessage(const TSaveResult &result)
{
    switch (result.outcome) {
    case svNotRead: return DataFileNotRead(result.fault);
    case svFailed: return TBoxText{QString::fromUtf8(DataWriteError), SaveFailureWhy(result)};
    case svRefused: return TBoxText{QString::fromUtf8(DataWriteError), WhyRefused(result.refusal)};
    case svSaved:
        // A save that succeeded still gets a box when it cost the backup; any other success leaves
        // the switch and returns nothing.
        if (result.backupDropped)
            return TBoxText{QString::fromUtf8(SavedWithoutBackup), QString::fromUtf8(BackupDropped)};
        break;
    case svChangedElsewhere:
    case svBusy:
    case svNotLoaded: break;
    }
    return std::nullopt;
}

QString SaveFailureWhy(const TSaveResult &result)
{
    // The trash is looked at first: result.fault is reached only when its outcome is Written.
    switch (result.trash.outcome) {
    case TTrashWrite::Written: break;
    case TTrashWrite::NotVCard: return QString::fromUtf8(TrashNotVCard);
    case TTrashWrite::NotRead:
    case TTrashWrite::Failed: {
        const QString why = result.trash.outcome == TTrashWrite::NotRead ? WhyNotRead(result.trash.fault)
                                                                         : WhyNotWritten(result.trash.fault);
        // An empty cause leaves the sentence alone, without a line break hanging at its end.
        return why.isEmpty() ? QString::fromUtf8(TrashNotWritten)
                             : QString::fromUtf8(TrashNotWritten) + QLatin1Char('\n') + why;
    }
    }
    return WhyNotWritten(result.fault);
}
