#pragma once

// What the window says of the trash, "Pavix-corbeille.vcf": why it cannot
// be listed or emptied, what was damaged in it, why cards could not be put
// back. Why a save whose trash failed wrote nothing is in savemessages.h.

#include "cardsession.h"
#include "dialogs.h"

#include <QString>

#include <optional>

// The trash as read for "Fiches supprimées": why it cannot be listed; none
// when it can (Missing is an empty trash).
std::optional<TBoxText> TrashReadMessage(const cardstore::TTrashRead &trash);
// The lines under the list: the vCards left out as cut short or empty, "" when
// none was.
QString TrashDamageReport(const cardstore::TTrashRead &trash);

// "Vider la corbeille ?", and why it was not emptied (none when it was).
QString AskEmptyTrashText();
std::optional<TBoxText> EmptyTrashMessage(const cardstore::TTrashWriteResult &emptied);

// Why the chosen cards were not put back; none when they were, or none was
// chosen.
std::optional<QString> TrashRestoreMessage(const cardstore::TTrashRestore &restore);
