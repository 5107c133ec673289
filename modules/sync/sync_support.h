// What the sync service's commands and model code share: the request's
// root object, the current user, the user's Personal root and the request
// parameters, read the same way everywhere.
#ifndef MODULES_SYNC_SYNC_SUPPORT_H_
#define MODULES_SYNC_SYNC_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/office/office.h"
#include "modules/sync/sync_errors.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"

namespace sync_service {

// The request's root object; 501 before one exists.
inline COffice& Root() {
  COffice* root = GetRoot();
  if (root == nullptr) throw kErrorObjectNotFound;
  return *root;
}

// The logged-in user; 10101 without one.
inline CScriptObject* RequireUser() {
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr) throw kErrorSyncNotLoggedIn;
  return user;
}

// The current user's Personal root record; 501 without one.
inline CScriptObject* PersonalRoot() {
  CScriptObject* personal = Root().GetObject("Personal");
  if (personal == nullptr) throw kErrorObjectNotFound;
  return personal;
}

// The members of a collection in its order; none for a missing one.
inline std::vector<CScriptObject*> MembersOf(CScriptObject* collection) {
  std::vector<CScriptObject*> members;
  CObjectCollection* list = collection != nullptr ? GetObjectCollection(collection) : nullptr;
  if (list == nullptr) return members;
  CObjectEnumerator* walk = list->GetEnumerator();
  while (walk->HasNext()) {
    if (CScriptObject* member = walk->Next()) members.push_back(member);
  }
  return members;
}

inline const CValue& Parameter(const char* name) { return GetRequestParameters().GetValue(name); }
inline std::string TextParameter(const char* name) { return Parameter(name).AsText(); }

}  // namespace sync_service

#endif  // MODULES_SYNC_SYNC_SUPPORT_H_
