// CMyFolderCommands: the personal folders' command object, which the
// command container hands to templates as "MyFolder". Each command reads
// its request parameters (the Invoke arguments are not used), runs one
// operation of the personal cabinet and answers a value for the page. It
// keeps no state.
//
// Command names are compared without regard to case, in the module's fixed
// order; a name that is none of them, or one whose operation is not built
// yet, answers the null value.
#ifndef MODULES_FOLDERS_PERSONAL_MY_FOLDER_COMMANDS_H_
#define MODULES_FOLDERS_PERSONAL_MY_FOLDER_COMMANDS_H_

#include <cstdint>

#include "framework/module_commands.h"

class CMyFolderCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CMyFolderCommands::*)();
  struct Command {
    const char* name;
    Handler handler;  // null: not built yet
  };
  static constexpr int32_t kCommandCount = 15;
  static const Command kCommands[kCommandCount];

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  const CValue& Add();
  const CValue& Modify();
  const CValue& Delete();
  const CValue& Subscribe();
  const CValue& SubscribeTrash();
};

// A folder argument as a folder id: an integer is the id; an absent or
// empty value and the text "Inbox" name Inbox, "Sent" and "Trash" their
// folders (any letter case; made on first use); any other text is 501.
int32_t ResolveMyFolderId(const CValue& value);

#endif  // MODULES_FOLDERS_PERSONAL_MY_FOLDER_COMMANDS_H_
