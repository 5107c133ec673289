/*
 * Answers whether the current user manages the address book and rewrites the list that decides it.
 * Both sides work on "Authorize" and "Managers" of the address root, and RequireAddressManager
 * adds the office administrator on top of the stored list. SetAddressManagers makes no check of
 * rights itself.
 */
#include "modules/address/address_managers.h"

#include "framework/groupware/office_administrator.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_records.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

CValueCollection* ManagerList() {
  CValueCollection* managers = GetValueCollection(
      GetChildObject(GetAddressRoot(), "Managers", kInterfaceValueCollection, "Items"));
  if (!managers) throw kErrorObjectNotFound;
  return managers;
}

}  // namespace

int32_t IsAddressManager() {
  CScriptObject* address = GetAddressRoot();
  if (address->GetProperty("Authorize").IsEmpty()) return 1;
  const int32_t user_id = GetRoot()->GetCurrentUserId();
  if (user_id == 0) return 0;
  // The list is only looked up here, not created: a question should write nothing, and a missing
  // list means no.
  CValueCollection* managers = GetValueCollection(address->GetObject("Managers"));
  return managers && managers->Contains(CValue(user_id)) ? 1 : 0;
}

void SetAddressManagers(int32_t authorize, const CNameValueList& fields) {
  CScriptObject* address = GetAddressRoot();
  CValueCollection* managers = ManagerList();
  // The root counts the list's changes.
  CheckEditStamp(address);
  // The list is emptied after the stamp check, so a form that is out of date leaves the managers
  // as they were.
  managers->RemoveAll();
  CountChange(address);
  if (authorize == 0) {
    address->ResetProperty("Authorize");
    return;
  }
  address->SetProperty("Authorize", CValue::True);
  for (const CNameValuePair* pair : fields.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Managers") || pair->value.IsEmpty()) continue;
    // Ids are turned into integers before the comparison, so a repeated entry is found and the
    // later lookup by the current user's integer id matches.
    const CValue id(pair->value.AsLong());
    if (!managers->Contains(id)) managers->Add(id);
  }
}

void RequireAddressManager() {
  if (IsAddressManager() == 0 && !IsOfficeAdministrator()) throw kErrorNotAddressManager;
}
