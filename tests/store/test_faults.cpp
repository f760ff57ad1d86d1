// Every step of both ways of saving failing in turn, for both files that the
// store writes: the data file (SaveTable) and the export (ExportCsv).
// A failure of the disk must be reported, leave the former file byte for
// byte, with its owner, mode and links (or no file when there was none),
// leave the table as it was and leave no temporary file behind; and no
// failure outlives its call: the next try writes. A refusal that means "not
// here" (a folder that takes no new file, a rename the file system will not
// make, an owner or attributes the new file cannot take) makes the save
// write over the former file in place instead, which then keeps its bytes'
// place, owner, mode and links; a failure during that write puts the
// former bytes back.

#include "datafile.h"
#include "export.h"
#include "storetest.h"

#include <cerrno>
#include <memory>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifndef EDQUOT
// MinGW's errno.h has no quota error; the seam takes any positive number,
// and Linux's is as good as another. The system never reports it there, so
// it names no cause either.
#define EDQUOT 122
#define PAVIX_EDQUOT_IS_ONLY_A_NUMBER
#endif

using namespace cardstore;
using namespace storetest;
using platform::TFileStep;

namespace {

enum class TOperation { Save, Export };

struct TFault {
    TFileStep step;
    int error; // an errno, or platform::ShortWrite
    const char *errorName;
};

constexpr int ShortWrite = platform::ShortWrite;

#define FAULT(step, error) \
    TFault { TFileStep::step, error, #error }

// How the save ends, with a former file and without one.
enum class TEnd {
    Fails,   // reported; the former file as it was, or no file
    InPlace, // written over the former file, or created under its own name
    Never,   // the step is not reached
};

struct TRow {
    std::vector<TFault> faults; // each fails once, in this order
    TEnd withFormer;
    TEnd withoutFormer;
};

// What a full disk, a quota, a read-only or locked file or folder, a
// network folder and a failing disk make each step report; then each step
// of the write in place failing, once a refusal has sent the save there.
const TRow Rows[] = {
    {{FAULT(OpenTarget, EACCES)}, TEnd::Fails, TEnd::Never},
    {{FAULT(OpenTarget, EBUSY)}, TEnd::Fails, TEnd::Never},
    {{FAULT(OpenTarget, EROFS)}, TEnd::Fails, TEnd::Never},
    {{FAULT(OpenTarget, EPERM)}, TEnd::Fails, TEnd::Never},
    // A folder that takes no new file; a full disk or a process out of
    // descriptors is no reason to write in place.
    {{FAULT(CreateTemp, EACCES)}, TEnd::InPlace, TEnd::Fails},
    {{FAULT(CreateTemp, EPERM)}, TEnd::InPlace, TEnd::Fails},
    {{FAULT(CreateTemp, EROFS)}, TEnd::InPlace, TEnd::Fails},
    {{FAULT(CreateTemp, ENOSPC)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(CreateTemp, EDQUOT)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(CreateTemp, EMFILE)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(CreateTemp, EIO)}, TEnd::Fails, TEnd::Fails},
    // The new file cannot take the former's owner, group, mode or
    // attributes.
    {{FAULT(KeepOwner, EPERM)}, TEnd::InPlace, TEnd::Never},
    {{FAULT(KeepAttributes, EPERM)}, TEnd::InPlace, TEnd::Never},
    {{FAULT(KeepAttributes, ENOTSUP)}, TEnd::InPlace, TEnd::Never},
    {{FAULT(Write, ENOSPC)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Write, EDQUOT)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Write, EFBIG)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Write, EIO)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Write, ShortWrite)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Flush, EIO)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Flush, ENOSPC)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Close, EIO)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Close, ENOSPC)}, TEnd::Fails, TEnd::Fails},
    // A rename refused there, not for a failure of the disk.
    {{FAULT(Rename, EXDEV)}, TEnd::InPlace, TEnd::InPlace},
    {{FAULT(Rename, EPERM)}, TEnd::InPlace, TEnd::InPlace},
    {{FAULT(Rename, EBUSY)}, TEnd::InPlace, TEnd::InPlace},
    {{FAULT(Rename, ENOTSUP)}, TEnd::InPlace, TEnd::InPlace},
    {{FAULT(Rename, EACCES)}, TEnd::InPlace, TEnd::InPlace},
    {{FAULT(Rename, EINVAL)}, TEnd::InPlace, TEnd::InPlace},
    // The disk failing at the rename.
    {{FAULT(Rename, EIO)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Rename, ENOSPC)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Rename, EROFS)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Rename, ENOENT)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(FlushFolder, EIO)}, TEnd::Fails, TEnd::Fails},
    // Each step of the write in place, reached through a refused rename,
    // a folder that takes no new file and an owner that cannot be kept.
    {{FAULT(Rename, EXDEV), FAULT(OpenInPlace, EACCES)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Rename, EXDEV), FAULT(WriteInPlace, EIO)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Rename, EXDEV), FAULT(WriteInPlace, ENOSPC)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Rename, EXDEV), FAULT(WriteInPlace, ShortWrite)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Rename, EXDEV), FAULT(CutInPlace, EIO)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Rename, EXDEV), FAULT(FlushInPlace, EIO)}, TEnd::Fails, TEnd::Fails},
    {{FAULT(Rename, EXDEV), FAULT(FlushFolder, EIO)}, TEnd::Never, TEnd::Fails},
    {{FAULT(CreateTemp, EACCES), FAULT(WriteInPlace, ShortWrite)}, TEnd::Fails, TEnd::Never},
    {{FAULT(CreateTemp, EACCES), FAULT(CutInPlace, EIO)}, TEnd::Fails, TEnd::Never},
    {{FAULT(KeepOwner, EPERM), FAULT(FlushInPlace, EIO)}, TEnd::Fails, TEnd::Never},
};

#undef FAULT

struct TFaultCase {
    TOperation operation;
    std::vector<TFault> faults;
    bool formerFile;
    TEnd end;
};

std::vector<TFaultCase> AllCases(TEnd wanted)
{
    std::vector<TFaultCase> cases;
    for (TOperation operation : {TOperation::Save, TOperation::Export})
        for (const TRow &row : Rows)
            for (bool formerFile : {true, false})
                if ((formerFile ? row.withFormer : row.withoutFormer) == wanted)
                    cases.push_back({operation, row.faults, formerFile, wanted});
    return cases;
}

std::string Describe(const TFaultCase &c)
{
    std::string name = c.operation == TOperation::Save ? "Save" : "Export";
    for (const TFault &fault : c.faults)
        name += std::string("_") + StepName(fault.step) + "_" + fault.errorName;
    return name + (c.formerFile ? "_OverFormerFile" : "_NoFormerFile");
}

void PrintTo(const TFaultCase &c, std::ostream *out) { *out << Describe(c); }

// Cards in several fields, accented text included, so that neither image is
// all zeros or all ';'.
std::unique_ptr<TCardTable> Table(const std::string &tag)
{
    auto table = std::make_unique<TCardTable>();
    for (int n : {1, 2, 500, 999}) {
        SetCardField(table->card(n), cfNom, tag + " Müller " + std::to_string(n));
        SetCardField(table->card(n), cfTel1, "01 23 45 67 " + std::to_string(n % 90 + 10));
        SetCardField(table->card(n), cfMail2, tag + "@exemple.fr");
    }
    return table;
}

class FaultTestBase
    : public TempFolderTest
    , public ::testing::WithParamInterface<TFaultCase> {
protected:
    std::string FileName() const
    {
        return GetParam().operation == TOperation::Save ? DataFileName : ExportFileName;
    }

    // What the operation writes for this table.
    std::string Image(const TCardTable &table) const
    {
        return GetParam().operation == TOperation::Save ? TableBytes(table) : CsvText(table);
    }

    bool Run(const TCardTable &table) const
    {
        const std::string path = Path(FileName());
        return static_cast<bool>(GetParam().operation == TOperation::Save ? SaveTable(table, path)
                                                                          : ExportCsv(table, path));
    }

    // The former file, with a mode of its own so that a lost one shows.
    void WriteFormer(const std::string &bytes) const
    {
        WriteBytes(Path(FileName()), bytes);
#ifndef _WIN32
        ASSERT_EQ(chmod(Path(FileName()).c_str(), 0640), 0);
#endif
    }

    // Runs the operation with the row's faults, and checks that each was
    // met once.
    bool RunFailing(const TCardTable &table) const
    {
        const std::vector<TFault> &faults = GetParam().faults;
        std::vector<int> reached(faults.size(), 0);
        platform::SetFaultHook([&](TFileStep step) {
            for (std::size_t i = 0; i < faults.size(); ++i) {
                if (faults[i].step == step && reached[i] == 0) {
                    ++reached[i];
                    return faults[i].error;
                }
            }
            return 0;
        });
        const bool done = Run(table);
        platform::SetFaultHook(nullptr);
        for (std::size_t i = 0; i < faults.size(); ++i)
            EXPECT_EQ(reached[i], 1) << StepName(faults[i].step);
        return done;
    }
};

class FaultTest : public FaultTestBase { };
class RefusalTest : public FaultTestBase { };

TEST_P(FaultTest, FailedStepKeepsTheFormerFileAndTheTable)
{
    const TFaultCase &c = GetParam();
    const std::string former = Image(*Table("former"));
    if (c.formerFile)
        WriteFormer(former);
    const std::string keptBefore = Kept(Path(FileName()));
    const std::uint64_t fileBefore = FileNumber(Path(FileName()));

    auto table = Table("new");
    const std::string tableBefore = TableBytes(*table);
    EXPECT_FALSE(RunFailing(*table));

    EXPECT_EQ(TableBytes(*table), tableBefore);
    if (c.formerFile) {
        EXPECT_EQ(Digest(ReadBytes(Path(FileName()))), Digest(former));
        EXPECT_EQ(Kept(Path(FileName())), keptBefore);
        EXPECT_EQ(FileNumber(Path(FileName())), fileBefore);
        EXPECT_EQ(Entries(), std::vector<std::string>{FileName()});
    } else {
        EXPECT_TRUE(Entries().empty());
    }

    // Nothing of the failure is remembered: the next try writes.
    EXPECT_TRUE(Run(*table));
    EXPECT_EQ(Digest(ReadBytes(Path(FileName()))), Digest(Image(*table)));
    if (c.formerFile) {
        EXPECT_EQ(Kept(Path(FileName())), keptBefore);
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{FileName()});
}

TEST_P(RefusalTest, RefusedReplaceWritesInPlace)
{
    const TFaultCase &c = GetParam();
    if (c.formerFile)
        WriteFormer(Image(*Table("former")));
    const std::string keptBefore = Kept(Path(FileName()));
    const std::uint64_t fileBefore = FileNumber(Path(FileName()));

    auto table = Table("new");
    const std::string tableBefore = TableBytes(*table);
    EXPECT_TRUE(RunFailing(*table));

    EXPECT_EQ(TableBytes(*table), tableBefore);
    EXPECT_EQ(Digest(ReadBytes(Path(FileName()))), Digest(Image(*table)));
    EXPECT_EQ(Entries(), std::vector<std::string>{FileName()});
    if (c.formerFile) {
        // The same file, written over.
        EXPECT_EQ(Kept(Path(FileName())), keptBefore);
        EXPECT_EQ(FileNumber(Path(FileName())), fileBefore);
    }

    // The way is chosen afresh each time: the next save replaces the file.
    auto next = Table("next");
    const std::uint64_t fileThen = FileNumber(Path(FileName()));
    const std::string keptThen = Kept(Path(FileName()));
    EXPECT_TRUE(Run(*next));
    EXPECT_EQ(Digest(ReadBytes(Path(FileName()))), Digest(Image(*next)));
    EXPECT_EQ(Kept(Path(FileName())), keptThen);
    if (fileThen != 0) { // where the system shows file numbers
        EXPECT_NE(FileNumber(Path(FileName())), fileThen);
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{FileName()});
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FaultTest, ::testing::ValuesIn(AllCases(TEnd::Fails)),
                         [](const auto &row) { return Describe(row.param); });
INSTANTIATE_TEST_SUITE_P(NotHere, RefusalTest, ::testing::ValuesIn(AllCases(TEnd::InPlace)),
                         [](const auto &row) { return Describe(row.param); });

// The writers go through every step of the table above, in this order, so
// that no step of either escapes it: the replace, and the write in place
// after a refused rename, over a former file and without one; a load opens
// and reads, and a missing file is not even opened.
using FileStepTest = TempFolderTest;

TEST_F(FileStepTest, EveryFileStepInOrder)
{
    using S = TFileStep;
    const std::vector<S> creating = {S::CreateTemp, S::Write, S::Flush, S::Close, S::Rename, S::FlushFolder};
    const std::vector<S> replacing = {S::OpenTarget, S::CreateTemp, S::KeepOwner, S::KeepAttributes, S::Write,
                                      S::Flush,      S::Close,      S::Rename,    S::FlushFolder};
    const std::vector<S> creatingInPlace = {S::CreateTemp,   S::Write,       S::Flush,        S::Close,
                                            S::Rename,       S::OpenInPlace, S::WriteInPlace, S::CutInPlace,
                                            S::FlushInPlace, S::FlushFolder};
    const std::vector<S> overwriting = {S::OpenTarget,  S::CreateTemp,   S::KeepOwner,  S::KeepAttributes,
                                        S::Write,       S::Flush,        S::Close,      S::Rename,
                                        S::OpenInPlace, S::WriteInPlace, S::CutInPlace, S::FlushInPlace};

    std::vector<S> steps;
    bool refuseRename = false;
    platform::SetFaultHook([&](S step) {
        steps.push_back(step);
        return refuseRename && step == S::Rename ? EXDEV : 0;
    });
    auto table = Table("steps");
    for (TOperation operation : {TOperation::Save, TOperation::Export}) {
        SCOPED_TRACE(operation == TOperation::Save ? "save" : "export");
        const std::string path = Path(operation == TOperation::Save ? DataFileName : ExportFileName);
        const auto run = [&] {
            steps.clear();
            return operation == TOperation::Save ? SaveTable(*table, path) : ExportCsv(*table, path);
        };
        refuseRename = false;
        ASSERT_TRUE(run());
        EXPECT_EQ(steps, creating);
        ASSERT_TRUE(run());
        EXPECT_EQ(steps, replacing);
        refuseRename = true;
        ASSERT_TRUE(run());
        EXPECT_EQ(steps, overwriting);
        fs::remove(path);
        ASSERT_TRUE(run());
        EXPECT_EQ(steps, creatingInPlace);
    }
    refuseRename = false;

    steps.clear();
    EXPECT_EQ(LoadTable(*table, Path(DataFileName)).outcome, loLoaded);
    EXPECT_EQ(steps, (std::vector<S>{S::OpenRead, S::Read}));
    steps.clear();
    EXPECT_EQ(LoadTable(*table, Path("absent.dat")).outcome, loNotFound);
    EXPECT_TRUE(steps.empty());
}

#ifndef _WIN32 // fork and setrlimit: Windows has no file size limit to set on a process
// A disk that really fills up half-way through the write: a file size limit
// makes the system refuse the rest (EFBIG), with no test hook in the way.
// Each writer runs in a child process, which alone has the limit.
TEST_F(FileStepTest, RealFullDiskHalfWayKeepsTheFormerFile)
{
    auto table = Table("new");
    for (TOperation operation : {TOperation::Save, TOperation::Export}) {
        const bool save = operation == TOperation::Save;
        SCOPED_TRACE(save ? "save" : "export");
        const std::string name = save ? DataFileName : ExportFileName;
        const std::string image = save ? TableBytes(*table) : CsvText(*table);
        const std::string former = save ? TableBytes(*Table("former")) : CsvText(*Table("former"));
        WriteBytes(Path(name), former);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit limit{image.size() / 2, image.size() / 2};
            signal(SIGXFSZ, SIG_IGN); // the write then fails instead of killing
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(3);
            const TFileResult written = save ? SaveTable(*table, Path(name)) : ExportCsv(*table, Path(name));
            // Failed, and saying that the disk is full.
            _exit(written ? 1 : written.fault == ffDiskFull ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the write did not fail saying the disk is full, status " << status;
        EXPECT_EQ(ReadBytes(Path(name)), former);
        EXPECT_EQ(Entries(), std::vector<std::string>{name});

        // Room again: the next try writes.
        EXPECT_TRUE(save ? SaveTable(*table, Path(name)) : ExportCsv(*table, Path(name)));
        EXPECT_EQ(ReadBytes(Path(name)), image);
        fs::remove(Path(name));
    }
}
#endif

// Each failure says why, as far as the system told: the fault the window
// puts into words. With a former file, and without one where the step is
// reached.
TEST_F(FileStepTest, EveryFailureSaysWhy)
{
    const struct {
        TFileStep step;
        int error;
        bool formerFile;
        TFileFault why;
    } cases[] = {
        {TFileStep::OpenTarget, EACCES, true, ffProtected},
        {TFileStep::OpenTarget, EROFS, true, ffProtected},
        {TFileStep::OpenTarget, EBUSY, true, ffInUse},
        {TFileStep::OpenTarget, ETXTBSY, true, ffInUse},
        {TFileStep::CreateTemp, EACCES, false, ffProtected},
        {TFileStep::CreateTemp, EROFS, false, ffProtected},
        {TFileStep::CreateTemp, ENOSPC, true, ffDiskFull},
#ifndef PAVIX_EDQUOT_IS_ONLY_A_NUMBER
        {TFileStep::CreateTemp, EDQUOT, false, ffDiskFull},
#endif
        {TFileStep::CreateTemp, ENOENT, false, ffNotAFile},
        {TFileStep::CreateTemp, EIO, true, ffDeviceError},
        {TFileStep::Write, ENOSPC, true, ffDiskFull},
        {TFileStep::Write, EFBIG, false, ffDiskFull},
        {TFileStep::Write, ShortWrite, true, ffDiskFull},
        {TFileStep::Write, EIO, true, ffDeviceError},
        {TFileStep::Flush, ENOSPC, false, ffDiskFull},
        {TFileStep::Close, EIO, true, ffDeviceError},
        {TFileStep::Rename, EROFS, true, ffProtected},
        {TFileStep::Rename, ENOSPC, true, ffDiskFull},
        {TFileStep::Rename, ENOENT, false, ffNotAFile},
        {TFileStep::FlushFolder, EIO, true, ffDeviceError},
    };
    auto table = Table("new");
    for (TOperation operation : {TOperation::Save, TOperation::Export}) {
        const bool save = operation == TOperation::Save;
        const std::string name = save ? DataFileName : ExportFileName;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(save ? "save, " : "export, ") + StepName(c.step) + " " +
                         std::to_string(c.error) + (c.formerFile ? ", over a file" : ", no file"));
            fs::remove(Path(name));
            if (c.formerFile)
                WriteBytes(Path(name), "former");
            bool reached = false;
            platform::SetFaultHook([&](TFileStep step) {
                if (step != c.step || reached)
                    return 0;
                reached = true;
                return c.error;
            });
            const TFileResult written = save ? SaveTable(*table, Path(name)) : ExportCsv(*table, Path(name));
            platform::SetFaultHook(nullptr);
            EXPECT_TRUE(reached);
            EXPECT_FALSE(written);
            EXPECT_EQ(written.fault, c.why);
        }
        // Nothing failed, nothing to say; a folder under the name is no file.
        fs::remove(Path(name));
        EXPECT_EQ((save ? SaveTable(*table, Path(name)) : ExportCsv(*table, Path(name))).fault, ffNone);
        fs::remove(Path(name));
        fs::create_directory(Path(name));
        EXPECT_EQ((save ? SaveTable(*table, Path(name)) : ExportCsv(*table, Path(name))).fault, ffNotAFile);
        fs::remove(Path(name));
    }
}

// What stands under the file's name decides the outcome, for both writers.
// A link is followed, as opening the file would: the file it names is
// replaced and the link stays; a link to nothing names the file to create.
// Anything that is not a regular file is never replaced, and a FIFO is
// never opened, so that nothing waits on it.
TEST_F(FileStepTest, WhatStandsUnderTheName)
{
    enum class TSetup {
        Nothing,
        File,
        Folder,
#ifndef _WIN32 // no FIFOs on Windows; links: see the table
        Fifo,
        LinkToFile,
        LinkToLink,
        LinkToNothing,
        LinkIntoMissingFolder,
        LinkToFolder,
        LinkLoop,
        AbsoluteLinkElsewhere,
        FileTurningIntoFifo,
#endif
    };
    struct TCase {
        const char *name;
        TSetup setup;
        const char *written; // where the new image lands; nullptr: the write fails
    } cases[] = {
        {"nothing", TSetup::Nothing, "@"},
        {"a file", TSetup::File, "@"},
        {"a folder", TSetup::Folder, nullptr},
#ifndef _WIN32 // MinGW's std::filesystem makes no symbolic links, and Wine 8 only pretends to
        {"a FIFO", TSetup::Fifo, nullptr},
        {"a link to a file", TSetup::LinkToFile, "cards.bin"},
        {"a link to a link to a file", TSetup::LinkToLink, "sub/cards.bin"},
        {"a link to nothing", TSetup::LinkToNothing, "gone.bin"},
        {"a link into a missing folder", TSetup::LinkIntoMissingFolder, nullptr},
        {"a link to a folder", TSetup::LinkToFolder, nullptr},
        {"a loop of links", TSetup::LinkLoop, nullptr},
        {"an absolute link to another folder", TSetup::AbsoluteLinkElsewhere, "sub/cards.bin"},
        // Between the look at the name and the open.
        {"a file that turns into a FIFO", TSetup::FileTurningIntoFifo, nullptr},
#endif
    };
    auto table = Table("new");
    for (TOperation operation : {TOperation::Save, TOperation::Export}) {
        const std::string name = operation == TOperation::Save ? DataFileName : ExportFileName;
        const std::string image = operation == TOperation::Save ? TableBytes(*table) : CsvText(*table);
        for (const TCase &c : cases) {
            SCOPED_TRACE(name + " is " + c.name);
            for (const std::string &entry : Entries())
                fs::remove_all(folder_ / entry);
            fs::create_directory(Path("sub"));
            const std::string former = "former bytes";
            switch (c.setup) {
            case TSetup::Nothing: break;
            case TSetup::File: WriteBytes(Path(name), former); break;
            case TSetup::Folder: fs::create_directory(Path(name)); break;
#ifndef _WIN32
            case TSetup::Fifo: ASSERT_EQ(mkfifo(Path(name).c_str(), 0644), 0); break;
            case TSetup::LinkToFile:
                WriteBytes(Path("cards.bin"), former);
                fs::create_symlink("cards.bin", Path(name));
                break;
            case TSetup::LinkToLink:
                WriteBytes(Path("sub/cards.bin"), former);
                fs::create_symlink("cards.bin", Path("sub/link"));
                fs::create_symlink("sub/link", Path(name));
                break;
            case TSetup::LinkToNothing: fs::create_symlink("gone.bin", Path(name)); break;
            case TSetup::LinkIntoMissingFolder: fs::create_symlink("missing/cards.bin", Path(name)); break;
            case TSetup::LinkToFolder: fs::create_symlink("sub", Path(name)); break;
            case TSetup::LinkLoop:
                fs::create_symlink("loop", Path(name));
                fs::create_symlink(name, Path("loop"));
                break;
            case TSetup::AbsoluteLinkElsewhere:
                WriteBytes(Path("sub/cards.bin"), former);
                fs::create_symlink(folder_ / "sub" / "cards.bin", Path(name));
                break;
            case TSetup::FileTurningIntoFifo:
                WriteBytes(Path(name), former);
                platform::SetFaultHook([&](TFileStep step) {
                    if (step == TFileStep::OpenTarget) {
                        fs::remove(Path(name));
                        mkfifo(Path(name).c_str(), 0644);
                    }
                    return 0;
                });
                break;
#endif
            }
            auto expected = FolderState();
#ifndef _WIN32
            if (c.setup == TSetup::FileTurningIntoFifo)
                expected[name] = "FIFO";
#endif
            if (c.written)
                expected[c.written == std::string("@") ? name : c.written] = Digest(image);

#ifndef _WIN32
            alarm(20); // a writer that waits on the FIFO ends the test here
#endif
            const bool written =
                static_cast<bool>(operation == TOperation::Save ? SaveTable(*table, Path(name))
                                                                : ExportCsv(*table, Path(name)));
#ifndef _WIN32
            alarm(0);
#endif
            platform::SetFaultHook(nullptr);
            EXPECT_EQ(written, c.written != nullptr);
            EXPECT_EQ(FolderState(), expected);
        }
    }
}

} // namespace
