#include "modules/address/address_commands.h"

#include <string>

#include "framework/office.h"
#include "framework/request_parameters.h"
#include "framework/uploaded_files.h"
#include "modules/address/address_cards.h"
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

void RequireReadablePerson(int32_t id) {
  if (!CanReadPerson(id)) throw kErrorAddressNotReadable;
}

}  // namespace

const CAddressCommands::Command CAddressCommands::kCommands[kCommandCount] = {
    {"Add", &CAddressCommands::Add},
    {"ModifyPerson", &CAddressCommands::ModifyPerson},
    {"AddCompany", &CAddressCommands::AddCompany},
    {"ModifyCompany", &CAddressCommands::ModifyCompany},
    {"ChangeCompany", &CAddressCommands::ChangeCompany},
    {"Delete", &CAddressCommands::Delete},
    {"DeleteCompany", &CAddressCommands::DeleteCompany},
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

// --- cards --------------------------------------------------------------------------------

const CValue& CAddressCommands::Add(CValueCollection*) {
  const int32_t is_private = IntParameter("Private");
  // A private card belongs to the current user: refused before the company
  // is made.
  if (is_private && GetRoot()->GetCurrentUserId() == 0) throw kErrorAddressNoUser;
  int32_t company_id = 0;
  if (IntParameter("NoCompany") == 0) {
    company_id = LongParameter("CompanyID");
    if (company_id == 0) {
      company_id = AddCompanyCard(GetRequestParameters(), &GetRequestUploads(), 0);
    }
  }
  return IntResult(AddPersonCard(GetRequestParameters(), &GetRequestUploads(), company_id,
                                 is_private, LongParameter("ID")));
}

const CValue& CAddressCommands::ModifyPerson(CValueCollection*) {
  const int32_t id = LongParameter("ID");
  RequireReadablePerson(id);
  ModifyPersonCard(id, GetRequestParameters(), &GetRequestUploads());
  return CValue::Null;
}

const CValue& CAddressCommands::AddCompany(CValueCollection*) {
  const int32_t person_id = LongParameter("ID");
  if (LongParameter("EID") == 0 && person_id != 0) {
    RequireReadablePerson(person_id);
    const int32_t company_id = AddCompanyCard(GetRequestParameters(), &GetRequestUploads(), 0);
    ChangePersonCompany(person_id, company_id);
    return CValue::Null;
  }
  return IntResult(
      AddCompanyCard(GetRequestParameters(), &GetRequestUploads(), LongParameter("CID")));
}

const CValue& CAddressCommands::ModifyCompany(CValueCollection*) {
  ModifyCompanyCard(LongParameter("CID"), GetRequestParameters(), &GetRequestUploads());
  return CValue::Null;
}

const CValue& CAddressCommands::ChangeCompany(CValueCollection*) {
  const int32_t id = LongParameter("ID");
  RequireReadablePerson(id);
  ChangePersonCompany(id, LongParameter("CompanyID"));
  return CValue::Null;
}

const CValue& CAddressCommands::Delete(CValueCollection*) {
  const int32_t id = LongParameter("ID");
  RequireReadablePerson(id);
  DeletePersonCard(id);
  return CValue::Null;
}

const CValue& CAddressCommands::DeleteCompany(CValueCollection*) {
  DeleteCompanyCard(LongParameter("CID"));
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
