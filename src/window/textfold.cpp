#include "textfold.h"

#include "textconv.h"

#include <QString>

namespace {

bool IsMark(QChar c)
{
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default: return false;
    }
}

} // namespace

std::string FoldForFinding(std::string_view text)
{
    // Plain ASCII, most fields: only the capitals change.
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string folded(text);
        for (char &c : folded) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return folded;
    }

    // Qt's case folding is the simple one, which keeps ß; its upper case is
    // the full one (ß to SS), so folding, raising and folding again gives the
    // full fold. The decomposition comes first, so that a letter and its
    // accent are two characters by then, and again after, for what the case
    // mapping brought.
    QString s = ToQString(text).normalized(QString::NormalizationForm_KD);
    s = s.toCaseFolded().toUpper().toCaseFolded().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(s.size());
    for (const QChar c : s) {
        if (IsMark(c))
            continue;
        // The two ligatures French writes (bœuf, Lætitia) are letters of
        // their own in Unicode, with no decomposition to fold them by.
        if (c == QChar(0x0153))
            folded += QLatin1String("oe");
        else if (c == QChar(0x00E6))
            folded += QLatin1String("ae");
        else
            folded += c;
    }
    return ToBytes(folded);
}
