#include "wdmain.h"

#include "bookdialog.h"
#include "cardfinder.h"
#include "cardlistitem.h"
#include "cardsearch.h"
#include "clock.h"
#include "csvpreview.h"
#include "datafile.h"
#include "datafilemessages.h"
#include "design.h"
#include "dialogs.h"
#include "directory.h"
#include "directoryorder.h"
#include "doubles.h"
#include "doublesdialog.h"
#include "export.h"
#include "exportmessages.h"
#include "faultwords.h"
#include "fieldedit.h"
#include "finddialog.h"
#include "importmessages.h"
#include "keys.h"
#include "labelsdialog.h"
#include "listbox.h"
#include "logout.h"
#include "panel.h"
#include "qrdialog.h"
#include "revertmessages.h"
#include "text.h"
#include "textconv.h"
#include "textfold.h"
#include "trashdialog.h"
#include "trashmessages.h"
#include "ui_wdmain.h"
#include "vcard.h"
#include "version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace cardstore;

namespace {

const QColor HighlightColour(0xFF, 0x9B, 0x9B);
const QColor AlertColour(0xFF, 0x84, 0x84);
const QColor ReadyColour(0x00, 0xFF, 0x00);

const char *const WindowCaption = " Pavix - v" PAVIX_VERSION " by Ostrevan";
const char *const AskCreateDataFile = "   Création de la base de donnée ?   ";
const char *const AskClearCard = "   Effacer la fiche ?   ";
const char *const AskDeleteCard = "  La fiche n'est pas vide.\n  Supprimer la fiche ?   ";
const char *const AskReplaceCard = "  La fiche n'est pas vide.\n  Remplacer tout de même ?   ";
const char *const AskSaveBeforeQuit = "  Les fiches ont été modifiées.\n  Enregistrer avant de quitter ?   ";
const char *const LastLineNotEmpty = " La dernière ligne doit être vide ! ";
const char *const AskReplaceFile = "  Pavix.dat a été modifié en dehors de cette fenêtre.\n"
                                   "  Le remplacer par les fiches de cette fenêtre ?   ";
const char *const SaveBusy = "  Pavix.dat est en cours d'enregistrement par une autre fenêtre.   ";
const char *const AskRetrySave = "  Réessayer l'enregistrement ?   ";
const char *const NoSaveLock =
    "  Pavix.dat ne peut pas être verrouillé pendant les enregistrements.\n"
    "  Deux fenêtres Pavix ouvertes sur ce fichier pourraient remplacer les fiches "
    "l'une de l'autre.   ";
const char *const OpenElsewhere = "  Pavix.dat est déjà ouvert dans une autre fenêtre Pavix.\n"
                                  "  Les fiches enregistrées par l'une remplaceront celles de l'autre.   ";

// The "Data" indicator speaks only by its colour; a screen reader reads the
// same state in these words, set with each colour.
const char *const DataNotLoaded = "fichier non chargé";
const char *const DataLoaded = "fichier chargé";
const char *const DataCannotOpen = "fichier impossible à ouvrir";

constexpr int FlashMilliseconds = 500;
constexpr int TimerInterval = 800;

void setBaseColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

void SetDataIndicator(TPanel *panel, const QColor &colour, const char *state)
{
    panel->setColor(colour);
    panel->setAccessibleDescription(QString::fromUtf8(state));
}

} // namespace

TWdMain::TWdMain(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TWdMain>())
    , m_clock(std::make_unique<TClock>())
    , m_session(DataFileName)
{
    ui->setupUi(this);
    ApplyDesign(*this, *ui);
    // While another window saves, this one waits for it with its event loop
    // running (the clock, repaints), input held back until the save is done.
    m_session.SetLockWait([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // The search box takes text of any length, but what is pasted or dropped
    // into it is made one line, as in the field boxes.
    new TInputFilter(ui->EdRech);

    m_edits = {ui->Ed01, ui->Ed02, ui->Ed03, ui->Ed04, ui->Ed05, ui->Ed06, ui->Ed07,
               ui->Ed08, ui->Ed09, ui->Ed10, ui->Ed11, ui->Ed12, ui->Ed13};
    m_labels = {ui->Pn01, ui->Pn02, ui->Pn03, ui->Pn04, ui->Pn05, ui->Pn06, ui->Pn07,
                ui->Pn08, ui->Pn09, ui->Pn10, ui->Pn11, ui->Pn12, ui->Pn13};
    // The form is the one source of the design colours that are restored later.
    for (int i = 0; i < FieldCount; ++i) {
        m_labelColours[i] = m_labels[i]->color();
        m_editColours[i] = m_edits[i]->palette().color(QPalette::Base);
        // A row's caption is a panel, not a label, so it names its box here.
        m_edits[i]->setAccessibleName(m_labels[i]->caption());
        // A box takes what its field keeps, in bytes.
        m_edits[i]->setByteLimit(FieldCapacity(i + 1));
    }
    // A picture button is known to the eye by its picture and its hint; a
    // screen reader calls it by the hint.
    const QList<QToolButton *> buttons = findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        if (button->text().isEmpty() && button->accessibleName().isEmpty())
            button->setAccessibleName(button->toolTip().trimmed());
    }
    ui->Panel3->setAccessibleDescription(QString::fromUtf8(DataNotLoaded));
    m_panel2Colour = ui->Panel2->color();
    m_edit3Colour = ui->Edit3->palette().color(QPalette::Base);

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(TimerInterval);
    m_Timer2 = new QTimer(this);
    m_Timer2->setObjectName(QStringLiteral("Timer2"));
    m_Timer2->setInterval(TimerInterval);

    connectHandlers();
    // Every command that makes, takes back or does again a step, the
    // window's own and those added later, shows it in "Édition".
    m_session.history().SetOnChange([this] { showHistory(); });
    SetUpKeys(*this, *ui);
    SetUpHistoryKeys(*this, ui->MenuItem15, ui->MenuItem16);
    m_Timer2->start();
}

TWdMain::~TWdMain() { m_session.history().SetOnChange({}); }

void TWdMain::connectHandlers()
{
    connect(m_Timer1, &QTimer::timeout, this, &TWdMain::Timer1Timer);
    connect(m_Timer2, &QTimer::timeout, this, &TWdMain::Timer2Timer);
    ui->EdRech->installEventFilter(this);
    // Typing in one field is one step until another field or card is
    // chosen: leaving a box ends it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *) {
        for (TFieldEdit *edit : m_edits)
            if (old == edit)
                m_session.EndTyping();
    });
    // The end of the desktop session asks as the close does, and closes the
    // window without a second question once it was answered.
    m_logout = new TLogoutWatch(
        this, [this] { return m_session.MustAskBeforeQuit(); }, [this] { return askBeforeQuit(); });
}

// Line i of the list shows card i + 1: this, selectCard and CardListItem are
// the only places that say so.
int TWdMain::currentCard() const { return ui->ListBox1->selectedLine() + 1; }

void TWdMain::selectCard(int n) { ui->ListBox1->selectLine(n - 1); }

void TWdMain::setClock(std::unique_ptr<TClock> clock) { m_clock = std::move(clock); }

// --- Start-up ----------------------------------------------------------------

void TWdMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Restoring from the task bar shows the window again; only the first,
    // non-spontaneous show starts the card file.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

void TWdMain::FormShow()
{
    setWindowTitle(QString::fromUtf8(WindowCaption));
    m_lastDate = m_clock->now().date();
    ui->Panel9->setCaption(DateLineText(m_lastDate));
    StartUp();
    ui->EdRech->setFocus();
}

void TWdMain::StartUp()
{
    ui->SpeedButton1->setEnabled(false);
    InitCardList();
    m_session.StartUp();
    m_Timer1->start();
}

void TWdMain::InitCardList()
{
    TListBox *list = ui->ListBox1;
    FillCardList(list);
    list->selectLine(0);
    ui->Edit1->setText(QString::number(list->selectedLine() + 1));
}

void TWdMain::Timer1Timer()
{
    m_Timer1->stop();
    const TStartResult load = m_session.LoadAtStartUp();
    if (load.outcome != slNoDataFile) {
        showStartLoad(load);
    } else if (AskConfirmation(this, QString::fromUtf8(AskCreateDataFile)) == TAnswer::Yes) {
        const TCreateResult created = m_session.CreateDataFile();
        switch (created.outcome) {
        case coCreated:
            SetDataIndicator(ui->Panel3, ReadyColour, DataLoaded);
            ui->SpeedButton1->setEnabled(true);
            break;
        // Another window created it meanwhile, or a copy was put in the
        // folder: its cards are shown as at start-up.
        case coFound: showStartLoad(created.found); break;
        case coFailed: ShowInformation(this, DataFileNotCreated(created.fault)); break;
        }
    }

    UpdateCounters();
    ui->ListBox1->selectLine(0);
    RefreshCardList();
    ShowCard(currentCard());
    TakeSnapshot(currentCard());
    showHistory();

    // Said once the cards are in place; the check inside each save then
    // keeps either window from writing over what the other saved unasked.
    if (m_session.presence() == TDataFilePresence::OtherProgram)
        ShowInformation(this, QString::fromUtf8(OpenElsewhere));
    // Said once: without a lock only the comparison guards the saves.
    if (!m_session.SavesCanBeLocked())
        ShowInformation(this, QString::fromUtf8(NoSaveLock));
}

void TWdMain::showStartLoad(const TStartResult &load)
{
    switch (load.outcome) {
    case slLoaded:
        SetDataIndicator(ui->Panel3, ReadyColour, DataLoaded);
        ui->SpeedButton1->setEnabled(true);
        break;
    case slOpenFailed:
        SetDataIndicator(ui->Panel3, AlertColour, DataCannotOpen);
        ShowInformation(this, DataFileNotRead(load.fault));
        break;
    case slReadFailed:
    case slNotFound: ShowInformation(this, DataFileNotRead(load.fault)); break;
    case slNoDataFile: break;
    }
}

void TWdMain::UpdateCounters()
{
    const TCardCounts counts = CountCards(m_session.table());
    ui->Edit2->setText(QString::number(counts.used));
    ui->Edit3->setText(QString::number(counts.empty));
    setBaseColour(ui->Edit3, counts.empty == 0 ? AlertColour : m_edit3Colour);
}

void TWdMain::Timer2Timer()
{
    const QDateTime now = m_clock->now();
    ui->Panel5->setCaption(ClockText(now.time()));
    const QDate today = now.date();
    if (today > m_lastDate) {
        m_lastDate = today;
        ui->Panel9->setCaption(DateLineText(today));
    }
}

// --- Current card editing ------------------------------------------------------

void TWdMain::ShowCard(int n)
{
    if (n < 1 || n > CardCount)
        return;
    showFields(m_session.table().card(n));
    ui->Edit1->setText(QString::number(n));
}

void TWdMain::showFields(const TCard &card)
{
    // Looking changes nothing: the boxes' change handlers store nothing
    // meanwhile. A field whose bytes are not UTF-8 is shown as the box can
    // show it, and keeps its bytes until the user edits it.
    const bool wasShowing = m_showing;
    m_showing = true;
    for (const TCardField f : AllFields)
        m_edits[FieldIndex(f)]->assignText(ToQString(GetCardField(card, f)));
    m_showing = wasShowing;
}

void TWdMain::StoreField(int n, TCardField f)
{
    if (n < 1 || n > CardCount || f < cfDesignation || f > cfMail2)
        return;
    m_session.StoreField(n, f, ToBytes(m_edits[FieldIndex(f)]->text()));
}

void TWdMain::StoreAllFields(int n)
{
    for (const TCardField f : AllFields)
        StoreField(n, f);
}

void TWdMain::fieldChanged(TCardField f)
{
    // Only an edit (typing, a paste into the box, a command) writes, and
    // only its field.
    if (!m_showing)
        StoreField(currentCard(), f);
    if (f == cfNom || f == cfPrenom || f == cfDesignation)
        setCardLine(currentCard(),
                    ToQString(TCardSession::LiveListLine(ToBytes(ui->Ed04->text()), ToBytes(ui->Ed05->text()),
                                                         ToBytes(ui->Ed01->text()))));
    else if (TCardListItem *line = CardListItem(ui->ListBox1, currentCard()))
        // The line shows no other field, but what a screen reader says of it
        // tells whether the card is empty.
        line->setCardEmpty(IsCardEmpty(m_session.table().card(currentCard())));
    if (!m_showing)
        showHistory();
}

void TWdMain::Ed01Change() { fieldChanged(cfDesignation); }
void TWdMain::Ed02Change() { fieldChanged(cfCommentaire); }
void TWdMain::Ed03Change() { fieldChanged(cfCategorie); }
void TWdMain::Ed04Change() { fieldChanged(cfNom); }
void TWdMain::Ed05Change() { fieldChanged(cfPrenom); }
void TWdMain::Ed06Change() { fieldChanged(cfRue); }
void TWdMain::Ed07Change() { fieldChanged(cfVillePays); }
void TWdMain::Ed08Change() { fieldChanged(cfTel1); }
void TWdMain::Ed09Change() { fieldChanged(cfTel2); }
void TWdMain::Ed10Change() { fieldChanged(cfTel3); }
void TWdMain::Ed11Change() { fieldChanged(cfTel4); }
void TWdMain::Ed12Change() { fieldChanged(cfMail1); }
void TWdMain::Ed13Change() { fieldChanged(cfMail2); }

void TWdMain::setCardLine(int n, const QString &text)
{
    if (TCardListItem *item = CardListItem(ui->ListBox1, n))
        item->setLine(text, IsCardEmpty(m_session.table().card(n)));
}

void TWdMain::ListBox1Click()
{
    const int n = currentCard();
    ResetFieldColours(TFieldColours::Design);
    ShowCard(n);
    TakeSnapshot(n);
    ui->Ed04->setFocus();
    showHistory();
}

void TWdMain::TakeSnapshot(int n) { m_session.TakeSnapshot(n); }

void TWdMain::RestoreSnapshot()
{
    // The card gets back its bytes as they were at the snapshot, those that
    // its boxes cannot show included; the boxes and its line then show it.
    const int n = currentCard();
    m_session.RestoreSnapshot(n);
    showFields(m_session.undoCard());
    setCardLine(n, ToQString(CardListLine(m_session.table().card(n))));
    showHistory();
}

void TWdMain::SpeedButton10Click() { RestoreSnapshot(); }

void TWdMain::ResetFieldColours(TFieldColours colours, TCardField f)
{
    switch (colours) {
    case TFieldColours::Design:
        for (int i = 0; i < FieldCount; ++i) {
            m_labels[i]->setColor(m_labelColours[i]);
            setBaseColour(m_edits[i], m_editColours[i]);
        }
        break;
    case TFieldColours::Highlight:
        if (f >= cfDesignation && f <= cfMail2) {
            m_labels[FieldIndex(f)]->setColor(HighlightColour);
            setBaseColour(m_edits[FieldIndex(f)], HighlightColour);
        }
        break;
    }
    ui->Panel2->repaintNow();
}

void TWdMain::RefreshCardList()
{
    for (int n = 1; n <= CardCount; ++n)
        setCardLine(n, ToQString(CardListLine(m_session.table().card(n))));
}

void TWdMain::groupPhone(TCardField f)
{
    TFieldEdit *edit = m_edits[FieldIndex(f)];
    const TPhoneGrouping grouping = m_session.GroupPhone(currentCard(), f, ToBytes(edit->text()));
    if (!grouping.grouped)
        return;
    // The box shows the whole grouped text, the card keeps what fits.
    const bool wasShowing = m_showing;
    m_showing = true;
    edit->assignText(ToQString(grouping.text));
    m_showing = wasShowing;
    showHistory();
}

void TWdMain::SpeedButton11Click() { groupPhone(cfTel1); }
void TWdMain::SpeedButton12Click() { groupPhone(cfTel2); }
void TWdMain::SpeedButton13Click() { groupPhone(cfTel3); }
void TWdMain::SpeedButton14Click() { groupPhone(cfTel4); }

void TWdMain::CheckBox1Change()
{
    const std::string changed =
        m_session.ChangeCase(currentCard(), ui->CheckBox1->isChecked(), ToBytes(ui->Ed04->text()));
    const bool wasShowing = m_showing;
    m_showing = true;
    ui->Ed04->assignText(ToQString(changed));
    m_showing = wasShowing;
    showHistory();
}

// --- Card commands ---------------------------------------------------------------

void TWdMain::SpeedButton2Click()
{
    if (m_session.ClearCard(currentCard(), TConsent::Unasked) == clAskClear &&
        AskConfirmation(this, QString::fromUtf8(AskClearCard)) != TAnswer::Yes)
        return;
    ResetFieldColours(TFieldColours::Design);
    ClearCard(currentCard());
}

void TWdMain::ClearCard(int n)
{
    m_session.ClearCard(n);
    showFields(TCard{});
    if (n >= 1 && n <= CardCount)
        setCardLine(n, ToQString(CardListLine(m_session.table().card(n))));
    showHistory();
}

void TWdMain::SpeedButton3Click() { InsertBlankCard(); }

void TWdMain::InsertBlankCard()
{
    const int cur = currentCard();
    if (m_session.InsertBlankCard(cur) == ioLastCardUsed) {
        ShowInformation(this, QString::fromUtf8(LastLineNotEmpty));
        return;
    }
    // The session cleared the new card: the boxes show it.
    ResetFieldColours(TFieldColours::Design);
    showFields(m_session.table().card(cur));
    RefreshCardList();
    TakeSnapshot(cur);
    showHistory();
}

void TWdMain::SpeedButton4Click() { DeleteCurrentCard(); }

void TWdMain::DeleteCurrentCard()
{
    const int cur = currentCard();
    if (m_session.DeleteCard(cur, TConsent::Unasked) == dlAskDelete) {
        if (AskConfirmation(this, QString::fromUtf8(AskDeleteCard)) != TAnswer::Yes)
            return;
        ResetFieldColours(TFieldColours::Design);
        m_session.DeleteCard(cur, TConsent::Given);
    } else {
        ResetFieldColours(TFieldColours::Design);
    }
    RefreshCardList();
    // The boxes still hold the deleted card; show the one now in its place
    // before anything is typed into them.
    ShowCard(cur);
    TakeSnapshot(cur);
    showHistory();
}

void TWdMain::SpeedButton5Click() { MoveCardUp(); }

void TWdMain::SpeedButton9Click() { MoveCardDown(); }

void TWdMain::MoveCardUp()
{
    ResetFieldColours(TFieldColours::Design);
    const int cur = currentCard();
    const int moved = m_session.MoveCardUp(cur);
    if (moved != cur) {
        selectCard(moved);
        ui->Edit1->setText(QString::number(moved));
    }
    RefreshCardList();
    showHistory();
}

void TWdMain::MoveCardDown()
{
    ResetFieldColours(TFieldColours::Design);
    const int cur = currentCard();
    const int moved = m_session.MoveCardDown(cur);
    if (moved != cur) {
        selectCard(moved);
        ui->Edit1->setText(QString::number(moved));
    }
    RefreshCardList();
    showHistory();
}

void TWdMain::SpeedButton1Click() { SaveWithFlash(); }

void TWdMain::MenuItem4Click() { SaveWithFlash(); }

TSaveResult TWdMain::SaveWithFlash()
{
    // The wait for another window's save runs the event loop: a close or a
    // second save meanwhile waits for this one.
    if (m_saving) {
        TSaveResult busy;
        busy.outcome = svBusy;
        return busy;
    }
    struct TSaving {
        bool &flag;
        ~TSaving() { flag = false; }
    } const saving{m_saving = true};
    // The right panel turns to the alert colour for the write and a fixed
    // pause after it; no event is handled meanwhile.
    bool flashing = false;
    const auto flash = [this, &flashing] {
        flashing = true;
        ResetFieldColours(TFieldColours::Design);
        ui->Panel2->setColor(AlertColour);
        ui->Panel2->repaintNow();
    };
    // Another window or program may have saved other cards since this
    // window last read or wrote the file: they are not written over
    // unasked. "&Non" leaves everything as it was, the cards unsaved.
    // Another window that is saving holds the file for the length of its
    // save; this one writes nothing meanwhile, and offers to try again.
    TSaveResult result = m_session.Save(TIfChanged::Stop, flash);
    for (;;) {
        if (result.outcome == svChangedElsewhere) {
            if (AskYesNo(this, QString::fromUtf8(AskReplaceFile)) != TAnswer::Yes)
                return result;
            result = m_session.Save(TIfChanged::WriteOver, flash);
        } else if (result.outcome == svBusy) {
            if (AskRetryCancel(this, QString::fromUtf8(SaveBusy), QString::fromUtf8(AskRetrySave)) !=
                TAnswer::Yes)
                return result;
            result = m_session.Save(TIfChanged::Stop, flash);
        } else {
            break;
        }
    }
    // Before the start-up load there is nothing to save.
    if (result.outcome == svNotLoaded)
        return result;
    // The file could not be read for the comparison: nothing was written.
    if (result.outcome == svNotRead) {
        ShowInformation(this, *SaveMessage(result));
        return result;
    }
    if (!flashing)
        flash();
    m_clock->pause(FlashMilliseconds);
    ui->Panel2->setColor(m_panel2Colour);
    TakeSnapshot(currentCard());
    if (const std::optional<TBoxText> box = SaveMessage(result))
        ShowInformation(this, *box);
    return result;
}

// --- Copy buffer -------------------------------------------------------------------

void TWdMain::CopyToBuffer(int n)
{
    m_session.CopyCard(n);
    showBuffer();
}

void TWdMain::showBuffer()
{
    const TBufferState state = m_session.bufferState();
    const bool holds = state == bsHoldsCard;
    ui->Panel4->setColor(holds ? ReadyColour : m_panel2Colour);
    ui->CheckBox4->setEnabled(holds);
    // Emptied by a paste, the tick keeps its check mark; cleared by the
    // user, it is clear already.
    if (holds)
        ui->CheckBox4->setChecked(true);
    ui->SpeedButton7->setEnabled(holds);
    ui->SpeedButton6->setEnabled(!holds);
}

void TWdMain::PasteFromBuffer(int n) { m_session.PasteInto(n); }

void TWdMain::SpeedButton6Click()
{
    ResetFieldColours(TFieldColours::Design);
    CopyToBuffer(currentCard());
}

void TWdMain::SpeedButton7Click()
{
    const int cur = currentCard();
    const TPasteOutcome outcome = m_session.PasteInto(cur, TConsent::Unasked);
    if (outcome == poBufferEmpty)
        return;
    if (outcome == poAskReplace) {
        if (AskConfirmation(this, QString::fromUtf8(AskReplaceCard)) != TAnswer::Yes)
            return;
        PasteFromBuffer(cur);
    }
    ShowCard(cur);
    setCardLine(cur, ToQString(CardListLine(m_session.table().card(cur))));
    showBuffer(); // the tick keeps its check mark
    showHistory();
}

void TWdMain::CheckBox4Change()
{
    if (ui->CheckBox4->isChecked())
        return;
    emptyBuffer();
}

void TWdMain::emptyBuffer()
{
    m_session.EmptyBuffer();
    showBuffer();
}

// --- Search box and menu ---------------------------------------------------------------

void TWdMain::RunSearch()
{
    // The search lets pending events run between cards; a search asked for
    // there (Enter pressed again, the button clicked) waits until this one
    // has shown its hit, then runs from the card it found, with the text
    // then in the box.
    if (!searchOnce())
        return;
    while (m_session.TakeWaitingSearch())
        searchOnce();
}

bool TWdMain::searchOnce()
{
    ResetFieldColours(TFieldColours::Design);
    const std::string text = ToBytes(ui->EdRech->text());
    const int current = currentCard();
    ui->Panel6->setCaption(QString());
    const TSearchOutcome outcome = m_session.Search(text, current, [] { QCoreApplication::processEvents(); });
    const TSearchResult &result = outcome.result;
    if (result.hit) {
        ui->Panel6->setCaption(QString::fromUtf8(FoundFieldName(result.field)));
        selectCard(result.card);
        ShowCard(currentCard());
        TakeSnapshot(currentCard());
        ResetFieldColours(TFieldColours::Highlight, m_session.foundField());
    }
    ui->EdRech->setFocus();
    return outcome.ran;
}

void TWdMain::SpeedButton8Click() { RunSearch(); }

bool TWdMain::EdRechKeyDown(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    RunSearch();
    return true;
}

bool TWdMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->EdRech && event->type() == QEvent::KeyPress &&
        EdRechKeyDown(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TWdMain::EdRechChange()
{
    if (!ui->EdRech->text().isEmpty())
        return;
    ResetFieldColours(TFieldColours::Design);
    ui->Panel6->setCaption(QString());
}

// Closes the window as its close box does: FormClose decides.
void TWdMain::MenuItem2Click() { close(); }

void TWdMain::closeEvent(QCloseEvent *event)
{
    // Every way of closing the window comes here: "&Quitter", the close box,
    // Alt+F4 and the desktop. Not while a save waits for another window's.
    if (m_saving) {
        event->ignore();
        return;
    }
    event->setAccepted(FormClose());
}

bool TWdMain::hasUnsavedChanges() const { return m_session.HasUnsavedChanges(); }

TQuitAnswer TWdMain::askBeforeQuit()
{
    // Before the start-up load the table holds nothing of the data file, and
    // unchanged cards need no question.
    if (!m_session.MustAskBeforeQuit())
        return TQuitAnswer::Leave;
    const TAnswer answer = AskYesNoCancel(this, QString::fromUtf8(AskSaveBeforeQuit));
    if (answer == TAnswer::No)
        return TQuitAnswer::LeaveUnsaved;
    // "&Annuler", or a save that failed, was refused or was not let write
    // over another window's cards: the program stays with its cards.
    if (answer != TAnswer::Yes)
        return TQuitAnswer::Stay;
    return TCardSession::MayQuitAfterSave(SaveWithFlash()) ? TQuitAnswer::Leave : TQuitAnswer::Stay;
}

bool TWdMain::FormClose() { return m_logout->closing() || askBeforeQuit() != TQuitAnswer::Stay; }

void TWdMain::MenuItem3Click()
{
    // Bound to its menu item and deliberately empty: the data file is created
    // at start-up or by the first save.
}

void TWdMain::MenuItem8Click() { ExportCsv(); }

void TWdMain::ExportCsv() { ShowInformation(this, ExportMessage(TExportFile::Csv, m_session.ExportCsv())); }

void TWdMain::MenuItem17Click() { ExportXlsx(); }

void TWdMain::ExportXlsx()
{
    ShowInformation(this, ExportMessage(TExportFile::Xlsx, m_session.ExportXlsx()));
}

void TWdMain::MenuItem25Click() { ShowCardQr(); }

void TWdMain::ShowCardQr()
{
    const int card = currentCard();
    const TCardQr qr = m_session.CardQr(card);
    if (qr.code.size == 0) {
        ShowInformation(this, QrCardEmptyMessage(card));
        return;
    }
    TQrDialog dialog(
        card, qr,
        [this, card](const QByteArray &png) {
            const std::string_view bytes(png.constData(), std::size_t(png.size()));
            ShowInformation(this, QrImageMessage(card, m_session.ExportQrImage(card, bytes)));
        },
        this);
    dialog.exec();
}

void TWdMain::MenuItem9Click() { ExportVCard(); }

void TWdMain::ExportVCard()
{
    ShowInformation(this, ExportMessage(TExportFile::VCard, m_session.ExportVCard()));
}

// --- Import ----------------------------------------------------------------------

void TWdMain::MenuItem10Click() { ImportVCard(); }

void TWdMain::ImportVCard()
{
    // Before the start-up load the table is not the card file's yet: the
    // load would write over the cards read.
    if (!m_session.MayImport())
        return;
    if (const QString path = ChooseImportFile(this, TImportFile::VCard); !path.isEmpty())
        ImportVCardFile(path);
}

void TWdMain::ImportVCardFile(const QString &path)
{
    ResetFieldColours(TFieldColours::Design);
    const QString name = QFileInfo(path).fileName();
    TImportProgress progress(this, name);
    const TImportReport import = m_session.ImportVCard(ToBytes(path), WindowImportOptions(this, progress));
    showImport(TImportFile::VCard, import, name);
}

void TWdMain::showImport(TImportFile file, const TImportReport &import, const QString &name)
{
    if (import.outcome == imRead && !import.cards.empty())
        ShowChangedCards(import.cards.front());
    const int lookAlikes = import.outcome == imRead ? LookAlikes(import.cards) : 0;
    if (const std::optional<TBoxText> box = ImportOutcomeMessage(file, import, name, lookAlikes))
        ShowInformation(this, *box);
}

void TWdMain::MenuItem6Click() { ImportCsv(); }

void TWdMain::ImportCsv()
{
    // Before the start-up load the table is not the card file's yet.
    if (!m_session.MayImport())
        return;
    if (const QString path = ChooseImportFile(this, TImportFile::Csv); !path.isEmpty())
        ImportCsvFile(path);
}

void TWdMain::ImportCsvFile(const QString &path)
{
    ResetFieldColours(TFieldColours::Design);
    const QString name = QFileInfo(path).fileName();
    const std::string bytesPath = ToBytes(path);
    TCsvFileView view;
    {
        TImportProgress progress(this, name);
        view = ViewCsvFile(bytesPath, progress.progress());
    }
    if (view.stopped)
        return;
    if (const std::optional<TBoxText> box = CsvViewMessage(view, name)) {
        ShowInformation(this, *box);
        return;
    }
    // Nothing is read before the user has seen what would be.
    TCsvPreview preview(std::as_const(m_session), bytesPath, name, view, FittingBytes, this);
    if (preview.exec() != QDialog::Accepted)
        return;
    TImportProgress progress(this, name);
    const TImportReport import =
        m_session.ImportCsv(bytesPath, view.dialect, preview.mapping(), WindowImportOptions(this, progress));
    showImport(TImportFile::Csv, import, name);
}

void TWdMain::MenuItem11Click() { PrintDirectory(); }

void TWdMain::PrintDirectory()
{
    QPrinter printer(QPrinter::HighResolution);
    SetDirectoryPage(printer);
    printer.setDocName(DirectoryTitle());
    QPrintDialog dialog(&printer, this);
    // The directory prints whole: no page range, selection or current page.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    if (dialog.exec() != QDialog::Accepted)
        return;
    DrawDirectory(std::as_const(m_session).table(), printer, m_clock->now().date());
}

void TWdMain::MenuItem12Click() { ExportPdf(); }

void TWdMain::ExportPdf()
{
    const QByteArray pdf = DirectoryPdf(std::as_const(m_session).table(), m_clock->now().date());
    const std::string_view bytes(pdf.constData(), std::size_t(pdf.size()));
    ShowInformation(this, ExportMessage(TExportFile::Pdf, m_session.ExportPdf(bytes)));
}

void TWdMain::MenuItem13Click() { FindCard(); }

void TWdMain::MenuItem20Click()
{
    // The dialog reads the cards as they stand; the card being typed in is
    // stored field by field already.
    TLabelsDialog dialog(m_session, currentCard(), this);
    dialog.exec();
}

void TWdMain::MenuItem26Click()
{
    // Before the start-up load the table is not the card file's yet. What
    // the sync brings changes the table as one step of the history.
    if (!loaded())
        return;
    TBookDialog dialog(
        m_session, [this](int card) { ShowChangedCards(card); }, this);
    dialog.exec();
}

void TWdMain::MenuItem21Click() { FindDoubles(); }

void TWdMain::FindDoubles()
{
    TDoublesDialog dialog(m_session.Doubles(FoldForFinding), m_session, FoldForFinding, this);
    dialog.exec();
    if (dialog.lastMerged() == 0)
        return;
    UpdateCounters();
    RefreshCardList();
    selectCard(dialog.lastMerged());
    ListBox1Click();
}

int TWdMain::LookAlikes(const std::vector<int> &cards)
{
    return m_session.Doubles(FoldForFinding).CountLookAlikes(m_session.table(), cards);
}

void TWdMain::FindCard()
{
    TFindDialog dialog(m_session.Finder(FoldForFinding), m_session.table(), this);
    if (dialog.exec() != QDialog::Accepted || dialog.chosenCard() == 0)
        return;
    selectCard(dialog.chosenCard());
    ListBox1Click();
}

// --- History ---------------------------------------------------------------------

void TWdMain::MenuItem15Click() { UndoStep(); }

void TWdMain::MenuItem16Click() { RedoStep(); }

void TWdMain::UndoStep()
{
    // A box waiting for an answer holds a command half-way: nothing moves
    // under it.
    if (QApplication::activeModalWidget())
        return;
    showHistoryMove(m_session.Undo());
}

void TWdMain::RedoStep()
{
    if (QApplication::activeModalWidget())
        return;
    showHistoryMove(m_session.Redo());
}

void TWdMain::showHistoryMove(const THistoryMove &move)
{
    if (!move.done)
        return;
    const int was = currentCard();
    ResetFieldColours(TFieldColours::Design);
    UpdateCounters();
    RefreshCardList();
    if (move.card >= 1 && move.card <= CardCount)
        selectCard(move.card);
    ShowCard(currentCard());
    // Another card chosen: "Annuler les modifications" goes back to it as
    // it is now, as after a click on its line.
    if (currentCard() != was)
        TakeSnapshot(currentCard());
    showHistory();
}

void TWdMain::showHistory()
{
    const auto show = [](QAction *action, const char *verb, const std::string &step) {
        QString text = QString::fromUtf8(verb);
        if (!step.empty())
            text +=
                QString::fromUtf8(" : ") + ToQString(step).replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (action->text() != text)
            action->setText(text);
        if (action->isEnabled() != !step.empty())
            action->setEnabled(!step.empty());
    };
    show(ui->MenuItem15, "&Annuler", m_session.UndoName());
    show(ui->MenuItem16, "&Rétablir", m_session.RedoName());
}

// --- The trash and the saves before ------------------------------------------------

void TWdMain::MenuItem23Click() { RevertTo(TRevertSource::Saved); }

void TWdMain::MenuItem24Click() { RevertTo(TRevertSource::Backup); }

void TWdMain::ShowChangedCards(int n)
{
    UpdateCounters();
    RefreshCardList();
    selectCard(n);
    ui->Edit1->setText(QString::number(n));
    ShowCard(currentCard());
    TakeSnapshot(currentCard());
    showHistory();
}

void TWdMain::RevertTo(TRevertSource source)
{
    // Before the start-up load the table is not the card file's yet.
    if (!loaded())
        return;
    ResetFieldColours(TFieldColours::Design);
    const bool saved = source == TRevertSource::Saved;
    const QString name =
        QFileInfo(ToQString(saved ? m_session.dataFile() : m_session.backupFile())).fileName();
    if (AskYesNo(this, AskRevertText(source, name)) != TAnswer::Yes)
        return;
    const TRevertResult result = m_session.RevertTo(source);
    if (result.outcome == TRevertOutcome::Reverted)
        ShowChangedCards(currentCard());
    ShowInformation(this, RevertMessage(source, result, name));
}

void TWdMain::MenuItem22Click() { ShowTrash(); }

void TWdMain::ShowTrash()
{
    if (!loaded())
        return;
    ResetFieldColours(TFieldColours::Design);
    const TTrashRead trash = m_session.ReadTrash();
    if (const std::optional<TBoxText> box = TrashReadMessage(trash)) {
        ShowInformation(this, *box);
        return;
    }
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(trash.cards.size()));
    for (const TTrashCard &card : trash.cards)
        lines.append(TTrashDialog::Line(card.removed, card.number, ToQString(TrashCardName(card.card))));
    const auto emptyTrash = [this] {
        if (AskYesNo(this, AskEmptyTrashText()) != TAnswer::Yes)
            return false;
        const std::optional<TBoxText> box = EmptyTrashMessage(m_session.EmptyTrash());
        if (box)
            ShowInformation(this, *box);
        return !box;
    };
    TTrashDialog dialog(lines, TrashDamageReport(trash), emptyTrash, this);
    if (dialog.exec() != QDialog::Accepted || dialog.chosenLines().empty())
        return;
    std::vector<TCard> cards;
    for (const int line : dialog.chosenLines())
        cards.push_back(trash.cards[static_cast<std::size_t>(line)].card);
    const TTrashRestore restore = m_session.RestoreFromTrash(cards);
    if (restore.outcome == TTrashRestoreOutcome::Restored)
        ShowChangedCards(restore.cards.front());
    else if (const std::optional<QString> refusal = TrashRestoreMessage(restore))
        ShowInformation(this, *refusal);
}
