/*
 * Keeps the user and group records of the Office database, together with what hangs on them:
 * memberships, primary group, private cabinet folder, administrator access and login. Adding or
 * changing a user runs in a fixed order, with the mail check before the fields are written and the
 * account check after, because the first compares against the stored value and the second reads
 * it. Memberships are relations between a user's "Groups" and a group's "Users". Deleting a group
 * moves the record to another list, whereas deleting a user removes it along with the personal
 * data.
 */
#include "modules/admin/office_users.h"

#include <algorithm>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/cookies.h"
#include "framework/credentials/password_digest.h"
#include "framework/module_api/module_services.h"
#include "framework/office/admin_access.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "framework/office/users.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/admin_support.h"
#include "modules/admin/user_groups.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/objects/script_object.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace admin {

namespace {

// A missing root and a root that is no collection give the same 501, so callers use
// GetObjectCollection on the result without testing for null.
CScriptObject* RootList(const char* name) {
  CScriptObject* list = Root().GetObject(name);
  if (GetObjectCollection(list) == nullptr) throw kErrorObjectNotFound;
  return list;
}

// Gives access to GetRelation, which needs the named-lists interface; an object without that
// interface is treated like a missing one.
CStoreObject* Generic(CScriptObject* object) {
  auto* generic =
      object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
  if (generic == nullptr) throw kErrorObjectNotFound;
  return generic;
}

// The office group of that id; 501 when there is none.
CScriptObject* OfficeGroup(int32_t group_id) {
  return GetCollectionMember(OfficeGroups(), group_id, kInterfaceNamedLists);
}

// The user's end of the membership relation. AddOfficeGroup sets up the group's end with the two
// names swapped, so both must keep the same pair of names.
CObjectCollection* UserGroupRelation(CScriptObject* user) {
  return GetObjectCollection(GetRelationObject(user, "Groups", 3, "Users", "Relation"));
}

void SetText(CScriptObject* object, const char* name, const std::string& text) {
  object->SetPropertyText(name, text.c_str());
}

void EmptyRelation(CStoreObject* owner, const char* name) {
  if (CObjectCollection* members = GetObjectCollection(owner->GetRelation(name))) {
    members->RemoveAll();
  }
}

}  // namespace

CScriptObject* OfficeUsers() { return RootList("Users"); }

CScriptObject* OfficeGroups() { return RootList("Groups"); }

void SetOfficeUserFields(CScriptObject* user, const OfficeUserFields& fields) {
  SetText(user, "Name", fields.name);
  SetText(user, "Account", fields.account);
  SetText(user, "Yomi", fields.yomi);
  SetText(user, "Mail", fields.mail);
  SetText(user, "URL", fields.url);
  SetText(user, "Tel", fields.tel);
  // The name is tested before the password, so when both are bad the blank name is what gets
  // reported.
  RequireNonBlank(fields.name.c_str());
  SetPasswordDigest(user, fields.password.c_str(), fields.retype.c_str());
}

// Reads the account from the record, so it must run after SetOfficeUserFields; before that it
// would test the old account. Users without an account do not clash with each other.
void CheckAccountUnique(CScriptObject* users, CScriptObject* user) {
  const std::string account = user->GetProperty("Account").AsText();
  if (account.empty()) return;
  if (GetMemberObject(users, account.c_str(), "Account", user->GetId()) != nullptr) {
    throw kErrorAccountTaken;
  }
}

// Must run before SetOfficeUserFields: once the new address is stored, the comparison below would
// find it equal to itself and let a duplicate through.
void CheckMailUnique(CScriptObject* users, CScriptObject* user, const std::string& mail) {
  // An address the user has already, even one stored twice before, is no
  // new claim: the user's other fields can still be saved.
  if (MailAddressKey(mail) == MailAddressKey(user->GetProperty("Mail").AsText())) return;
  if (CountUsersWithMail(users, mail, user->GetId()) > 0) throw kErrorMailTaken;
}

int32_t AddOfficeUser(const OfficeUserFields& fields, int32_t first_group_id,
                      const std::vector<int32_t>& group_ids, bool check_account) {
  CScriptObject* users = OfficeUsers();
  CScriptObject* user = CreateObjectIn("User", users);
  // `check_account` governs both uniqueness checks. This one comes before the user joins the list,
  // so a taken address adds nobody.
  if (check_account) CheckMailUnique(users, user, fields.mail);
  if (!GetObjectCollection(users)->Add(user)) throw kErrorObjectNotCreated;
  SetOfficeUserFields(user, fields);
  if (check_account) CheckAccountUnique(users, user);
  if (first_group_id != 0) RelatePrimaryGroup(user, OfficeGroup(first_group_id));
  CObjectCollection* groups = UserGroupRelation(user);
  // An id that names no office group throws 501 here, whereas SetUserGroups ignores such ids.
  for (int32_t id : group_ids) {
    if (!groups->Add(OfficeGroup(id))) throw kErrorUnexpected;
  }
  // The result is not needed: 0 means there is no folder, and the user is added all the same.
  CreatePrivateCabinet(fields.yomi, user);
  return user->GetId();
}

void ModifyOfficeUser(int32_t user_id, const OfficeUserFields& fields, int32_t first_group_id,
                      const std::vector<int32_t>& group_ids, bool check_account) {
  CScriptObject* users = OfficeUsers();
  CScriptObject* user = GetCollectionMember(users, user_id, kInterfaceNamedLists);
  CheckEditStamp(user);
  if (check_account) CheckMailUnique(users, user, fields.mail);
  SetOfficeUserFields(user, fields);
  if (check_account) CheckAccountUnique(users, user);
  // Memberships are brought to their final state first, and the primary group is set after them.
  SetUserGroups(user, group_ids);
  SetUserGroup(user, first_group_id);
  RenamePrivateCabinetFolder(user_id, fields.yomi.c_str());
  // Counted once the change holds: a refused one shows the form again
  // with the stamp it was opened at.
  CountChange(user);
}

// Walks the office's groups rather than the ids, so unknown or repeated ids do no harm. With
// office groups 1, 2 and 3, a member of 1 and 2 given the ids 2, 3 and 9 leaves 1, keeps 2
// untouched and joins 3; 9 is ignored. The relation changes during the walk, but it is not the
// collection being walked.
void SetUserGroups(CScriptObject* user, const std::vector<int32_t>& group_ids) {
  CObjectCollection* relation = UserGroupRelation(user);
  CObjectCollection* groups = GetObjectCollection(OfficeGroups());
  for (CObjectEnumerator* walk = groups->GetEnumerator(); walk != nullptr && walk->HasNext();) {
    CScriptObject* group = walk->Next();
    if (group == nullptr) continue;
    const bool wanted =
        std::find(group_ids.begin(), group_ids.end(), group->GetId()) != group_ids.end();
    const bool member = relation->Contains(group->GetId());
    if (!wanted && member) {
      relation->Remove(group->GetId());
    } else if (wanted && !member && !relation->Add(group)) {
      throw kErrorUnexpected;
    }
  }
}

void DeleteOfficeUser(int32_t user_id) {
  COffice& root = Root();
  bool log_out = false;
  // Id 0 is not taken for the current user, even if GetCurrentUserId returns 0.
  if (user_id != 0 && user_id == root.GetCurrentUserId()) {
    CAdminAccess& access = AdminAccess();
    access.Load();
    const std::vector<int32_t>& ids = access.GetIds();
    // Only an administrator listed by id is stopped. With ids 5 and 8 and "All" empty, user 5
    // deleting themself is refused; with "All" set the deletion goes ahead and the login ends with
    // it.
    const bool named = access.GetProperty("All").IsEmpty() &&
                       std::find(ids.begin(), ids.end(), user_id) != ids.end();
    if (named) throw kErrorSelfDelete;
    log_out = true;
  }
  CScriptObject* users = OfficeUsers();
  CScriptObject* user = GetCollectionMember(users, user_id, 0);
  // Needs the user object, so it comes before the record is removed from the list.
  root.RemoveUserData(user);
  GetObjectCollection(users)->Remove(user_id);
  // Left to the end so that an error above, such as an unknown id, keeps the login as it was.
  if (log_out) {
    root.Logout();
    WriteSetCookie(root.GetRequest(), "QVAdmin", "", 0, nullptr);
  }
}

void DeleteAllOfficeUsers() {
  COffice& root = Root();
  // Read before the list is emptied, since the current user's record is among those removed.
  const bool logged_in = root.GetCurrentUser() != nullptr;
  GetObjectCollection(OfficeUsers())->RemoveAll();
  root.RemoveAllPersonalData();
  CAdminAccess& access = AdminAccess();
  access.Load();
  // Drops the named administrators, whose records are gone by now, before access is opened to all.
  // Without this, the access list could name only users who no longer exist.
  access.Reset();
  access.SetAll(true);
  access.Save();
  if (logged_in) {
    root.ForgetCurrentUser();
    WriteSetCookie(root.GetRequest(), "Login", "", 0, nullptr);
  }
}

// Compares as Unicode text and returns the first match in list order. "sales" finds a group
// "Sales", unless that group's id is the excluded one.
CScriptObject* FindOfficeGroupNamed(const std::string& name, int32_t excluded_id) {
  CValue text;
  text.SetText(name.c_str());
  const CUString wanted = text.AsUString();
  CObjectCollection* groups = GetObjectCollection(OfficeGroups());
  for (CObjectEnumerator* walk = groups->GetEnumerator(); walk != nullptr && walk->HasNext();) {
    CScriptObject* group = walk->Next();
    if (group == nullptr || group->GetId() == excluded_id) continue;
    if (group->GetProperty("Name").AsUString().CompareNoCase(wanted) == 0) return group;
  }
  return nullptr;
}

int32_t AddOfficeGroup(const OfficeGroupFields& fields) {
  RequireNonBlank(fields.name.c_str());
  if (FindOfficeGroupNamed(fields.name) != nullptr) throw kErrorGroupNameTaken;
  CScriptObject* groups = OfficeGroups();
  CScriptObject* group = CreateObjectIn("Group", groups);
  if (!GetObjectCollection(groups)->Add(group)) throw kErrorObjectNotCreated;
  // Made at once, so a new group has its member relation before anyone joins.
  GetRelationObject(group, "Users", 3, "Groups", "Relation");
  // The group is already in the list here; the name check inside leaves it out by its id, so it
  // does not clash with itself.
  SetOfficeGroupFields(group, fields);
  return group->GetId();
}

void SetOfficeGroupFields(CScriptObject* group, const OfficeGroupFields& fields) {
  CValue name;
  name.SetText(fields.name.c_str());
  const CUString sent = name.AsUString();
  // A change of case alone is no renaming: "Sales" may become "SALES" without the search for other
  // groups of that name.
  const bool renamed = group->GetProperty("Name").AsUString().CompareNoCase(sent) != 0;
  if (renamed && FindOfficeGroupNamed(fields.name, group->GetId()) != nullptr) {
    throw kErrorGroupNameTaken;
  }
  SetText(group, "Name", fields.name);
  SetText(group, "Yomi", fields.yomi);
  SetText(group, "Mail", fields.mail);
  SetText(group, "URL", fields.url);
  SetText(group, "Tel", fields.tel);
  SetText(group, "Fax", fields.fax);
  RequireNonBlank(fields.name.c_str());
}

void DeleteOfficeGroup(int32_t group_id) {
  CScriptObject* groups = OfficeGroups();
  CScriptObject* group = GetCollectionMember(groups, group_id, kInterfaceNamedLists);
  CStoreObject* generic = Generic(group);
  // Both relations are emptied first, so the group kept in "DeleteGroups" no longer ties to any
  // user through them.
  EmptyRelation(generic, "Users");
  EmptyRelation(generic, "Tops");
  CScriptObject* config = Root().GetObject("Config");
  if (config == nullptr) throw kErrorObjectNotFound;
  CObjectCollection* deleted = GetObjectCollection(
      GetChildObject(config, "DeleteGroups", kInterfaceObjectCollection, "List"));
  // The same object passes from one list to the other, so it must be taken out without being
  // released. The `||` keeps it from entering the second list when the removal fails.
  if (!GetObjectCollection(groups)->RemoveWithoutReleasing(group) ||
      !deleted->AddWithoutStoring(group)) {
    throw kErrorUnexpected;
  }
}

// A reading "abc" gives the folder "abc (private)". The user's id goes to the cabinet, so the user
// must already be in the list, as AddOfficeUser arranges.
int32_t CreatePrivateCabinet(const std::string& yomi, CScriptObject* user) {
  const std::string name = yomi + " (private)";
  const int32_t folder_id = AddCabinetFolderEx(name.c_str(), "", 0, user->GetId());
  // Returns before "PrivateCabinet" is written, so the property does not hold a 0 from here.
  if (folder_id == 0) return 0;
  GetChildObject(user, "Config", 0, "Object")->SetPropertyInt("PrivateCabinet", folder_id);
  return folder_id;
}

}  // namespace admin
