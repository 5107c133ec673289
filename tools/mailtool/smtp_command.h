// "mailtool smtp": sends a file to an SMTP server through the mail client,
// step by step as web mail sends a composed mail.
#ifndef TOOLS_MAILTOOL_SMTP_COMMAND_H_
#define TOOLS_MAILTOOL_SMTP_COMMAND_H_

#include <string>
#include <vector>

// The arguments after "smtp". Prints one line per step and answers the exit
// status: 0 when every step succeeded, 1 otherwise (also for a command line
// it does not understand, after the usage on standard error).
int RunSmtpCommand(const std::vector<std::string>& args);

#endif  // TOOLS_MAILTOOL_SMTP_COMMAND_H_
