// "mailtool pop3" and "mailtool imap": a mail receiver's operations run
// from the command line, in the order given, as receiving mail calls them.
#ifndef TOOLS_MAILTOOL_RECEIVE_COMMAND_H_
#define TOOLS_MAILTOOL_RECEIVE_COMMAND_H_

#include <string>
#include <vector>

// The arguments after "pop3" or "imap":
//   --host H --port P --user U --pass W [--apop] [--timeout MS] OPS...
//   --host H --port P [--timeout MS] test
// Prints "login ok" or "login failed error N", then a line per operation:
// "count N", "uids ID...", "sizes N...", "retr ok" and "header ok" (for
// retr:N:FILE and header:N:FILE, which write the text into FILE),
// "delete ok" (delete:N), "commit ok", "logout ok", or the operation's name
// and "failed". "test" prints "test" and what TestConnection answers.
// Answers the exit status: 0 when everything succeeded, 1 otherwise (also
// for a command line it does not understand, after the usage on standard
// error).
int RunReceiveCommand(bool imap, const std::vector<std::string>& args);

#endif  // TOOLS_MAILTOOL_RECEIVE_COMMAND_H_
