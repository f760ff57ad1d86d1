/*
 * Draws a card's QR code as a grayscale picture and shows it in a dialog that can hand it on as
 * PNG bytes. The constructor takes the module width from the parent's device pixel ratio, draws
 * the code once at that width and keeps the result in m_image. The label and the save button both
 * work from that one image, so the saved picture has the same pixels as the one shown. Saving
 * leaves the dialog open.
 */
#include "qrdialog.h"

#include <QBuffer>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace {

const char *const Caption = "Fiche %1 en code QR";
const char *const CodeName = "Code QR de la fiche %1";
const char *const Hint = "Visez ce code avec l'appareil photo du téléphone pour y ajouter la fiche.";
const char *const CommentLeftOut =
    "Le commentaire n'est pas dans le code : la fiche est trop longue pour un seul code.";
const char *const SaveText = "&Enregistrer l'image";
const char *const CloseText = "&Fermer";

// A code of about this many pixels a side, quiet zone included, reads well
// off a laptop's screen; a version 25 code keeps its 4 pixels a module.
constexpr int AboutPixels = 360;
constexpr int LeastModulePixels = 4;

} // namespace

int TQrDialog::ModulePixels(int size, qreal deviceRatio)
{
    // Whole device pixels a module, so that every module of a scaled
    // screen (150 %, 200 %) is as wide as the next.
    const qreal ratio = std::max<qreal>(1, deviceRatio);
    // Rounded up, so the least width never drops under 4 logical pixels: a ratio of 1.25 gives 5
    // device pixels, 1.5 gives 6.
    const int least = qCeil(LeastModulePixels * ratio);
    // Rounded down, so the picture stays within 360 logical pixels unless the least width wins. At
    // ratio 1, with 4 quiet modules on each side, a 25-module code gets 360 / 33, so 10 pixels a
    // module; a 117-module code gets 360 / 125, so 2, which is raised to 4 and makes 500 pixels in
    // all.
    return std::max(least, qFloor(AboutPixels * ratio / (size + 2 * cardstore::QrQuietZone)));
}

QImage TQrDialog::CodeImage(const cardstore::TQrCode &code, int pixels)
{
    const int side = (code.size + 2 * cardstore::QrQuietZone) * pixels;
    QImage image(side, side, QImage::Format_Grayscale8);
    // A new QImage has uninitialised pixels. The white fill also makes the quiet zone, since only
    // dark modules are painted below.
    image.fill(255);
    for (int y = 0; y < code.size; ++y) {
        for (int x = 0; x < code.size; ++x) {
            if (!code.dark(x, y))
                continue;
            const int left = (x + cardstore::QrQuietZone) * pixels;
            const int top = (y + cardstore::QrQuietZone) * pixels;
            // This format has one byte a pixel, so left is a byte offset too. Each row is fetched
            // with scanLine because QImage pads its rows to 4 bytes.
            for (int row = top; row < top + pixels; ++row)
                std::fill_n(image.scanLine(row) + left, pixels, uchar(0));
        }
    }
    return image;
}

QByteArray TQrDialog::PngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

TQrDialog::TQrDialog(int card, const cardstore::TCardQr &qr, std::function<void(const QByteArray &)> save,
                     QWidget *parent)
    : QDialog(parent)
    , m_image(CodeImage(qr.code, ModulePixels(qr.code.size, parent ? parent->devicePixelRatioF() : 1)))
    , m_code(new QLabel(this))
    , m_note(new QLabel(QString::fromUtf8(CommentLeftOut), this))
    , m_save(new QPushButton(QString::fromUtf8(SaveText), this))
{
    setWindowTitle(QString::fromUtf8(Caption).arg(card));
    setObjectName(QStringLiteral("qrDialog"));

    m_code->setObjectName(QStringLiteral("qrCode"));
    QPixmap shown = QPixmap::fromImage(m_image);
    // Must be the ratio the module width was computed with: 528 device pixels at 1.5 then take 352
    // logical ones, with no rescaling to blur the modules.
    shown.setDevicePixelRatio(parent ? parent->devicePixelRatioF() : 1);
    m_code->setPixmap(shown);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setAccessibleName(QString::fromUtf8(CodeName).arg(card));
    // A screen reader reads the card as the telephone gets it.
    m_code->setAccessibleDescription(
        QString::fromUtf8(qr.text.data(), static_cast<qsizetype>(qr.text.size())));

    auto *hint = new QLabel(QString::fromUtf8(Hint), this);
    hint->setObjectName(QStringLiteral("qrHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    m_note->setObjectName(QStringLiteral("qrNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setVisible(qr.commentDropped);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_save, QDialogButtonBox::ActionRole);
    QPushButton *close = buttons->addButton(QString::fromUtf8(CloseText), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("qrClose"));
    m_save->setObjectName(QStringLiteral("qrSave"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The PNG is encoded at each click, not beforehand; with an empty save function the button
    // does nothing.
    connect(m_save, &QPushButton::clicked, this, [this, save = std::move(save)] {
        if (save)
            save(PngBytes(m_image));
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_code);
    layout->addWidget(hint);
    layout->addWidget(m_note);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_save->setFocus();
}
