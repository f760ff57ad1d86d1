#pragma once

#include "qrcard.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QPushButton;

// "Fiche 12 en code QR": the card's vCard as a QR code, large enough for a
// telephone's camera to read off the screen (at least 4 pixels a module, a
// quiet zone of 4 modules; drawn in whole device pixels on a scaled screen). The code's text is the picture's
// accessible description. "&Enregistrer l'image" hands the picture's PNG bytes to save (the window writes
// them through the session and says how it went);
// "&Fermer" and Escape close the dialog. It writes no file itself.
class TQrDialog : public QDialog {
    Q_OBJECT

public:
    TQrDialog(int card, const cardstore::TCardQr &qr, std::function<void(const QByteArray &)> save,
              QWidget *parent = nullptr);

    // The code drawn at pixels a module, quiet zone included, black on white.
    static QImage CodeImage(const cardstore::TQrCode &code, int pixels);
    // How many device pixels a module the dialog draws for a code of size
    // modules on a screen of deviceRatio device pixels a pixel: about 360
    // pixels in all, never fewer than 4 a module.
    static int ModulePixels(int size, qreal deviceRatio = 1);
    // The picture as a PNG file's bytes.
    static QByteArray PngBytes(const QImage &image);

    const QImage &image() const { return m_image; }
    QLabel *code() const { return m_code; }
    QLabel *note() const { return m_note; }
    QPushButton *saveButton() const { return m_save; }

private:
    QImage m_image;
    QLabel *m_code;
    QLabel *m_note;
    QPushButton *m_save;
};
