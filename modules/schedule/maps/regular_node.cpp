/*
 * Answers which series occur on a viewer's day by narrowing in two stages. The day is turned once
 * into its span in the server zone, and links or entries whose stored span misses it are dropped
 * without loading an event. For the entries left in a leaf, the event is loaded for its creator
 * zone, the day is mapped to a creator date, and limit, pattern and exceptions are tested on that
 * date. Finding, removing and listing share this path. The pruning holds only while each link
 * covers its whole subtree, so the key methods widen links on insertion and rebuild them from the
 * child's entries.
 */
#include "modules/schedule/maps/regular_node.h"

#include <new>

#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/session_day.h"
#include "modules/schedule/maps/calendar_event_list.h"
#include "modules/schedule/maps/calendar_map.h"
#include "modules/schedule/maps/occurrence_times.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"

namespace {

TClassFactory<CRegularNode> factory("RegularNode");

// Compared field by field, 24:00 sorts after every time of the same date, so an entry without an
// end time keeps its whole last day.
const CTimeOfDay kEndOfDay{24, 0, 0, 0};

}  // namespace

// A child that could not be loaded and one of another class both come out of the cast as null, so
// callers get a usable node or the error, never nullptr.
CRegularNode* CRegularNode::RegularChild(int32_t position) {
  auto* child = dynamic_cast<CRegularNode*>(GetChild(position));
  if (!child) throw kErrorMissingNode;
  return child;
}

// Compares addresses, not contents: a copy of a link, or a new entry not yet placed, gives -1.
// CompareEntries uses this to tell a link from an entry being inserted.
int32_t CRegularNode::PositionOf(CObjectRef* link) const {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    if (GetEntry(i) == link) return i;
  }
  return -1;
}

// Follows position 0 downwards and loads each child on the way, so it can throw through
// RegularChild. An inner node also answers nullptr when its leftmost child is empty.
CRegularEntry* CRegularNode::FirstLeafEntry() {
  if (GetEntryCount() == 0) return nullptr;
  if (IsLeaf()) return AsRegular(GetFirst());
  return RegularChild(0)->FirstLeafEntry();
}

int CRegularNode::CompareKey(CObjectRef* /*entry*/, const CValue& /*key*/) { return 0; }

// Only the first argument is resolved to a leaf entry; the second is compared as it stands. A
// caller in an inner node must therefore pass the link first and the new entry second.
int CRegularNode::CompareEntries(CObjectRef* a, CObjectRef* b) {
  if (!IsLeaf()) {
    // `a` is one of this node's links: its subtree starts at its first leaf.
    const int32_t position = PositionOf(a);
    if (position >= 0) {
      // With nothing below the link, its own first date and limit are compared instead.
      if (CRegularEntry* first = RegularChild(position)->FirstLeafEntry()) a = first;
    }
  }
  return CRegularEntry::Compare(*AsRegular(a), *AsRegular(b));
}

std::unique_ptr<CObjectRef> CRegularNode::NewEmptyEntry() {
  auto* entry = new (std::nothrow) CRegularEntry;
  if (!entry) throw kErrorOutOfMemory;
  return std::unique_ptr<CObjectRef>(entry);
}

// Copies the span dates alone. The times, the pattern and the object referred to stay as they are
// in the target.
void CRegularNode::CopyKey(CObjectRef* to, CObjectRef* from) {
  CRegularEntry* target = AsRegular(to);
  CRegularEntry* source = AsRegular(from);
  target->first = source->first;
  target->limit = source->limit;
}

void CRegularNode::SetLinkEntry(CObjectRef* link) {
  link->Set(this);
  CRegularEntry* first = AsRegular(GetFirst());
  // An empty node has no span to give, so the link then refers to this node but keeps its former
  // dates.
  if (!first) return;
  CRegularEntry* span = AsRegular(link);
  span->first = first->first;
  span->limit = first->limit;
  // The entry order puts the latest limit (or none) last; taking the
  // widest of all keeps the link covering even if that order was broken.
  for (int32_t i = 1; i < GetEntryCount(); ++i) {
    CRegularEntry* entry = AsRegular(GetEntry(i));
    if (entry->first.Compare(span->first) < 0) span->first = entry->first;
    // Once the span is open-ended no limit can widen it, but the loop goes on because a later
    // entry may still have an earlier first date.
    if (!span->HasLimit()) continue;
    if (!entry->HasLimit()) {
      span->limit = entry->limit;
    } else if (entry->limit.Compare(span->limit) > 0) {
      span->limit = entry->limit;
    }
  }
}

// Called on the node that holds the link. An entry from 3 to 20 March under a link from 5 to 10
// March makes it 3 to 20 March; one from 6 to 8 March changes nothing, and the node is then not
// marked as modified.
void CRegularNode::UpdateLinkKey(CObjectRef* link, CObjectRef* entry) {
  CRegularEntry* span = AsRegular(link);
  CRegularEntry* added = AsRegular(entry);
  bool widened = false;
  if (added->first.Compare(span->first) < 0) {
    span->first = added->first;
    widened = true;
  }
  if (span->HasLimit() && (!added->HasLimit() || added->limit.Compare(span->limit) > 0)) {
    span->limit = added->limit;
    widened = true;
  }
  if (widened) SetModified();
}

std::string CRegularNode::DescribeKey(CObjectRef* entry) { return AsRegular(entry)->Describe(); }

// --- day lookups -------------------------------------------------------------------

CRegularNode::DayQuery CRegularNode::QueryFor(const CDate& day) {
  DayQuery query;
  query.day = day;
  SessionDayInServerZone(day, &query.from, &query.to);
  return query;
}

bool CRegularNode::SpanCovers(CRegularEntry* entry, const CDate& day) {
  return SpanCovers(entry, QueryFor(day));
}

// Works for links as well as leaf entries. The key methods copy only dates into a link, so a link
// with unset times is measured from 00:00 of its first date to 24:00 of the day after its limit.
bool CRegularNode::SpanCovers(CRegularEntry* entry, const DayQuery& query) {
  const CTimeOfDay start =
      entry->start.time.IsValid() ? entry->start.time : CTimeOfDay::Midnight();
  // Only a start after the end of the day is rejected. A start exactly at that moment passes here
  // and is left to the pattern test.
  if (query.to.CompareFields(CDateTime(entry->first, start)) < 0) return false;
  if (!entry->HasLimit()) return true;
  // The last occurrence starts on the limit date; its end may lie a day
  // later (and, after a change of summer time, later than the entry's own
  // times), so a day more is kept here and the occurrence's own date is
  // held against the limit once the event is loaded (WithinLimit).
  CDate limit = entry->limit;
  // With a limit of 10 March and an end at 09:00, the span runs to 11 March 09:00: a day beginning
  // on 11 March at 00:00 server time still passes, one beginning on 12 March does not.
  limit.NextDay();
  const CTimeOfDay& end = entry->end.time.IsValid() ? entry->end.time : kEndOfDay;
  return CDateTime(limit, end).CompareFields(query.from) >= 0;
}

// The early answer saves a zone conversion for dates well inside the series. With a limit of 10
// March, 8 March passes at once (8 + 2 <= 10), while 9 March and later are compared with the
// creator's date of the last start.
bool CRegularNode::WithinLimit(const CRegularEntry& entry, const COccurrenceTimes& times,
                               const CDate& pattern_date) {
  if (!entry.HasLimit()) return true;
  // A creator date lies within a day of the server date of its start.
  if (DayNumberOf(pattern_date) + 2 <= DayNumberOf(entry.limit)) return true;
  CDate last = times.CreatorDateOf(entry.limit);
  // A one-day series that ends after midnight reaches the next day too.
  const bool overnight = entry.start.time.IsValid() && entry.end.time.IsValid() &&
                         entry.end.time.Compare(entry.start.time) < 0;
  if (overnight && entry.limit.Compare(entry.first) == 0) last.NextDay();
  return pattern_date.Compare(last) <= 0;
}

CDate CRegularNode::PatternDate(CRegularEntry* entry, const CDate& day) {
  return COccurrenceTimes::FromRegularEntry(*entry, GetDatabase()).PatternDate(day);
}

bool CRegularNode::OccursOnDay(CRegularEntry* entry, const CDate& day) {
  return OccursOnDay(entry, QueryFor(day));
}

// The span test comes first because it needs no event. A series whose event cannot be loaded
// counts as not occurring. The creator start's date is passed as the anchor so that two-week
// patterns count their weeks in the creator's calendar.
bool CRegularNode::OccursOnDay(CRegularEntry* entry, const DayQuery& query) {
  if (!SpanCovers(entry, query)) return false;
  CPersistentObject* event = entry->GetObject(GetDatabase());
  if (!event) return false;
  COccurrenceTimes times;
  times.Compute(*entry, COccurrenceTimes::CreatorZoneOf(event));
  const CDate pattern_date = times.PatternDate(query.day);
  return WithinLimit(*entry, times, pattern_date) &&
         entry->OccursOnDate(GetDatabase(), pattern_date, times.GetCreatorStart().date);
}

// Tests pattern and exceptions only, neither span nor limit, so the caller must have settled that
// the series is still running on this date.
bool CRegularNode::AddToDayList(CCalendarEventList& list, const CDate& pattern_date,
                                CRegularEntry* entry, bool ordered) {
  if (!entry->OccursOnDate(GetDatabase(), pattern_date)) return false;
  PlaceInDayList(list, pattern_date, *entry, ordered);
  return true;
}

// Among the list's events of its day, the series goes before the first
// that starts later, or at the same time and ends no earlier: each compared
// as the day shows its occurrence, since a series' own entry times are those
// of its first date, which a change of summer time leaves behind. (A list
// without a day is taken to be of the pattern date.)
void CRegularNode::PlaceInDayList(CCalendarEventList& list, const CDate& pattern_date,
                                  const CRegularEntry& entry, bool ordered) {
  if (!ordered) {
    list.AddTail(entry);
    return;
  }
  const CDate& day = list.GetDate().IsValid() ? list.GetDate() : pattern_date;
  // A list without an owner gives a null database, which is handed on to SessionSpanOf for both
  // sides of the comparison.
  CObjectDatabase* database = list.GetOwner() ? list.GetOwner()->GetDatabase() : nullptr;
  const CSessionSpan own = SessionSpanOf(entry, day, database);
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const CSpotEntry* element = list.GetEntry(i);
    const bool single = !element->IsRepeating();
    const CSessionSpan other = SessionSpanOf(*element, day, database);
    // A single event that began on another day has a start time that says nothing about its place
    // in this day, so it is passed over and never decides the position.
    if (single && other.start.date.Compare(day) != 0) continue;
    const int order = other.start.time.Compare(own.start.time);
    if (order < 0) continue;
    // A single event that ends on another day counts as ending later, whatever its end time. For a
    // new 09:00-10:00 series, 08:00-09:00 and 09:00-09:30 are passed and the copy goes in before
    // 09:00-11:00, at position 2.
    if (order > 0 || (single && other.end.date.Compare(day) != 0) ||
        other.end.time.Compare(own.end.time) >= 0) {
      list.InsertCopy(i, entry);
      return;
    }
  }
  list.AddTail(entry);
}

void CRegularNode::CollectOccurrences(CCalendarEventList& list, const CDate& day, bool ordered) {
  CollectOccurrences(list, QueryFor(day), ordered);
}

void CRegularNode::CollectOccurrences(CCalendarEventList& list, const DayQuery& query,
                                      bool ordered) {
  // Walking backwards matters for ordered lists: PlaceInDayList puts a series before one with
  // equal times, so series with the same times end up in entry order.
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
    CRegularEntry* entry = AsRegular(GetEntry(i));
    if (!IsLeaf()) {
      if (SpanCovers(entry, query)) RegularChild(i)->CollectOccurrences(list, query, ordered);
      continue;
    }
    if (!SpanCovers(entry, query)) continue;
    CPersistentObject* event = entry->GetObject(GetDatabase());
    if (!event) continue;
    COccurrenceTimes times;
    times.Compute(*entry, COccurrenceTimes::CreatorZoneOf(event));
    // Makes the same tests as OccursOnDay, but keeps the pattern date because PlaceInDayList needs
    // it.
    const CDate pattern_date = times.PatternDate(query.day);
    if (OccursOnPatternDate(GetDatabase(), *entry, times, pattern_date)) {
      PlaceInDayList(list, pattern_date, *entry, ordered);
    }
  }
}

bool CRegularNode::OccursOnPatternDate(CObjectDatabase* database, CRegularEntry& entry,
                                       const COccurrenceTimes& times,
                                       const CDate& pattern_date) {
  return WithinLimit(entry, times, pattern_date) &&
         entry.OccursOnDate(database, pattern_date, times.GetCreatorStart().date);
}

void CRegularNode::CollectReachingDays(const std::vector<CDate>& days,
                                       std::vector<DaysReached>& out) {
  std::vector<DayQuery> queries;
  // Each day takes one bit of a 64-bit mask, so days after the 64th are ignored, and the shift by
  // k below stays under 64.
  const size_t count = days.size() < 64 ? days.size() : 64;
  queries.reserve(count);
  for (size_t k = 0; k < count; ++k) queries.push_back(QueryFor(days[k]));
  CollectReachingDays(queries, ~uint64_t{0}, out);
}

void CRegularNode::CollectReachingDays(const std::vector<DayQuery>& queries, uint64_t within,
                                       std::vector<DaysReached>& out) {
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
    CRegularEntry* entry = AsRegular(GetEntry(i));
    uint64_t reached = 0;
    for (size_t k = 0; k < queries.size(); ++k) {
      const uint64_t bit = uint64_t{1} << k;
      // A child is tested only for the days its link reached. With a mask of 6 only days 1 and 2
      // are looked at, and if day 2 alone is reached the child gets 4.
      if ((within & bit) && SpanCovers(entry, queries[k])) reached |= bit;
    }
    if (reached == 0) continue;
    if (IsLeaf()) {
      out.push_back({entry, reached});
    } else {
      RegularChild(i)->CollectReachingDays(queries, reached, out);
    }
  }
}

CObjectRef* CRegularNode::FindDate(const CDate& day, int32_t member_id, CObjectMapNode** node) {
  return FindOccurrence(day, member_id, node);
}

int32_t CRegularNode::RemoveDate(const CDate& day, int32_t member_id, CPersistentObject** member) {
  return RemoveOccurrence(day, member_id, member);
}

CRegularEntry* CRegularNode::FindOccurrence(const CDate& day, int32_t member_id,
                                            CObjectMapNode** node) {
  return FindOccurrence(QueryFor(day), member_id, node);
}

CRegularEntry* CRegularNode::FindOccurrence(const DayQuery& query, int32_t member_id,
                                            CObjectMapNode** node) {
  if (member_id == 0) return nullptr;
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
    CRegularEntry* entry = AsRegular(GetEntry(i));
    if (IsLeaf()) {
      // The id is compared first since OccursOnDay may load the event. A matching id that does not
      // occur on the day does not end the search.
      if (entry->GetObjectId() != member_id || !OccursOnDay(entry, query)) continue;
      // Written only on success; after a failed search the caller's pointer is unchanged, unlike
      // `member` in RemoveOccurrence, which is cleared at the start.
      if (node) *node = this;
      return entry;
    }
    if (!SpanCovers(entry, query)) continue;
    if (CRegularEntry* found = RegularChild(i)->FindOccurrence(query, member_id, node)) {
      return found;
    }
  }
  return nullptr;
}

int32_t CRegularNode::RemoveOccurrence(const CDate& day, int32_t member_id,
                                       CPersistentObject** member) {
  return RemoveOccurrence(QueryFor(day), member_id, member);
}

int32_t CRegularNode::RemoveOccurrence(const DayQuery& query, int32_t member_id,
                                       CPersistentObject** member) {
  if (member) *member = nullptr;
  if (member_id == 0) return 0;
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i) {
    CRegularEntry* entry = AsRegular(GetEntry(i));
    if (IsLeaf()) {
      if (entry->GetObjectId() != member_id || !OccursOnDay(entry, query)) continue;
      RemoveEntryAt(i, member);
      return 1;
    }
    if (!SpanCovers(entry, query)) continue;
    CRegularNode* child = RegularChild(i);
    if (child->RemoveOccurrence(query, member_id, member)) {
      // Links are put right level by level on the way back up. The loop is left at once, because
      // positions and the child pointer may no longer hold after this call.
      UpkeepLinkAfterRemoval(i, child);
      return 1;
    }
  }
  return 0;
}

bool CRegularNode::VisitLimitedBefore(const CDate& cut, const Visitor& visit) {
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    if (!IsLeaf()) {
      // A false answer from below ends the walk on every level, since all entries further right
      // sort later.
      if (!RegularChild(i)->VisitLimitedBefore(cut, visit)) return false;
      continue;
    }
    // Limited series come first, by limit; open-ended ones last.
    CRegularEntry* entry = AsRegular(GetEntry(i));
    // The cut itself is excluded. With limits of 1, 5 and 10 March and a cut of 10 March, two
    // entries are visited and the third stops the walk.
    if (!entry->HasLimit() || entry->limit.Compare(cut) >= 0) return false;
    visit(this, entry);
  }
  return true;
}
