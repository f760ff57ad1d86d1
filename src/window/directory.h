#pragma once

// The directory of the cards on paper: every card that is not empty, in the
// French order of its names, as blocks of lines in columns on A4 pages, with
// a heading and the page numbers. One renderer over any paged device: the PDF
// export and the printer draw the same pages.

#include "card.h"
#include "directoryorder.h"

#include <QByteArray>
#include <QDate>
#include <QFont>
#include <QString>
#include <vector>

class QPagedPaintDevice;

// The face of everything Pavix draws on paper, drawn without ligatures so
// that the PDF's text holds the letters as typed.
QFont TextLayerFont();

// The directory's title, at the top of every page and in the PDF's and the
// print job's names.
QString DirectoryTitle();

// French collation, accents and capitals with their letters.
cardstore::TTextOrder FrenchTextOrder();

// The order of the directory with French collation: accents and capitals
// sort with their letters ("Émile" beside "Emile" and "emile").
std::vector<int> FrenchDirectoryOrder(const cardstore::TCardTable &table);

// The directory's page: A4 portrait, 15 mm margins (a printer's own larger
// minimum margins win). A print dialog may change it afterwards.
void SetDirectoryPage(QPagedPaintDevice &device);

// Draws the directory of the table on the device, dated date; the number of
// pages drawn, 0 when the device could not be painted on.
int DrawDirectory(const cardstore::TCardTable &table, QPagedPaintDevice &device, const QDate &date);

// The directory as a PDF document; empty when it could not be made.
QByteArray DirectoryPdf(const cardstore::TCardTable &table, const QDate &date);
