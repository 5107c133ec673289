/*
 * Gives the framework its calls into modules it does not link. The first functions reach stored
 * objects through the request's root and have GetChildObject supply the children. The rest are
 * slots for function pointers, each a function-local static that starts null. A setter fills the
 * slot, and the matching call runs what it holds or, while it is null, does nothing or answers 0
 * or null. Setting a slot again replaces what it held.
 */
#include "framework/module_api/module_services.h"

#include "framework/office/office.h"
#include "platform/files/file_error.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

constexpr int32_t kDefaultDateHour = 4;

// An object of root-level name; 501 when there is none.
CScriptObject* RequireRootObject(const char* name) {
  // A missing root and a missing object end in the same error, so callers can use the result
  // without a null test.
  COffice* root = GetRoot();
  CScriptObject* object = root ? root->GetObject(name) : nullptr;
  if (!object) throw kErrorObjectNotFound;
  return object;
}

}  // namespace

int32_t GetDateHour() {
  COffice* root = GetRoot();
  CScriptObject* office = nullptr;
  // A lookup that fails with an error code or a file error counts as no office, so it gives -1
  // instead of an exception.
  try {
    office = root ? root->GetObject("Office") : nullptr;
  } catch (int) {
    office = nullptr;
  } catch (const platform::FileError&) {
    office = nullptr;
  }
  if (!office) return -1;
  const CValue& hour = office->GetProperty("DateHour");
  // The default stands in only for an empty property; a missing object has already been answered
  // with -1.
  return hour.IsEmpty() ? kDefaultDateHour : hour.AsInt();
}

CScriptObject* GetPersonalConfig() {
  return GetChildObject(RequireRootObject("Personal"), "Config", 0, "Object");
}

void InitHeaderMenus() {
  CScriptObject* menus =
      GetChildObject(GetPersonalConfig(), "HeaderMenus", kInterfaceObjectCollection, "List");
  CObjectCollection* entries = GetObjectCollection(menus);
  // Cleared first, so a second call restores the default entries instead of doubling them.
  entries->RemoveAll();
  for (const char* page : kDefaultHeaderMenuPages) {
    // Made within the list that will hold it and appended before its properties are set. The first
    // entry gets Type "System" and Module "MyFolderIndex".
    CScriptObject* entry = CreateObjectIn("Object", menus);
    if (!entries->AddTail(entry)) throw kErrorObjectNotCreated;
    entry->SetPropertyText("Type", "System");
    entry->SetPropertyText("Module", page);
  }
}

CScriptObject* GetPersonalMailObject() {
  return GetChildObject(RequireRootObject("Personal"), "Mail", 0, "Object");
}

CScriptObject* GetMailConfig() {
  return GetChildObject(RequireRootObject("Config"), "Mail", 0, "Object");
}

namespace {

CAccessStamp& AccessStamp() {
  static CAccessStamp stamp = nullptr;
  return stamp;
}

}  // namespace

void StampTimeCardOnAccess() {
  // The first pair of parentheses fetches the slot, the second runs the function in it.
  if (AccessStamp() != nullptr) AccessStamp()();
}

void SetStampTimeCardOnAccess(CAccessStamp stamp) { AccessStamp() = stamp; }

namespace {

CReadUsersFirst& UsersFirst() {
  static CReadUsersFirst read = nullptr;
  return read;
}

}  // namespace

void ReadOtherUsersFirst() {
  if (UsersFirst() != nullptr) UsersFirst()();
}

void SetReadOtherUsersFirst(CReadUsersFirst read) { UsersFirst() = read; }

namespace {

struct PrivateCabinetServices {
  CAddCabinetFolder add = nullptr;
  CRenamePrivateCabinet rename = nullptr;
};

PrivateCabinetServices& CabinetServices() {
  static PrivateCabinetServices services;
  return services;
}

}  // namespace

int32_t AddCabinetFolderEx(const char* name, const char* memo, int32_t parent_id,
                           int32_t owner_user_id) {
  const CAddCabinetFolder add = CabinetServices().add;
  return add != nullptr ? add(name, memo, parent_id, owner_user_id) : 0;
}

void RenamePrivateCabinetFolder(int32_t user_id, const char* text) {
  if (const CRenamePrivateCabinet rename = CabinetServices().rename) rename(user_id, text);
}

void SetPrivateCabinetServices(CAddCabinetFolder add, CRenamePrivateCabinet rename) {
  // Both are replaced together: passing null for one turns that service off even if it was
  // installed before.
  CabinetServices() = {add, rename};
}

namespace {

struct WhatsNewLists {
  CWhatsNewList cabinet = nullptr;
  CWhatsNewList forum = nullptr;
};

WhatsNewLists& Lists() {
  static WhatsNewLists lists;
  return lists;
}

}  // namespace

void SetWhatsNewLists(CWhatsNewList cabinet, CWhatsNewList forum) { Lists() = {cabinet, forum}; }

CScriptObject* GetCabinetWhatsNew() { return Lists().cabinet ? Lists().cabinet() : nullptr; }

CScriptObject* GetForumWhatsNew() { return Lists().forum ? Lists().forum() : nullptr; }

namespace {

// Unlike the pairs above, these members have a setter each, so two modules can install theirs in
// either order without undoing the other's.
struct NewsServices {
  CWhatsNewList list = nullptr;
  CNewsCategoryLookup category = nullptr;
};

NewsServices& News() {
  static NewsServices news;
  return news;
}

}  // namespace

void SetNewsWhatsNewList(CWhatsNewList news) { News().list = news; }

CScriptObject* GetNewsWhatsNew() { return News().list ? News().list() : nullptr; }

void SetNewsCategoryLookup(CNewsCategoryLookup lookup) { News().category = lookup; }

CScriptObject* FindNewsCategory(const char* category_id) {
  return News().category ? News().category(category_id) : nullptr;
}
