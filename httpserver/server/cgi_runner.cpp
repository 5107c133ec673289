// The CGI side of a connection: runs the mapped program as a child with the
// CGI/1.1 environment, feeds it the request body, collects its output (in
// memory, or in a temporary file once it is large) and turns the output's
// header block into the response.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "httpserver/server/env_block.h"
#include "httpserver/server/http_connection.h"
#include "httpserver/server/http_text.h"
#include "httpserver/settings/product_text.h"
#include "platform/files/file_system.h"
#include "platform/process/process.h"
#include "platform/process/signals.h"

namespace {

constexpr const char* kServerName = kServerSoftware;
constexpr size_t kFeedChunk = 64 * 1024;
constexpr size_t kOutputChunk = 64 * 1024;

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
  cgi_output_.clear();
  cgi_output_size_ = 0;
  if (!RunCgi()) {
    file_.Reset();
    cgi_output_.clear();
    SendError("500 Internal Server Error");
    return;
  }
  uint64_t body_start = 0;
  ParseCgiHeaders(&body_start);
  file_offset_ = body_start;
  file_length_ = cgi_output_size_ > body_start ? cgi_output_size_ - body_start : 0;
  if (method_ == "HEAD" || file_length_ == 0) {
    file_.Reset();
  } else if (!file_.valid()) {
    // Small output follows the headers in the same send.
    Write(std::string_view(cgi_output_).substr(body_start));
  }
  cgi_output_.clear();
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
  platform::UniqueFd input_read, input_write, output_read, output_write;
  if (!platform::CreatePipe(&input_read, &input_write) ||
      !platform::CreatePipe(&output_read, &output_write, platform::PipeEnd::kRead)) {
    return false;
  }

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
  options.stdin_fd = input_read.get();
  options.stdout_fd = output_write.get();
  options.stderr_fd = server_->CgiErrorFd() >= 0 ? server_->CgiErrorFd() : output_write.get();
  // A group of its own, so that a stopping server reaches whatever the
  // program started too.
  options.new_session = true;

  platform::ChildProcess child;
  if (!child.Start(options)) return false;
  input_read.Reset();
  output_write.Reset();
  if (content_length_ == 0) input_write.Reset();
  // Aborted meanwhile: the child was killed, and its end is waited for.
  TrackChild(&child);
  platform::Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(server_->CgiTimeoutMs());
  bool exchanged =
      ExchangeWithChild(&child, std::move(input_write), std::move(output_read), deadline);
  TrackChild(nullptr);
  return exchanged;
}

bool CHttpConnection::ExchangeWithChild(platform::ChildProcess* child, platform::UniqueFd input,
                                        platform::UniqueFd output, platform::Deadline deadline) {
  std::string chunk;
  uint64_t read_offset = 0;
  size_t pending = 0, sent = 0;
  bool output_open = true;
  for (;;) {
    if (input.valid() && sent == pending) {
      if (chunk.empty()) chunk.resize(kFeedChunk);
      ssize_t n = read_offset < body_.size()
                      ? body_.ReadAt(read_offset, chunk.data(), chunk.size())
                      : 0;
      if (n <= 0) {
        // All of it written, or the stored body failed: either way the
        // child sees the end of its input.
        input.Reset();
      } else {
        read_offset += static_cast<uint64_t>(n);
        pending = static_cast<size_t>(n);
        sent = 0;
      }
    }
    pollfd items[2];
    size_t count = 0;
    if (output_open) items[count++] = {output.get(), POLLIN, 0};
    size_t input_item = count;
    if (input.valid()) items[count++] = {input.get(), POLLOUT, 0};
    switch (child->Wait(items, count, deadline)) {
      case platform::ChildProcess::Ready::kTimedOut:
        // A child past the limit is left running (it may be in the middle
        // of a commit): its output is read and dropped until it ends, and
        // ChildProcess reaps it.
        if (output_open) platform::DiscardInBackground(std::move(output));
        return false;
      case platform::ChildProcess::Ready::kEnded: {
        OutputRead last = output_open ? ReadCgiOutput(output.get()) : OutputRead::kEnd;
        // What the child left running may still hold the pipe: it keeps
        // writing without being stopped, but the answer is the child's.
        if (last != OutputRead::kEnd) platform::DiscardInBackground(std::move(output));
        return last != OutputRead::kFailed;
      }
      case platform::ChildProcess::Ready::kReady:
        break;
    }
    if (output_open && items[0].revents != 0) {
      OutputRead result = ReadCgiOutput(output.get());
      if (result == OutputRead::kFailed) {
        platform::DiscardInBackground(std::move(output));
        return false;
      }
      if (result == OutputRead::kEnd) output_open = false;
    }
    if (input.valid() && items[input_item].revents != 0) {
      ssize_t n = platform::WriteSome(input.get(), chunk.data() + sent, pending - sent);
      if (n < 0) {
        input.Reset();  // the child closed its input; its output still counts
      } else {
        sent += static_cast<size_t>(n);
      }
    }
  }
}

CHttpConnection::OutputRead CHttpConnection::ReadCgiOutput(int fd) {
  char buffer[kOutputChunk];
  for (;;) {
    ssize_t n = platform::ReadSome(fd, buffer, sizeof buffer);
    if (n == 0) return OutputRead::kEnd;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? OutputRead::kMore : OutputRead::kFailed;
    size_t size = static_cast<size_t>(n);
    if (!file_.valid() && cgi_output_.size() + size > kCgiMemoryLimit) {
      // Large output goes to a file that has no name, so that its size
      // costs disk rather than memory.
      file_ = platform::CreateUnlinkedTempFile();
      if (!file_.valid() || !platform::WriteAll(file_.get(), cgi_output_.data(), cgi_output_.size())) {
        return OutputRead::kFailed;
      }
      std::string().swap(cgi_output_);
    }
    if (file_.valid()) {
      if (!platform::WriteAll(file_.get(), buffer, size)) return OutputRead::kFailed;
    } else {
      cgi_output_.append(buffer, size);
    }
    cgi_output_size_ += size;
  }
}

ssize_t CHttpConnection::ReadCgiOutputAt(uint64_t offset, char* buffer, size_t size) const {
  if (file_.valid()) return platform::ReadAt(file_.get(), buffer, size, offset);
  if (offset >= cgi_output_.size()) return 0;
  size = std::min<size_t>(size, cgi_output_.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, cgi_output_.data() + offset, size);
  return static_cast<ssize_t>(size);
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
      ssize_t n = ReadCgiOutputAt(read, buffer, read == 0 ? 1024 : 1023);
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
