#include "tools/mailtool/smtp_command.h"

#include <fstream>
#include <iostream>

#include "modules/mail/protocols/mail_error.h"
#include "modules/mail/protocols/smtp_client.h"
#include "tools/mailtool/tool_arguments.h"

namespace {

struct SmtpArguments {
  std::string host;
  int port = 0;
  int timeout_ms = -1;
  std::string from;
  std::string to, cc, bcc;
  std::string file;
};

bool ReadArguments(const std::vector<std::string>& args, SmtpArguments& out) {
  bool have_host = false, have_port = false, have_from = false, have_to = false;
  size_t i = 0;
  for (; i + 1 < args.size(); i += 2) {
    const std::string& name = args[i];
    const std::string& value = args[i + 1];
    if (name == "--host") {
      out.host = value;
      have_host = true;
    } else if (name == "--port") {
      if (!ReadNumber(value, 1, 65535, out.port)) return false;
      have_port = true;
    } else if (name == "--timeout") {
      if (!ReadNumber(value, 0, 86400000, out.timeout_ms)) return false;
    } else if (name == "--from") {
      out.from = value;
      have_from = true;
    } else if (name == "--to") {
      out.to = value;
      have_to = true;
    } else if (name == "--cc") {
      out.cc = value;
    } else if (name == "--bcc") {
      out.bcc = value;
    } else {
      break;
    }
  }
  if (i + 1 != args.size()) return false;
  out.file = args[i];
  return have_host && have_port && have_from && have_to;
}

// One line for a step: "ok", or the client's error (the connection's when
// the client holds none) and the server's reply code when one was kept.
bool Report(const char* step, bool ok, CSmtpClient& client) {
  std::cout << step;
  if (ok) {
    std::cout << " ok\n";
    return true;
  }
  int32_t error = client.GetLastError();
  if (error == kMailErrorNone) error = client.GetConnection().GetLastError();
  std::cout << " failed error " << error;
  const CErrorDetail& detail = CMailError::Get();
  if (detail.available != 0) std::cout << " detail " << detail.code;
  std::cout << '\n';
  return false;
}

}  // namespace

int RunSmtpCommand(const std::vector<std::string>& args) {
  SmtpArguments a;
  if (!ReadArguments(args, a)) {
    std::cerr << "usage: mailtool smtp --host H --port P [--timeout MS] --from A --to LIST"
                 " [--cc LIST] [--bcc LIST] FILE\n";
    return 1;
  }
  std::ifstream message(a.file, std::ios::binary);
  if (!message) {
    std::cerr << "mailtool: cannot read " << a.file << '\n';
    return 1;
  }
  CSmtpClient client;
  if (a.timeout_ms >= 0) client.GetConnection().SetTimeout(a.timeout_ms);
  if (!Report("connect", client.Connect(a.host, a.port), client)) return 1;
  // As web mail runs the steps: recipients only after the sender, each list
  // that is not empty until one is refused, the message only when all were
  // accepted, and QUIT whatever happened.
  bool ok = Report("mail", client.MailFrom(a.from), client);
  for (const std::string* list : {&a.to, &a.cc, &a.bcc}) {
    if (!ok) break;
    if (!list->empty()) ok = Report("rcpt", client.RcptToList(*list), client);
  }
  if (ok) ok = Report("data", client.Data(message), client);
  bool quit = Report("quit", client.Quit(), client);
  return ok && quit ? 0 : 1;
}
