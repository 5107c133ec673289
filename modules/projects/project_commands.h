// CProjectCommands: the projects module's command object, which the
// command container hands to templates as "Project". Each command reads
// its request parameters, checks the caller, runs one model operation and
// answers a value for the page. It keeps no state.
//
// The 44 command names are compared without regard to case in their fixed
// order; a name that is none of them answers the null value.
//
// The pages decide what they offer, and the commands check again before
// anything changes: nobody logged in is 10102, and a user the project's
// test refuses is 16201 (read: "Update", "CopyDraft", "AddComment",
// "LimitPath", "GetPathSelect", "SetPersonalView", "Read"; modify: themes,
// tasks, documents, their notify list and lock, links, and deleting
// another user's comment; manage: "Modify", "Delete", "Finish", "Resume",
// items, "SetLogo", "SetMessage", "SetUserMemo" and an "ImportCSV" into a
// project that is there). "Entry", an "ImportCSV" that makes its project
// and the other draft commands need a user only; the three access tests
// answer null without one.
#ifndef MODULES_PROJECTS_PROJECT_COMMANDS_H_
#define MODULES_PROJECTS_PROJECT_COMMANDS_H_

#include <cstdint>

#include "framework/groupware/csv_import.h"
#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CProjectCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CProjectCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  static const TCommandTable<Command> kCommands;

 private:
  static const Command kCommandList[];

  // Projects.
  const CValue& Update(CValueCollection* arguments);
  const CValue& Entry(CValueCollection* arguments);
  const CValue& Modify(CValueCollection* arguments);
  const CValue& Delete(CValueCollection* arguments);
  const CValue& Finish(CValueCollection* arguments);
  const CValue& Resume(CValueCollection* arguments);

  // Themes and tasks.
  const CValue& EntryTheme(CValueCollection* arguments);
  const CValue& ModifyTheme(CValueCollection* arguments);
  const CValue& DeleteTheme(CValueCollection* arguments);
  const CValue& EntryTask(CValueCollection* arguments);
  const CValue& ModifyTask(CValueCollection* arguments);
  const CValue& DeleteTask(CValueCollection* arguments);
  const CValue& StartTask(CValueCollection* arguments);
  const CValue& FinishTask(CValueCollection* arguments);
  const CValue& SetTaskStatus(CValueCollection* arguments);

  // Documents and the draft.
  const CValue& AddDocument(CValueCollection* arguments);
  const CValue& ModifyDocument(CValueCollection* arguments);
  const CValue& DeleteDocument(CValueCollection* arguments);
  const CValue& SetDocumentNotify(CValueCollection* arguments);
  const CValue& LockDocument(CValueCollection* arguments);
  const CValue& ReleaseDocument(CValueCollection* arguments);
  const CValue& ClearDraft(CValueCollection* arguments);
  const CValue& SetDraft(CValueCollection* arguments);
  const CValue& CopyDraft(CValueCollection* arguments);
  const CValue& InitDraft(CValueCollection* arguments);

  // Items, comments, links, logo, message and memo.
  const CValue& AddItem(CValueCollection* arguments);
  const CValue& ModifyItem(CValueCollection* arguments);
  const CValue& DeleteItem(CValueCollection* arguments);
  const CValue& AddComment(CValueCollection* arguments);
  const CValue& DeleteComment(CValueCollection* arguments);
  const CValue& AddLink(CValueCollection* arguments);
  const CValue& ModifyLink(CValueCollection* arguments);
  const CValue& DeleteLink(CValueCollection* arguments);
  const CValue& SetLogo(CValueCollection* arguments);
  const CValue& SetMessage(CValueCollection* arguments);
  const CValue& SetUserMemo(CValueCollection* arguments);

  // The user's view of the tree.
  const CValue& LimitPath(CValueCollection* arguments);
  const CValue& GetPathSelect(CValueCollection* arguments);
  const CValue& SetPersonalView(CValueCollection* arguments);
  const CValue& Read(CValueCollection* arguments);

  // Access tests: true, else null.
  const CValue& IsAccessRead(CValueCollection* arguments);
  const CValue& IsAccessModify(CValueCollection* arguments);
  const CValue& IsAccessManage(CValueCollection* arguments);

  const CValue& ImportCSV(CValueCollection* arguments);
};

#endif  // MODULES_PROJECTS_PROJECT_COMMANDS_H_
