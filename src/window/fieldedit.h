#pragma once

#include <QLineEdit>

// A line edit whose length limit applies to typing only, as the card boxes
// need: a text assigned by the program is shown whole, however long (a
// grouped telephone number may exceed the box's 20 characters). QLineEdit's
// own maxLength would also cut assigned texts, so it is left unlimited.
// textChanged stays synchronous and is not raised when the same text is set.
class TFieldEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int charLimit READ charLimit WRITE setCharLimit)

public:
    explicit TFieldEdit(QWidget *parent = nullptr);

    // Maximum number of characters (UTF-16 units) that typing or pasting may
    // bring the text to; 0 means no limit.
    int charLimit() const { return m_charLimit; }
    void setCharLimit(int limit) { m_charLimit = limit; }

    // Sets the text from the program: shown whole, never cut.
    void assignText(const QString &text);

private:
    friend class TTypingLimit;
    int m_charLimit = 0;
    bool m_assigning = false;
    QString m_lastText;
};
