// The office calendar's facility checks: an event that books facilities is
// stored (or moved, or given a new limit) only when no other event books
// one of them at an overlapping time.
//
// The checks walk the dates of a span and compare server-zone moments: a
// single event clashes when its time overlaps the span, a series when an
// occurrence that starts on one of the dates (or on the day before the
// span, which a change of summer time can carry over midnight) overlaps it
// (its pattern read in its creator's calendar, and each occurrence at its
// creator's wall-clock times of its own date, as everywhere). A
// clash counts when the event is relevant: with a facilities list, when it
// books one of its facilities. The tree walks skip what cannot overlap by
// the entries' own times before they load any event. Comparing server-zone
// moments, not the days of the viewer's calendar, finds an overlap also
// where the two calendars' midnights fall inside the span.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/error_detail.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/repeat_type.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/maps/occurrence_times.h"
#include "modules/schedule/maps/regular_node.h"
#include "modules/schedule/maps/spot_node.h"
#include "modules/schedule/office_calendar/shared_calendar_map.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_database.h"
#include "store/values/value_collection.h"

namespace {

const CTimeOfDay kEndOfDay{24, 0, 0, 0};

// A link's end is the latest end below it; an unset time is the end of its
// day there.
const CTimeOfDay& EndOrEndOfDay(const CTimeOfDay& time) {
  return time.IsValid() ? time : kEndOfDay;
}

bool HasTimedRule(const CSpotEntry& series) {
  return series.start.time.IsValid() && series.end.time.IsValid() &&
         series.start.time.Compare(series.end.time) < 0;
}

CSpotNode* SpotChild(CSpotNode& node, int32_t position) {
  auto* child = dynamic_cast<CSpotNode*>(node.GetChild(position));
  if (!child) throw kErrorMissingNode;
  return child;
}

CRegularNode* RegularChild(CRegularNode& node, int32_t position) {
  auto* child = dynamic_cast<CRegularNode*>(node.GetChild(position));
  if (!child) throw kErrorMissingNode;
  return child;
}

// Visits the leaf entries of a series tree in entry order, with their leaf;
// a link is descended when `descend` agrees. The visit answers true to stop.
// A template, not std::function: a check visits every series on every date
// it looks at, and the calls through the wrapper cost more than the tests.
template <typename Descend, typename Visit>
bool VisitSeries(CRegularNode& node, const Descend& descend, const Visit& visit) {
  for (int32_t i = 0; i < node.GetEntryCount(); ++i) {
    CRegularEntry& entry = *CRegularNode::AsRegular(node.GetEntry(i));
    if (node.IsLeaf()) {
      if (visit(node, entry)) return true;
    } else if (descend(entry) && VisitSeries(*RegularChild(node, i), descend, visit)) {
      return true;
    }
  }
  return false;
}

// The day of the viewer's calendar that a check of `date` at `time` looks
// at: the date with the time, read in the server zone, in the session zone.
CDate QueryDay(const CDate& date, const CTimeOfDay& time) {
  return ServerToSession(date, time).date;
}

bool IsMiddleDate(const CDate& date, const CDateTime& start, const CDateTime& end) {
  return date.Compare(start.date) > 0 && date.Compare(end.date) < 0;
}

// The occurrence of a series that starts on a server-zone date, as
// server-zone moments.
struct ServerOccurrence {
  CDateTime start;
  CDateTime end;
};

// Whether an occurrence of the series starts on the server-zone date: its
// pattern read on its creator's date of that start, and, with
// `exceptions`, that date not among its event's exception dates (then a
// series whose event cannot be loaded occurs nowhere). A new series'
// creator is the viewer. The occurrence's moments go to `occurrence`.
bool StartsOnServerDate(CRegularEntry& series, const COccurrenceTimes& times, const CDate& date,
                        CObjectDatabase* database, bool exceptions,
                        ServerOccurrence* occurrence) {
  const CDate creator_date = times.CreatorDateOf(date);
  const CDate& anchor = times.GetCreatorStart().date;
  const bool occurs = exceptions ? series.OccursOnDate(database, creator_date, anchor)
                                 : series.OccursOn(creator_date, anchor);
  if (!occurs) return false;
  const CDateTime start = times.ServerStartOn(creator_date);
  // Where a change of summer time leaves the date without a start, the
  // nearest occurrence belongs to another date.
  if (start.date.Compare(date) != 0) return false;
  occurrence->start = CDateTime(start.date, start.time);
  const CDateTime end = times.ServerEndOn(creator_date);
  occurrence->end = CDateTime(end.date, end.time);
  return true;
}

bool StartsOnServerDate(CRegularEntry& series, const CDate& date, CObjectDatabase* database,
                        bool exceptions, ServerOccurrence* occurrence) {
  return StartsOnServerDate(series, COccurrenceTimes::FromRegularEntry(series, database), date,
                            database, exceptions, occurrence);
}

// How far an occurrence's server time of day may lie from the times its
// entry keeps (those of its first occurrence): two changes of summer time,
// the creator's and the server's, with room to spare.
constexpr int32_t kShiftSlackMinutes = 3 * 60;

int32_t MinutesOf(const CTimeOfDay& time) { return time.hour * 60 + time.minute; }

// The span (start, end) in minutes from the date's 00:00.
struct MinuteSpan {
  int64_t from;
  int64_t to;
};

MinuteSpan MinutesFromDate(const CDate& date, const CDateTime& start, const CDateTime& end) {
  const int64_t day = DayNumberOf(date);
  auto minutes = [&](const CDateTime& moment) {
    return (DayNumberOf(moment.date) - day) * 24 * 60 + MinutesOf(moment.time);
  };
  return {minutes(start), minutes(end)};
}

// Whether no occurrence of the series that starts on the date can overlap
// the span (in minutes from the date's 00:00): judged by the entry's own
// times widened by the slack, so that no event needs to be loaded for a
// series far from the span.
bool SurelyApart(const CRegularEntry& series, const MinuteSpan& span) {
  // A shift can carry a start near midnight onto the date from the
  // neighbouring one (00:10 of the first date is 23:10 of the day before
  // in the other season).
  for (const int64_t wrap : {-24 * 60, 0, 24 * 60}) {
    const int64_t series_from = MinutesOf(series.start.time) + wrap - kShiftSlackMinutes;
    const int64_t series_to = MinutesOf(series.end.time) + wrap + kShiftSlackMinutes;
    if (series_from < span.to && span.from < series_to) return false;
  }
  return true;
}

// Whether two open-ended series, each with its zone's times, ever overlap
// in the time of day of the server zone: compared on their first dates and
// in the winter and summer of the two years after the later of them (the
// southern and the northern summer alike), each end wrapped over midnight.
bool EndlessTimesMeet(const COccurrenceTimes& a, const COccurrenceTimes& b) {
  const CDate& first_a = a.GetCreatorStart().date;
  const CDate& first_b = b.GetCreatorStart().date;
  std::vector<CDate> samples = {first_a, first_b};
  const int32_t year = std::max(first_a.year, first_b.year);
  for (int32_t y = year; y <= year + 1; ++y) {
    for (int32_t month : {1, 7}) {
      CDate sample;
      if (sample.Set(y, month, 15)) samples.push_back(sample);
    }
  }
  auto span = [](const COccurrenceTimes& times, const CDate& date, int32_t* from, int32_t* to) {
    const CDateTime start = times.ServerStartOn(date);
    const CDateTime end = times.ServerEndOn(date);
    *from = MinutesOf(start.time);
    *to = static_cast<int32_t>((DayNumberOf(end.date) - DayNumberOf(start.date)) * 24 * 60) +
          MinutesOf(end.time);
  };
  for (const CDate& date : samples) {
    int32_t from_a = 0;
    int32_t to_a = 0;
    int32_t from_b = 0;
    int32_t to_b = 0;
    span(a, date, &from_a, &to_a);
    span(b, date, &from_b, &to_b);
    for (int32_t wrap : {-24 * 60, 0, 24 * 60}) {
      if (from_a < to_b + wrap && from_b + wrap < to_a) return true;
    }
  }
  return false;
}

// How many days two open-ended series of different zones are compared
// for: two years hold both seasons of each zone and every meeting of two
// weekly patterns.
constexpr int32_t kEndlessCompareDays = 2 * 366;

// Two open-ended series repeated in different zones: their weekdays and
// days of the month belong to two calendars, so they are compared
// occurrence by occurrence from the later first date on, each occurrence
// of the new series against the stored one's that start on its server
// date or the days either side.
bool EndlessOccurrencesMeet(CRegularEntry& fresh, bool fresh_exceptions, CRegularEntry& stored,
                            CObjectDatabase* database) {
  CDate date = fresh.first.Compare(stored.first) >= 0 ? fresh.first : stored.first;
  for (int32_t n = 0; n < kEndlessCompareDays; ++n) {
    ServerOccurrence occurrence;
    if (StartsOnServerDate(fresh, date, database, fresh_exceptions, &occurrence)) {
      CDate before = date;
      CDate after = date;
      before.PrevDay();
      after.NextDay();
      for (const CDate& day : {before, date, after}) {
        ServerOccurrence other;
        if (!StartsOnServerDate(stored, day, database, true, &other)) continue;
        if (occurrence.start.CompareFields(other.end) < 0 &&
            other.start.CompareFields(occurrence.end) < 0) {
          return true;
        }
      }
    }
    if (!date.NextDay()) break;
  }
  return false;
}

void SetErrorFacility(const CValue& facility) { GetErrorDetail().SetValue("ErrorFID", facility); }

bool InRange(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

}  // namespace

// --- the times of the series, per check ---------------------------------------------

struct CSharedCalendarMap::SeriesTimes {
  // What the times were made from, so that an entry that differs makes its
  // own.
  struct Made {
    CDate first;
    CTimeOfDay start;
    CTimeOfDay end;
    COccurrenceTimes times;
  };
  std::unordered_map<int32_t, Made> by_event;
};

// Keeps the series' times from the outermost check's start to its end.
class CSharedCalendarMap::SeriesTimesScope {
 public:
  explicit SeriesTimesScope(CSharedCalendarMap& map) : map_(map) {
    if (!map_.series_times_) map_.series_times_ = &times_;
  }
  ~SeriesTimesScope() {
    if (map_.series_times_ == &times_) map_.series_times_ = nullptr;
  }
  SeriesTimesScope(const SeriesTimesScope&) = delete;
  SeriesTimesScope& operator=(const SeriesTimesScope&) = delete;

 private:
  CSharedCalendarMap& map_;
  SeriesTimes times_;
};

const COccurrenceTimes& CSharedCalendarMap::TimesOfSeries(CRegularEntry& series,
                                                          COccurrenceTimes& scratch) {
  const int32_t id = series.GetObjectId();
  if (!series_times_ || id == 0) {
    scratch = COccurrenceTimes::FromRegularEntry(series, GetDatabase());
    return scratch;
  }
  auto found = series_times_->by_event.find(id);
  if (found != series_times_->by_event.end()) {
    const SeriesTimes::Made& made = found->second;
    if (made.first.Compare(series.first) == 0 && made.start.Compare(series.start.time) == 0 &&
        made.end.Compare(series.end.time) == 0) {
      return made.times;
    }
    scratch = COccurrenceTimes::FromRegularEntry(series, GetDatabase());
    return scratch;
  }
  SeriesTimes::Made& made = series_times_->by_event[id];
  made.first = series.first;
  made.start = series.start.time;
  made.end = series.end.time;
  made.times = COccurrenceTimes::FromRegularEntry(series, GetDatabase());
  return made.times;
}

// --- storing -----------------------------------------------------------------------

bool CSharedCalendarMap::BooksFacilities(CPersistentObject* record) {
  if (!record) return false;
  CValueCollection* facilities = GetValueCollection(record->GetObject("Facilities"));
  return facilities && facilities->GetCount() > 0;
}

CSpotEntry* CSharedCalendarMap::InsertSpot(const CDateTime& start, const CDateTime& end,
                                           CPersistentObject* member) {
  ForgetPeriod();
  if (BooksFacilities(member)) {
    if (!start.IsValid() || !end.IsValid()) throw kErrorBookingTime;
    if (start.CompareFields(end) >= 0) throw kErrorScheduleSpan;
    if (CheckSpanConflict(start, end)) throw kErrorFacilityClash;
  }
  return CCalendarMap::InsertSpot(start, end, member);
}

CRegularEntry* CSharedCalendarMap::InsertRegular(const CDate& first, const CDate& limit,
                                                 const CTimeOfDay& start, const CTimeOfDay& end,
                                                 int32_t pattern, int32_t day,
                                                 CPersistentObject* member) {
  ForgetPeriod();
  if (BooksFacilities(member)) {
    if (!start.IsValid() || !end.IsValid() || start.Compare(end) >= 0) {
      throw kErrorScheduleSpan;
    }
    if (CheckRepeatConflict(first, limit, start, end, pattern, day, member->GetId())) {
      throw kErrorFacilityClash;
    }
  }
  return CCalendarMap::InsertRegular(first, limit, start, end, pattern, day, member);
}

// --- the check on a key list ----------------------------------------------------------

int32_t CSharedCalendarMap::CheckConflict(const CValueCollection& keys) {
  const int32_t count = keys.GetCount();
  if (count < 2) return 0;
  if (count == 2) {
    CheckSpotKey(keys);
    return CheckSpanConflict(keys.GetAt(0).AsDateTime(), keys.GetAt(1).AsDateTime());
  }
  if (count <= 5) {
    CheckDayKey(keys);
    const CDate& date = keys.GetAt(0).AsDate();
    return CheckSpanConflict(CDateTime(date, keys.GetAt(1).AsTime()),
                             CDateTime(date, keys.GetAt(2).AsTime()));
  }
  CheckRepeatKey(keys);
  const CDate first = keys.GetAt(0).AsDate();
  CDate limit;
  if (keys.GetAt(1).GetType() == CValue::kDate) limit = keys.GetAt(1).AsDate();
  CTimeOfDay start = keys.GetAt(2).AsTime();
  CTimeOfDay end = keys.GetAt(3).AsTime();
  // A series without times takes the whole day.
  if (!start.IsValid() && !end.IsValid()) {
    start = CTimeOfDay::Midnight();
    end = kEndOfDay;
  }
  if (!start.IsValid() || !end.IsValid() || start.Compare(end) >= 0) throw kErrorScheduleSpan;
  return CheckRepeatConflict(first, limit, start, end, RepeatTypeFromName(keys.GetAt(4).AsText()),
                             keys.GetAt(5).AsInt(), 0);
}

// --- relevance ---------------------------------------------------------------------------

const CValue* CSharedCalendarMap::BookedFacility(CSpotEntry& entry) {
  if (!facilities_.set) return nullptr;
  CPersistentObject* record = entry.GetObject(GetDatabase());
  CValueCollection* booked =
      record ? GetValueCollection(record->GetObject("Facilities")) : nullptr;
  if (!booked) return nullptr;
  for (const CValue& facility : facilities_.values) {
    if (booked->Find(facility) >= 0) return &facility;
  }
  return nullptr;
}

int32_t CSharedCalendarMap::IsFacilityClash(CSpotEntry& entry) {
  if (!facilities_.set) return 1;
  const CValue* facility = BookedFacility(entry);
  if (!facility) return 0;
  SetErrorFacility(*facility);
  return 1;
}

// --- spans ---------------------------------------------------------------------------------

int32_t CSharedCalendarMap::CheckSpanConflict(const CDateTime& start, const CDateTime& end) {
  if (ChecksNothing()) return 0;
  SeriesTimesScope scope(*this);
  if (!start.date.IsValid() || !end.date.IsValid()) throw kErrorScheduleDate;
  if (CheckRepeatingBefore(start, end, false, 0)) return 1;
  for (CDate date = start.date; date.Compare(end.date) <= 0;) {
    if (CheckSingleOnDate(date, start, end) ||
        CheckRepeatingOnDate(date, start, end, false, 0)) {
      return 1;
    }
    if (date.Compare(end.date) == 0) break;
    if (!date.NextDay()) throw kErrorScheduleDate;
  }
  return 0;
}

// Every event on a whole day inside the span overlaps it: without a
// facilities list, any event found on the viewer's day there is a clash.
int32_t CSharedCalendarMap::CheckSingleOnDate(const CDate& date, const CDateTime& start,
                                              const CDateTime& end) {
  CSpotNode* root = GetSpotMap().LoadSpotRoot();
  if (!root) return 0;
  if (!facilities_.set && IsMiddleDate(date, start, end)) {
    std::vector<CSpotEntry*> covering;
    root->CollectCovering(QueryDay(date, start.time), covering);
    return covering.empty() ? 0 : 1;
  }
  bool done = false;
  return ScanSingles(*root, start, end, &done) ? 1 : 0;
}

// Entries come in start order, so the first one that starts at or after
// the end ends the walk; a link is descended only when its subtree can end
// after the start. The moments compared are the stored server-zone ones,
// which also finds an event that starts on another day of the viewer's
// calendar than the span.
bool CSharedCalendarMap::ScanSingles(CSpotNode& node, const CDateTime& start,
                                     const CDateTime& end, bool* done) {
  // Storing an event that books a facility walks several leaves for every
  // date of it, so the moments are compared as numbers, a leaf's from the
  // words it keeps of its entries: only an entry that overlaps is visited.
  const uint64_t start_order = CSpotEntry::FieldOrder(start.date, start.time);
  const uint64_t end_order = CSpotEntry::FieldOrder(end.date, end.time);
  if (node.IsLeaf()) {
    const CObjectMapNode::LeafWords* words = node.GetLeafWords();
    if (!words) throw kErrorMissingNode;
    // The overlapping entries are found in the words first, and their
    // entries and then their records asked for ahead of their checks: each
    // check waits on a chain of cold objects (entry, record, its lists),
    // and a leaf holds many entries that overlap a busy hour. The checks
    // run in entry order as before.
    constexpr int32_t kBatch = 64;
    constexpr int32_t kAhead = 2;
    int32_t overlapping[kBatch];
    int32_t count = 0;
    auto check_batch = [&]() {
      for (int32_t k = 0; k < count && k < kAhead; ++k) node.PrefetchEntryObject(overlapping[k]);
      for (int32_t k = 0; k < count; ++k) {
        if (k + kAhead < count) node.PrefetchEntryObject(overlapping[k + kAhead]);
        if (IsFacilityClash(*CSpotNode::AsSpot(node.GetEntry(overlapping[k])))) return true;
      }
      count = 0;
      return false;
    };
    for (int32_t i = 0; i < node.GetEntryCount(); ++i) {
      if (words[i].prefix >= end_order) {
        if (check_batch()) return true;
        *done = true;
        return false;
      }
      if (start_order < words[i].extra) {
        node.PrefetchEntry(i);
        overlapping[count++] = i;
        if (count == kBatch && check_batch()) return true;
      }
    }
    return check_batch();
  }
  constexpr int32_t kAhead = 4;
  for (int32_t i = 0; i < kAhead; ++i) node.PrefetchEntry(i);
  for (int32_t i = 0; i < node.GetEntryCount(); ++i) {
    node.PrefetchEntry(i + kAhead);
    CSpotEntry& entry = *CSpotNode::AsSpot(node.GetEntry(i));
    if (CSpotEntry::FieldOrder(entry.start.date, entry.start.time) >= end_order) {
      *done = true;
      return false;
    }
    const uint64_t link_end = CSpotEntry::FieldOrder(entry.end.date, EndOrEndOfDay(entry.end.time));
    if (start_order >= link_end) continue;
    if (ScanSingles(*SpotChild(node, i), start, end, done)) return true;
    if (*done) return false;
  }
  return false;
}

// An occurrence that starts on the day before the span and runs into it:
// a series that keeps its creator's wall-clock times can cross the server's
// midnight after a change of summer time.
int32_t CSharedCalendarMap::CheckRepeatingBefore(const CDateTime& start, const CDateTime& end,
                                                 bool limited_only, int32_t event_id) {
  CDate before = start.date;
  if (!before.PrevDay()) return 0;
  return CheckRepeatingOnDate(before, start, end, limited_only, event_id);
}

// The occurrences looked at are those that start on `date` (the pattern
// read on its creator's date of that start), each at its own server-zone
// moments.
int32_t CSharedCalendarMap::CheckRepeatingOnDate(const CDate& date, const CDateTime& start,
                                                 const CDateTime& end, bool limited_only,
                                                 int32_t event_id) {
  CRegularNode* root = GetRegularMap().LoadRegularRoot();
  if (!root) return 0;
  auto passed_over = [&](const CSpotEntry& entry) {
    const auto& series = static_cast<const CRegularEntry&>(entry);
    return (event_id != 0 && series.GetObjectId() == event_id) ||
           (limited_only && !series.HasLimit());
  };
  if (!facilities_.set && IsMiddleDate(date, start, end)) {
    clash_list_.Clear();
    GetRegularMap().CollectOccurrences(clash_list_, QueryDay(date, start.time), true);
    for (int32_t i = 0; i < clash_list_.GetCount(); ++i) {
      if (!passed_over(*clash_list_.GetEntry(i))) return 1;
    }
    return 0;
  }
  auto reaches = [&](const CRegularEntry& span) {
    return span.first.Compare(date) <= 0 && (!span.HasLimit() || span.limit.Compare(date) >= 0);
  };
  std::vector<CRegularEntry> found;
  const MinuteSpan span = MinutesFromDate(date, start, end);
  VisitSeries(*root, reaches, [&](CRegularNode&, CRegularEntry& series) {
    if (passed_over(series) || !HasTimedRule(series) || !reaches(series)) return false;
    if (SurelyApart(series, span)) return false;
    // A series that books none of the listed facilities never counts, so
    // its occurrence is not worked out (a zone conversion or two for each
    // series on each date a booking looks at); it would only have been
    // passed over below, and the order of those that remain is the same.
    if (facilities_.set && !BookedFacility(series)) return false;
    ServerOccurrence occurrence;
    COccurrenceTimes scratch;
    const COccurrenceTimes& times = TimesOfSeries(series, scratch);
    if (!StartsOnServerDate(series, times, date, GetDatabase(), true, &occurrence)) return false;
    if (occurrence.end.CompareFields(start) <= 0 || occurrence.start.CompareFields(end) >= 0) {
      return false;
    }
    found.push_back(series);
    return false;
  });
  // The day list's order: by start time, then end time, ties in entry order.
  std::stable_sort(found.begin(), found.end(), [](const CRegularEntry& a, const CRegularEntry& b) {
    const int order = a.start.time.Compare(b.start.time);
    return order != 0 ? order < 0 : a.end.time.Compare(b.end.time) < 0;
  });
  for (CRegularEntry& series : found) {
    if (IsFacilityClash(series)) return 1;
  }
  return 0;
}

// --- series ------------------------------------------------------------------------------------

int32_t CSharedCalendarMap::CheckRepeatConflict(const CDate& first, const CDate& limit,
                                                const CTimeOfDay& start, const CTimeOfDay& end,
                                                int32_t pattern, int32_t day, int32_t event_id) {
  if (ChecksNothing()) return 0;
  if (!first.IsValid()) throw kErrorScheduleDate;
  SeriesTimesScope scope(*this);
  CRegularEntry series;
  series.first = first;
  if (limit.IsValid()) series.limit = limit;
  series.start.time = start;
  series.end.time = end;
  series.pattern = pattern;
  series.day = day;
  series.SetObjectId(event_id);

  // The dates from the first date to `last` on which the new series occurs
  // (an existing event's exception dates left out), each occurrence at its
  // own server-zone moments. One that runs past midnight also meets the
  // series that start on its end date (the single events are compared by
  // their moments whatever the date).
  const COccurrenceTimes times = COccurrenceTimes::FromRegularEntry(series, GetDatabase());
  auto check_dates = [&](const CDate& last, bool limited_only) -> int32_t {
    for (CDate date = first; date.Compare(last) <= 0;) {
      ServerOccurrence occurrence;
      if (StartsOnServerDate(series, times, date, GetDatabase(), event_id != 0, &occurrence)) {
        const CDateTime& from = occurrence.start;
        const CDateTime& to = occurrence.end;
        if (CheckSingleOnDate(date, from, to) ||
            CheckRepeatingBefore(from, to, limited_only, event_id) ||
            CheckRepeatingOnDate(date, from, to, limited_only, event_id)) {
          return 1;
        }
        if (to.date.Compare(date) > 0 &&
            CheckRepeatingOnDate(to.date, from, to, limited_only, event_id)) {
          return 1;
        }
      }
      if (date.Compare(last) == 0) break;
      if (!date.NextDay()) throw kErrorScheduleDate;
    }
    return 0;
  };
  if (series.HasLimit()) return check_dates(limit, false);

  // Open-ended: a stored open-ended series is compared by its rule; the
  // limited ones and the single events only reach as far as the latest of
  // them ends, and the dates up to there are checked one by one.
  CRegularNode* root = GetRegularMap().LoadRegularRoot();
  CDate horizon;
  bool clash = false;
  if (root) {
    clash = VisitSeries(
        *root, [](CRegularEntry&) { return true; },
        [&](CRegularNode&, CRegularEntry& stored) {
          if (event_id != 0 && stored.GetObjectId() == event_id) return false;
          if (stored.HasLimit()) {
            if (stored.limit.Compare(first) < 0) return false;
            if (!horizon.IsValid() || horizon.Compare(stored.limit) < 0) horizon = stored.limit;
            return false;
          }
          if (!HasTimedRule(stored)) return false;
          // The times of two zones' series move apart with their summer
          // times.
          if (!EndlessTimesMeet(COccurrenceTimes::FromRegularEntry(stored, GetDatabase()),
                                times)) {
            return false;
          }
          const COccurrenceTimes stored_times =
              COccurrenceTimes::FromRegularEntry(stored, GetDatabase());
          const bool meet =
              stored_times.GetCreatorZone() == times.GetCreatorZone()
                  ? EndlessPatternsMeet(stored.pattern, stored.day, pattern, day)
                  : EndlessOccurrencesMeet(series, event_id != 0, stored, GetDatabase());
          return meet && IsFacilityClash(stored) != 0;
        });
  }
  if (clash) return 1;
  const CDate last_single = LatestSingleEnd();
  if (last_single.IsValid() && (!horizon.IsValid() || horizon.Compare(last_single) < 0)) {
    horizon = last_single;
  }
  return horizon.IsValid() ? check_dates(horizon, true) : 0;
}

// The root's links end with the latest end of their subtrees, so the root
// alone gives the latest end of all (a long event that started early
// included).
CDate CSharedCalendarMap::LatestSingleEnd() {
  CSpotNode* root = GetSpotMap().LoadSpotRoot();
  CDate latest;
  if (!root) return latest;
  for (int32_t i = 0; i < root->GetEntryCount(); ++i) {
    const CDate& end = CSpotNode::AsSpot(root->GetEntry(i))->end.date;
    if (end.IsValid() && (!latest.IsValid() || latest.Compare(end) < 0)) latest = end;
  }
  return latest;
}

// Indexes as in repeat_type.h: 1 week, 3-7 the n-th and last weekday of the
// month, 8 a day of the month (0 its last day). The other patterns (every
// day, every other week, weekdays) are taken to meet every pattern.
bool CSharedCalendarMap::EndlessPatternsMeet(int32_t stored_pattern, int32_t stored_day,
                                             int32_t pattern, int32_t day) {
  const int32_t pb = stored_pattern;
  const int32_t db = stored_day;
  switch (pb) {
    case kRepeatWeek:
      return InRange(pattern, kRepeatWeek, kRepeatLastWeek) ? day == db : true;
    case kRepeat1stWeek:
      if (InRange(pattern, kRepeat2ndWeek, kRepeatLastWeek)) return false;
      if (pattern == kRepeatWeek || pattern == kRepeat1stWeek) return day == db;
      if (pattern == kRepeatMonth) return InRange(day, 1, 7);
      return true;
    case kRepeat2ndWeek:
      if (pattern == kRepeat1stWeek || InRange(pattern, kRepeat3rdWeek, kRepeatLastWeek)) {
        return false;
      }
      if (pattern == kRepeatWeek || pattern == kRepeat2ndWeek) return day == db;
      if (pattern == kRepeatMonth) return InRange(day, 8, 14);
      return true;
    case kRepeat3rdWeek:
      if (InRange(pattern, kRepeat1stWeek, kRepeat2ndWeek) ||
          InRange(pattern, kRepeat4thWeek, kRepeatLastWeek)) {
        return false;
      }
      if (pattern == kRepeatWeek || pattern == kRepeat3rdWeek) return day == db;
      if (pattern == kRepeatMonth) return InRange(day, 15, 21);
      return true;
    case kRepeat4thWeek:
    case kRepeatLastWeek:
      if (InRange(pattern, kRepeat1stWeek, kRepeat3rdWeek)) return false;
      if (pattern == kRepeatWeek || pattern == kRepeat4thWeek || pattern == kRepeatLastWeek) {
        return day == db;
      }
      if (pattern == kRepeatMonth) {
        return day == 0 || (pb == kRepeat4thWeek ? InRange(day, 22, 28) : day > 21);
      }
      return true;
    case kRepeatMonth:
      switch (pattern) {
        case kRepeat1stWeek:
          return InRange(db, 1, 7);
        case kRepeat2ndWeek:
          return InRange(db, 8, 14);
        case kRepeat3rdWeek:
          return InRange(db, 15, 21);
        case kRepeat4thWeek:
          return db == 0 || InRange(db, 22, 28);
        case kRepeatLastWeek:
          return db == 0 || db > 21;
        default:
          return true;
      }
    default:
      return true;
  }
}
