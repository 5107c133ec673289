// CSharedCalendarMap ("SharedCalendarMap"): the office calendar, the one
// calendar map that holds every user's events (the Calendar database's
// "SharedCalendar"). It is stored exactly as a calendar map; what it adds
// lives for the request only and must be set before a day is opened or an
// event stored:
//
// - A day it opens is cut down to the events of one person, group or
//   facility ("SID"), with the private events the viewer ("LID") may not
//   read (event_privacy.h) left out when "NoPrivate" is 1. Its day lists always carry
//   conflict numbers.
// - With a search text, opening a day runs the schedule search over the
//   search's dates instead (CScheduleSearch) and answers the search.
// - An event that books facilities is stored only when no other event books
//   one of the calendar's "Facilities" at an overlapping time (14312, the
//   request parameter "ErrorFID" naming the facility); moves and new limits
//   go through the same check, and CheckConflict offers it on a key list.
// - A page that shows a run of days names it first ("PeriodStart",
//   "PeriodDays"): its days are then read in one walk of each tree, each
//   event loaded and filtered once (and once more for each "SID" shown),
//   each series' times made once, and every day of the run answered from
//   what that walk found, exactly as a day opened alone would be. The run
//   holds until one that it does not hold is named or a change goes
//   through the calendar.
// - An occurrence is written as a line of HTML: a link into the
//   "CalendarView" page (WriteEventLink), or only its time and "(Private)".
// - A lookup by id (GetMember) finds no private event that the logged-in
//   user may not read.
//
// "Users" and "Facilities" keep copies of the values of the collections
// set, so that nothing here points into an object a later step may unload
// or delete.
#ifndef MODULES_SCHEDULE_OFFICE_CALENDAR_SHARED_CALENDAR_MAP_H_
#define MODULES_SCHEDULE_OFFICE_CALENDAR_SHARED_CALENDAR_MAP_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/schedule/maps/calendar_map.h"
#include "modules/schedule/maps/occurrence_times.h"
#include "modules/schedule/office_calendar/schedule_search.h"
#include "store/objects/u_string.h"

class CSpotNode;

class CSharedCalendarMap : public CCalendarMap {
 public:
  explicit CSharedCalendarMap(CObjectDatabase* database);
  ~CSharedCalendarMap() override;

  const char* GetClassName() override { return "SharedCalendarMap"; }

  // --- script surface ---
  // "Users" and "Facilities": keeps the values of the object's value
  // collection (none when it has none) and answers whether it has one;
  // other names answer 0.
  int32_t SetObject(const char* name, CScriptObject* object) override;
  // "SearchItems": the search's item list; other names as the calendar map.
  CScriptObject* GetObject(const char* name) override;
  // "NoPrivate" (any value but the integer 1 also clears "LID"), "LID",
  // "ConflictString", the run of days shown ("PeriodStart" a date, then
  // "PeriodDays" 1 to 64 names the run from it; anything else names no
  // run), and the search's "SearchText", "SearchAll" (non-zero:
  // every event of the days matches), "SearchSetDate", "SearchEndDate",
  // "Rows", "IDCheck", "Position", "AddSearchItem"; other names as the
  // calendar map ("SID", "Days").
  void SetProperty(const char* name, const CValue& value) override;

  // --- lookups by id ---
  // The view of event `member_id` on the key's date, as the calendar map
  // finds it; none for a private event the logged-in user may not read
  // (event_privacy.h), so every change, decline, deletion, attachment and
  // export of one fails as for a missing event.
  CScriptObject* GetMember(const CValue& key, int32_t member_id) override;

  // --- days and the search ---
  // Nothing for a value without a valid date; the search when a search
  // text is set or it matches all, else the filtered day list.
  CScriptObject* OpenDay(const CValue& value) override;
  // The day's entries (as the calendar map collects them) of "SID":
  // its events, but with "NoPrivate" not the private events the viewer may
  // not read, and the events that book it. Every entry without "SID".
  CScriptObject* OpenFilteredDay(const CDate& day);
  // Takes any run of days named by the page back: a change to the calendar
  // may move what its walk found.
  void ForgetPeriod() { period_.reset(); }
  // Collects the matching occurrences of the filtered days from the
  // search's from date to its to date, at most Rows + Position + 1 of them
  // (the last only sets IsNext). No results when either date is not valid,
  // the from date lies after the to date, or a date cannot be stepped.
  CScheduleSearch* RunSearch();

  // --- changes: each takes back the run of days named, then goes through ---
  int32_t Remove(const CValue& key, int32_t member_id) override;
  void RemoveAll() override;
  int32_t RemoveMember(const CValue& key, CScriptObject* member) override;
  int32_t ChangeKey(const CValue& date, int32_t member_id, const CValueCollection& keys) override;
  using CCalendarMap::ChangeKey;
  int32_t SetLimit(const CDate& key_date, int32_t member_id, const CDate& limit) override;
  int32_t AddException(const CDate& key_date, int32_t member_id, const CDate& date) override;
  int32_t PurgeBefore(const CDate& cut) override;
  void UpdateRegularEntry(CRegularEntry* entry, CObjectMapNode* node, const CTimeOfDay& start,
                          const CTimeOfDay& end, int32_t pattern, int32_t day) override;

  // --- facility clashes ---
  // 1 when the key list's time clashes with a stored event: two date-times,
  // a date with two times, or a series (6 values or more); 0 for fewer
  // than 2 values. The key checks throw their codes.
  int32_t CheckConflict(const CValueCollection& keys) override;
  // With facilities in the record: 10404 for a start or end without a
  // valid date and time of day, 10411 for a start not before the end,
  // 14312 for a clash; then the calendar map's insertion.
  CSpotEntry* InsertSpot(const CDateTime& start, const CDateTime& end,
                         CPersistentObject* member) override;
  // With facilities in the record: 10411 for a start time not before the
  // end time, 14312 for a clash; then the calendar map's insertion.
  CRegularEntry* InsertRegular(const CDate& first, const CDate& limit, const CTimeOfDay& start,
                               const CTimeOfDay& end, int32_t pattern, int32_t day,
                               CPersistentObject* member) override;

  // Whether a clash with the entry counts: always without a facilities
  // list; otherwise when its record books one of the list's facilities,
  // the first of which is written into the request parameter "ErrorFID".
  int32_t IsFacilityClash(CSpotEntry& entry);
  // The facility of the list that the entry's record books first; null
  // when it books none of them (or without a list).
  const CValue* BookedFacility(CSpotEntry& entry);
  // Whether (start, end), server-zone date-times, clashes with a stored
  // single event or occurrence; 0 with an empty facilities list. 10401
  // when a date cannot be stepped.
  int32_t CheckSpanConflict(const CDateTime& start, const CDateTime& end);
  // A clash on one server-zone date of the span: with a single event, or
  // with an occurrence of a series that starts on the date (not those of
  // event `event_id`; with `limited_only`, not those of open-ended series).
  int32_t CheckSingleOnDate(const CDate& date, const CDateTime& start, const CDateTime& end);
  int32_t CheckRepeatingOnDate(const CDate& date, const CDateTime& start, const CDateTime& end,
                               bool limited_only, int32_t event_id);
  // The occurrences that start on the server date before `start` and
  // reach into (start, end).
  int32_t CheckRepeatingBefore(const CDateTime& start, const CDateTime& end, bool limited_only,
                               int32_t event_id);
  // Whether a series (its limit unset when open-ended; event 0 for a new
  // one) clashes with a stored event; 0 with an empty facilities list.
  int32_t CheckRepeatConflict(const CDate& first, const CDate& limit, const CTimeOfDay& start,
                              const CTimeOfDay& end, int32_t pattern, int32_t day,
                              int32_t event_id);
  // Whether two open-ended series whose times overlap can ever meet: a
  // stored one of pattern `stored_pattern` on `stored_day` and a new one.
  static bool EndlessPatternsMeet(int32_t stored_pattern, int32_t stored_day, int32_t pattern,
                                  int32_t day);

  // --- the link of the calendar pages ---
  // Writes the occurrence's line into the response body: a link into the
  // "CalendarView" page, or only its time and "(Private)" for a private
  // event the logged-in user may not read. Arguments: 0 "id", 1 "gid", 2 "date", 3
  // "bdate" (required), 4-6 "tp", "bp", "sp", 7 a "<br>" at the end, 8 font
  // attributes, 9 no time text, 10 "LongTitle" for "Title". Answers null.
  const CValue& WriteEventLink(CSpotEntry* entry, CCalendarEventView* view,
                               CValueCollection* arguments) override;

  CScheduleSearch& GetSearch() { return search_; }
  CSharedEventView& GetSharedView() { return shared_view_; }
  int32_t GetNoPrivate() const { return no_private_; }
  const CValue& GetViewerId() const { return viewer_id_; }

 private:
  // Copies of the values of a collection a caller set.
  struct IdList {
    bool set = false;
    std::vector<CValue> values;
  };

  // What one walk over the run of days a page shows found: the single
  // events whose records a lookup of its days would load, and the series
  // reaching any of its days. Each is a copy with its days (bit i: day i of
  // the run), whether the filter of `kept_for` keeps it, and a series'
  // times; a single event's days are worked out only once they are needed
  // (the filter keeps it, or its day has a series to place).
  struct PeriodEntry {
    std::unique_ptr<CSpotEntry> entry;
    uint64_t within = 0;
    uint64_t days = 0;
    bool days_known = false;
    bool keep = false;
    bool loaded = false;
    COccurrenceTimes times;
  };
  struct Period {
    std::vector<CDate> days;
    bool walked = false;
    std::string session_zone;
    std::vector<PeriodEntry> singles;
    std::vector<PeriodEntry> series;
    bool filtered = false;
    bool shows_user = false;
    CValue kept_for;
    int32_t kept_no_private = 0;
    CValue kept_viewer;
  };
  // Names the run from `start` of `days` days; none for an invalid start
  // or a length outside 1 to 64. A run within the one named keeps that.
  void SetPeriod(const CDate& start, int32_t days);
  // The position of the day in the run named, or -1.
  int32_t PeriodDayOf(const CDate& day) const;
  // The filtered day `position` of the run, from its walk.
  CScriptObject* OpenPeriodDay(int32_t position);
  void WalkPeriod();
  void FilterPeriod();
  // The days of the run the single event covers.
  uint64_t DaysOf(PeriodEntry& single);
  // Whether the filtered day keeps the entry; with `shows_user` (ShowsUser
  // true) its facilities are not read.
  bool KeepsInDay(CSpotEntry& entry, bool shows_user);
  // Whether "SID" is the id of an office user that the request has loaded:
  // a user that no event's facilities can name.
  bool ShowsUser();
  // Whether the record books facilities, which calls for the clash check.
  static bool BooksFacilities(CPersistentObject* record);
  // Whether the facilities list is set but empty: nothing can clash.
  bool ChecksNothing() const { return facilities_.set && facilities_.values.empty(); }
  // Whether a timed single event below the node overlaps (start, end) and
  // is relevant; `done` is set once an entry starts at or after the end,
  // which ends the walk.
  bool ScanSingles(CSpotNode& node, const CDateTime& start, const CDateTime& end, bool* done);
  // The latest end date of the single events (the null date without any).
  CDate LatestSingleEnd();
  // The occurrence times of a stored series: made once per check and kept
  // while a check runs (a series' entry and record do not change under
  // it; a check visits every series on every date it looks at), else made
  // into `scratch`.
  struct SeriesTimes;
  class SeriesTimesScope;
  const COccurrenceTimes& TimesOfSeries(CRegularEntry& series, COccurrenceTimes& scratch);
  // The writers of WriteEventLink's two forms.
  void WriteHiddenLine(CCalendarEventView& view, CValueCollection& arguments);
  void WriteLinkLine(CCalendarEventView& view, CPersistentObject& record,
                     CValueCollection& arguments, bool is_private);

  CSharedEventView shared_view_;
  CScheduleSearch search_;
  IdList users_;
  IdList facilities_;
  CUString conflict_marker_;
  // What the mark says to a screen reader ("ConflictText", in the page's
  // language).
  CUString conflict_text_;
  int32_t no_private_ = 0;
  CValue viewer_id_;
  // The clash checks' working list, so that they leave the page's day list
  // alone.
  CCalendarEventList clash_list_;
  // The series' times of the check that runs, or nullptr.
  SeriesTimes* series_times_ = nullptr;
  // The start the next "PeriodDays" names a run from, and what the walk
  // of the run named found; none unless a page named one.
  CDate period_start_;
  std::unique_ptr<Period> period_;
};

#endif  // MODULES_SCHEDULE_OFFICE_CALENDAR_SHARED_CALENDAR_MAP_H_
