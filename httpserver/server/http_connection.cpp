#include "httpserver/server/http_connection.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "httpserver/server/content_types.h"
#include "httpserver/server/http_date.h"
#include "httpserver/server/http_text.h"
#include "httpserver/server/path_mapping.h"
#include "httpserver/server/program_body_limit.h"
#include "httpserver/settings/product_text.h"
#include "httpserver/settings/server_settings.h"
#include "platform/files/file_system.h"
#include "platform/net/socket.h"

namespace {

constexpr const char* kServerName = kServerSoftware;
constexpr size_t kReceiveChunk = 16 * 1024;
// Longer than any body a disk can hold, short enough never to overflow.
constexpr uint64_t kMaxContentLength = uint64_t{1} << 62;

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string TrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  return std::string(text.substr(start));
}

bool HasControlByte(std::string_view text, bool allow_tab) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u == '\t' && allow_tab) continue;
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// Only decimal digits: a value like "12abc" or "-1" is no length at all.
bool ParseContentLength(std::string_view text, uint64_t* length) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Checked before the step, which could otherwise wrap past 2^64.
    if (value > kMaxContentLength / 10) return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *length = value;
  return true;
}

}  // namespace

CHttpConnection::CHttpConnection(CServerContext* server, platform::UniqueFd socket,
                                 CStaticFileCache* file_cache)
    : CTcpSocket(std::move(socket)),
      server_(server),
      file_cache_(file_cache),
      started_(std::chrono::steady_clock::now()) {
  io_buffer_.reserve(1024);
}

void CHttpConnection::Process() {
  GetPeerAddress();
  switch (server_->ConnectionBegins(this)) {
    case CServerContext::Admission::kServe:
      break;
    case CServerContext::Admission::kStopping:
      // The server stops: nothing is read or answered.
      platform::AbortSocket(handle());
      return;
    case CServerContext::Admission::kTooMany:
      RefuseUnread();
      return;
  }
  int time_limit = 0;
  {
    std::shared_lock lock(server_->SettingsLock());
    request_timeout_ = std::chrono::seconds(server_->Settings().request_timeout());
    min_body_rate_ = server_->Settings().min_body_rate();
    time_limit = server_->Settings().request_time_limit();
  }
  head_deadline_ = started_ + request_timeout_;
  request_deadline_ = started_ + std::chrono::seconds(time_limit);
  ReadRequest();
  if (aborted_.load()) {
    // Nothing more can reach the client.
  } else if (state_ == kComplete) {
    Respond();
    SendResponse();
  } else if (state_ == kTimedOut) {
    // Nothing was sent yet, so the client can still be told why it ends.
    SendError("408 Request Timeout");
    SendResponse();
  } else if (state_ == kRefused) {
    SendError(refusal_);
    SendResponse();
    platform::ShutdownSocketLingering(handle(), kRefusalLingerMs, kMaxHeaderBytes);
  }
  Finish();
  server_->ConnectionEnds(this);
}

std::string CServerContext::HostNameOf(const std::string& address) {
  return platform::LookupHostName(address);
}

void CHttpConnection::RefuseUnread() {
  // Neither read nor lingered over, so that refusing costs the thread no
  // more than a send: what the client sent meanwhile may make the system
  // reset the connection instead.
  SendError("503 Service Unavailable");
  Send(io_buffer_.data(), io_buffer_.size());
  platform::ShutdownSocket(handle());
}

void CHttpConnection::Cut() {
  cut_.store(true);
  platform::StopReceiving(handle());
}

void CHttpConnection::Abort(int signal) {
  if (!aborted_.exchange(true)) platform::AbortSocket(handle());
  std::lock_guard lock(child_mutex_);
  if (child_ != nullptr) child_->Signal(signal);
}

bool CHttpConnection::TrackChild(platform::ChildProcess* child) {
  std::lock_guard lock(child_mutex_);
  child_ = child;
  if (child != nullptr && aborted_.load()) {
    child->Signal(SIGKILL);
    return false;
  }
  return true;
}

std::chrono::milliseconds CHttpConnection::ReceiveWait() const {
  using std::chrono::milliseconds;
  auto now = std::chrono::steady_clock::now();
  milliseconds wait(kIoTimeoutMs);
  wait = std::min(wait, std::chrono::ceil<milliseconds>(request_deadline_ - now));
  if (state_ <= kHeaders) {
    wait = std::min(wait, std::chrono::ceil<milliseconds>(head_deadline_ - now));
  } else {
    // No pause longer than the time-out, and the whole body in by the time
    // its length earns at the least rate: a deadline fixed when the head
    // ended, which no pacing of the bytes moves.
    wait = std::min(wait, std::chrono::duration_cast<milliseconds>(request_timeout_));
    if (min_body_rate_ > 0) {
      auto body_deadline = body_started_ + request_timeout_ +
                           milliseconds(static_cast<int64_t>(content_length_ * 1000 /
                                                             static_cast<uint64_t>(min_body_rate_)));
      wait = std::min(wait, std::chrono::ceil<milliseconds>(body_deadline - now));
    }
  }
  return std::max(wait, milliseconds(0));
}

ssize_t CHttpConnection::Receive(char* buffer, size_t size) {
  bool timed_out = false;
  ssize_t received =
      platform::ReceiveWithin(handle(), buffer, size, ReceiveWait().count(), &timed_out);
  if (received > 0) received_bytes_.fetch_add(static_cast<uint64_t>(received), std::memory_order_relaxed);
  if (aborted_.load()) return 0;
  // A socket whose receiving was shut down still takes what the client goes
  // on sending: a cut connection ends whatever came.
  if (cut_.load()) {
    state_ = kTimedOut;
    return 0;
  }
  if (timed_out) state_ = kTimedOut;
  return received;
}

size_t CHttpConnection::Send(const char* data, size_t length, bool more) {
  return platform::SendAll(handle(), data, length, more, kIoTimeoutMs);
}

void CHttpConnection::ReadRequest() {
  char buffer[kReceiveChunk];
  server_->ReadingBegins(this);
  while (state_ < kComplete) {
    ssize_t received = Receive(buffer, sizeof buffer);
    if (received <= 0) break;  // time-out, closed or failed
    size_t size = static_cast<size_t>(received);
    size_t used = 0;
    if (state_ <= kHeaders) {
      used = TakeLines(buffer, size);
      if (state_ == kBody) {
        BeginBody();
        // Not once the body began to come: the client no longer waits.
        if (state_ == kBody && used == size && ExpectsContinue()) {
          static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
          Send(kContinue, sizeof kContinue - 1, false);
        }
      }
    }
    if (state_ == kBody) AppendBody(buffer + used, size - used);
    if (state_ < kComplete && !acking_promptly_) {
      // The rest of the request may wait for the acknowledgement of this.
      AckPromptly();
      acking_promptly_ = true;
    }
  }
  EndReading();
}

void CHttpConnection::EndReading() {
  server_->ReadingEnds(this);
  // Cut while its request was still coming in: the server made room for a
  // new connection on the understanding that this one ends now.
  if (cut_.load() && state_ != kDropped && state_ != kRefused) state_ = kTimedOut;
}

void CHttpConnection::Refuse(const char* status_text) {
  refusal_ = status_text;
  state_ = kRefused;
}

size_t CHttpConnection::TakeLines(const char* data, size_t size) {
  size_t position = 0;
  while (position < size && state_ <= kHeaders) {
    const void* found = std::memchr(data + position, '\n', size - position);
    size_t end = found != nullptr ? static_cast<const char*>(found) - data : size;
    size_t taken = end - position + (found != nullptr ? 1 : 0);
    header_bytes_ += taken;
    if (header_bytes_ > kMaxHeaderBytes) {
      Refuse(state_ == kRequestLine ? "414 Request-URI Too Long"
                                    : "431 Request Header Fields Too Large");
      return position;
    }
    line_.append(data + position, end - position);
    position += taken;
    if (found == nullptr) break;
    while (!line_.empty() && IsLineBlank(line_.back())) line_.pop_back();
    if (line_.empty()) {
      state_ = kBody;
    } else {
      ParseLine(line_);
    }
    line_.clear();
  }
  return position;
}

void CHttpConnection::ParseLine(const std::string& line) {
  if (state_ == kRequestLine) {
    ParseRequestLine(line);
  } else {
    ParseHeaderLine(line);
  }
}

void CHttpConnection::ParseRequestLine(const std::string& line) {
  state_ = kHeaders;
  bool decoded = true;
  size_t blank = line.find(' ');
  if (blank != std::string::npos) {
    method_ = line.substr(0, blank);
    std::string rest = TrimLeft(std::string_view(line).substr(blank + 1));
    std::string target;
    size_t next = rest.find(' ');
    if (next != std::string::npos) {
      target = rest.substr(0, next);
      protocol_ = TrimLeft(std::string_view(rest).substr(next + 1));
    } else {
      target = rest;
    }
    size_t question = target.find('?');
    if (question != std::string::npos) {
      query_present_ = true;
      query_string_ = target.substr(question + 1);
      target.erase(question);
    }
    // A path whose escapes are malformed means something else to every
    // program that decodes it again: refused rather than guessed at.
    decoded = DecodePercentEscapes(&script_name_, target, false);
    if (!decoded) allowed_ = false;
  }
  {
    // One look at the settings for the request: the log switch, the port
    // and the mapping.
    std::shared_lock lock(server_->SettingsLock());
    log_on_ = server_->Settings().log();
    port_ = server_->Settings().port();
    if (decoded) ApplyMapping(server_->Settings());
  }
  if (log_on_) {
    log_entry_ = std::make_unique<CLogEntry>();
    log_entry_->request_time = ::time(nullptr);
    log_entry_->request_line = line;
    GetPeerAddress();
  }
}

void CHttpConnection::ParseHeaderLine(const std::string& line) {
  size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string name = AsciiLower(std::string_view(line).substr(0, colon));
  // Two lengths, or a length beside a transfer coding, mean two different
  // bodies to two readers of the request: none of them is guessed at. A
  // blank before the colon hides a name from one reader and not another.
  if (!name.empty() && (name.back() == ' ' || name.back() == '\t')) blank_before_colon_ = true;
  if (name == "content-length") ++content_length_headers_;
  if (name == "transfer-encoding") has_transfer_encoding_ = true;
  headers_[std::move(name)] = TrimLeft(std::string_view(line).substr(colon + 1));
}

void CHttpConnection::MapPath() {
  std::shared_lock lock(server_->SettingsLock());
  ApplyMapping(server_->Settings());
}

void CHttpConnection::ApplyMapping(const CServerSettings& settings) {
  CPathMapping mapping = MapRequestPath(settings, script_name_, query_present_);
  mapped_path_ = std::move(mapping.mapped_path);
  mapped_status_ = mapping.status;
  path_info_ = std::move(mapping.path_info);
  path_translated_ = std::move(mapping.path_translated);
  script_name_ = std::move(mapping.script_name);
  found_ = mapping.found;
  allowed_ = mapping.allowed;
  cgi_ = mapping.cgi;
}

const std::string* CHttpConnection::FindHeader(const std::string& lower_name) const {
  auto found = headers_.find(lower_name);
  return found != headers_.end() ? &found->second : nullptr;
}

void CHttpConnection::BeginBody() {
  body_started_ = std::chrono::steady_clock::now();
  if (content_length_headers_ > 1 || has_transfer_encoding_ || blank_before_colon_) {
    Refuse("400 Bad Request");
    return;
  }
  const std::string* length = FindHeader("content-length");
  if (length == nullptr) {
    state_ = kComplete;
    return;
  }
  if (!ParseContentLength(*length, &content_length_)) {
    Refuse("400 Bad Request");
    return;
  }
  // Refused before a byte of it is stored, so that no client makes the
  // server keep more than the program would take.
  if (content_length_ > BodyLimit()) Refuse("413 Request Entity Too Large");
}

uint64_t CHttpConnection::BodyLimit() const {
  uint64_t limit = cgi_ && found_ && allowed_ ? ProgramBodyLimit(mapped_path_) : kDefaultBodyLimit;
  const std::string* type = FindHeader("content-type");
  if (type != nullptr && AsciiLower(*type).starts_with("multipart/form-data")) limit += kFormMargin;
  return limit;
}

bool CHttpConnection::ExpectsContinue() const {
  const std::string* expect = FindHeader("expect");
  if (expect == nullptr || content_length_ == 0) return false;
  std::string_view value = *expect;
  while (!value.empty() && IsLineBlank(value.back())) value.remove_suffix(1);
  if (!EqualsNoCase(value, "100-continue")) return false;
  // An HTTP/1.0 client knows no interim answer, and must not get one.
  unsigned major = 0;
  unsigned minor = 0;
  if (std::sscanf(protocol_.c_str(), "HTTP/%u.%u", &major, &minor) != 2) return false;
  return major > 1 || (major == 1 && minor >= 1);
}

void CHttpConnection::AppendBody(const char* data, size_t size) {
  uint64_t missing = content_length_ - body_.size();
  size_t take = static_cast<size_t>(std::min<uint64_t>(size, missing));
  if (!body_.Append(data, take)) {
    state_ = kDropped;
    return;
  }
  if (body_.size() >= content_length_) state_ = kComplete;
}

void CHttpConnection::Respond() {
  if (!EqualsNoCase(method_, "GET") && !EqualsNoCase(method_, "HEAD") &&
      !EqualsNoCase(method_, "POST")) {
    SendError("501 Not Implemented");
    return;
  }
  io_buffer_.clear();
  if (!allowed_) {
    SendError("403 Not Permitted");
  } else if (!found_) {
    SendError("404 Not Found");
  } else if (cgi_) {
    RespondCgi();
  } else {
    RespondStatic();
  }
}

void CHttpConnection::RespondStatic() {
  CStaticFileCache::Entry* kept = OpenStaticFile();
  const CFileStat& status = file_status_;
  if (!status.is_regular) {
    file_.Reset();
    SendError("404 Not Found");
    return;
  }
  if (const std::string* since = FindHeader("if-modified-since")) {
    time_t time = 0;
    if (ParseHttpDate(*since, &time) && !IsModifiedSince(time)) {
      WriteStatusHeaders(304, "304 Not Modified");
      Write("\r\n");
      file_.Reset();
      return;
    }
  }
  file_offset_ = 0;
  file_length_ = status.size;
  // One range of the file, as the program's downloads give one, so that a
  // cut download resumes; several, or a part of another version (If-Range),
  // get the whole file.
  platform::ByteRange range;
  const std::string* asked = EqualsNoCase(method_, "POST") ? nullptr : FindHeader("range");
  if (asked != nullptr) {
    const std::string* condition = FindHeader("if-range");
    range = platform::RequestedRange(asked->c_str(), condition ? condition->c_str() : nullptr,
                                     status.size, "", LastModifiedText(kept));
  }
  if (range.kind == platform::ByteRange::Kind::kPartial) {
    file_offset_ = range.first;
    file_length_ = range.last - range.first + 1;
  }
  WriteFileHeaders(kept, range);
  if (EqualsNoCase(method_, "HEAD") || range.kind == platform::ByteRange::Kind::kUnsatisfiable) {
    file_.Reset();
    return;
  }
  if (log_entry_) log_entry_->bytes = static_cast<int64_t>(file_length_);
  // A small file goes out in the same segment as its headers.
  if (kept != nullptr || file_length_ <= kInlineFileLimit) {
    ReadFileInline(kept != nullptr ? kept->fd.get() : file_.get());
    file_.Reset();
  }
}

CStaticFileCache::Entry* CHttpConnection::OpenStaticFile() {
  if (file_cache_ != nullptr) {
    if (CStaticFileCache::Entry* kept = file_cache_->Find(mapped_path_, mapped_status_)) {
      file_status_ = mapped_status_;
      return kept;
    }
  }
  platform::FileTime opened_at = platform::CurrentFileTime();
  // A FIFO or a device in the served tree must not hold the worker in its
  // open; what is not a regular file is refused below.
  if (!mapped_path_.empty()) file_ = platform::OpenForReadingWithoutWaiting(mapped_path_);
  if (!file_.valid()) return nullptr;
  file_status_ = StatFile(file_.get());
  if (file_cache_ == nullptr ||
      !CStaticFileCache::Admits(file_status_, mapped_status_, opened_at)) {
    return nullptr;
  }
  time_t modified = static_cast<time_t>(file_status_.modified.seconds);
  return file_cache_->Keep(mapped_path_, file_status_, std::move(file_),
                           ContentTypeForPath(mapped_path_), FormatHttpDate(&modified));
}

void CHttpConnection::ReadFileInline(int fd) {
  size_t head = io_buffer_.size();
  io_buffer_.resize(head + static_cast<size_t>(file_length_));
  ssize_t read = platform::ReadAt(fd, io_buffer_.data() + head, file_length_, file_offset_);
  // A file that shrank or failed meanwhile sends what it gave, as a
  // sendfile of it would.
  io_buffer_.resize(head + (read > 0 ? static_cast<size_t>(read) : 0));
}

void CHttpConnection::SendResponse() {
  bool has_file = file_.valid();
  // Held back until the file follows or the socket is shut down, so that
  // the end of the answer and the end of the connection share a segment.
  size_t sent = Send(io_buffer_.data(), io_buffer_.size(), true);
  if (has_file && sent == io_buffer_.size()) {
    platform::SendFile(handle(), file_.get(), file_offset_, file_length_, kIoTimeoutMs);
  }
  file_.Reset();
}

void CHttpConnection::Finish() {
  platform::ShutdownSocket(handle());
  if (!log_entry_) return;
  GetPeerAddress();
  // A stopping server does not wait for name servers: the address is logged.
  std::string host = has_peer_address_ && !aborted_.load()
                         ? server_->HostNameOf(peer_address_)
                         : std::string();
  log_entry_->remote_host = host.empty() ? peer_address_ : host;
  server_->WriteLog(std::move(log_entry_));
}

void CHttpConnection::Write(std::string_view text) { io_buffer_.append(text); }

bool CHttpConnection::WriteHeader(std::string_view name, std::string_view value) {
  if (name.empty() || HasControlByte(name, false) || name.find(':') != std::string_view::npos ||
      HasControlByte(value, true)) {
    return false;
  }
  io_buffer_.append(name).append(": ").append(value).append("\r\n");
  return true;
}

bool CHttpConnection::WriteHeaderInt(std::string_view name, int64_t number) {
  return WriteHeader(name, std::to_string(number));
}

void CHttpConnection::WriteStatusHeaders(int code, std::string_view status_text) {
  // The date changes once a second; formatting it costs more than the rest
  // of a small answer's headers.
  thread_local time_t date_second = -1;
  thread_local std::string date_text;
  time_t now = ::time(nullptr);
  if (now != date_second) {
    date_text = FormatHttpDate(&now);
    date_second = now;
  }
  Write("HTTP/1.0 ");
  Write(status_text);
  Write("\r\n");
  WriteHeader("Server", kServerName);
  WriteHeader("Date", date_text);
  if (code == 401) WriteHeader("WWW-Authenticate", "Basic realm=\"" + server_->HostName() + "\"");
  if (log_entry_) log_entry_->status = code;
}

void CHttpConnection::WriteStatus(std::string_view status_text) {
  size_t blank = status_text.find(' ');
  std::string code(status_text.substr(0, blank));
  WriteStatusHeaders(std::atoi(code.c_str()), status_text);
}

void CHttpConnection::SendError(std::string_view status_text) {
  WriteStatus(status_text);
  Write("\r\n");
  size_t blank = status_text.find(' ');
  std::string_view head = status_text.substr(0, blank == std::string_view::npos ? blank : blank + 1);
  std::string_view rest = blank == std::string_view::npos ? "" : status_text.substr(blank);
  Write("<body><h1>HTTP/1.0 ");
  Write(head);
  Write("Object");
  Write(rest);
  Write("</h1></body>\r\n");
}

void CHttpConnection::WriteContentType(std::string_view path) {
  WriteHeader("Content-type", ContentTypeForPath(path));
}

std::string CHttpConnection::LastModifiedText(const CStaticFileCache::Entry* kept) const {
  if (kept != nullptr) return kept->last_modified;
  if (!file_status_.exists) return "";
  time_t modified = static_cast<time_t>(file_status_.modified.seconds);
  return FormatHttpDate(&modified);
}

void CHttpConnection::WriteFileHeaders(const CStaticFileCache::Entry* kept,
                                       const platform::ByteRange& range) {
  using Kind = platform::ByteRange::Kind;
  if (range.kind == Kind::kPartial) {
    WriteStatusHeaders(206, "206 Partial Content");
  } else if (range.kind == Kind::kUnsatisfiable) {
    WriteStatusHeaders(416, "416 Range Not Satisfiable");
  } else {
    WriteStatusHeaders(200, "200 OK");
  }
  if (kept != nullptr) {
    WriteHeader("Content-type", kept->content_type);
  } else {
    WriteContentType(mapped_path_);
  }
  if (range.kind != Kind::kWhole) {
    WriteHeader("Content-Range", platform::ContentRangeValue(range, file_status_.size));
  }
  WriteHeaderInt("Content-length",
                 range.kind == Kind::kUnsatisfiable ? 0 : static_cast<int64_t>(file_length_));
  WriteHeader("Accept-Ranges", "bytes");
  const std::string modified = LastModifiedText(kept);
  if (!modified.empty()) WriteHeader("Last-Modified", modified);
  Write("\r\n");
}

bool CHttpConnection::GetPeerAddress() {
  if (!has_peer_address_) has_peer_address_ = platform::GetPeerAddress(handle(), &peer_address_);
  return has_peer_address_;
}

bool CHttpConnection::IsModifiedSince(time_t time) const {
  if (!file_status_.exists) return true;
  return file_status_.modified.seconds > static_cast<int64_t>(time);
}
