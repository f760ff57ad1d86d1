/*
 * Chooses the French texts for going back to earlier cards: the question asked first, then the box
 * that tells the outcome. For the saved version the question and the success text name Pavix.dat
 * themselves; for the backup they take the file name in place of %1. The failure texts take the
 * file name for either source. The second part of the box stays empty except after a read fault,
 * whose reason it gives.
 */
#include "revertmessages.h"

#include "faultwords.h"

using namespace cardstore;

namespace {

const char *const AskRevertSaved = "  Revenir à la version enregistrée ?\n"
                                   "  Les fiches reprendront le contenu de Pavix.dat ; les modifications\n"
                                   "  faites depuis la dernière sauvegarde seront retirées.   ";
const char *const AskRevertBackup = "  Revenir à la version précédente ?\n"
                                    "  Les fiches reprendront le contenu de %1, la sauvegarde\n"
                                    "  d'avant la dernière.   ";
const char *const RevertedSaved = "  Les fiches sont celles de Pavix.dat, la version enregistrée.\n"
                                  "  Rien n'est écrit avant « Sauver ».   ";
const char *const RevertedBackup = "  Les fiches sont celles de %1, la version précédente.\n"
                                   "  Rien n'est écrit avant « Sauver ».   ";
const char *const RevertMissing = "  %1 est introuvable : rien n'a changé.   ";
const char *const RevertDamaged = "  %1 est incomplet : rien n'a changé.   ";
const char *const RevertNotRead = " Erreur en lecture du fichier « %1 » : rien n'a changé.";

} // namespace

QString AskRevertText(TRevertSource source, const QString &fileName)
{
    return source == TRevertSource::Saved ? QString::fromUtf8(AskRevertSaved)
                                          : QString::fromUtf8(AskRevertBackup).arg(fileName);
}

TBoxText RevertMessage(TRevertSource source, const TRevertResult &result, const QString &fileName)
{
    // There is no default case, so a compiler that checks enum switches can point out an outcome
    // added without a text. The empty box after the switch serves only a value outside those
    // listed.
    switch (result.outcome) {
    case TRevertOutcome::Reverted:
        return {source == TRevertSource::Saved ? QString::fromUtf8(RevertedSaved)
                                               : QString::fromUtf8(RevertedBackup).arg(fileName),
                {}};
    case TRevertOutcome::Missing: return {QString::fromUtf8(RevertMissing).arg(fileName), {}};
    case TRevertOutcome::Damaged: return {QString::fromUtf8(RevertDamaged).arg(fileName), {}};
    case TRevertOutcome::NotRead:
        return {QString::fromUtf8(RevertNotRead).arg(fileName), WhyNotRead(result.fault)};
    }
    return {};
}
