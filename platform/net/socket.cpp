/*
 * Wraps the Linux socket calls for servers and clients, telling a failure by the return value and
 * mostly by errno. Timed waits share one pattern: when a call cannot finish at once, poll sleeps
 * for the time left until a deadline. The deadline is taken from the steady clock, so neither
 * signals nor changes of the system time stretch the wait. Time left is rounded up to whole
 * milliseconds, as rounding down would turn the last fraction into a busy loop of zero waits.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

UniqueFd CreateTcpSocket() {
  return UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

bool IsIpv4Address(const std::string& text) {
  in_addr address{};
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool BindTcp(int fd, const std::string& address, int port) {
  // Checked before the cast to 16 bits, which would turn 65536 into 0. Port 0 itself passes: the
  // kernel then picks a free port, and GetLocalPort tells which.
  if (port < 0 || port > 65535) return false;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (address.empty()) {
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
    // inet_pton returns 0 for malformed text without setting errno, so the reason is set here.
    errno = EINVAL;
    return false;
  }
  return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool ListenSocket(int fd) { return ::listen(fd, SOMAXCONN) == 0; }

bool DeferAcceptUntilData(int listen_fd, int seconds) {
  return ::setsockopt(listen_fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) == 0;
}

UniqueFd AcceptConnection(int listen_fd, bool non_blocking) {
  return UniqueFd(
      ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | (non_blocking ? SOCK_NONBLOCK : 0)));
}

// A shutdown rather than a close: closing would not reliably wake the blocked thread, and the
// freed number could be reused while that thread still works with it.
void InterruptAccept(int listen_fd) { ::shutdown(listen_fd, SHUT_RDWR); }

int GetLocalPort(int fd) {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return 0;
  if (sa.sin_family != AF_INET) return 0;
  return ntohs(sa.sin_port);
}

bool SetSendTimeout(int fd, int milliseconds) {
  timeval tv{};
  // 1500 ms becomes 1 s and 500000 us. Zero turns the limit off, as the kernel reads a zero
  // SO_SNDTIMEO as no time-out.
  tv.tv_sec = milliseconds / 1000;
  tv.tv_usec = (milliseconds % 1000) * 1000;
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

ssize_t ReceiveWithin(int fd, void* buffer, size_t size, int64_t timeout_ms, bool* timed_out) {
  *timed_out = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Most requests are already there when a worker first looks.
    ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                             std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      *timed_out = true;
      return 0;
    }
    pollfd item{fd, POLLIN, 0};
    // poll takes an int, so one wait is capped at 2^30 ms, about 12 days; a longer time-out goes
    // round the loop and waits again.
    int wait = static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
    if (::poll(&item, 1, wait) < 0 && errno != EINTR) return -1;
  }
}

void StopReceiving(int fd) { ::shutdown(fd, SHUT_RD); }

namespace {

// After a send that found the buffer full: true when the socket can take
// more within `wait_ms`, however often a signal interrupts the wait.
bool WaitWritable(int fd, int wait_ms) {
  // Reads the errno of the send that just failed, so a caller must make no other call in between.
  // Any reason but a full buffer returns false at once.
  if (wait_ms <= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                             std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd item{fd, POLLOUT, 0};
    int n = ::poll(&item, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

}  // namespace

size_t SendAll(int fd, const void* data, size_t size, bool more, int wait_ms) {
  const char* p = static_cast<const char*>(data);
  size_t sent = 0;
  int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
  while (sent < size) {
    ssize_t n = ::send(fd, p + sent, size - sent, flags);
    if (n < 0 && errno == EINTR) continue;
    // Each stall gets a fresh `wait_ms`, as the limit is on lack of progress and not on the whole
    // transfer: with 5000, a peer that makes room every 4 s can go on for minutes.
    if (n < 0 && WaitWritable(fd, wait_ms)) continue;
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  return sent;
}

uint64_t SendFile(int socket_fd, int file_fd, uint64_t offset, uint64_t count, int wait_ms) {
  off_t position = static_cast<off_t>(offset);
  uint64_t sent = 0;
  while (sent < count) {
    // Linux moves at most about 2 GiB per call.
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(count - sent, 1u << 30));
    // sendfile advances `position` itself and leaves the descriptor's own file offset alone, so a
    // retry resumes at the right byte. A count of 3 GiB takes at least three calls of 1 GiB.
    ssize_t n = ::sendfile(socket_fd, file_fd, &position, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && WaitWritable(socket_fd, wait_ms)) continue;
    if (n <= 0) break;
    sent += static_cast<uint64_t>(n);
  }
  return sent;
}

void ShutdownSocket(int fd) {
  ::shutdown(fd, SHUT_WR);
  // Up to 64 reads of 4096 bytes drop at most 256 KiB, and none of them waits for more.
  char buffer[4096];
  // Bounded: a peer that keeps sending is cut off rather than served forever.
  for (int i = 0; i < 64; ++i) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
  }
}

void ShutdownSocketLingering(int fd, int wait_ms, size_t max_bytes) {
  ::shutdown(fd, SHUT_WR);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  char buffer[4096];
  size_t drained = 0;
  // The limit is checked between reads, so the last one may pass it by up to 4095 bytes. While
  // data keeps coming the clock is not read, and `max_bytes` alone ends the loop.
  while (drained < max_bytes) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      drained += static_cast<size_t>(n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                             std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd item{fd, POLLIN, 0};
    if (::poll(&item, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
  }
}

void AbortSocket(int fd) { ::shutdown(fd, SHUT_RDWR); }

namespace {

// Waits until `fd` is ready for `events`, at most `timeout_ms` however often
// a signal interrupts the wait: 1 ready, 0 the wait ran out, -1 error.
int WaitForSocket(int fd, short events, int64_t timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                             std::chrono::steady_clock::now());
    pollfd item{fd, events, 0};
    // The lower bound matters: a negative time would make poll wait without end. At 0 it still
    // looks once, so a socket that is ready counts even when the time is up.
    int wait = static_cast<int>(std::clamp<int64_t>(left.count(), 0, 1 << 30));
    int n = ::poll(&item, 1, wait);
    if (n > 0) return 1;
    if (n == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

// One non-blocking connect to one address, bounded by the wait.
UniqueFd ConnectAddress(const sockaddr* address, socklen_t length, int64_t timeout_ms) {
  UniqueFd fd(::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return fd;
  if (::connect(fd.get(), address, length) == 0) return fd;
  // errno tells the caller why: the refusal, the time-out, the route.
  auto failed = [&fd](int error) {
    // `error` was copied on the call, because closing the socket may overwrite errno.
    fd.Reset();
    errno = error;
    return UniqueFd();
  };
  // An interrupted connect carries on by itself like one in progress, so it is waited for and not
  // called again.
  if (errno != EINPROGRESS && errno != EINTR) return failed(errno);
  const int ready = WaitForSocket(fd.get(), POLLOUT, timeout_ms);
  if (ready == 0) return failed(ETIMEDOUT);
  if (ready != 1) return failed(errno);
  int error = 0;
  socklen_t size = sizeof error;
  // Writable means only that the attempt ended. SO_ERROR holds how: 0 when connected, or for
  // instance ECONNREFUSED.
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return failed(errno);
  if (error != 0) return failed(error);
  return fd;
}

}  // namespace

UniqueFd ConnectTcpClient(const std::string& host, int port, int64_t timeout_ms,
                          ConnectFailure* failure) {
  *failure = ConnectFailure::kNoAddress;
  if (host.empty()) return UniqueFd();
  sockaddr_in dotted{};
  if (::inet_pton(AF_INET, host.c_str(), &dotted.sin_addr) == 1) {
    *failure = ConnectFailure::kNotConnected;
    if (port <= 0 || port > 65535) return UniqueFd();
    dotted.sin_family = AF_INET;
    dotted.sin_port = htons(static_cast<uint16_t>(port));
    UniqueFd fd = ConnectAddress(reinterpret_cast<sockaddr*>(&dotted), sizeof dotted, timeout_ms);
    if (fd.valid()) *failure = ConnectFailure::kNone;
    return fd;
  }
  // A text with a NUL inside would be looked up as its part before the NUL.
  if (host.find('\0') != std::string::npos) return UniqueFd();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type, or getaddrinfo could list an address once per type and a failing one would be
  // tried several times.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) {
    return UniqueFd();
  }
  *failure = ConnectFailure::kNotConnected;
  UniqueFd fd;
  if (port > 0 && port <= 65535) {
    // `timeout_ms` holds for one address: three silent ones at 5000 ms take 15 s, on top of the
    // lookup, which has no limit here.
    for (addrinfo* a = result; a != nullptr && !fd.valid(); a = a->ai_next) {
      if (a->ai_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_port = htons(static_cast<uint16_t>(port));
      } else if (a->ai_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_port = htons(static_cast<uint16_t>(port));
      } else {
        continue;
      }
      fd = ConnectAddress(a->ai_addr, a->ai_addrlen, timeout_ms);
    }
  }
  ::freeaddrinfo(result);
  if (fd.valid()) *failure = ConnectFailure::kNone;
  return fd;
}

bool SendWithin(int fd, const void* data, size_t size, int64_t timeout_ms) {
  const char* p = static_cast<const char*>(data);
  size_t sent = 0;
  while (sent < size) {
    // MSG_DONTWAIT keeps a blocking socket from sleeping inside send, where `timeout_ms` would not
    // apply.
    ssize_t n = ::send(fd, p + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    const int ready = WaitForSocket(fd, POLLOUT, timeout_ms);
    // poll sets no errno when its time runs out, so the old EAGAIN would be left as the reason.
    if (ready == 0) errno = ETIMEDOUT;
    if (ready != 1) return false;
  }
  return true;
}

bool CloseDescriptor(UniqueFd& fd) {
  // Linux releases the number even when close reports an error, so it is
  // never closed a second time.
  return ::close(fd.Release()) == 0;
}

bool GetPeerAddress(int fd, std::string* address) {
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return false;
  if (sa.sin_family != AF_INET) return false;
  char text[INET_ADDRSTRLEN];
  if (::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text) == nullptr) return false;
  *address = text;
  return true;
}

std::string LookupHostName(const std::string& address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return {};
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes an address without a name fail; otherwise the dotted text would come back as
  // if it were a host name.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0) {
    return {};
  }
  return host;
}

std::string GetHostName() {
  char name[256] = {};
  // The last byte stays out of reach and zero, as a name that was cut short may come without its
  // terminator.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string GetLocalHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* result = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr) return name;
  // AI_CANONNAME fills in the first entry only; the text is copied because freeaddrinfo releases
  // it.
  std::string canonical =
      result->ai_canonname != nullptr ? result->ai_canonname : std::string(name);
  ::freeaddrinfo(result);
  return canonical;
}

std::vector<std::string> GetLocalHostAddresses() {
  std::vector<std::string> addresses;
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return addresses;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &result) != 0) return addresses;
  for (const addrinfo* each = result; each != nullptr; each = each->ai_next) {
    if (each->ai_family != AF_INET || each->ai_addr == nullptr) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(each->ai_addr);
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
    // Two entries can carry the same address, for instance when the hosts file lists it twice; a
    // linear search keeps the order.
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
      addresses.emplace_back(text);
    }
  }
  ::freeaddrinfo(result);
  return addresses;
}

}  // namespace platform
