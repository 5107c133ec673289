// A harness for tests that run qrv4.exe as a web server would: it lays out
// a temporary instance (odbtool init, the program, the site's pages and
// style sheet, and pages of the test's own), adds users, and runs one CGI
// request with a given method, query, cookies, body and environment,
// returning the response split into its header lines and body.
//
// The paths of the built programs come from the compile definitions
// QRV4_PROGRAM and ODBTOOL_PROGRAM, the site from SITE_DIRECTORY, the built
// catalogs from CATALOG_DIRECTORY.
#ifndef TESTS_CGI_HARNESS_H_
#define TESTS_CGI_HARNESS_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cgitest {

struct Request {
  std::string method = "GET";
  std::string query;
  // "name=value; name=value", as a browser sends them.
  std::string cookies;
  std::string body;
  // When set, the body is this file's content instead (for bodies too large
  // to hold in the test's memory).
  std::string body_file;
  std::string content_type = "application/x-www-form-urlencoded";
  std::string script_name = "/scripts/qrv4.exe";
  std::string server_name = "srv";
  std::string server_port = "8080";
  // More variables, or an empty value to leave one out.
  std::map<std::string, std::string> environment;
  // Program arguments after argv[0].
  std::vector<std::string> arguments;
  // When not negative: the program is killed (SIGKILL) that many
  // microseconds after it started, unless it ended before; its exit code
  // is then 128 plus the signal.
  int64_t kill_after_us = -1;
  // When not negative: the largest file the program may write
  // (RLIMIT_FSIZE; a write past it fails with EFBIG), as on a full disk.
  int64_t file_size_limit = -1;
  // The program's own peak memory goes to Response::peak_rss_kib.
  bool measure_memory = false;
  // A program (a full path) and its arguments that run the program, which
  // follows them with its own arguments (a namespace of its own, say).
  std::vector<std::string> wrapper;
};

struct Response {
  std::string raw;
  // Header lines without their line ends, in order.
  std::vector<std::string> header_lines;
  std::string body;
  // The status a server would send: "Status:" when given, 302 with a
  // "Location:", else 200.
  int status = 0;
  int exit_code = -1;
  // The program's peak resident memory in KiB (getrusage's ru_maxrss),
  // when the request asked for it (Request::measure_memory).
  long peak_rss_kib = 0;
  // What the program wrote to standard error.
  std::string error_output;
  // Every line before the blank line is a "Name: value" header line, and
  // the blank line is there.
  bool well_formed = false;

  // The value of the first header of that name (case-insensitive); "" when none.
  std::string Header(const std::string& name) const;
  std::vector<std::string> Headers(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // The value of a cookie the response sets, or "" when it sets none.
  std::string Cookie(const std::string& name) const;
};

class Instance {
 public:
  // A fresh instance in a new temporary directory, removed again with the object.
  Instance();
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Ends in "/".
  const std::string& directory() const { return directory_; }

  // Adds a user through odbtool; the user's id.
  int32_t AddUser(const std::string& account, const std::string& name,
                  const std::string& password);
  // Sets a property of a stored object (its text form) through odbtool;
  // `database` is the file name in the data directory ("office.odb").
  void SetProperty(const std::string& database, int32_t id, const std::string& name,
                   const std::string& value) const;
  // Writes a file below the instance directory, making its directories.
  void WriteFile(const std::string& relative_path, const std::string& contents) const;
  std::string ReadFile(const std::string& relative_path) const;
  // A page template of the test: qrv4v2/page/NAME.html.
  void WritePage(const std::string& name, const std::string& contents) const;
  // Links the built locale catalogs (CATALOG_DIRECTORY) into the instance,
  // as scripts/instance.sh does; without them every locale shows the keys.
  void InstallCatalogs() const;

  // The "Login" cookie a browser holds after the user logged in: its
  // password field is the token of the digest under this instance's key.
  std::string LoginCookie(int32_t user_id, const std::string& password) const;
  // Makes `password` the administrator password (its digest in qrv4v2/data/admin).
  void SetAdminPassword(const std::string& password) const;

  Response Run(const Request& request) const;
  // A GET of the query, and a POST of the URL-encoded body, with the cookies.
  Response Get(const std::string& query, const std::string& cookies) const;
  Response Post(const std::string& body, const std::string& cookies) const;
  // Those two requests, to run or change first.
  static Request GetRequest(const std::string& query, const std::string& cookies);
  static Request PostRequest(const std::string& body, const std::string& cookies);
  // The same with the server's zone UTC (TZ=UTC0), whatever the machine's,
  // so that stored and shown times differ by the user's zone alone.
  static Request UtcGet(const std::string& query, const std::string& cookies);
  static Request UtcPost(const std::string& body, const std::string& cookies);

 private:
  std::string directory_;
};

// Runs a program with exactly the given environment, input and arguments in
// `working_directory`; its standard output and exit code, and when asked
// its peak resident memory in KiB.
std::pair<std::string, int> RunProgram(const std::string& program,
                                       const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& environment,
                                       const std::string& input,
                                       const std::string& working_directory,
                                       long* peak_rss_kib = nullptr);

// Whether the text holds the part.
bool Contains(const std::string& text, const std::string& part);
// How often the part occurs in the text, not overlapping.
size_t CountOf(const std::string& text, const std::string& part);
// The whole content of a file; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// The code the error page shows ("Error code" fact), or "" for any other page.
std::string ErrorCode(const Response& response);
// The id a redirect names last: what follows the last "=" of its location.
std::string LastId(const std::string& location);
// The digits right after the first `key`, or right before the first `tail`;
// "" when the text holds neither.
std::string NumberAfter(const std::string& text, const std::string& key);
std::string NumberBefore(const std::string& text, const std::string& tail);
// A text as a query or form value: every byte but letters, digits, "-",
// "_" and "." percent-encoded.
std::string UrlEncode(const std::string& text);

// A file part of a multipart form: field name, file name, content type, data.
struct UploadPart {
  std::string name, file_name, type, data;
};
// A POST of a multipart form with these fields and files, as a browser sends it.
Request MultipartPost(const std::vector<std::pair<std::string, std::string>>& fields,
                      const std::vector<UploadPart>& files, const std::string& cookies);

}  // namespace cgitest

#endif  // TESTS_CGI_HARNESS_H_
