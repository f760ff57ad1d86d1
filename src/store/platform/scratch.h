// A folder of this process's own for a library that writes only to a path
// (the XLSX writer): made in the system's folder for temporary files, open to
// its user alone, removed with all it holds. What the library writes there
// is read back and put in place by the exports' safe write, so that the
// link rule, the file modes and the fault seam of that write hold for it.
#pragma once

#include <string>

namespace cardstore::platform {

class TScratchFolder {
public:
    // Makes the folder; error() says why it could not be made.
    TScratchFolder();
    // Removes the folder and every file in it.
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder &) = delete;
    TScratchFolder &operator=(const TScratchFolder &) = delete;

    // 0, or the errno of the failure.
    int error() const { return m_error; }
    // The folder, without a separator at its end, in the form the C
    // library's fopen takes (UTF-8 on POSIX, the ANSI code page on Windows).
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    int m_error = 0;
};

} // namespace cardstore::platform
