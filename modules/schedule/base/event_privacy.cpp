/*
 * Decides from a record's own properties and its list of users whether a viewer may read it,
 * treating records not marked private as open to everyone.
 */
#include "modules/schedule/base/event_privacy.h"

#include "framework/office/office.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

bool IsPrivateEvent(CScriptObject& record) {
  const CValue& flag = record.GetProperty("Private");
  return flag.GetType() == CValue::kInt && flag.AsInt() != 0;
}

bool MayReadEvent(CScriptObject& record, int32_t viewer) {
  if (!IsPrivateEvent(record)) return true;
  // Returning here keeps a stored creator or user id of 0 from matching a visitor who is not
  // logged in.
  if (viewer == 0) return false;
  const CValue& creator = record.GetProperty("UID");
  if (creator.GetType() == CValue::kInt && creator.AsInt() == viewer) return true;
  CValueCollection* users = GetValueCollection(record.GetObject("Users"));
  return users && users->Find(CValue(viewer)) >= 0;
}

bool MayReadEvent(CScriptObject& record) {
  COffice* root = GetRoot();
  return MayReadEvent(record, root ? root->GetCurrentUserId() : 0);
}
