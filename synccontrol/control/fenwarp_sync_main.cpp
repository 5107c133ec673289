// fenwarp-sync: runs one sync of the desktop sync control end to end, or
// calls one member of the control, through the control's C interface.
//
//   fenwarp-sync --server-url URL [--cookie-file F | --login ACCOUNT]
//                [--cookie-path P] [--contacts DIR] [--calendar DIR]
//                [--page-size N] [--image PROPERTY=URL]... [--verbose]
//                (address|schedule) (to-pim|from-pim|both)
//   fenwarp-sync [the same options] --invoke MEMBER [ARGUMENT]
//
// A sync prints the report's summary, then its detail pages (N lines each,
// 50 unless given), one fragment a line. --invoke prints the member's
// result, or sets a property to ARGUMENT; MEMBER is a name or a DISPID
// (the page size is set first when --page-size is given). --verbose also
// writes the control's notes of expected cases to standard error (an
// appointment without a local id yet), as FENWARP_VERBOSE=1 does.
//
// The Login cookie is a password equivalent: it comes from
// FENWARP_COOKIE_LOGIN, the first line of F, or a form login as ACCOUNT
// with the password read from standard input (not echoed on a terminal),
// is kept in memory only and never printed. No option takes it.
//
// A sync the server refused prints no report: standard error says the
// server's error in plain text ("server error CODE (HTTP STATUS): TEXT",
// the status left out for the error line of a sync answer), then the
// failed member's HRESULT, and the exit status is 1.
//
// Exit 0 when the call answers S_OK (and for --help, which prints the
// usage), 1 otherwise (its HRESULT in hex on standard error), 2 for a
// command line that cannot run.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http_client.h"
#include "qrv_version.h"
#include "synccontrol/control/fenwarp_activex.h"

namespace {

constexpr int32_t kCookieLoginDispid = 9;
constexpr int32_t kSetIterationLimitDispid = 37;

struct Options {
  std::string server_url;
  std::string cookie_file;
  std::string login_account;
  std::string cookie_path = "/";
  std::string contacts_dir;
  std::string calendar_dir;
  int32_t page_size = 50;
  bool page_size_given = false;
  std::vector<std::pair<std::string, std::string>> images;
  std::vector<std::string> words;  // the sync's kind and direction
  bool invoke = false;
  std::string member;
  bool has_argument = false;
  std::string argument;
};

constexpr const char kUsage[] =
               "usage: fenwarp-sync --server-url URL [--cookie-file F | --login ACCOUNT] [--cookie-path P]\n"
               "                    [--contacts DIR] [--calendar DIR] [--page-size N] [--image PROPERTY=URL]...\n"
               "                    [--verbose] (address|schedule) (to-pim|from-pim|both)\n"
               "       fenwarp-sync [options] --invoke MEMBER [ARGUMENT]\n"
               "       fenwarp-sync --help | --version\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "fenwarp-sync: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParsePositive(const std::string& text, int32_t* value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *value = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  return *value > 0;
}

// 0 when the command line was read, else the exit status.
int ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return -1;  // answered; exit 0
    }
    if (arg == "--server-url") {
      if (!value(&options->server_url)) return Usage("--server-url needs a URL");
    } else if (arg == "--cookie-file") {
      if (!value(&options->cookie_file)) return Usage("--cookie-file needs a file");
    } else if (arg == "--login") {
      if (!value(&options->login_account) || options->login_account.empty()) {
        return Usage("--login needs an account");
      }
    } else if (arg == "--cookie-path") {
      if (!value(&options->cookie_path)) return Usage("--cookie-path needs a path");
    } else if (arg == "--contacts") {
      if (!value(&options->contacts_dir)) return Usage("--contacts needs a directory");
    } else if (arg == "--calendar") {
      if (!value(&options->calendar_dir)) return Usage("--calendar needs a directory");
    } else if (arg == "--page-size") {
      if (!value(&text) || !ParsePositive(text, &options->page_size)) {
        return Usage("--page-size needs a positive number");
      }
      options->page_size_given = true;
    } else if (arg == "--image") {
      const size_t equals = value(&text) ? text.find('=') : std::string::npos;
      if (equals == std::string::npos || equals == 0) return Usage("--image needs PROPERTY=URL");
      options->images.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    } else if (arg == "--verbose") {
      ::setenv("FENWARP_VERBOSE", "1", 1);
    } else if (arg == "--invoke") {
      if (!value(&options->member)) return Usage("--invoke needs a member");
      options->invoke = true;
      if (i + 1 < argc) {
        options->has_argument = true;
        options->argument = argv[++i];
      }
      if (i + 1 < argc) return Usage("--invoke takes a member and at most one argument, last");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else {
      options->words.push_back(arg);
    }
  }
  if (!options->cookie_file.empty() && !options->login_account.empty()) {
    return Usage("--cookie-file and --login exclude each other");
  }
  if (options->invoke) {
    if (!options->words.empty()) return Usage("--invoke runs no sync");
  } else {
    if (options->words.size() != 2) return Usage("name the sync: (address|schedule) (to-pim|from-pim|both)");
    if (options->server_url.empty()) return Usage("a sync needs --server-url");
  }
  if (!options->login_account.empty() && options->server_url.empty()) return Usage("--login needs --server-url");
  return 0;
}

std::string FormEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// One line of standard input, not echoed when it is a terminal.
bool ReadPassword(std::string* password) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  struct termios saved {};
  if (terminal) {
    std::fprintf(stderr, "Password: ");
    std::fflush(stderr);
    tcgetattr(STDIN_FILENO, &saved);
    struct termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  password->clear();
  bool ended = false;
  for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
    if (c == '\n') {
      ended = true;
      break;
    }
    *password += static_cast<char>(c);
  }
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
  }
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return ended || !password->empty();
}

void Wipe(std::string* secret) {
  volatile char* bytes = secret->data();
  for (size_t i = 0; i < secret->size(); ++i) bytes[i] = 0;
  secret->clear();
}

// The framework's form login; the Login cookie it sets, or an empty text.
int FormLogin(const Options& options, std::string* cookie) {
  platform::HttpUrl url;
  if (!platform::SplitHttpUrl(options.server_url, &url)) {
    std::fprintf(stderr, "fenwarp-sync: the server URL is not an http or https URL\n");
    return 2;
  }
  std::string password;
  if (!ReadPassword(&password)) {
    std::fprintf(stderr, "fenwarp-sync: no password on standard input\n");
    return 2;
  }
  platform::HttpClientOptions client_options;
  client_options.timeout_ms = 90000;
  auto client = platform::HttpClient::Create(client_options);
  if (!client) {
    Wipe(&password);
    std::fprintf(stderr, "fenwarp-sync: no HTTP client\n");
    return 1;
  }
  client->SetServer(url);
  std::string body = "_System=Login&_Login=1&_Account=" + FormEncode(options.login_account) +
                     "&Password=" + FormEncode(password) + "&notimecard=1";
  Wipe(&password);
  platform::HttpRequest request;
  request.method = platform::HttpMethod::kPost;
  request.target = url.path.empty() ? "/" : url.path;
  const platform::HttpResult sent = client->Send(&request, body);
  Wipe(&body);
  if (sent != platform::HttpResult::kDone) {
    std::fprintf(stderr, "fenwarp-sync: the server could not be reached for the login\n");
    return 1;
  }
  if (!client->GetCookie("Login", cookie) || cookie->empty() || *cookie == "-") {
    cookie->clear();
    std::fprintf(stderr, "fenwarp-sync: the server refused the login (HTTP status %d)\n", request.status);
    return 1;
  }
  return 0;
}

// The Login cookie from the login, the file or the environment.
int TakeLoginCookie(const Options& options, std::string* cookie) {
  if (!options.login_account.empty()) return FormLogin(options, cookie);
  if (!options.cookie_file.empty()) {
    std::ifstream file(options.cookie_file);
    if (!file) {
      std::fprintf(stderr, "fenwarp-sync: cannot read %s\n", options.cookie_file.c_str());
      return 2;
    }
    std::getline(file, *cookie);
    if (!cookie->empty() && cookie->back() == '\r') cookie->pop_back();
    return 0;
  }
  if (const char* value = std::getenv("FENWARP_COOKIE_LOGIN"); value != nullptr) *cookie = value;
  return 0;
}

int Failed(int32_t hr, const char* what) {
  std::fprintf(stderr, "fenwarp-sync: %s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
  return 1;
}

// Sets a property; a failure is a command line that cannot run.
bool SetProperty(FenwarpControl* control, const char* name, const std::string& value) {
  return fenwarp_invoke_name(control, name, value.c_str(), nullptr) == 0;
}

// Calls a member and prints its result, one line.
int32_t CallAndPrint(FenwarpControl* control, int32_t dispid, const char* argument) {
  FenwarpResult result;
  const int32_t hr = fenwarp_invoke_dispid(control, dispid, argument, &result);
  if (result.kind == FENWARP_RESULT_TEXT) {
    std::printf("%s\n", result.text);
    fenwarp_free(result.text);
  } else if (result.kind == FENWARP_RESULT_NUMBER) {
    std::printf("%d\n", static_cast<int>(result.number));
  }
  return hr;
}

int32_t NumberOf(FenwarpControl* control, int32_t dispid) {
  FenwarpResult result;
  if (fenwarp_invoke_dispid(control, dispid, nullptr, &result) != 0) return 0;
  return result.kind == FENWARP_RESULT_NUMBER ? result.number : 0;
}

// The server's refusal during the last sync, on standard error; false when
// there was none. The text is the server's, one line without markup.
bool PrintServerError(FenwarpControl* control) {
  int32_t status = 0, code = 0;
  char* text = nullptr;
  if (fenwarp_server_error(control, &status, &code, &text) == 0) return false;
  std::string line = "fenwarp-sync: server error " + std::to_string(code);
  if (status != 200 && status != code) line += " (HTTP " + std::to_string(status) + ")";
  if (text != nullptr && text[0] != '\0') line += std::string(": ") + text;
  fenwarp_free(text);
  std::fprintf(stderr, "%s\n", line.c_str());
  return true;
}

int RunSync(FenwarpControl* control, const Options& options) {
  const std::string& kind = options.words[0];
  const std::string& direction = options.words[1];
  // Sync methods by direction (to-pim, from-pim, both), then the report's
  // summary, count, next page and has-next.
  int32_t sync = 0, summary = 0;
  if (kind == "address") {
    sync = direction == "to-pim" ? 7 : direction == "from-pim" ? 6 : direction == "both" ? 8 : 0;
    summary = 31;
  } else if (kind == "schedule") {
    sync = direction == "to-pim" ? 14 : direction == "from-pim" ? 16 : direction == "both" ? 15 : 0;
    summary = 38;
  } else {
    return Usage("the kind is address or schedule");
  }
  if (sync == 0) return Usage("the direction is to-pim, from-pim or both");
  const int32_t sync_hr = fenwarp_invoke_dispid(control, sync, nullptr, nullptr);
  // A refusal the run passed over (it answered S_OK) is a failure too.
  if (PrintServerError(control)) return sync_hr != 0 ? Failed(sync_hr, fenwarp_name_of_dispid(sync)) : 1;
  CallAndPrint(control, summary, nullptr);
  fenwarp_invoke_dispid(control, kSetIterationLimitDispid, std::to_string(options.page_size).c_str(), nullptr);
  NumberOf(control, summary + 1);
  do {
    CallAndPrint(control, summary + 2, nullptr);
  } while (NumberOf(control, summary + 3) != 0);
  if (sync_hr != 0) return Failed(sync_hr, fenwarp_name_of_dispid(sync));
  return 0;
}

int RunInvoke(FenwarpControl* control, const Options& options) {
  int32_t dispid = -1;
  int32_t number = 0;
  if (ParsePositive(options.member, &number)) {
    if (fenwarp_name_of_dispid(number) != nullptr) dispid = number;
  } else {
    dispid = fenwarp_dispid_of_name(options.member.c_str());
  }
  if (dispid < 0) return Usage(("no member " + options.member).c_str());
  if (dispid == kCookieLoginDispid) {
    return Usage("the Login cookie is never shown or taken on the command line");
  }
  if (options.page_size_given) {
    fenwarp_invoke_dispid(control, kSetIterationLimitDispid, std::to_string(options.page_size).c_str(), nullptr);
  }
  const int32_t hr = CallAndPrint(control, dispid, options.has_argument ? options.argument.c_str() : nullptr);
  if (hr != 0) return Failed(hr, fenwarp_name_of_dispid(dispid));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "fenwarp-sync")) return 0;
  Options options;
  if (const int status = ParseOptions(argc, argv, &options); status != 0) {
    return status < 0 ? 0 : status;
  }
  if (!options.contacts_dir.empty()) setenv("FENWARP_CONTACTS_DIR", options.contacts_dir.c_str(), 1);
  if (!options.calendar_dir.empty()) setenv("FENWARP_CALENDAR_DIR", options.calendar_dir.c_str(), 1);

  FenwarpControl* control = fenwarp_create();
  if (control == nullptr) return Failed(static_cast<int32_t>(0x8007000E), "fenwarp_create");
  int status = 0;
  for (const auto& [name, url] : options.images) {
    const int32_t dispid = fenwarp_dispid_of_name(name.c_str());
    const char* member = fenwarp_name_of_dispid(dispid);
    const std::string_view member_name = member != nullptr ? member : "";
    if (member_name.size() < 5 || member_name.substr(member_name.size() - 5) != "Image") {
      status = Usage(("no image property " + name).c_str());
      break;
    }
    if (!SetProperty(control, member, url)) status = Usage(("the image URL of " + name + " is no text").c_str());
  }
  if (status == 0 && !options.server_url.empty() && !SetProperty(control, "ServerUrl", options.server_url)) {
    status = Usage("the server URL is no text");
  }
  if (status == 0 && !SetProperty(control, "CookiePath", options.cookie_path)) {
    status = Usage("the cookie path is no text");
  }
  if (status == 0) {
    std::string cookie;
    status = TakeLoginCookie(options, &cookie);
    if (status == 0 && !cookie.empty() && !SetProperty(control, "CookieLogin", cookie)) {
      status = Usage("the Login cookie is no text");
    }
    Wipe(&cookie);
  }
  if (status == 0) status = options.invoke ? RunInvoke(control, options) : RunSync(control, options);
  fenwarp_destroy(control);
  return status;
}
