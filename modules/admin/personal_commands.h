// CPersonalCommands: the "Personal" command object, through which every
// user keeps their own profile, personal groups, links, menus, draft
// attachments and display settings. It keeps no state.
//
// Changes of the Office database (profile, personal groups, the web mail
// encoding) need a request that writes "Office" (403 otherwise); "Config"
// and "GetOthersPermission" only make what is missing. A user's web mail
// encoding is the user's own to read and change; another user's needs the
// administrator.
#ifndef MODULES_ADMIN_PERSONAL_COMMANDS_H_
#define MODULES_ADMIN_PERSONAL_COMMANDS_H_

#include <cstdint>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CPersonalCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CPersonalCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;
  static const TCommandTable<Command> kCommands;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const Command kCommandList[];

  const CValue& Config(CValueCollection* arguments);
  const CValue& PersonalConfig(CValueCollection* arguments);
  const CValue& TopPageConfig(CValueCollection* arguments);
  const CValue& GetOthersPermission(CValueCollection* arguments);
  const CValue& ModifyUser(CValueCollection* arguments);
  const CValue& AddGroup(CValueCollection* arguments);
  const CValue& ModifyGroup(CValueCollection* arguments);
  const CValue& DeleteGroup(CValueCollection* arguments);
  const CValue& AddLink(CValueCollection* arguments);
  const CValue& ModifyLink(CValueCollection* arguments);
  const CValue& SetLinkView(CValueCollection* arguments);
  const CValue& InitMenu(CValueCollection* arguments);
  const CValue& AddStartMenu(CValueCollection* arguments);
  const CValue& ModifyStartMenu(CValueCollection* arguments);
  const CValue& DeleteStartMenu(CValueCollection* arguments);
  const CValue& AddHeaderMenu(CValueCollection* arguments);
  const CValue& ModifyHeaderMenu(CValueCollection* arguments);
  const CValue& AttachFile(CValueCollection* arguments);
  const CValue& ReuseFile(CValueCollection* arguments);
  const CValue& GetPrivateMessages(CValueCollection* arguments);
  const CValue& GetPublicMessages(CValueCollection* arguments);
  const CValue& GetMessageDraft(CValueCollection* arguments);
  const CValue& AddWebMailEncoding(CValueCollection* arguments);
  const CValue& GetWebMailEncoding(CValueCollection* arguments);
  const CValue& GetLocale(CValueCollection* arguments);
  const CValue& GetTimezoneDescr(CValueCollection* arguments);
  const CValue& GetTimezone(CValueCollection* arguments);
  const CValue& GetLocalEncoding(CValueCollection* arguments);
  const CValue& GetTimeNotation(CValueCollection* arguments);
};

#endif  // MODULES_ADMIN_PERSONAL_COMMANDS_H_
