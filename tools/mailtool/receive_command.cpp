/*
 * Runs a mail receiver from the command line. RunReceiveCommand has ReadArguments turn the words
 * into one ReceiveArguments, sets the timeout, logs in and hands the operations one by one to Run,
 * or only tries the connection for "test". The whole command line is parsed before a receiver is
 * made, so a misspelt last operation means that nothing is sent. All operations share one receiver
 * and one login.
 */
#include "tools/mailtool/receive_command.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "modules/mail/protocols/mail_receiver.h"
#include "tools/mailtool/tool_arguments.h"

namespace {

struct Operation {
  std::string name;
  int number = 0;
  std::string file;
};

// Minus one marks a port or timeout that was not given: a missing port is refused, though 0
// passes, and a missing timeout leaves the connection's own. The have_ flags let an empty user or
// password count as given.
struct ReceiveArguments {
  std::string host;
  int port = -1;
  int timeout_ms = -1;
  std::string user, password;
  bool have_user = false, have_password = false;
  bool apop = false;
  std::vector<Operation> operations;
};

// "count", "retr:2:FILE", "delete:3" ...
bool ReadOperation(const std::string& text, Operation& op) {
  size_t colon = text.find(':');
  op.name = text.substr(0, colon);
  if (op.name == "count" || op.name == "uids" || op.name == "sizes" || op.name == "commit" ||
      op.name == "logout" || op.name == "test") {
    return colon == std::string::npos;
  }
  if (colon == std::string::npos) return false;
  std::string rest = text.substr(colon + 1);
  if (op.name == "delete") return ReadNumber(rest, 0, 999999999, op.number);
  if (op.name != "retr" && op.name != "header") return false;
  // Only the first colon here ends the number, so the file name may hold more: "retr:2:a:b" leaves
  // "2:a:b", which gives number 2 and file "a:b". "retr:2:" is refused for its empty name.
  size_t second = rest.find(':');
  if (second == std::string::npos || second + 1 == rest.size()) return false;
  op.file = rest.substr(second + 1);
  return ReadNumber(rest.substr(0, second), 0, 999999999, op.number);
}

// Options come first; the first word without "--" starts the operations, and an option after it is
// refused as an unknown operation. A repeated option overwrites the earlier value.
bool ReadArguments(const std::vector<std::string>& args, ReceiveArguments& out) {
  size_t i = 0;
  while (i < args.size() && args[i].starts_with("--")) {
    const std::string& name = args[i];
    if (name == "--apop") {
      out.apop = true;
      ++i;
      continue;
    }
    if (i + 1 >= args.size()) return false;
    const std::string& value = args[i + 1];
    i += 2;
    if (name == "--host") {
      out.host = value;
    } else if (name == "--port") {
      if (!ReadNumber(value, 0, 65535, out.port)) return false;
    } else if (name == "--timeout") {
      if (!ReadNumber(value, 0, 86400000, out.timeout_ms)) return false;
    } else if (name == "--user") {
      out.user = value;
      out.have_user = true;
    } else if (name == "--pass") {
      out.password = value;
      out.have_password = true;
    } else {
      return false;
    }
  }
  for (; i < args.size(); ++i) {
    Operation op;
    if (!ReadOperation(args[i], op)) return false;
    out.operations.push_back(op);
  }
  if (out.host.empty() || out.port < 0 || out.operations.empty()) return false;
  bool test = out.operations.front().name == "test";
  // "test" stands alone and needs no login; everything else needs one.
  if (test) return out.operations.size() == 1;
  for (const Operation& op : out.operations) {
    if (op.name == "test") return false;
  }
  return out.have_user && out.have_password;
}

bool Failed(const std::string& name) {
  std::cout << name << " failed\n";
  return false;
}

// Buffered text may reach the file only at close, so the state is read after it; a failed open,
// write or close answers false.
bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

// ReadOperation admits only the names handled here and "test", which never gets this far. A new
// name must be added in both places, or it would pass here as a silent success.
bool Run(CMailReceiver& receiver, const Operation& op) {
  if (op.name == "count") {
    int32_t count = 0;
    if (!receiver.GetCount(count)) return Failed(op.name);
    std::cout << "count " << count << '\n';
  } else if (op.name == "uids") {
    std::vector<std::string> ids;
    if (!receiver.GetUidList(ids)) return Failed(op.name);
    std::cout << "uids";
    for (const std::string& id : ids) std::cout << ' ' << id;
    std::cout << '\n';
  } else if (op.name == "sizes") {
    std::vector<int32_t> sizes;
    if (!receiver.GetSizeList(sizes)) return Failed(op.name);
    std::cout << "sizes";
    for (int32_t size : sizes) std::cout << ' ' << size;
    std::cout << '\n';
  } else if (op.name == "retr" || op.name == "header") {
    // The file is written only once the whole text arrived.
    std::ostringstream text;
    if (!receiver.Retrieve(op.number, text, op.name == "header")) return Failed(op.name);
    if (!WriteFile(op.file, text.str())) {
      std::cerr << "mailtool: cannot write " << op.file << '\n';
      return Failed(op.name);
    }
    std::cout << op.name << " ok\n";
  } else if (op.name == "delete" || op.name == "commit" || op.name == "logout") {
    bool ok = op.name == "delete"   ? receiver.Delete(op.number)
              : op.name == "commit" ? receiver.Commit()
                                    : receiver.Logout();
    if (!ok) return Failed(op.name);
    std::cout << op.name << " ok\n";
  }
  return true;
}

}  // namespace

int RunReceiveCommand(bool imap, const std::vector<std::string>& args) {
  ReceiveArguments a;
  if (!ReadArguments(args, a)) {
    std::cerr << "usage: mailtool pop3|imap --host H --port P --user U --pass W [--apop]"
                 " [--timeout MS] OPS...\n"
                 "       mailtool pop3|imap --host H --port P [--timeout MS] test\n"
                 "OPS: count uids sizes retr:N:FILE header:N:FILE delete:N commit logout\n";
    return 1;
  }
  CMailReceiverHolder holder(imap);
  CMailReceiver& receiver = holder.Get();
  // Set before the login or the test, because both connect.
  if (a.timeout_ms >= 0) receiver.GetConnection().SetTimeout(a.timeout_ms);
  if (a.operations.front().name == "test") {
    int32_t code = holder.TestConnection(a.host, a.port);
    std::cout << "test " << code << '\n';
    return code == 0 ? 0 : 1;
  }
  if (!receiver.Login(a.host, a.user, a.password, a.apop, a.port)) {
    int32_t error = receiver.GetLastError();
    // A connect that failed leaves the receiver's error 0 and the reason in
    // the connection.
    if (error == 0) error = receiver.GetConnection().GetLastError();
    std::cout << "login failed error " << error << '\n';
    return 1;
  }
  std::cout << "login ok\n";
  bool ok = true;
  // Run stands left of the && so that it is called even after a failure: in "retr:9:F logout" a
  // failed retr still lets logout run, and the exit status is 1 all the same.
  for (const Operation& op : a.operations) ok = Run(receiver, op) && ok;
  return ok ? 0 : 1;
}
