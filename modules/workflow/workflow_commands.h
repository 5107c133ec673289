// CWorkFlowCommands: the workflow's command object, which the command
// container hands to templates as "WorkFlow". Each command reads request
// parameters and its Invoke arguments, checks the caller, runs one model
// operation and answers a value for the page. It keeps no state.
//
// Command names are compared without regard to case, in the module's fixed
// order; a name that is none of them answers the null value.
#ifndef MODULES_WORKFLOW_WORKFLOW_COMMANDS_H_
#define MODULES_WORKFLOW_WORKFLOW_COMMANDS_H_

#include <cstdint>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CWorkFlowCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CWorkFlowCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;
  static const TCommandTable<Command> kCommands;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const Command kCommandList[];

  const CValue& FolderAdd(CValueCollection* arguments);
  const CValue& FolderModify(CValueCollection* arguments);
  const CValue& FormAdd(CValueCollection* arguments);
  const CValue& FormCopy(CValueCollection* arguments);
  const CValue& FormInfo(CValueCollection* arguments);
  const CValue& FormMemo(CValueCollection* arguments);
  const CValue& FormDelete(CValueCollection* arguments);
  const CValue& FormSubject(CValueCollection* arguments);
  const CValue& FormOrder(CValueCollection* arguments);
  const CValue& ItemAdd(CValueCollection* arguments);
  const CValue& ItemModify(CValueCollection* arguments);
  const CValue& ItemCopy(CValueCollection* arguments);
  const CValue& ItemMove(CValueCollection* arguments);
  const CValue& WorkRemove(CValueCollection* arguments);
  const CValue& Authorize(CValueCollection* arguments);
  const CValue& IsManager(CValueCollection* arguments);
  const CValue& SetManager(CValueCollection* arguments);
  const CValue& ValueToString(CValueCollection* arguments);
  const CValue& DateCheck(CValueCollection* arguments);
  const CValue& FormExportVer(CValueCollection* arguments);
  const CValue& FormExportItemsLabel(CValueCollection* arguments);
  const CValue& FormExportParallelType(CValueCollection* arguments);
  const CValue& ImportFormCSV(CValueCollection* arguments);
  const CValue& CreateListSearchTemporary(CValueCollection* arguments);
  const CValue& CompareAsString(CValueCollection* arguments);
  const CValue& GetListIndex(CValueCollection* arguments);
  const CValue& CheckSpace(CValueCollection* arguments);

  // Route steps, step drafts, work drafts and filing (filing_commands.cpp).
  const CValue& TitleDelete(CValueCollection* arguments);
  const CValue& TitleAdd(CValueCollection* arguments);
  const CValue& TitleModify(CValueCollection* arguments);
  const CValue& IsDecisionTitle(CValueCollection* arguments);
  const CValue& ChangeTitleOrder(CValueCollection* arguments);
  const CValue& GetTitleDefUsers(CValueCollection* arguments);
  const CValue& ClearTitleDraft(CValueCollection* arguments);
  const CValue& FormDraftSetDefUser(CValueCollection* arguments);
  const CValue& SetFormDraft(CValueCollection* arguments);
  const CValue& WorkCreate(CValueCollection* arguments);
  const CValue& WorkDelete(CValueCollection* arguments);
  const CValue& WorkCancel(CValueCollection* arguments);
  const CValue& WorkModify(CValueCollection* arguments);
  const CValue& WorkRoute(CValueCollection* arguments);
  const CValue& WorkCheck(CValueCollection* arguments);
  const CValue& WorkSend(CValueCollection* arguments);
  const CValue& WorkItemValue(CValueCollection* arguments);
  const CValue& FilesClear(CValueCollection* arguments);
  const CValue& FileClear(CValueCollection* arguments);
  const CValue& CheckWorkHandle(CValueCollection* arguments);

  // Acting on works, stopping them, changing their members and the
  // queries of the route (route_commands.cpp).
  const CValue& WorkHandle(CValueCollection* arguments);
  const CValue& WorkFinish(CValueCollection* arguments);
  const CValue& ChangeWorkMember(CValueCollection* arguments);
  const CValue& WorkStop(CValueCollection* arguments);
  const CValue& GetCurrentTitle(CValueCollection* arguments);
  const CValue& GetCurrentMember(CValueCollection* arguments);
  const CValue& GetCurrentUserName(CValueCollection* arguments);
};

#endif  // MODULES_WORKFLOW_WORKFLOW_COMMANDS_H_
