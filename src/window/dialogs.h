#pragma once

#include <QString>

class QWidget;

// The message boxes of the program, captioned "Pavix", with the button
// labels a French system shows whatever translation is installed. Their
// texts are always shown as plain text: they carry file names and imported
// text, never markup, and no box opens a link.
enum class TAnswer { Yes, No, Ignore, Cancel };

// Yes, No and Ignore; Return answers Yes, Escape or closing the box No.
TAnswer AskConfirmation(QWidget *parent, const QString &text);
// Yes, No and Cancel ("&Annuler"), for a question where No gives something
// up: Return answers Yes, Escape or closing the box Cancel, never No.
TAnswer AskYesNoCancel(QWidget *parent, const QString &text);
// Yes and No, for a question where Yes goes on: Return answers Yes, Escape
// or closing the box No.
TAnswer AskYesNo(QWidget *parent, const QString &text);
// The action's button and "Annuler": Return answers Yes, Escape or closing
// the box Cancel.
TAnswer AskOrCancel(QWidget *parent, const QString &text, const QString &action);
// text, then question as a second line, with "&Réessayer" and "&Annuler":
// Return answers Yes (try again), Escape or closing the box Cancel.
TAnswer AskRetryCancel(QWidget *parent, const QString &text, const QString &question);
// One OK button. why, when given, is a second line under the text: the
// cause of an error, as the box's informative text.
void ShowInformation(QWidget *parent, const QString &text, const QString &why = QString());

// What an information box says: its text and, when given, why.
struct TBoxText {
    QString text;
    QString why;
};
inline void ShowInformation(QWidget *parent, const TBoxText &box)
{
    ShowInformation(parent, box.text, box.why);
}
