// CFacilityCommands: the command object that the command container hands
// to templates as "Facility". Its nine commands add, change, delete and
// import the office's facilities and facility groups (facilities.h), each
// from request parameters of fixed names; names are compared without
// regard to case, in the fixed order, and any other name answers null.
#ifndef MODULES_SCHEDULE_FACILITIES_FACILITY_COMMANDS_H_
#define MODULES_SCHEDULE_FACILITIES_FACILITY_COMMANDS_H_

#include <cstdint>

#include "framework/groupware/csv_import.h"
#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CFacilityCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CFacilityCommands::*)();
  using Command = TCommand<Handler>;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const TCommandTable<Command> kCommands;
  static const Command kCommandList[];

  const CValue& Add();
  const CValue& Modify();
  const CValue& Delete();
  const CValue& DeleteAll();
  const CValue& AddGroup();
  const CValue& ModifyGroup();
  const CValue& DeleteGroup();
  const CValue& DeleteAllGroup();
  const CValue& ImportCSV();
};

#endif  // MODULES_SCHEDULE_FACILITIES_FACILITY_COMMANDS_H_
