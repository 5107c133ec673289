// The manager's shell commands: "status", "start", "stop" and "reload" run
// the server page's own operations without showing the sheet and print
// what the page then shows as the server's state (control 1002).
//
// "start" and "stop" then wait while the service is start- or
// stop-pending, looking every 1000 ms (on the control-file path the
// page's own 6000-ms wait is all). The result is the exit code: 0 when the
// server runs afterwards ("stop": when it is stopped); "status" answers 3
// when it is stopped; otherwise 1.
#ifndef HTTPSERVER_MANAGER_MANAGER_COMMAND_H_
#define HTTPSERVER_MANAGER_MANAGER_COMMAND_H_

#include <iosfwd>
#include <string>

class CManagerApp;

// True for the four command words.
bool IsManagerCommand(const std::string& word);
// Loads the environment and the settings of `app` and runs `command`.
int RunManagerCommand(CManagerApp& app, const std::string& command, std::ostream& output);

#endif  // HTTPSERVER_MANAGER_MANAGER_COMMAND_H_
