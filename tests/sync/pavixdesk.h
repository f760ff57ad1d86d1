#pragma once

// One Pavix at its desk for the sync's scenarios: a private folder with its
// "Pavix.dat" and the files beside it, and the card session working on it,
// as the window's is. restart() ends the session and starts a new one on
// the same folder, as quitting and starting Pavix again does.

#include "cardsession.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

class TPavixDesk {
public:
    using TFields = std::initializer_list<std::pair<cardstore::TCardField, std::string>>;

    // A new folder with an empty card file, loaded.
    TPavixDesk();
    ~TPavixDesk();
    TPavixDesk(const TPavixDesk &) = delete;
    TPavixDesk &operator=(const TPavixDesk &) = delete;

    cardstore::TCardSession &session() { return *m_session; }
    const cardstore::TCardSession &session() const { return *m_session; }
    QString folder() const { return m_dir.path(); }
    std::string dataFile() const;
    // A file beside the card file ("Pavix.carnet"), its bytes; empty when
    // missing.
    QByteArray fileBytes(const char *name) const;
    bool fileExists(const char *name) const;

    // Card n's fields as given (the others empty), typed in as the window
    // stores them, each field its own edit.
    void put(int n, TFields fields);
    void type(int n, cardstore::TCardField f, const std::string &text);
    std::string field(int n, cardstore::TCardField f) const;
    bool empty(int n) const;
    const cardstore::TCard &card(int n) const;
    int usedCards() const;
    // The cards whose Nom is nom (a test's names are unique), by number.
    std::vector<int> cardsNamed(const std::string &nom) const;

    bool save();
    // The session ends (unsaved changes lost, as after "Quitter" without
    // saving) and a new one loads the folder's files.
    void restart();

private:
    void start();

    QTemporaryDir m_dir;
    std::unique_ptr<cardstore::TCardSession> m_session;
};

// A card of the scenarios' books: "Nom%03d" and friends, every field
// distinct per number, telephone numbers that libphonenumber reads as
// French, all within the fields' capacities.
cardstore::TCard SampleCard(int i);
// Cards first..last := SampleCard(first..last), put into the session as
// one step (as an import does).
void PutSampleCards(TPavixDesk &desk, int last, int first = 1);
