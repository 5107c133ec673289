// Whole-file locks of the sharing modes of platform::File (`flock`: shared
// keeps writers out, exclusive keeps everybody out), taken at once or with
// a wait.
//
// A wait blocks in the kernel, so it ends the moment the holders let go,
// and is cut at its deadline by a timer of the waiting thread. Waits are
// fair to writers: every waiter first takes the file's queue lock (an
// open-file-description lock on its first byte, through a second
// description of the same file opened for writing) and keeps it while it
// waits for the file, so that readers who come after a waiting writer line
// up behind it instead of overtaking it with overlapping shared locks. A
// file this process may not open for writing has no queue; its waiters
// still block and wake at once.
#ifndef PLATFORM_FILES_FILE_LOCK_H_
#define PLATFORM_FILES_FILE_LOCK_H_

#include <cstdint>

namespace platform {

// Locks the open file `fd`: 0 once locked, EWOULDBLOCK when other holders
// kept it for longer than `wait_ms` (at once when 0), else the errno of the
// failure.
int LockWholeFile(int fd, bool exclusive, int32_t wait_ms);

}  // namespace platform

#endif  // PLATFORM_FILES_FILE_LOCK_H_
