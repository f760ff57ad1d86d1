#include "directory.h"

#include "directoryorder.h"
#include "textconv.h"

#include <QBuffer>
#include <QCollator>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <memory>

using namespace cardstore;

namespace {

constexpr double MarginMm = 15;
constexpr double ColumnGapMm = 8;
constexpr double BodyPoints = 9;
constexpr double HeadingPoints = 11;

// The labels of the lines that would say nothing without them.
const char *const PhoneLabels[] = {"Tél. 1 : ", "Tél. 2 : ", "Tél. 3 : ", "Tél. 4 : "};
const char *const MailLabels[] = {"Mail 1 : ", "Mail 2 : "};
const char *const CategoryLabel = "Catégorie : ";

// One card on paper: its name line in bold (none when the card has neither
// names nor designation), then its other lines.
struct TBlock {
    QString title;
    QStringList lines;
};

// A field's text; the half character that the byte cut of a full field may
// leave at its end is dropped rather than drawn as a replacement mark.
QString FieldString(const TCard &card, TCardField f)
{
    QString text = ToQString(FieldText(card, f));
    if (text.endsWith(QChar::ReplacementCharacter))
        text.chop(1);
    return text;
}

TBlock CardBlock(const TCard &card)
{
    TBlock block;
    const QString nom = FieldString(card, cfNom);
    const QString prenom = FieldString(card, cfPrenom);
    const QString designation = FieldString(card, cfDesignation);
    const QString name = nom.isEmpty() || prenom.isEmpty() ? nom + prenom : nom + QLatin1Char(' ') + prenom;
    // A card without names files under its designation, which is then its
    // name line.
    block.title = name.isEmpty() ? designation : name;
    auto add = [&block](const QString &text, const char *label = nullptr) {
        if (!text.isEmpty())
            block.lines << (label ? QString::fromUtf8(label) + text : text);
    };
    if (!name.isEmpty())
        add(designation);
    add(FieldString(card, cfRue));
    add(FieldString(card, cfVillePays));
    const TCardField phones[] = {cfTel1, cfTel2, cfTel3, cfTel4};
    for (std::size_t i = 0; i < std::size(phones); ++i)
        add(FieldString(card, phones[i]), PhoneLabels[i]);
    add(FieldString(card, cfMail1), MailLabels[0]);
    add(FieldString(card, cfMail2), MailLabels[1]);
    add(FieldString(card, cfCategorie), CategoryLabel);
    add(FieldString(card, cfCommentaire));
    return block;
}

// Where a block goes: its page (0 first), column and top.
struct TPlace {
    int page = 0;
    int column = 0;
    double top = 0;
};

} // namespace

QFont TextLayerFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Left to shaping, "fl" and "ffi" become one ligature glyph each, which
    // the PDF's text layer then holds as U+FB02 and U+FB03: a search for
    // "Lafleur" misses "La\uFB02eur". Latin needs no shaping to be read, so
    // none is done; scripts that do need it keep it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QString DirectoryTitle() { return QStringLiteral("Pavix — Répertoire"); }

TTextOrder FrenchTextOrder()
{
    auto collator = std::make_shared<QCollator>(QLocale(QLocale::French, QLocale::France));
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    return [collator](std::string_view a, std::string_view b) {
        return collator->compare(ToQString(a), ToQString(b));
    };
}

std::vector<int> FrenchDirectoryOrder(const TCardTable &table)
{
    return DirectoryOrder(table, FrenchTextOrder());
}

void SetDirectoryPage(QPagedPaintDevice &device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                                     QPageLayout::Millimeter));
}

int DrawDirectory(const TCardTable &table, QPagedPaintDevice &device, const QDate &date)
{
    std::vector<TBlock> blocks;
    for (const int n : FrenchDirectoryOrder(table))
        blocks.push_back(CardBlock(table.card(n)));

    QPainter painter;
    if (!painter.begin(&device))
        return 0;

    QFont body = TextLayerFont();
    body.setPointSizeF(BodyPoints);
    QFont bold = body;
    bold.setBold(true);
    QFont heading = bold;
    heading.setPointSizeF(HeadingPoints);
    const QFontMetricsF bodyMetrics(body, &device);
    const QFontMetricsF boldMetrics(bold, &device);
    const QFontMetricsF headingMetrics(heading, &device);

    const double width = device.width();
    const double height = device.height();
    const double perMm = device.logicalDpiX() / 25.4;
    const double line = bodyMetrics.lineSpacing();
    const double titleLine = std::max(line, boldMetrics.lineSpacing());
    const double blockGap = line * 0.6;

    // The heading, a rule under it; the page number at the foot.
    const double bodyTop = headingMetrics.lineSpacing() + line;
    const double bodyBottom = height - bodyMetrics.lineSpacing() - line;

    // Two columns when every line fits in one of them.
    const double columnGap = ColumnGapMm * perMm;
    const double halfWidth = (width - columnGap) / 2;
    double widest = 0;
    for (const TBlock &block : blocks) {
        widest = std::max(widest, boldMetrics.horizontalAdvance(block.title));
        for (const QString &text : block.lines)
            widest = std::max(widest, bodyMetrics.horizontalAdvance(text));
    }
    const int columns = widest <= halfWidth ? 2 : 1;
    const double columnWidth = columns == 2 ? halfWidth : width;

    // Each block whole in one column: one that does not fit below the last
    // goes to the top of the next column, or of the next page.
    std::vector<TPlace> places;
    places.reserve(blocks.size());
    TPlace at{0, 0, bodyTop};
    for (const TBlock &block : blocks) {
        const double blockHeight =
            (block.title.isEmpty() ? 0 : titleLine) + line * double(block.lines.size());
        if (at.top + blockHeight > bodyBottom && at.top > bodyTop) {
            at.top = bodyTop;
            if (++at.column == columns) {
                at.column = 0;
                ++at.page;
            }
        }
        places.push_back(at);
        at.top += blockHeight + blockGap;
    }
    const int pageCount = places.empty() ? 1 : places.back().page + 1;

    const QLocale french(QLocale::French, QLocale::France);
    const QString dateText = french.toString(date, QStringLiteral("dddd d MMMM yyyy"));
    // No field is long enough to overflow a whole page's width; should one
    // ever be, it is cut short rather than drawn over the next column.
    const bool mayOverflow = widest > columnWidth;
    auto fitted = [columnWidth, mayOverflow](const QFontMetricsF &metrics, const QString &text) {
        return mayOverflow && metrics.horizontalAdvance(text) > columnWidth
            ? metrics.elidedText(text, Qt::ElideRight, columnWidth)
            : text;
    };

    std::size_t next = 0;
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0)
            device.newPage();
        painter.setFont(heading);
        painter.drawText(QPointF(0, headingMetrics.ascent()), DirectoryTitle());
        painter.drawText(QPointF(width - headingMetrics.horizontalAdvance(dateText), headingMetrics.ascent()),
                         dateText);
        const double rule = headingMetrics.lineSpacing() + line / 3;
        painter.setPen(QPen(Qt::black, perMm / 4));
        painter.drawLine(QPointF(0, rule), QPointF(width, rule));

        painter.setFont(body);
        const QString pageText = QStringLiteral("Page %1 / %2").arg(page + 1).arg(pageCount);
        painter.drawText(
            QPointF((width - bodyMetrics.horizontalAdvance(pageText)) / 2, height - bodyMetrics.descent()),
            pageText);

        for (; next < blocks.size() && places[next].page == page; ++next) {
            const TBlock &block = blocks[next];
            const double x = places[next].column * (columnWidth + columnGap);
            double baseline = places[next].top;
            if (!block.title.isEmpty()) {
                painter.setFont(bold);
                painter.drawText(QPointF(x, baseline + boldMetrics.ascent()),
                                 fitted(boldMetrics, block.title));
                baseline += titleLine;
                painter.setFont(body);
            }
            for (const QString &text : block.lines) {
                painter.drawText(QPointF(x, baseline + bodyMetrics.ascent()), fitted(bodyMetrics, text));
                baseline += line;
            }
        }
    }
    return painter.end() ? pageCount : 0;
}

QByteArray DirectoryPdf(const TCardTable &table, const QDate &date)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(DirectoryTitle());
        writer.setCreator(QStringLiteral("Pavix"));
        SetDirectoryPage(writer);
        if (DrawDirectory(table, writer, date) == 0)
            return {};
    }
    return buffer.data();
}
