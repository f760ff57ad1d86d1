// The one lock primitive of POSIX systems, under the presence and save locks
// (lock_posix.cpp) and the locks of a save's own files (files_posix.cpp).
#pragma once

#include "lock.h"

#include <sys/types.h>

namespace cardstore::platform {

// One try, without waiting, at a shared or an exclusive lock on length
// bytes of fd from start: an open-file-description lock, which belongs to
// the descriptor and not to the process (taking the other kind on a
// description that holds one converts it at once), and which the kernel
// drops when the descriptor closes. Where the system has none: flock for a
// range from byte 0 (flock has no parts: it locks the whole file), and for
// any other range a process-owned write lock, which only keeps other
// processes out. Held, Busy (someone holds a lock in the way), or None
// (this file system gives no lock).
TLockTry TryLockBytes(int fd, bool exclusive, off_t start, off_t length);

} // namespace cardstore::platform
