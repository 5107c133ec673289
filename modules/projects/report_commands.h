// CReportCommands: the reports' command object, which the command
// container hands to templates as "Report". Each command reads its request
// parameters or template arguments, runs one model operation and answers
// a value for the page. It keeps no state.
//
// The 37 command names are compared without regard to case in their fixed
// order; a name that is none of them, and a command whose operation is not
// built yet, answers the null value.
//
// The model operations check the caller before anything changes: the
// form, the fixed items and the managers need a report manager or the
// office administrator (10102, 16701); queries need a logged-in user
// (10102). "IsManager" and "AccessManage" answer from the stored manager
// list alone.
#ifndef MODULES_PROJECTS_REPORT_COMMANDS_H_
#define MODULES_PROJECTS_REPORT_COMMANDS_H_

#include <cstdint>

#include "framework/module_commands.h"

class CReportCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CReportCommands::*)(CValueCollection* arguments);
  struct Command {
    const char* name;
    Handler handler;  // null: not built yet
  };
  static constexpr int32_t kCommandCount = 37;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  static const Command kCommands[kCommandCount];

 private:
  // Personal view and arguments.
  const CValue& SetPersonalView(CValueCollection* arguments);
  const CValue& ClearPersonalArgs(CValueCollection* arguments);
  const CValue& GetPersonalArg(CValueCollection* arguments);
  const CValue& SetPersonalArg(CValueCollection* arguments);

  // The form.
  const CValue& SetFixedItem(CValueCollection* arguments);
  const CValue& AddItem(CValueCollection* arguments);
  const CValue& ModifyItem(CValueCollection* arguments);
  const CValue& DeleteItem(CValueCollection* arguments);

  // Queries and the personal search.
  const CValue& AddQuery(CValueCollection* arguments);
  const CValue& ModifyQuery(CValueCollection* arguments);
  const CValue& DeleteQuery(CValueCollection* arguments);
  const CValue& SetSearchCondition(CValueCollection* arguments);

  // Managers.
  const CValue& IsManager(CValueCollection* arguments);
  const CValue& AccessManage(CValueCollection* arguments);
  const CValue& SetManager(CValueCollection* arguments);
};

#endif  // MODULES_PROJECTS_REPORT_COMMANDS_H_
