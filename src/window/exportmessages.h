#pragma once

// What the window says after an export: the file written, or why it was not.

#include "dialogs.h"
#include "filefault.h"

#include <QString>

// The files of "Export", each written whole beside the card file.
enum class TExportFile { Csv, Xlsx, VCard, Pdf };

TBoxText ExportMessage(TExportFile file, const cardstore::TFileResult &written);

// The picture of card n's QR code, "Pavix-fiche-N.png".
TBoxText QrImageMessage(int card, const cardstore::TFileResult &written);
// Card n is empty: it has no QR code to show.
QString QrCardEmptyMessage(int card);
