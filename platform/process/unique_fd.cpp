#include "platform/process/unique_fd.h"

#include <unistd.h>

namespace platform {

void UniqueFd::Reset(int fd) {
  // close(2) releases the descriptor even when it reports EINTR on Linux, so
  // it is never retried: a retry could close a descriptor another thread got.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

}  // namespace platform
