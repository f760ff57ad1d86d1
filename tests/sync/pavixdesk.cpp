/*
 * Runs a card session on a private temporary folder and gives scenarios short calls to edit, read,
 * save and restart it. The constructor and restart() share start(), so a new session knows only
 * what the folder's files hold. Edits go through the session, while reads look at its live table,
 * saved or not.
 */
#include "pavixdesk.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace cardstore;

TPavixDesk::TPavixDesk() { start(); }

// Members are destroyed in reverse order of declaration: the session ends before m_dir removes the
// folder under it.
TPavixDesk::~TPavixDesk() = default;

std::string TPavixDesk::dataFile() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("Pavix.dat")).toStdString();
}

QByteArray TPavixDesk::fileBytes(const char *name) const
{
    QFile file(QDir(m_dir.path()).filePath(QString::fromUtf8(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TPavixDesk::fileExists(const char *name) const
{
    return QFile::exists(QDir(m_dir.path()).filePath(QString::fromUtf8(name)));
}

void TPavixDesk::start()
{
    const QDir dir(m_dir.path());
    auto path = [&](const char *name) { return dir.filePath(QString::fromUtf8(name)).toStdString(); };
    m_session = std::make_unique<TCardSession>(dataFile(), path(ExportFileName), path(VCardFileName),
                                               path(PdfFileName), path(XlsxFileName));
    m_session->StartUp();
    const TStartResult load = m_session->LoadAtStartUp();
    // A new folder has no card file, so one is created; after a restart the file is there and is
    // loaded. Any other outcome aborts the test program through qFatal.
    if (load.outcome == slNoDataFile) {
        if (m_session->CreateDataFile().outcome != coCreated)
            qFatal("the card file could not be made in %s", qPrintable(m_dir.path()));
    } else if (load.outcome != slLoaded) {
        qFatal("the card file did not load in %s", qPrintable(m_dir.path()));
    }
}

void TPavixDesk::restart()
{
    // Without this reset, start() would build the new session on the same files while the old one
    // was still alive.
    m_session.reset();
    start();
}

bool TPavixDesk::save() { return m_session->Save().outcome == svSaved; }

void TPavixDesk::put(int n, TFields fields)
{
    m_session->ClearCard(n, TConsent::Given);
    for (const auto &[f, text] : fields)
        m_session->StoreField(n, f, text);
    m_session->EndTyping();
}

void TPavixDesk::type(int n, TCardField f, const std::string &text)
{
    m_session->StoreField(n, f, text);
    m_session->EndTyping();
}

std::string TPavixDesk::field(int n, TCardField f) const { return GetCardField(card(n), f); }

bool TPavixDesk::empty(int n) const { return IsCardEmpty(card(n)); }

// The reference points into the current session's table and dangles after restart().
const TCard &TPavixDesk::card(int n) const { return m_session->table().card(n); }

int TPavixDesk::usedCards() const
{
    int used = 0;
    for (int n = 1; n <= CardCount; ++n)
        used += empty(n) ? 0 : 1;
    return used;
}

std::vector<int> TPavixDesk::cardsNamed(const std::string &nom) const
{
    std::vector<int> out;
    for (int n = 1; n <= CardCount; ++n)
        if (field(n, cfNom) == nom)
            out.push_back(n);
    return out;
}

// For i = 123, cfTel1 is "01 42 01 23 61" (123 * 7 = 861, last two digits 61) and cfTel2 ends in
// 69. Categories repeat every seven cards.
TCard SampleCard(int i)
{
    TCard card{};
    EmptyCard(card);
    char text[64];
    // The buffer is shared by the calls, and snprintf cuts a text at 63 bytes.
    auto set = [&](TCardField f, const char *format, auto... values) {
        std::snprintf(text, sizeof text, format, values...);
        SetCardField(card, f, text);
    };
    set(cfNom, "Nom%03d", i);
    set(cfPrenom, "Prénom%03d", i);
    set(cfCategorie, "Catégorie %d", i % 7);
    set(cfRue, "%d rue des Écoles", i);
    set(cfVillePays, "%s", "75005 Paris");
    set(cfTel1, "01 42 %02d %02d %02d", i / 100, i % 100, (i * 7) % 100);
    set(cfTel2, "06 12 %02d %02d %02d", i / 100, i % 100, (i * 3) % 100);
    set(cfMail1, "nom%03d@exemple.fr", i);
    set(cfCommentaire, "Fiche d'essai n° %d", i);
    return card;
}

void PutSampleCards(TPavixDesk &desk, int last, int first)
{
    TCardStep step = desk.session().BeginStep("Lire des fiches d'essai");
    // Both ends are included.
    for (int i = first; i <= last; ++i)
        step.Put(i, SampleCard(i));
    step.Commit();
}
