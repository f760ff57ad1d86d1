#include "dialogs.h"

#include <QMessageBox>
#include <QPushButton>

namespace {
const QString BoxCaption = QStringLiteral("Pavix");
}

TAnswer AskConfirmation(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, BoxCaption, text, QMessageBox::NoButton, parent);
    QPushButton *yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    QPushButton *ignore = box.addButton(QStringLiteral("&Ignorer"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    const QAbstractButton *clicked = box.clickedButton();
    if (clicked == yes)
        return TAnswer::Yes;
    if (clicked == ignore)
        return TAnswer::Ignore;
    return TAnswer::No;
}

void ShowInformation(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, BoxCaption, text, QMessageBox::NoButton, parent);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}
