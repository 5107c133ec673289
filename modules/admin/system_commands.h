// CSystemCommands: the "System" command object of administration, which the
// command container hands to templates. It keeps the office-wide settings
// (company, support, links), the administrator access list and password,
// the maintenance window, and offers a few request services (storing an
// upload, closing a database, zone conversions, the server's addresses).
// It keeps no state of its own.
//
// Commands that change anything, and "TouchPersonalDatabase" (it probes
// other users' files), pass the root object's administrator check first
// (10104, or the "LoginAdmin" page). Command names are compared without
// regard to case, in the fixed order; any other name answers null.
#ifndef MODULES_ADMIN_SYSTEM_COMMANDS_H_
#define MODULES_ADMIN_SYSTEM_COMMANDS_H_

#include <cstdint>

#include "framework/formats/csv_file.h"
#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CSystemCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CSystemCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;
  static const TCommandTable<Command> kCommands;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const Command kCommandList[];

  const CValue& SetCompanyInformation(CValueCollection* arguments);
  const CValue& SetAdminUser(CValueCollection* arguments);
  const CValue& SetAdminPassword(CValueCollection* arguments);
  const CValue& SetMaintenanceTime(CValueCollection* arguments);
  const CValue& InitMaintenanceTime(CValueCollection* arguments);
  const CValue& SetSupportUser(CValueCollection* arguments);
  const CValue& SetSupportInformation(CValueCollection* arguments);
  const CValue& SetOfficeTimeZone(CValueCollection* arguments);
  const CValue& SetInternetConnection(CValueCollection* arguments);
  const CValue& TouchPersonalDatabase(CValueCollection* arguments);
  const CValue& AddLink(CValueCollection* arguments);
  const CValue& ModifyLink(CValueCollection* arguments);
  const CValue& ImportLinkCSV(CValueCollection* arguments);
  const CValue& InitStartMenu(CValueCollection* arguments);
  const CValue& AddStartMenu(CValueCollection* arguments);
  const CValue& ModifyStartMenu(CValueCollection* arguments);
  const CValue& DeleteStartMenu(CValueCollection* arguments);
  const CValue& SwitchPersonal(CValueCollection* arguments);
  const CValue& ImportUserData(CValueCollection* arguments);
  const CValue& GetLocalDateTime(CValueCollection* arguments);
  const CValue& GetServerDateTime(CValueCollection* arguments);
  const CValue& GetSystemIps(CValueCollection* arguments);
  const CValue& GetSessionTimeZone(CValueCollection* arguments);
  const CValue& GetServerTimeZone(CValueCollection* arguments);
  const CValue& GetOsName(CValueCollection* arguments);
  const CValue& Upload(CValueCollection* arguments);
  const CValue& CloseDatabase(CValueCollection* arguments);

  // What "ImportUserData" answers: "UnknownGroups", the group names of the
  // file's user line that no office group has (a list of texts), and
  // "UnknownQuery", the same as a link's "&text=" parameter (the names one
  // a line; "" for none).
  class CUserDataResult : public CScriptObject {
   public:
    CScriptObject* GetObject(const char* name) override;
    const CValue& GetProperty(const char* name) override;
    CCsvRow unknown_groups;
  };
  CUserDataResult user_data_result_;
};

#endif  // MODULES_ADMIN_SYSTEM_COMMANDS_H_
