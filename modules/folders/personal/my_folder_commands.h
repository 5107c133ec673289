// CMyFolderCommands: the personal folders' command object, which the
// command container hands to templates as "MyFolder". Each command reads
// its request parameters (the Invoke arguments are not used), runs one
// operation of the personal cabinet and answers a value for the page. It
// keeps no state.
//
// Command names are compared without regard to case, in the module's fixed
// order; a name that is none of them answers the null value. Every command
// but "GetSearch" changes the folders and runs only on a POST (10106 on any
// other request).
//
// "DeleteElements" deletes only in Trash (with stored files, mail size
// totals and the user's own messages); elsewhere it moves the elements to
// Trash. "DeleteMemo" deletes at once, leaving the message store alone.
#ifndef MODULES_FOLDERS_PERSONAL_MY_FOLDER_COMMANDS_H_
#define MODULES_FOLDERS_PERSONAL_MY_FOLDER_COMMANDS_H_

#include <cstdint>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CMyFolderCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CMyFolderCommands::*)();
  using Command = TCommand<Handler>;
  static const TCommandTable<Command> kCommands;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const Command kCommandList[];

  const CValue& Add();
  const CValue& Modify();
  const CValue& Delete();
  const CValue& Subscribe();
  const CValue& SubscribeTrash();
  const CValue& AddMemo();
  const CValue& ModifyMemo();
  const CValue& DeleteMemo();
  const CValue& MoveElements();
  const CValue& DeleteElements();
  const CValue& AddFilter();
  const CValue& ModifyFilter();
  const CValue& DeleteFilter();
  const CValue& GetSearch();
  const CValue& DeleteAllTrashElements();
};

// A folder argument as a folder id: an integer is the id; an absent or
// empty value and the text "Inbox" name Inbox, "Sent" and "Trash" their
// folders (any letter case; made on first use); any other text is 501.
int32_t ResolveMyFolderId(const CValue& value);

#endif  // MODULES_FOLDERS_PERSONAL_MY_FOLDER_COMMANDS_H_
