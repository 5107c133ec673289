// CToDoCommands: the to-do list's command object, which the command
// container hands to templates as "ToDo". Each command reads its request
// parameters (the Invoke arguments are not used), runs one operation of the
// personal to-do list and answers a value for the page. It keeps no state.
//
// Command names are compared without regard to case, in the module's fixed
// order; any other name answers the null value. Every command changes the
// list and runs only on a POST (10106 on any other request).
//
// "Entry" and "Modify" take a limit date unless "NoLimit" is a non-zero
// integer: "LimitDate" as the running page resolves names, or the request
// parameter when no page runs; a missing or invalid date is 10401.
#ifndef MODULES_FOLDERS_PERSONAL_TO_DO_COMMANDS_H_
#define MODULES_FOLDERS_PERSONAL_TO_DO_COMMANDS_H_

#include <cstdint>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CToDoCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CToDoCommands::*)();
  using Command = TCommand<Handler>;
  static const TCommandTable<Command> kCommands;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const Command kCommandList[];

  const CValue& Entry();
  const CValue& Modify();
  const CValue& Finish();
  const CValue& CancelFinished();
  const CValue& Delete();
  const CValue& SetUserCategory();
};

#endif  // MODULES_FOLDERS_PERSONAL_TO_DO_COMMANDS_H_
