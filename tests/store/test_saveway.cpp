// How a save puts its bytes on disk: the choice between the replace (a new
// file renamed over the former one) and the write in place, as a table of
// facts without a disk; the names of the files a save makes beside its
// target; and, where this system allows it, each case for real: a file with
// several names, a folder that takes no new file, another user's file, its
// extended attributes and ACL, and the leftovers of a killed save.

#include "datafile.h"
#include "export.h"
#include "files_common.h"
#include "storetest.h"

#include <array>
#include <cerrno>
#include <memory>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/xattr.h>
#endif
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace cardstore;
using namespace storetest;
using platform::TFileStep;
using platform::TSaveFacts;
using platform::TSaveReason;
using platform::TSaveWay;

namespace {

// The facts of one case, said in a row.
struct TFacts : TSaveFacts {
    TFacts &Exists()
    {
        targetExists = true;
        return *this;
    }
    TFacts &ReadOnly()
    {
        targetWritable = false;
        return *this;
    }
    TFacts &Links(unsigned long count)
    {
        links = count;
        return *this;
    }
    TFacts &CreateFails(int error)
    {
        createError = error;
        return *this;
    }
    TFacts &OwnerLost()
    {
        ownerKept = false;
        return *this;
    }
    TFacts &AttributesLost()
    {
        attributesKept = false;
        return *this;
    }
    TFacts &RenameFails(int error)
    {
        renameError = error;
        return *this;
    }
};

TFacts New() { return {}; }
TFacts Former() { return TFacts().Exists(); }

struct TWayCase {
    const char *name;
    TSaveFacts facts;
    TSaveWay way;
    TSaveReason reason;
};

void PrintTo(const TWayCase &c, std::ostream *out) { *out << c.name; }

constexpr TSaveWay Replace = TSaveWay::Replace;
constexpr TSaveWay InPlace = TSaveWay::InPlace;
constexpr TSaveWay Fail = TSaveWay::Fail;

const TWayCase WayCases[] = {
    {"NewFile", New(), Replace, TSaveReason::NothingLost},
    {"FormerFile", Former(), Replace, TSaveReason::NothingLost},
    // A read-only file is never written, whatever else holds.
    {"ReadOnlyFile", Former().ReadOnly(), Fail, TSaveReason::TargetReadOnly},
    {"ReadOnlyFileWithTwoLinks", Former().ReadOnly().Links(2), Fail, TSaveReason::TargetReadOnly},
    {"ReadOnlyFileInReadOnlyFolder", Former().ReadOnly().CreateFails(EACCES), Fail,
     TSaveReason::TargetReadOnly},
    // Several names: a new file would take only one.
    {"TwoLinks", Former().Links(2), InPlace, TSaveReason::SeveralLinks},
    {"ManyLinks", Former().Links(65000), InPlace, TSaveReason::SeveralLinks},
    {"TwoLinksAndRenameRefused", Former().Links(2).RenameFails(EIO), InPlace, TSaveReason::SeveralLinks},
    // The folder takes no new file, the file takes writes.
    {"FolderCreate_EACCES", Former().CreateFails(EACCES), InPlace, TSaveReason::FolderRefusesFile},
    {"FolderCreate_EPERM", Former().CreateFails(EPERM), InPlace, TSaveReason::FolderRefusesFile},
    {"FolderCreate_EROFS", Former().CreateFails(EROFS), InPlace, TSaveReason::FolderRefusesFile},
    {"FolderCreate_ENAMETOOLONG", Former().CreateFails(ENAMETOOLONG), InPlace,
     TSaveReason::FolderRefusesFile},
    // Nothing to write over.
    {"NewFileCreate_EACCES", New().CreateFails(EACCES), Fail, TSaveReason::CannotCreate},
    {"NewFileCreate_EROFS", New().CreateFails(EROFS), Fail, TSaveReason::CannotCreate},
    {"NewFileCreate_ENOSPC", New().CreateFails(ENOSPC), Fail, TSaveReason::CannotCreate},
    // The disk or the system failing at the creation.
    {"Create_ENOSPC", Former().CreateFails(ENOSPC), Fail, TSaveReason::DiskFailed},
    {"Create_EIO", Former().CreateFails(EIO), Fail, TSaveReason::DiskFailed},
    {"Create_EMFILE", Former().CreateFails(EMFILE), Fail, TSaveReason::DiskFailed},
    {"Create_ENFILE", Former().CreateFails(ENFILE), Fail, TSaveReason::DiskFailed},
    {"Create_ENOENT", Former().CreateFails(ENOENT), Fail, TSaveReason::DiskFailed},
    {"Create_EEXIST", Former().CreateFails(EEXIST), Fail, TSaveReason::DiskFailed},
#ifdef EDQUOT
    {"Create_EDQUOT", Former().CreateFails(EDQUOT), Fail, TSaveReason::DiskFailed},
#endif
    // What the new file could not take from the former one.
    {"OwnerNotKept", Former().OwnerLost(), InPlace, TSaveReason::OwnerNotKept},
    {"AttributesNotKept", Former().AttributesLost(), InPlace, TSaveReason::AttributesNotKept},
    {"OwnerAndAttributesNotKept", Former().OwnerLost().AttributesLost(), InPlace, TSaveReason::OwnerNotKept},
    // A rename refused there: the file is written in place, or created
    // under its own name when there was none.
    {"Rename_EXDEV", Former().RenameFails(EXDEV), InPlace, TSaveReason::RenameRefused},
    {"Rename_EPERM", Former().RenameFails(EPERM), InPlace, TSaveReason::RenameRefused},
    {"Rename_EBUSY", Former().RenameFails(EBUSY), InPlace, TSaveReason::RenameRefused},
    {"Rename_ENOTSUP", Former().RenameFails(ENOTSUP), InPlace, TSaveReason::RenameRefused},
    {"Rename_EOPNOTSUPP", Former().RenameFails(EOPNOTSUPP), InPlace, TSaveReason::RenameRefused},
    {"Rename_EACCES", Former().RenameFails(EACCES), InPlace, TSaveReason::RenameRefused},
    {"Rename_EINVAL", Former().RenameFails(EINVAL), InPlace, TSaveReason::RenameRefused},
    {"NewFileRename_EXDEV", New().RenameFails(EXDEV), InPlace, TSaveReason::RenameRefused},
    {"NewFileRename_EACCES", New().RenameFails(EACCES), InPlace, TSaveReason::RenameRefused},
    // The disk failing at the rename: the former file stays.
    {"Rename_EIO", Former().RenameFails(EIO), Fail, TSaveReason::DiskFailed},
    {"Rename_ENOSPC", Former().RenameFails(ENOSPC), Fail, TSaveReason::DiskFailed},
    {"Rename_EROFS", Former().RenameFails(EROFS), Fail, TSaveReason::DiskFailed},
    {"Rename_ENOENT", Former().RenameFails(ENOENT), Fail, TSaveReason::DiskFailed},
    {"Rename_EMLINK", Former().RenameFails(EMLINK), Fail, TSaveReason::DiskFailed},
    {"Rename_EISDIR", Former().RenameFails(EISDIR), Fail, TSaveReason::DiskFailed},
    {"Rename_ENOTDIR", Former().RenameFails(ENOTDIR), Fail, TSaveReason::DiskFailed},
    {"Rename_ELOOP", Former().RenameFails(ELOOP), Fail, TSaveReason::DiskFailed},
    {"NewFileRename_EIO", New().RenameFails(EIO), Fail, TSaveReason::DiskFailed},
#ifdef EDQUOT
    {"Rename_EDQUOT", Former().RenameFails(EDQUOT), Fail, TSaveReason::DiskFailed},
#endif
};

class SaveWayTest : public ::testing::TestWithParam<TWayCase> { };

TEST_P(SaveWayTest, ChosenFromTheFacts)
{
    const TWayCase &c = GetParam();
    const platform::TSaveChoice choice = platform::ChooseSaveWay(c.facts);
    EXPECT_EQ(static_cast<int>(choice.way), static_cast<int>(c.way));
    EXPECT_EQ(static_cast<int>(choice.reason), static_cast<int>(c.reason));
}

INSTANTIATE_TEST_SUITE_P(Facts, SaveWayTest, ::testing::ValuesIn(WayCases),
                         [](const auto &row) { return std::string(row.param.name); });

// Only the names a save gives its own files are ever taken for leftovers.
TEST(SiblingNames, OnlyASavesOwnNamesAreItsOwn)
{
    using platform::BackupEnding;
    using platform::IsSiblingName;
    using platform::TempEnding;
    const std::string base = "Pavix.dat";
    struct TCase {
        const char *name;
        const char *ending;
        bool own;
    } cases[] = {
        {".Pavix.dat.abcdefgh.tmp", TempEnding, true},
        {".Pavix.dat.0a1b2c3d.tmp", TempEnding, true},
        {".Pavix.dat.zz99zz99.old", BackupEnding, true},
        {".Pavix.dat.zz99zz99.old", TempEnding, false},
        {".Pavix.dat.abcdefg.tmp", TempEnding, false},
        {".Pavix.dat.abcdefghi.tmp", TempEnding, false},
        {".Pavix.dat.ABCDEFGH.tmp", TempEnding, false},
        {".Pavix.dat.abcd-fgh.tmp", TempEnding, false},
        {".Pavix.dat.abcd.fgh.tmp", TempEnding, false},
        {"Pavix.dat.abcdefgh.tmp", TempEnding, false},
        {".Pavix.csv.abcdefgh.tmp", TempEnding, false},
        {".pavix.dat.abcdefgh.tmp", TempEnding, false},
        {".Pavix.dat.abcdefgh.tmp~", TempEnding, false},
        {".Pavix.dat.abcdefgh.tm", TempEnding, false},
        {"x.Pavix.dat.abcdefgh.tmp", TempEnding, false},
        {".Pavix.dat..tmp", TempEnding, false},
        {"Pavix.dat", TempEnding, false},
        {"", TempEnding, false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(IsSiblingName(c.name, base, c.ending), c.own) << c.name << " " << c.ending;

    // Every name a save makes is its own.
    for (unsigned attempt = 0; attempt < 50; ++attempt) {
        for (const char *ending : {TempEnding, BackupEnding}) {
            const std::string made = platform::SiblingName("/some/folder", base, attempt, 4242, ending);
            const std::string name = made.substr(made.rfind('/') + 1);
            EXPECT_TRUE(IsSiblingName(name, base, ending)) << name;
        }
    }
}

// A file of a save's own name that no living save holds is a leftover, and
// the next save removes it; one that a save holds (open without sharing on
// Windows, locked elsewhere) stays, and so does a name that only looks like
// one.
using LeftoverNameTest = TempFolderTest;

TEST_F(LeftoverNameTest, LeftoversGoUnlessHeld)
{
    const std::string dead = std::string(".") + DataFileName + ".deadfile.tmp";
    const std::string held = std::string(".") + DataFileName + ".heldfile.tmp";
    const std::string lookalike = std::string(".") + DataFileName + ".deadfil.tmp";
    for (const std::string &name : {dead, held, lookalike})
        WriteBytes(Path(name), "left");
#ifdef _WIN32
    const HANDLE holding = CreateFileW(fs::path(Path(held)).wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holding, INVALID_HANDLE_VALUE);
#else
    const int holding = open(Path(held).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(holding, 0);
    struct flock range { };
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holding, F_OFD_SETLK, &range), 0);
#endif
    auto table = std::make_unique<TCardTable>();
    SetCardField(table->card(1), cfNom, "Lefèvre");
    ASSERT_TRUE(SaveTable(*table, Path(DataFileName)));
    EXPECT_EQ(Entries(), (std::vector<std::string>{lookalike, held, DataFileName}));

    // Let go, it goes at the next save.
#ifdef _WIN32
    CloseHandle(holding);
#else
    close(holding);
#endif
    ASSERT_TRUE(SaveTable(*table, Path(DataFileName)));
    EXPECT_EQ(Entries(), (std::vector<std::string>{lookalike, DataFileName}));
    EXPECT_EQ(ReadBytes(Path(DataFileName)), TableBytes(*table));
}

#ifndef _WIN32
// The real cases need what only POSIX systems have here: hard links made
// with link(), owners, a user to become, extended attributes, fork and kill.

enum class TOperation { Save, Export };

std::unique_ptr<TCardTable> Table(const std::string &tag)
{
    auto table = std::make_unique<TCardTable>();
    for (int n : {1, 3, 998}) {
        SetCardField(table->card(n), cfNom, tag + " Lefèvre " + std::to_string(n));
        SetCardField(table->card(n), cfMail1, tag + "@exemple.fr");
    }
    return table;
}

struct TStat {
    std::uint64_t file = 0;
    unsigned links = 0;
    unsigned uid = 0;
    unsigned gid = 0;
    unsigned mode = 0;
};

TStat StatOf(const std::string &path)
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0)
        return {};
    return {static_cast<std::uint64_t>(info.st_ino), static_cast<unsigned>(info.st_nlink),
            static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_gid),
            static_cast<unsigned>(info.st_mode & 07777)};
}

constexpr unsigned Nobody = 65534;

class SaveWayDiskTest : public TempFolderTest {
protected:
    static std::string NameOf(TOperation operation)
    {
        return operation == TOperation::Save ? DataFileName : ExportFileName;
    }
    static std::string ImageOf(TOperation operation, const TCardTable &table)
    {
        return operation == TOperation::Save ? TableBytes(table) : CsvText(table);
    }
    static bool Run(TOperation operation, const TCardTable &table, const std::string &path)
    {
        return static_cast<bool>(operation == TOperation::Save ? SaveTable(table, path)
                                                               : ExportCsv(table, path));
    }

    // Runs the operation in a child process as user nobody; true when it
    // wrote.
    static bool RunAsNobody(TOperation operation, const TCardTable &table, const std::string &path)
    {
        const pid_t child = fork();
        if (child == 0) {
            const bool become = setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0;
            _exit(become ? (Run(operation, table, path) ? 0 : 1) : 2);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            ADD_FAILURE() << "the child did not end well, status " << status;
            return false;
        }
        EXPECT_NE(WEXITSTATUS(status), 2) << "could not become nobody";
        return WEXITSTATUS(status) == 0;
    }
};

// A file with a second name: both names show the new cards, and the file
// keeps its links, owner and mode.
TEST_F(SaveWayDiskTest, FileWithSeveralNamesIsWrittenInPlace)
{
    for (TOperation operation : {TOperation::Save, TOperation::Export}) {
        SCOPED_TRACE(NameOf(operation));
        const std::string path = Path(NameOf(operation));
        const std::string other = Path("second name");
        WriteBytes(path, ImageOf(operation, *Table("former")));
        ASSERT_EQ(chmod(path.c_str(), 0604), 0);
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        const TStat before = StatOf(path);
        ASSERT_EQ(before.links, 2u);

        auto table = Table("new");
        ASSERT_TRUE(Run(operation, *table, path));
        const std::string image = ImageOf(operation, *table);
        EXPECT_EQ(Digest(ReadBytes(path)), Digest(image));
        EXPECT_EQ(Digest(ReadBytes(other)), Digest(image));
        const TStat after = StatOf(path);
        EXPECT_EQ(after.file, before.file);
        EXPECT_EQ(after.links, 2u);
        EXPECT_EQ(after.mode, 0604u);
        EXPECT_EQ(Entries(), (std::vector<std::string>{NameOf(operation), "second name"}));

        // A longer former file is cut to the new image; a shorter one grows.
        WriteBytes(other, ImageOf(operation, *Table("former")) + std::string(5000, 'x'));
        ASSERT_TRUE(Run(operation, *table, path));
        EXPECT_EQ(Digest(ReadBytes(other)), Digest(image));
        WriteBytes(other, "short");
        ASSERT_TRUE(Run(operation, *table, path));
        EXPECT_EQ(Digest(ReadBytes(other)), Digest(image));
        EXPECT_EQ(StatOf(path).file, before.file);

        // Once the second name is gone, the save replaces the file again.
        fs::remove(other);
        ASSERT_TRUE(Run(operation, *Table("alone"), path));
        EXPECT_EQ(Digest(ReadBytes(path)), Digest(ImageOf(operation, *Table("alone"))));
        EXPECT_NE(StatOf(path).file, before.file);
        EXPECT_EQ(StatOf(path).mode, 0604u);
        fs::remove(path);
    }
}

// Root saving another user's file: the new file is given back to that user,
// group and mode included, so that its user can go on saving it.
TEST_F(SaveWayDiskTest, RootKeepsTheOwnerOfAnotherUsersFile)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "only root can give a file to another user";
    for (TOperation operation : {TOperation::Save, TOperation::Export}) {
        SCOPED_TRACE(NameOf(operation));
        const std::string path = Path(NameOf(operation));
        WriteBytes(path, ImageOf(operation, *Table("former")));
        ASSERT_EQ(chown(path.c_str(), Nobody, Nobody), 0);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        const TStat before = StatOf(path);

        auto table = Table("new");
        ASSERT_TRUE(Run(operation, *table, path));
        EXPECT_EQ(Digest(ReadBytes(path)), Digest(ImageOf(operation, *table)));
        const TStat after = StatOf(path);
        EXPECT_NE(after.file, before.file); // replaced, the safe way
        EXPECT_EQ(after.uid, Nobody);
        EXPECT_EQ(after.gid, Nobody);
        EXPECT_EQ(after.mode, 0640u);
        EXPECT_EQ(after.links, 1u);
        EXPECT_EQ(Entries(), std::vector<std::string>{NameOf(operation)});

        // And nobody can still save it.
        ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
        EXPECT_TRUE(RunAsNobody(operation, *Table("nobody"), path));
        EXPECT_EQ(Digest(ReadBytes(path)), Digest(ImageOf(operation, *Table("nobody"))));
        fs::remove(path);
    }
}

// A user who is not root saves a file that another user owns and lets them
// write: the new file could not be given to its owner, so the file is
// written in place and stays its owner's. Likewise in a folder where that
// user may create nothing.
TEST_F(SaveWayDiskTest, OtherUsersFileIsWrittenInPlaceAndStaysTheirs)
{
    if (!RunningAsRoot())
        GTEST_SKIP() << "needs root to make a file of another user and to become nobody";
    for (TOperation operation : {TOperation::Save, TOperation::Export}) {
        for (unsigned folderMode : {0777u, 0755u}) {
            SCOPED_TRACE(NameOf(operation) +
                         (folderMode == 0777u ? " in an open folder" : " in a closed folder"));
            const std::string path = Path(NameOf(operation));
            WriteBytes(path, ImageOf(operation, *Table("former")));
            ASSERT_EQ(chmod(path.c_str(), 0666), 0);
            ASSERT_EQ(chmod(folder_.c_str(), folderMode), 0);
            const TStat before = StatOf(path);

            auto table = Table("by nobody");
            EXPECT_TRUE(RunAsNobody(operation, *table, path));
            EXPECT_EQ(Digest(ReadBytes(path)), Digest(ImageOf(operation, *table)));
            const TStat after = StatOf(path);
            EXPECT_EQ(after.file, before.file);
            EXPECT_EQ(after.uid, 0u);
            EXPECT_EQ(after.gid, before.gid);
            EXPECT_EQ(after.mode, 0666u);
            EXPECT_EQ(after.links, 1u);
            EXPECT_EQ(Entries(), std::vector<std::string>{NameOf(operation)});
            fs::remove(path);
        }
    }
}

// A folder the user may not create files in, with a file the user may
// write: the save writes in place. A read-only file there, or no file at
// all, still fails and changes nothing.
TEST_F(SaveWayDiskTest, ReadOnlyFolderForRealWritesInPlace)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "root ignores file modes; CTest runs this again as an ordinary user";
    for (TOperation operation : {TOperation::Save, TOperation::Export}) {
        SCOPED_TRACE(NameOf(operation));
        const std::string path = Path(NameOf(operation));
        const std::string former = ImageOf(operation, *Table("former"));
        WriteBytes(path, former);
        ASSERT_EQ(chmod(path.c_str(), 0620), 0);
        const TStat before = StatOf(path);
        ASSERT_EQ(chmod(folder_.c_str(), 0555), 0);

        auto table = Table("new");
        EXPECT_TRUE(Run(operation, *table, path));
        EXPECT_EQ(Digest(ReadBytes(path)), Digest(ImageOf(operation, *table)));
        const TStat after = StatOf(path);
        EXPECT_EQ(after.file, before.file);
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.gid, before.gid);
        EXPECT_EQ(after.mode, 0620u);
        EXPECT_EQ(after.links, 1u);
        EXPECT_EQ(Entries(), std::vector<std::string>{NameOf(operation)});

        // A read-only file in that folder.
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        EXPECT_FALSE(Run(operation, *Table("refused"), path));
        EXPECT_EQ(Digest(ReadBytes(path)), Digest(ImageOf(operation, *table)));
        // No file at all.
        const std::string missing = Path("missing " + NameOf(operation));
        EXPECT_FALSE(Run(operation, *table, missing));
        EXPECT_EQ(Entries(), std::vector<std::string>{NameOf(operation)});

        ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
        fs::remove(path);
    }
}

#ifdef __linux__
// An ACL as the system stores it: a version, then (tag, permissions, id)
// entries in the order of their tags.
std::string Acl(std::initializer_list<std::array<std::uint32_t, 3>> entries)
{
    std::string value;
    const auto put = [&value](std::uint32_t number, int bytes) {
        for (int i = 0; i < bytes; ++i)
            value += static_cast<char>((number >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const auto &entry : entries) {
        put(entry[0], 2);
        put(entry[1], 2);
        put(entry[2], 4);
    }
    return value;
}

constexpr std::uint32_t UserObj = 0x01, User = 0x02, GroupObj = 0x04, Mask = 0x10, Other = 0x20;
constexpr std::uint32_t NoId = 0xFFFFFFFF;

std::string Attribute(const std::string &path, const char *name)
{
    char value[256];
    const ssize_t length = getxattr(path.c_str(), name, value, sizeof value);
    return length < 0 ? std::string("none") : std::string(value, static_cast<std::size_t>(length));
}

// The replace gives the new file the former one's extended attributes and
// ACL; an ACL that the folder would give a new file, and the former file
// did not have, is not kept either.
TEST_F(SaveWayDiskTest, ExtendedAttributesAndAclAreKept)
{
    for (TOperation operation : {TOperation::Save, TOperation::Export}) {
        SCOPED_TRACE(NameOf(operation));
        const std::string path = Path(NameOf(operation));
        WriteBytes(path, ImageOf(operation, *Table("former")));
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        const std::string acl = Acl(
            {{UserObj, 6, NoId}, {User, 4, Nobody}, {GroupObj, 4, NoId}, {Mask, 4, NoId}, {Other, 0, NoId}});
        if (setxattr(path.c_str(), "user.pavix.note", "carnet", 6, 0) != 0 ||
            setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "this file system keeps no extended attributes or ACLs";
        const TStat before = StatOf(path);

        auto table = Table("new");
        ASSERT_TRUE(Run(operation, *table, path));
        EXPECT_EQ(Digest(ReadBytes(path)), Digest(ImageOf(operation, *table)));
        EXPECT_NE(StatOf(path).file, before.file);
        EXPECT_EQ(Attribute(path, "user.pavix.note"), "carnet");
        EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
        EXPECT_EQ(StatOf(path).mode, 0640u);

        // A default ACL on the folder, which the former file predates.
        fs::remove(path);
        WriteBytes(path, ImageOf(operation, *Table("former")));
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        const std::string inherited = Acl(
            {{UserObj, 7, NoId}, {User, 5, Nobody}, {GroupObj, 5, NoId}, {Mask, 5, NoId}, {Other, 0, NoId}});
        ASSERT_EQ(
            setxattr(folder_.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0), 0);
        ASSERT_TRUE(Run(operation, *table, path));
        EXPECT_EQ(Attribute(path, "system.posix_acl_access"), "none");
        EXPECT_EQ(StatOf(path).mode, 0600u);
        ASSERT_EQ(removexattr(folder_.c_str(), "system.posix_acl_default"), 0);
        EXPECT_EQ(Entries(), std::vector<std::string>{NameOf(operation)});
        fs::remove(path);
    }
}
#endif

// The leftovers of saves: what a save killed at a step leaves, what a save
// still running holds, and what is no save's at all.
class LeftoverTest : public SaveWayDiskTest {
protected:
    std::string DataPath() const { return Path(DataFileName); }

    // A save in a child process that stops at step: killed there, or
    // waiting there (until the test kills it) after a byte on ready.
    pid_t StartSaveStoppingAt(TFileStep stop, bool die, int *ready = nullptr)
    {
        const pid_t child = fork();
        if (child == 0) {
            platform::SetFaultHook([&](TFileStep step) {
                if (step == stop) {
                    if (die)
                        kill(getpid(), SIGKILL);
                    if (ready != nullptr && write(ready[1], "r", 1) == 1)
                        for (;;)
                            pause();
                }
                return 0;
            });
            SaveTable(*Table("killed"), DataPath());
            _exit(3);
        }
        return child;
    }

    void KillAndWait(pid_t child)
    {
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    }

    std::vector<std::string> Others() const
    {
        std::vector<std::string> names = Entries();
        names.erase(std::remove(names.begin(), names.end(), DataFileName), names.end());
        return names;
    }
};

TEST_F(LeftoverTest, KilledSavesLeftoversGoAtTheNextSave)
{
    struct TCase {
        TFileStep killedAt;
        std::size_t leftovers; // the new file, and the former's second name
        unsigned links;
    } cases[] = {
        {TFileStep::Write, 1, 1},
        {TFileStep::Close, 1, 1},
        {TFileStep::Rename, 2, 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(StepName(c.killedAt));
        ASSERT_TRUE(SaveTable(*Table("former"), DataPath()));
        const pid_t child = StartSaveStoppingAt(c.killedAt, true);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(Others().size(), c.leftovers);
        EXPECT_EQ(StatOf(DataPath()).links, c.links);
        EXPECT_EQ(Digest(ReadBytes(DataPath())), Digest(TableBytes(*Table("former"))));

        // The next save removes them first, and so counts the file's own
        // links alone: it replaces the file.
        const TStat before = StatOf(DataPath());
        ASSERT_TRUE(SaveTable(*Table("next"), DataPath()));
        EXPECT_EQ(Others(), std::vector<std::string>());
        EXPECT_EQ(StatOf(DataPath()).links, 1u);
        EXPECT_NE(StatOf(DataPath()).file, before.file);
        EXPECT_EQ(Digest(ReadBytes(DataPath())), Digest(TableBytes(*Table("next"))));
    }

    // An export's leftovers go at the next export, not at a save.
    const std::string csv = Path(ExportFileName);
    const pid_t child = fork();
    if (child == 0) {
        platform::SetFaultHook([](TFileStep step) {
            if (step == TFileStep::Write)
                kill(getpid(), SIGKILL);
            return 0;
        });
        ExportCsv(*Table("killed"), csv);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::vector<std::string> left = Others();
    left.erase(std::remove(left.begin(), left.end(), ExportFileName), left.end());
    ASSERT_EQ(left.size(), 1u);
    ASSERT_TRUE(SaveTable(*Table("save"), DataPath()));
    EXPECT_TRUE(fs::exists(folder_ / left[0]));
    ASSERT_TRUE(ExportCsv(*Table("export"), csv));
    EXPECT_FALSE(fs::exists(folder_ / left[0]));
    EXPECT_EQ(Entries(), (std::vector<std::string>{ExportFileName, DataFileName}));
}

TEST_F(LeftoverTest, LivingSavesFilesAreKept)
{
    for (TFileStep waitAt : {TFileStep::Write, TFileStep::Rename}) {
        SCOPED_TRACE(StepName(waitAt));
        ASSERT_TRUE(SaveTable(*Table("former"), DataPath()));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = StartSaveStoppingAt(waitAt, false, ready);
        ASSERT_GT(child, 0);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        close(ready[1]);
        const std::vector<std::string> living = Others();
        ASSERT_FALSE(living.empty());

        // Another save meanwhile leaves them; where the living save has
        // given the file a second name, it writes in place.
        const TStat before = StatOf(DataPath());
        EXPECT_TRUE(SaveTable(*Table("meanwhile"), DataPath()));
        EXPECT_EQ(Others(), living);
        EXPECT_EQ(Digest(ReadBytes(DataPath())), Digest(TableBytes(*Table("meanwhile"))));
        if (waitAt == TFileStep::Rename) {
            EXPECT_EQ(StatOf(DataPath()).file, before.file);
        }

        // Once that save is gone, they go at the next save.
        KillAndWait(child);
        EXPECT_TRUE(SaveTable(*Table("after"), DataPath()));
        EXPECT_EQ(Others(), std::vector<std::string>());
        EXPECT_EQ(StatOf(DataPath()).links, 1u);
    }

    // A temporary file that this very process holds locked is kept too.
    const std::string held = Path(std::string(".") + DataFileName + ".heldheld.tmp");
    WriteBytes(held, "held");
    const int fd = open(held.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock range { };
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &range), 0);
    EXPECT_TRUE(SaveTable(*Table("held"), DataPath()));
    EXPECT_TRUE(fs::exists(held));
    close(fd);
    EXPECT_TRUE(SaveTable(*Table("released"), DataPath()));
    EXPECT_FALSE(fs::exists(held));
}

// Nothing but a save's own leftovers is removed: names that only look like
// them, a link or a folder under such a name, the leftovers of another
// file's saves.
TEST_F(LeftoverTest, NothingElseIsRemoved)
{
    ASSERT_TRUE(SaveTable(*Table("former"), DataPath()));
    const std::vector<std::string> files = {
        ".Pavix.dat.abcdefg.tmp",  ".Pavix.dat.abcdefghi.tmp", ".Pavix.dat.ABCDEFGH.tmp",
        ".Pavix.dat.abcdefgh.bak", "Pavix.dat.abcdefgh.tmp",   ".Pavix.dat.abcdefgh.tmp~",
        ".Pavix.csv.abcdefgh.tmp", ".Autre.dat.abcdefgh.tmp",  "Pavix.dat~",
        ".Pavix.dat.swp",
    };
    for (const std::string &name : files)
        WriteBytes(Path(name), "not a save's");
    fs::create_symlink(DataFileName, Path(".Pavix.dat.symlinks.tmp"));
    fs::create_symlink("nothing", Path(".Pavix.dat.dangling.old"));
    fs::create_directory(Path(".Pavix.dat.afolder0.tmp"));
    const auto before = FolderState();

    ASSERT_TRUE(SaveTable(*Table("new"), DataPath()));
    auto expected = before;
    expected[DataFileName] = Digest(TableBytes(*Table("new")));
    EXPECT_EQ(FolderState(), expected);
}

#endif

} // namespace
