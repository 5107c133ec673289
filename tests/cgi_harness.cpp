/*
 * Runs a CGI program as a child process against a throwaway site directory and turns what it
 * printed into a response that tests can examine. An Instance sets up that directory with odbtool
 * and removes it when destroyed; users, pages and properties have to be in place before the
 * request that relies on them. Run turns a request into environment variables and standard input,
 * RunWithInput starts the child and collects its output and exit code, and Split parses the
 * result. The functions at the end pick values out of text or encode request data.
 */
#include "tests/cgi_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "framework/credentials/cookie_scrambler.h"
#include "framework/credentials/cookie_token.h"
#include "framework/files/file_paths.h"
#include "store/base/md5_hex.h"

namespace cgitest {

namespace {

namespace fs = std::filesystem;

std::string Slurp(int fd) {
  std::string out;
  // The child wrote through a duplicate of this descriptor and so moved the shared file offset;
  // without the rewind the read would begin at the end and find nothing.
  lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  return out;
}

int TempFile(const std::string& contents) {
  char name[] = "/tmp/cgi-harness-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // With its name gone, the file lives only as long as a descriptor to it is open, so closing is
  // all the cleanup needed.
  unlink(name);
  if (!contents.empty() && write(fd, contents.data(), contents.size()) !=
                               static_cast<ssize_t>(contents.size())) {
    throw std::runtime_error("write failed");
  }
  // The child inherits this offset with the descriptor and would see end of file at once if it
  // stayed behind the written contents.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Matches without regard to case and wants the colon right after the name: "Status" matches
// "status: 404" but not "Statuses: 1". The size test comes first because it keeps the index inside
// the line.
bool NameIs(const std::string& line, const std::string& name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         strncasecmp(line.c_str(), name.c_str(), name.size()) == 0;
}

// Expects a line that NameIs accepted. For "Status: 404" and length 6, start is 7, just past the
// colon, then moves over the space to 8 and yields "404"; an empty value yields "".
std::string ValueOf(const std::string& line, size_t name_length) {
  size_t start = name_length + 1;
  while (start < line.size() && line[start] == ' ') ++start;
  return line.substr(start);
}

// Runs the program with `in` as its standard input (closed here); killed
// after `kill_after_us` and under the file-size limit as Request says; its
// peak resident memory goes to `peak_rss_kib` when that is given.
std::pair<std::string, int> RunWithInput(const std::string& program,
                                         const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& environment, int in,
                                         const std::string& working_directory,
                                         long* peak_rss_kib, int64_t kill_after_us = -1,
                                         int64_t file_size_limit = -1,
                                         std::string* error_output = nullptr) {
  // Output goes to files rather than pipes, so a child that prints a lot never blocks waiting for
  // this process to read.
  const int out = TempFile("");
  const int err = error_output != nullptr ? TempFile("") : open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<char*> argv;
  // These arrays only point into the caller's strings, which must therefore stay unchanged until
  // the child has started. Both lists end with a null pointer, as exec requires.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t child = -1;
  if (file_size_limit < 0 && peak_rss_kib == nullptr) {
    // posix_spawn shares this process's memory until the exec instead of
    // copying its page tables, which under the sanitizers span the shadow
    // memory too: a sanitizer tree's test of every page ran 6 % faster.
    // A file-size limit, which it cannot set, and a peak of the program's
    // own memory, which would count this process's pages, need a fork.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions take effect in the order they were added, before the program is loaded, so a
    // relative program path is looked up from the working directory.
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    const int error =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed start is reported as exit code 127 with no output, the same code the fork branch
    // uses when execve fails.
    if (error != 0) {
      close(in);
      close(out);
      close(err);
      return {"", 127};
    }
  } else if ((child = fork()) == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Setup failures get exit codes of their own: 126 for the directory, 125 for the limit, 127
    // for the exec. _exit leaves without running this process's exit handlers or flushing its
    // copied stream buffers a second time.
    if (chdir(working_directory.c_str()) != 0) _exit(126);
    if (file_size_limit >= 0) {
      // A write past the limit then fails with EFBIG instead of ending the program.
      signal(SIGXFSZ, SIG_IGN);
      // Both the limit and the ignored signal survive execve. The limit counts for every regular
      // file the program writes, including the temporary file behind its standard output.
      const rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  if (kill_after_us >= 0) {
    // The full delay is waited out even if the child ends sooner. A child that has already ended
    // keeps its process id and exit status until wait4 collects them, so the late signal changes
    // nothing.
    std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
    kill(child, SIGKILL);
  }
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  if (peak_rss_kib != nullptr) *peak_rss_kib = usage.ru_maxrss;
  // Read only after wait4, when the child has finished writing.
  std::string output = Slurp(out);
  if (error_output != nullptr) *error_output = Slurp(err);
  close(in);
  close(out);
  close(err);
  // Follows the shell's convention for signals: exit(3) gives 3, while a child ended by SIGKILL,
  // signal 9, gives 137.
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

}  // namespace

// Passes no place for error output, so what the program writes to standard error goes to
// /dev/null. The descriptor from TempFile is closed by RunWithInput.
std::pair<std::string, int> RunProgram(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& environment,
                                       const std::string& input,
                                       const std::string& working_directory,
                                       long* peak_rss_kib) {
  return RunWithInput(program, arguments, environment, TempFile(input), working_directory,
                      peak_rss_kib);
}

// --- the response ---------------------------------------------------------------

std::string Response::Header(const std::string& name) const {
  // The first matching line wins. An absent header and an empty one both give "", and HasHeader
  // tells them apart.
  for (const std::string& line : header_lines) {
    if (NameIs(line, name)) return ValueOf(line, name.size());
  }
  return "";
}

// Keeps repeated headers in the order they were sent, which Cookie needs because each cookie has
// its own Set-Cookie line.
std::vector<std::string> Response::Headers(const std::string& name) const {
  std::vector<std::string> values;
  for (const std::string& line : header_lines) {
    if (NameIs(line, name)) values.push_back(ValueOf(line, name.size()));
  }
  return values;
}

bool Response::HasHeader(const std::string& name) const {
  for (const std::string& line : header_lines) {
    if (NameIs(line, name)) return true;
  }
  return false;
}

std::string Response::Cookie(const std::string& name) const {
  for (const std::string& value : Headers("Set-Cookie")) {
    // Searching backwards from position 0 can match only at the start, so "id" does not match
    // "userid=7". Unlike header names, cookie names are compared with case.
    if (value.rfind(name + "=", 0) != 0) continue;
    std::string rest = value.substr(name.size() + 1);
    // Drops the attributes: "7; path=/" becomes "7". Without a semicolon the whole rest is the
    // value.
    return rest.substr(0, rest.find(';'));
  }
  return "";
}

Response Split(std::string raw, int exit_code) {
  Response response;
  response.raw = std::move(raw);
  response.exit_code = exit_code;
  size_t position = 0;
  // Refers to the stored copy, because the parameter has been moved from by now.
  const std::string& text = response.raw;
  bool blank_line = false;
  bool lines_ok = true;
  while (position < text.size()) {
    size_t end = text.find('\n', position);
    // A last line without a newline still counts as a header line; position then passes the end,
    // which stops the loop with blank_line still false.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(position, end - position);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    position = end + 1;
    if (line.empty()) {
      blank_line = true;
      break;
    }
    const size_t colon = line.find(':');
    // A header needs a nonempty name without blanks or angle brackets before its colon, which
    // catches page text printed too early, such as "<p>Note: x". The line is kept all the same, so
    // a test can look at it.
    if (colon == 0 || colon == std::string::npos ||
        line.find_first_of(" \t<>", 0) < colon) {
      lines_ok = false;
    }
    response.header_lines.push_back(line);
  }
  // Output that never reaches a blank line, empty output included, is not well formed.
  response.well_formed = blank_line && lines_ok;
  if (position < text.size()) response.body = text.substr(position);
  const std::string status = response.Header("Status");
  if (!status.empty()) {
    // atoi stops at the first character that is not a digit, so "404 Not Found" gives 404.
    response.status = std::atoi(status.c_str());
  } else {
    // A CGI program may leave out Status: a Location then means a redirect, and anything else
    // means success.
    response.status = response.HasHeader("Location") ? 302 : 200;
  }
  return response;
}

// --- the instance ------------------------------------------------------------------

Instance::Instance() {
  char name[] = "/tmp/qrv4-instance-XXXXXX";
  if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
  // The closing slash matters, since the other methods append relative paths directly to
  // directory_.
  directory_ = std::string(name) + "/";
  const auto [output, code] =
      RunProgram(ODBTOOL_PROGRAM, {"init", directory_}, {}, "", directory_);
  if (code != 0) throw std::runtime_error("odbtool init failed: " + output);
  fs::create_symlink(QRV4_PROGRAM, directory_ + "qrv4.exe");
  fs::create_directories(directory_ + "qrv4v2/page");
  for (const auto& entry : fs::directory_iterator(std::string(SITE_DIRECTORY) + "/qrv4v2/page")) {
    // Pages are copied, not linked, so WritePage can replace one without touching the site's own
    // files.
    fs::copy_file(entry.path(), directory_ + "qrv4v2/page/" + entry.path().filename().string());
  }
}

Instance::~Instance() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  // Symbolic links are removed, not the files they point to.
  fs::remove_all(directory_, ignored);
}

int32_t Instance::AddUser(const std::string& account, const std::string& name,
                          const std::string& password) {
  WriteFile("password.txt", password + "\n");
  const auto [output, code] = RunProgram(
      ODBTOOL_PROGRAM,
      {"adduser", directory_, account, name, "--password-file", directory_ + "password.txt"}, {},
      "", directory_);
  // Removed before the exit code is checked, so the password file is gone even when the command
  // failed.
  fs::remove(directory_ + "password.txt");
  if (code != 0) throw std::runtime_error("odbtool adduser failed: " + output);
  std::istringstream words(output);
  std::string word;
  int32_t id = 0;
  // The id is the second word of the output: the first is read and dropped. If the second is not a
  // number, id is 0.
  words >> word >> id;
  return id;
}

void Instance::SetProperty(const std::string& database, int32_t id, const std::string& name,
                           const std::string& value) const {
  const auto [output, code] =
      RunProgram(ODBTOOL_PROGRAM,
                 {"set", directory_ + "qrv4v2/data/" + database, std::to_string(id), name, value},
                 {}, "", directory_);
  if (code != 0) throw std::runtime_error("odbtool set failed: " + output);
}

void Instance::WriteFile(const std::string& relative_path, const std::string& contents) const {
  const fs::path path = directory_ + relative_path;
  fs::create_directories(path.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so a program started
  // next sees the full contents. Binary mode keeps line ends as given.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

std::string Instance::ReadFile(const std::string& relative_path) const {
  std::ifstream in(directory_ + relative_path, std::ios::binary);
  std::stringstream contents;
  // A file that cannot be opened adds nothing, so it reads as "" just like an empty one.
  contents << in.rdbuf();
  return contents.str();
}

void Instance::WritePage(const std::string& name, const std::string& contents) const {
  WriteFile("qrv4v2/page/" + name + ".html", contents);
}

void Instance::InstallCatalogs() const {
  for (const auto& entry : fs::directory_iterator(CATALOG_DIRECTORY)) {
    const fs::path catalog = entry.path() / "lc.odb";
    // Passes over entries that hold no catalog, plain files among them.
    if (!fs::exists(catalog)) continue;
    const std::string directory = directory_ + "locale/" + entry.path().filename().string();
    fs::create_directories(directory);
    // Creating a link that already exists throws, so this can be called only once per instance.
    fs::create_symlink(catalog, directory + "/lc.odb");
  }
}

void Instance::SetAdminPassword(const std::string& password) const {
  std::string digest;
  GetMD5Hex(digest, password.c_str(), static_cast<int32_t>(password.size()));
  WriteFile("qrv4v2/data/admin", digest + "\r\n");
}

// Builds the cookie's value without its name. For user 7 the text before scrambling is "7:"
// without a password, and "7:", the token and another ":" with one. A token that cannot be made
// gives "".
std::string Instance::LoginCookie(int32_t user_id, const std::string& password) const {
  std::string text = std::to_string(user_id) + ":";
  if (!password.empty()) {
    std::string digest;
    GetMD5Hex(digest, password.c_str(), static_cast<int32_t>(password.size()));
    std::string token;
    if (!MakeCookieToken(CFilePaths(directory_), digest, &token)) return "";
    text += token + ":";
  }
  std::string cookie;
  int32_t start = -1;
  ScrambleCookieValue(cookie, text.c_str(), start);
  return cookie;
}

Response Instance::Get(const std::string& query, const std::string& cookies) const {
  return Run(GetRequest(query, cookies));
}

Response Instance::Post(const std::string& body, const std::string& cookies) const {
  return Run(PostRequest(body, cookies));
}

Request Instance::GetRequest(const std::string& query, const std::string& cookies) {
  Request request;
  request.query = query;
  request.cookies = cookies;
  return request;
}

Request Instance::PostRequest(const std::string& body, const std::string& cookies) {
  Request request = GetRequest("", cookies);
  request.method = "POST";
  request.body = body;
  return request;
}

Request Instance::UtcGet(const std::string& query, const std::string& cookies) {
  Request request = GetRequest(query, cookies);
  // Run hands the child only the variables it gathers, so the time zone has to travel with the
  // request.
  request.environment["TZ"] = "UTC0";
  return request;
}

Request Instance::UtcPost(const std::string& body, const std::string& cookies) {
  Request request = PostRequest(body, cookies);
  request.environment["TZ"] = "UTC0";
  return request;
}

Response Instance::Run(const Request& request) const {
  std::map<std::string, std::string> variables = {
      {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"SERVER_PROTOCOL", "HTTP/1.0"},
      {"REQUEST_METHOD", request.method},
      {"QUERY_STRING", request.query},
      {"SCRIPT_NAME", request.script_name},
      {"SERVER_NAME", request.server_name},
      {"SERVER_PORT", request.server_port},
      {"REMOTE_ADDR", "127.0.0.1"},
  };
  if (!request.cookies.empty()) variables["HTTP_COOKIE"] = request.cookies;
  // A POST with an empty body still announces its type and a length of 0. When body_file is set,
  // it supplies both the length and the input, and body is ignored.
  if (request.method == "POST" || !request.body.empty() || !request.body_file.empty()) {
    variables["CONTENT_TYPE"] = request.content_type;
    variables["CONTENT_LENGTH"] = std::to_string(
        request.body_file.empty() ? request.body.size() : fs::file_size(request.body_file));
  }
  // Applied last, so a request can override any variable set above.
  for (const auto& [name, value] : request.environment) variables[name] = value;
  std::vector<std::string> environment;
  for (const auto& [name, value] : variables) {
    // Setting a variable to "" in the request therefore removes it; only QUERY_STRING is passed on
    // empty.
    if (!value.empty() || name == "QUERY_STRING") environment.push_back(name + "=" + value);
  }
  int input = -1;
  if (request.body_file.empty()) {
    input = TempFile(request.body);
  } else if ((input = open(request.body_file.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
    throw std::runtime_error("cannot open " + request.body_file);
  }
  long peak_rss_kib = 0;
  std::string program = directory_ + "qrv4.exe";
  std::vector<std::string> arguments = request.arguments;
  if (!request.wrapper.empty()) {
    // The program goes in first and the wrapper's own options then go before it: wrapper
    // {"/bin/w", "-x"} with argument "a" runs /bin/w -x, the program, a. The wrapper must be given
    // as a path, since PATH is not searched.
    arguments.insert(arguments.begin(), program);
    arguments.insert(arguments.begin(), request.wrapper.begin() + 1, request.wrapper.end());
    program = request.wrapper.front();
  }
  std::string error_output;
  auto [output, code] =
      RunWithInput(program, arguments, environment, input, directory_,
                   request.measure_memory ? &peak_rss_kib : nullptr, request.kill_after_us,
                   request.file_size_limit, &error_output);
  Response response = Split(std::move(output), code);
  response.peak_rss_kib = peak_rss_kib;
  response.error_output = std::move(error_output);
  return response;
}

std::string ReadWholeFile(const std::string& path) {
  // One bulk copy: a character-by-character iterator costs a hundred times
  // more in the sanitizer tree, where test code is not optimised.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return std::move(bytes).str();
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Resumes after each match, so overlaps are not counted: "aa" occurs twice in "aaaa". The part
  // must not be empty, or the search would not advance.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

std::string ErrorCode(const Response& response) {
  const std::string key = "<dt>Error code</dt><dd>";
  const size_t at = response.body.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return response.body.substr(start, response.body.find('<', start) - start);
}

std::string LastId(const std::string& location) {
  // Without an equals sign, rfind gives npos, and adding 1 wraps to 0, so the whole string comes
  // back.
  return location.substr(location.rfind('=') + 1);
}

std::string NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  // For "id=42&x" and key "id=", start is 3 and the first other character is at 5, giving "42".
  // Digits that run to the end are all taken, as substr cuts an overlong count.
  return text.substr(start, text.find_first_not_of("0123456789", start) - start);
}

std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so bytes from 0x80 up are valid for isalnum and index kHex correctly: 0xE9 becomes
  // "%E9". A space becomes "%20", not "+".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Walks back over the digits just before the first occurrence of tail: "12 items" with " items"
// gives "12". No digits there, or no tail, gives "".
std::string NumberBefore(const std::string& text, const std::string& tail) {
  const size_t end = text.find(tail);
  if (end == std::string::npos) return "";
  size_t start = end;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  return text.substr(start, end - start);
}

Request MultipartPost(const std::vector<std::pair<std::string, std::string>>& fields,
                      const std::vector<UploadPart>& files, const std::string& cookies) {
  // Each part begins with two dashes and this boundary, and the last line adds two more dashes to
  // close the body. Names and data are inserted unescaped, so they must not contain the delimiter.
  const std::string boundary = "----qrv4test";
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
            value + "\r\n";
  }
  for (const UploadPart& file : files) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + file.name +
            "\"; filename=\"" + file.file_name + "\"\r\nContent-Type: " + file.type + "\r\n\r\n" +
            file.data + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  Request request;
  request.method = "POST";
  request.body = body;
  request.content_type = "multipart/form-data; boundary=" + boundary;
  request.cookies = cookies;
  return request;
}

}  // namespace cgitest
