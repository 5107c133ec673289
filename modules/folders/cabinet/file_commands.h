// CFileCommands: the file cabinet's command object, which the command
// container hands to templates as "File". Each command reads its request
// parameters and arguments, runs one operation of the cabinet model and
// answers a value for the page. It keeps no state.
//
// Command names are compared without regard to case, in the module's fixed
// order; a name that is none of them answers the null value. The file
// commands read the upload "File" before anything else (10302 without
// one); every other error is the model's.
#ifndef MODULES_FOLDERS_CABINET_FILE_COMMANDS_H_
#define MODULES_FOLDERS_CABINET_FILE_COMMANDS_H_

#include <cstdint>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CValue;

class CFileCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CFileCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;
  static const TCommandTable<Command> kCommands;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  static const Command kCommandList[];

  const CValue& PersonalConfig(CValueCollection* arguments);
  const CValue& Add(CValueCollection* arguments);
  const CValue& Modify(CValueCollection* arguments);
  const CValue& Lock(CValueCollection* arguments);
  const CValue& Unlock(CValueCollection* arguments);
  const CValue& Upload(CValueCollection* arguments);
  const CValue& Delete(CValueCollection* arguments);
  const CValue& RollBack(CValueCollection* arguments);
  const CValue& Restore(CValueCollection* arguments);
  const CValue& GetSizeKB(CValueCollection* arguments);
  const CValue& CanRestore(CValueCollection* arguments);
  const CValue& IsInformed(CValueCollection* arguments);
  const CValue& AddFolder(CValueCollection* arguments);
  const CValue& ModifyFolder(CValueCollection* arguments);
  const CValue& DeleteFolder(CValueCollection* arguments);
  const CValue& GetFolder(CValueCollection* arguments);
  const CValue& ConvertGroupID(CValueCollection* arguments);
  const CValue& SubscribeFolder(CValueCollection* arguments);
  const CValue& UnsubscribeFolder(CValueCollection* arguments);
  const CValue& UpdateAccessTime(CValueCollection* arguments);
  const CValue& SetFolderAccess(CValueCollection* arguments);
  const CValue& AddPrivateFolder(CValueCollection* arguments);
};

// The folder that "FID" and "GID" name: "FID" when it is not 0; else the
// top folder of the group "GID" when that is not 0 (made on first use);
// else the cabinet root (made on first use).
int32_t ResolveCabinetFolderId();
// A target folder as "PID" names it: 0 (no folder given) for an empty
// value; "G<n>" the top folder of group n (made on first use); any other
// value a folder id, where 0 is the cabinet root.
int32_t ResolveTargetFolderId(const CValue& value);

#endif  // MODULES_FOLDERS_CABINET_FILE_COMMANDS_H_
