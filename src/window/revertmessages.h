#pragma once

// What the window says of "Revenir à la version enregistrée/précédente": the
// question, and where the cards came from or why nothing changed.

#include "cardsession.h"
#include "dialogs.h"

#include <QString>

// fileName: the data file's name (Saved) or the backup's (Backup), as shown.
QString AskRevertText(cardstore::TRevertSource source, const QString &fileName);
TBoxText RevertMessage(cardstore::TRevertSource source, const cardstore::TRevertResult &result,
                       const QString &fileName);
