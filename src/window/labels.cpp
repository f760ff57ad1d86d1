/*
 * Lays out address blocks on label sheets or envelopes and paints them on a paged device. Place
 * turns a job into one page number and box for each card, TFitter picks the font size for each
 * block from the device's own metrics, and DrawBlock paints the result. DrawLabels runs these in
 * turn, and LabelsPdf calls it on a PDF writer. CardsNotFitting takes the same path without
 * painting, so its answer follows the same fitting rules. DrawLabels sets no page layout: the
 * device must have the job's layout before it is called.
 */
#include "labels.h"

#include "directory.h"
#include "textconv.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <map>

using namespace cardstore;

namespace {

// The sender's block is smaller than the recipient's, as on a letter.
constexpr double SenderLargestPoints = 10;
constexpr double Step = 0.5; // sizes in half points

// The same number picks the window and sender boxes in Envelopes, so these cases must keep to the
// order of that table.
QPageSize EnvelopeSize(int envelope)
{
    switch (envelope) {
    case 1: return QPageSize(QPageSize::EnvelopeC5);
    case 2: return QPageSize(QPageSize::EnvelopeC6);
    default: return QPageSize(QPageSize::EnvelopeDL);
    }
}

// The metrics of the face at each half point on one device, made once.
class TFitter {
public:
    // The device is held by reference and must outlive the fitter. Its dots per inch over 25.4
    // give the units in a millimetre: 254 dpi gives 10.
    explicit TFitter(const QPaintDevice &device)
        : m_device(device)
        , m_perMm(device.logicalDpiX() / 25.4)
    { }

    double perMm() const { return m_perMm; }

    QFont font(double points) const
    {
        QFont font = TextLayerFont();
        font.setPointSizeF(points);
        return font;
    }

    // The reference stays good while other sizes are added, since a std::map does not move its
    // entries; fit relies on this when it holds the largest size's metrics and asks for more.
    const QFontMetricsF &metrics(double points)
    {
        // A whole number of half points makes an exact key where a double might not: 10.5 points
        // is key 21. Sizes off the half-point grid would share an entry with a neighbour.
        const int key = int(std::lround(points / Step));
        auto found = m_metrics.find(key);
        if (found == m_metrics.end())
            found = m_metrics.emplace(key, QFontMetricsF(font(points), &m_device)).first;
        return found->second;
    }

    TFittedBlock fit(const QStringList &lines, double widthMm, double heightMm, double largest)
    {
        TFittedBlock block;
        block.lines = lines;
        const double width = widthMm * m_perMm;
        const double height = heightMm * m_perMm;
        // A block with no lines counts as fitting, and leaving here keeps the line count out of
        // the division below.
        if (lines.isEmpty()) {
            block.points = largest;
            return block;
        }
        // Widths and line spacing grow in step with the size: the largest
        // size's figures give the size to try first, then a smaller one
        // while a line still passes the box.
        const QFontMetricsF &large = metrics(largest);
        double widest = 0;
        for (const QString &line : lines)
            widest = std::max(widest, large.horizontalAdvance(line));
        // With a largest size of 12, a widest line of 290 units in a box of 250 gives 10.34,
        // rounded down to 10. Lines that are all empty have no width and put no limit on the size.
        const double byWidth = widest > 0 ? largest * width / widest : largest;
        const double byHeight = largest * height / (large.lineSpacing() * double(lines.size()));
        double points = std::min(largest, std::floor(std::min(byWidth, byHeight) / Step) * Step);
        // An estimate under the smallest size is raised to it, so that size is still tried before
        // the block is declared too long.
        for (points = std::max(points, SmallestPoints); points >= SmallestPoints; points -= Step) {
            if (fits(lines, points, width, height)) {
                block.points = points;
                return block;
            }
        }
        // Too long even at the smallest size: what passes the box is cut
        // off, so nothing is drawn outside the label.
        block.points = SmallestPoints;
        block.fits = false;
        const QFontMetricsF &small = metrics(SmallestPoints);
        // Whole lines only: a height of 100 with a spacing of 30 keeps the first three. At least
        // one line is kept, even in a box lower than a line.
        const int room = std::max(1, int(height / small.lineSpacing()));
        block.lines = lines.mid(0, room);
        for (QString &line : block.lines)
            line = small.elidedText(line, Qt::ElideRight, width);
        return block;
    }

private:
    bool fits(const QStringList &lines, double points, double width, double height)
    {
        const QFontMetricsF &m = metrics(points);
        if (m.lineSpacing() * double(lines.size()) > height)
            return false;
        return std::all_of(lines.begin(), lines.end(),
                           [&m, width](const QString &line) { return m.horizontalAdvance(line) <= width; });
    }

    const QPaintDevice &m_device;
    const double m_perMm;
    std::map<int, QFontMetricsF> m_metrics;
};

// Where each card's block goes: its page (0 first) and box in millimetres.
struct TPlacedBlock {
    int card = 0;
    int page = 0;
    TRectMm box;
    double largest = LargestPoints;
};

std::vector<TPlacedBlock> Place(const TLabelJob &job)
{
    std::vector<TPlacedBlock> placed;
    placed.reserve(job.cards.size());
    if (job.envelopes) {
        // A number outside the table takes the nearest entry instead of reading past its ends.
        const TEnvelope &envelope =
            Envelopes[std::size_t(std::clamp(job.envelope, 0, int(Envelopes.size()) - 1))];
        int page = 0;
        for (const int n : job.cards)
            placed.push_back({n, page++, envelope.window, LargestPoints});
        return placed;
    }
    const TLabelSheet &sheet =
        LabelSheets[std::size_t(std::clamp(job.sheet, 0, int(LabelSheets.size()) - 1))];
    // From the user's count, which starts at 1, to an index from 0. On a sheet of 24 starting at
    // label 23, two cards take indexes 22 and 23, and the third opens page 1 at index 0.
    int at = std::clamp(job.startLabel, 1, sheet.Count()) - 1;
    int page = 0;
    for (const int n : job.cards) {
        // The page turns only when another card needs a place, so a sheet filled to its last label
        // adds no blank one.
        if (at == sheet.Count()) {
            at = 0;
            ++page;
        }
        placed.push_back({n, page, sheet.TextBox(at++), LargestPoints});
    }
    return placed;
}

void DrawBlock(QPainter &painter, TFitter &fitter, const TFittedBlock &block, const TRectMm &box)
{
    const QFontMetricsF &m = fitter.metrics(block.points);
    painter.setFont(fitter.font(block.points));
    const double perMm = fitter.perMm();
    const double x = box.left * perMm;
    // drawText takes the baseline, not the top of the line, hence the ascent. Two lines of 20 in a
    // box of 100 leave 60 free, so the text starts 30 below the top.
    double baseline = box.top * perMm +
        (box.height * perMm - m.lineSpacing() * double(block.lines.size())) / 2 + m.ascent();
    for (const QString &line : block.lines) {
        painter.drawText(QPointF(x, baseline), line);
        baseline += m.lineSpacing();
    }
}

} // namespace

QPageLayout LabelPageLayout(const TLabelJob &job)
{
    if (job.envelopes)
        return QPageLayout(EnvelopeSize(job.envelope), QPageLayout::Landscape, QMarginsF(),
                           QPageLayout::Millimeter);
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
}

void SetLabelPrinter(QPrinter &printer, const TLabelJob &job)
{
    // The layout first: setting it takes the printer out of full page mode,
    // where a printer's own minimum margins would move the origin.
    printer.setPageLayout(LabelPageLayout(job));
    printer.setFullPage(true);
}

// The metrics last for this one call; loops over many cards keep a TFitter of their own to reuse
// them.
TFittedBlock FitBlock(const QStringList &lines, double widthMm, double heightMm, const QPaintDevice &device)
{
    TFitter fitter(device);
    return fitter.fit(lines, widthMm, heightMm, LargestPoints);
}

QStringList BlockLines(const TCardTable &table, int n)
{
    QStringList lines;
    for (const std::string &line : AddressBlock(table.card(n)).lines)
        lines << ToQString(line);
    return lines;
}

std::vector<int> CardsNotFitting(const TCardTable &table, const TLabelJob &job)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Nothing is painted on this writer: it only lends its resolution to the metrics.
    QPdfWriter reference(&buffer);
    TFitter fitter(reference);
    std::vector<int> cards;
    for (const TPlacedBlock &placed : Place(job)) {
        if (!fitter.fit(BlockLines(table, placed.card), placed.box.width, placed.box.height, placed.largest)
                 .fits)
            cards.push_back(placed.card);
    }
    return cards;
}

int DrawLabels(const TCardTable &table, const TLabelJob &job, QPagedPaintDevice &device)
{
    const std::vector<TPlacedBlock> placed = Place(job);
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    TFitter fitter(device);
    // A printer that shifts the page: every label moves with the offset.
    painter.translate(job.offsetX * fitter.perMm(), job.offsetY * fitter.perMm());
    painter.setPen(Qt::black);

    // Fitted once for all the envelopes. It keeps no lines when the job is for labels or names no
    // valid card, and the loop then draws no sender.
    TFittedBlock sender;
    const TRectMm senderBox =
        Envelopes[std::size_t(std::clamp(job.envelope, 0, int(Envelopes.size()) - 1))].sender;
    if (job.envelopes && job.sender >= 1 && job.sender <= CardCount)
        sender =
            fitter.fit(BlockLines(table, job.sender), senderBox.width, senderBox.height, SenderLargestPoints);

    int page = 0;
    bool drawnOnPage = false;
    for (const TPlacedBlock &block : placed) {
        // The painter begins on the first page, so a new one is asked for only when the page
        // number changes.
        if (block.page != page) {
            device.newPage();
            page = block.page;
            drawnOnPage = false;
        }
        if (job.envelopes && !drawnOnPage && !sender.lines.isEmpty())
            DrawBlock(painter, fitter, sender, senderBox);
        DrawBlock(painter, fitter,
                  fitter.fit(BlockLines(table, block.card), block.box.width, block.box.height, block.largest),
                  block.box);
        drawnOnPage = true;
    }
    // Pages count from 0, hence the one added. A job without cards still gives 1, the blank page
    // the painter opened.
    return painter.end() ? page + 1 : 0;
}

QByteArray LabelsPdf(const TCardTable &table, const TLabelJob &job)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(job.envelopes ? QStringLiteral("Pavix — Enveloppes")
                                      : QStringLiteral("Pavix — Étiquettes"));
        writer.setCreator(QStringLiteral("Pavix"));
        // The layout has to be in place before DrawLabels begins painting, as that opens the first
        // page.
        writer.setPageLayout(LabelPageLayout(job));
        if (DrawLabels(table, job, writer) == 0)
            return {};
    }
    // Read after the writer's scope has closed, when the document is complete.
    return buffer.data();
}

QString LabelsPdfName(const TLabelJob &job)
{
    return QString::fromUtf8(job.envelopes ? EnvelopesPdfFileName : LabelsPdfFileName);
}
