/*
 * Checks and reads the input of project operations and writes the stamps on what they change.
 * Refusals are thrown as plain error codes, so a caller runs these checks before its first write.
 * Both stamp functions share StampUser, and StampCreation ends in StampModification, so a new
 * object carries the same user and time as creator and modifier.
 */
#include "modules/projects/project_input.h"

#include <algorithm>
#include <string>

#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "store/base/number_text.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

bool IsCountingDate(const CDate& date) {
  return date.year != CDate::kNullYear && date.month >= 1 && date.month <= 12 && date.IsValid();
}

void CheckSpan(const CDate& start, const CDate& end) {
  if (!IsCountingDate(start) || !IsCountingDate(end)) throw kErrorBadDate;
  // Equal dates pass, so a span of one day is allowed.
  if (start.Compare(end) > 0) throw kErrorBadDate;
}

CValue RequestTimeValue() {
  CValue value;
  COffice* root = GetRoot();
  // Without an office the time is 0.
  value.SetTimeStamp(root ? root->GetRequestTime() : 0);
  return value;
}

CValue TrimmedName(const CValue& name) {
  CValue value;
  value.SetUString(name.AsUString());
  value.Trim();
  return value;
}

std::vector<int32_t> MemberParameterIds(const CNameValueList& parameters) {
  std::vector<int32_t> ids;
  for (const CNameValuePair* pair : parameters.pairs()) {
    const char first = pair->name.empty() ? '\0' : pair->name[0];
    if (first < '0' || first > '9') continue;
    const int32_t id = Atol(pair->name.c_str());
    // "12x" reads as 12 and "0" is dropped; "7" and "7x" together give 7 once.
    if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

bool KeepsMember(const CNameValueList& parameters, int32_t user_id) {
  const std::string name = std::to_string(user_id);
  for (const CNameValuePair* pair : parameters.pairs()) {
    // The whole name must match: "07" does not keep user 7, although MemberParameterIds reads 7
    // from it. With several parameters of the name, one value that is not empty is enough.
    if (pair->name == name && !pair->value.IsEmpty()) return true;
  }
  return false;
}

int32_t RequireProjectUser() {
  const int32_t user_id = CurrentProjectUserId();
  if (user_id == 0) throw kErrorNotLoggedIn;
  return user_id;
}

namespace {

void StampUser(CScriptObject* object, const char* id_name, const char* name_name,
               const char* time_name) {
  COffice* root = GetRoot();
  if (CScriptObject* user = root ? root->GetCurrentUser() : nullptr) {
    // A copy: the user's getter may answer the shared result value.
    const CValue name(user->GetProperty("Name"));
    object->SetProperty(id_name, CValue(user->GetId()));
    object->SetProperty(name_name, name);
  }
  object->SetProperty(time_name, RequestTimeValue());
}

}  // namespace

void StampCreation(CScriptObject* object) {
  StampUser(object, "UID", "Creator", "CTime");
  StampModification(object);
}

void StampModification(CScriptObject* object) {
  StampUser(object, "MID", "Modifier", "MTime");
  // The change is counted here, so callers of either stamp function need not count it themselves.
  CountChange(object);
}
