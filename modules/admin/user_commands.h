// CUserCommands: the "User" command object of administration, which keeps
// the office's users and groups and imports them from CSV files. Every
// command but "ImportData" and "GetSortedCollection" passes the root
// object's administrator check first and needs a request that writes
// "Office" (403 otherwise). The object keeps one list that
// "GetSortedCollection" refills for the page that asked, and what the last
// "ImportCSV" did besides its rows: the object it answers, whose
// "MadeGroups" are the names of the groups it made and whose "NoPassword"
// are the accounts it left without a password (lists of texts).
#ifndef MODULES_ADMIN_USER_COMMANDS_H_
#define MODULES_ADMIN_USER_COMMANDS_H_

#include <cstdint>

#include "framework/formats/csv_file.h"
#include "framework/groupware/csv_import.h"
#include "framework/module_api/command_table.h"
#include "framework/module_api/iterable_list.h"
#include "framework/module_api/module_commands.h"

class CUserCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CUserCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;
  static const TCommandTable<Command> kCommands;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const Command kCommandList[];

  const CValue& Add(CValueCollection* arguments);
  const CValue& Modify(CValueCollection* arguments);
  const CValue& Delete(CValueCollection* arguments);
  const CValue& DeleteAll(CValueCollection* arguments);
  const CValue& AddGroup(CValueCollection* arguments);
  const CValue& ModifyGroup(CValueCollection* arguments);
  const CValue& DeleteGroup(CValueCollection* arguments);
  const CValue& DeleteAllGroup(CValueCollection* arguments);
  const CValue& ImportCSV(CValueCollection* arguments);
  const CValue& ImportGroupCSV(CValueCollection* arguments);
  const CValue& ImportData(CValueCollection* arguments);
  const CValue& GetSortedCollection(CValueCollection* arguments);

  class CImportResult : public CScriptObject {
   public:
    CScriptObject* GetObject(const char* name) override;
    // A list of texts, walked as a value collection.
    CCsvRow made_groups;
    CCsvRow without_password;
  };

  CIterableList sorted_;
  CImportResult import_result_;
};

#endif  // MODULES_ADMIN_USER_COMMANDS_H_
