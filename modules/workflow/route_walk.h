// The small readings that the route engine and the member changes share:
// members of a step in order, a member's user and result, and the change
// records that still wait for their previous holder's confirmation.
#ifndef MODULES_WORKFLOW_ROUTE_WALK_H_
#define MODULES_WORKFLOW_ROUTE_WALK_H_

#include <cstdint>
#include <vector>

#include "modules/workflow/workflow_store.h"

class CObjectCollection;
class CScriptObject;
class CValue;

inline constexpr const char* kStatusSend = "WorkSend";
inline constexpr const char* kStatusDecision = "WorkDecision";
inline constexpr const char* kStatusApprove = "WorkApprove";
inline constexpr const char* kStatusReject = "WorkReject";
inline constexpr const char* kStatusCancel = "WorkCancel";
inline constexpr const char* kResultApprove = "Approve";
inline constexpr const char* kResultReject = "Reject";
inline constexpr const char* kResultConfirm = "Confirm";

// The members of a step (or the steps of a route) in order; none for a
// missing list.
std::vector<CScriptObject*> MembersOf(CScriptObject* parent_or_list);
// The integer of the property is not 0 (absent counts as 0).
bool IsSet(CScriptObject* record, const char* name);
int32_t MemberUid(CScriptObject* member);
bool HasResult(CScriptObject* member);
// The value's text equals the text without regard to case.
bool TextIs(const CValue& value, const char* text);
bool ResultIs(CScriptObject* member, const char* text);
// The first change record of the member that names the user as previous
// holder and is not confirmed yet; null when none.
CScriptObject* FindOpenChange(CScriptObject* member, int32_t user_id);
// Every such record, oldest first.
template <class Visit>
void ForEachOpenChange(CScriptObject* member, int32_t user_id, Visit visit);
// Every record of the work's "ChangedMembers".
template <class Visit>
void ForEachChange(CScriptObject* work, Visit visit);
// The box's relation of that name and kind as a list, without making it;
// null when the box has none.
CObjectCollection* BoxList(CScriptObject* box, const char* name, int32_t kind);

// --- template definitions -------------------------------------------------
#include "store/objects/map_index.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"

bool IsOpenChangeFor(CScriptObject* change, int32_t user_id);

template <class Visit>
void ForEachOpenChange(CScriptObject* member, int32_t user_id, Visit visit) {
  for (CScriptObject* change : MembersOf(member->GetObject("Histories"))) {
    if (IsOpenChangeFor(change, user_id)) visit(change);
  }
}

template <class Visit>
void ForEachChange(CScriptObject* work, Visit visit) {
  auto* record = static_cast<CStoreObject*>(work->GetInterface(kInterfaceNamedLists));
  CPersistentObject* relation = record ? record->GetRelationOfKind("ChangedMembers", 4) : nullptr;
  auto* index = relation ? static_cast<CMapIndex*>(relation->GetInterface(kInterfaceMapIndex))
                         : nullptr;
  if (!index) return;
  relation->SetProperty("CanIterate", CValue::True);
  CMapIterator* walk = index->StartIteration();
  while (walk && walk->Next()) {
    if (CScriptObject* change = walk->Current()) visit(change);
  }
}

#endif  // MODULES_WORKFLOW_ROUTE_WALK_H_
