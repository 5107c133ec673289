// CAddressCommands: the address book's command object, which the command
// container hands to templates as "Address". Each command reads its
// request parameters, checks the caller where the command shapes other
// users' data, runs one model operation and answers a value for the page.
// It keeps no state.
//
// The 41 command names are compared without regard to case in their
// fixed order; a name that is none of them answers the null value. A
// command that needs an argument of the call and gets none throws 301.
#ifndef MODULES_ADDRESS_ADDRESS_COMMANDS_H_
#define MODULES_ADDRESS_ADDRESS_COMMANDS_H_

#include <cstdint>

#include "framework/groupware/csv_import.h"
#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CAddressCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CAddressCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;

  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  static const TCommandTable<Command> kCommands;

 private:
  static const Command kCommandList[];

  // Cards. A person card that the user may not read (another user's
  // private card) is neither changed, moved nor deleted: 15101.
  const CValue& Add(CValueCollection* arguments);
  const CValue& ModifyPerson(CValueCollection* arguments);
  const CValue& AddCompany(CValueCollection* arguments);
  const CValue& ModifyCompany(CValueCollection* arguments);
  const CValue& ChangeCompany(CValueCollection* arguments);
  const CValue& Delete(CValueCollection* arguments);
  const CValue& DeleteCompany(CValueCollection* arguments);

  // Groups, sharing and bulk deletion. "ChangeGroup" and "OpenToPublic"
  // refuse a card the user may not read (15101); "DeleteAll" needs a
  // manager or the office administrator (15103).
  const CValue& ChangeGroup(CValueCollection* arguments);
  const CValue& OpenToPublic(CValueCollection* arguments);
  const CValue& DeleteAll(CValueCollection* arguments);
  const CValue& DeleteAllPersonal(CValueCollection* arguments);
  const CValue& AddGroup(CValueCollection* arguments);
  const CValue& ModifyGroup(CValueCollection* arguments);
  const CValue& DeleteGroup(CValueCollection* arguments);
  const CValue& SetCompanyUsers(CValueCollection* arguments);
  const CValue& AccessRead(CValueCollection* arguments);

  // The CSV import of cards, shared or (with "Private") the current
  // user's, from the file the current user uploaded ("Personal/<id>/
  // AddressImport", or "Personal/<id>/Address" for private cards): 10102
  // with nobody logged in, 501 when the stored file cannot be read, 15110 when rows were refused (listed in
  // "Errors"; nothing of the import is kept).
  const CValue& ImportCSV(CValueCollection* arguments);

  // Personal settings and user records.
  const CValue& ModifyUser(CValueCollection* arguments);
  const CValue& SetPersonalView(CValueCollection* arguments);
  const CValue& SetPersonalInfo(CValueCollection* arguments);
  const CValue& SetPersonalArgument(CValueCollection* arguments);

  // The mail draft and the card of a mail address.
  const CValue& InitMailDraft(CValueCollection* arguments);
  const CValue& SetMailDraftAddress(CValueCollection* arguments);
  const CValue& GetAddressByMail(CValueCollection* arguments);

  // Saved queries.
  const CValue& AddQuery(CValueCollection* arguments);
  const CValue& ModifyQuery(CValueCollection* arguments);
  const CValue& DeleteQuery(CValueCollection* arguments);

  // Item definitions and fixed fields; managers or the office
  // administrator only (15103).
  const CValue& AddCompanyItem(CValueCollection* arguments);
  const CValue& ModifyCompanyItem(CValueCollection* arguments);
  const CValue& DeleteCompanyItem(CValueCollection* arguments);
  const CValue& ModifyCompanyFixedItem(CValueCollection* arguments);
  const CValue& AddPersonItem(CValueCollection* arguments);
  const CValue& ModifyPersonItem(CValueCollection* arguments);
  const CValue& DeletePersonItem(CValueCollection* arguments);
  const CValue& ModifyPersonFixedItem(CValueCollection* arguments);
  const CValue& AddUserItem(CValueCollection* arguments);
  const CValue& ModifyUserItem(CValueCollection* arguments);
  const CValue& DeleteUserItem(CValueCollection* arguments);

  // Managers.
  const CValue& IsManager(CValueCollection* arguments);
  const CValue& AccessManage(CValueCollection* arguments);
  const CValue& SetManager(CValueCollection* arguments);
};

#endif  // MODULES_ADDRESS_ADDRESS_COMMANDS_H_
