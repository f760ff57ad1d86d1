// One card as a QR code that a telephone's camera reads from the screen: the
// card's vCard 3.0 as the export writes it, error correction M.
#pragma once

#include "card.h"

#include <string>
#include <vector>

namespace cardstore {

// The largest code offered: 117 modules a side, 500 pixels with its quiet
// zone at 4 pixels a module, which a telephone still reads off a laptop's
// screen. A longer card leaves its Commentaire out first.
inline constexpr int QrMaxVersion = 25;
// Blank modules around the code, as readers need.
inline constexpr int QrQuietZone = 4;

// The modules of a code, row by row from the top left; true is dark.
struct TQrCode {
    int version = 0;
    int size = 0; // modules a side, quiet zone not included
    std::vector<bool> modules;

    bool dark(int x, int y) const { return modules[static_cast<std::size_t>(y) * size + x]; }
};

struct TCardQr {
    std::string text; // the vCard the code holds
    TQrCode code;     // size 0 when no code could be made
    bool commentDropped = false;
};

// The card's code: its whole vCard when it fits in QrMaxVersion, else the
// vCard without its NOTE (commentDropped), else the whole vCard in a larger
// code (a card of 443 bytes always fits in the largest, version 40). An
// empty card has no code (size 0, no text).
TCardQr CardQrCode(const TCard &card);

// The code of any text, at error correction M, in the smallest version from
// 1 to maxVersion that holds it; size 0 when none does.
TQrCode QrCodeOf(const std::string &text, int maxVersion = 40);

// "Pavix-fiche-12.png" beside the card file dataPath.
std::string QrImageFileOf(const std::string &dataPath, int card);

} // namespace cardstore
