// One access-log record, filled by a connection and written by the server.
// Whoever holds the unique pointer owns it: the connection until it hands
// the record to the server's log queue, the server afterwards.
#ifndef HTTPSERVER_SERVER_LOG_ENTRY_H_
#define HTTPSERVER_SERVER_LOG_ENTRY_H_

#include <cstdint>
#include <ctime>
#include <string>

struct CLogEntry {
  std::string remote_host;   // host name of the peer, else its dotted address
  time_t request_time = 0;   // when the request line was parsed
  std::string request_line;  // the whole line as received
  int status = 0;            // 0 until a status line is written
  int64_t bytes = 0;         // body bytes of the response
};

#endif  // HTTPSERVER_SERVER_LOG_ENTRY_H_
