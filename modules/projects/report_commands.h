// CReportCommands: the reports' command object, which the command
// container hands to templates as "Report". Each command reads its request
// parameters or template arguments, runs one model operation and answers
// a value for the page. It keeps no state.
//
// The 37 command names are compared without regard to case in their fixed
// order; a name that is none of them answers the null value.
//
// The caller is checked before anything changes: every change needs a
// logged-in user (10102). The form, the fixed items, the managers, "DeleteAll"
// and "ImportCSV" need a report manager or the office administrator
// (16701). A report is changed ("Modify", "Delete", "Public") only by a
// reader (16702) who wrote it or manages reports (16701); notifying,
// commenting and subscribing need a reader (16702); a comment is deleted
// by its writer, the report's writer or a manager (16701). "IsManager" and
// "AccessManage" answer from the stored manager list alone.
#ifndef MODULES_PROJECTS_REPORT_COMMANDS_H_
#define MODULES_PROJECTS_REPORT_COMMANDS_H_

#include <cstdint>

#include "framework/groupware/csv_import.h"
#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CReportCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CReportCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  static const TCommandTable<Command> kCommands;

 private:
  static const Command kCommandList[];

  // The draft.
  const CValue& ClearDraft(CValueCollection* arguments);
  const CValue& InitDraft(CValueCollection* arguments);
  const CValue& SetDraft(CValueCollection* arguments);
  const CValue& CheckDraft(CValueCollection* arguments);
  const CValue& SetDraftNotify(CValueCollection* arguments);
  const CValue& SetDraftCompany(CValueCollection* arguments);

  // Reports, comments, notices and reading.
  const CValue& Entry(CValueCollection* arguments);
  const CValue& Modify(CValueCollection* arguments);
  const CValue& Delete(CValueCollection* arguments);
  const CValue& AddNotify(CValueCollection* arguments);
  const CValue& AddComment(CValueCollection* arguments);
  const CValue& DeleteComment(CValueCollection* arguments);
  const CValue& Public(CValueCollection* arguments);
  const CValue& CleanNotifiedData(CValueCollection* arguments);
  const CValue& Read(CValueCollection* arguments);
  const CValue& Subscribe(CValueCollection* arguments);
  const CValue& Unsubscribe(CValueCollection* arguments);
  const CValue& SetException(CValueCollection* arguments);
  const CValue& IsException(CValueCollection* arguments);
  const CValue& AccessRead(CValueCollection* arguments);
  const CValue& DeleteAll(CValueCollection* arguments);
  const CValue& ImportCSV(CValueCollection* arguments);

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
