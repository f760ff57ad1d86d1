#pragma once

#include "cardsession.h"

#include <QString>

// The second line of an error box: why the file could not be read or
// written, in the user's words; empty when the system did not say.
QString WhyNotWritten(cardstore::TFileFault fault);
QString WhyNotRead(cardstore::TFileFault fault);
// The second line of the box of a refused save: why the file is not
// written over.
QString WhyRefused(cardstore::TSaveRefusal refusal);
