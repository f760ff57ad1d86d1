/*
 * Drives the synchronisation of the card session with an online address book, as a chain of steps
 * kept in m_step. start() checks the fields and goes to discover() or list(); the client's answers
 * come back through finished(), which hands them to booksFound(), listed(), fetched() or sent().
 * The chain pauses after fetched(): m_plan fills the list, the user's ticks and answers go back
 * into it, and apply() acts on it only while m_mayApply holds. Editing the account while idle
 * drops a listed plan, so a plan is applied with the account it was made for.
 */
#include "bookdialog.h"

#include "cardsession.h"
#include "davclient.h"
#include "dialogs.h"
#include "faultwords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace cardstore;

namespace {

// The dialog's words are UTF-8 bytes, turned into QString by fromUtf8 where they are used.
const char *const Caption = "Carnet d'adresses en ligne";
const char *const AddressText = "Adresse";
const char *const UserText = "Utilisateur";
const char *const PasswordText = "Mot de passe";
const char *const RememberText = "Mémoriser";
const char *const BookText = "Carnet";
const char *const ChangesName = "Changements";
const char *const PreviewText = "&Aperçu";
const char *const SyncText = "&Synchroniser";
const char *const ApplyText = "&Appliquer";
const char *const UndoText = "Annuler la dernière synchronisation";
const char *const CloseText = "Fermer";
const char *const CancelText = "Annuler";
const char *const ConflictText = "Conflit";
const char *const PavixSideText = "Dans Pavix";
const char *const ServerSideText = "Sur le serveur";
const char *const PavixSideGone = "(La fiche a été vidée ou supprimée dans Pavix.)";
const char *const ServerSideGone = "(Le contact a été supprimé sur le serveur.)";
const char *const KeepPavixText = "Garder celle de Pavix";
const char *const TakeServerText = "Prendre celle du serveur";
const char *const KeepBothText = "Garder les deux";

const char *const NoKeyring = "Aucun trousseau de clés ne répond sur ce système : le mot de passe n'est pas "
                              "mémorisé et sera demandé à chaque lancement.";
const char *const KeyringRefused =
    "Le trousseau de clés a refusé l'accès : le mot de passe n'est pas mémorisé.";
const char *const NeedAddress = "Tapez l'adresse du serveur ou du carnet d'adresses (https://...).";
const char *const NeedUser = "Tapez le nom d'utilisateur et le mot de passe du carnet d'adresses.";
const char *const Discovering = "Recherche du carnet d'adresses...";
const char *const Listing = "Lecture de la liste des contacts du serveur...";
const char *const Fetching = "Lecture des contacts du serveur...";
const char *const Sending = "Envoi des changements au serveur...";
const char *const SeveralBooks =
    "Le serveur a plusieurs carnets d'adresses : choisissez-en un dans « Carnet », puis « Aperçu » ou "
    "« Synchroniser ».";
const char *const NoBook = "Aucun carnet d'adresses n'a été trouvé à cette adresse : vérifiez-la, ou tapez "
                           "l'adresse du carnet lui-même.";
const char *const NothingToDo = "Rien à synchroniser : les fiches et le carnet en ligne sont d'accord.";
const char *const PreviewDone =
    "Rien n'est envoyé ni changé : « Synchroniser » montre la même liste et attend "
    "« Appliquer ».";
const char *const SyncListed =
    "Vérifiez la liste : cochez les suppressions voulues, répondez aux conflits, puis « Appliquer ».";
const char *const UndoListed =
    "Les contacts du serveur seront remis comme avant la dernière synchronisation : « Appliquer » le fait.";
const char *const UnansweredConflicts =
    "Un conflit sans réponse n'est pas tranché : la fiche et le contact restent tels quels jusqu'à la "
    "prochaine synchronisation.";
const char *const Cancelled =
    "Arrêté : rien d'autre n'a été envoyé. La prochaine synchronisation reprend ce qui "
    "reste.";
// %1 is the address as a URL for display.
const char *const PlainHttp =
    "L'adresse %1 n'est pas chiffrée (http) : le mot de passe et les fiches passeraient "
    "en clair sur le réseau.\nContinuer tout de même ?";
const char *const PlainHttpGo = "Continuer en clair";
const char *const Untrusted =
    "Le système ne fait pas confiance au certificat du serveur %1.\n\nEmpreinte SHA-256 :\n%2\n\n"
    "N'acceptez ce certificat que si cette empreinte est bien celle de votre serveur (demandez-la à "
    "son administrateur).";
const char *const UntrustedGo = "Accepter ce certificat";
const char *const CertificateRefused = "Certificat refusé : rien n'a été lu ni envoyé.";
// %1 takes a whole phrase, OneDeletion or SomeDeletions with its number already filled in, and %2
// the size of the book.
const char *const ManyDeletions = "Vous allez supprimer %1, sur %2 du carnet.\nLes supprimer vraiment ?";
const char *const OneDeletion = "1 contact ou fiche";
const char *const SomeDeletions = "%1 contacts ou fiches";
const char *const ManyDeletionsGo = "Supprimer";
const char *const DeletionsKept = "Les suppressions n'ont pas été faites ; le reste a été appliqué.";
const char *const AskUndo =
    "Remettre les contacts du carnet en ligne comme avant la dernière synchronisation ?";
const char *const UndoGo = "Remettre";
const char *const JournalFailed =
    "Le journal « Pavix-carnet.journal » n'a pas pu être écrit : rien n'a été envoyé au serveur.";
const char *const BookFileFailed = "Le fichier « Pavix.carnet » n'a pas pu être écrit : la prochaine "
                                   "synchronisation retrouvera les fiches par "
                                   "leur contenu.";

// The field rows' captions, as the window shows them.
const char *const FieldCaptions[FieldCount] = {
    "Désignation", "Commentaire", "Catégorie",   "Nom",         "Prénom", "Rue",   "Ville & Pays",
    "Téléphone 1", "Téléphone 2", "Téléphone 3", "Téléphone 4", "Mail 1", "Mail 2"};

// The length is passed along, so a zero byte inside the text does not end it early.
QString FromStd(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
std::string ToStd(const QString &text)
{
    // The array is held in a local because constData() points into it; it has to live until the
    // std::string has copied the bytes.
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A card as lines "Nom : Dupont", its empty fields left out.
QString CardLines(const TCard &card)
{
    QStringList lines;
    // Captions are looked up through FieldIndex(), so the order of FieldCaptions has to follow
    // that numbering: a caption moved in the table would stand before another field's text.
    for (TCardField f : AllFields) {
        const std::string text = GetCardField(card, f);
        if (!text.empty())
            lines << QString::fromUtf8(FieldCaptions[FieldIndex(f)]) + QStringLiteral(" : ") + FromStd(text);
    }
    // A card whose fields are all empty gives an empty string, which currentRowChanged() takes as
    // the sign to show why that side is empty.
    return lines.join(QLatin1Char('\n'));
}

bool IsConflict(const TSyncChange &change) { return change.kind == TSyncKind::Conflict; }
bool IsDeletion(const TSyncChange &change)
{
    // This decides what unticking means in rowTicked(): a change of one of these three kinds goes
    // back to Ask, any other tickable change to Skip.
    return change.kind == TSyncKind::DeleteOnServer || change.kind == TSyncKind::DeleteFromServer ||
        change.kind == TSyncKind::RemoveFromServer;
}
// What the user may tick off: everything that does something, but conflicts
// (answered below the list) and what only is listed.
bool IsTickable(const TSyncChange &change)
{
    // Match and ChangedSince rows get no tick box, and a plan made of nothing else cannot be
    // applied: fetched() asks this same question for m_mayApply.
    return !IsConflict(change) && change.kind != TSyncKind::Match && change.kind != TSyncKind::ChangedSince;
}

QString AnswerWords(TSyncAnswer answer)
{
    // There is no default, so that a compiler can warn when a new answer is added to the
    // enumeration. Ask, Apply and Skip are not choices between two sides, and leave the switch for
    // the words that say the conflict is still open.
    switch (answer) {
    case TSyncAnswer::KeepPavix: return QString::fromUtf8(KeepPavixText);
    case TSyncAnswer::TakeServer: return QString::fromUtf8(TakeServerText);
    case TSyncAnswer::KeepBoth: return QString::fromUtf8(KeepBothText);
    case TSyncAnswer::Ask:
    case TSyncAnswer::Apply:
    case TSyncAnswer::Skip: break;
    }
    return QStringLiteral("à trancher");
}

QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Left to itself a QLabel guesses whether its text is rich text. These labels also show words
    // that come from outside the dialog, where something like "<b>" has to appear as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the widgets, joins their signals, then fills in the known account. The session is held by
// reference and must outlive the dialog. The side texts and radio buttons take m_conflict as
// parent in this list, so m_conflict has to be declared before them in the class: members are
// initialised in the order of declaration.
TBookDialog::TBookDialog(TCardSession &session, std::function<void(int)> cardsChanged, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_cardsChanged(std::move(cardsChanged))
    , m_client(std::make_unique<pavixsync::TDavClient>())
    , m_address(new QLineEdit(this))
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_remember(new QCheckBox(QString::fromUtf8(RememberText), this))
    , m_keyringState(PlainLabel(QString(), this))
    , m_booksLabel(PlainLabel(QString::fromUtf8(BookText), this))
    , m_books(new QComboBox(this))
    , m_changes(new QListWidget(this))
    , m_conflict(new QGroupBox(QString::fromUtf8(ConflictText), this))
    , m_pavixSide(new QPlainTextEdit(m_conflict))
    , m_serverSide(new QPlainTextEdit(m_conflict))
    , m_keepPavix(new QRadioButton(QString::fromUtf8(KeepPavixText), m_conflict))
    , m_takeServer(new QRadioButton(QString::fromUtf8(TakeServerText), m_conflict))
    , m_keepBoth(new QRadioButton(QString::fromUtf8(KeepBothText), m_conflict))
    , m_state(PlainLabel(QString(), this))
    , m_progress(new QProgressBar(this))
    , m_cancel(new QPushButton(QString::fromUtf8(CancelText), this))
    , m_preview(new QPushButton(QString::fromUtf8(PreviewText), this))
    , m_sync(new QPushButton(QString::fromUtf8(SyncText), this))
    , m_apply(new QPushButton(QString::fromUtf8(ApplyText), this))
    , m_undo(new QPushButton(QString::fromUtf8(UndoText), this))
    , m_close(new QPushButton(QString::fromUtf8(CloseText), this))
{
    setWindowTitle(QString::fromUtf8(Caption));
    setObjectName(QStringLiteral("bookDialog"));
    setAccessibleName(windowTitle());

    m_address->setObjectName(QStringLiteral("bookAddress"));
    m_user->setObjectName(QStringLiteral("bookUser"));
    m_password->setObjectName(QStringLiteral("bookPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_remember->setObjectName(QStringLiteral("bookRemember"));
    m_keyringState->setObjectName(QStringLiteral("bookKeyringState"));
    // Hidden until passwordRead() has something to say; keyringText() reports an empty text for as
    // long as it is hidden.
    m_keyringState->setVisible(false);
    m_books->setObjectName(QStringLiteral("bookChoice"));
    m_changes->setObjectName(QStringLiteral("bookChanges"));
    m_changes->setAccessibleName(QString::fromUtf8(ChangesName));
    m_changes->setMinimumSize(560, 220);
    m_changes->setUniformItemSizes(true);
    m_conflict->setObjectName(QStringLiteral("bookConflict"));
    m_pavixSide->setObjectName(QStringLiteral("bookPavixSide"));
    m_serverSide->setObjectName(QStringLiteral("bookServerSide"));
    m_keepPavix->setObjectName(QStringLiteral("bookKeepPavix"));
    m_takeServer->setObjectName(QStringLiteral("bookTakeServer"));
    m_keepBoth->setObjectName(QStringLiteral("bookKeepBoth"));
    m_state->setObjectName(QStringLiteral("bookState"));
    m_progress->setObjectName(QStringLiteral("bookProgress"));
    m_progress->setAccessibleName(QStringLiteral("Avancement"));
    m_cancel->setObjectName(QStringLiteral("bookCancel"));
    m_preview->setObjectName(QStringLiteral("bookPreview"));
    m_sync->setObjectName(QStringLiteral("bookSync"));
    m_apply->setObjectName(QStringLiteral("bookApply"));
    m_undo->setObjectName(QStringLiteral("bookUndo"));
    m_close->setObjectName(QStringLiteral("bookClose"));

    // The fields with their captions, each caption the field's name for a
    // screen reader.
    auto *form = new QFormLayout;
    auto addRow = [&](const char *caption, QWidget *field, QWidget *beside = nullptr) {
        QLabel *label = PlainLabel(QString::fromUtf8(caption), this);
        label->setBuddy(field);
        field->setAccessibleName(QString::fromUtf8(caption));
        if (!beside) {
            form->addRow(label, field);
            return;
        }
        // The field takes all the spare width and the widget beside it keeps its own, as with the
        // password and its tick box.
        auto *row = new QHBoxLayout;
        row->addWidget(field, 1);
        row->addWidget(beside);
        form->addRow(label, row);
    };
    addRow(AddressText, m_address);
    addRow(UserText, m_user);
    addRow(PasswordText, m_password, m_remember);
    m_booksLabel->setBuddy(m_books);
    m_books->setAccessibleName(QString::fromUtf8(BookText));
    form->addRow(m_booksLabel, m_books);
    // Label and choice are shown and hidden together, and appear only when booksFound() has
    // several books to offer. start() reads this hidden state to tell whether a choice counts.
    m_booksLabel->setVisible(false);
    m_books->setVisible(false);

    // The two sides of the conflict chosen in the list, and its answers.
    for (QPlainTextEdit *side : {m_pavixSide, m_serverSide}) {
        side->setReadOnly(true);
        // Tab is left to the dialog, which the tab order set further down relies on to lead
        // through both texts.
        side->setTabChangesFocus(true);
        side->setMaximumHeight(150);
    }
    m_pavixSide->setAccessibleName(QString::fromUtf8(PavixSideText));
    m_serverSide->setAccessibleName(QString::fromUtf8(ServerSideText));
    auto *sides = new QHBoxLayout;
    for (auto [caption, side] :
         {std::pair{PavixSideText, m_pavixSide}, std::pair{ServerSideText, m_serverSide}}) {
        auto *column = new QVBoxLayout;
        QLabel *label = PlainLabel(QString::fromUtf8(caption), m_conflict);
        label->setBuddy(side);
        column->addWidget(label);
        column->addWidget(side);
        sides->addLayout(column);
    }
    auto *answers = new QHBoxLayout;
    answers->addWidget(m_keepPavix);
    answers->addWidget(m_takeServer);
    answers->addWidget(m_keepBoth);
    answers->addStretch();
    auto *conflictLayout = new QVBoxLayout(m_conflict);
    conflictLayout->addLayout(sides);
    conflictLayout->addLayout(answers);
    m_conflict->setVisible(false);

    auto *working = new QHBoxLayout;
    working->addWidget(m_progress, 1);
    working->addWidget(m_cancel);
    m_progress->setVisible(false);
    m_cancel->setVisible(false);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_preview, QDialogButtonBox::ActionRole);
    buttons->addButton(m_sync, QDialogButtonBox::ActionRole);
    buttons->addButton(m_apply, QDialogButtonBox::ActionRole);
    buttons->addButton(m_undo, QDialogButtonBox::ActionRole);
    buttons->addButton(m_close, QDialogButtonBox::RejectRole);
    // Enter in a field runs the preview, the one run whose list can never be applied. The other
    // buttons give up autoDefault, since otherwise any of them would become the default button as
    // soon as it had the focus.
    m_preview->setDefault(true);
    m_sync->setAutoDefault(false);
    m_apply->setAutoDefault(false);
    m_undo->setAutoDefault(false);
    m_close->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_keyringState);
    layout->addWidget(m_changes, 1);
    layout->addWidget(m_conflict);
    layout->addWidget(m_state);
    layout->addLayout(working);
    layout->addWidget(buttons);

    setTabOrder(m_address, m_user);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_remember);
    setTabOrder(m_remember, m_books);
    setTabOrder(m_books, m_changes);
    setTabOrder(m_changes, m_pavixSide);
    setTabOrder(m_pavixSide, m_serverSide);
    setTabOrder(m_serverSide, m_keepPavix);
    setTabOrder(m_keepPavix, m_takeServer);
    setTabOrder(m_takeServer, m_keepBoth);
    setTabOrder(m_keepBoth, m_cancel);
    setTabOrder(m_cancel, m_preview);
    setTabOrder(m_preview, m_sync);
    setTabOrder(m_sync, m_apply);
    setTabOrder(m_apply, m_undo);
    setTabOrder(m_undo, m_close);

    connect(m_preview, &QPushButton::clicked, this, [this] { start(TRun::Preview); });
    connect(m_sync, &QPushButton::clicked, this, [this] { start(TRun::Sync); });
    // The yes asked here only begins the run: the undo is listed like a sync, and the server's
    // contacts are changed only after Apply.
    connect(m_undo, &QPushButton::clicked, this, [this] {
        if (AskOrCancel(this, QString::fromUtf8(AskUndo), QString::fromUtf8(UndoGo)) == TAnswer::Yes)
            start(TRun::Undo);
    });
    connect(m_apply, &QPushButton::clicked, this, &TBookDialog::apply);
    connect(m_cancel, &QPushButton::clicked, this, &TBookDialog::cancel);
    connect(m_close, &QPushButton::clicked, this, &TBookDialog::reject);
    // itemChanged also fires when the dialog itself sets a row's text, flags or tick;
    // m_showingPlan is what lets rowTicked() tell those from a click.
    connect(m_changes, &QListWidget::itemChanged, this, &TBookDialog::rowTicked);
    connect(m_changes, &QListWidget::currentRowChanged, this, &TBookDialog::currentRowChanged);
    // Moving from one choice to another toggles two buttons, one off and one on. Only the one
    // going on is handled, so that an answer is taken once per choice.
    for (QRadioButton *choice : {m_keepPavix, m_takeServer, m_keepBoth})
        connect(choice, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                answerChosen();
        });
    connect(m_remember, &QCheckBox::toggled, this, &TBookDialog::rememberToggled);
    connect(&m_keyring, &pavixsync::TBookPassword::finished, this, &TBookDialog::passwordRead);
    // textEdited comes from typing only, not from setText(), so filling in the stored account or
    // the password read from the keyring neither hides the books nor drops a plan.
    for (QLineEdit *edit : {m_address, m_user, m_password})
        connect(edit, &QLineEdit::textEdited, this, [this, edit] {
            // Another server or user: its books are found again.
            if (edit != m_password) {
                m_booksLabel->setVisible(false);
                m_books->setVisible(false);
            }
            // Another account or password: the plan listed is not its plan.
            if (m_step == TStep::Idle && !m_plan.changes.empty()) {
                // The plan and m_mayApply go before showPlan(), which draws from both; afterwards
                // the list is empty and Apply is disabled by updateButtons().
                m_plan = TSyncPlan();
                m_mayApply = false;
                showPlan();
                setState(QString());
            }
            updateButtons();
        });

    connect(m_client.get(), &pavixsync::TDavClient::progress, this, [this](int done, int total) {
        // A range of 0 to 0 makes the bar show activity without an amount, for when the total is
        // not known. With 10 done of 40 the range becomes 0 to 40 and the value 10.
        m_progress->setRange(0, total > 0 ? total : 0);
        if (total > 0)
            m_progress->setValue(done);
    });
    connect(m_client.get(), &pavixsync::TDavClient::finished, this, &TBookDialog::finished);

    // The account the card file knows, and its password from the keyring.
    const TBookAccount &account = m_session.bookAccount();
    m_address->setText(FromStd(account.address));
    m_user->setText(FromStd(account.user));
    if (m_session.bookFile().state == TBookFileState::Damaged ||
        m_session.bookFile().state == TBookFileState::NotRead)
        setState(FromStd(m_session.bookFile().words));
    // The keyring key is built from address and user, so both must be known. The answer arrives
    // later in passwordRead(), when the user may already be typing.
    if (!account.address.empty() && !account.user.empty())
        m_keyring.read(pavixsync::BookPasswordKey(m_address->text(), m_user->text()));
    (m_address->text().isEmpty() ? m_address : m_password)->setFocus();
    updateButtons();
}

// Defined here, where davclient.h has made TDavClient a complete type, as destroying the
// unique_ptr that holds the client requires.
TBookDialog::~TBookDialog() = default;

QString TBookDialog::stateText() const { return m_state->text(); }
QString TBookDialog::keyringText() const
{
    // isHidden() looks at the label's own setting, whereas isVisible() would also be false
    // whenever the dialog itself is not on screen.
    return m_keyringState->isHidden() ? QString() : m_keyringState->text();
}
QString TBookDialog::pavixSideText() const { return m_pavixSide->toPlainText(); }
QString TBookDialog::serverSideText() const { return m_serverSide->toPlainText(); }
// A keyring request counts as busy too, though it holds back neither the buttons nor closing,
// which look at m_step alone.
bool TBookDialog::busy() const { return m_step != TStep::Idle || m_keyring.busy(); }

void TBookDialog::reject()
{
    // Escape arrives here as well. During a run it only asks the client to stop and leaves the
    // dialog open, so that the outcome can still be taken in by finished(); a second Escape, once
    // idle, closes it.
    if (m_step != TStep::Idle) {
        cancel();
        return;
    }
    QDialog::reject();
}

// --- The account and its password --------------------------------------------------

TBookAccount TBookDialog::typedAccount() const
{
    // Starts from the stored account so that what has no field of its own, such as the accepted
    // fingerprints, is carried along. The book found earlier belongs to one address and user: when
    // either differs from what is stored, bookUrl is emptied and start() has to discover again.
    TBookAccount account = m_session.bookAccount();
    const std::string address = ToStd(m_address->text().trimmed());
    const std::string user = ToStd(m_user->text());
    if (account.address != address || account.user != user)
        account.bookUrl.clear();
    account.address = address;
    account.user = user;
    return account;
}

void TBookDialog::keepAccount(const TBookAccount &account)
{
    // listed() comes here on every run, so the book file is left alone when this comparison finds
    // nothing to store.
    const TBookAccount &known = m_session.bookAccount();
    if (known.address == account.address && known.user == account.user && known.bookUrl == account.bookUrl &&
        known.fingerprints.size() == account.fingerprints.size())
        return;
    // A failed write is reported but does not stop the caller, which goes on with its run.
    if (const TFileResult written = m_session.SetBookAccount(account); !written)
        setState(QString::fromUtf8(BookFileFailed) + QLatin1Char('\n') + WhyNotWritten(written.fault));
}

void TBookDialog::passwordRead(const pavixsync::TPasswordResult &result)
{
    using TKind = pavixsync::TPasswordResult::TKind;
    // Answers to keep and forget come here as well as those to read, so Done alone does not mean
    // that there is a password: only the kind Read fills the field.
    switch (result.state) {
    case pavixsync::TKeyringState::Done:
        m_keyringState->setVisible(false);
        if (result.kind == TKind::Read) {
            // What the user typed meanwhile stays.
            if (m_password->text().isEmpty())
                m_password->setText(result.password);
            // Without the blocker the tick would reach rememberToggled(), which would write the
            // password just read straight back to the keyring.
            const QSignalBlocker quiet(m_remember);
            m_remember->setChecked(true);
        }
        break;
    case pavixsync::TKeyringState::NotFound: break;
    case pavixsync::TKeyringState::NoKeyring:
    case pavixsync::TKeyringState::Refused: {
        m_keyringState->setText(QString::fromUtf8(
            result.state == pavixsync::TKeyringState::NoKeyring ? NoKeyring : KeyringRefused));
        m_keyringState->setVisible(true);
        // The tick says what is kept: nothing.
        const QSignalBlocker quiet(m_remember);
        // Blocked for the same reason: unticking would otherwise call forget() on a keyring that
        // has just failed to answer or refused.
        m_remember->setChecked(false);
        break;
    }
    }
    updateButtons();
}

void TBookDialog::rememberToggled(bool on)
{
    const QString key = pavixsync::BookPasswordKey(m_address->text(), m_user->text());
    // Without an address or a user there is no account to file a password under, so the tick is
    // only remembered in the box.
    if (m_address->text().trimmed().isEmpty() || m_user->text().isEmpty())
        return;
    // Ticking with a password typed stores it at once, before any server has seen it. Ticking with
    // an empty field stores nothing yet: keepPasswordIfAsked() does so later in a run. Unticking
    // removes the entry whether or not the field is filled.
    if (on && !m_password->text().isEmpty())
        m_keyring.keep(key, m_password->text());
    else if (!on)
        m_keyring.forget(key);
}

// Once the server took the password: kept when "Mémoriser" says so (the
// password as typed now, which may be a new one).
void TBookDialog::keepPasswordIfAsked()
{
    if (m_remember->isChecked() && !m_password->text().isEmpty())
        m_keyring.keep(pavixsync::BookPasswordKey(m_address->text(), m_user->text()), m_password->text());
}

// --- One run -------------------------------------------------------------------------

bool TBookDialog::askPlainHttp()
{
    // Returns whether the run may go on. Consent is remembered for one exact address, in this
    // dialog only: typing another plain address asks again, and so does coming back to the first
    // after accepting the second.
    const QUrl url = pavixsync::AddressUrl(m_address->text().trimmed());
    if (!pavixsync::NeedsPlainHttpConsent(url))
        return true;
    if (m_plainHttpAllowed == m_address->text().trimmed())
        return true;
    if (AskOrCancel(this, QString::fromUtf8(PlainHttp).arg(url.toDisplayString()),
                    QString::fromUtf8(PlainHttpGo)) != TAnswer::Yes)
        return false;
    m_plainHttpAllowed = m_address->text().trimmed();
    return true;
}

void TBookDialog::start(TRun run)
{
    // The common entry of the three runs. The checks come first and return before anything is
    // changed, so a missing field or a refused question leaves the list and its plan as they were.
    if (m_step != TStep::Idle)
        return;
    if (m_address->text().trimmed().isEmpty()) {
        setState(QString::fromUtf8(NeedAddress));
        m_address->setFocus();
        return;
    }
    if (m_user->text().isEmpty() || m_password->text().isEmpty()) {
        setState(QString::fromUtf8(NeedUser));
        (m_user->text().isEmpty() ? m_user : m_password)->setFocus();
        return;
    }
    if (!askPlainHttp())
        return;
    // The run is kept in a member because the answers arrive later: listed() and fetched() read it
    // to choose between a sync and an undo.
    m_run = run;
    m_plan = TSyncPlan();
    m_mayApply = false;
    showPlan();
    // An account that differs from the stored one has an empty bookUrl here, which leads to
    // discover(). A choice in the visible combo goes before the stored book, and its item data is
    // the book's URL, not the name shown.
    const TBookAccount account = typedAccount();
    // A book chosen among several, or the one found before for this account.
    if (!m_books->isHidden() && m_books->currentIndex() >= 0)
        m_book = m_books->currentData().toString();
    else
        m_book = FromStd(account.bookUrl);
    if (m_book.isEmpty())
        discover();
    else
        list();
}

void TBookDialog::giveAccess()
{
    // Called before discover() and before list(). Fetch and send go on with the access given for
    // the listing, which still fits: the fields are disabled during a run, and editing them
    // between listing and applying drops the plan.
    pavixsync::TDavAccess access;
    access.user = m_user->text();
    access.password = m_password->text();
    access.fingerprints = typedAccount().fingerprints;
    // The consent is compared with the address again, so that one given for an earlier address is
    // not passed on for this one.
    access.plainHttpAccepted =
        !m_plainHttpAllowed.isEmpty() && m_plainHttpAllowed == m_address->text().trimmed();
    m_client->setAccess(access);
}

void TBookDialog::discover()
{
    // The step is set before the client is called, because finished() drops whatever arrives while
    // the step is Idle.
    m_step = TStep::Discover;
    setWorking(true, QString::fromUtf8(Discovering));
    giveAccess();
    m_client->discover(pavixsync::AddressUrl(m_address->text().trimmed()));
}

void TBookDialog::finished(const pavixsync::TDavOutcome &outcome)
{
    // An outcome that comes when no run is under way is ignored; the methods called below check
    // their own step again.
    if (m_step == TStep::Idle)
        return;
    if (!outcome.ok()) {
        failed(outcome);
        return;
    }
    switch (outcome.call) {
    case pavixsync::TDavCall::Discover: booksFound(outcome); break;
    case pavixsync::TDavCall::List: listed(outcome.entries); break;
    case pavixsync::TDavCall::Fetch: fetched(outcome.contacts); break;
    case pavixsync::TDavCall::Send: sent(outcome.results); break;
    }
}

void TBookDialog::booksFound(const pavixsync::TDavOutcome &outcome)
{
    // Three ways on: no book ends the run, a single one goes straight to its listing, and several
    // end it with a choice to make. The run does not resume by itself after that choice; the user
    // presses a button again and start() takes the book from the combo.
    if (m_step != TStep::Discover)
        return;
    keepPasswordIfAsked();
    if (outcome.books.isEmpty()) {
        // Idle comes before setWorking(false), whose updateButtons() reads m_step: in the other
        // order the buttons would stay disabled.
        m_step = TStep::Idle;
        setWorking(false);
        setState(QString::fromUtf8(NoBook));
        return;
    }
    if (outcome.books.size() == 1) {
        m_book = outcome.books.first().url.toString();
        m_booksLabel->setVisible(false);
        m_books->setVisible(false);
        list();
        return;
    }
    m_step = TStep::Idle;
    setWorking(false);
    // The choices of an earlier discovery go first. A book without a name is shown by its URL, and
    // each item carries the URL that start() will use.
    m_books->clear();
    for (const pavixsync::TDavBook &book : outcome.books)
        m_books->addItem(book.name.isEmpty() ? book.url.toDisplayString() : book.name, book.url.toString());
    m_booksLabel->setVisible(true);
    m_books->setVisible(true);
    m_books->setFocus();
    setState(QString::fromUtf8(SeveralBooks));
    updateButtons();
}

void TBookDialog::list()
{
    m_step = TStep::List;
    setWorking(true, QString::fromUtf8(Listing));
    giveAccess();
    m_client->list(QUrl(m_book));
}

void TBookDialog::listed(const std::vector<TServerEntry> &listing)
{
    if (m_step != TStep::List)
        return;
    // The server took the account: the card file keeps it (never the
    // password), the keyring the password when asked.
    TBookAccount account = typedAccount();
    // typedAccount() may have emptied bookUrl, so the book that has just answered is written in
    // before the account is stored. The next run can then list it without a discovery.
    account.bookUrl = ToStd(m_book);
    keepAccount(account);
    keepPasswordIfAsked();
    m_listing = listing;
    // An undo needs the contacts of the last sync, a sync those that the session asks for after
    // seeing the listing.
    const std::vector<std::string> hrefs =
        m_run == TRun::Undo ? m_session.LastSyncHrefs() : m_session.HrefsToFetch(m_listing);
    // With nothing to fetch the client is not called; fetched() is entered directly while the step
    // is still List, which is why it accepts that step besides Fetch.
    if (hrefs.empty()) {
        fetched({});
        return;
    }
    m_step = TStep::Fetch;
    setWorking(true, QString::fromUtf8(Fetching));
    m_client->fetch(QUrl(m_book), hrefs);
}

void TBookDialog::fetched(const std::vector<TServerContact> &contacts)
{
    if (m_step != TStep::Fetch && m_step != TStep::List)
        return;
    m_step = TStep::Idle;
    setWorking(false);
    // Planning changes neither side by itself here: the plan is shown, and StartSync() is reached
    // only from apply().
    m_plan = m_run == TRun::Undo ? m_session.PlanUndoLastSync(m_listing, contacts)
                                 : m_session.PlanSync(m_listing, contacts);
    // Deletions and conflicts start unanswered: the list may be applied
    // once it holds anything the user can tick or answer.
    m_mayApply = m_run != TRun::Preview && !m_plan.refused &&
        std::any_of(m_plan.changes.begin(), m_plan.changes.end(),
                    [](const TSyncChange &change) { return IsTickable(change) || IsConflict(change); });
    // Comes after m_mayApply is set, since showRow() reads it for the tick boxes and
    // currentRowChanged() for the radio buttons.
    showPlan();
    if (m_plan.refused)
        setState(FromStd(m_plan.refusal));
    else if (m_plan.changes.empty())
        setState(QString::fromUtf8(NothingToDo));
    else if (m_run == TRun::Preview)
        setState(QString::fromUtf8(PreviewDone));
    else
        setState(QString::fromUtf8(m_run == TRun::Undo ? UndoListed : SyncListed));
    m_changes->setFocus();
    // Comes after the state text is set, because updateButtons() may add the note on unanswered
    // conflicts to it; a later setState() would wipe that out.
    updateButtons();
}

void TBookDialog::apply()
{
    if (m_step != TStep::Idle || !m_mayApply)
        return;
    // Many deletions: asked again, and without a yes none of them is made.
    int deleting = 0;
    // Only deletions that would really be carried out are counted: with five in the plan, three
    // ticked and two left at Ask, the result is 3.
    for (const TSyncChange &change : m_plan.changes)
        deleting +=
            change.Deletes() && change.answer != TSyncAnswer::Ask && change.answer != TSyncAnswer::Skip;
    // Set back on each attempt. After a journal failure the plan stays and Apply can be pressed
    // again, and a yes given the first time must not count for the second.
    m_plan.deletionsConfirmed = false;
    if (m_plan.askAgain && deleting > 0) {
        // The larger of the two counts stands for the size of the book. If the server now lists 0
        // contacts while 120 cards are linked, three deletions are announced as 3 out of 120, not
        // out of 0.
        const int book = std::max(m_plan.serverContacts, m_session.LinkedCards());
        m_plan.deletionsConfirmed =
            AskOrCancel(this,
                        QString::fromUtf8(ManyDeletions)
                            .arg(deleting == 1 ? QString::fromUtf8(OneDeletion)
                                               : QString::fromUtf8(SomeDeletions).arg(deleting))
                            .arg(book),
                        QString::fromUtf8(ManyDeletionsGo)) == TAnswer::Yes;
    }
    // A no to the question above does not end the sync: the plan goes on with deletionsConfirmed
    // false.
    const TSyncStart started = m_session.StartSync(m_plan);
    // Without the journal nothing is sent. The plan, its answers and m_mayApply are left as they
    // are, so that the user can try again.
    if (!started.journal) {
        setState(QString::fromUtf8(JournalFailed) + QLatin1Char('\n') + WhyNotWritten(started.journal.fault));
        return;
    }
    // Kept for sent(), which hands the operations to ApplySync() together with the results and
    // compares their numbers.
    m_ops = started.ops;
    m_mayApply = false;
    // A plan may need nothing from the server and still change cards in Pavix, so it goes through
    // sent() all the same. The step is still Idle then, which sent() accepts for this case.
    if (m_ops.empty()) {
        sent({});
        return;
    }
    m_step = TStep::Send;
    setWorking(true, QString::fromUtf8(Sending));
    m_client->send(QUrl(m_book), m_ops);
}

void TBookDialog::sent(const std::vector<TServerResult> &results, const QString &why)
{
    // Ends every applied plan, and is reached in three ways: from finished() when all went well,
    // from failed() with the results so far and the reason, and from apply() when there was
    // nothing to send.
    if (m_step != TStep::Send && m_step != TStep::Idle)
        return;
    // Worked out before the step is reset, as it depends on it: 4 results for 10 operations mean
    // that the sending was cut, while the direct call from apply() never counts as cut.
    const bool cut = m_step == TStep::Send && results.size() < m_ops.size();
    m_step = TStep::Idle;
    setWorking(false);
    // Read now because the plan is emptied further down, before the message is shown.
    const bool deletionsHeld = m_plan.askAgain && !m_plan.deletionsConfirmed;
    // Called after a cut sending too, so that what the server has already done is recorded; the
    // results may then be fewer than the operations.
    const TSyncApplied applied = m_session.ApplySync(m_plan, m_ops, results);
    m_ops.clear();
    QStringList lines;
    if (!why.isEmpty())
        lines << why;
    lines << QStringLiteral(
                 "Synchronisation faite : %1 changement(s) envoyé(s) au serveur, %2 fiche(s) changée(s) "
                 "dans Pavix.")
                 .arg(applied.sent)
                 .arg(applied.cards.size());
    if (!applied.cards.empty())
        lines << QStringLiteral(
            "Les fiches changées ne sont pas encore enregistrées : « Sauver » les enregistre.");
    if (applied.changedMeanwhile > 0)
        lines << QStringLiteral(
                     "%1 contact(s) ont changé sur le serveur entre-temps : ils seront des conflits à la "
                     "prochaine synchronisation.")
                     .arg(applied.changedMeanwhile);
    if (applied.failed > 0)
        lines << QStringLiteral("%1 changement(s) n'ont pas été faits : ils reviendront à la prochaine "
                                "synchronisation.")
                     .arg(applied.failed);
    // When a reason was passed in it already heads the message, so the general words for a stopped
    // run are left out.
    if (cut && why.isEmpty())
        lines << QString::fromUtf8(Cancelled);
    if (deletionsHeld)
        lines << QString::fromUtf8(DeletionsKept);
    if (!applied.bookFile)
        lines << QString::fromUtf8(BookFileFailed) + QLatin1Char(' ') + WhyNotWritten(applied.bookFile.fault);
    // A plan is used once. Emptying it also takes its rows out of the list, and the next sync
    // plans afresh from a new listing.
    m_plan = TSyncPlan();
    showPlan();
    setState(lines.join(QLatin1Char('\n')));
    // The callback may be empty, and is told only the first of the changed cards.
    if (!applied.cards.empty() && m_cardsChanged)
        m_cardsChanged(applied.cards.front());
    // setWorking(false) ran before ApplySync(), so the buttons are worked out again: whether the
    // last sync can be undone may have changed.
    updateButtons();
}

void TBookDialog::failed(const pavixsync::TDavOutcome &failure)
{
    // Copied before the step goes back to Idle, since the branches below depend on where the run
    // failed.
    const TStep step = m_step;
    // A send cut short: what the server did is kept, the rest waits for the
    // next sync.
    if (step == TStep::Send) {
        sent(failure.results, failure.words());
        return;
    }
    m_step = TStep::Idle;
    setWorking(false);
    if (failure.fault == pavixsync::TDavFault::UntrustedCertificate && !failure.sha256.isEmpty()) {
        // The fingerprint is shown to the user, and nothing is stored without a yes. The question
        // is asked only when the client delivered a fingerprint; otherwise the failure is reported
        // like any other.
        const QString question =
            QString::fromUtf8(Untrusted).arg(failure.server, pavixsync::FingerprintWords(failure.sha256));
        if (AskOrCancel(this, question, QString::fromUtf8(UntrustedGo)) != TAnswer::Yes) {
            setState(QString::fromUtf8(CertificateRefused));
            return;
        }
        TBookAccount account = typedAccount();
        account.AcceptFingerprint(ToStd(failure.server), ToStd(failure.sha256));
        // typedAccount() drops the book of an account not yet stored, so the one in use is put
        // back before saving.
        if (!m_book.isEmpty())
            account.bookUrl = ToStd(m_book);
        keepAccount(account);
        // The run is taken up again from discovery or from the listing, even if a fetch was what
        // failed: both go through giveAccess(), which gives the client its fingerprints anew.
        if (step == TStep::Discover || m_book.isEmpty())
            discover();
        else
            list();
        return;
    }
    // The book known for this account has gone: found again next time.
    if (failure.fault == pavixsync::TDavFault::NotAddressBook && step == TStep::List) {
        // With the stored bookUrl empty, and no choice of books on show, the next start() finds no
        // book and goes to discover().
        TBookAccount account = typedAccount();
        account.bookUrl.clear();
        keepAccount(account);
    }
    setState(failure.words());
    if (failure.fault == pavixsync::TDavFault::WrongPassword)
        m_password->setFocus();
}

void TBookDialog::cancel()
{
    if (m_step == TStep::Idle)
        return;
    // The step is left as it is: the run ends only when the client reports its outcome, which
    // finished() would drop if the step were already Idle.
    m_client->cancel();
}

// --- The list ---------------------------------------------------------------------------

void TBookDialog::showPlan()
{
    // Keeps rowTicked() from taking the filling of the list for the user's own ticks.
    m_showingPlan = true;
    m_changes->clear();
    for (std::size_t i = 0; i < m_plan.changes.size(); ++i) {
        // Built with the list as parent, the item is appended to it and owned by it. Rows are thus
        // in the order of m_plan.changes, and showRow(), currentRowChanged() and answerChosen()
        // use the row number as an index into it.
        auto *item = new QListWidgetItem(m_changes);
        item->setData(Qt::UserRole, int(i));
        showRow(int(i));
    }
    m_showingPlan = false;
    if (m_changes->count() > 0)
        m_changes->setCurrentRow(0);
    // Called directly because an empty list has no change of row to signal; the row is then -1,
    // and the conflict box is cleared and hidden.
    currentRowChanged(m_changes->currentRow());
}

void TBookDialog::showRow(int row)
{
    QListWidgetItem *item = m_changes->item(row);
    const TSyncChange &change = m_plan.changes[std::size_t(row)];
    // The flag is put back to what it was, not simply cleared: showPlan() calls this with the flag
    // already set and needs it to stay so for the following rows, while answerChosen() calls it
    // with the flag down.
    const bool wasShowing = m_showingPlan;
    m_showingPlan = true;
    QString text = FromStd(change.words);
    if (IsConflict(change))
        text += QStringLiteral(" — ") + AnswerWords(change.answer);
    item->setText(text);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A row gets a tick box only while the plan can be applied, so a preview shows plain lines.
    // The box is ticked for Apply alone: a deletion at Ask starts out empty.
    if (IsTickable(change) && m_mayApply) {
        flags |= Qt::ItemIsUserCheckable;
        item->setCheckState(change.answer == TSyncAnswer::Apply ? Qt::Checked : Qt::Unchecked);
    }
    item->setFlags(flags);
    m_showingPlan = wasShowing;
}

void TBookDialog::rowTicked(QListWidgetItem *item)
{
    // The tick is written straight into the plan, which is what apply() hands to the session
    // later; the list itself is not read again.
    if (m_showingPlan || !item)
        return;
    TSyncChange &change = m_plan.changes[std::size_t(item->data(Qt::UserRole).toInt())];
    if (!IsTickable(change))
        return;
    // An unticked deletion waits to be asked again; any other change unticked
    // is left for the next sync.
    if (item->checkState() == Qt::Checked)
        change.answer = TSyncAnswer::Apply;
    else
        change.answer = IsDeletion(change) ? TSyncAnswer::Ask : TSyncAnswer::Skip;
    updateButtons();
}

void TBookDialog::currentRowChanged(int row)
{
    const bool conflict =
        row >= 0 && row < int(m_plan.changes.size()) && IsConflict(m_plan.changes[std::size_t(row)]);
    // Shown while the list holds a conflict, so that the dialog keeps its
    // size as the rows are gone through; usable on a conflict's row.
    m_conflict->setVisible(std::any_of(m_plan.changes.begin(), m_plan.changes.end(), IsConflict));
    // Away from a conflict's row, or with no row at all, the box is disabled and both texts are
    // emptied.
    m_conflict->setEnabled(conflict);
    const TSyncChange *change = conflict ? &m_plan.changes[std::size_t(row)] : nullptr;
    // A side with nothing left says why, so that an empty box is not read as
    // a card without fields.
    const auto side = [&](const TCard &card, const char *gone) {
        if (!change)
            return QString();
        const QString lines = CardLines(card);
        return lines.isEmpty() ? QString::fromUtf8(gone) : lines;
    };
    m_pavixSide->setPlainText(side(change ? change->pavixCard : TCard(), PavixSideGone));
    m_serverSide->setPlainText(side(change ? change->serverCard : TCard(), ServerSideGone));
    // The buttons are being set from the stored answer. Unblocked, each one going on would call
    // answerChosen() as if the user had just chosen.
    const QSignalBlocker a(m_keepPavix), b(m_takeServer), c(m_keepBoth);
    // Radio buttons of one group cannot all be off: exclusivity is lifted
    // while none is chosen.
    for (QRadioButton *choice : {m_keepPavix, m_takeServer, m_keepBoth}) {
        choice->setAutoExclusive(false);
        choice->setChecked(false);
        choice->setEnabled(m_mayApply);
    }
    // With no conflict on the current row, Ask matches none of the three buttons, so all of them
    // stay off.
    const TSyncAnswer answer = change ? change->answer : TSyncAnswer::Ask;
    m_keepPavix->setChecked(answer == TSyncAnswer::KeepPavix);
    m_takeServer->setChecked(answer == TSyncAnswer::TakeServer);
    m_keepBoth->setChecked(answer == TSyncAnswer::KeepBoth);
    for (QRadioButton *choice : {m_keepPavix, m_takeServer, m_keepBoth})
        choice->setAutoExclusive(true);
    // The change's own words ("Conflit : fiche 12, ..."); a title's '&' marks
    // an access key, so a name's own ("Durand & Fils") is doubled.
    m_conflict->setTitle(change ? FromStd(change->words).replace(QLatin1Char('&'), QStringLiteral("&&"))
                                : QString::fromUtf8(ConflictText));
}

void TBookDialog::answerChosen()
{
    // The answer goes to the change of the current row, the one whose two sides are on show;
    // without a conflict there, nothing is written.
    const int row = m_changes->currentRow();
    if (row < 0 || row >= int(m_plan.changes.size()) || !IsConflict(m_plan.changes[std::size_t(row)]))
        return;
    TSyncChange &change = m_plan.changes[std::size_t(row)];
    change.answer = m_keepPavix->isChecked() ? TSyncAnswer::KeepPavix
        : m_takeServer->isChecked()          ? TSyncAnswer::TakeServer
        : m_keepBoth->isChecked()            ? TSyncAnswer::KeepBoth
                                             : TSyncAnswer::Ask;
    // Draws the row again, since a conflict's line ends with its answer: "à trancher" becomes,
    // say, "Garder les deux".
    showRow(row);
    updateButtons();
}

// --- State ------------------------------------------------------------------------------

void TBookDialog::setWorking(bool working, const QString &what)
{
    m_progress->setVisible(working);
    m_cancel->setVisible(working);
    // Each step starts with a bar that shows no amount, until the client's progress signal brings
    // a total; the figures of the step before do not linger.
    m_progress->setRange(0, 0);
    if (working) {
        setState(what);
        // The focus moves before the fields are disabled below, so the keyboard is left on the one
        // button of use during a run.
        m_cancel->setFocus();
    }
    // Disabled so that address, user and password stay those the run began with, as later steps
    // read them from the fields again. The casts give the list a single element type.
    for (QWidget *field : {static_cast<QWidget *>(m_address), static_cast<QWidget *>(m_user),
                           static_cast<QWidget *>(m_password), static_cast<QWidget *>(m_books)})
        field->setEnabled(!working);
    updateButtons();
}

void TBookDialog::setState(const QString &text)
{
    m_state->setText(text);
    // What a screen reader says of the list after its name.
    m_changes->setAccessibleDescription(text);
}

void TBookDialog::updateButtons()
{
    // Called after each change of step, plan, answer or field, as it works everything out from the
    // current state and keeps nothing of its own.
    const bool idle = m_step == TStep::Idle;
    m_preview->setEnabled(idle);
    m_sync->setEnabled(idle);
    m_apply->setEnabled(idle && m_mayApply);
    m_undo->setEnabled(idle && m_session.CanUndoLastSync());
    m_close->setEnabled(idle);
    if (idle && m_mayApply) {
        bool unanswered = false;
        for (const TSyncChange &change : m_plan.changes)
            unanswered |= IsConflict(change) && change.answer == TSyncAnswer::Ask;
        // This runs again at each tick and answer, so the note is added only if the text does not
        // hold it yet. With two conflicts and one answered it is still added; in a preview
        // m_mayApply is false and it is not.
        if (unanswered && m_state->text().indexOf(QString::fromUtf8(UnansweredConflicts)) < 0)
            setState(m_state->text() + QLatin1Char('\n') + QString::fromUtf8(UnansweredConflicts));
    }
}
