// synctool: one request of the sync client library from the command line,
// for scripts and the tests against a running server.
//
//   synctool --url URL [--cookie-file F] [--label NAME] [--retries N] [--timeout MS]
//            [--zone TZNAME] (get QUERY | post BODY | download PAGE | change PAGE WORD...)
//
// The session is opened as the desktop sync control opens its own: labelled
// NAME (default "Fenwarp") with the number 1, 1 retry and 90000 ms unless
// given, the locale cookie "lc" en_US.UTF-8, and, with --cookie-file, the
// extra header line "Cookie:Login=<first line of F>;path=/". The login
// cookie is a password equivalent, so it is read from a file and never
// taken from the command line. --zone gives the calendar page the zone its
// dates and times are in, as the desktop control gives its own.
//
// "get" downloads the object path followed by QUERY; "post" uploads BODY
// (the library adds its mode suffix and "&rw=1"). It prints
// "result R error E status S" (the library's result, last error and the
// session's last status), then every reply line read, its fields joined by
// a tab, a line feed inside a field shown as "\n". Exits 0 when R is 1, 1
// when it is 0, 2 for a command line it cannot run.
//
// "download PAGE" fetches one of the sync pages through the session's own
// request of it and prints "result R error E status S", then one line per
// record: "record" and key=value fields in the page's upload-key order ("i"
// and "ts" first; dates Y.M.D, times H.M, flags 0 or 1, texts with tab, line
// feed and backslash written \t, \n and \\; address values keyed by their
// column id), then "relation S L" lines and "timestamp N" for the pages
// with relations. SyncSetting prints one "setting" line with every value,
// SyncQVVersion a "version" line. The words of these lines are separated by
// tabs. "change PAGE WORD..." downloads, then applies its words in order:
// "new LOCAL key=value...", "modify ID key=value...", "delete ID",
// "relation S L", "category NAME", "mail key=value..." (values written as
// download prints them), uploads with the list timestamp -1 as the desktop
// control does, and prints the result line and the page as after the reply.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "syncclient/csv_field_list.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_http_session.h"
#include "syncclient/sync_request.h"
#include "tools/synctool_pages.h"
#include "tools/mailtool/tool_arguments.h"
#include "qrv_version.h"

namespace {

using syncclient::CCsvFieldList;
using syncclient::CSyncHttpSession;
using syncclient::CSyncReply;

// A request that keeps every line of its reply, for get and post alike.
class CToolRequest : public syncclient::CSyncRequest {
 public:
  CToolRequest(CSyncHttpSession* session, std::string query, std::string body)
      : CSyncRequest(session), query_(std::move(query)), body_(std::move(body)) {}

  // The body given on the command line stands for changes to a list the
  // tool knows, so the request counts as loaded for its upload.
  void ReadyUpload() { SetLoaded(true); }

  int ReadReply(CSyncReply& reply) override { return ReadLines(reply); }
  int ReadUploadReply(CSyncReply& reply) override { return ReadLines(reply); }
  void BuildDownloadUrl(std::string* url) override {
    *url = GetSession()->GetObjectPath() + query_;
  }
  void WriteUploadBody(std::string* body) override { *body += body_; }

  const std::vector<std::string>& GetLines() const { return lines_; }

 private:
  int ReadLines(CSyncReply& reply) {
    std::string line;
    while (reply.NextLine(&line)) {
      lines_.push_back(line);
      if (CheckErrorLine(line)) return 0;
    }
    return 1;
  }

  std::string query_;
  std::string body_;
  std::vector<std::string> lines_;
};

int Usage() {
  std::cerr << "usage: synctool --url URL [--cookie-file F] [--label NAME] [--retries N] [--zone TZNAME]"
               " [--timeout MS] (get QUERY | post BODY | download PAGE | change PAGE WORD...)\n"
               "       synctool --version\n";
  return 2;
}

void PrintFields(const std::string& line) {
  CCsvFieldList fields(line);
  std::string out;
  for (size_t i = 0; i < fields.GetCount(); ++i) {
    if (i > 0) out += '\t';
    for (char c : fields.GetFields()[i]) {
      if (c == '\n') {
        out += "\\n";
      } else {
        out += c;
      }
    }
  }
  std::cout << out << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "synctool")) return 0;
  std::string url, cookie_file, label = "Fenwarp", zone, command, operand;
  std::vector<std::string> words;
  int retries = 1, timeout = 90000;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    bool has_value = i + 1 < argc;
    if (word == "--url" && has_value) {
      url = argv[++i];
    } else if (word == "--cookie-file" && has_value) {
      cookie_file = argv[++i];
    } else if (word == "--label" && has_value) {
      label = argv[++i];
    } else if (word == "--zone" && has_value) {
      zone = argv[++i];
    } else if (word == "--retries" && has_value) {
      if (!ReadNumber(argv[++i], 1, 100, retries)) return Usage();
    } else if (word == "--timeout" && has_value) {
      if (!ReadNumber(argv[++i], 1, 3600000, timeout)) return Usage();
    } else if ((word == "get" || word == "post" || word == "download") && i + 2 == argc) {
      command = word;
      operand = argv[++i];
    } else if (word == "change" && i + 2 < argc) {
      command = word;
      operand = argv[++i];
      words.assign(argv + i + 1, argv + argc);
      i = argc;
    } else {
      return Usage();
    }
  }
  if (url.empty() || command.empty()) return Usage();

  std::string cookie_line;
  if (!cookie_file.empty()) {
    std::ifstream in(cookie_file, std::ios::binary);
    std::string login;
    if (!in || !std::getline(in, login)) {
      std::cerr << "synctool: cannot read the cookie file " << cookie_file << "\n";
      return 2;
    }
    if (!login.empty() && login.back() == '\r') login.pop_back();
    cookie_line = "Cookie:Login=" + login + ";path=/";
  }

  syncclient::SyncSessionOpenRecord open;
  open.create = 1;
  open.timeout = timeout;
  open.retries = retries;
  CSyncHttpSession* session = syncclient::SyncOpenSession(&open);
  int result = 0;
  std::vector<std::string> lines;
  if (session != nullptr) {
    session->SetLabel(label.c_str(), 1);
    bool ready = session->Connect(url.c_str()) && session->SetLocaleCookie("en_US.UTF-8") &&
                 (cookie_line.empty() || session->SetExtraHeader(cookie_line.c_str())) &&
                 session->SetZone(zone.c_str());
    if (command == "download" || command == "change") {
      int status = 1;
      if (ready) {
        status = synctool::RunPageCommand(session, command, operand, words, std::cout, std::cerr);
      } else {
        std::cout << "result\t0\terror\t" << syncclient::SyncGetLastError() << "\tstatus\t"
                  << session->GetLastStatus() << "\n";
      }
      syncclient::SyncCloseSession(session->GetId());
      return status;
    }
    if (ready) {
      bool post = command == "post";
      CToolRequest request(session, post ? "" : operand, post ? operand : "");
      if (post) {
        request.ReadyUpload();
        result = request.Upload();
      } else {
        result = request.Download(true);
      }
      lines = request.GetLines();
    }
  }
  std::cout << "result " << result << " error " << syncclient::SyncGetLastError() << " status "
            << (session == nullptr ? 0 : session->GetLastStatus()) << "\n";
  for (const std::string& line : lines) PrintFields(line);
  if (session != nullptr) syncclient::SyncCloseSession(session->GetId());
  return result == 1 ? 0 : 1;
}
