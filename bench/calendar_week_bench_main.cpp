// A calendar week of the office calendar against SQLite, on the same events.
//
// Data: 50 users over two years (2004-2005), committed once: two timed
// events per working day each (one in seven past midnight), one event of
// three whole days a month (banner and untimed in turn), and five series
// (two weekly, two monthly, one on weekdays; two of them end after a year).
// Events are entered in the session zone JST-9 and kept in the server zone
// UTC0, as a request would.
//
// A week opens the database afresh, runs OpenDay on seven consecutive days
// and walks each list reading "Time", "Title" and "SetTime". SQLite gets the
// same events in the same run: single events indexed on their start date
// (the query bounded by the longest span), series indexed on their limit,
// the exact day test and the pattern done in C++ by the schedule's own
// rules. Both sides must yield the same occurrences on every day; the
// program fails otherwise. Prints both times per week and the ratio
// (calendar map time / SQLite time).
//
//   calendar_week_bench [WEEKS] [DIRECTORY]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "modules/schedule/calendar_event.h"
#include "modules/schedule/calendar_map.h"
#include "modules/schedule/event_formats.h"
#include "modules/schedule/occurrence_times.h"
#include "modules/schedule/repeat_type.h"
#include "modules/schedule/session_day.h"
#include "store/locale.h"
#include "store/object_database.h"
#include "store/time_zone.h"
#include "store/value_collection.h"

namespace {

using bench::Check;
using bench::Exec;
using bench::Seconds;

constexpr int32_t kReadWrite = 3;
constexpr int kUsers = 50;
constexpr int kDays = 731;
constexpr int kFarthestShift = 3;
constexpr int kOpenLimit = 1 << 30;
const CTimeOfDay kEndOfDay{24, 0, 0, 0};

CDate DateOf(int offset) {
  CDate date;
  date.Set(2004, 1, 1);
  date.AddDays(offset);
  return date;
}

CTimeOfDay At(int hour, int minute) {
  CTimeOfDay time;
  time.Set(hour, minute, 0, 0);
  return time;
}

int Minutes(const CTimeOfDay& time) { return time.IsValid() ? time.hour * 60 + time.minute : -1; }

CTimeOfDay FromMinutes(int minutes) {
  return minutes < 0 ? CTimeOfDay() : At(minutes / 60, minutes % 60);
}

CDate FromDayNumber(int64_t number) {
  CDate date;
  date.Set(1970, 1, 1);
  date.AddDays(static_cast<int32_t>(number));
  return date;
}

// One single event as both sides store it (server-zone fields).
struct Single {
  CDateTime start;
  CDateTime end;
  bool banner = false;
  std::string title;
};

struct Series {
  CDate first;
  CDate limit;  // unset: open-ended
  CTimeOfDay start;
  CTimeOfDay end;
  int pattern = 0;
  int day = 0;
  std::string title;
};

// The session-zone moment (date, h:m) in the server zone.
CDateTime Entered(const CDate& date, int hour, int minute) {
  return SessionToServer(date, At(hour, minute));
}

void MakeEvents(std::vector<Single>* singles, std::vector<Series>* series) {
  char title[64];
  for (int user = 1; user <= kUsers; ++user) {
    for (int d = 0; d < kDays; ++d) {
      const CDate date = DateOf(d);
      const int weekday = date.GetDayOfWeek();
      if (weekday >= 1 && weekday <= 5) {
        const int hour = 9 + user % 4;
        std::snprintf(title, sizeof title, "Meeting %d/%d", user, d);
        singles->push_back({Entered(date, hour, 0), Entered(date, hour + 1, 0), false, title});
        CDate next = date;
        next.NextDay();
        std::snprintf(title, sizeof title, "Work <%d> %d", user, d);
        if ((user + d) % 7 == 0) {
          singles->push_back({Entered(date, 22, 0), Entered(next, 1, 30), false, title});
        } else {
          singles->push_back({Entered(date, 14, 0), Entered(date, 15, 30), false, title});
        }
      }
      if (date.day == user % 20 + 1) {
        CDate last = date;
        last.AddDays(2);
        std::snprintf(title, sizeof title, "Trip %d", user);
        singles->push_back({CDateTime(date, CTimeOfDay()), CDateTime(last, CTimeOfDay()),
                            date.month % 2 == 0, title});
      }
    }
    struct Rule {
      int pattern, day, hour, minute, length;
      bool limited;
    } rules[] = {
        {kRepeatWeek, user % 5 + 1, 10, 0, 30, true},
        {kRepeatMonth, user % 28 + 1, 16, 0, 60, false},
        {kRepeatWeekday, 0, 8, 30, 15, true},
        {kRepeatWeek, (user + 2) % 5 + 1, 13, 0, 60, false},
        {kRepeatMonth, 0, 18, 0, 60, false},
    };
    const CDate first = DateOf(4);
    for (const Rule& rule : rules) {
      const CDateTime start = Entered(first, rule.hour, rule.minute);
      const int end_minutes = rule.hour * 60 + rule.minute + rule.length;
      const CDateTime end = Entered(first, end_minutes / 60, end_minutes % 60);
      Series entry;
      entry.first = start.date;
      if (rule.limited) entry.limit = DateOf(4 + 365);
      entry.start = start.time;
      entry.end = end.time;
      entry.pattern = rule.pattern;
      entry.day = rule.day;
      std::snprintf(title, sizeof title, "Series %d.%d", user, rule.pattern);
      entry.title = title;
      series->push_back(entry);
    }
  }
}

CCalendarEvent* NewRecord(CObjectDatabase& database, const std::string& title, int user,
                          bool banner) {
  auto* event = static_cast<CCalendarEvent*>(database.CreateObject("CalendarEvent"));
  event->SetPropertyText("Event", title.c_str());
  event->SetPropertyText("CreatorLocalZone", "JST-9");
  if (banner) event->SetPropertyInt("Banner", 1);
  CPersistentObject* users = database.CreateObject("Items");
  event->SetObject("Users", users);
  GetValueCollection(users)->Add(CValue(user));
  event->Insert();
  return event;
}

// The map's ids are the records' ids; SQLite keeps the same ids.
void BuildMap(const std::string& path, const std::vector<Single>& singles,
              const std::vector<Series>& series, std::vector<int32_t>* single_ids,
              std::vector<int32_t>* series_ids) {
  CObjectDatabase database;
  Check(database.Create(path, kReadWrite), "create");
  auto* calendar = dynamic_cast<CCalendarMap*>(database.CreateObject("CalendarMap"));
  Check(calendar && database.SetRootObject("Calendar", calendar), "calendar");
  const int per_user_singles = static_cast<int>(singles.size()) / kUsers;
  for (size_t i = 0; i < singles.size(); ++i) {
    const Single& s = singles[i];
    const int user = static_cast<int>(i) / std::max(per_user_singles, 1) + 1;
    CCalendarEvent* event = NewRecord(database, s.title, user, s.banner);
    Check(calendar->InsertSpot(s.start, s.end, event) != nullptr, "insert");
    single_ids->push_back(event->GetId());
  }
  for (size_t i = 0; i < series.size(); ++i) {
    const Series& s = series[i];
    CCalendarEvent* event = NewRecord(database, s.title, static_cast<int>(i) / 5 + 1, false);
    Check(calendar->InsertRegular(s.first, s.limit, s.start, s.end, s.pattern, s.day, event) !=
              nullptr,
          "insert series");
    series_ids->push_back(event->GetId());
  }
  Check(database.Commit(true), "commit");
}

int64_t Day(const CDate& date) { return DayNumberOf(date); }

void BuildSqlite(const std::string& path, const std::vector<Single>& singles,
                 const std::vector<Series>& series, const std::vector<int32_t>& single_ids,
                 const std::vector<int32_t>& series_ids) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite open");
  Exec(db,
       "CREATE TABLE spots(id INTEGER PRIMARY KEY, start_day INTEGER, start_min INTEGER, "
       "end_day INTEGER, end_min INTEGER, banner INTEGER, title TEXT)");
  Exec(db, "CREATE INDEX spots_start ON spots(start_day)");
  Exec(db,
       "CREATE TABLE series(id INTEGER PRIMARY KEY, first_day INTEGER, limit_day INTEGER, "
       "start_min INTEGER, end_min INTEGER, pattern INTEGER, day INTEGER, zone TEXT, title TEXT)");
  Exec(db, "CREATE INDEX series_limit ON series(limit_day)");
  Exec(db, "CREATE TABLE meta(longest INTEGER)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO spots VALUES(?,?,?,?,?,?,?)", -1, &insert, nullptr) ==
            SQLITE_OK,
        "prepare");
  int64_t longest = 0;
  for (size_t i = 0; i < singles.size(); ++i) {
    const Single& s = singles[i];
    longest = std::max(longest, Day(s.end.date) - Day(s.start.date));
    sqlite3_bind_int(insert, 1, single_ids[i]);
    sqlite3_bind_int64(insert, 2, Day(s.start.date));
    sqlite3_bind_int(insert, 3, Minutes(s.start.time));
    sqlite3_bind_int64(insert, 4, Day(s.end.date));
    sqlite3_bind_int(insert, 5, Minutes(s.end.time));
    sqlite3_bind_int(insert, 6, s.banner ? 1 : 0);
    sqlite3_bind_text(insert, 7, s.title.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert) == SQLITE_DONE, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_prepare_v2(db, "INSERT INTO series VALUES(?,?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr) == SQLITE_OK,
        "prepare");
  for (size_t i = 0; i < series.size(); ++i) {
    const Series& s = series[i];
    sqlite3_bind_int(insert, 1, series_ids[i]);
    sqlite3_bind_int64(insert, 2, Day(s.first));
    sqlite3_bind_int64(insert, 3, s.limit.IsValid() ? Day(s.limit) : kOpenLimit);
    sqlite3_bind_int(insert, 4, Minutes(s.start));
    sqlite3_bind_int(insert, 5, Minutes(s.end));
    sqlite3_bind_int(insert, 6, s.pattern);
    sqlite3_bind_int(insert, 7, s.day);
    sqlite3_bind_text(insert, 8, "JST-9", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 9, s.title.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert) == SQLITE_DONE, "insert series");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const std::string meta = "INSERT INTO meta VALUES(" + std::to_string(longest) + ")";
  Exec(db, meta.c_str());
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

using DayIds = std::vector<std::vector<int32_t>>;

// The map side: one week from `first`.
void MapWeek(const std::string& path, const CDate& first, DayIds* days) {
  CObjectDatabase database;
  Check(database.Open(path, CObjectDatabase::kModeReadOnly), "open");
  auto* calendar = dynamic_cast<CCalendarMap*>(database.GetRootObject("Calendar"));
  Check(calendar != nullptr, "calendar");
  CDate date = first;
  for (int d = 0; d < 7; ++d, date.NextDay()) {
    CValue key;
    key.SetDate(date);
    auto* list = dynamic_cast<CCalendarEventList*>(calendar->OpenDay(key));
    Check(list != nullptr, "open day");
    std::vector<int32_t> ids;
    CObjectEnumerator* walk = list->GetEnumerator();
    size_t text = 0;
    while (walk->HasNext()) {
      CScriptObject* view = walk->Next();
      text += view->GetProperty("Time").AsUString().GetLength();
      text += view->GetProperty("Title").AsUString().GetLength();
      text += view->GetProperty("SetTime").GetType();
      ids.push_back(view->GetId());
    }
    Check(text > 0 || ids.empty(), "texts");
    days->push_back(std::move(ids));
  }
}

// The schedule's day test of a single event, on the fields SQLite gives.
bool SingleCovers(const CDate& start, int start_min, const CDate& end, int end_min, bool banner,
                  const CDate& day) {
  if (banner) return start.Compare(day) <= 0 && day.Compare(end) <= 0;
  const CTimeOfDay from = start_min < 0 ? CTimeOfDay::Midnight() : FromMinutes(start_min);
  const CTimeOfDay to = end_min < 0 ? kEndOfDay : FromMinutes(end_min);
  return SessionStartDate(start, from).Compare(day) <= 0 &&
         day.Compare(SessionEndDate(end, to)) <= 0;
}

// The series' span and pattern on the session day, as the map tests them
// (no exception dates in this data).
bool SeriesOccurs(CRegularEntry& entry, const std::string& zone, const CDate& day) {
  CDateTime from;
  CDateTime to;
  SessionDayInServerZone(day, &from, &to);
  if (to.CompareFields(CDateTime(entry.first, entry.start.time)) < 0) return false;
  if (entry.HasLimit()) {
    CDate limit = entry.limit;
    if (entry.end.time.Compare(entry.start.time) < 0 && limit.Compare(entry.first) == 0) {
      limit.NextDay();
    }
    if (CDateTime(limit, entry.end.time).CompareFields(from) < 0) return false;
  }
  COccurrenceTimes times;
  times.Compute(entry, zone);
  return entry.OccursOn(times.PatternDate(day), times.GetCreatorStart().date);
}

void SqliteWeek(const std::string& path, const CDate& first, DayIds* days) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "open");
  sqlite3_stmt* meta = nullptr;
  sqlite3_stmt* spots = nullptr;
  sqlite3_stmt* series = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT longest FROM meta", -1, &meta, nullptr) == SQLITE_OK &&
            sqlite3_step(meta) == SQLITE_ROW,
        "meta");
  const int64_t longest = sqlite3_column_int64(meta, 0);
  sqlite3_finalize(meta);
  Check(sqlite3_prepare_v2(db,
                           "SELECT id, start_day, start_min, end_day, end_min, banner, title "
                           "FROM spots WHERE start_day BETWEEN ? AND ? AND end_day >= ? "
                           "ORDER BY start_day, start_min, end_day, end_min",
                           -1, &spots, nullptr) == SQLITE_OK,
        "prepare spots");
  Check(sqlite3_prepare_v2(db,
                           "SELECT id, first_day, limit_day, start_min, end_min, pattern, day, "
                           "zone, title FROM series WHERE limit_day >= ? AND first_day <= ?",
                           -1, &series, nullptr) == SQLITE_OK,
        "prepare series");
  CDate date = first;
  for (int d = 0; d < 7; ++d, date.NextDay()) {
    const int64_t day = Day(date);
    std::vector<int32_t> ids;
    size_t text = 0;
    sqlite3_bind_int64(spots, 1, day - longest - kFarthestShift);
    sqlite3_bind_int64(spots, 2, day + kFarthestShift);
    sqlite3_bind_int64(spots, 3, day - kFarthestShift);
    while (sqlite3_step(spots) == SQLITE_ROW) {
      const CDate start = FromDayNumber(sqlite3_column_int64(spots, 1));
      const int start_min = sqlite3_column_int(spots, 2);
      const CDate end = FromDayNumber(sqlite3_column_int64(spots, 3));
      const int end_min = sqlite3_column_int(spots, 4);
      if (!SingleCovers(start, start_min, end, end_min, sqlite3_column_int(spots, 5) != 0, date)) {
        continue;
      }
      text += static_cast<size_t>(sqlite3_column_bytes(spots, 6));
      text += static_cast<size_t>(ServerToSession(start, FromMinutes(start_min)).time.hour + 1);
      ids.push_back(sqlite3_column_int(spots, 0));
    }
    sqlite3_reset(spots);
    sqlite3_bind_int64(series, 1, day - kFarthestShift);
    sqlite3_bind_int64(series, 2, day + kFarthestShift);
    while (sqlite3_step(series) == SQLITE_ROW) {
      CRegularEntry entry;
      entry.first = FromDayNumber(sqlite3_column_int64(series, 1));
      const int64_t limit = sqlite3_column_int64(series, 2);
      if (limit != kOpenLimit) entry.limit = FromDayNumber(limit);
      entry.start.time = FromMinutes(sqlite3_column_int(series, 3));
      entry.end.time = FromMinutes(sqlite3_column_int(series, 4));
      entry.pattern = sqlite3_column_int(series, 5);
      entry.day = sqlite3_column_int(series, 6);
      const std::string zone = reinterpret_cast<const char*>(sqlite3_column_text(series, 7));
      if (!SeriesOccurs(entry, zone, date)) continue;
      text += static_cast<size_t>(sqlite3_column_bytes(series, 8));
      ids.push_back(sqlite3_column_int(series, 0));
    }
    sqlite3_reset(series);
    Check(text > 0 || ids.empty(), "texts");
    days->push_back(std::move(ids));
  }
  sqlite3_finalize(spots);
  sqlite3_finalize(series);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  const int weeks = argc > 1 ? std::atoi(argv[1]) : 20;
  bench::ScratchDirectory dir(argc > 2 ? argv[2] : "", "calendar_week_bench");
  try {
    Check(dir.ok() && weeks > 0, "scratch directory and week count");
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetServerTimeZone("UTC0");
    SetSessionTimeZone("JST-9");

    std::vector<Single> singles;
    std::vector<Series> series;
    MakeEvents(&singles, &series);
    std::vector<int32_t> single_ids;
    std::vector<int32_t> series_ids;
    const std::string map_path = dir.path() + "/calendar.odb";
    const std::string sqlite_path = dir.path() + "/calendar.sqlite";
    const double build_map =
        Seconds([&] { BuildMap(map_path, singles, series, &single_ids, &series_ids); });
    const double build_sqlite =
        Seconds([&] { BuildSqlite(sqlite_path, singles, series, single_ids, series_ids); });
    std::printf("%zu single events, %zu series, %d users\n", singles.size(), series.size(),
                kUsers);
    bench::Report("map", "build and commit", build_map, build_sqlite);

    double map_time = 0;
    double sqlite_time = 0;
    size_t occurrences = 0;
    for (int w = 0; w < weeks; ++w) {
      const CDate first = DateOf(3 + w * (kDays - 10) / weeks);
      DayIds ours;
      DayIds theirs;
      map_time += Seconds([&] { MapWeek(map_path, first, &ours); });
      sqlite_time += Seconds([&] { SqliteWeek(sqlite_path, first, &theirs); });
      for (int d = 0; d < 7; ++d) {
        std::sort(ours[d].begin(), ours[d].end());
        std::sort(theirs[d].begin(), theirs[d].end());
        if (ours[d] != theirs[d]) {
          std::fprintf(stderr, "week %d day %d: map %zu occurrences, SQLite %zu\n", w, d,
                       ours[d].size(), theirs[d].size());
          throw std::runtime_error("the two sides differ");
        }
        occurrences += ours[d].size();
      }
    }
    std::printf("%d weeks, %zu occurrences, the same on both sides\n", weeks, occurrences);
    bench::Report("map", "one week (7 days)", map_time / weeks, sqlite_time / weeks);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "calendar_week_bench: %s\n", error.what());
    return 1;
  } catch (int code) {
    std::fprintf(stderr, "calendar_week_bench: error %d\n", code);
    return 1;
  }
  return 0;
}
