#pragma once

#include "cardsession.h"
#include "export.h"
#include "importmessages.h"
#include "logout.h"
#include "vcard.h"

#include <QDate>
#include <QMainWindow>
#include <memory>

class QTimer;
class TClock;
class TFieldEdit;
class TPanel;

namespace Ui {
class TWdMain;
}
namespace cardstore {
class TCardFinder;
} // namespace cardstore

// The card file's only window. A handler is named after the control and the
// event it serves (SpeedButton1Click, Ed01Change, Timer1Timer). The form,
// wdmain.ui, binds every signal of its controls to its handler;
// connectHandlers() binds what no control of the form sends (the timers, the
// search box's keys, the logout: TLogoutWatch), and the window's own
// events come through the overrides below.
//
// The numbered names are the program's own and stay; on screen they are:
//   Panel1         the left panel: the counters and the card list
//   Edit1          "Lignes": the number of the current card
//   Edit2, Edit3   "Occup." and "Libres": used and empty cards (Edit3 turns
//                  to the alert colour when no card is empty)
//   Panel3         the light beside "Data": red at first, green once the
//                  data file is loaded or created, the alert colour when it
//                  could not be opened
//   ListBox1       the card list, one line per card: "Nom Prénom"
//   Panel2         the right panel, the current card; it flashes on a save
//   Pn01..Pn13     the field labels, "Désignation" to "Mail 2"
//   Ed01..Ed13     the field boxes beside them
//   CheckBox1      "Maj/Min": the Nom box in capitals or in small letters
//   SpeedButton1   " Sauver " (a picture only)
//   SpeedButton11..SpeedButton14  "Es": group the digits of Téléphone 1..4
//   GroupBox1      "Fiche courante", around the card commands:
//   Panel7           SpeedButton2 "Effacer", SpeedButton4 "Supprimer"
//   Panel8           SpeedButton3 "Inserrer" (an empty card), SpeedButton5
//                    " Monter fiche ", SpeedButton9 " Descendre fiche "
//   Panel4           the copy buffer: SpeedButton6 "Copier", SpeedButton7
//                    "Coller", and CheckBox4, ticked while it holds a card
//   SpeedButton10    "Annuler les modifications"
//   Panel5         the clock
//   Panel9         the date line: day name and date
//   EdRech         the search box; SpeedButton8 "Recherche"
//   Panel6         beside "Champ trouvé": the field the search found
//   MenuItem1      "Fichier": MenuItem13 "Trouver une fiche..." (Ctrl+Maj+F),
//                  MenuItem3 "Création du fichier de données",
//                  MenuItem4 "Sauver", MenuItem23 "Revenir à la version
//                  enregistrée" (the cards of Pavix.dat), MenuItem24 "Revenir
//                  à la version précédente" (those of Pavix.bak),
//                  MenuItem11 "Imprimer..." (the
//                  directory, through the print dialog), MenuItem20
//                  "Étiquettes et enveloppes..." (TLabelsDialog),
//                  MenuItem26 "Carnet d'adresses en ligne..." (TBookDialog:
//                  the cards kept in step with a CardDAV address book),
//                  MenuItem2 "Quitter"
//   MenuItem14     "Édition": MenuItem15 "Annuler" (Ctrl+Z) and MenuItem16
//                  "Rétablir" (Ctrl+Y, Ctrl+Maj+Z), each followed by the
//                  name of its step, greyed when there is none
//   MenuItem14     "Édition": MenuItem22 "Fiches supprimées..." (the trash,
//                  Pavix-corbeille.vcf: its cards put back or emptied)
//   MenuItem14     "Édition": MenuItem21 "Fiches en double..." (Ctrl+Maj+D)
//   MenuItem7      "Export": MenuItem8 "Sauver vers fichier type "CSV"",
//                  MenuItem17 "Sauver vers fichier type "XLSX"" (a workbook, every
//                  cell text),
//                  MenuItem9 "Sauver vers fichier type "vCard"",
//                  MenuItem12 "Sauver vers fichier type "PDF"" (the directory),
//                  MenuItem25 "Fiche en code QR..." (TQrDialog: the current
//                  card's vCard as a QR code, Pavix-fiche-N.png)
//   MenuItem5      "Import": MenuItem6 "Lire fichier type "CSV"" (through
//                  the preview "Lire un fichier CSV — aperçu"),
//                  MenuItem10 "Lire fichier type "vCard""
//   Timer1         the start-up load, once, 800 ms after the window shows
//   Timer2         the clock and the date line, every 800 ms
class TWdMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TWdMain(QWidget *parent = nullptr);
    ~TWdMain() override;

    // The card file's session, owned by the window for the whole run, and
    // the parts of it the tests look at.
    cardstore::TCardSession &session() { return m_session; }
    cardstore::TCardTable &table() { return m_session.table(); }
    const cardstore::TCard &undoCard() const { return m_session.undoCard(); }
    const cardstore::TCard &copyCard() const { return m_session.copyCard(); }
    int foundField() const { return m_session.foundField(); }
    int currentCard() const;

    // The clock the date line, the clock panel and the save's pause go by;
    // the system's unless set.
    void setClock(std::unique_ptr<TClock> clock);

    // True when the table holds other cards than "Pavix.dat" did when it was
    // last read or written (an empty table before that).
    bool hasUnsavedChanges() const;
    // Whether the start-up load has run.
    bool loaded() const { return m_session.loaded(); }

    // Start-up and closing
    void FormShow();
    // Asks before the window closes on unsaved cards; true when it may close.
    bool FormClose();
    void StartUp();
    void InitCardList();
    void UpdateCounters();

    // Current card editing
    void ShowCard(int n);
    void StoreField(int n, cardstore::TCardField f);
    void StoreAllFields(int n);
    void TakeSnapshot(int n);
    void RestoreSnapshot();
    // Design gives every field row its design colours back; Highlight
    // highlights the row of field f alone and leaves the others as they are.
    enum class TFieldColours { Design, Highlight };
    void ResetFieldColours(TFieldColours colours, cardstore::TCardField f = cardstore::cfDesignation);
    void RefreshCardList();

    // Card commands
    void ClearCard(int n);
    void InsertBlankCard();
    void DeleteCurrentCard();
    void MoveCardUp();
    void MoveCardDown();
    cardstore::TSaveResult SaveWithFlash();

    // Copy buffer
    void CopyToBuffer(int n);
    void PasteFromBuffer(int n);

    // Searching
    void RunSearch();
    // "Trouver une fiche": the chosen card becomes current as by a click on
    // its line.
    void FindCard();
    // "Fiches en double": the doubles and their merges; the last card merged
    // becomes current.
    void FindDoubles();
    // Of the cards an import filled, how many look like cards already there.
    int LookAlikes(const std::vector<int> &cards);

    // Exports, import and printing
    void ExportCsv();
    void ExportVCard();
    void ExportXlsx();
    void ShowCardQr();
    // Asks for a vCard file and reads its contacts into the empty cards.
    void ImportVCard();
    // The same for a file already chosen: the message that says what was read.
    void ImportVCardFile(const QString &path);
    // Asks for a CSV file, shows what would be read of it and, when the
    // user agrees, reads its contacts into the empty cards.
    void ImportCsv();
    void ImportCsvFile(const QString &path);
    // The directory of the cards: to the printer the user picks, and to
    // "Pavix.pdf".
    void PrintDirectory();
    void ExportPdf();

    // The history: the step before (after) is taken back (done again), its
    // card selected and shown; nothing while a message box waits.
    void UndoStep();
    void RedoStep();

    // The trash and the saves before
    // "Fiches supprimées": the trash listed; the chosen cards put back into
    // the next empty cards, or the trash emptied after a question.
    void ShowTrash();
    // "Revenir à la version ...": asks, then the table holds the cards of
    // the data file or of the backup; says where they came from.
    void RevertTo(cardstore::TRevertSource source);
    // After a change of many cards: the list, the counters and card n shown.
    void ShowChangedCards(int n);

public slots:
    void Timer1Timer();
    void Timer2Timer();
    void ListBox1Click();
    void Ed01Change();
    void Ed02Change();
    void Ed03Change();
    void Ed04Change();
    void Ed05Change();
    void Ed06Change();
    void Ed07Change();
    void Ed08Change();
    void Ed09Change();
    void Ed10Change();
    void Ed11Change();
    void Ed12Change();
    void Ed13Change();
    void CheckBox1Change();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void SpeedButton12Click();
    void SpeedButton13Click();
    void SpeedButton14Click();
    void CheckBox4Change();
    void EdRechChange();
    void MenuItem2Click();
    void MenuItem3Click();
    void MenuItem4Click();
    void MenuItem6Click();
    void MenuItem8Click();
    void MenuItem9Click();
    void MenuItem10Click();
    void MenuItem11Click();
    void MenuItem12Click();
    void MenuItem13Click();
    void MenuItem15Click();
    void MenuItem16Click();
    void MenuItem17Click();
    void MenuItem22Click();
    void MenuItem23Click();
    void MenuItem24Click();
    void MenuItem20Click();
    void MenuItem21Click();
    void MenuItem25Click();
    void MenuItem26Click();

protected:
    // The form's shown and close events (FormShow, FormClose) and the search
    // box's key-down event (EdRechKeyDown) are events, not signals, in Qt.
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool EdRechKeyDown(int key);
    bool searchOnce();
    // What the start-up load (or the read of a file that appeared before
    // its creation) found, on the "Data" indicator and in a box.
    void showStartLoad(const cardstore::TStartResult &load);
    // The question before the program ends, from the close and from the
    // end of the desktop session (TLogoutWatch) alike.
    TQuitAnswer askBeforeQuit();
    void connectHandlers();
    void fieldChanged(cardstore::TCardField f);
    void showFields(const cardstore::TCard &card);
    void groupPhone(cardstore::TCardField f);
    void emptyBuffer();
    // The four controls of the copy buffer, as its state says.
    void showBuffer();
    // The texts and greying of "Annuler" and "Rétablir", after each change.
    void showHistory();
    // What an import of the file name did (the cards read shown), or why it
    // read nothing.
    void showImport(TImportFile file, const cardstore::TImportReport &import, const QString &name);
    void showHistoryMove(const cardstore::THistoryMove &move);
    void selectCard(int n);
    // The line of card n := text.
    void setCardLine(int n, const QString &text);

    std::unique_ptr<Ui::TWdMain> ui;
    std::unique_ptr<TClock> m_clock;
    QTimer *m_Timer1 = nullptr;
    QTimer *m_Timer2 = nullptr;
    TLogoutWatch *m_logout = nullptr;

    std::array<TFieldEdit *, cardstore::FieldCount> m_edits{};
    std::array<TPanel *, cardstore::FieldCount> m_labels{};
    std::array<QColor, cardstore::FieldCount> m_labelColours;
    std::array<QColor, cardstore::FieldCount> m_editColours;

    cardstore::TCardSession m_session;
    QColor m_panel2Colour;
    QColor m_edit3Colour;
    QDate m_lastDate;
    bool m_shown = false;
    // The boxes are being filled from a card: their changes are no edits.
    bool m_showing = false;
    // A save is running (it may wait for another window's with the event
    // loop running).
    bool m_saving = false;
};
