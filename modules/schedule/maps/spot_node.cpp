#include "modules/schedule/maps/spot_node.h"

#include <new>

#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/session_day.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CSpotNode> factory("SpotNode");

const CTimeOfDay kEndOfDay{24, 0, 0, 0};
constexpr int32_t kFarthestShift = 3;

// Ends ordered as moments: an unset end time is the end of its day.
int CompareEnds(const CDateTime& a, const CDateTime& b) {
  const int order = a.date.Compare(b.date);
  if (order != 0) return order;
  const CTimeOfDay& ta = a.time.IsValid() ? a.time : kEndOfDay;
  const CTimeOfDay& tb = b.time.IsValid() ? b.time : kEndOfDay;
  return ta.Compare(tb);
}

// The days of the session zone from the entry's converted start (an unset
// time 00:00) to its converted end (an unset time 24:00). A link's span is
// read so whatever lies below it: that covers at least the stored dates of
// the untimed entries there, and the converted days of the timed ones.
void ConvertedDays(const CSpotEntry& entry, CDate* first, CDate* last) {
  const CTimeOfDay start = entry.start.time.IsValid() ? entry.start.time : CTimeOfDay::Midnight();
  const CTimeOfDay end = entry.end.time.IsValid() ? entry.end.time : kEndOfDay;
  *first = SessionStartDate(entry.start.date, start);
  *last = SessionEndDate(entry.end.date, end);
}

bool IsMidnight(const CTimeOfDay& time) {
  return time.hour == 0 && time.minute == 0 && time.second == 0 && time.hundredths == 0;
}

// A timed server moment in the session zone, 24:00 read as 00:00 of the
// next day.
CDateTime SessionMoment(const CDateTime& server) {
  if (!SessionZoneIsServerZone()) return ServerToSession(server.date, server.time);
  CDateTime moment = server;
  if (moment.time.hour == 24 && moment.date.NextDay()) moment.time = CTimeOfDay::Midnight();
  return moment;
}

// The session days of one event. An event without a time of day (an
// all-day event, a banner) is dated, not timed: its stored dates are the
// same days for every viewer and are never converted. An event with a
// start time and no end time is a moment; its end date is the server date
// at the start's time, as many days after the start as that gives.
void EventDays(const CSpotEntry& entry, CDate* first, CDate* last) {
  if (!entry.start.time.IsValid()) {
    *first = entry.start.date;
    *last = entry.end.date.IsValid() ? entry.end.date : entry.start.date;
    return;
  }
  if (entry.end.time.IsValid()) {
    // An end exactly on the viewer's midnight belongs to the day before,
    // unless the event starts there too.
    const CDateTime start = SessionMoment(entry.start);
    const CDateTime end = SessionMoment(entry.end);
    *first = start.date;
    *last = end.date;
    if (IsMidnight(end.time) && last->Compare(*first) > 0) last->PrevDay();
    return;
  }
  *first = SessionStartDate(entry.start.date, entry.start.time);
  *last = *first;
  const int64_t days = entry.end.date.IsValid()
                           ? DayNumberOf(entry.end.date) - DayNumberOf(entry.start.date)
                           : 0;
  for (int64_t i = 0; i < days; ++i) last->NextDay();
}

bool ConvertedDaysCover(const CSpotEntry& entry, const CDate& day) {
  CDate first;
  CDate last;
  ConvertedDays(entry, &first, &last);
  return first.Compare(day) <= 0 && day.Compare(last) <= 0;
}

}  // namespace

CSpotNode* CSpotNode::SpotChild(int32_t position) {
  auto* child = dynamic_cast<CSpotNode*>(GetChild(position));
  if (!child) throw kErrorMissingNode;
  return child;
}

int CSpotNode::CompareKey(CObjectRef* /*entry*/, const CValue& /*key*/) { return 0; }

int CSpotNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  if (!IsLeaf()) return AsSpot(a)->start.CompareFields(AsSpot(b)->start);
  return CSpotEntry::Compare(*AsSpot(a), *AsSpot(b));
}

std::unique_ptr<CObjectRef> CSpotNode::NewEmptyEntry() {
  auto* entry = new (std::nothrow) CSpotEntry;
  if (!entry) throw kErrorOutOfMemory;
  return std::unique_ptr<CObjectRef>(entry);
}

bool CSpotNode::KeyPrefix(CObjectRef* entry, uint64_t* prefix) const {
  const CSpotEntry* spot = AsSpot(entry);
  *prefix = CSpotEntry::FieldOrder(spot->start.date, spot->start.time);
  return true;
}

uint64_t CSpotNode::LeafExtraWord(CObjectRef* entry) const {
  const CSpotEntry* spot = AsSpot(entry);
  return spot->IsTimedSpan() ? CSpotEntry::FieldOrder(spot->end.date, spot->end.time) : 0;
}

void CSpotNode::CopyKey(CObjectRef* to, CObjectRef* from) {
  AsSpot(to)->start.SetFrom(AsSpot(from)->start);
  AsSpot(to)->end.SetFrom(AsSpot(from)->end);
}

void CSpotNode::SetLinkEntry(CObjectRef* link) {
  link->Set(this);
  CSpotEntry* first = AsSpot(GetFirst());
  if (!first) return;
  CSpotEntry* span = AsSpot(link);
  span->start.SetFrom(first->start);
  span->end.SetFrom(first->end);
  for (int32_t i = 1; i < GetEntryCount(); ++i) {
    CSpotEntry* entry = AsSpot(GetEntry(i));
    if (CompareEnds(entry->end, span->end) > 0) span->end.SetFrom(entry->end);
  }
}

void CSpotNode::UpdateLinkKey(CObjectRef* link, CObjectRef* entry) {
  CSpotEntry* span = AsSpot(link);
  CSpotEntry* added = AsSpot(entry);
  bool widened = false;
  if (added->start.CompareFields(span->start) < 0) {
    span->start.SetFrom(added->start);
    widened = true;
  }
  if (CompareEnds(added->end, span->end) > 0) {
    span->end.SetFrom(added->end);
    widened = true;
  }
  if (widened) SetModified();
}

bool CSpotNode::CoveredDays(CSpotEntry* entry, CDate* first, CDate* last) {
  if (!IsLeaf()) {
    ConvertedDays(*entry, first, last);
    return true;
  }
  return LeafCoveredDays(*entry, GetDatabase(), first, last);
}

bool CSpotNode::LeafCoveredDays(CSpotEntry& entry, CObjectDatabase* database, CDate* first,
                                CDate* last) {
  CPersistentObject* event = entry.GetObject(database);
  if (!event) return false;
  if (event->GetProperty("Banner").AsInt() != 0) {
    *first = entry.start.date;
    *last = entry.end.date;
    return true;
  }
  EventDays(entry, first, last);
  return true;
}

bool CSpotNode::MayCover(CSpotEntry* entry, const CDate& day) {
  // Two zones are at most 2 x 25 hours apart (offsets of up to 24 hours and
  // an hour of daylight saving), so no conversion moves a date by more than
  // three days: an entry whose stored dates lie further from the day cannot
  // cover it, and is passed over without loading its event or converting.
  CDate earliest = entry->start.date;
  CDate latest = entry->end.date;
  if (earliest.AddDays(-kFarthestShift) && day.Compare(earliest) < 0) return false;
  if (latest.AddDays(kFarthestShift) && day.Compare(latest) > 0) return false;
  // A leaf entry's event is loaded only to tell whether it is a banner,
  // which decides between its stored dates and the converted ones. When
  // neither reading reaches the day, the entry does not cover it whatever
  // the event says: most entries near the day are passed over so, without
  // reading their records.
  return !(IsLeaf() && (day.Compare(entry->start.date) < 0 || day.Compare(entry->end.date) > 0) &&
           !ConvertedDaysCover(*entry, day));
}

bool CSpotNode::Covers(CSpotEntry* entry, const CDate& day) {
  if (!MayCover(entry, day)) return false;
  CDate first;
  CDate last;
  if (!CoveredDays(entry, &first, &last)) return false;
  return first.Compare(day) <= 0 && day.Compare(last) <= 0;
}

CObjectRef* CSpotNode::FindDate(const CDate& day, int32_t member_id, CObjectMapNode** node) {
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
    CSpotEntry* entry = AsSpot(GetEntry(i));
    if (IsLeaf()) {
      if (member_id == 0 || entry->GetObjectId() != member_id || !Covers(entry, day)) continue;
      if (node) *node = this;
      return entry;
    }
    if (!Covers(entry, day)) continue;
    if (CObjectRef* found = GetChild(i)->FindDate(day, member_id, node)) return found;
  }
  return nullptr;
}

int32_t CSpotNode::RemoveDate(const CDate& day, int32_t member_id, CPersistentObject** member) {
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
    CSpotEntry* entry = AsSpot(GetEntry(i));
    if (IsLeaf()) {
      if (member_id == 0 || entry->GetObjectId() != member_id || !Covers(entry, day)) continue;
      RemoveEntryAt(i, member);
      return 1;
    }
    if (!Covers(entry, day)) continue;
    CObjectMapNode* child = GetChild(i);
    if (child->RemoveDate(day, member_id, member)) {
      UpkeepLinkAfterRemoval(i, child);
      return 1;
    }
  }
  if (member) *member = nullptr;
  return 0;
}

void CSpotNode::CollectCovering(const CDate& day, std::vector<CSpotEntry*>& out) {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    CSpotEntry* entry = AsSpot(GetEntry(i));
    if (!Covers(entry, day)) continue;
    if (IsLeaf()) {
      out.push_back(entry);
    } else {
      SpotChild(i)->CollectCovering(day, out);
    }
  }
}

namespace {

// The days of a run that its bit masks can stand for.
size_t RunLength(const std::vector<CDate>& days) { return days.size() < 64 ? days.size() : 64; }

}  // namespace

uint64_t CSpotNode::DaysCovered(CSpotEntry& entry, bool leaf, CObjectDatabase* database,
                                const std::vector<CDate>& days, uint64_t within,
                                bool any_is_enough) {
  // MayCover's tests with their bounds worked out once for the entry, and
  // the covered days (a leaf's event loaded) at the first day they leave
  // open; the days run forward, so the first day past the last bound ends
  // the run.
  CDate earliest = entry.start.date;
  CDate latest = entry.end.date;
  const bool bounded_before = earliest.AddDays(-kFarthestShift);
  const bool bounded_after = latest.AddDays(kFarthestShift);
  int converted = 0;
  CDate converted_first;
  CDate converted_last;
  int covered = 0;
  CDate first;
  CDate last;
  uint64_t found = 0;
  const size_t count = RunLength(days);
  for (size_t k = 0; k < count; ++k) {
    const CDate& day = days[k];
    if (bounded_after && day.Compare(latest) > 0) break;
    const uint64_t bit = uint64_t{1} << k;
    if (!(within & bit) || (bounded_before && day.Compare(earliest) < 0)) continue;
    if (leaf && (day.Compare(entry.start.date) < 0 || day.Compare(entry.end.date) > 0)) {
      if (converted == 0) {
        ConvertedDays(entry, &converted_first, &converted_last);
        converted = 1;
      }
      if (converted_first.Compare(day) > 0 || day.Compare(converted_last) > 0) continue;
    }
    // The first day that passes the tests would load the event.
    if (any_is_enough) return bit;
    if (covered == 0) {
      if (leaf) {
        covered = LeafCoveredDays(entry, database, &first, &last) ? 1 : -1;
      } else {
        ConvertedDays(entry, &first, &last);
        covered = 1;
      }
    }
    if (covered < 0) return 0;
    if (first.Compare(day) <= 0 && day.Compare(last) <= 0) found |= bit;
  }
  return found;
}

bool CSpotNode::MayCoverSome(CSpotEntry& entry, const std::vector<CDate>& days, uint64_t within) {
  // A day within the stored dates passes every test that needs no event.
  const size_t count = RunLength(days);
  for (size_t k = 0; k < count; ++k) {
    if (!(within & (uint64_t{1} << k))) continue;
    if (days[k].Compare(entry.start.date) >= 0 && days[k].Compare(entry.end.date) <= 0) {
      return true;
    }
  }
  return DaysCovered(entry, true, nullptr, days, within, true) != 0;
}

uint64_t CSpotNode::LeafDaysCovered(CSpotEntry& entry, CObjectDatabase* database,
                                    const std::vector<CDate>& days, uint64_t within) {
  return DaysCovered(entry, true, database, days, within, false);
}

void CSpotNode::CollectNearDays(const std::vector<CDate>& days, uint64_t within,
                                std::vector<NearDays>& out) {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    CSpotEntry* entry = AsSpot(GetEntry(i));
    if (IsLeaf()) {
      if (MayCoverSome(*entry, days, within)) out.push_back({entry, within});
      continue;
    }
    const uint64_t covered = DaysCovered(*entry, false, nullptr, days, within, false);
    if (covered != 0) SpotChild(i)->CollectNearDays(days, covered, out);
  }
}

bool CSpotNode::VisitStartingBefore(const CDate& cut, const Visitor& visit) {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    CSpotEntry* entry = AsSpot(GetEntry(i));
    // Starts only grow along a level, and a link's start is its subtree's
    // first start.
    if (entry->start.date.Compare(cut) >= 0) return false;
    if (IsLeaf()) {
      visit(this, entry);
    } else if (!SpotChild(i)->VisitStartingBefore(cut, visit)) {
      return false;
    }
  }
  return true;
}

CDate CSpotNode::FirstValidStartDate(bool backward) {
  const int32_t count = GetEntryCount();
  for (int32_t n = 0; n < count; ++n) {
    const int32_t i = backward ? count - 1 - n : n;
    if (IsLeaf()) {
      const CDate& date = AsSpot(GetEntry(i))->start.date;
      if (date.IsValid()) return date;
      continue;
    }
    CDate date = SpotChild(i)->FirstValidStartDate(backward);
    if (date.IsValid()) return date;
  }
  return CDate::Null();
}

std::string CSpotNode::DescribeKey(CObjectRef* entry) { return AsSpot(entry)->Describe(); }
