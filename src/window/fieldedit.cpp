#include "fieldedit.h"

#include <QApplication>
#include <QTextBoundaryFinder>

namespace {

std::function<void()> &LimitBeep()
{
    static std::function<void()> beep;
    return beep;
}

void Beep()
{
    if (LimitBeep())
        LimitBeep()();
    else
        QApplication::beep();
}

// The end of the character that starts at i: a surrogate pair is one
// character, a lone surrogate one of its own.
qsizetype CharacterEnd(QStringView text, qsizetype i)
{
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return i + 2;
    return i + 1;
}

// UTF-8 bytes of the character text[i, end): a lone surrogate counts as the
// three bytes of the replacement character it is written as.
int CharacterBytes(QStringView text, qsizetype i, qsizetype end)
{
    if (end - i == 2)
        return 4;
    const char16_t u = text.at(i).unicode();
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

int Utf8Bytes(QStringView text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype end = CharacterEnd(text, i);
        bytes += CharacterBytes(text, i, end);
        i = end;
    }
    return bytes;
}

// A line break is one blank; other control characters go.
QString OneLine(QStringView text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == '\r' || u == '\n') {
            line += QLatin1Char(' ');
            if (u == '\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (u >= 32 && u != 127) {
            line += text.at(i);
        }
    }
    return line;
}

// The longest start of text that takes at most `room` UTF-8 bytes, never
// ending inside a character nor inside a cluster of characters that make one
// letter on screen (a letter and its combining accents, an emoji sequence
// joined by U+200D, a flag): a cluster that does not fit whole is left out.
qsizetype FittingStart(const QString &text, int room)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype next = clusters.toNextBoundary(); next > end; next = clusters.toNextBoundary()) {
        room -= Utf8Bytes(QStringView(text).mid(end, next - end));
        if (room < 0)
            break;
        end = next;
    }
    return end;
}

} // namespace

std::size_t FittingBytes(std::string_view utf8, std::size_t room)
{
    if (utf8.size() <= room)
        return utf8.size();
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const qsizetype fits = FittingStart(text, int(qMin<std::size_t>(room, 1u << 20)));
    return std::size_t(Utf8Bytes(QStringView(text).left(fits)));
}

void SetLimitBeep(std::function<void()> beep) { LimitBeep() = std::move(beep); }

TInputFilter::TInputFilter(QLineEdit *edit)
    : QValidator(edit)
    , m_edit(edit)
    , m_lastText(edit->text())
{
    edit->setValidator(this);
    // For a field box this comes before the form binds the box's change
    // handler, so the view of the former text is current before it runs.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_lastText = text; });
}

void TInputFilter::assign(const QString &text)
{
    m_assigning = true;
    m_edit->setText(text);
    m_assigning = false;
}

QValidator::State TInputFilter::validate(QString &input, int &pos) const
{
    const QString &old = m_lastText;
    if (m_assigning || input.size() == 0 || input == old)
        return Acceptable;

    // The new run is what lies between the common head and tail, never
    // starting or ending between the two halves of a surrogate pair.
    const qsizetype shorter = qMin(old.size(), input.size());
    qsizetype head = 0;
    while (head < shorter && old.at(head) == input.at(head))
        ++head;
    if (head > 0 && input.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < shorter - head && old.at(old.size() - 1 - tail) == input.at(input.size() - 1 - tail))
        ++tail;
    if (tail > 0 && input.at(input.size() - tail).isLowSurrogate())
        --tail;
    const QStringView inserted = QStringView(input).mid(head, input.size() - head - tail);
    if (inserted.isEmpty())
        return Acceptable; // a deletion

    QString kept = OneLine(inserted);
    if (m_byteLimit > 0) {
        const int room = m_byteLimit - Utf8Bytes(QStringView(input).left(head)) -
            Utf8Bytes(QStringView(input).right(tail));
        const qsizetype fits = FittingStart(kept, qMax(0, room));
        // Nothing of a keystroke or a paste fits: it is refused whole, so the
        // line edit undoes it (a replaced selection comes back) without a
        // change signal.
        if (fits == 0 && !kept.isEmpty()) {
            Beep();
            return Invalid;
        }
        if (fits < kept.size()) {
            Beep();
            kept.truncate(fits);
        }
    }
    if (kept == inserted)
        return Acceptable;
    const QString result = input.left(head) + kept + input.right(tail);
    if (result == old)
        return Invalid;
    input = result;
    pos = int(head + kept.size());
    return Acceptable;
}

TFieldEdit::TFieldEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(32767);
    m_filter = new TInputFilter(this);
}
