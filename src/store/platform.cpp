#include "platform.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <clocale>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cardstore::platform {

namespace {

TFaultHook &Hook()
{
    static TFaultHook hook;
    return hook;
}

// What the test hook wants from this step: 0 to run it as usual, an errno to
// fail it, or ShortWrite / ShortRead.
int Fault(TFileStep step)
{
    const TFaultHook &hook = Hook();
    return hook ? hook(step) : 0;
}

// One UTF-8 sequence at the start of text: a whole valid character, or the
// longest start of one that is not followed as it must be (a lone
// continuation byte, an overlong form, a surrogate, a character cut by the
// end of the field). Each invalid piece becomes one '?', as Windows does.
struct TSequence {
    std::size_t length;
    bool valid;
};

TSequence NextSequence(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {1, true};

    std::size_t following = 0;
    unsigned char low = 0x80; // allowed range of the byte after the lead
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
    } else if (lead == 0xE0) {
        following = 2;
        low = 0xA0; // below is an overlong form
    } else if (lead == 0xED) {
        following = 2;
        high = 0x9F; // above are the UTF-16 surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        following = 2;
    } else if (lead == 0xF0) {
        following = 3;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        following = 3;
    } else if (lead == 0xF4) {
        following = 3;
        high = 0x8F; // above is past U+10FFFF
    } else {
        return {1, false};
    }

    std::size_t length = 1;
    for (std::size_t k = 0; k < following; ++k) {
        if (length >= text.size() || byte(length) < low || byte(length) > high)
            return {length, false};
        low = 0x80;
        high = 0xBF;
        ++length;
    }
    return {length, true};
}

// How many bytes at the start of text are ASCII, eight at a time: most of
// what the export converts is ASCII.
std::size_t AsciiPrefix(std::string_view text)
{
    constexpr std::uint64_t Tops = 0x8080808080808080ull;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        if (word & Tops)
            break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80)
        ++at;
    return at;
}

// How many of the 8 bytes at text are ASCII before the first that is not.
std::size_t AsciiBytesOf8(const char *text)
{
    std::uint64_t word;
    std::memcpy(&word, text, 8);
    const std::uint64_t tops = word & 0x8080808080808080ull;
    if (tops == 0)
        return 8;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<std::size_t>(__builtin_ctzll(tops)) / 8; // the first byte is the lowest
#else
    std::size_t n = 0;
    while (static_cast<unsigned char>(text[n]) < 0x80)
        ++n;
    return n;
#endif
}

// A name for a file of our own beside the target that no one else is likely
// to use; creation is exclusive anyway, so a clash only costs a retry.
std::string UniqueTag(unsigned attempt, std::uint64_t processId)
{
    std::uint64_t x = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= processId << 32;
    x ^= (attempt + 1) * 0x9E3779B97F4A7C15ull;
    x ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&x));
    // splitmix64, to spread the bits over the name
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    for (int i = 0; i < 8; ++i) {
        tag += Alphabet[x % 36];
        x /= 36;
    }
    return tag;
}

// Folder and file name of a path; a bare name lives in the current folder.
std::pair<std::string, std::string> SplitPath(const std::string &path)
{
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    if (slash == std::string::npos)
        return {".", path};
    if (slash == 0)
        return {path.substr(0, 1), path.substr(1)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string SiblingName(const std::string &folder, const std::string &base, unsigned attempt,
                        std::uint64_t processId, const char *ending)
{
    return folder + "/." + base + "." + UniqueTag(attempt, processId) + ending;
}

constexpr unsigned NameAttempts = 100;

} // namespace

void SetFaultHook(TFaultHook hook) { Hook() = std::move(hook); }

// ---------------------------------------------------------------------------
#ifdef _WIN32

namespace {

std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

} // namespace

// Valid UTF-8 only (the caller checks it), so MultiByteToWideChar replaces
// nothing; WideCharToMultiByte with no flags does the system's best fit and
// puts the code page's default character for what has none.
class TAnsiEncoder::TConverter {
public:
    void Append(std::string_view run, std::string &out) const
    {
        const std::wstring wide = Wide(run);
        if (wide.empty())
            return;
        const int wideLength = static_cast<int>(wide.size());
        const int length =
            WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
        if (length <= 0) {
            out.append(wide.size(), '?');
            return;
        }
        std::string ansi(static_cast<std::size_t>(length), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), length, nullptr,
                            nullptr);
        out += ansi;
    }
};

namespace {

bool StepFails(TFileStep step) { return Fault(step) > 0; }

// ReadFile and WriteFile count in DWORDs; keep each call well inside that.
constexpr std::size_t ChunkSize = std::size_t{1} << 30;

bool WriteAll(HANDLE file, const void *data, std::size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(size < ChunkSize ? size : ChunkSize);
        DWORD written = 0;
        if (!WriteFile(file, at, chunk, &written, nullptr) || written != chunk)
            return false;
        at += written;
        size -= written;
    }
    return true;
}

std::uint64_t ProcessId() { return GetCurrentProcessId(); }

} // namespace

TExistence Existence(const std::string &path)
{
    const std::wstring name = Wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME)
            return TExistence::Missing;
        // Something is there that we may not look at; let the open decide.
        return TExistence::File;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TExistence::NotAFile : TExistence::File;
}

TOpenAndRead OpenAndRead(const std::string &path, void *buffer, std::size_t size, std::size_t &bytesRead)
{
    bytesRead = 0;
    if (StepFails(TFileStep::OpenRead))
        return TOpenAndRead::OpenFailed;
    // Read and write access, so that a read-only file or one that another
    // program writes to counts as not openable, as the data file must be
    // writable for the later saves.
    const std::wstring name = Wide(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return TOpenAndRead::OpenFailed;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return TOpenAndRead::NotAFile;
    }

    const int fault = Fault(TFileStep::Read);
    if (fault <= 0) {
        const std::size_t wanted = fault == ShortRead ? size / 2 : size;
        char *at = static_cast<char *>(buffer);
        while (bytesRead < wanted) {
            const std::size_t left = wanted - bytesRead;
            const DWORD chunk = static_cast<DWORD>(left < ChunkSize ? left : ChunkSize);
            DWORD got = 0;
            if (!ReadFile(file, at + bytesRead, chunk, &got, nullptr) || got == 0)
                break;
            bytesRead += got;
        }
    }
    CloseHandle(file);
    return TOpenAndRead::Read;
}

bool ReplaceFileContents(const std::string &path, const void *data, std::size_t size)
{
    const auto [folder, base] = SplitPath(path);
    if (base.empty())
        return false;
    const std::wstring target = Wide(path);

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool targetExists = attributes != INVALID_FILE_ATTRIBUTES;
    if (targetExists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;

    // The rename below would not notice a file that is read-only or held
    // open by another program in every case; such a file must stop the save.
    if (targetExists) {
        if (StepFails(TFileStep::OpenTarget))
            return false;
        HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return false;
        CloseHandle(probe);
    }

    if (StepFails(TFileStep::CreateTemp))
        return false;
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < NameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = Wide(SiblingName(folder, base, attempt, ProcessId(), ".tmp"));
        // CREATE_NEW fails on anything already there, links included.
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return false;
        }
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;

    const auto abandon = [&](HANDLE open) {
        if (open != INVALID_HANDLE_VALUE)
            CloseHandle(open);
        DeleteFileW(temp.c_str());
        return false;
    };

    const int writeFault = Fault(TFileStep::Write);
    if (writeFault > 0)
        return abandon(file);
    if (writeFault == ShortWrite) {
        WriteAll(file, data, size / 2);
        return abandon(file);
    }
    if (!WriteAll(file, data, size))
        return abandon(file);

    if (StepFails(TFileStep::Flush) || !FlushFileBuffers(file))
        return abandon(file);

    const bool closeFault = StepFails(TFileStep::Close);
    const bool closed = CloseHandle(file) != 0;
    if (closeFault || !closed)
        return abandon(INVALID_HANDLE_VALUE);

    // The write-through move returns only once the new name is on disk, so
    // the folder needs no flush of its own; its step is checked beforehand
    // so that a refusal still leaves the former file in place.
    if (StepFails(TFileStep::Rename) || StepFails(TFileStep::FlushFolder))
        return abandon(INVALID_HANDLE_VALUE);
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return abandon(INVALID_HANDLE_VALUE);
    return true;
}

// ---------------------------------------------------------------------------
#else

// Windows-1252 through iconv. The transliteration tables come from the
// LC_CTYPE of the calling thread, and under the plain "C" locale glibc turns
// even "ā" into "?", so the conversion runs under C.UTF-8 whatever the
// user's locale is. Loading that locale is what makes the set-up slow, so it
// waits for the first character that needs iconv at all.
class TAnsiEncoder::TConverter {
public:
    TConverter() = default;
    ~TConverter()
    {
        if (m_iconv != NoIconv)
            iconv_close(m_iconv);
        if (m_locale != static_cast<locale_t>(0))
            freelocale(m_locale);
    }
    TConverter(const TConverter &) = delete;
    TConverter &operator=(const TConverter &) = delete;

    // Any UTF-8, valid or not, in one pass. Windows-1252 is Latin-1 from
    // 0xA0 to 0xFF, so ASCII and U+00A0..U+00FF (the accented letters of
    // French cards) are written straight away, and each invalid piece
    // becomes '?' as TAnsiEncoder settles it everywhere; only the other
    // characters go through iconv, whose set-up and per-call cost made the
    // export slow.
    void Append(std::string_view text, std::string &out)
    {
        // Written in place: ASCII, a Latin-1 letter or a '?' never takes more
        // bytes than it comes from, and 8 bytes of slack let ASCII be copied
        // a word at a time.
        std::size_t written = out.size();
        out.resize(written + text.size() + 8);
        std::size_t pending = 0; // start of the characters waiting for iconv
        std::size_t at = 0;
        const auto flush = [&] {
            if (at > pending) {
                out.resize(written);
                AppendThroughIconv(text.substr(pending, at - pending), out);
                written = out.size();
                out.resize(written + (text.size() - at) + 8);
            }
        };
        while (at < text.size()) {
            // Most of a card is ASCII: copied a word at a time, the slack
            // taking the bytes after the last ASCII one.
            std::size_t ascii = 0;
            if (at + 8 <= text.size()) {
                ascii = AsciiBytesOf8(text.data() + at);
                if (ascii > 0) {
                    flush();
                    std::memcpy(out.data() + written, text.data() + at, 8);
                }
            } else {
                while (at + ascii < text.size() && static_cast<unsigned char>(text[at + ascii]) < 0x80)
                    ++ascii;
                if (ascii > 0) {
                    flush();
                    std::memcpy(out.data() + written, text.data() + at, ascii);
                }
            }
            if (ascii > 0) {
                written += ascii;
                pending = at += ascii;
                continue;
            }
            const auto lead = static_cast<unsigned char>(text[at]);
            const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
            if (((lead == 0xC2 && next >= 0xA0) || (lead == 0xC3 && next >= 0x80)) && next <= 0xBF) {
                flush();
                out[written++] = static_cast<char>(((lead & 0x03) << 6) | (next & 0x3F));
                pending = at += 2;
                continue;
            }
            const TSequence sequence = NextSequence(text.substr(at));
            if (!sequence.valid) {
                flush();
                out[written++] = '?';
                pending = at += sequence.length;
                continue;
            }
            at += sequence.length; // joins the characters for iconv
        }
        flush();
        out.resize(written);
    }

private:
    void SetUp()
    {
        m_setUp = true;
        for (const char *name : {"C.UTF-8", "C.utf8"}) {
            m_locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
            if (m_locale != static_cast<locale_t>(0))
                break;
        }
        m_iconv = iconv_open("WINDOWS-1252//TRANSLIT", "UTF-8");
    }

    void AppendThroughIconv(std::string_view run, std::string &out)
    {
        if (!m_setUp)
            SetUp();
        if (m_iconv == NoIconv) {
            // No converter at all: keep what every code page shares.
            for (std::size_t at = 0; at < run.size(); at += NextSequence(run.substr(at)).length)
                out += static_cast<unsigned char>(run[at]) < 0x80 ? run[at] : '?';
            return;
        }
        // The thread's locale is switched only while iconv runs, so nothing
        // else the caller does sees C.UTF-8.
        const locale_t previous =
            m_locale != static_cast<locale_t>(0) ? uselocale(m_locale) : static_cast<locale_t>(0);
        iconv(m_iconv, nullptr, nullptr, nullptr, nullptr);
        std::string input(run); // iconv wants a non-const input pointer
        char *in = input.data();
        std::size_t inLeft = input.size();
        std::string buffer(input.size() * 2 + 16, '\0');
        while (inLeft > 0) {
            char *outAt = buffer.data();
            std::size_t outLeft = buffer.size();
            const std::size_t result = iconv(m_iconv, &in, &inLeft, &outAt, &outLeft);
            const int error = errno;
            const std::size_t produced = static_cast<std::size_t>(outAt - buffer.data());
            out.append(buffer.data(), produced);
            if (result != static_cast<std::size_t>(-1))
                break;
            if (error == E2BIG) {
                if (produced == 0)
                    buffer.resize(buffer.size() * 2);
                continue;
            }
            // A character refused even with transliteration: the code page's
            // default character, then on with the next one.
            out += '?';
            const std::size_t skip = NextSequence(std::string_view(in, inLeft)).length;
            in += skip;
            inLeft -= skip;
        }
        if (previous != static_cast<locale_t>(0))
            uselocale(previous);
    }

private:
    static inline const iconv_t NoIconv = reinterpret_cast<iconv_t>(-1);
    bool m_setUp = false;
    locale_t m_locale = static_cast<locale_t>(0);
    iconv_t m_iconv = NoIconv;
};

namespace {

bool StepFails(TFileStep step)
{
    const int fault = Fault(step);
    if (fault > 0) {
        errno = fault;
        return true;
    }
    return false;
}

bool WriteAll(int fd, const void *data, std::size_t size)
{
    const char *at = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::size_t ReadAll(int fd, void *buffer, std::size_t size)
{
    char *at = static_cast<char *>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, at + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

int OpenRetrying(const char *name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = open(name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Makes a rename in the folder durable.
bool FlushFolder(const std::string &folder)
{
    const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot flush a folder at all and say so with EINVAL;
    // refusing every save there would help no one.
    const bool flushed = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return flushed;
}

std::uint64_t ProcessId() { return static_cast<std::uint64_t>(getpid()); }

// The file that a path stands for once symbolic links are followed, as an
// open would follow them. A link to nothing names the file to create.
// False when the links cannot be read or go round in a loop.
bool FollowLinks(std::string path, std::string &file)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            // No link (a file, nothing, or nothing we may look at): the
            // steps of the replace decide.
            file = path;
            return true;
        }
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return false;
        target.resize(static_cast<std::size_t>(length));
        // A relative link is relative to the folder that holds it.
        path = target[0] == '/' ? target : SplitPath(path).first + "/" + target;
    }
    errno = ELOOP;
    return false;
}

} // namespace

TExistence Existence(const std::string &path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return TExistence::Missing;
        // Something is there that we may not look at; let the open decide.
        return TExistence::File;
    }
    return S_ISREG(info.st_mode) ? TExistence::File : TExistence::NotAFile;
}

TOpenAndRead OpenAndRead(const std::string &path, void *buffer, std::size_t size, std::size_t &bytesRead)
{
    bytesRead = 0;
    if (StepFails(TFileStep::OpenRead))
        return TOpenAndRead::OpenFailed;
    // Read and write access: a file that cannot be written back is reported
    // now rather than at the first save. Without waiting: what is there may
    // have become a FIFO since the caller looked, and its open or its read
    // would wait for a writer for ever.
    const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return TOpenAndRead::OpenFailed;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return TOpenAndRead::NotAFile;
    }

    const int fault = Fault(TFileStep::Read);
    if (fault <= 0)
        bytesRead = ReadAll(fd, buffer, fault == ShortRead ? size / 2 : size);
    close(fd);
    return TOpenAndRead::Read;
}

bool ReplaceFileContents(const std::string &name, const void *data, std::size_t size)
{
    // A link stands for the file it names: that file is replaced, in its own
    // folder, and the link stays. Replacing the link itself would leave the
    // file it named with the former cards.
    std::string path;
    if (!FollowLinks(name, path))
        return false;
    const auto [folder, base] = SplitPath(path);
    if (base.empty())
        return false;

    struct stat former {};
    bool targetExists = false;
    if (stat(path.c_str(), &former) == 0) {
        if (!S_ISREG(former.st_mode))
            return false; // never put a file in place of a folder or a device
        targetExists = true;
    } else if (errno != ENOENT) {
        return false;
    }

    // The rename would replace a read-only file without a word; the user
    // made it read-only to keep it, so the save must fail instead.
    if (targetExists) {
        if (StepFails(TFileStep::OpenTarget))
            return false;
        // Without waiting, should a FIFO have taken the file's place.
        const int probe = OpenRetrying(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0)
            return false;
        close(probe);
    }

    if (StepFails(TFileStep::CreateTemp))
        return false;
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < NameAttempts && fd < 0; ++attempt) {
        temp = SiblingName(folder, base, attempt, ProcessId(), ".tmp");
        // O_EXCL never follows a link planted under that name.
        fd = OpenRetrying(temp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // The new file takes the place of the old one, so it keeps its
    // permissions; failing to copy them is no reason to lose the save.
    if (targetExists)
        (void)fchmod(fd, former.st_mode & 07777);

    const auto abandon = [&](int open) {
        if (open >= 0)
            close(open);
        unlink(temp.c_str());
        return false;
    };

    const int writeFault = Fault(TFileStep::Write);
    if (writeFault > 0) {
        errno = writeFault;
        return abandon(fd);
    }
    if (writeFault == ShortWrite) {
        WriteAll(fd, data, size / 2);
        errno = ENOSPC;
        return abandon(fd);
    }
    if (!WriteAll(fd, data, size))
        return abandon(fd);

    if (StepFails(TFileStep::Flush) || fsync(fd) != 0)
        return abandon(fd);

    // close() releases the descriptor even when it reports an error, so it
    // is never retried; an error still means the data may not be there.
    const bool closeFault = StepFails(TFileStep::Close);
    const bool closed = close(fd) == 0;
    if (closeFault || !closed)
        return abandon(-1);

    // A second name for the former file, so that it can be put back if the
    // folder cannot be flushed after the rename. File systems without hard
    // links go on without it.
    std::string backup;
    if (targetExists) {
        for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
            backup = SiblingName(folder, base, attempt, ProcessId(), ".old");
            if (link(path.c_str(), backup.c_str()) == 0)
                break;
            const bool clash = errno == EEXIST;
            backup.clear();
            if (!clash)
                break;
        }
    }

    if (StepFails(TFileStep::Rename) || rename(temp.c_str(), path.c_str()) != 0) {
        if (!backup.empty())
            unlink(backup.c_str());
        return abandon(-1);
    }

    if (StepFails(TFileStep::FlushFolder) || !FlushFolder(folder)) {
        if (!backup.empty())
            rename(backup.c_str(), path.c_str());
        else if (!targetExists)
            unlink(path.c_str());
        return false;
    }
    if (!backup.empty())
        unlink(backup.c_str());
    return true;
}

#endif
// ---------------------------------------------------------------------------

TAnsiEncoder::TAnsiEncoder() = default;
TAnsiEncoder::~TAnsiEncoder() = default;

std::string TAnsiEncoder::Convert(std::string_view utf8)
{
    std::string result;
    Append(utf8, result);
    return result;
}

void TAnsiEncoder::Append(std::string_view utf8, std::string &out)
{
    // ASCII is the same in every ANSI code page.
    if (AsciiPrefix(utf8) == utf8.size()) {
        out += utf8;
        return;
    }
    if (!m_converter)
        m_converter = std::make_unique<TConverter>();

#ifndef _WIN32
    // Windows-1252 is known here: the converter settles invalid pieces
    // itself, as below, in the same pass as the conversion.
    m_converter->Append(utf8, out);
#else
    // Invalid pieces are settled here, the same way on every system; only
    // runs of valid UTF-8 reach the system's converter.
    std::size_t at = 0;
    while (at < utf8.size()) {
        const std::size_t start = at;
        TSequence sequence{0, true};
        while (at < utf8.size()) {
            if (static_cast<unsigned char>(utf8[at]) < 0x80) {
                at += AsciiPrefix(utf8.substr(at)); // ASCII is always valid
                continue;
            }
            sequence = NextSequence(utf8.substr(at));
            if (!sequence.valid)
                break;
            at += sequence.length;
        }
        if (at > start)
            m_converter->Append(utf8.substr(start, at - start), out);
        if (at < utf8.size()) {
            out += '?';
            at += sequence.length;
        }
    }
#endif
}

std::string Utf8ToAnsi(std::string_view utf8) { return TAnsiEncoder().Convert(utf8); }

} // namespace cardstore::platform
