// qrv4-invoke: runs one command of a module's command object as a given
// user against an instance, the way a page would call it, without a page.
//
//   qrv4-invoke --instance DIR [--user ID] [--post] [--admin] [--cookie TEXT]
//               [--stz ZONE] [--lc LOCALE] [--now YYYY-MM-DDTHH:MM:SS]
//               [--file NAME=PATH]... [--arg VALUE]...
//               MODULE COMMAND [NAME=VALUE | VALUE]...
//
// It goes through the real program and root objects of the instance: the
// request is prepared as a CGI request is (zone, locale, cookies, request
// flags, maintenance window), NAME=VALUE words become request parameters
// and other words the command's arguments in order, both parsed as request
// values are ("12" an integer, "da.2024.1.31" a date); "--arg" passes one
// argument that holds "=". "--file" uploads a file as a multipart POST
// would (it needs "--post"). "--user" logs the user of that id in without a
// password and applies the user's local encoding (in which uploaded files
// are read) and time notation, as a request does; "--admin" counts as having given the administrator password;
// "--now" fixes the request time (read in the server zone) for commands
// whose outcome depends on the day.
// The result is printed in its text form (nothing for the null value, "object
// ID" for an object); the databases are then committed as at the end of a
// request. A failure prints "ERROR code" (or "ERROR" and the page a request
// would show, such as "Login") and commits nothing.
//
// Exit status: 0 done, 1 the command failed, 2 wrong use.
#ifndef TOOLS_INVOKE_INVOKE_REQUEST_H_
#define TOOLS_INVOKE_INVOKE_REQUEST_H_

#include <string>
#include <vector>

// Runs the tool on the words after the program name; what it prints goes
// to standard output (results) and standard error (wrong use).
int RunInvokeTool(const std::vector<std::string>& words);

#endif  // TOOLS_INVOKE_INVOKE_REQUEST_H_
