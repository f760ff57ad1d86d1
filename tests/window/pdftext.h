#pragma once

// A PDF read back as a reader sees it, with poppler's tools (pdftotext,
// pdffonts): the text of each page, and the fonts that are not embedded.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Poppler's tools are Linux programs: the Windows build of the suites, run
// under Wine, cannot start them.
#ifdef Q_OS_WIN
constexpr bool PdfToolsHere = false;
#else
constexpr bool PdfToolsHere = true;
#endif

// The text of each page in the order it was drawn (pdftotext -raw), or an
// empty list when the file could not be read.
inline QStringList PdfPageTexts(const QString &path)
{
    QProcess tool;
    tool.start(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\f'));
    // Each page ends with a form feed: the last piece is what follows the last.
    if (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    return pages;
}

// The fonts of the document that are not embedded, by name; "pdffonts
// failed" when it could not be read, "no font" when it has none.
inline QStringList PdfFontsNotEmbedded(const QString &path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdffonts"), {path});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {QStringLiteral("pdffonts failed")};
    // name, type (may hold blanks), encoding, then emb sub uni object ID.
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    QStringList notEmbedded;
    int fonts = 0;
    for (const QString &line : lines.mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (columns.size() < 6)
            continue;
        ++fonts;
        if (columns.at(columns.size() - 5) != QLatin1String("yes"))
            notEmbedded << columns.first();
    }
    return fonts ? notEmbedded : QStringList{QStringLiteral("no font")};
}

// One word of a page as pdftotext -bbox reads it: its text and its box in
// points from the page's top left corner.
struct TPdfWord {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The words of each page, in the order they were drawn, or an empty list
// when the file could not be read.
inline QList<QList<TPdfWord>> PdfPageWords(const QString &path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    QList<QList<TPdfWord>> pages;
    const QString html = QString::fromUtf8(tool.readAllStandardOutput());
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page |<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            pages.append(QList<TPdfWord>());
            continue;
        }
        if (pages.isEmpty())
            continue;
        QString text = m.captured(5);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&apos;"), QLatin1String("'"));
        pages.last().append({text, m.captured(1).toDouble(), m.captured(2).toDouble(),
                             m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return pages;
}
