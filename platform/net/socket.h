// IPv4 TCP sockets as the servers use them: listening, accepting, bounded
// waits for receiving and sending, file transfer without copies, peer
// addresses and host names.
//
// Every socket is close-on-exec and every send suppresses SIGPIPE, so a
// child process inherits no socket and a vanished peer is a plain error.
#ifndef PLATFORM_NET_SOCKET_H_
#define PLATFORM_NET_SOCKET_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/process/unique_fd.h"

namespace platform {

// Whether the text is a dotted IPv4 address ("192.0.2.10").
bool IsIpv4Address(const std::string& text);

UniqueFd CreateTcpSocket();
// Binds to a dotted IPv4 address, or to every local address when `address`
// is empty. A port still in TIME_WAIT can be bound again; one with a live
// listener cannot.
bool BindTcp(int fd, const std::string& address, int port);
bool ListenSocket(int fd);
// Lets an accept on the listening socket return a connection only once its
// first bytes arrived (or, for a client that sends nothing, about `seconds`
// after it connected), so that a thread woken by a new connection finds its
// request there instead of waiting for it once more.
bool DeferAcceptUntilData(int listen_fd, int seconds);
// A new connection, close-on-exec (and non-blocking when asked, so that its
// sends wait in poll with a time limit instead of needing a socket option);
// invalid with errno set on failure.
UniqueFd AcceptConnection(int listen_fd, bool non_blocking = false);
// Wakes a thread blocked in AcceptConnection on this socket; its accept then
// fails with EINVAL and the socket can be closed safely once it returned.
void InterruptAccept(int listen_fd);
// The port a socket is bound to; 0 when unknown.
int GetLocalPort(int fd);

// After this, a send that makes no progress for `milliseconds` gives up.
bool SetSendTimeout(int fd, int milliseconds);
// Bytes received, waiting at most `timeout_ms` for the first of them; 0
// when the peer closed, receiving was stopped or the wait ran out (then
// `*timed_out` is set); -1 on error. Data already waiting costs no wait.
ssize_t ReceiveWithin(int fd, void* buffer, size_t size, int64_t timeout_ms, bool* timed_out);
// Ends the receiving direction from any thread: a receive waiting on the
// socket returns at once as if the peer had closed. Sending still works.
void StopReceiving(int fd);
// Sends until everything is gone, the wait times out or an error occurs;
// returns the bytes sent. `more` tells the system that more data follows at
// once, so headers and a file body share packets. On a non-blocking socket
// a full send buffer is waited for, at most `wait_ms` without progress
// (0: not at all).
size_t SendAll(int fd, const void* data, size_t size, bool more = false, int wait_ms = 0);
// Sends `count` bytes of `file` from `offset` without copying them through
// user space; returns the bytes sent (fewer when the file is shorter, the
// wait timed out or an error occurred). Waits as SendAll does.
uint64_t SendFile(int socket_fd, int file_fd, uint64_t offset, uint64_t count, int wait_ms = 0);
// Ends the sending direction and drains what the peer sent and nobody read,
// so that closing the socket afterwards ends the receiving direction too
// with a normal end of stream rather than a reset that could destroy the
// response before the peer read it.
void ShutdownSocket(int fd);
// As ShutdownSocket, but for a peer that may still be sending a request
// that was refused before its end: what it sends is read and dropped until
// it closes, `wait_ms` pass or `max_bytes` came, so that the refusal
// reaches it before the socket closes.
void ShutdownSocketLingering(int fd, int wait_ms, size_t max_bytes);
// Ends both directions from any thread: a receive or a send waiting on the
// socket returns at once, and every later one fails.
void AbortSocket(int fd);

// Client connections (the mail clients). Why one could not be made:
enum class ConnectFailure {
  kNone,
  // No host was given, or the name does not resolve to any address.
  kNoAddress,
  // No address accepted the connection within the wait, or no socket could
  // be made.
  kNotConnected,
};
// A TCP connection to `host` and `port`. A dotted IPv4 address is used as it
// stands; any other host is looked up with getaddrinfo and each of its
// addresses, IPv6 and IPv4, is tried in turn until one connects, each attempt
// waiting at most `timeout_ms`. The socket is close-on-exec and stays
// non-blocking: use ReceiveWithin and SendWithin on it. Invalid with
// `*failure` set when no connection was made, and then, for kNotConnected,
// errno the last attempt's reason (ETIMEDOUT when its wait ran out).
UniqueFd ConnectTcpClient(const std::string& host, int port, int64_t timeout_ms,
                          ConnectFailure* failure);
// Sends all `size` bytes over a non-blocking socket, waiting at most
// `timeout_ms` each time the socket takes nothing. False on an error or when
// a wait ran out; what was sent by then is gone.
bool SendWithin(int fd, const void* data, size_t size, int64_t timeout_ms);
// Closes the descriptor (it is released whatever the result); false when the
// system reported an error on closing.
bool CloseDescriptor(UniqueFd& fd);

// The peer's dotted IPv4 address; false when the socket has no IPv4 peer.
bool GetPeerAddress(int fd, std::string* address);
// The host name of a dotted address by reverse lookup; empty when none.
std::string LookupHostName(const std::string& address);
// This machine's host name as gethostname gives it; empty when it has none.
std::string GetHostName();
// This machine's canonical host name; empty when it has none.
std::string GetLocalHostName();
// The dotted IPv4 addresses this machine's own host name resolves to, in the
// resolver's order without repeats; empty when the name does not resolve.
std::vector<std::string> GetLocalHostAddresses();

}  // namespace platform

#endif  // PLATFORM_NET_SOCKET_H_
