/*
 * Turns requests from the administration pages into changes to the office's users and groups.
 * Invoke looks a name up in a static table and runs the matching handler; a handler that changes
 * something calls RequireAdministrator first, then reads the request's parameters and hands them
 * to the admin functions that do the work. Results come back as a number, as CValue::Null or as a
 * reference to a list this object owns. Such a list stays valid only while the object lives and is
 * refilled by the next run of the same command.
 */
#include "modules/admin/user_commands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/groupware/csv_import.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/admin_support.h"
#include "modules/admin/office_settings.h"
#include "modules/admin/office_users.h"
#include "modules/admin/user_import.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

using namespace admin;

namespace {

TCommandFactory<CUserCommands> commands_factory("User");

constexpr const char* kOfficeDirectory = "Office";


// Whoever changes users and groups has given the administrator password,
// and the request writes "Office" at its end.
void RequireAdministrator() {
  // The password check comes first: without the password the answer is the "LoginAdmin" page, and
  // only a request that passed it can get 403 for an office not open for writing.
  Root().CheckAdmin();
  admin::RequireOfficeWritable();
}

// The user form's fields; 10201 unless both password fields came as text.
admin::OfficeUserFields UserFields() {
  const CValue& password = Parameter("Password");
  const CValue& retype = Parameter("Retype");
  // An empty password passes, since the check asks for the type and not the length; a field
  // missing from the request does not. Whether the two texts agree is not compared here.
  if (!IsText(password) || !IsText(retype)) throw kErrorBadPassword;
  admin::OfficeUserFields fields;
  fields.name = TextParameter("Name");
  fields.account = TextParameter("Account");
  fields.yomi = TextParameter("Yomi");
  fields.mail = TextParameter("Mail");
  fields.url = TextParameter("URL");
  fields.tel = TextParameter("Tel");
  fields.password = password.AsText();
  fields.retype = retype.AsText();
  return fields;
}

// The form repeats "GID" once per chosen group. The ids are not checked here, so one that names no
// group is still in the list.
std::vector<int32_t> GroupIds() {
  std::vector<int32_t> ids;
  CollectIntParams("GID", GetRequestParameters(), ids);
  return ids;
}

// A named child, else a relation of that name, as pages reach them.
CScriptObject* ChildOrRelation(CScriptObject* owner, const char* name) {
  if (CScriptObject* child = owner->GetObject(name)) return child;
  // The cast relies on kInterfaceNamedLists being answered by a CStoreObject; an object without
  // that interface has no relations, and the result is null.
  auto* generic = static_cast<CStoreObject*>(owner->GetInterface(kInterfaceNamedLists));
  return generic != nullptr ? generic->GetRelation(name) : nullptr;
}

admin::OfficeGroupFields GroupFields() {
  admin::OfficeGroupFields fields;
  fields.name = TextParameter("Name");
  fields.yomi = TextParameter("Yomi");
  fields.mail = TextParameter("Mail");
  fields.url = TextParameter("URL");
  fields.tel = TextParameter("Tel");
  fields.fax = TextParameter("Fax");
  return fields;
}

}  // namespace

// Only names listed here can be reached through Invoke; a new handler needs a row as well as its
// declaration.
const CUserCommands::Command CUserCommands::kCommandList[] = {
    {"Add", &CUserCommands::Add},
    {"Modify", &CUserCommands::Modify},
    {"Delete", &CUserCommands::Delete},
    {"DeleteAll", &CUserCommands::DeleteAll},
    {"AddGroup", &CUserCommands::AddGroup},
    {"ModifyGroup", &CUserCommands::ModifyGroup},
    {"DeleteGroup", &CUserCommands::DeleteGroup},
    {"DeleteAllGroup", &CUserCommands::DeleteAllGroup},
    {"ImportCSV", &CUserCommands::ImportCSV},
    {"ImportGroupCSV", &CUserCommands::ImportGroupCSV},
    {"ImportData", &CUserCommands::ImportData},
    {"GetSortedCollection", &CUserCommands::GetSortedCollection},
};
// Must stay below kCommandList, from which it is built: statics of one source file are initialized
// in the order of their definitions.
const TCommandTable<CUserCommands::Command> CUserCommands::kCommands(kCommandList);

// A name the table lacks gives an empty value, not an error.
const CValue& CUserCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

const CValue& CUserCommands::Add(CValueCollection*) {
  RequireAdministrator();
  return IntResult(admin::AddOfficeUser(UserFields(), IntParameter("FirstGID"), GroupIds(), true));
}

const CValue& CUserCommands::Modify(CValueCollection*) {
  RequireAdministrator();
  // The password texts are passed on as they came, placeholders included; a form that sends the
  // placeholders leaves the stored password as it is.
  admin::ModifyOfficeUser(IntParameter("ID"), UserFields(), IntParameter("FirstGID"), GroupIds(), true);
  return CValue::Null;
}

const CValue& CUserCommands::Delete(CValueCollection*) {
  RequireAdministrator();
  admin::DeleteOfficeUser(IntParameter("ID"));
  return CValue::Null;
}

const CValue& CUserCommands::DeleteAll(CValueCollection*) {
  RequireAdministrator();
  admin::DeleteAllOfficeUsers();
  return CValue::Null;
}

const CValue& CUserCommands::AddGroup(CValueCollection*) {
  RequireAdministrator();
  return IntResult(admin::AddOfficeGroup(GroupFields()));
}

const CValue& CUserCommands::ModifyGroup(CValueCollection*) {
  RequireAdministrator();
  CScriptObject* group =
      GetCollectionMember(admin::OfficeGroups(), IntParameter("GID"), kInterfaceNamedLists);
  // The stamp is checked before a field is set, so an edit refused here leaves the group
  // unchanged. CountChange comes last and counts only an edit that went through.
  CheckEditStamp(group);
  admin::SetOfficeGroupFields(group, GroupFields());
  CountChange(group);
  return CValue::Null;
}

const CValue& CUserCommands::DeleteGroup(CValueCollection*) {
  RequireAdministrator();
  admin::DeleteOfficeGroup(IntParameter("GID"));
  return CValue::Null;
}

const CValue& CUserCommands::DeleteAllGroup(CValueCollection*) {
  RequireAdministrator();
  // Takes the head again and again instead of walking the list, because a deletion changes the
  // collection being walked. The loop ends only if DeleteOfficeGroup really removes the head.
  CObjectCollection* groups = GetObjectCollection(admin::OfficeGroups());
  while (CScriptObject* head = groups->GetHead()) admin::DeleteOfficeGroup(head->GetId());
  return CValue::Null;
}

const CValue& CUserCommands::ImportCSV(CValueCollection*) {
  RequireAdministrator();
  // A page stores the file ("Upload") and imports it in one POST.
  Root().GetFileOperations().Run();
  admin::UserImportReport report;
  admin::ImportUsersCsv(IntParameter("ItemName") != 0, report);
  // Emptied only after the import has returned: if ImportUsersCsv throws, the lists of the
  // previous import are still there.
  import_result_.made_groups.RemoveAll();
  import_result_.without_password.RemoveAll();
  for (const std::string& name : report.made_groups) {
    import_result_.made_groups.AddField(CUString::FromLocal(name.c_str()));
  }
  for (const std::string& account : report.without_password) {
    import_result_.without_password.AddField(CUString::FromLocal(account.c_str()));
  }
  // The answer refers to the member, since the local report is gone once the handler returns.
  CValue::Result.SetObjectRef(&import_result_);
  return CValue::Result;
}

CScriptObject* CUserCommands::CImportResult::GetObject(const char* name) {
  if (NameEquals(name, "MadeGroups")) return &made_groups;
  if (NameEquals(name, "NoPassword")) return &without_password;
  return nullptr;
}

const CValue& CUserCommands::ImportGroupCSV(CValueCollection*) {
  RequireAdministrator();
  Root().GetFileOperations().Run();
  // "ItemName" is brought down to 1 or 0, so a page may send any nonzero number.
  return IntResult(::ImportCSV(nullptr, kOfficeDirectory, "Group", IntParameter("ItemName") != 0 ? 1 : 0,
                               &admin::ImportGroupRow, nullptr));
}

const CValue& CUserCommands::ImportData(CValueCollection*) { return CValue::Null; }

// Refills sorted_ in three steps: "GroupFlag" picks the source, the members are copied, and the
// copy is ordered by the chosen key. A second call changes the list that the first one answered.
const CValue& CUserCommands::GetSortedCollection(CValueCollection*) {
  const int32_t sort_type = IntParameter("SortType");
  const int32_t group_id = IntParameter("GID");
  CScriptObject* source = nullptr;
  switch (IntParameter("GroupFlag")) {
    case 0:
      source = admin::OfficeUsers();
      break;
    case 1:
      source = admin::OfficeGroups();
      break;
    case 2:
      source = ChildOrRelation(
          GetCollectionMember(admin::OfficeGroups(), group_id, kInterfaceNamedLists), "Users");
      break;
    case 3: {
      CScriptObject* user = Root().GetCurrentUser();
      if (user == nullptr) throw kErrorObjectNotFound;
      source = ChildOrRelation(GetCollectionMember(user->GetObject("MyGroups"), group_id, 0), "Users");
      break;
    }
    default:
      // An unknown flag, such as 7, answers a null object instead of throwing, and leaves sorted_
      // as it was.
      CValue::Result.SetObjectRef(nullptr);
      return CValue::Result;
  }
  CObjectCollection* members = GetObjectCollection(source);
  if (members == nullptr) throw kErrorObjectNotFound;
  sorted_.RemoveAll();
  // Objects are added in ascending order whatever the direction; the flag turns the walk round.
  // "SortDirection" 1 gives alice, Bob, Carol, and another value gives Carol, Bob, alice.
  sorted_.SetReverse(IntParameter("SortDirection") != 1 ? 1 : 0);
  std::vector<CScriptObject*> objects;
  for (CObjectEnumerator* walk = members->GetEnumerator(); walk != nullptr && walk->HasNext();) {
    if (CScriptObject* member = walk->Next()) objects.push_back(member);
  }
  // Any other sort type leaves the key null, and the members keep the order of their source.
  const char* key = sort_type == 1 ? "Name" : sort_type == 2 ? "Mail" : nullptr;
  if (key != nullptr) {
    // Each key is fetched and converted once here, not again in every comparison.
    std::vector<std::pair<CUString, CScriptObject*>> keyed;
    keyed.reserve(objects.size());
    for (CScriptObject* object : objects) {
      keyed.emplace_back(CUString::FromLocal(object->GetProperty(key).AsText()), object);
    }
    // Collate puts "alice" before "Bob", where a comparison of bytes would put capitals first.
    // std::sort may change the order of members with equal keys.
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first.Collate(b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i) objects[i] = keyed[i].second;
  }
  for (CScriptObject* object : objects) sorted_.AddTail(object);
  CValue::Result.SetObjectRef(&sorted_);
  return CValue::Result;
}
