// CBizCommands: the "Biz" command object, the business news and calendar
// feed (modules/admin/biz_feed.h). A page fetches the feed and posts it;
// "IsDistributeTime", "Lock" and "Distribute" import it, "Suspend" and
// "SetGeneral" are the administrator's, "Subscribe" and "UpdateAccessTime"
// each user's, and "GetPublicNews" hands out the top page's news list.
//
// "Lock", "Distribute", "Suspend" and "SetGeneral" change what every user
// sees and pass the administrator check first. Names are compared without
// regard to case, in the fixed order; any other name answers null.
#ifndef MODULES_ADMIN_BIZ_COMMANDS_H_
#define MODULES_ADMIN_BIZ_COMMANDS_H_

#include <cstdint>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CBizCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CBizCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;
  static const TCommandTable<Command> kCommands;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const Command kCommandList[];

  const CValue& IsDistributeTime(CValueCollection* arguments);
  const CValue& Lock(CValueCollection* arguments);
  const CValue& Distribute(CValueCollection* arguments);
  const CValue& Suspend(CValueCollection* arguments);
  const CValue& GetPublicNews(CValueCollection* arguments);
  const CValue& UpdateAccessTime(CValueCollection* arguments);
  const CValue& SetGeneral(CValueCollection* arguments);
  const CValue& Subscribe(CValueCollection* arguments);
};

#endif  // MODULES_ADMIN_BIZ_COMMANDS_H_
