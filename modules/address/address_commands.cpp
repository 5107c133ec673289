#include "modules/address/address_commands.h"

#include <string>

#include "framework/request_parameters.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_items.h"
#include "modules/address/address_managers.h"
#include "modules/address/address_records.h"
#include "store/name_value_list.h"
#include "store/value.h"

namespace {

TCommandFactory<CAddressCommands> commands_factory("Address");

const CValue& Parameter(const char* name) { return GetRequestParameters().GetValue(name); }
int32_t LongParameter(const char* name) { return Parameter(name).AsLong(); }
int32_t IntParameter(const char* name) { return Parameter(name).AsInt(); }
std::string TextParameter(const char* name) { return Parameter(name).AsText(); }

const CValue& IntResult(int32_t value) {
  CValue::Result.SetInt(value);
  return CValue::Result;
}

// The item commands of one kind: "Name", "Type", "Necessary", "Menu".
const CValue& AddItem(int32_t kind) {
  RequireAddressManager();
  const std::string name = TextParameter("Name");
  const std::string type = TextParameter("Type");
  return IntResult(
      AddAddressItem(kind, name.c_str(), type.c_str(), IntParameter("Necessary"), Parameter("Menu")));
}

const CValue& ModifyItem(int32_t kind) {
  RequireAddressManager();
  const std::string name = TextParameter("Name");
  ModifyAddressItem(kind, LongParameter("ID"), name.c_str(), IntParameter("Necessary"),
                    Parameter("Menu"));
  return CValue::Null;
}

const CValue& DeleteItem(int32_t kind) {
  RequireAddressManager();
  DeleteAddressItem(kind, LongParameter("ID"));
  return CValue::Null;
}

}  // namespace

const CAddressCommands::Command CAddressCommands::kCommands[kCommandCount] = {
    {"Add", nullptr},
    {"ModifyPerson", nullptr},
    {"AddCompany", nullptr},
    {"ModifyCompany", nullptr},
    {"ChangeCompany", nullptr},
    {"Delete", nullptr},
    {"DeleteCompany", nullptr},
    {"ChangeGroup", nullptr},
    {"OpenToPublic", nullptr},
    {"DeleteAll", nullptr},
    {"DeleteAllPersonal", nullptr},
    {"AddGroup", nullptr},
    {"ModifyGroup", nullptr},
    {"DeleteGroup", nullptr},
    {"AddCompanyItem", &CAddressCommands::AddCompanyItem},
    {"ModifyCompanyItem", &CAddressCommands::ModifyCompanyItem},
    {"DeleteCompanyItem", &CAddressCommands::DeleteCompanyItem},
    {"ModifyCompanyFixedItem", &CAddressCommands::ModifyCompanyFixedItem},
    {"AddPersonItem", &CAddressCommands::AddPersonItem},
    {"ModifyPersonItem", &CAddressCommands::ModifyPersonItem},
    {"DeletePersonItem", &CAddressCommands::DeletePersonItem},
    {"ModifyPersonFixedItem", &CAddressCommands::ModifyPersonFixedItem},
    {"AddUserItem", &CAddressCommands::AddUserItem},
    {"ModifyUserItem", &CAddressCommands::ModifyUserItem},
    {"DeleteUserItem", &CAddressCommands::DeleteUserItem},
    {"ModifyUser", nullptr},
    {"ImportCSV", nullptr},
    {"SetPersonalView", nullptr},
    {"SetPersonalInfo", nullptr},
    {"SetPersonalArgument", nullptr},
    {"InitMailDraft", nullptr},
    {"SetMailDraftAddress", nullptr},
    {"GetAddressByMail", nullptr},
    {"AccessRead", nullptr},
    {"SetCompanyUsers", nullptr},
    {"AddQuery", nullptr},
    {"ModifyQuery", nullptr},
    {"DeleteQuery", nullptr},
    {"IsManager", &CAddressCommands::IsManager},
    {"AccessManage", &CAddressCommands::AccessManage},
    {"SetManager", &CAddressCommands::SetManager},
};

const CValue& CAddressCommands::Invoke(const char* name, CValueCollection* arguments) {
  for (const Command& command : kCommands) {
    if (!NameEquals(name, command.name)) continue;
    return command.handler ? (this->*command.handler)(arguments) : CValue::Null;
  }
  return CValue::Null;
}

// --- items and fixed fields -----------------------------------------------------------

const CValue& CAddressCommands::AddCompanyItem(CValueCollection*) {
  return AddItem(kAddressCompanyKind);
}

const CValue& CAddressCommands::ModifyCompanyItem(CValueCollection*) {
  return ModifyItem(kAddressCompanyKind);
}

const CValue& CAddressCommands::DeleteCompanyItem(CValueCollection*) {
  return DeleteItem(kAddressCompanyKind);
}

const CValue& CAddressCommands::ModifyCompanyFixedItem(CValueCollection*) {
  RequireAddressManager();
  const std::string item = TextParameter("Item");
  SetFixedField(kAddressCompanyKind, item.c_str(), IntParameter("Disable"),
                IntParameter("Necessary"), IntParameter("Serial"), IntParameter("Order"));
  return CValue::Null;
}

const CValue& CAddressCommands::AddPersonItem(CValueCollection*) {
  return AddItem(kAddressPersonKind);
}

const CValue& CAddressCommands::ModifyPersonItem(CValueCollection*) {
  return ModifyItem(kAddressPersonKind);
}

const CValue& CAddressCommands::DeletePersonItem(CValueCollection*) {
  return DeleteItem(kAddressPersonKind);
}

const CValue& CAddressCommands::ModifyPersonFixedItem(CValueCollection*) {
  RequireAddressManager();
  const std::string item = TextParameter("Item");
  SetFixedField(kAddressPersonKind, item.c_str(), IntParameter("Disable"),
                IntParameter("Necessary"), 0, 0);
  return CValue::Null;
}

const CValue& CAddressCommands::AddUserItem(CValueCollection*) {
  return AddItem(kAddressUserListKind);
}

const CValue& CAddressCommands::ModifyUserItem(CValueCollection*) {
  return ModifyItem(kAddressUserListKind);
}

const CValue& CAddressCommands::DeleteUserItem(CValueCollection*) {
  return DeleteItem(kAddressUserListKind);
}

// --- managers ----------------------------------------------------------------------------

const CValue& CAddressCommands::IsManager(CValueCollection*) {
  return IsAddressManager() != 0 ? CValue::True : CValue::Null;
}

const CValue& CAddressCommands::AccessManage(CValueCollection*) {
  if (IsAddressManager() == 0) throw kErrorNotAddressManager;
  return CValue::Null;
}

const CValue& CAddressCommands::SetManager(CValueCollection*) {
  RequireAddressManager();
  SetAddressManagers(IntParameter("Authorize"), GetRequestParameters());
  return CValue::Null;
}
