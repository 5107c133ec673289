/*
 * Maps command names arriving for the "Address" module to handlers that read the web request,
 * check access where the handler has a check, and pass the work to the address book's free
 * functions. Invoke looks the name up in a static table and runs the matching member function.
 * Input comes from the request's parameters and uploads, except in two handlers that use the
 * argument collection given by the caller. The class code here keeps no state between commands.
 * Results go back as references to shared values, with CValue::Null standing for "nothing to
 * return", and refusals are thrown as error constants, so a check has to run before the first
 * change.
 */
#include "modules/address/address_commands.h"

#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "framework/groupware/csv_import.h"
#include "framework/module_api/command_parameters.h"
#include "framework/office/office.h"
#include "modules/address/address_cards.h"
#include "modules/address/address_drafts.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_groups.h"
#include "modules/address/address_import.h"
#include "modules/address/address_items.h"
#include "modules/address/address_managers.h"
#include "modules/address/address_personal.h"
#include "modules/address/address_queries.h"
#include "modules/address/address_records.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// A namespace-scope object, so it is constructed during static initialization, before any command
// can run. The string is the module name it is created with.
TCommandFactory<CAddressCommands> commands_factory("Address");

// The result is narrowed to int32_t, the width used for ids throughout these handlers.
int32_t LongParameter(const char* name) { return Parameter(name).AsLong(); }
// Returns by value. A caller that needs a C string keeps the result in a local first, so that the
// c_str() pointer stays valid for the whole call it is passed to.
std::string TextParameter(const char* name) { return Parameter(name).AsText(); }

// The item commands of one kind: "Name", "Type", "Necessary", "Menu".
const CValue& AddItem(int32_t kind) {
  // The check precedes the reading of parameters and the change in all three item helpers, so a
  // refused caller leaves the definitions as they were.
  RequireAddressManager();
  const std::string name = TextParameter("Name");
  const std::string type = TextParameter("Type");
  return IntResult(
      AddAddressItem(kind, name.c_str(), type.c_str(), IntParameter("Necessary"), Parameter("Menu")));
}

// Takes no "Type": the name, the necessary flag and the menu are passed on, but a type sent with
// the request is not read here.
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

// Turns the yes or no of CanReadPerson into an exception, so handlers need no branch of their own.
// Call it before the first change; a throw then leaves nothing half done.
void RequireReadablePerson(int32_t id) {
  if (!CanReadPerson(id)) throw kErrorAddressNotReadable;
}

// A query's "Name" through Unicode and back, so the stored name holds only
// whole characters of the locale's encoding.
std::string QueryName() {
  // The temporary string lives until the end of this full expression, so its c_str() pointer is
  // valid while FromLocal reads it.
  CUString wide = CUString::FromLocal(TextParameter("Name").c_str());
  return wide.ToLocal();
}

// Counts a null collection as empty, so a single "< 1" test protects GetAt(0) against both a
// missing collection and one without entries.
int32_t ArgumentCount(CValueCollection* arguments) {
  return arguments ? arguments->GetCount() : 0;
}

}  // namespace

// The strings are the names callers use, so renaming one breaks its callers even though the code
// still compiles. A new handler can be reached through Invoke only once it has a row here.
const CAddressCommands::Command CAddressCommands::kCommandList[] = {
    {"Add", &CAddressCommands::Add},
    {"ModifyPerson", &CAddressCommands::ModifyPerson},
    {"AddCompany", &CAddressCommands::AddCompany},
    {"ModifyCompany", &CAddressCommands::ModifyCompany},
    {"ChangeCompany", &CAddressCommands::ChangeCompany},
    {"Delete", &CAddressCommands::Delete},
    {"DeleteCompany", &CAddressCommands::DeleteCompany},
    {"ChangeGroup", &CAddressCommands::ChangeGroup},
    {"OpenToPublic", &CAddressCommands::OpenToPublic},
    {"DeleteAll", &CAddressCommands::DeleteAll},
    {"DeleteAllPersonal", &CAddressCommands::DeleteAllPersonal},
    {"AddGroup", &CAddressCommands::AddGroup},
    {"ModifyGroup", &CAddressCommands::ModifyGroup},
    {"DeleteGroup", &CAddressCommands::DeleteGroup},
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
    {"ModifyUser", &CAddressCommands::ModifyUser},
    {"ImportCSV", &CAddressCommands::ImportCSV},
    {"SetPersonalView", &CAddressCommands::SetPersonalView},
    {"SetPersonalInfo", &CAddressCommands::SetPersonalInfo},
    {"SetPersonalArgument", &CAddressCommands::SetPersonalArgument},
    {"InitMailDraft", &CAddressCommands::InitMailDraft},
    {"SetMailDraftAddress", &CAddressCommands::SetMailDraftAddress},
    {"GetAddressByMail", &CAddressCommands::GetAddressByMail},
    {"AccessRead", &CAddressCommands::AccessRead},
    {"SetCompanyUsers", &CAddressCommands::SetCompanyUsers},
    {"AddQuery", &CAddressCommands::AddQuery},
    {"ModifyQuery", &CAddressCommands::ModifyQuery},
    {"DeleteQuery", &CAddressCommands::DeleteQuery},
    {"IsManager", &CAddressCommands::IsManager},
    {"AccessManage", &CAddressCommands::AccessManage},
    {"SetManager", &CAddressCommands::SetManager},
};
// Must stay below kCommandList: objects in one source file are initialized in the order of their
// definitions, and this one is built from that array.
const TCommandTable<CAddressCommands::Command> CAddressCommands::kCommands(kCommandList);

// Handlers return a reference, so none may return a CValue local to itself. They use the shared
// CValue::Null and CValue::True, or IntResult for a number.
const CValue& CAddressCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

// --- cards --------------------------------------------------------------------------------

const CValue& CAddressCommands::Add(CValueCollection*) {
  const int32_t is_private = IntParameter("Private");
  // A private card belongs to the current user: refused before the company
  // is made.
  if (is_private && GetRoot()->GetCurrentUserId() == 0) throw kErrorNotLoggedIn;
  // 0 stands for "no company" and is what the person card gets when "NoCompany" is set, whatever
  // "CompanyID" says. With "NoCompany" 0, a "CompanyID" of 12 links the card to company 12, while
  // 0 creates a company from the same request and links to that one.
  int32_t company_id = 0;
  if (IntParameter("NoCompany") == 0) {
    company_id = LongParameter("CompanyID");
    if (company_id == 0) {
      company_id = AddCompanyCard(GetRequestParameters(), &GetRequestUploads(), 0);
    }
  }
  const int32_t id = AddPersonCard(GetRequestParameters(), &GetRequestUploads(), company_id,
                                   is_private, LongParameter("ID"));
  // The group is set last because it needs the id of the card just stored. An empty "Group" skips
  // the step instead of passing a group id of 0.
  if (!Parameter("Group").IsEmpty()) SetPersonGroup(id, LongParameter("Group"));
  return IntResult(id);
}

const CValue& CAddressCommands::ModifyPerson(CValueCollection*) {
  const int32_t id = LongParameter("ID");
  RequireReadablePerson(id);
  ModifyPersonCard(id, GetRequestParameters(), &GetRequestUploads());
  return CValue::Null;
}

// Works in two ways. With "ID" 7 and "EID" 0 it creates a company, moves person 7 to it and
// returns Null. With "ID" 0, or with any nonzero "EID", it only stores a company card and returns
// the resulting number.
const CValue& CAddressCommands::AddCompany(CValueCollection*) {
  const int32_t person_id = LongParameter("ID");
  if (LongParameter("EID") == 0 && person_id != 0) {
    // Checked before the company is created; otherwise a refusal would leave behind a new company
    // that no person was moved to.
    RequireReadablePerson(person_id);
    const int32_t company_id = AddCompanyCard(GetRequestParameters(), &GetRequestUploads(), 0);
    ChangePersonCompany(person_id, company_id);
    return CValue::Null;
  }
  // Here "CID" is handed to AddCompanyCard, where the branch above and Add pass 0.
  return IntResult(
      AddCompanyCard(GetRequestParameters(), &GetRequestUploads(), LongParameter("CID")));
}

const CValue& CAddressCommands::ModifyCompany(CValueCollection*) {
  ModifyCompanyCard(LongParameter("CID"), GetRequestParameters(), &GetRequestUploads());
  return CValue::Null;
}

// Links the person to the company named by the request and, unlike AddCompany, creates none. "ID"
// is the person and "CompanyID" the company; commands that act on a company itself read "CID".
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

// --- groups, sharing and bulk deletion ------------------------------------------------

// Only the owner moves a private card between groups or shares it: anyone
// else would leave the owner's index and groups out of step.
const CValue& CAddressCommands::ChangeGroup(CValueCollection*) {
  const int32_t id = LongParameter("ID");
  RequireReadablePerson(id);
  SetPersonGroup(id, LongParameter("Group"));
  return CValue::Null;
}

const CValue& CAddressCommands::OpenToPublic(CValueCollection*) {
  const int32_t id = LongParameter("ID");
  RequireReadablePerson(id);
  OpenPersonToPublic(id);
  return CValue::Null;
}

// Deleting every shared card changes the address book of everybody, like
// the definitions: a manager's or the office administrator's call.
const CValue& CAddressCommands::DeleteAll(CValueCollection*) {
  RequireAddressManager();
  DeleteAllCards();
  return CValue::Null;
}

const CValue& CAddressCommands::DeleteAllPersonal(CValueCollection*) {
  DeleteAllPersonalCards();
  return CValue::Null;
}

const CValue& CAddressCommands::AddGroup(CValueCollection*) {
  const std::string name = TextParameter("Name");
  return IntResult(AddAddressGroup(name.c_str()));
}

// The group's own id travels as "GID" here and in DeleteGroup, whereas commands that put a card
// into a group read "Group".
const CValue& CAddressCommands::ModifyGroup(CValueCollection*) {
  const std::string name = TextParameter("Name");
  RenameAddressGroup(LongParameter("GID"), name.c_str());
  return CValue::Null;
}

const CValue& CAddressCommands::DeleteGroup(CValueCollection*) {
  DeleteAddressGroup(LongParameter("GID"));
  return CValue::Null;
}

// The member hides the free function of the same name, so the leading "::" is needed to reach the
// latter. The same holds for the personal settings, InitMailDraft and GetAddressByMail.
const CValue& CAddressCommands::SetCompanyUsers(CValueCollection*) {
  ::SetCompanyUsers(LongParameter("CID"), GetRequestParameters());
  return CValue::Null;
}

// The check is the whole command: a readable card gives Null, an unreadable one ends in the
// exception, so the caller learns the answer from whether it throws.
const CValue& CAddressCommands::AccessRead(CValueCollection*) {
  RequireReadablePerson(LongParameter("ID"));
  return CValue::Null;
}

// --- the CSV import ---------------------------------------------------------------------

// Every row is checked before any is stored, so a file with a refused row
// stores nothing, and importing the corrected file again makes no second
// copy of its rows. The rows are then stored with a commit of the address
// book every 1000 rows, so a file of any size takes the memory of a batch
// (a failure of the disk midway keeps the batches before it).
//
// Each user imports the file that user uploaded: "Personal/<id>/Address"
// for private cards, "Personal/<id>/AddressImport" for shared ones, so two
// users importing at once never read or replace each other's file.
const CValue& CAddressCommands::ImportCSV(CValueCollection*) {
  // The id becomes part of the file path below, so a request without a user has to stop here;
  // otherwise the path would start with "0/".
  const int32_t user_id = GetRoot()->GetCurrentUserId();
  if (user_id == 0) throw kErrorNotLoggedIn;
  const char* directory = "Personal";
  // For user 42 this gives "42/Address" when "Private" is nonzero and "42/AddressImport" when it
  // is 0, both below "Personal".
  const std::string file =
      std::to_string(user_id) + (IntParameter("Private") != 0 ? "/Address" : "/AddressImport");
  // Neither lambda captures anything; the request parameters reach them through the untyped
  // options pointer. The cast must name the type of the object whose address is passed in the call
  // below, because the compiler cannot check it across void*.
  const CsvRowCallback row = [](CArgList& fields, void* options) {
    return ImportAddressRow(fields, static_cast<const CNameValueList*>(options));
  };
  const CsvRowCallback check = [](CArgList& fields, void* options) {
    return CheckAddressRow(fields, static_cast<const CNameValueList*>(options));
  };
  // In the braces the check comes first and the storing callback second. Both have the same type,
  // so swapping them would still compile but would store rows during the checking pass.
  const int32_t refused =
      ::ImportCSVInBatches("Address", directory, file.c_str(), IntParameter("ItemName"),
                           {check, row, &GetRequestParameters()});
  // A file that cannot be read is a failure, not an import of no rows.
  if (refused < 0) throw kErrorObjectNotFound;
  // Any positive result, 1 as much as 500, fails the command; only 0 reaches the normal return.
  if (refused > 0) throw kErrorAddressImportRows;
  return CValue::Null;
}

// --- personal settings and user records --------------------------------------------

const CValue& CAddressCommands::ModifyUser(CValueCollection*) {
  ModifyUserRecord(LongParameter("ID"), GetRequestParameters(), &GetRequestUploads());
  return CValue::Null;
}

const CValue& CAddressCommands::SetPersonalView(CValueCollection*) {
  ::SetPersonalView(GetRequestParameters());
  return CValue::Null;
}

const CValue& CAddressCommands::SetPersonalInfo(CValueCollection*) {
  ::SetPersonalInfo(GetRequestParameters());
  return CValue::Null;
}

const CValue& CAddressCommands::SetPersonalArgument(CValueCollection* arguments) {
  // A missing argument is an error here, while GetAddressByMail answers the same case with Null.
  if (ArgumentCount(arguments) < 1) throw kErrorTemplate;
  ::SetPersonalArgument(arguments->GetAt(0));
  return CValue::Null;
}

// --- mail drafts -------------------------------------------------------------------

const CValue& CAddressCommands::InitMailDraft(CValueCollection*) {
  const std::string field = TextParameter("Field");
  ::InitMailDraft(field.c_str());
  return CValue::Null;
}

const CValue& CAddressCommands::SetMailDraftAddress(CValueCollection*) {
  // "Add" wins: if both parameters are filled, only the adding is done and "Remove" is ignored.
  // With neither, the draft is left alone and the command still returns normally.
  if (!Parameter("Add").IsEmpty()) {
    AddDraftAddresses(GetRequestParameters());
  } else if (!Parameter("Remove").IsEmpty()) {
    RemoveDraftAddresses(GetRequestParameters());
  }
  return CValue::Null;
}

const CValue& CAddressCommands::GetAddressByMail(CValueCollection* arguments) {
  if (ArgumentCount(arguments) < 1) return CValue::Null;
  // The address comes from the caller's first argument, not from the request, so a request
  // parameter has no influence on which address is looked up.
  const std::string text = arguments->GetAt(0).AsText();
  return IntResult(::GetAddressByMail(text.c_str()));
}

// --- saved queries -----------------------------------------------------------------

const CValue& CAddressCommands::AddQuery(CValueCollection*) {
  const std::string name = QueryName();
  // The name and the three flags are passed separately, and the full parameter list goes along for
  // whatever else the query takes from the request.
  return IntResult(AddAddressQuery(name.c_str(), IntParameter("OR"), IntParameter("CC"),
                                   IntParameter("Limited"), GetRequestParameters()));
}

// The name and all three flags are passed on every call, changed or not, so the request has to
// carry the full set and not just the differences.
const CValue& CAddressCommands::ModifyQuery(CValueCollection*) {
  const std::string name = QueryName();
  ModifyAddressQuery(LongParameter("ID"), name.c_str(), IntParameter("OR"), IntParameter("CC"),
                     IntParameter("Limited"), GetRequestParameters());
  return CValue::Null;
}

const CValue& CAddressCommands::DeleteQuery(CValueCollection*) {
  DeleteAddressQuery(LongParameter("ID"));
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

// Fixed fields are addressed by the text in "Item", unlike the added items, which have a numeric
// "ID".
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
  // "Serial" and "Order" are read for companies only. For persons both are passed as 0, even if
  // the request contains them.
  SetFixedField(kAddressPersonKind, item.c_str(), IntParameter("Disable"),
                IntParameter("Necessary"), 0, 0);
  return CValue::Null;
}

// Items of the user list go through the same helpers as those of companies and persons, so the
// manager check applies to them too; only the kind differs.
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
  // Has to run before the list is replaced, so that the caller is judged by the managers in force
  // now and not by the list being submitted.
  RequireAddressManager();
  SetAddressManagers(IntParameter("Authorize"), GetRequestParameters());
  return CValue::Null;
}
