// What the file code shares on every system: the test seam and the names of
// the files it makes beside a target.
#pragma once

#include "platform.h"

#include <cstdint>
#include <string>
#include <utility>

namespace cardstore::platform {

// What the test hook wants from this step: 0 to run it as usual, an errno to
// fail it, or ShortWrite / ShortRead.
int Fault(TFileStep step);

// Folder and file name of a path; a bare name lives in the current folder.
std::pair<std::string, std::string> SplitPath(const std::string &path);

// folder/.base.XXXXXXXX<ending>: a name for a file of our own beside the
// target that no one else is likely to use; creation is exclusive anyway, so
// a clash only costs a retry, up to NameAttempts.
std::string SiblingName(const std::string &folder, const std::string &base, unsigned attempt,
                        std::uint64_t processId, const char *ending);
constexpr unsigned NameAttempts = 100;

} // namespace cardstore::platform
