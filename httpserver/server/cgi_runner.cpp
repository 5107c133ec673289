// The CGI side of a connection: runs the mapped program as a child with the
// CGI/1.1 environment, feeds it the request body, collects its output in a
// temporary file and turns the output's header block into the response.
#include <cstdlib>
#include <string>
#include <vector>

#include "httpserver/server/env_block.h"
#include "httpserver/server/http_connection.h"
#include "httpserver/server/http_text.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/signals.h"

namespace {

constexpr char kServerName[] = "Velkar-WS/2.0";
constexpr size_t kFeedChunk = 64 * 1024;

// Header names that may become variables: a name with other bytes could
// collide with, or smuggle, a variable the server sets itself.
bool IsCgiHeaderName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-';
    if (!ok) return false;
  }
  // "Proxy" would become HTTP_PROXY, which HTTP clients in the child take
  // as their proxy: a request could send the program's own requests anywhere.
  return !EqualsNoCase(name, "proxy");
}

bool HasControlByte(std::string_view text) {
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7F) return true;
  }
  return false;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The words of the decoded query, the program's arguments after its path.
std::vector<std::string> QueryArguments(const std::string& query) {
  std::string decoded;
  DecodePercentEscapes(&decoded, query, true);
  decoded = decoded.substr(0, decoded.find('\0'));
  std::vector<std::string> words;
  size_t start = 0;
  while (start < decoded.size()) {
    size_t end = decoded.find_first_of(" \t", start);
    if (end == std::string::npos) end = decoded.size();
    if (end > start) words.push_back(decoded.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

void CHttpConnection::RespondCgi() {
  GetPeerAddress();
  file_ = platform::CreateUnlinkedTempFile();
  if (!file_.valid() || !RunCgi()) {
    file_.Reset();
    SendError("500 Internal Server Error");
    return;
  }
  uint64_t body_start = 0;
  ParseCgiHeaders(&body_start);
  platform::FileStatus output = platform::GetFileStatus(file_.get());
  file_offset_ = body_start;
  file_length_ = output.size > body_start ? output.size - body_start : 0;
  if (method_ == "HEAD" || file_length_ == 0) {
    file_.Reset();
  }
  if (method_ != "HEAD" && log_entry_) log_entry_->bytes = static_cast<int64_t>(file_length_);
}

CEnvBlock CHttpConnection::MakeCgiEnvironment() {
  CEnvBlock env;
  if (content_length_ > 0) {
    const std::string* length = FindHeader("content-length");
    const std::string* type = FindHeader("content-type");
    env.Add("CONTENT_LENGTH=", length != nullptr ? *length : std::to_string(content_length_));
    env.Add("CONTENT_TYPE=", type != nullptr ? *type : "");
  }
  for (const auto& [name, value] : headers_) {
    if (IsCgiHeaderName(name)) env.Add(MakeCgiHeaderVariable(name), value);
  }
  env.Add("GATEWAY_INTERFACE=", "CGI/1.1");
  env.Add("PATH_INFO=", path_info_);
  env.Add("PATH_TRANSLATED=", path_translated_);
  env.Add("QUERY_STRING=", query_string_);
  env.Add("REMOTE_ADDR=", peer_address_);
  env.Add("REMOTE_HOST=", peer_address_);
  env.Add("REQUEST_METHOD=", method_);
  env.Add("SCRIPT_NAME=", script_name_);
  const std::string* host = FindHeader("host");
  env.Add("SERVER_NAME=", host != nullptr ? host->substr(0, host->find(':')) : "");
  env.Add("SERVER_PORT=", std::to_string(port_));
  env.Add("SERVER_PROTOCOL=", "HTTP/1.0");
  env.Add("SERVER_SOFTWARE=", kServerName);
  for (const char* name : {"SystemDrive", "SystemRoot", "TZ"}) {
    if (const char* value = std::getenv(name)) env.Add(std::string(name) + "=", value);
  }
  env.Finish();
  return env;
}

bool CHttpConnection::RunCgi() {
  platform::IgnoreBrokenPipe();  // a child that stops reading must not end the server
  platform::UniqueFd read_end, write_end;
  if (!platform::CreatePipe(&read_end, &write_end)) return false;

  CEnvBlock env = MakeCgiEnvironment();
  std::vector<char*> environment = env.Pointers();
  platform::SpawnOptions options;
  // The child starts in the program's directory, so a relative path would
  // no longer name the program there.
  options.program = mapped_path_.front() == '/'
                        ? mapped_path_
                        : platform::GetCurrentDirectory() + "/" + mapped_path_;
  options.arguments.push_back(options.program);
  for (std::string& word : QueryArguments(query_string_)) {
    options.arguments.push_back(std::move(word));
  }
  options.environment = environment.data();
  options.directory = options.program.substr(0, options.program.rfind('/') + 1);
  options.stdin_fd = read_end.get();
  options.stdout_fd = file_.get();
  options.stderr_fd = file_.get();

  platform::ChildProcess child;
  if (!child.Start(options)) return false;
  read_end.Reset();
  platform::Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(server_->CgiTimeoutMs());
  bool fed = content_length_ == 0 || FeedBody(&child, write_end.get(), deadline);
  write_end.Reset();
  // A child past the limit is left running (it may be in the middle of a
  // commit); ChildProcess reaps it once it ends.
  return fed && child.WaitUntil(deadline);
}

bool CHttpConnection::FeedBody(platform::ChildProcess* child, int pipe_fd,
                               platform::Deadline deadline) {
  std::string chunk(kFeedChunk, '\0');
  uint64_t read_offset = 0;
  size_t pending = 0, sent = 0;
  while (sent < pending || read_offset < body_.size()) {
    if (sent == pending) {
      ssize_t n = body_.ReadAt(read_offset, chunk.data(), chunk.size());
      if (n <= 0) return true;  // the stored body failed: the child sees its end
      read_offset += static_cast<uint64_t>(n);
      pending = static_cast<size_t>(n);
      sent = 0;
    }
    switch (child->WaitWritableOrEnded(pipe_fd, deadline)) {
      case platform::ChildProcess::Ready::kTimedOut:
        return false;
      case platform::ChildProcess::Ready::kEnded:
        return true;
      case platform::ChildProcess::Ready::kWritable:
        break;
    }
    ssize_t n = platform::WriteSome(pipe_fd, chunk.data() + sent, pending - sent);
    if (n < 0) return true;  // the child closed its input; its output still counts
    sent += static_cast<size_t>(n);
  }
  return true;
}

void CHttpConnection::ParseCgiHeaders(uint64_t* body_start) {
  std::string data;
  uint64_t read = 0;
  std::string status_text;
  bool redirect = false;
  std::string passed;
  size_t position = 0;
  *body_start = 0;
  for (;;) {
    size_t line_end = data.find('\n', position);
    if (line_end == std::string::npos) {
      char buffer[1024];
      ssize_t n = platform::ReadAt(file_.get(), buffer, read == 0 ? 1024 : 1023, read);
      if (n <= 0) {
        // The output ended inside its header block: all of it was headers.
        *body_start = read;
        break;
      }
      data.append(buffer, static_cast<size_t>(n));
      read += static_cast<uint64_t>(n);
      continue;
    }
    // A passed-on line keeps its left blanks, as the program wrote it.
    std::string_view raw = std::string_view(data).substr(position, line_end - position);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r')) {
      raw.remove_suffix(1);
    }
    std::string_view line = Trim(raw);
    position = line_end + 1;
    if (raw.empty()) {
      *body_start = position;
      break;
    }
    // A control byte inside a line could start a header of its own.
    if (HasControlByte(raw)) continue;
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = Trim(line.substr(0, colon));
      std::string_view value = Trim(line.substr(colon + 1));
      if (EqualsNoCase(name, "Status")) {
        status_text = value;
        continue;
      }
      if (EqualsNoCase(name, "Location")) redirect = true;
    }
    passed.append(raw).append("\r\n");
  }

  if (redirect) {
    WriteStatusHeaders(302, "302 Redirection");
  } else if (!status_text.empty()) {
    WriteStatus(status_text);
  } else {
    WriteStatusHeaders(200, "200 OK");
  }
  Write(passed);
  Write("\r\n");
}
