/*
 * Works on one owned handle, passing most calls to the platform layer. A listener goes through
 * Create, Bind and Listen before Accept, while an accepted connection is built around a handle
 * that is already open.
 */
#include "httpserver/server/tcp_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "platform/net/socket.h"

bool CTcpSocket::Create() {
  handle_ = platform::CreateTcpSocket();
  return handle_.valid();
}

bool CTcpSocket::Bind(int port, const std::string& address) {
  return platform::BindTcp(handle_.get(), address, port);
}

bool CTcpSocket::Listen() { return platform::ListenSocket(handle_.get()); }

platform::UniqueFd CTcpSocket::Accept() {
  return platform::AcceptConnection(handle_.get(), true);
}

void CTcpSocket::InterruptAccept() {
  // Without an open handle there is nothing to wake, and the call does nothing.
  if (handle_.valid()) platform::InterruptAccept(handle_.get());
}

bool CTcpSocket::DelayAcks() {
  // The system's delayed acknowledgement, which accepted connections take
  // over from their listener.
  int quick = 0;
  return ::setsockopt(handle_.get(), IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick) == 0;
}

void CTcpSocket::AckPromptly() {
  int quick = 1;
  ::setsockopt(handle_.get(), IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
}
