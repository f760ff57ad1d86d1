#pragma once

#include "addressbook.h"
#include "bookpassword.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace cardstore {
class TCardSession;
} // namespace cardstore

namespace pavixsync {
class TDavClient;
struct TDavOutcome;
} // namespace pavixsync

// "Carnet d'adresses en ligne": the cards kept in step with an address book
// on a CardDAV server. The user gives the address, the user's name and the
// password ("Mémoriser" keeps it in the system's keyring); "Aperçu" lists in
// words every change a sync would make in both directions, "Synchroniser"
// lists them too and waits for "Appliquer". Nothing is sent and no card
// changes before "Appliquer"; deletions are ticked one by one, conflicts
// answered one by one, and many deletions asked about again.
//
// The run of one sync: the book found (or the one known), its listing, the
// contacts the plan needs fetched, the plan (the session's), the list; on
// "Appliquer" the journal, the operations sent in order, their answers back
// to the session, which puts what came from the server into the table as
// one undoable step, unsaved. The network runs off the window's thread: a
// progress bar and "Annuler" meanwhile, and the window behind keeps
// painting.
//
// Everything that comes from outside (server names, contacts' values, the
// server's fault details) is shown as plain text.
class TBookDialog : public QDialog {
    Q_OBJECT

public:
    // cardsChanged(card) runs after a sync changed cards of the table (card:
    // the first of them), so that the window shows them at once.
    TBookDialog(cardstore::TCardSession &session, std::function<void(int card)> cardsChanged,
                QWidget *parent = nullptr);
    ~TBookDialog() override;

    // For tests and screen readers alike, the controls by role.
    QLineEdit *addressEdit() const { return m_address; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QCheckBox *rememberTick() const { return m_remember; }
    QComboBox *bookChoice() const { return m_books; }
    QListWidget *changeList() const { return m_changes; }
    QPushButton *previewButton() const { return m_preview; }
    QPushButton *syncButton() const { return m_sync; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *undoButton() const { return m_undo; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *closeButton() const { return m_close; }
    QProgressBar *progressBar() const { return m_progress; }
    // The sentence under the list: what was found, what went wrong.
    QString stateText() const;
    // The keyring's sentence ("" while it answers as asked).
    QString keyringText() const;
    // The plan listed (empty before the first "Aperçu").
    const cardstore::TSyncPlan &plan() const { return m_plan; }
    // True while the network or the keyring works.
    bool busy() const;

    // The conflict shown below the list: its two sides and its answers.
    QGroupBox *conflictBox() const { return m_conflict; }
    QRadioButton *keepPavixChoice() const { return m_keepPavix; }
    QRadioButton *takeServerChoice() const { return m_takeServer; }
    QRadioButton *keepBothChoice() const { return m_keepBoth; }
    QString pavixSideText() const;
    QString serverSideText() const;

    // Escape and "Fermer": while the network works they stop it first.
    void reject() override;

private:
    enum class TRun { Preview, Sync, Undo };
    enum class TStep { Idle, Discover, List, Fetch, Send };

    void start(TRun run);
    bool askPlainHttp();
    void discover();
    void finished(const pavixsync::TDavOutcome &outcome);
    void booksFound(const pavixsync::TDavOutcome &outcome);
    void list();
    void listed(const std::vector<cardstore::TServerEntry> &listing);
    void fetched(const std::vector<cardstore::TServerContact> &contacts);
    void apply();
    void sent(const std::vector<cardstore::TServerResult> &results, const QString &why = QString());
    void failed(const pavixsync::TDavOutcome &outcome);
    void cancel();
    // Who asks and the certificates accepted, for the client's next call.
    void giveAccess();

    void showPlan();
    void showRow(int row);
    void rowTicked(QListWidgetItem *item);
    void currentRowChanged(int row);
    void answerChosen();
    void setWorking(bool working, const QString &what = QString());
    void setState(const QString &text);
    void updateButtons();

    // The account as the fields say, with what the session knows (book,
    // fingerprints) kept when the address and user are the same.
    cardstore::TBookAccount typedAccount() const;
    void keepAccount(const cardstore::TBookAccount &account);
    void passwordRead(const pavixsync::TPasswordResult &result);
    void rememberToggled(bool on);
    void keepPasswordIfAsked();

    cardstore::TCardSession &m_session;
    std::function<void(int)> m_cardsChanged;
    std::unique_ptr<pavixsync::TDavClient> m_client;
    pavixsync::TBookPassword m_keyring;

    QLineEdit *m_address;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QCheckBox *m_remember;
    QLabel *m_keyringState;
    QLabel *m_booksLabel;
    QComboBox *m_books;
    QListWidget *m_changes;
    QGroupBox *m_conflict;
    QPlainTextEdit *m_pavixSide;
    QPlainTextEdit *m_serverSide;
    QRadioButton *m_keepPavix;
    QRadioButton *m_takeServer;
    QRadioButton *m_keepBoth;
    QLabel *m_state;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
    QPushButton *m_preview;
    QPushButton *m_sync;
    QPushButton *m_apply;
    QPushButton *m_undo;
    QPushButton *m_close;

    TRun m_run = TRun::Preview;
    TStep m_step = TStep::Idle;
    // The book of this run (a whole URL), and the listing the plan was made of.
    QString m_book;
    std::vector<cardstore::TServerEntry> m_listing;
    cardstore::TSyncPlan m_plan;
    // The plan may be applied ("Synchroniser" or the undo listed it).
    bool m_mayApply = false;
    std::vector<cardstore::TServerOp> m_ops;
    // Plain HTTP to this address was let go on by the user.
    QString m_plainHttpAllowed;
    bool m_showingPlan = false;
};
