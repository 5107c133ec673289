/*
 * Turns key lists and day lookups into work on two embedded entry maps, one for single events and
 * one for repeating series. An insertion goes from type checks, chosen by the number of key
 * values, to InsertSpot or InsertRegular, which test the span, add the entry and raise the map's
 * count. Moves and new limits clone the entry, take it out and insert it again, with a scope guard
 * that restores the clone if the insertion throws. Purges first collect what has to go and remove
 * it after the walk. Exceptions and declines leave both maps alone: the entry only leads to the
 * event's own record, where the change is made.
 */
#include "modules/schedule/maps/calendar_map.h"

#include <utility>
#include <vector>

#include "modules/schedule/base/repeat_type.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/maps/decline_member_info.h"
#include "modules/schedule/maps/h_decline_dates.h"
#include "modules/schedule/maps/occurrence_times.h"
#include "modules/schedule/maps/regular_node.h"
#include "modules/schedule/maps/spot_node.h"
#include "platform/process/scope_exit.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/values/value_collection.h"

namespace {

TClassFactory<CCalendarMap> factory("CalendarMap");

// The highest pattern index an entry accepts. The stored format has room
// for an index 10, which no name or code leads to and no rule gives a date:
// it is refused like any other unknown pattern.
constexpr int32_t kHighestPattern = kRepeatTypeCount - 1;

// A series whose limit moved before all of its occurrences is gone; the
// scan for its first occurrence stops after a month (a month's Day 31 may
// skip one).
constexpr int32_t kLimitScanDays = 31;

// No zone conversion moves a date by more than this many days (two zones
// are at most 2 x 25 hours apart).
constexpr int32_t kFarthestShift = 3;

// The interface comes back as a void pointer, so the cast relies on the object answering this kind
// with a CPersistentObject pointer. A null object gives null, which callers test later.
CPersistentObject* AsPersistent(CScriptObject* object) {
  if (!object) return nullptr;
  return static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
}

// Throws the caller's code as a plain int, so each key position can report its own error. The
// position must exist: callers compare the value count first.
void RequireType(const CValueCollection& keys, int32_t position, int32_t type, int code) {
  if (keys.GetAt(position).GetType() != type) throw code;
}

// The times, pattern and Day of a series.
void CheckRepeatRule(const CTimeOfDay& start, const CTimeOfDay& end, int32_t pattern,
                     int32_t day) {
  // Times are tested before the pattern, so a rule wrong in both reports kErrorScheduleSpan. The
  // day is only tested for patterns that use it: a weekday pattern takes 0 to 6, the month pattern
  // 0 to 31, and other patterns accept any number here.
  if (!start.IsValid() || !end.IsValid()) throw kErrorScheduleSpan;
  if (pattern < 0 || pattern > kHighestPattern) throw kErrorScheduleDate;
  if (RepeatTypeTakesWeekday(pattern) && (day < 0 || day > 6)) throw kErrorScheduleDate;
  if (pattern == kRepeatMonth && (day < 0 || day > 31)) throw kErrorScheduleDate;
}

// Both ends of a day key are built on the same date, so such a key cannot run past midnight: 22:00
// to 02:00 gives an end before its start, which InsertSpot refuses.
CDateTime DayMoment(const CValue& date, const CValue& time) {
  return CDateTime(date.AsDate(), time.AsTime());
}

// The series a repeating key describes (checked by CheckRepeatKey).
CRegularEntry RepeatKeyOf(const CValueCollection& keys) {
  CRegularEntry key;
  key.first = keys.GetAt(0).AsDate();
  const CValue& limit = keys.GetAt(1);
  // The limit is the one value CheckRepeatKey leaves unchecked. A value of another type is no
  // error: the limit keeps its default from the entry's constructor.
  if (limit.GetType() == CValue::kDate) key.limit = limit.AsDate();
  key.start.time = keys.GetAt(2).AsTime();
  key.end.time = keys.GetAt(3).AsTime();
  // The name is only turned into a number here. Whether that number is an accepted pattern is
  // decided later by CheckRepeatRule, inside InsertRegular.
  key.pattern = RepeatTypeFromName(keys.GetAt(4).AsText());
  key.day = keys.GetAt(5).AsInt();
  return key;
}

}  // namespace

// The void pointer must first be cast back to CMapIndex, the type GetInterface converted it from;
// only then can dynamic_cast tell a calendar index from another date index. The latter gives null.
CCalendarIndex* GetCalendarIndex(CScriptObject* object) {
  if (!object) return nullptr;
  void* index = object->GetInterface(kInterfaceDateMapIndex);
  return index ? dynamic_cast<CCalendarIndex*>(static_cast<CMapIndex*>(index)) : nullptr;
}

CCalendarMap::CCalendarMap(CObjectDatabase* database)
    : CPersistentObject(database),
      spot_map_(database, this),
      regular_map_(database, this),
      event_list_(this),
      event_view_(this) {}

CCalendarMap::~CCalendarMap() = default;

// --- script object and persistence ---------------------------------------------

void* CCalendarMap::GetInterface(int32_t kind) {
  // The class has two bases, so the address of the CMapIndex part may differ from `this`. Since
  // the result loses its type, the conversion has to happen here, and receivers must cast back to
  // exactly CMapIndex.
  if (kind == kInterfaceMapIndex || kind == kInterfaceDateMapIndex) {
    return static_cast<CMapIndex*>(static_cast<CCalendarIndex*>(this));
  }
  return CPersistentObject::GetInterface(kind);
}

void CCalendarMap::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "SID")) {
    search_value_.Assign(value);
  } else if (NameEquals(name, "Days")) {
    window_days_ = value.AsInt();
  }
}

CScriptObject* CCalendarMap::GetObject(const char* name) {
  if (NameEquals(name, "Spot")) return &spot_map_;
  if (NameEquals(name, "Regular")) return &regular_map_;
  return nullptr;
}

// The two maps are read in the order Write puts them out. Changing one side alone would give each
// map the other's count and root.
void CCalendarMap::Read(CObjectStream& stream) {
  spot_map_.Read(stream);
  regular_map_.Read(stream);
}

void CCalendarMap::Write(CObjectStream& stream) {
  spot_map_.Write(stream);
  regular_map_.Write(stream);
}

int32_t CCalendarMap::SerializedSize() {
  return GetHeaderSize() + spot_map_.SerializedSize() + regular_map_.SerializedSize();
}

// --- key checks ----------------------------------------------------------------------

void CCalendarMap::CheckDayKey(const CValueCollection& keys) {
  // Needs at least three values in the list. Further values are not looked at.
  RequireType(keys, 0, CValue::kDate, kErrorScheduleDate);
  RequireType(keys, 1, CValue::kTime, kErrorKeyStartTime);
  RequireType(keys, 2, CValue::kTime, kErrorKeyEndTime);
}

void CCalendarMap::CheckSpotKey(const CValueCollection& keys) {
  RequireType(keys, 0, CValue::kDateTime, kErrorKeyStartDateTime);
  RequireType(keys, 1, CValue::kDateTime, kErrorKeyEndDateTime);
}

void CCalendarMap::CheckRepeatKey(const CValueCollection& keys) {
  // Position 1, the limit, is skipped on purpose of the key's form: a series may have no limit,
  // and RepeatKeyOf takes the value only when it is a date.
  RequireType(keys, 0, CValue::kDate, kErrorRepeatFirstDate);
  RequireType(keys, 2, CValue::kTime, kErrorKeyStartTime);
  RequireType(keys, 3, CValue::kTime, kErrorKeyEndTime);
  RequireType(keys, 4, CValue::kUString, kErrorRepeatPatternName);
  RequireType(keys, 5, CValue::kInt, kErrorRepeatDay);
}

bool CCalendarMap::IsDateValue(const CValue& value) {
  // The type is tested first, so AsDate is only asked of values that carry a date.
  const int32_t type = value.GetType();
  return (type == CValue::kDate || type == CValue::kDateTime) && value.AsDate().IsValid();
}

// --- insertion -------------------------------------------------------------------------

bool CCalendarMap::CanStoreMember(CPersistentObject* member) {
  // An id of 0 marks an object that is not stored yet. The calendar must have an id and the member
  // must not, so a member that is already stored is refused here and has to come through
  // IndexExisting.
  if (GetId() == 0 || !member || member->GetDatabase() != GetDatabase() || member->GetId() != 0) {
    return false;
  }
  // This is more than a test: it stores the member. Success is read from the id, which must have
  // become non-zero.
  member->Insert();
  return member->GetId() != 0;
}

int32_t CCalendarMap::InsertByKey(const CValueCollection& keys, CScriptObject* member) {
  return InsertByKey(keys, member, false);
}

int32_t CCalendarMap::InsertByKey(const CValueCollection& keys, CScriptObject* object,
                                  bool existing) {
  CPersistentObject* member = AsPersistent(object);
  // The number of values selects the form of the key: six or more describe a series, three to five
  // a date with two times, and two a pair of date-times. The longest form is tested first, since a
  // series key would also pass the test for three.
  const int32_t count = keys.GetCount();
  if (count >= 6) {
    CheckRepeatKey(keys);
    // The value types were checked just before, so a key of the wrong types throws before the new
    // member is stored. With `existing` set, the storing step is skipped and only the null test
    // remains.
    if (!existing && !CanStoreMember(member)) return 0;
    if (!member) return 0;
    const CRegularEntry key = RepeatKeyOf(keys);
    InsertRegular(key.first, key.limit, key.start.time, key.end.time, key.pattern, key.day,
                  member);
  } else if (count >= 3) {
    CheckDayKey(keys);
    if (!existing && !CanStoreMember(member)) return 0;
    if (!member) return 0;
    InsertSpot(DayMoment(keys.GetAt(0), keys.GetAt(1)), DayMoment(keys.GetAt(0), keys.GetAt(2)),
               member);
  } else if (count == 2) {
    CheckSpotKey(keys);
    if (!existing && !CanStoreMember(member)) return 0;
    if (!member) return 0;
    InsertSpot(keys.GetAt(0).AsDateTime(), keys.GetAt(1).AsDateTime(), member);
  }
  return 1;
}

int32_t CCalendarMap::IndexExisting(const CValueCollection& keys, CScriptObject* object) {
  if (GetInterface(kInterfaceRelation) || GetId() == 0) return 0;
  CPersistentObject* member = AsPersistent(object);
  if (!member || member->GetDatabase() != GetDatabase()) return 0;
  // Keeps a member from being indexed twice on the same day. Only the date of the first key value
  // is tested, so an entry of this member that does not cover that date goes unnoticed.
  if (Contains(DateValue(keys.GetAt(0).AsDate()), member->GetId())) return 0;
  if (member->GetId() == 0) return 0;
  return InsertByKey(keys, member, true);
}

CSpotEntry* CCalendarMap::InsertSpot(const CDateTime& start, const CDateTime& end,
                                     CPersistentObject* member) {
  // Both dates are required, the times are optional. These checks come before the null test, so an
  // impossible span throws even without a member.
  if (!start.date.IsValid() || !end.date.IsValid()) throw kErrorScheduleDate;
  // With both times present the full moments are compared, and a start equal to its end passes.
  // Otherwise only the dates are: 3 May 09:00 to 3 May without a time is accepted, while a start
  // without a time and an end at 10:00 is refused.
  if (start.time.IsValid() && end.time.IsValid()) {
    if (start.Compare(end) > 0) throw kErrorScheduleSpan;
  } else {
    if (!start.time.IsValid() && end.time.IsValid()) throw kErrorScheduleSpan;
    if (start.date.Compare(end.date) > 0) throw kErrorScheduleSpan;
  }
  if (!member) return nullptr;
  // The unique_ptr owns the entry until InsertEntry takes it over; the raw pointer is kept to fill
  // the fields and to answer the caller. The fields must be set before the insertion, because the
  // entry's place depends on its dates.
  std::unique_ptr<CObjectRef> owned = spot_map_.NewEntry(member);
  auto* entry = static_cast<CSpotEntry*>(owned.get());
  entry->start.date = start.date;
  if (start.time.IsValid()) entry->start.time = start.time;
  entry->end.date = end.date;
  if (end.time.IsValid()) entry->end.time = end.time;
  spot_map_.InsertEntry(std::move(owned));
  // The count is raised after the insertion, so it stays right when InsertEntry throws.
  spot_map_.SetCount(spot_map_.GetCount() + 1);
  spot_map_.MarkMapModified();
  return entry;
}

CRegularEntry* CCalendarMap::InsertRegular(const CDate& first, const CDate& limit,
                                           const CTimeOfDay& start, const CTimeOfDay& end,
                                           int32_t pattern, int32_t day,
                                           CPersistentObject* member) {
  // Either date may be missing, which leaves the series open on that side; the order is tested
  // only when both are valid. A series whose first date equals its limit is accepted.
  if (first.IsValid() && limit.IsValid() && first.Compare(limit) > 0) throw kErrorScheduleDate;
  CheckRepeatRule(start, end, pattern, day);
  if (!member) return nullptr;
  std::unique_ptr<CObjectRef> owned = regular_map_.NewEntry(member);
  auto* entry = static_cast<CRegularEntry*>(owned.get());
  // The times are copied without a test, unlike in InsertSpot, because CheckRepeatRule has already
  // refused invalid ones.
  entry->start.time = start;
  entry->end.time = end;
  if (first.IsValid()) entry->first = first;
  if (limit.IsValid()) entry->limit = limit;
  entry->day = day;
  entry->pattern = pattern;
  regular_map_.InsertEntry(std::move(owned));
  regular_map_.SetCount(regular_map_.GetCount() + 1);
  regular_map_.MarkMapModified();
  return entry;
}

void CCalendarMap::UpdateRegularEntry(CRegularEntry* entry, CObjectMapNode* node,
                                      const CTimeOfDay& start, const CTimeOfDay& end,
                                      int32_t pattern, int32_t day) {
  if (!entry) return;
  // Runs before the first assignment, so a refused rule leaves the entry with its old times,
  // pattern and day.
  CheckRepeatRule(start, end, pattern, day);
  entry->start.time = start;
  entry->end.time = end;
  entry->pattern = pattern;
  entry->day = day;
  // The caller has to pass the node that holds the entry, as FindEntry reports it. Without one the
  // fields change in memory, but nothing is marked as modified here.
  if (node) node->SetModified();
}

// --- lookups -------------------------------------------------------------------------------

CSpotEntry* CCalendarMap::FindEntry(const CDate& day, int32_t member_id, CObjectMapNode** node) {
  // Single events win over series. An entry from the regular map is answered through its base
  // type, so a caller that needs the repeat fields has to know which map it came from.
  if (CObjectRef* entry = spot_map_.FindCovering(day, member_id, node)) {
    return static_cast<CSpotEntry*>(entry);
  }
  return static_cast<CSpotEntry*>(regular_map_.FindCovering(day, member_id, node));
}

int32_t CCalendarMap::Remove(const CValue& key, int32_t member_id) {
  if (spot_map_.Remove(key, member_id)) return 1;
  return regular_map_.Remove(key, member_id);
}

void CCalendarMap::RemoveAll() {
  spot_map_.RemoveAll();
  regular_map_.RemoveAll();
  SetModified();
}

bool CCalendarMap::Contains(const CValue& key, int32_t member_id) {
  return FindEntry(key.AsDate(), member_id) != nullptr;
}

bool CCalendarMap::ContainsKey(const CValue& /*key*/) { return false; }

// The same view object is answered each time. A second lookup repositions it, so a caller should
// read what it needs before looking up another member.
CScriptObject* CCalendarMap::GetMember(const CValue& key, int32_t member_id) {
  CSpotEntry* entry = FindEntry(key.AsDate(), member_id);
  if (!entry) return nullptr;
  // A series' view holds the occurrence of the day it was looked up on.
  event_view_.SetEntry(*entry, key.AsDate());
  return &event_view_;
}

CScriptObject* CCalendarMap::OpenRowSet(const CValue& key) { return OpenDay(key); }

CMapIterator* CCalendarMap::StartIteration() { throw kErrorMissingNode; }

int32_t CCalendarMap::RemoveMember(const CValue& key, CScriptObject* member) {
  if (spot_map_.RemoveMember(key, member)) return 1;
  return regular_map_.RemoveMember(key, member);
}

CScriptObject* CCalendarMap::OpenDay(const CValue& value) {
  if (!IsDateValue(value)) return nullptr;
  const CDate day = value.AsDate();
  // The list is reused between calls, so the conflicts and entries of the previous day have to go
  // before the new date is set and both maps add their entries.
  event_list_.ResetConflicts();
  event_list_.Clear();
  event_list_.SetDate(day);
  spot_map_.CollectCovering(event_list_, day);
  regular_map_.CollectOccurrences(event_list_, day, true);
  return &event_list_;
}

// --- moving entries --------------------------------------------------------------------------

int32_t CCalendarMap::ChangeKey(const CValue& date, int32_t member_id,
                                const CValueCollection& keys) {
  const CDate old_date = date.AsDate();
  const int32_t count = keys.GetCount();
  // An entry keeps its kind: a single event cannot become a series, nor a series a single event.
  // If a single event is given a series key with a limit, the count leads to CheckDayKey, which
  // finds a date at position 1 and throws kErrorKeyStartTime.
  if (spot_map_.FindCovering(old_date, member_id)) {
    if (count >= 3) {
      CheckDayKey(keys);
      return ReinsertSpot(old_date, member_id, DayMoment(keys.GetAt(0), keys.GetAt(1)),
                          DayMoment(keys.GetAt(0), keys.GetAt(2)));
    }
    if (count == 2) {
      CheckSpotKey(keys);
      return ReinsertSpot(old_date, member_id, keys.GetAt(0).AsDateTime(),
                          keys.GetAt(1).AsDateTime());
    }
    return 0;
  }
  if (count < 6 || !regular_map_.FindCovering(old_date, member_id)) return 0;
  CheckRepeatKey(keys);
  return ReinsertRegular(old_date, member_id, RepeatKeyOf(keys));
}

// Works on the tree directly instead of calling InsertSpot or InsertRegular. Those are virtual,
// and an override that has just refused the new key could refuse the old one too. The conflict
// mark is reset because it belongs to an earlier listing of a day.
void CCalendarMap::PutBack(CCalendarEntryMap& map, const CSpotEntry& entry,
                           CPersistentObject* member) {
  std::unique_ptr<CSpotEntry> copy = entry.Clone();
  copy->Set(member);
  copy->conflict = 0;
  map.InsertEntry(std::move(copy));
  map.SetCount(map.GetCount() + 1);
  map.MarkMapModified();
}

int32_t CCalendarMap::ReinsertSpot(const CDate& old_date, int32_t member_id,
                                   const CDateTime& start, const CDateTime& end) {
  CSpotNode* root = spot_map_.LoadSpotRoot();
  auto* found = static_cast<CSpotEntry*>(spot_map_.FindCovering(old_date, member_id));
  if (!root || !found) return 0;
  // The clone must be taken before RemoveDate, since `found` points into the tree and must not be
  // used after the removal.
  const std::unique_ptr<CSpotEntry> old = found->Clone();
  CPersistentObject* member = nullptr;
  if (!root->RemoveDate(old_date, member_id, &member)) return 0;
  spot_map_.SetCount(spot_map_.GetCount() - 1);
  spot_map_.MarkMapModified();
  if (!member) return 0;
  // A refused move (a span that cannot be, a derived calendar's clash)
  // leaves the event where it was: a caller may pass over the error and
  // commit.
  platform::ScopeExit put_back([&] { PutBack(spot_map_, *old, member); });
  // A 0 from the hook ends differently from a throw: the entry stays out of the map and the member
  // goes to ReleaseMember. The put-back is dismissed because it would index that member again.
  if (!MayChangeKey(old_date, start, end, member)) {
    spot_map_.ReleaseMember(member);
    put_back.Dismiss();
    return 0;
  }
  InsertSpot(start, end, member);
  // Dismissed only once the insertion has returned. Earlier, a throw would lose the event; without
  // it, a successful move would leave the event under both its old and its new span.
  put_back.Dismiss();
  return 1;
}

// Follows the steps of ReinsertSpot for a series, but asks no MayChangeKey hook: only a throw from
// InsertRegular stops the move, and the guard then restores the old rule.
int32_t CCalendarMap::ReinsertRegular(const CDate& old_date, int32_t member_id,
                                      const CRegularEntry& key) {
  CRegularNode* root = regular_map_.LoadRegularRoot();
  auto* found = static_cast<CRegularEntry*>(regular_map_.FindCovering(old_date, member_id));
  if (!root || !found) return 0;
  const std::unique_ptr<CSpotEntry> old = found->Clone();
  CPersistentObject* member = nullptr;
  if (!root->RemoveDate(old_date, member_id, &member)) return 0;
  regular_map_.SetCount(regular_map_.GetCount() - 1);
  regular_map_.MarkMapModified();
  if (!member) return 0;
  platform::ScopeExit put_back([&] { PutBack(regular_map_, *old, member); });
  InsertRegular(key.first, key.limit, key.start.time, key.end.time, key.pattern, key.day, member);
  put_back.Dismiss();
  return 1;
}

// --- purging -----------------------------------------------------------------------------------

int32_t CCalendarMap::PurgeBefore(const CDate& cut) {
  // An invalid cut answers 0; otherwise the answer is 1, whether or not anything was removed.
  if (!cut.IsValid()) return 0;
  PurgeSpotsBefore(cut);
  PurgeSeriesBefore(cut);
  return 1;
}

// An event goes when both its dates lie before the cut and it covers a day
// from the first start date in the map up to the day before the cut, on
// which the keep hook does not keep it. The entries are walked in start
// order up to the cut rather than day by day, so that one long past event
// does not cost a day query for every day since.
void CCalendarMap::PurgeSpotsBefore(const CDate& cut) {
  CSpotNode* root = spot_map_.LoadSpotRoot();
  if (!root) return;
  const CDate first_day = root->FirstValidStartDate(spot_map_.IsReverse());
  if (!first_day.IsValid() || first_day.Compare(cut) >= 0) return;
  CDate last_day = cut;
  if (!last_day.PrevDay()) return;

  struct Doomed {
    int32_t member_id;
    CDate day;
  };
  // Removals wait until the walk is over, since taking entries out would change the tree being
  // visited. The day is kept with the id because Remove finds an entry by a day it covers.
  std::vector<Doomed> doomed;
  root->VisitStartingBefore(cut, [&](CSpotNode* leaf, CSpotEntry* entry) {
    // With a cut at 10 May, an event from 3 to 9 May can go, while one from 3 to 10 May stays.
    if (entry->start.date.Compare(cut) >= 0 || entry->end.date.Compare(cut) >= 0) return;
    CDate from;
    CDate to;
    if (!leaf->CoveredDays(entry, &from, &to) || !from.IsValid() || !to.IsValid()) return;
    // The covered days are clipped to the range the hook may be asked about. With a cut at 10 May,
    // an entry covering 8 to 10 May is asked about on the 8th and 9th only.
    if (from.Compare(first_day) < 0) from = first_day;
    if (to.Compare(last_day) > 0) to = last_day;
    for (CDate day = from; day.Compare(to) <= 0;) {
      // One day the hook does not keep is enough. If it keeps an event on the 3rd but not on the
      // 4th, the event is removed through the 4th and later days are not asked.
      if (!KeepMember(DateValue(day), entry->GetObjectId())) {
        doomed.push_back({entry->GetObjectId(), day});
        return;
      }
      if (!day.NextDay()) return;
    }
  });
  for (const Doomed& item : doomed) {
    if (spot_map_.Remove(DateValue(item.day), item.member_id)) SetModified();
  }
}

// A series goes when its limit lies before the cut and the keep hook does
// not keep it on a day on which it is found, looked for on the days its
// span can reach. A series that is found on no day (every occurrence an
// exception, a month's Day 31 in a short span) goes too, unless the hook
// keeps it on its first date: otherwise it would stay for ever.
void CCalendarMap::PurgeSeriesBefore(const CDate& cut) {
  CRegularNode* root = regular_map_.LoadRegularRoot();
  if (!root) return;
  CDate last_day = cut;
  if (!last_day.PrevDay()) return;

  std::vector<int32_t> doomed;
  root->VisitLimitedBefore(cut, [&](CRegularNode* leaf, CRegularEntry* entry) {
    const int32_t id = entry->GetObjectId();
    // A series without a first date is searched from around its limit. The unshifted day is saved
    // for the final question to the hook.
    CDate day = entry->first.IsValid() ? entry->first : entry->limit;
    const CDate hook_day = day;
    day.AddDays(-kFarthestShift);
    // Example: first date 1 June, limit 10 June and cut 20 June search 29 May to 14 June. With the
    // cut at 12 June the search ends on 11 June, the day before it.
    CDate to = entry->limit;
    to.AddDays(kFarthestShift + 1);
    if (to.Compare(last_day) > 0) to = last_day;
    bool found = false;
    for (; day.IsValid() && day.Compare(to) <= 0; day.NextDay()) {
      if (!leaf->OccursOnDay(entry, day)) continue;
      found = true;
      if (!KeepMember(DateValue(day), id)) {
        doomed.push_back(id);
        return;
      }
    }
    if (!found && !KeepMember(DateValue(hook_day), id)) doomed.push_back(id);
  });
  for (int32_t id : doomed) {
    if (regular_map_.RemoveSeries(id)) SetModified();
  }
}

// --- series: limits and exceptions ---------------------------------------------------------

int32_t CCalendarMap::SetLimit(const CDate& key_date, int32_t member_id, const CDate& limit) {
  if (!key_date.IsValid() || !limit.IsValid()) throw kErrorScheduleDate;
  auto* entry = static_cast<CRegularEntry*>(regular_map_.FindCovering(key_date, member_id));
  if (!entry) return 0;
  // A series without a first date has no day to start the scan from, so it goes straight to the
  // re-insertion.
  if (entry->first.IsValid()) {
    // The pattern and the exceptions belong to the creator's calendar: a
    // start on a server date is tested on the creator's date of that start.
    const COccurrenceTimes times = COccurrenceTimes::FromRegularEntry(*entry, GetDatabase());
    CDate day = entry->first;
    for (int32_t n = 0; n < kLimitScanDays; ++n) {
      // Example: first date 3 June, first occurrence 7 June. With a limit of 5 June the scan
      // reaches the 6th without a hit and removes the series; with 10 June it stops at the 7th and
      // goes on to re-insert. A limit before the first date is caught in the first round, so
      // InsertRegular does not get dates in the wrong order from here.
      if (day.Compare(limit) > 0) {
        const int32_t removed = regular_map_.Remove(DateValue(key_date), member_id);
        if (removed) SetModified();
        return removed;
      }
      if (entry->OccursOnDate(GetDatabase(), times.CreatorDateOf(day),
                              times.GetCreatorStart().date)) {
        break;
      }
      if (!day.NextDay()) break;
    }
  }
  CRegularNode* root = regular_map_.LoadRegularRoot();
  // The clone supplies every field but the limit for the new entry, and all of them if the old one
  // has to be put back. `entry` must not be used after RemoveOccurrence.
  const std::unique_ptr<CSpotEntry> old = entry->Clone();
  const auto& series = static_cast<const CRegularEntry&>(*old);
  CPersistentObject* member = nullptr;
  if (!root || !root->RemoveOccurrence(key_date, member_id, &member)) return 0;
  regular_map_.SetCount(regular_map_.GetCount() - 1);
  regular_map_.MarkMapModified();
  if (!member) return 0;
  // A refused re-insertion (a derived calendar's clash) leaves the series
  // as it was.
  platform::ScopeExit put_back([&] { PutBack(regular_map_, series, member); });
  InsertRegular(series.first, limit, series.start.time, series.end.time, series.pattern,
                series.day, member);
  put_back.Dismiss();
  return 1;
}

int32_t CCalendarMap::AddException(const CDate& key_date, int32_t member_id, const CDate& date) {
  if (!key_date.IsValid() || !date.IsValid()) throw kErrorScheduleDate;
  // The key date only serves to find the series; the date to be excepted is a separate argument
  // and is not tested for being an occurrence.
  CPersistentObject* event = FindEvent(key_date, member_id, true);
  if (!event) return 0;
  CValueCollection* exceptions = GetValueCollection(event->GetObject("Exception"));
  if (exceptions && HoldsDate(*exceptions, date)) return 0;
  // The list is made on the first exception and attached to the event before the date is added. A
  // new list is empty, so it needs no test for a duplicate.
  if (!exceptions) {
    CPersistentObject* items = event->GetDatabase()->CreateObject("Items");
    exceptions = GetValueCollection(items);
    if (!exceptions || !event->SetObject("Exception", items)) throw kErrorUnexpected;
  }
  if (!exceptions->Add(DateValue(date))) throw kErrorUnexpected;
  return 1;
}

// --- declines ----------------------------------------------------------------------------------

CPersistentObject* CCalendarMap::FindEvent(const CDate& key_date, int32_t member_id,
                                           bool series_only) {
  // Series come first here, the reverse of FindEntry, so a member id found in both maps on that
  // day leads to the series' event.
  CObjectRef* entry = regular_map_.FindCovering(key_date, member_id);
  if (!entry && !series_only) entry = spot_map_.FindCovering(key_date, member_id);
  return entry ? entry->GetObject(GetDatabase()) : nullptr;
}

int32_t CCalendarMap::AddDecline(const CDate& key_date, int32_t member_id,
                                 const CDate& occurrence, const CDeclineMemberInfo& info) {
  if (!key_date.IsValid() || !occurrence.IsValid()) throw kErrorScheduleDate;
  CPersistentObject* event = FindEvent(key_date, member_id, false);
  if (!event) return 0;
  const CDeclineMemberInfo copy(info);
  // Works from the inside out: the event's decline dates, then the record of this occurrence, both
  // made when absent, then the member's decline in it.
  AddDeclineMember(GetOrAddDeclineDate(GetOrCreateDeclineDates(event), occurrence), copy);
  return 1;
}

int32_t CCalendarMap::GetDecliningUsers(const CDate& occurrence, const CDate& key_date,
                                        int32_t member_id, std::set<uint32_t>& users) {
  CPersistentObject* event = FindEvent(key_date, member_id, true);
  if (!event) return 0;
  AddDecliningUsers(FindDeclineDate(GetOrCreateDeclineDates(event), occurrence), users);
  // 1 says that the series was found, not that anyone declined.
  return 1;
}

int32_t CCalendarMap::ClearDeclines(const CDate& key_date, int32_t member_id) {
  if (!key_date.IsValid()) throw kErrorScheduleDate;
  CPersistentObject* event = FindEvent(key_date, member_id, true);
  if (!event) return 0;
  // As with GetInterface above, the void pointer must be read as a CMapIndex. Only the decline
  // dates are emptied; the event and its entry stay.
  static_cast<CMapIndex*>(GetOrCreateDeclineDates(event)->GetInterface(kInterfaceMapIndex))
      ->RemoveAll();
  return 1;
}

int32_t CCalendarMap::RemoveDecline(const CDate& key_date, int32_t member_id,
                                    const CDate& occurrence, int32_t user_id) {
  if (!key_date.IsValid() || !occurrence.IsValid()) throw kErrorScheduleDate;
  CPersistentObject* event = FindEvent(key_date, member_id, false);
  if (!event) return 0;
  // The result of the removal is not passed on: 1 means that the event was found, whether or not
  // this user had declined.
  RemoveDeclineMember(GetOrAddDeclineDate(GetOrCreateDeclineDates(event), occurrence), user_id);
  return 1;
}

int32_t CCalendarMap::GetDeclinedDates(const CDate& key_date, int32_t member_id, int32_t user_id,
                                       std::vector<CDate>& dates) {
  if (!key_date.IsValid()) throw kErrorScheduleDate;
  CPersistentObject* event = FindEvent(key_date, member_id, false);
  if (!event) return 0;
  // Answers the collector's own result, unlike the other decline methods, which answer 1 once the
  // event is found.
  return CollectDeclinedDates(event, user_id, dates);
}
