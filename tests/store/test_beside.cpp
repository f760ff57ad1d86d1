// The files written beside the card file (its backup, the exports): a link
// under one of their names is followed only when it belongs to the user
// running Pavix or to the owner of its folder, so that another user's link
// in a shared folder cannot send root's writes into root's own files; and
// each file takes the card file's permission bits at most, so that a
// private card file keeps its backup and its exports private.

#include "cardsession.h"
#include "datafile.h"
#include "export.h"
#include "storetest.h"
#include "vcard.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace cardstore;
using namespace storetest;

namespace {

#ifndef _WIN32

constexpr uid_t Nobody = 65534;

unsigned ModeOf(const std::string &path)
{
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
}

class BesideTest : public TempFolderTest {
protected:
    // A folder of the test's, with the mode given.
    std::string MakeFolder(const std::string &name, unsigned mode) const
    {
        const std::string folder = Path(name);
        fs::create_directory(folder);
        chmod(folder.c_str(), mode);
        return folder;
    }

    // A session on folder/Pavix.dat, its exports beside it.
    static std::unique_ptr<TCardSession> SessionIn(const std::string &folder)
    {
        return std::make_unique<TCardSession>(folder + "/" + DataFileName, folder + "/" + ExportFileName,
                                              folder + "/" + VCardFileName);
    }

    static std::unique_ptr<TCardTable> Cards(const char *name)
    {
        auto table = std::make_unique<TCardTable>();
        SetCardField(table->card(1), cfNom, name);
        return table;
    }
};

#endif

} // namespace

#ifndef _WIN32

// In a shared sticky folder, links that user nobody planted under the names
// Pavix writes lead nowhere: the export, the backup and the creation refuse
// them and say why, the files they name are left as they were, and the
// links stay. Root's own links there, and a link that the folder's owner
// made, are followed as before.
TEST_F(BesideTest, LinksOfAnotherUserAreNotFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant links as another user";
    const std::string shared = MakeFolder("shared", 01777);
    const std::string victim = MakeFolder("victim", 0755);
    const std::string secret = victim + "/secret";
    const std::string other = victim + "/other";
    WriteBytes(secret, "root's own file\n");
    WriteBytes(other, "root's other file\n");
    const auto plant = [](const std::string &to, const std::string &link) {
        fs::create_symlink(to, link);
        ASSERT_EQ(lchown(link.c_str(), Nobody, Nobody), 0);
    };

    WriteBytes(shared + "/" + DataFileName, TableBytes(*Cards("Dupont")));
    plant(secret, shared + "/" + ExportFileName);
    plant(victim + "/created", shared + "/" + VCardFileName);
    plant(other, shared + "/" + BackupFileName);
    {
        auto session = SessionIn(shared);
        session->StartUp();
        ASSERT_EQ(session->LoadAtStartUp().outcome, slLoaded);
        EXPECT_EQ(session->ExportCsv().fault, ffForeignLink);
        EXPECT_EQ(session->ExportVCard().fault, ffForeignLink);
        session->StoreField(1, cfRue, "rue Haute");
        const TSaveResult saved = session->Save();
        EXPECT_EQ(saved.outcome, svSaved);
        EXPECT_EQ(saved.backupFault, ffForeignLink);
    }
    EXPECT_EQ(ReadBytes(secret), "root's own file\n");
    EXPECT_EQ(ReadBytes(other), "root's other file\n");
    EXPECT_FALSE(fs::exists(victim + "/created"));
    for (const char *name : {ExportFileName, VCardFileName, BackupFileName})
        EXPECT_TRUE(fs::is_symlink(shared + "/" + name)) << name;

    // The data file itself: another user's link to root's card file is not
    // read (its cards would be shown and saved as the user's), and one that
    // leads nowhere does not make root create a file there.
    const std::string rootCards = victim + "/cards.dat";
    WriteBytes(rootCards, TableBytes(*Cards("Secret")));
    const std::string linked = MakeFolder("linked", 01777);
    plant(rootCards, linked + "/" + DataFileName);
    {
        auto session = SessionIn(linked);
        session->StartUp();
        const TStartResult load = session->LoadAtStartUp();
        EXPECT_EQ(load.outcome, slOpenFailed);
        EXPECT_EQ(load.fault, ffForeignLink);
        EXPECT_EQ(GetCardField(session->table().card(1), cfNom), "");
        EXPECT_EQ(session->Save().outcome, svRefused);
    }
    const std::string dangling = MakeFolder("dangling", 01777);
    plant(victim + "/new.dat", dangling + "/" + DataFileName);
    {
        auto session = SessionIn(dangling);
        session->StartUp();
        ASSERT_EQ(session->LoadAtStartUp().outcome, slNoDataFile);
        const TCreateResult created = session->CreateDataFile();
        EXPECT_EQ(created.outcome, coFailed);
        EXPECT_EQ(created.fault, ffForeignLink);
    }
    EXPECT_FALSE(fs::exists(victim + "/new.dat"));
    EXPECT_EQ(ReadBytes(rootCards), TableBytes(*Cards("Secret")));

    // Root's own link in the shared folder is followed, and so is a link in
    // nobody's own folder that nobody made: the folder's owner may point its
    // names wherever it likes.
    fs::remove(shared + "/" + ExportFileName);
    fs::create_symlink(secret, shared + "/" + ExportFileName);
    const std::string home = MakeFolder("home", 0755);
    ASSERT_EQ(chown(home.c_str(), Nobody, Nobody), 0);
    WriteBytes(home + "/" + DataFileName, TableBytes(*Cards("Martin")));
    plant(other, home + "/" + ExportFileName);
    std::string exported;
    {
        auto session = SessionIn(shared);
        session->StartUp();
        ASSERT_EQ(session->LoadAtStartUp().outcome, slLoaded);
        EXPECT_EQ(session->ExportCsv().fault, ffNone);
        exported = CsvText(session->table());
        auto nobodys = SessionIn(home);
        nobodys->StartUp();
        ASSERT_EQ(nobodys->LoadAtStartUp().outcome, slLoaded);
        EXPECT_EQ(nobodys->ExportCsv().fault, ffNone);
    }
    EXPECT_TRUE(ReadBytes(secret) == exported);
    EXPECT_TRUE(ReadBytes(other) == CsvText(*Cards("Martin")));
    EXPECT_TRUE(fs::is_symlink(shared + "/" + ExportFileName));
}

// The user's own links keep working in a sticky folder, root or not: the
// card file elsewhere is loaded and saved through its link, and so is an
// export, each link kept.
TEST_F(BesideTest, OwnLinksInAStickyFolderForReal)
{
    const std::string shared = MakeFolder("shared", 01777);
    const std::string elsewhere = MakeFolder("elsewhere", 0700);
    WriteBytes(elsewhere + "/cards.dat", TableBytes(*Cards("Dupont")));
    fs::create_symlink(elsewhere + "/cards.dat", shared + "/" + DataFileName);
    fs::create_symlink(elsewhere + "/export.csv", shared + "/" + ExportFileName);
    auto session = SessionIn(shared);
    session->StartUp();
    ASSERT_EQ(session->LoadAtStartUp().outcome, slLoaded);
    EXPECT_EQ(GetCardField(session->table().card(1), cfNom), "Dupont");
    session->StoreField(1, cfRue, "rue Haute");
    EXPECT_EQ(session->Save().outcome, svSaved);
    EXPECT_TRUE(ReadBytes(elsewhere + "/cards.dat") == TableBytes(session->table()));
    EXPECT_EQ(session->ExportCsv().fault, ffNone);
    EXPECT_TRUE(ReadBytes(elsewhere + "/export.csv") == CsvText(session->table()));
    EXPECT_TRUE(fs::is_symlink(shared + "/" + DataFileName));
    EXPECT_TRUE(fs::is_symlink(shared + "/" + ExportFileName));
}

// Every file written beside the card file takes its permission bits at
// most: a new one gets them, a wider one is narrowed, a narrower one stays
// as its user made it. The user's own reading and writing always stay.
TEST_F(BesideTest, FilesBesideTakeTheCardFileMode)
{
    const struct TCase {
        unsigned card;
        int former; // the mode of the files already there, -1 for none
        bool secondName;
        unsigned expected;
    } cases[] = {
        {0600, -1, false, 0600},   {0640, -1, false, 0640},   {0664, -1, false, 0664},
        {0600, 0644, false, 0600}, {0644, 0600, false, 0600}, {0600, 0666, true, 0600},
        {0400, -1, false, 0600},   {0000, 0644, false, 0600},
    };
    const mode_t mask = umask(022);
    int row = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE("row " + std::to_string(row));
        const std::string folder = MakeFolder("row" + std::to_string(row++), 0755);
        const std::string data = folder + "/" + DataFileName;
        WriteBytes(data, TableBytes(*Cards("Dupont")));
        chmod(data.c_str(), c.card);
        const std::string trash = folder + "/" + TrashFileName;
        const std::vector<std::string> beside = {folder + "/" + BackupFileName, folder + "/" + ExportFileName,
                                                 folder + "/" + VCardFileName, trash};
        if (c.former >= 0) {
            for (const std::string &path : beside) {
                // The trash takes cards only after vCards.
                WriteBytes(path, path == trash ? "BEGIN:VCARD\r\nN:Ancien;;;;\r\nEND:VCARD\r\n" : "before");
                chmod(path.c_str(), static_cast<mode_t>(c.former));
                if (c.secondName)
                    fs::create_hard_link(path, path + ".second");
            }
        }
        auto session = SessionIn(folder);
        session->StartUp();
        ASSERT_EQ(session->LoadAtStartUp().outcome, slLoaded);
        session->StoreField(1, cfRue, "rue Haute");
        session->DeleteCard(1); // into the trash at the save
        // The card file's own mode is its user's, which the save keeps; it
        // must let its user save it.
        chmod(data.c_str(), c.card | 0600);
        ASSERT_EQ(session->Save().outcome, svSaved);
        chmod(data.c_str(), c.card);
        ASSERT_EQ(session->ExportCsv().fault, ffNone);
        ASSERT_EQ(session->ExportVCard().fault, ffNone);
        for (const std::string &path : beside)
            EXPECT_EQ(ModeOf(path), c.expected) << path;
        EXPECT_EQ(ModeOf(data), c.card);
    }
    umask(mask);
}

#endif
