#include "fieldedit.h"

#include <QValidator>

// Cuts what the user types or pastes so that the text stays within the
// limit; deleting is always allowed, even from a text that is over it.
class TTypingLimit : public QValidator {
public:
    explicit TTypingLimit(TFieldEdit *edit)
        : QValidator(edit)
        , m_edit(edit)
    { }

    State validate(QString &input, int &pos) const override
    {
        const int limit = m_edit->m_charLimit;
        const QString &old = m_edit->m_lastText;
        if (m_edit->m_assigning || limit <= 0 || input.size() <= limit || input.size() <= old.size())
            return Acceptable;

        // The inserted run is what lies between the common head and tail.
        qsizetype head = 0;
        const qsizetype shorter = qMin(old.size(), input.size());
        while (head < shorter && old.at(head) == input.at(head))
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && old.at(old.size() - 1 - tail) == input.at(input.size() - 1 - tail))
            ++tail;
        const qsizetype inserted = input.size() - head - tail;
        const qsizetype kept = input.size() - inserted;
        const qsizetype room = qMax<qsizetype>(0, limit - kept);
        const qsizetype take = qMin(inserted, room);
        if (take == inserted)
            return Acceptable;
        // Nothing fits and nothing was replaced: the keystroke is refused, so
        // the line edit undoes it without a change signal for the same text.
        if (take == 0 && head + tail == old.size())
            return Invalid;
        input = input.left(head + take) + input.right(tail);
        pos = int(head + take);
        return Acceptable;
    }

private:
    TFieldEdit *m_edit;
};

TFieldEdit::TFieldEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setMaxLength(32767);
    setValidator(new TTypingLimit(this));
    // Connected first, so the validator's view of the former text is kept
    // current before any handler runs.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { m_lastText = text; });
}

void TFieldEdit::assignText(const QString &text)
{
    m_assigning = true;
    setText(text);
    m_assigning = false;
}
