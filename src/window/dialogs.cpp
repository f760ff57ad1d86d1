#include "dialogs.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <initializer_list>

namespace {

const QString BoxCaption = QStringLiteral("Pavix");

// A box's texts carry file names, imported text and the system's words: as
// rich text, a name like "<img src=x>" would make the box read the file x
// (a FIFO there hangs the window) and "<a href=...>" would show a live link.
// Every label of the box shows its text as plain text and opens nothing.
void ShowPlainText(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    for (QLabel *label : box.findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse &
                                       ~Qt::LinksAccessibleByKeyboard);
    }
}

struct TButton {
    const char *label;
    QMessageBox::ButtonRole role;
    TAnswer answer;
};

// A question box with the buttons in the order given; the first one answers
// Return, `escape` answers Escape and the box's own close button.
TAnswer Ask(QWidget *parent, const QString &text, std::initializer_list<TButton> buttons, TAnswer escape)
{
    QMessageBox box(QMessageBox::Question, BoxCaption, QString(), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    QList<QPair<QPushButton *, TAnswer>> added;
    for (const TButton &b : buttons) {
        QPushButton *button = box.addButton(QString::fromUtf8(b.label), b.role);
        added.append({button, b.answer});
        if (b.answer == escape)
            box.setEscapeButton(button);
    }
    box.setDefaultButton(added.first().first);
    ShowPlainText(box);
    box.exec();
    const QAbstractButton *clicked = box.clickedButton();
    for (const auto &[button, answer] : added) {
        if (clicked == button)
            return answer;
    }
    return escape;
}

} // namespace

TAnswer AskConfirmation(QWidget *parent, const QString &text)
{
    return Ask(parent, text,
               {{"&Oui", QMessageBox::YesRole, TAnswer::Yes},
                {"&Non", QMessageBox::NoRole, TAnswer::No},
                {"&Ignorer", QMessageBox::RejectRole, TAnswer::Ignore}},
               TAnswer::No);
}

TAnswer AskYesNoCancel(QWidget *parent, const QString &text)
{
    return Ask(parent, text,
               {{"&Oui", QMessageBox::YesRole, TAnswer::Yes},
                {"&Non", QMessageBox::NoRole, TAnswer::No},
                {"&Annuler", QMessageBox::RejectRole, TAnswer::Cancel}},
               TAnswer::Cancel);
}

TAnswer AskOrCancel(QWidget *parent, const QString &text, const QString &action)
{
    const QByteArray label = action.toUtf8();
    return Ask(parent, text,
               {{label.constData(), QMessageBox::AcceptRole, TAnswer::Yes},
                {"Annuler", QMessageBox::RejectRole, TAnswer::Cancel}},
               TAnswer::Cancel);
}

TAnswer AskYesNo(QWidget *parent, const QString &text)
{
    return Ask(parent, text,
               {{"&Oui", QMessageBox::YesRole, TAnswer::Yes}, {"&Non", QMessageBox::NoRole, TAnswer::No}},
               TAnswer::No);
}

TAnswer AskRetryCancel(QWidget *parent, const QString &text, const QString &question)
{
    return Ask(parent, text + QLatin1Char('\n') + question,
               {{"&Réessayer", QMessageBox::AcceptRole, TAnswer::Yes},
                {"&Annuler", QMessageBox::RejectRole, TAnswer::Cancel}},
               TAnswer::Cancel);
}

void ShowInformation(QWidget *parent, const QString &text, const QString &why)
{
    QMessageBox box(QMessageBox::Information, BoxCaption, QString(), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (!why.isEmpty())
        box.setInformativeText(why);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    ShowPlainText(box);
    box.exec();
}
