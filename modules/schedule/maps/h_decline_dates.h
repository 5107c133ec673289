// The "H" of "HDeclineDates" and its kin is part of the stored class name
// that records on disk carry, so it stays; as for every stored class, the
// C++ name is that name after a "C" (CHDeclineDates).
//
// The declines of single occurrences, kept below the event record:
//
//   event child "CalendarDeclineList": CHDeclineDates ("HDeclineDates"),
//     a date map of decline records keyed by occurrence date;
//     member CHDeclineDate ("HDeclineDate"), a generic record with the
//       property "DeclineDate" (a date value) and the child
//       "DeclineMembers", a "DWordMap" keyed by user id, one member per
//       user, whose members are
//         CHDeclineMember ("HDeclineMember"), a generic record with
//         "UserName", "ObjectID" (the user id) and "UserNote".
//
// The records are created on demand and go with their event (a generic
// record deletes its children). A removal leaves the record of its date,
// empty; a decline list, once made, stays. A second decline of the same
// occurrence by the same user is refused by the number map, so the first
// note stays.
//
// The helpers throw 101 when the decline list cannot be created or the
// object under its name offers no map index, and 502 when a decline record
// cannot be created or added.
#ifndef MODULES_SCHEDULE_MAPS_H_DECLINE_DATES_H_
#define MODULES_SCHEDULE_MAPS_H_DECLINE_DATES_H_

#include <cstdint>
#include <set>
#include <vector>

#include "store/maps/date_map.h"
#include "store/objects/store_object.h"
#include "store/time/date.h"

class CDeclineMemberInfo;
class CPersistentObject;
class CScriptObject;

class CHDeclineDates : public CDateMap {
 public:
  using CDateMap::CDateMap;

  const char* GetClassName() override { return "HDeclineDates"; }
  // The first member stored under the date (the row set reset to that key
  // and read once), instead of the row set; nullptr when there is none.
  CScriptObject* OpenRowSet(const CValue& key) override;
};

class CHDeclineDate : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;
  const char* GetClassName() override { return "HDeclineDate"; }
};

class CHDeclineMember : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;
  const char* GetClassName() override { return "HDeclineMember"; }
};

// The event's decline list, created (and set as its child) when missing.
CScriptObject* GetOrCreateDeclineDates(CPersistentObject* event);
// The decline record of the date in the list; nullptr when there is none.
CScriptObject* FindDeclineDate(CScriptObject* list, const CDate& date);
// The same, created with its "DeclineDate" and added when missing.
CScriptObject* GetOrAddDeclineDate(CScriptObject* list, const CDate& date);
// A member record for the info under the info's user id; nullptr when the
// user is there already (the first record stays) or the number map cannot
// be made.
CScriptObject* AddDeclineMember(CScriptObject* record, const CDeclineMemberInfo& info);
// Removes (deletes) the user's member record; 0 when there was none.
int32_t RemoveDeclineMember(CScriptObject* record, int32_t user_id);
bool IsMemberDeclined(CScriptObject* record, int32_t user_id);
// Adds the id of every user with a member record of the date record.
void AddDecliningUsers(CScriptObject* record, std::set<uint32_t>& users);
// Appends the dates the user declined, in the list's iteration order
// (latest first); the decline list is created when missing. 1 when the
// dates are not empty afterwards (also with dates given before).
int32_t CollectDeclinedDates(CPersistentObject* event, int32_t user_id,
                             std::vector<CDate>& dates);

#endif  // MODULES_SCHEDULE_MAPS_H_DECLINE_DATES_H_
