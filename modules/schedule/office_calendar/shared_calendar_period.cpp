// The run of days a view shows: one walk of each tree for the whole run,
// and each day of it answered from what the walk found.
//
// A day opened alone walks both trees, loads every event near the day and
// filters the day's list by "SID"; a month of one person did so some forty
// times over the same events, and a group's week again for each member.
// The walk here finds, for every entry, the days of the run it covers as
// the day lookups would (the same tests, day by day, with the event loaded
// and its days worked out once), and a day's list is then put together
// exactly as CCalendarMap::OpenDay and the filter would: the single events
// in tree order, the series placed among them, the entries of others left
// out. The filter's answers are kept per entry for the "SID" they were
// made for, so the rows of a group's members each cost one look at events
// that are already loaded.
#include <cstdint>
#include <utility>
#include <vector>

#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/maps/calendar_entry_map.h"
#include "modules/schedule/maps/regular_node.h"
#include "modules/schedule/maps/spot_node.h"
#include "modules/schedule/office_calendar/shared_calendar_map.h"
#include "store/objects/persistent_object.h"
#include "store/time/time_zone.h"

namespace {

constexpr int32_t kLongestPeriod = 64;

bool SameValue(const CValue& a, const CValue& b) {
  return a.GetType() == b.GetType() && a.Compare(b) == 0;
}

}  // namespace

void CSharedCalendarMap::SetPeriod(const CDate& start, int32_t days) {
  // A run within the one named (a week of the month shown) keeps its walk.
  if (period_ && start.IsValid() && days >= 1) {
    const int32_t first = PeriodDayOf(start);
    if (first >= 0 && int64_t{first} + days <= static_cast<int64_t>(period_->days.size())) return;
  }
  period_.reset();
  if (!start.IsValid() || days < 1 || days > kLongestPeriod) return;
  auto period = std::make_unique<Period>();
  period->days.reserve(static_cast<size_t>(days));
  CDate day = start;
  for (int32_t i = 0; i < days; ++i) {
    period->days.push_back(day);
    // A run that cannot be stepped to its end is no run: its days open
    // one by one.
    if (i + 1 < days && !day.NextDay()) return;
  }
  period_ = std::move(period);
}

int32_t CSharedCalendarMap::PeriodDayOf(const CDate& day) const {
  if (!period_ || !day.IsValid()) return -1;
  const std::vector<CDate>& days = period_->days;
  const int64_t offset = DayNumberOf(day) - DayNumberOf(days.front());
  if (offset < 0 || offset >= static_cast<int64_t>(days.size())) return -1;
  return static_cast<int32_t>(offset);
}

void CSharedCalendarMap::WalkPeriod() {
  Period& period = *period_;
  period.walked = true;
  period.filtered = false;
  period.session_zone = GetSessionTimeZone();
  period.singles.clear();
  period.series.clear();
  if (CSpotNode* root = GetSpotMap().LoadSpotRoot()) {
    std::vector<CSpotNode::NearDays> near;
    root->CollectNearDays(period.days, ~uint64_t{0}, near);
    period.singles.reserve(near.size());
    for (const CSpotNode::NearDays& found : near) {
      PeriodEntry& single = period.singles.emplace_back();
      single.entry = found.entry->Clone();
      single.within = found.within;
      single.loaded = true;
    }
  }
  if (CRegularNode* root = GetRegularMap().LoadRegularRoot()) {
    std::vector<CRegularNode::DaysReached> reached;
    root->CollectReachingDays(period.days, reached);
    period.series.reserve(reached.size());
    for (const CRegularNode::DaysReached& found : reached) {
      PeriodEntry& series = period.series.emplace_back();
      series.entry = found.entry->Clone();
      series.days = found.days;
      // A series whose event does not load occurs on no day, as in the
      // day lookup.
      CPersistentObject* event = series.entry->GetObject(GetDatabase());
      if (!event) continue;
      series.loaded = true;
      series.times.Compute(static_cast<CRegularEntry&>(*series.entry),
                           COccurrenceTimes::CreatorZoneOf(event));
    }
  }
}

uint64_t CSharedCalendarMap::DaysOf(PeriodEntry& single) {
  if (!single.days_known) {
    single.days_known = true;
    single.days =
        CSpotNode::LeafDaysCovered(*single.entry, GetDatabase(), period_->days, single.within);
  }
  return single.days;
}

void CSharedCalendarMap::FilterPeriod() {
  Period& period = *period_;
  period.filtered = true;
  period.kept_for.Assign(GetSearchValue());
  period.kept_no_private = no_private_;
  period.kept_viewer.Assign(viewer_id_);
  period.shows_user = ShowsUser();
  for (PeriodEntry& single : period.singles) {
    single.keep = KeepsInDay(*single.entry, period.shows_user);
  }
  for (PeriodEntry& series : period.series) {
    series.keep = series.loaded && KeepsInDay(*series.entry, period.shows_user);
  }
}

CScriptObject* CSharedCalendarMap::OpenPeriodDay(int32_t position) {
  Period& period = *period_;
  // A change of the session zone moves every converted day.
  if (!period.walked || period.session_zone != GetSessionTimeZone()) WalkPeriod();
  if (!period.filtered || !SameValue(period.kept_for, GetSearchValue()) ||
      period.kept_no_private != no_private_ || !SameValue(period.kept_viewer, viewer_id_)) {
    FilterPeriod();
  }
  const CDate& day = period.days[static_cast<size_t>(position)];
  const uint64_t bit = uint64_t{1} << position;
  CCalendarEventList& list = GetEventList();
  list.ResetConflicts();
  list.Clear();
  list.SetDate(day);
  // The series of the day with their creator dates, in the order the day
  // lookup places them.
  std::vector<std::pair<PeriodEntry*, CDate>> occurring;
  bool keeps_series = false;
  for (PeriodEntry& series : period.series) {
    if (!(series.days & bit) || !series.loaded) continue;
    auto& entry = static_cast<CRegularEntry&>(*series.entry);
    const CDate pattern_date = series.times.PatternDate(day);
    if (!CRegularNode::OccursOnPatternDate(GetDatabase(), entry, series.times, pattern_date)) {
      continue;
    }
    occurring.emplace_back(&series, pattern_date);
    keeps_series = keeps_series || series.keep;
  }
  // A series goes among every event of the day, others' included, before
  // the filter takes them out; only then are they needed.
  for (PeriodEntry& single : period.singles) {
    if ((keeps_series || single.keep) && (DaysOf(single) & bit)) list.AddTail(*single.entry);
  }
  if (!keeps_series) return &list;
  for (const auto& [series, pattern_date] : occurring) {
    CRegularNode::PlaceInDayList(list, pattern_date,
                                 static_cast<const CRegularEntry&>(*series->entry), true);
  }
  const bool shows_user = period.shows_user;
  list.RemoveIf([this, shows_user](CSpotEntry& entry) { return !KeepsInDay(entry, shows_user); });
  return &list;
}

// --- changes ----------------------------------------------------------------------------

int32_t CSharedCalendarMap::Remove(const CValue& key, int32_t member_id) {
  ForgetPeriod();
  return CCalendarMap::Remove(key, member_id);
}

void CSharedCalendarMap::RemoveAll() {
  ForgetPeriod();
  CCalendarMap::RemoveAll();
}

int32_t CSharedCalendarMap::RemoveMember(const CValue& key, CScriptObject* member) {
  ForgetPeriod();
  return CCalendarMap::RemoveMember(key, member);
}

int32_t CSharedCalendarMap::ChangeKey(const CValue& date, int32_t member_id,
                                      const CValueCollection& keys) {
  ForgetPeriod();
  return CCalendarMap::ChangeKey(date, member_id, keys);
}

int32_t CSharedCalendarMap::SetLimit(const CDate& key_date, int32_t member_id,
                                     const CDate& limit) {
  ForgetPeriod();
  return CCalendarMap::SetLimit(key_date, member_id, limit);
}

int32_t CSharedCalendarMap::AddException(const CDate& key_date, int32_t member_id,
                                         const CDate& date) {
  ForgetPeriod();
  return CCalendarMap::AddException(key_date, member_id, date);
}

int32_t CSharedCalendarMap::PurgeBefore(const CDate& cut) {
  ForgetPeriod();
  return CCalendarMap::PurgeBefore(cut);
}

void CSharedCalendarMap::UpdateRegularEntry(CRegularEntry* entry, CObjectMapNode* node,
                                            const CTimeOfDay& start, const CTimeOfDay& end,
                                            int32_t pattern, int32_t day) {
  ForgetPeriod();
  CCalendarMap::UpdateRegularEntry(entry, node, start, end, pattern, day);
}
