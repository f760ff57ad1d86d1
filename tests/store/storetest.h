// Small helpers shared by the store's tests: the card layout written out by
// hand, a private folder per test and whole-file reads and writes.
#pragma once

#include "card.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace storetest {

namespace fs = std::filesystem;

// Where each field's length byte sits in a card, and how many text bytes
// follow it: the byte layout of the data file, written out by hand so that a
// slip in the store's own tables shows.
struct TFieldLayout {
    cardstore::TCardField field;
    int lengthAt;
    int capacity;
};

constexpr TFieldLayout Layout[] = {
    {cardstore::cfDesignation, 0, 50}, {cardstore::cfCommentaire, 51, 50}, {cardstore::cfCategorie, 102, 30},
    {cardstore::cfNom, 133, 30},       {cardstore::cfPrenom, 164, 30},     {cardstore::cfRue, 195, 50},
    {cardstore::cfVillePays, 246, 50}, {cardstore::cfTel1, 297, 20},       {cardstore::cfTel2, 318, 20},
    {cardstore::cfTel3, 339, 20},      {cardstore::cfTel4, 360, 20},       {cardstore::cfMail1, 381, 30},
    {cardstore::cfMail2, 412, 30},
};

inline std::string ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline void AppendBytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string TableBytes(const cardstore::TCardTable &table)
{
    return std::string(reinterpret_cast<const char *>(table.data()), cardstore::TableSize);
}

inline const char *StepName(cardstore::platform::TFileStep step)
{
    using cardstore::platform::TFileStep;
    switch (step) {
    case TFileStep::OpenTarget: return "OpenTarget";
    case TFileStep::CreateTemp: return "CreateTemp";
    case TFileStep::KeepOwner: return "KeepOwner";
    case TFileStep::KeepAttributes: return "KeepAttributes";
    case TFileStep::Write: return "Write";
    case TFileStep::Flush: return "Flush";
    case TFileStep::Close: return "Close";
    case TFileStep::Rename: return "Rename";
    case TFileStep::FlushFolder: return "FlushFolder";
    case TFileStep::OpenInPlace: return "OpenInPlace";
    case TFileStep::WriteInPlace: return "WriteInPlace";
    case TFileStep::CutInPlace: return "CutInPlace";
    case TFileStep::FlushInPlace: return "FlushInPlace";
    case TFileStep::OpenRead: return "OpenRead";
    case TFileStep::Read: return "Read";
    }
    return "?";
}

// A card holding these fields, the others empty.
inline cardstore::TCard MakeCard(std::initializer_list<std::pair<cardstore::TCardField, std::string>> fields)
{
    cardstore::TCard card;
    for (const auto &[f, text] : fields)
        cardstore::SetCardField(card, f, text);
    return card;
}

// A stand-in for the window's fold, for the store's matching tests:
// capitals A to Z to small letters; "é" and "É" to "e", "œ" and "Œ" to "oe".
inline std::string TestFold(std::string_view text)
{
    std::string folded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        if (rest.substr(0, 2) == "\xC3\xA9" || rest.substr(0, 2) == "\xC3\x89") {
            folded += 'e';
            ++i;
        } else if (rest.substr(0, 2) == "\xC5\x93" || rest.substr(0, 2) == "\xC5\x92") {
            folded += "oe";
            ++i;
        } else {
            folded += text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        }
    }
    return folded;
}

// A short stand-in for a file's bytes in messages: its size and a hash.
inline std::string Digest(const std::string &bytes)
{
    return std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
}

// What a save must keep of a file besides its bytes: its owner, group, mode
// and number of links, where the system has them ("" elsewhere).
inline std::string Kept(const fs::path &path)
{
#ifdef _WIN32
    (void)path;
    return {};
#else
    struct stat info { };
    if (stat(path.c_str(), &info) != 0)
        return "no file";
    char text[80];
    std::snprintf(text, sizeof text, "owner %u:%u mode %04o links %lu", static_cast<unsigned>(info.st_uid),
                  static_cast<unsigned>(info.st_gid), static_cast<unsigned>(info.st_mode & 07777),
                  static_cast<unsigned long>(info.st_nlink));
    return text;
#endif
}

// The file itself, which a write in place keeps and a replace changes: its
// inode number where the system shows one (0 elsewhere).
inline std::uint64_t FileNumber(const fs::path &path)
{
#ifdef _WIN32
    (void)path;
    return 0;
#else
    struct stat info { };
    return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_ino) : 0;
#endif
}

// Root opens read-only files for writing, so permission checks made with
// real file modes only mean something for other users. Wine started by root
// is root too: its Unix side opens any file for writing, read-only attribute
// or not; a read-only file of our own tells.
inline bool RunningAsRoot()
{
#ifdef _WIN32
    static const bool root = [] {
        const fs::path probe =
            fs::temp_directory_path() / ("pavix-probe-" + std::to_string(std::random_device()()));
        std::ofstream(probe).put('x');
        fs::permissions(probe, fs::perms::owner_write, fs::perm_options::remove);
        const bool opened = std::ofstream(probe, std::ios::app).is_open();
        fs::permissions(probe, fs::perms::owner_write, fs::perm_options::add);
        fs::remove(probe);
        return opened;
    }();
    return root;
#else
    return geteuid() == 0;
#endif
}

// No one may write the file: POSIX write bits off, or on Windows the
// read-only attribute, which std::filesystem sets the same way.
inline void MakeReadOnly(const fs::path &path)
{
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Each test gets an empty folder of its own; the fault hook never outlives
// the test that set it.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && folder_.empty(); ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() / ("pavix-store-" + std::to_string(random()));
            std::error_code error;
            if (fs::create_directory(candidate, error))
                folder_ = candidate;
        }
        ASSERT_FALSE(folder_.empty());
    }

    void TearDown() override
    {
        cardstore::platform::SetFaultHook(nullptr);
        std::error_code error;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, error);
#ifdef _WIN32
        // Windows removes no read-only file.
        for (const auto &entry : fs::recursive_directory_iterator(folder_, error))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, error);
#endif
        fs::remove_all(folder_, error);
    }

    std::string Path(const std::string &name) const { return (folder_ / name).string(); }

    // Everything in the folder, to see that no stray file was left behind.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Everything in the folder and below it, each entry with its kind and,
    // for a file, the digest of its bytes; links are shown, not followed.
    std::map<std::string, std::string> FolderState() const
    {
        std::map<std::string, std::string> state;
        AddState(folder_, state);
        return state;
    }

    fs::path folder_;

private:
    void AddState(const fs::path &folder, std::map<std::string, std::string> &state) const
    {
        for (const auto &entry : fs::directory_iterator(folder)) {
            const fs::path &path = entry.path();
            std::string &what = state[path.lexically_relative(folder_).generic_string()];
            const fs::file_status status = fs::symlink_status(path);
            if (fs::is_symlink(status)) {
                what = "link to " + fs::read_symlink(path).generic_string();
            } else if (fs::is_directory(status)) {
                what = "folder";
                AddState(path, state);
            } else if (fs::is_fifo(status)) {
                what = "FIFO";
            } else {
                what = Digest(ReadBytes(path));
            }
        }
    }
};

} // namespace storetest
