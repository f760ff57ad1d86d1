#pragma once

// What the window says of the data file "Pavix.dat": why it could not be
// read or created, and after a save why it wrote nothing, or that it went on
// without its backup.

#include "cardsession.h"
#include "dialogs.h"

#include <QString>

#include <optional>

// The data file could not be read (at start-up, or for a save's
// comparison), or could not be created.
TBoxText DataFileNotRead(cardstore::TFileFault fault);
TBoxText DataFileNotCreated(cardstore::TFileFault fault);

// The box after a save; none when it saved as it should, or was not let
// write (another window's cards not written over, a busy save given up,
// nothing loaded yet).
std::optional<TBoxText> SaveMessage(const cardstore::TSaveResult &result);

// The second line of a save that wrote nothing (svFailed): the trash's
// fault (it is written first), or the data file's.
QString SaveFailureWhy(const cardstore::TSaveResult &result);
