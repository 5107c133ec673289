/*
 * Keeps two kinds of list sorted on insertion by scanning for the first element that must come
 * after the new one.
 */
#include "modules/projects/project_lists.h"

#include "store/objects/value.h"

int32_t CProjectTaskRelation::Add(CScriptObject* object) {
  if (!object) return 0;
  // Copies: a getter may answer the shared result value.
  const CValue set_date(object->GetProperty("SetDate"));
  const CValue end_date(object->GetProperty("EndDate"));
  const int32_t count = GetCount();
  for (int32_t index = 0; index < count; ++index) {
    CScriptObject* member = Get(GetIdAt(index));
    // An id without an object is passed over but keeps its index, so the insert position stays
    // right.
    if (!member) continue;
    const int by_start = member->GetProperty("SetDate").Compare(set_date);
    if (by_start > 0 || (by_start == 0 && member->GetProperty("EndDate").Compare(end_date) > 0)) {
      return InsertAt(index, object);
    }
  }
  return AddTail(object);
}

int32_t CProjectValues::Add(const CValue& value) {
  const int32_t count = GetCount();
  for (int32_t index = 0; index < count; ++index) {
    // The strict comparison puts equals last: adding 5 to 9, 5, 2 passes the 9 and the 5 and
    // inserts before the 2.
    if (GetAt(index).Compare(value) < 0) return InsertAt(index, value);
  }
  return InsertAt(-1, value);
}
