#pragma once

// Labels and envelopes on paper: the cards' address blocks (mailing.h) on a
// sheet of labels or one envelope a page, each block in the one font size
// that fits its box, left-aligned and centred from top to bottom. One
// renderer over any paged device: the PDF and the printer draw the same
// pages.

#include "card.h"
#include "mailing.h"

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <vector>

class QPagedPaintDevice;
class QPrinter;

// One mailing as the dialog sets it up.
struct TLabelJob {
    bool envelopes = false;
    int sheet = 0;          // in cardstore::LabelSheets
    int envelope = 0;       // in cardstore::Envelopes
    std::vector<int> cards; // in the order they print
    int sender = 0;         // the sender's card on envelopes; 0 for none
    int startLabel = 1;     // the first free label of the first sheet, 1 first
    double offsetX = 0;     // the printer's shift, millimetres to the right
    double offsetY = 0;     // and down
};

// The smallest and largest sizes a block is set in, in points.
constexpr double SmallestPoints = 7;
constexpr double LargestPoints = 12;

// The page of the job: A4 portrait for labels, the envelope lying long side
// across; no margins, the positions being the paper's own.
QPageLayout LabelPageLayout(const TLabelJob &job);
// The same on a printer, which then draws from the paper's corner.
void SetLabelPrinter(QPrinter &printer, const TLabelJob &job);

// A block set to fit a box: its lines, the size, and whether it fits at all
// (a block that does not is set at SmallestPoints, its lines cut to the box).
struct TFittedBlock {
    QStringList lines;
    double points = SmallestPoints;
    bool fits = true;
};
class QPaintDevice;
TFittedBlock FitBlock(const QStringList &lines, double widthMm, double heightMm, const QPaintDevice &device);

// The lines of card n's block as printed.
QStringList BlockLines(const cardstore::TCardTable &table, int n);

// The cards of the job whose block does not fit its box even at the
// smallest size.
std::vector<int> CardsNotFitting(const cardstore::TCardTable &table, const TLabelJob &job);

// Draws the job on the device; the number of pages, 0 when the device could
// not be painted on.
int DrawLabels(const cardstore::TCardTable &table, const TLabelJob &job, QPagedPaintDevice &device);

// The job as a PDF document; empty when it could not be made.
QByteArray LabelsPdf(const cardstore::TCardTable &table, const TLabelJob &job);

// The name of the job's PDF file: "Pavix-etiquettes.pdf" or "Pavix-enveloppes.pdf".
QString LabelsPdfName(const TLabelJob &job);
