// CMessageCommands: the message boards' command object, which the command
// container hands to templates as "Message". Each command reads its request
// parameters ("BC" not 0 chooses the boards, else private messages), runs
// the store's operations and answers a value for the page. It keeps no
// state.
//
// Beyond the store's own checks (posting, following up) the commands that
// remove or rule over other people's messages check who asks, and a
// missing right is 10103 before anything changes:
// - "Delete": a private message only by its writer; a public one by its
//   writer, the administrator, or a user with full rights on a board that
//   has an "Access";
// - "DeleteFollow": the follow-up's writer or the message's writer; on a
//   board also the administrator and full rights as above;
// - "SetFolderAccess": the administrator, or full rights on a board that
//   already has an "Access";
// - "DeleteAll": every board ("-1") the administrator only; one board also
//   full rights on it.
// The administrator is the visitor whose administrator check passes
// (CAdminAccess::CheckCookie 1 or 2).
//
// Private messages (no "BC") are the participants' own: "AddReceiver" is
// for the sender and the receivers (10103 otherwise), "Read", "Receive"
// and the "EID" branches of "Subscribe" and "Unsubscribe" touch the
// current user's own elements only, and "GetFirstReceiver" names a
// receiver only to a participant.
//
// "IsListed" (a public message id) answers whether the message belongs in
// the current user's lists of activity (public_lists.h).
//
// Command names are compared without regard to case, in the module's fixed
// order; a name that is none of them answers the null value.
#ifndef MODULES_FOLDERS_MESSAGES_MESSAGE_COMMANDS_H_
#define MODULES_FOLDERS_MESSAGES_MESSAGE_COMMANDS_H_

#include <cstdint>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CMessageCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CMessageCommands::*)(CValueCollection*);
  using Command = TCommand<Handler>;
  static const TCommandTable<Command> kCommands;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const Command kCommandList[];

  const CValue& Send(CValueCollection* arguments);
  const CValue& AddReceiver(CValueCollection* arguments);
  const CValue& Delete(CValueCollection* arguments);
  const CValue& Follow(CValueCollection* arguments);
  const CValue& DeleteFollow(CValueCollection* arguments);
  const CValue& Receive(CValueCollection* arguments);
  const CValue& Read(CValueCollection* arguments);
  const CValue& ClearUserProfile(CValueCollection* arguments);
  const CValue& GetFirstReceiver(CValueCollection* arguments);
  const CValue& Subscribe(CValueCollection* arguments);
  const CValue& Unsubscribe(CValueCollection* arguments);
  const CValue& SetFolderAccess(CValueCollection* arguments);
  const CValue& UpdateAccessTime(CValueCollection* arguments);
  const CValue& GetListIndex(CValueCollection* arguments);
  const CValue& GetPublicWhatsNewAroundMessageId(CValueCollection* arguments);
  const CValue& IsListed(CValueCollection* arguments);
  const CValue& GetSearch(CValueCollection* arguments);
  const CValue& DeleteAll(CValueCollection* arguments);
};

#endif  // MODULES_FOLDERS_MESSAGES_MESSAGE_COMMANDS_H_
