// What a connection uses of the server that accepted it: the settings with
// the lock that keeps a reload from replacing them mid-mapping, the host
// name, the access-log queue, the time limit of CGI programs, the list
// of connections waiting for their request head and the list of all
// connections, which a stop aborts.
//
// The server implements it; tests implement it with settings of their own,
// so that a connection can be driven without a running server.
#ifndef HTTPSERVER_SERVER_SERVER_CONTEXT_H_
#define HTTPSERVER_SERVER_SERVER_CONTEXT_H_

#include <memory>
#include <shared_mutex>
#include <string>

#include "httpserver/server/log_entry.h"

class CHttpConnection;
class CServerSettings;

class CServerContext {
 public:
  virtual ~CServerContext() = default;

  // Read the settings only while holding SettingsLock() shared; a reload
  // replaces them while holding it exclusively.
  virtual const CServerSettings& Settings() const = 0;
  virtual std::shared_mutex& SettingsLock() const = 0;
  // This machine's name, the realm of "WWW-Authenticate".
  virtual const std::string& HostName() const = 0;
  // Takes the record over; a null record writes out what is queued.
  virtual void WriteLog(std::unique_ptr<CLogEntry> entry) = 0;
  // How long a CGI program may run before its request fails.
  virtual int CgiTimeoutMs() const { return 600000; }
  // Where a CGI program's standard error goes (the server's own log of
  // them); -1: with its output, as a context without a log directory has.
  virtual int CgiErrorFd() const { return -1; }
  // A connection calls these when it starts and when it stops waiting for
  // its request line and headers; in between the server may cut it
  // (CHttpConnection::Cut) to make room for a new connection.
  virtual void HeadWaitBegins(CHttpConnection*) {}
  virtual void HeadWaitEnds(CHttpConnection*) {}
  // A connection calls these at the start and the end of its life; in
  // between the server may abort it (CHttpConnection::Abort) when it stops.
  // False when the server is stopping already: the connection ends at once.
  virtual bool ConnectionBegins(CHttpConnection*) { return true; }
  virtual void ConnectionEnds(CHttpConnection*) {}
};

#endif  // HTTPSERVER_SERVER_SERVER_CONTEXT_H_
