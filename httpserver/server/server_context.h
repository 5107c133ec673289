// What a connection uses of the server that accepted it: the settings with
// the lock that keeps a reload from replacing them mid-mapping, the host
// name, the access-log queue, the time limit of CGI programs, the list
// of connections still reading their request (head or body), which the
// server may cut to make room, and the list of all connections, which a
// stop aborts and which counts the connections of each client address.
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
  // The name of a client address for the access log ("" for none).
  virtual std::string HostNameOf(const std::string& address);
  // How long a CGI program may run before its request fails.
  virtual int CgiTimeoutMs() const { return 600000; }
  // Where a CGI program's standard error goes (the server's own log of
  // them); -1: with its output, as a context without a log directory has.
  virtual int CgiErrorFd() const { return -1; }
  // A connection calls these when it starts and when it stops reading its
  // request (the head and the body); in between the server may cut it
  // (CHttpConnection::Cut) to make room for a new connection.
  virtual void ReadingBegins(CHttpConnection*) {}
  virtual void ReadingEnds(CHttpConnection*) {}
  // A connection calls these at the start and the end of its life, the
  // first once its peer address is known; in between the server may abort
  // it (CHttpConnection::Abort) when it stops. ConnectionEnds follows only
  // a kServe.
  enum class Admission {
    kServe,
    kStopping,  // the connection ends at once, unanswered
    kTooMany,   // its address holds as many connections as it may: 503
  };
  virtual Admission ConnectionBegins(CHttpConnection*) { return Admission::kServe; }
  virtual void ConnectionEnds(CHttpConnection*) {}
};

#endif  // HTTPSERVER_SERVER_SERVER_CONTEXT_H_
