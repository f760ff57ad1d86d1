#pragma once

#include <QLineEdit>
#include <QValidator>

#include <cstddef>
#include <functional>
#include <string_view>

// How many bytes of the start of a UTF-8 text fit in room bytes, cut as the
// boxes cut what is pasted into them: between whole letters as the screen
// shows them (grapheme clusters). Text read from a file goes into the cards
// by the same rule.
std::size_t FittingBytes(std::string_view utf8, std::size_t room);

// What sounds when a box with a byte limit refuses a keystroke, or cuts what
// is typed or pasted to what its field keeps, as a Windows edit box does at
// its limit: the system's beep (QApplication::beep) unless another sound is
// set here; an empty function brings the system's beep back.
void SetLimitBeep(std::function<void()> beep);

// Keeps what the user types, pastes or drops into a one-line box to what
// that box can hold: each line break (CR LF, CR or LF) becomes one blank and
// other control characters are dropped, since a one-line box shows them as
// blanks while keeping them; then, when there is a byte limit, only the
// longest start of the new text whose UTF-8 bytes still fit is kept, cut
// between whole letters as the screen shows them (grapheme clusters). A
// keystroke of which nothing fits is refused. Deleting is always allowed,
// and texts that the program assigns through assign() pass untouched.
class TInputFilter : public QValidator {
public:
    // Installs itself as the box's validator.
    explicit TInputFilter(QLineEdit *edit);

    // Maximum number of UTF-8 bytes that typing or pasting may bring the text
    // to; 0 means no limit.
    int byteLimit() const { return m_byteLimit; }
    void setByteLimit(int limit) { m_byteLimit = limit; }

    // Sets the box's text from the program: kept whole, never cut or cleaned.
    void assign(const QString &text);

    State validate(QString &input, int &pos) const override;

private:
    QLineEdit *m_edit;
    int m_byteLimit = 0;
    bool m_assigning = false;
    QString m_lastText;
};

// A card's field box: a line edit whose limit, in the UTF-8 bytes that its
// field keeps, applies to what the user types or pastes, so the box always
// shows what the card holds. A text assigned by the program is shown whole
// (it comes from a card and fits, but for bytes that are no UTF-8, which
// the box shows as more). QLineEdit's own maxLength counts UTF-16 units and
// would also cut assigned texts, so it is left unlimited. textChanged stays
// synchronous and is not raised when the same text is set.
class TFieldEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int byteLimit READ byteLimit WRITE setByteLimit)

public:
    explicit TFieldEdit(QWidget *parent = nullptr);

    int byteLimit() const { return m_filter->byteLimit(); }
    void setByteLimit(int limit) { m_filter->setByteLimit(limit); }

    // Sets the text from the program: shown whole, never cut.
    void assignText(const QString &text) { m_filter->assign(text); }

private:
    TInputFilter *m_filter;
};
