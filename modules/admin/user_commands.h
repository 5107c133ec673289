// CUserCommands: the "User" command object of administration, which keeps
// the office's users and groups and imports them from CSV files. Every
// command but "ImportData" and "GetSortedCollection" passes the root
// object's administrator check first and needs a request that writes
// "Office" (403 otherwise). The object keeps one list that
// "GetSortedCollection" refills for the page that asked.
#ifndef MODULES_ADMIN_USER_COMMANDS_H_
#define MODULES_ADMIN_USER_COMMANDS_H_

#include <cstdint>

#include "framework/groupware/csv_import.h"
#include "framework/module_api/iterable_list.h"
#include "framework/module_api/module_commands.h"

class CUserCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CUserCommands::*)(CValueCollection* arguments);
  struct Command {
    const char* name;
    Handler handler;
  };
  static constexpr int32_t kCommandCount = 12;
  static const Command kCommands[kCommandCount];

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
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

  CIterableList sorted_;
};

#endif  // MODULES_ADMIN_USER_COMMANDS_H_
