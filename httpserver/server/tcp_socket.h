// A TCP socket handle of the server: the listener and, as the base of every
// connection, each accepted socket. The handle is closed when the object
// goes away.
#ifndef HTTPSERVER_SERVER_TCP_SOCKET_H_
#define HTTPSERVER_SERVER_TCP_SOCKET_H_

#include <string>

#include "platform/process/unique_fd.h"

class CTcpSocket {
 public:
  CTcpSocket() = default;
  explicit CTcpSocket(platform::UniqueFd handle) : handle_(std::move(handle)) {}
  virtual ~CTcpSocket() = default;
  CTcpSocket(const CTcpSocket&) = delete;
  CTcpSocket& operator=(const CTcpSocket&) = delete;

  bool Create();
  // An empty address binds every local address.
  bool Bind(int port, const std::string& address = {});
  bool Listen();
  // A non-blocking connection; invalid when the accept failed (errno tells
  // why).
  platform::UniqueFd Accept();
  // Wakes a thread blocked in Accept; call before Close from another thread.
  void InterruptAccept();
  // On a listener: the connections it accepts hold back the acknowledgement
  // of what they receive for a moment, so that it rides on their answer
  // instead of costing a segment of its own.
  bool DelayAcks();
  // On a connection: acknowledges what arrived, and from now on every
  // segment at once, for a request that comes in pieces (a sender that
  // waits for each acknowledgement would otherwise wait each time).
  void AckPromptly();
  void Close() { handle_.Reset(); }

  int handle() const { return handle_.get(); }
  bool is_open() const { return handle_.valid(); }

 private:
  platform::UniqueFd handle_;
};

#endif  // HTTPSERVER_SERVER_TCP_SOCKET_H_
