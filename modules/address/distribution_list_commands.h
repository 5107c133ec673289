// CDistributionListCommands: the distribution lists' command object, which
// the command container hands to templates as "DistributionList". Each
// command reads its request parameters (the first pair of a name, any
// case), runs one operation of CDistributionListManager and answers a
// value; the object keeps nothing and does not read the call's arguments.
//
// The 15 command names are compared without regard to case in their fixed
// order; any other name answers the null value.
#ifndef MODULES_ADDRESS_DISTRIBUTION_LIST_COMMANDS_H_
#define MODULES_ADDRESS_DISTRIBUTION_LIST_COMMANDS_H_

#include <cstdint>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"
#include "modules/address/h_distribution_list_folder.h"

class CNameValueList;

class CDistributionListCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CDistributionListCommands::*)();
  using Command = TCommand<Handler>;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  static const TCommandTable<Command> kCommands;

  // The members that "UpdateFolder" makes of every "MembersData" pair (any
  // case) in order: the text up to the first "_" is the record's id, the
  // rest its reference type (a text without "_" gives both the whole
  // text), each read as atol reads it; the other four values are null.
  // 3000011 when memory runs out.
  static CDistributionListMemberDataList ReadMembersData(const CNameValueList& parameters);

 private:
  static const Command kCommandList[];

  const CValue& AddMember();
  const CValue& GetMember();
  const CValue& DeleteMember();
  const CValue& DeleteMembers();
  const CValue& DeleteFolder();
  const CValue& DeleteAll();
  const CValue& AddFolder();
  const CValue& UpdateFolder();
  const CValue& RenameFolder();
  const CValue& GetFolder();
  const CValue& GetFolders();
  const CValue& TotalMembers();
  const CValue& GetEmails();
  const CValue& GetMembers();
  const CValue& SetMailDraftAddress();
};

#endif  // MODULES_ADDRESS_DISTRIBUTION_LIST_COMMANDS_H_
