// The scratch folder on POSIX systems: mkdtemp makes it with mode 0700, so
// that no other user can plant a link where the library writes.
#include "scratch.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace cardstore::platform {

TScratchFolder::TScratchFolder()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = base && *base ? base : "/tmp";
    while (pattern.size() > 1 && pattern.back() == '/')
        pattern.pop_back();
    pattern += "/pavix-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        m_error = errno != 0 ? errno : EIO;
        return;
    }
    m_path = name.data();
}

TScratchFolder::~TScratchFolder()
{
    if (m_path.empty())
        return;
    // Only files stand in it: the library makes no folders.
    if (DIR *folder = opendir(m_path.c_str())) {
        std::vector<std::string> names;
        while (const dirent *entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(folder);
        for (const std::string &name : names)
            unlink((m_path + "/" + name).c_str());
    }
    rmdir(m_path.c_str());
}

} // namespace cardstore::platform
