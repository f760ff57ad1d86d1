#include "qrcard.h"

#include "datafile.h"
#include "vcard.h"

#include <qrencode.h>

#include <memory>

namespace cardstore {

TQrCode QrCodeOf(const std::string &text, int maxVersion)
{
    TQrCode code;
    // The text holds no NUL (the export writes U+FFFD for control
    // characters), so the 8-bit string call takes it whole.
    QRcode *made = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (made == nullptr)
        return code; // longer than version 40 holds (ERANGE), or out of memory
    const std::unique_ptr<QRcode, void (*)(QRcode *)> owned(made, QRcode_free);
    if (made->version > maxVersion)
        return code;
    code.version = made->version;
    code.size = made->width;
    code.modules.resize(static_cast<std::size_t>(made->width) * made->width);
    for (std::size_t i = 0; i < code.modules.size(); ++i)
        code.modules[i] = (made->data[i] & 1) != 0; // bit 0 is the module's colour
    return code;
}

TCardQr CardQrCode(const TCard &card)
{
    TCardQr qr;
    if (IsCardEmpty(card))
        return qr; // nothing to hand over
    AppendCardVCard(card, {}, qr.text);
    qr.code = QrCodeOf(qr.text, QrMaxVersion);
    if (qr.code.size > 0 || FieldText(card, cfCommentaire).empty()) {
        if (qr.code.size == 0)
            qr.code = QrCodeOf(qr.text);
        return qr;
    }
    TCard shorter = card;
    SetCardField(shorter, cfCommentaire, "");
    std::string text;
    AppendCardVCard(shorter, {}, text);
    TQrCode code = QrCodeOf(text, QrMaxVersion);
    if (code.size > 0) {
        qr.text = std::move(text);
        qr.code = std::move(code);
        qr.commentDropped = true;
        return qr;
    }
    qr.code = QrCodeOf(qr.text);
    return qr;
}

std::string QrImageFileOf(const std::string &dataPath, int card)
{
    return FileBesideDataFile(dataPath, "Pavix-fiche-" + std::to_string(card) + ".png");
}

} // namespace cardstore
