// Every step of the safe replace failing in turn, for both files that the
// store writes: the data file (SaveTable) and the export (ExportCsv). Each
// failure must be reported, leave the former file byte for byte (or no file
// when there was none), leave the table as it was and leave no temporary
// file behind; and no failure outlives its call: the next try writes.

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
// and Linux's is as good as another.
#define EDQUOT 122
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

// What a full disk, a quota, a read-only or locked file or folder, a
// network folder and a failing disk make each step report.
const TFault Faults[] = {
    {TFileStep::OpenTarget, EACCES, "EACCES"},
    {TFileStep::OpenTarget, EBUSY, "EBUSY"},
    {TFileStep::OpenTarget, EROFS, "EROFS"},
    {TFileStep::OpenTarget, EPERM, "EPERM"},
    {TFileStep::CreateTemp, EACCES, "EACCES"},
    {TFileStep::CreateTemp, ENOSPC, "ENOSPC"},
    {TFileStep::CreateTemp, EROFS, "EROFS"},
    {TFileStep::CreateTemp, EDQUOT, "EDQUOT"},
    {TFileStep::CreateTemp, EMFILE, "EMFILE"},
    {TFileStep::Write, ENOSPC, "ENOSPC"},
    {TFileStep::Write, EDQUOT, "EDQUOT"},
    {TFileStep::Write, EFBIG, "EFBIG"},
    {TFileStep::Write, EIO, "EIO"},
    {TFileStep::Write, platform::ShortWrite, "ShortWrite"},
    {TFileStep::Flush, EIO, "EIO"},
    {TFileStep::Flush, ENOSPC, "ENOSPC"},
    {TFileStep::Close, EIO, "EIO"},
    {TFileStep::Close, ENOSPC, "ENOSPC"},
    {TFileStep::Rename, EACCES, "EACCES"},
    {TFileStep::Rename, EXDEV, "EXDEV"},
    {TFileStep::Rename, EBUSY, "EBUSY"},
    {TFileStep::Rename, EPERM, "EPERM"},
    {TFileStep::FlushFolder, EIO, "EIO"},
};

struct TFaultCase {
    TOperation operation;
    TFault fault;
    bool formerFile;
};

std::vector<TFaultCase> AllCases()
{
    std::vector<TFaultCase> cases;
    for (TOperation operation : {TOperation::Save, TOperation::Export})
        for (const TFault &fault : Faults)
            for (bool formerFile : {true, false})
                // Without a former file there is nothing to open beforehand.
                if (formerFile || fault.step != TFileStep::OpenTarget)
                    cases.push_back({operation, fault, formerFile});
    return cases;
}

std::string Describe(const TFaultCase &c)
{
    return std::string(c.operation == TOperation::Save ? "Save" : "Export") + "_" + StepName(c.fault.step) +
        "_" + c.fault.errorName + (c.formerFile ? "_OverFormerFile" : "_NoFormerFile");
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

class FaultTest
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
        return GetParam().operation == TOperation::Save ? SaveTable(table, path) : ExportCsv(table, path);
    }
};

TEST_P(FaultTest, FailedStepKeepsTheFormerFileAndTheTable)
{
    const TFaultCase &c = GetParam();
    const std::string former = Image(*Table("former"));
    if (c.formerFile)
        WriteBytes(Path(FileName()), former);

    auto table = Table("new");
    const std::string tableBefore = TableBytes(*table);
    int reached = 0;
    platform::SetFaultHook([&](TFileStep step) {
        if (step != c.fault.step)
            return 0;
        ++reached;
        return c.fault.error;
    });
    EXPECT_FALSE(Run(*table));
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(reached, 1);

    EXPECT_EQ(TableBytes(*table), tableBefore);
    if (c.formerFile) {
        EXPECT_EQ(ReadBytes(Path(FileName())), former);
        EXPECT_EQ(Entries(), std::vector<std::string>{FileName()});
    } else {
        EXPECT_TRUE(Entries().empty());
    }

    // Nothing of the failure is remembered: the next try writes.
    EXPECT_TRUE(Run(*table));
    EXPECT_EQ(ReadBytes(Path(FileName())), Image(*table));
    EXPECT_EQ(Entries(), std::vector<std::string>{FileName()});
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FaultTest, ::testing::ValuesIn(AllCases()),
                         [](const auto &row) { return Describe(row.param); });

// The writers go through every step of the table above, in this order, so
// that no step of either escapes it; a load opens and reads, and a missing
// file is not even opened.
using FileStepTest = TempFolderTest;

TEST_F(FileStepTest, EveryFileStepInOrder)
{
    const std::vector<TFileStep> creating = {TFileStep::CreateTemp, TFileStep::Write,
                                             TFileStep::Flush,      TFileStep::Close,
                                             TFileStep::Rename,     TFileStep::FlushFolder};
    std::vector<TFileStep> replacing = creating;
    replacing.insert(replacing.begin(), TFileStep::OpenTarget);

    std::vector<TFileStep> steps;
    platform::SetFaultHook([&](TFileStep step) {
        steps.push_back(step);
        return 0;
    });
    auto table = Table("steps");
    for (TOperation operation : {TOperation::Save, TOperation::Export}) {
        SCOPED_TRACE(operation == TOperation::Save ? "save" : "export");
        const auto run = [&] {
            return operation == TOperation::Save ? SaveTable(*table, Path(DataFileName))
                                                 : ExportCsv(*table, Path(ExportFileName));
        };
        steps.clear();
        ASSERT_TRUE(run());
        EXPECT_EQ(steps, creating);
        steps.clear();
        ASSERT_TRUE(run());
        EXPECT_EQ(steps, replacing);
    }

    steps.clear();
    EXPECT_EQ(LoadTable(*table, Path(DataFileName)), loLoaded);
    EXPECT_EQ(steps, (std::vector<TFileStep>{TFileStep::OpenRead, TFileStep::Read}));
    steps.clear();
    EXPECT_EQ(LoadTable(*table, Path("absent.dat")), loNotFound);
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
            const bool written = setrlimit(RLIMIT_FSIZE, &limit) == 0 &&
                (save ? SaveTable(*table, Path(name)) : ExportCsv(*table, Path(name)));
            _exit(written ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the write did not fail, status " << status;
        EXPECT_EQ(ReadBytes(Path(name)), former);
        EXPECT_EQ(Entries(), std::vector<std::string>{name});

        // Room again: the next try writes.
        EXPECT_TRUE(save ? SaveTable(*table, Path(name)) : ExportCsv(*table, Path(name)));
        EXPECT_EQ(ReadBytes(Path(name)), image);
        fs::remove(Path(name));
    }
}
#endif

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
                operation == TOperation::Save ? SaveTable(*table, Path(name)) : ExportCsv(*table, Path(name));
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
