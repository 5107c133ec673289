// One accepted TCP connection of the server, carrying exactly one HTTP/1.0
// request: it reads the request line, the headers and the body, maps the
// path to a file, answers with the file, an error page or a program's
// output, shuts the socket down and hands its access-log record to the
// server. There is no keep-alive.
//
// The socket is non-blocking (CTcpSocket::Accept makes it so): every wait,
// for the request and for room to send the answer, is a poll with its time
// limit. A connection is used by one thread for its whole life and owns its
// socket, buffers and files; it shares nothing with other connections but
// the server context, whose settings it reads under the settings lock.
// Reading is bounded: the request line and headers may hold 64 KiB and must
// arrive within the request time-out of the connection's start; a body may
// pause for no longer than that time (nor for 60 seconds) and must come at
// the least rate as a whole: a body of N bytes must be in by the request
// time-out and N / MinBodyRate seconds after its head, however its bytes
// are paced; and the whole request must be in by the request time limit.
// A body longer than the program it goes to takes (program_body_limit.h;
// for a multipart form, with kFormMargin for its fields and part headers)
// is refused with 413 before a byte of it is stored. A request not read in
// time, or cut by the server to make room for another connection while it
// was read, is answered "408 Request Timeout". A connection from an
// address that holds as many as it may is answered 503 unread. A request
// that cannot be read as one
// HTTP/1.0 request is refused with a status line before the connection
// closes: a request line past the limit with 414, a head past it with 431,
// a length that is not one plain number, "Transfer-Encoding" (which
// HTTP/1.0 does not speak, so the body's end would be guessed) or a header
// name with a blank before its colon, with 400.
// A stopping server aborts every connection: its socket is closed in both
// directions and a program it runs is signalled (Abort).
#ifndef HTTPSERVER_SERVER_HTTP_CONNECTION_H_
#define HTTPSERVER_SERVER_HTTP_CONNECTION_H_

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "httpserver/server/env_block.h"
#include "httpserver/server/file_stat.h"
#include "httpserver/server/log_entry.h"
#include "httpserver/server/request_body.h"
#include "httpserver/server/server_context.h"
#include "httpserver/server/static_file_cache.h"
#include "httpserver/server/tcp_socket.h"
#include "platform/files/byte_range.h"
#include "platform/files/file_system.h"
#include "platform/process/process.h"
#include "platform/process/unique_fd.h"

class CHttpConnection : public CTcpSocket {
 public:
  static constexpr int kIoTimeoutMs = 60000;
  static constexpr size_t kMaxHeaderBytes = 64 * 1024;
  // Room beside the files of a multipart form for its other fields and its
  // part headers: the program's cap counts only the files' bytes.
  static constexpr uint64_t kFormMargin = 1024 * 1024;
  // How long a refused request's remaining bytes are read and dropped, so
  // that the refusal reaches the client before the socket closes.
  static constexpr int kRefusalLingerMs = 1000;
  // A program's output up to this size is kept in memory and sent with the
  // headers; larger output moves to a temporary file that has no name.
  static constexpr size_t kCgiMemoryLimit = 256 * 1024;
  // A static file up to this size is read and sent with the headers in one
  // send; a larger one follows them with sendfile.
  static constexpr uint64_t kInlineFileLimit = CStaticFileCache::kMaxFileSize;

  enum State {
    kRequestLine = 0,
    kHeaders = 1,
    kBody = 2,
    kComplete = 3,
    kDropped = 4,
    kTimedOut = 5,
    kRefused = 6
  };

  // `file_cache`, when given, is the serving worker's own (not owned).
  CHttpConnection(CServerContext* server, platform::UniqueFd socket,
                  CStaticFileCache* file_cache = nullptr);

  // The connection's whole life; afterwards the caller deletes it.
  void Process();

  // Bytes received; 0 on a time-out (the state is then kTimedOut) or when
  // the peer closed; -1 on error.
  ssize_t Receive(char* buffer, size_t size);
  // The bytes sent; fewer when the peer stalls for the time-out or fails.
  size_t Send(const char* data, size_t length, bool more = false);

  // Response building into the I/O buffer.
  void Write(std::string_view text);
  // Writes "name: value" and CR LF; refuses (false, nothing written) a name
  // or value with a control byte, so no header can split the response.
  bool WriteHeader(std::string_view name, std::string_view value);
  bool WriteHeaderInt(std::string_view name, int64_t number);
  // Status line, "Server", "Date", and for 401 "WWW-Authenticate".
  void WriteStatusHeaders(int code, std::string_view status_text);
  // The code is read from the text before its first blank.
  void WriteStatus(std::string_view status_text);
  // Status headers, the empty line and the error page; no type or length.
  void SendError(std::string_view status_text);
  void WriteContentType(std::string_view path);
  // "200 OK" with type, length and last-write time of the open static file;
  // a kept file brings its type and time text along. With a part of it
  // (`range` kPartial, file_offset_ and file_length_ set to it) "206
  // Partial Content" and its Content-Range; an unsatisfiable range "416
  // Range Not Satisfiable" with the file's length and no body.
  void WriteFileHeaders(const CStaticFileCache::Entry* kept = nullptr,
                        const platform::ByteRange& range = {});

  // The Last-Modified text of the open static file ("" when unknown).
  std::string LastModifiedText(const CStaticFileCache::Entry* kept) const;

  // Fills the peer's dotted address on first use; false when unknown.
  bool GetPeerAddress();
  // False when the static file's last-write time, in whole seconds, is not
  // later than `time`; true otherwise or when the time cannot be read.
  bool IsModifiedSince(time_t time) const;
  // Maps the script name onto a file and decides access; runs right after
  // the request line is parsed.
  void MapPath();

  // Called by the server, holding the lock under which it keeps the
  // connections that wait for their head, on one of those: the waiting
  // receive returns and the request is answered with 408.
  void Cut();
  // Called by the server when it stops, from another thread, holding the
  // lock under which it keeps its live connections: the first call ends
  // the socket in both directions, so every wait on it returns, and sends
  // `signal` to the program the connection runs (and its group); later
  // calls only signal the program. A program started after it is ended at
  // once.
  void Abort(int signal);
  // For the server's choice of whom to cut: when the connection started and
  // how many bytes of its request came since.
  std::chrono::steady_clock::time_point started() const { return started_; }
  uint64_t received_bytes() const { return received_bytes_.load(std::memory_order_relaxed); }
  // The peer's dotted address ("" when unknown), once Process began.
  const std::string& peer_address() const { return peer_address_; }

  State state() const { return state_; }
  // The status text a refused request is answered with.
  const std::string& refusal() const { return refusal_; }
  const std::string& method() const { return method_; }
  const std::string& script_name() const { return script_name_; }
  const std::string& query_string() const { return query_string_; }
  const std::string& path_info() const { return path_info_; }
  const std::string& path_translated() const { return path_translated_; }
  const std::string& mapped_path() const { return mapped_path_; }
  const std::map<std::string, std::string>& headers() const { return headers_; }
  const CRequestBody& body() const { return body_; }
  bool is_cgi() const { return cgi_; }
  bool is_allowed() const { return allowed_; }
  bool is_found() const { return found_; }

 private:
  void ReadRequest();
  void Refuse(const char* status_text);
  // How long the next receive may wait: the head's deadline, or for a body
  // its pause limit and its rate.
  std::chrono::milliseconds ReceiveWait() const;
  // Registers the running program, so that Abort reaches it; false (the
  // program then ends) when the connection was aborted already.
  bool TrackChild(platform::ChildProcess* child);
  // Takes the connection off the server's list of reading connections.
  void EndReading();
  // Answers 503 to a connection its address may not have, unread.
  void RefuseUnread();
  // The largest body the mapped target takes.
  uint64_t BodyLimit() const;
  // Takes complete lines from the chunk; returns the bytes consumed.
  size_t TakeLines(const char* data, size_t size);
  void ParseLine(const std::string& line);
  void ParseRequestLine(const std::string& line);
  void ParseHeaderLine(const std::string& line);
  void BeginBody();
  // An HTTP/1.1 client that asked "Expect: 100-continue" holds its body
  // back until told to go on (curl for a second); it is told at once.
  bool ExpectsContinue() const;
  void AppendBody(const char* data, size_t size);
  void Respond();
  void RespondStatic();
  // The mapped file's entry when the worker keeps it open (after opening and
  // keeping it, when the cache admits it); otherwise null, with the file in
  // `file_` when it opened. Either way `file_status_` describes it.
  CStaticFileCache::Entry* OpenStaticFile();
  // Appends the static file's bytes to the I/O buffer.
  void ReadFileInline(int fd);
  // Takes the mapping over; runs with the settings lock held.
  void ApplyMapping(const CServerSettings& settings);
  // Runs the mapped program and builds its response from its output.
  void RespondCgi();
  // Runs the child and collects its output; true when it started and
  // ended within the time limit and its output was kept whole.
  bool RunCgi();
  // Writes the body to the child's input and reads its output while it
  // runs, until it ends; false when the deadline passed first or the output
  // could not be kept.
  bool ExchangeWithChild(platform::ChildProcess* child, platform::UniqueFd input,
                         platform::UniqueFd output, platform::Deadline deadline);
  enum class OutputRead { kMore, kEnd, kFailed };
  // Reads what the output pipe holds now into memory, or into the open file
  // once the output passed kCgiMemoryLimit.
  OutputRead ReadCgiOutput(int fd);
  ssize_t ReadCgiOutputAt(uint64_t offset, char* buffer, size_t size) const;
  CEnvBlock MakeCgiEnvironment();
  // Turns the header block of the output into the response headers; the
  // body follows from `*body_start`.
  void ParseCgiHeaders(uint64_t* body_start);
  void SendResponse();
  void Finish();
  const std::string* FindHeader(const std::string& lower_name) const;

  CServerContext* server_;  // not owned
  CStaticFileCache* file_cache_;  // not owned; null without one
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point head_deadline_;
  std::chrono::milliseconds request_timeout_{0};
  std::chrono::steady_clock::time_point request_deadline_;
  int min_body_rate_ = 0;
  std::atomic<uint64_t> received_bytes_{0};
  std::atomic<bool> cut_{false};
  std::atomic<bool> aborted_{false};
  std::mutex child_mutex_;  // child_ and the signals sent to it
  platform::ChildProcess* child_ = nullptr;
  std::chrono::steady_clock::time_point body_started_;
  std::string refusal_;
  int content_length_headers_ = 0;
  bool has_transfer_encoding_ = false;
  bool blank_before_colon_ = false;
  std::string io_buffer_;   // the response headers or error page
  State state_ = kRequestLine;
  std::string line_;
  size_t header_bytes_ = 0;
  bool acking_promptly_ = false;
  std::string peer_address_;
  bool has_peer_address_ = false;

  std::string method_;
  std::string protocol_;
  std::string script_name_;
  std::string query_string_;
  std::string path_info_;
  std::string path_translated_;
  std::map<std::string, std::string> headers_;  // lower-cased names; the last value wins
  bool query_present_ = false;
  bool cgi_ = false;
  bool allowed_ = true;
  bool found_ = false;
  bool log_on_ = false;
  int port_ = 0;

  CRequestBody body_;
  uint64_t content_length_ = 0;
  platform::UniqueFd file_;  // the static file or large program output to send
  uint64_t file_offset_ = 0;
  uint64_t file_length_ = 0;
  CFileStat file_status_;  // of the static file, read once
  std::string mapped_path_;
  CFileStat mapped_status_;  // of the mapped file, when the mapping found it
  std::string cgi_output_;  // a program's output while it is small
  uint64_t cgi_output_size_ = 0;
  std::unique_ptr<CLogEntry> log_entry_;
};

#endif  // HTTPSERVER_SERVER_HTTP_CONNECTION_H_
