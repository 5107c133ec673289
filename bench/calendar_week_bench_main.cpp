// The office calendar against SQLite, on the same events: a week of one
// user's days as the calendar pages open them, and the facility clash
// checks of storing an event.
//
// Data: 50 users over two years (2004-2005), committed once: two timed
// events per working day each (one in seven past midnight; the first with
// a second participant), one event of three whole days a month (banner and
// untimed in turn), and five series (two weekly, two monthly, one on
// weekdays; two of them end after a year). A quarter of the events book one
// of 20 facilities: the first event of every other working day, and one
// open-ended weekly series per user; none of them clash. Events are entered
// in the session zone JST-9 and kept in the server zone UTC0, as a request
// would.
//
// A week opens the database afresh and opens seven consecutive days of one
// user through the office calendar's filter ("SID" and "LID" the user,
// "NoPrivate" 1), walking each list and reading "Time", "Title" and
// "SetTime". SQLite gets the same events in the same run: single events
// indexed on their start date (the query bounded by the longest span),
// series indexed on their limit, participants and bookings joined by event;
// the exact day test and the pattern are done in C++ by the schedule's own
// rules.
//
// A clash check opens the database afresh and asks the calendar index
// whether a time clashes with a booking of one facility: a single booking,
// a weekly series with a limit a year ahead, an open-ended weekly series.
// SQLite answers the same questions with indexed range queries per date,
// and the table of endless patterns in C++.
//
// Both sides must yield the same occurrences on every day and the same
// answers; the program fails otherwise. Prints both times (per week, and
// for all checks of a kind) and the ratio (calendar time / SQLite time),
// and whether the build and the week are within their aims (1.5 and 1.0;
// bench/store_vs_sqlite.sh holds the build to 1.0 in the median of its
// runs); and the bytes per event of both files after the build, with
// whether the calendar takes at most twice SQLite's (its indexes and
// tables above). KEEP_CAL=DIR copies both files into DIR (`odbtool space`
// tells where the calendar's bytes go).
//
// OFFICE (a number above 0) makes the events those of a real office OFFICE
// times as large (OFFICE x 50 users, OFFICE x 20 facilities): each event
// also has the detail and memo texts, the creation stamps and, for a third
// of them, the stamps of a change, a tenth are private, a meeting has up to
// six participants, every event has its facility list, empty or not, and
// every timed single event is a member of the calendar record's event list,
// as the entry pages make them; SQLite's rows get the same columns (its
// table of single events is the list).
//
//   calendar_week_bench [WEEKS] [DIRECTORY] [OFFICE]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/repeat_type.h"
#include "modules/schedule/base/session_day.h"
#include "modules/schedule/maps/calendar_event.h"
#include "modules/schedule/maps/occurrence_times.h"
#include "modules/schedule/office_calendar/shared_calendar_map.h"
#include "store/objects/locale.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"
#include "store/values/value_list.h"

namespace {

using bench::Check;
using bench::Exec;
using bench::Seconds;

constexpr int32_t kReadWrite = 3;
constexpr int kDays = 731;
// The office's size, set once from the command line before anything runs.
int user_count = 50;
int facility_count = 20;
int first_facility = 1001;  // apart from the user ids
bool office = false;        // the events of a real office (above)
constexpr int kChecks = 20;
constexpr int kFarthestShift = 3;
constexpr int kOpenLimit = 1 << 30;
const char* const kCreatorZone = "JST-9";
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
  if (minutes < 0) return CTimeOfDay();
  return minutes == 24 * 60 ? kEndOfDay : At(minutes / 60, minutes % 60);
}

CDate FromDayNumber(int64_t number) {
  CDate date;
  date.Set(1970, 1, 1);
  date.AddDays(static_cast<int32_t>(number));
  return date;
}

int64_t Day(const CDate& date) { return DayNumberOf(date); }

// What a real office's event holds beside its title and members.
struct OfficeTexts {
  std::string detail;
  std::string memo;
  bool is_private = false;
  int creator = 0;
  bool changed = false;
};

// One single event as both sides store it (server-zone fields).
struct Single {
  CDateTime start;
  CDateTime end;
  bool banner = false;
  std::string title;
  std::vector<int> users;
  int facility = 0;  // 0: none
  OfficeTexts texts;
};

struct Series {
  CDate first;
  CDate limit;  // unset: open-ended
  CTimeOfDay start;
  CTimeOfDay end;
  int pattern = 0;
  int day = 0;
  std::string title;
  int user = 0;
  int facility = 0;
  OfficeTexts texts;
};

// The office's texts of the n-th event of a user (the same on both sides).
OfficeTexts TextsOf(int user, int n) {
  OfficeTexts texts;
  if (!office) return texts;
  char text[160];
  std::snprintf(text, sizeof text, "Room %d, project %c%d", n % 9 + 1, 'A' + n % 26, user);
  texts.detail = text;
  if (n % 2 == 0) {
    std::snprintf(text, sizeof text,
                  "Bring the figures of week %d.\r\nAgenda: status, risks, next steps.\r\n"
                  "Call %d if late.",
                  n % 52 + 1, 3000 + user);
    texts.memo = text;
  }
  texts.is_private = n % 10 == 3;
  texts.creator = user;
  texts.changed = n % 3 == 1;
  return texts;
}

// A meeting's participants: the user, the next one and, in an office, up
// to four more.
std::vector<int> MeetingUsers(int user, int n) {
  std::vector<int> users{user, user % user_count + 1};
  if (!office) return users;
  for (int i = 0; i < n % 5; ++i) users.push_back((user + 7 * (i + 1)) % user_count + 1);
  std::sort(users.begin(), users.end());
  users.erase(std::unique(users.begin(), users.end()), users.end());
  return users;
}

// The session-zone moment (date, h:m) in the server zone.
CDateTime Entered(const CDate& date, int hour, int minute) {
  return SessionToServer(date, At(hour, minute));
}

// A user's first event of a working day books a facility every other day;
// users who meet at the same hour (user % 4) have different facilities
// (user / 4), so no booking clashes with another.
void MakeEvents(std::vector<Single>* singles, std::vector<Series>* series) {
  char title[64];
  for (int user = 1; user <= user_count; ++user) {
    for (int d = 0; d < kDays; ++d) {
      const CDate date = DateOf(d);
      const int weekday = date.GetDayOfWeek();
      if (weekday >= 1 && weekday <= 5) {
        const int hour = 9 + user % 4;
        std::snprintf(title, sizeof title, "Meeting %d/%d", user, d);
        const int facility = d % 2 == 0 ? first_facility + (user / 4 + d) % facility_count : 0;
        singles->push_back({Entered(date, hour, 0), Entered(date, hour + 1, 0), false, title,
                            MeetingUsers(user, d), facility, TextsOf(user, 3 * d)});
        CDate next = date;
        next.NextDay();
        std::snprintf(title, sizeof title, "Work <%d> %d", user, d);
        if ((user + d) % 7 == 0) {
          singles->push_back({Entered(date, 22, 0), Entered(next, 1, 30), false, title, {user}, 0,
                              TextsOf(user, 3 * d + 1)});
        } else {
          singles->push_back({Entered(date, 14, 0), Entered(date, 15, 30), false, title, {user}, 0,
                              TextsOf(user, 3 * d + 1)});
        }
      }
      if (date.day == user % 20 + 1) {
        CDate last = date;
        last.AddDays(2);
        std::snprintf(title, sizeof title, "Trip %d", user);
        singles->push_back({CDateTime(date, CTimeOfDay()), CDateTime(last, CTimeOfDay()),
                            date.month % 2 == 0, title, {user}, 0, TextsOf(user, 3 * d + 2)});
      }
    }
    // The open-ended weekly series at 13:00 books a facility: users on the
    // same weekday ((user + 2) % 5) differ in user / 5.
    struct Rule {
      int pattern, day, hour, minute, length;
      bool limited;
      int facility;
    } rules[] = {
        {kRepeatWeek, user % 5 + 1, 10, 0, 30, true, 0},
        {kRepeatMonth, user % 28 + 1, 16, 0, 60, false, 0},
        {kRepeatWeekday, 0, 8, 30, 15, true, 0},
        {kRepeatWeek, (user + 2) % 5 + 1, 13, 0, 60, false, first_facility + user / 5},
        {kRepeatMonth, 0, 18, 0, 60, false, 0},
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
      entry.user = user;
      entry.facility = rule.facility;
      entry.texts = TextsOf(user, rule.pattern);
      series->push_back(entry);
    }
  }
}

// A value collection the calendar can be given as its "Facilities".
class IdCollection : public CScriptObject, public CValueList {
 public:
  IdCollection(std::initializer_list<int> ids) {
    for (int id : ids) Add(CValue(id));
  }
  void* GetInterface(int32_t kind) override {
    if (kind == kInterfaceValueCollection) return static_cast<CValueCollection*>(this);
    return CScriptObject::GetInterface(kind);
  }
};

void AddItems(CObjectDatabase& database, CPersistentObject* event, const char* name,
              const std::vector<int>& ids) {
  CPersistentObject* items = database.CreateObject("Items");
  event->SetObject(name, items);
  for (int id : ids) GetValueCollection(items)->Add(CValue(id));
}

constexpr int32_t kCreated = 1080000000;  // the stamps' seconds (2004)

std::string UserName(int user) { return "User " + std::to_string(user); }

// The stamps of an entry and of a change, as the office's requests set them.
void StampOffice(CCalendarEvent& event, const OfficeTexts& texts) {
  event.SetPropertyTimeStamp("CTime", kCreated + texts.creator * 97);
  event.SetPropertyInt("UID", texts.creator);
  event.SetPropertyText("Creator", UserName(texts.creator).c_str());
  if (!texts.changed) return;
  const int modifier = texts.creator % user_count + 1;
  event.SetPropertyTimeStamp("MTime", kCreated + texts.creator * 101);
  event.SetPropertyInt("MID", modifier);
  event.SetPropertyText("Modifier", UserName(modifier).c_str());
  event.SetPropertyInt("EditCount", 1);
  event.SetPropertyTimeStamp("EditedAt", kCreated + texts.creator * 101);
  event.SetPropertyText("EditedBy", UserName(modifier).c_str());
}

// A new event record; the calendar stores it. Its facilities become the
// calendar's, as the event code sets them before it stores an event.
CCalendarEvent* NewRecord(CObjectDatabase& database, CSharedCalendarMap& calendar,
                          const std::string& title, const std::vector<int>& users, bool banner,
                          int facility, const OfficeTexts& texts) {
  auto* event = static_cast<CCalendarEvent*>(database.CreateObject("CalendarEvent"));
  event->SetPropertyText("CreatorLocalZone", kCreatorZone);
  event->SetPropertyText("Event", title.c_str());
  if (office) {
    event->SetPropertyText("Detail", texts.detail.c_str());
    if (!texts.memo.empty()) event->SetPropertyText("Memo", texts.memo.c_str());
    if (texts.is_private) event->SetPropertyInt("Private", 1);
  }
  if (banner) event->SetPropertyInt("Banner", 1);
  AddItems(database, event, "Users", users);
  if (office) {
    AddItems(database, event, "Facilities", facility != 0 ? std::vector<int>{facility}
                                                          : std::vector<int>{});
    StampOffice(*event, texts);
  }
  if (facility != 0) {
    if (!office) AddItems(database, event, "Facilities", {facility});
    IdCollection facilities{facility};
    calendar.SetObject("Facilities", &facilities);
  }
  event->Insert();
  return event;
}

// The map's ids are the records' ids; SQLite keeps the same ids.
void BuildMap(const std::string& path, const std::vector<Single>& singles,
              const std::vector<Series>& series, std::vector<int32_t>* single_ids,
              std::vector<int32_t>* series_ids) {
  CObjectDatabase database;
  Check(database.Create(path, kReadWrite), "create");
  auto* calendar = dynamic_cast<CSharedCalendarMap*>(database.CreateObject("SharedCalendarMap"));
  Check(calendar && database.SetRootObject("Calendar", calendar), "calendar");
  // The entry's list of single events, a set the calendar record owns
  // (each member links back to the record as "Calendar").
  CObjectCollection* event_list = nullptr;
  if (office) {
    CStoreObject* root = database.GetRoot();
    CPersistentObject* set = database.CreateObject("RelationSet");
    Check(set && root->AddRelation("EventList", set, "Calendar", 2), "event list");
    event_list = GetObjectCollection(root->GetRelation("EventList"));
    Check(event_list != nullptr, "event list");
  }
  for (const Single& s : singles) {
    CCalendarEvent* event =
        NewRecord(database, *calendar, s.title, s.users, s.banner, s.facility, s.texts);
    Check(calendar->InsertSpot(s.start, s.end, event) != nullptr, "insert");
    if (event_list && !s.banner) Check(event_list->Add(event) != 0, "event list member");
    single_ids->push_back(event->GetId());
  }
  for (const Series& s : series) {
    CCalendarEvent* event =
        NewRecord(database, *calendar, s.title, {s.user}, false, s.facility, s.texts);
    Check(calendar->InsertRegular(s.first, s.limit, s.start, s.end, s.pattern, s.day, event) !=
              nullptr,
          "insert series");
    series_ids->push_back(event->GetId());
  }
  Check(database.Commit(true), "commit");
}

// The office's columns of both event tables, after the short events' own.
const char* const kOfficeColumns =
    ", creator_zone TEXT, detail TEXT, memo TEXT, private INTEGER, ctime INTEGER, uid INTEGER, "
    "creator TEXT, mtime INTEGER, mid INTEGER, modifier TEXT, edit_count INTEGER, "
    "edited_at INTEGER, edited_by TEXT";
constexpr int kOfficeColumnCount = 13;

std::string OfficeTable(const std::string& head) {
  return head + (office ? kOfficeColumns : "") + ")";
}

std::string OfficeInsert(const char* table, int columns) {
  std::string sql = std::string("INSERT INTO ") + table + " VALUES(?";
  if (office) columns += kOfficeColumnCount;
  for (int i = 1; i < columns; ++i) sql += ",?";
  return sql + ")";
}

// The office's values from column `at` on: absent ones are NULL, as the
// record has no property for them.
void BindOffice(sqlite3_stmt* insert, int at, const OfficeTexts& texts) {
  if (!office) return;
  auto text = [insert](int column, const std::string& value) {
    if (value.empty()) return;
    sqlite3_bind_text(insert, column, value.c_str(), -1, SQLITE_TRANSIENT);
  };
  for (int i = 0; i < kOfficeColumnCount; ++i) sqlite3_bind_null(insert, at + i);
  text(at, kCreatorZone);
  text(at + 1, texts.detail);
  text(at + 2, texts.memo);
  if (texts.is_private) sqlite3_bind_int(insert, at + 3, 1);
  sqlite3_bind_int(insert, at + 4, kCreated + texts.creator * 97);
  sqlite3_bind_int(insert, at + 5, texts.creator);
  text(at + 6, UserName(texts.creator));
  if (!texts.changed) return;
  const int modifier = texts.creator % user_count + 1;
  sqlite3_bind_int(insert, at + 7, kCreated + texts.creator * 101);
  sqlite3_bind_int(insert, at + 8, modifier);
  text(at + 9, UserName(modifier));
  sqlite3_bind_int(insert, at + 10, 1);
  sqlite3_bind_int(insert, at + 11, kCreated + texts.creator * 101);
  text(at + 12, UserName(modifier));
}

void BuildSqlite(const std::string& path, const std::vector<Single>& singles,
                 const std::vector<Series>& series, const std::vector<int32_t>& single_ids,
                 const std::vector<int32_t>& series_ids) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite open");
  Exec(db, OfficeTable("CREATE TABLE spots(id INTEGER PRIMARY KEY, start_day INTEGER, "
                       "start_min INTEGER, end_day INTEGER, end_min INTEGER, banner INTEGER, "
                       "title TEXT")
               .c_str());
  Exec(db, "CREATE INDEX spots_start ON spots(start_day)");
  Exec(db, "CREATE INDEX spots_end ON spots(end_day)");
  Exec(db, OfficeTable("CREATE TABLE series(id INTEGER PRIMARY KEY, first_day INTEGER, "
                       "limit_day INTEGER, start_min INTEGER, end_min INTEGER, pattern INTEGER, "
                       "day INTEGER, zone TEXT, title TEXT")
               .c_str());
  Exec(db, "CREATE INDEX series_limit ON series(limit_day)");
  Exec(db,
       "CREATE TABLE participants(event INTEGER, user INTEGER, PRIMARY KEY(event, user)) "
       "WITHOUT ROWID");
  Exec(db,
       "CREATE TABLE bookings(event INTEGER, facility INTEGER, PRIMARY KEY(event, facility)) "
       "WITHOUT ROWID");
  Exec(db, "CREATE TABLE meta(longest INTEGER)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* participant = nullptr;
  sqlite3_stmt* booking = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO participants VALUES(?,?)", -1, &participant,
                           nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "INSERT INTO bookings VALUES(?,?)", -1, &booking, nullptr) ==
                SQLITE_OK,
        "prepare");
  auto add_pair = [](sqlite3_stmt* statement, int event, int other) {
    sqlite3_bind_int(statement, 1, event);
    sqlite3_bind_int(statement, 2, other);
    Check(sqlite3_step(statement) == SQLITE_DONE, "insert pair");
    sqlite3_reset(statement);
  };
  Check(sqlite3_prepare_v2(db, OfficeInsert("spots", 7).c_str(), -1, &insert, nullptr) ==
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
    BindOffice(insert, 8, s.texts);
    Check(sqlite3_step(insert) == SQLITE_DONE, "insert");
    sqlite3_reset(insert);
    for (int user : s.users) add_pair(participant, single_ids[i], user);
    if (s.facility != 0) add_pair(booking, single_ids[i], s.facility);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_prepare_v2(db, OfficeInsert("series", 9).c_str(), -1, &insert, nullptr) ==
            SQLITE_OK,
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
    sqlite3_bind_text(insert, 8, kCreatorZone, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 9, s.title.c_str(), -1, SQLITE_TRANSIENT);
    BindOffice(insert, 10, s.texts);
    Check(sqlite3_step(insert) == SQLITE_DONE, "insert series");
    sqlite3_reset(insert);
    add_pair(participant, series_ids[i], s.user);
    if (s.facility != 0) add_pair(booking, series_ids[i], s.facility);
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(participant);
  sqlite3_finalize(booking);
  const std::string meta = "INSERT INTO meta VALUES(" + std::to_string(longest) + ")";
  Exec(db, meta.c_str());
  Exec(db, "COMMIT");
  Exec(db, "ANALYZE");
  sqlite3_close(db);
}

using DayIds = std::vector<std::vector<int32_t>>;

// --- a week of one user -------------------------------------------------------------

CSharedCalendarMap* OpenCalendar(CObjectDatabase& database, const std::string& path) {
  Check(database.Open(path, CObjectDatabase::kModeReadOnly), "open");
  auto* calendar = dynamic_cast<CSharedCalendarMap*>(database.GetRootObject("Calendar"));
  Check(calendar != nullptr, "calendar");
  return calendar;
}

void MapWeek(const std::string& path, const CDate& first, int user, DayIds* days) {
  CObjectDatabase database;
  CSharedCalendarMap* calendar = OpenCalendar(database, path);
  calendar->SetProperty("SID", CValue(user));
  calendar->SetProperty("LID", CValue(user));
  calendar->SetProperty("NoPrivate", CValue(1));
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
// Dates without a time are the same for every viewer; a timed end on the
// viewer's midnight counts for the day before; a start without an end time
// covers as many days after it as its stored dates.
bool SingleCovers(const CDate& start, int start_min, const CDate& end, int end_min, bool banner,
                  const CDate& day) {
  if (banner || start_min < 0) return start.Compare(day) <= 0 && day.Compare(end) <= 0;
  const CDate first = SessionStartDate(start, FromMinutes(start_min));
  CDate last = first;
  if (end_min < 0) {
    for (int64_t i = Day(start); i < Day(end); ++i) last.NextDay();
  } else {
    CDateTime moment(end, FromMinutes(end_min));
    if (!SessionZoneIsServerZone()) {
      moment = ServerToSession(moment.date, moment.time);
    } else if (moment.time.hour == 24 && moment.date.NextDay()) {
      moment.time = CTimeOfDay::Midnight();
    }
    last = moment.date;
    const CTimeOfDay& t = moment.time;
    if (t.hour == 0 && t.minute == 0 && t.second == 0 && last.Compare(first) > 0) last.PrevDay();
  }
  return first.Compare(day) <= 0 && day.Compare(last) <= 0;
}

CRegularEntry SeriesEntry(sqlite3_stmt* row, int column) {
  CRegularEntry entry;
  entry.first = FromDayNumber(sqlite3_column_int64(row, column));
  const int64_t limit = sqlite3_column_int64(row, column + 1);
  if (limit != kOpenLimit) entry.limit = FromDayNumber(limit);
  entry.start.time = FromMinutes(sqlite3_column_int(row, column + 2));
  entry.end.time = FromMinutes(sqlite3_column_int(row, column + 3));
  entry.pattern = sqlite3_column_int(row, column + 4);
  entry.day = sqlite3_column_int(row, column + 5);
  return entry;
}

// The series' span and pattern on the session day, as the map tests them
// (no exception dates in this data).
bool SeriesOccurs(CRegularEntry& entry, const std::string& zone, const CDate& day) {
  CDateTime from;
  CDateTime to;
  SessionDayInServerZone(day, &from, &to);
  if (to.CompareFields(CDateTime(entry.first, entry.start.time)) < 0) return false;
  COccurrenceTimes times;
  times.Compute(entry, zone);
  const CDate pattern_date = times.PatternDate(day);
  // The last occurrence is the one of the creator's date of the limit (a
  // one-day overnight series also reaches the next day).
  if (entry.HasLimit()) {
    CDate last = times.CreatorDateOf(entry.limit);
    if (entry.end.time.Compare(entry.start.time) < 0 && entry.limit.Compare(entry.first) == 0) {
      last.NextDay();
    }
    if (pattern_date.Compare(last) > 0) return false;
  }
  return entry.OccursOn(pattern_date, times.GetCreatorStart().date);
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK, sql);
  return statement;
}

int64_t Longest(sqlite3* db) {
  sqlite3_stmt* meta = Prepare(db, "SELECT longest FROM meta");
  Check(sqlite3_step(meta) == SQLITE_ROW, "meta");
  const int64_t longest = sqlite3_column_int64(meta, 0);
  sqlite3_finalize(meta);
  return longest;
}

void SqliteWeek(const std::string& path, const CDate& first, int user, DayIds* days) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK, "open");
  const int64_t longest = Longest(db);
  sqlite3_stmt* spots = Prepare(
      db,
      "SELECT s.id, s.start_day, s.start_min, s.end_day, s.end_min, s.banner, s.title "
      "FROM spots s JOIN participants p ON p.event = s.id AND p.user = ?4 "
      "WHERE s.start_day BETWEEN ?1 AND ?2 AND s.end_day >= ?3 "
      "ORDER BY s.start_day, s.start_min, s.end_day, s.end_min");
  sqlite3_stmt* series = Prepare(
      db,
      "SELECT s.id, s.first_day, s.limit_day, s.start_min, s.end_min, s.pattern, s.day, "
      "s.zone, s.title FROM series s JOIN participants p ON p.event = s.id AND p.user = ?3 "
      "WHERE s.limit_day >= ?1 AND s.first_day <= ?2");
  CDate date = first;
  for (int d = 0; d < 7; ++d, date.NextDay()) {
    const int64_t day = Day(date);
    std::vector<int32_t> ids;
    size_t text = 0;
    sqlite3_bind_int64(spots, 1, day - longest - kFarthestShift);
    sqlite3_bind_int64(spots, 2, day + kFarthestShift);
    sqlite3_bind_int64(spots, 3, day - kFarthestShift);
    sqlite3_bind_int(spots, 4, user);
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
    sqlite3_bind_int(series, 3, user);
    while (sqlite3_step(series) == SQLITE_ROW) {
      CRegularEntry entry = SeriesEntry(series, 1);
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

// --- clash checks --------------------------------------------------------------------

enum CheckKind { kSingleBooking, kLimitedWeekly, kOpenWeekly };

// A time asked about, in the server zone: one date (a single booking) or a
// weekly series from `first` (to `limit`, or open-ended).
struct ClashQuestion {
  CheckKind kind;
  CDate first;
  CDate limit;
  CTimeOfDay start;
  CTimeOfDay end;
  int weekday = 0;
  int facility = 0;
};

// Every other question asks at an hour when bookings are made, the others
// in the evening, when nothing is booked and every date must be looked at.
std::vector<ClashQuestion> MakeQuestions(CheckKind kind) {
  std::vector<ClashQuestion> questions;
  for (int i = 0; i < kChecks; ++i) {
    ClashQuestion q;
    q.kind = kind;
    const CDate date = DateOf(20 + 31 * i);
    const int hour = i % 2 == 0 ? (kind == kOpenWeekly ? 13 : 9 + i % 4) : 19;
    const CDateTime start = Entered(date, hour, 15);
    const CDateTime end = Entered(date, hour + 1, 0);
    q.first = start.date;
    q.start = start.time;
    q.end = end.time;
    if (kind == kLimitedWeekly) {
      q.limit = q.first;
      q.limit.AddDays(365);
    }
    q.weekday = 1 + i % 5;
    q.facility = first_facility + (i * 7) % facility_count;
    questions.push_back(q);
  }
  return questions;
}

void MapClashes(const std::string& path, const std::vector<ClashQuestion>& questions,
                std::vector<int>* answers) {
  for (const ClashQuestion& q : questions) {
    CObjectDatabase database;
    CSharedCalendarMap* calendar = OpenCalendar(database, path);
    IdCollection facilities{q.facility};
    calendar->SetObject("Facilities", &facilities);
    CValueList keys;
    CValue value;
    if (q.kind == kSingleBooking) {
      value.SetDateTime(CDateTime(q.first, q.start));
      keys.Add(value);
      value.SetDateTime(CDateTime(q.first, q.end));
      keys.Add(value);
    } else {
      value.SetDate(q.first);
      keys.Add(value);
      value.Clear();
      if (q.limit.IsValid()) value.SetDate(q.limit);
      keys.Add(value);
      value.SetTime(q.start);
      keys.Add(value);
      value.SetTime(q.end);
      keys.Add(value);
      value.SetText("week");
      keys.Add(value);
      keys.Add(CValue(q.weekday));
      keys.Add(CValue(0));
    }
    answers->push_back(GetCalendarIndex(calendar)->CheckConflict(keys));
  }
}

// SQLite's side of the questions, on one open database.
class SqliteClashes {
 public:
  explicit SqliteClashes(const std::string& path) {
    Check(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
          "open");
    longest_ = Longest(db_);
    spots_ = Prepare(db_,
                     "SELECT s.start_day, s.start_min, s.end_day, s.end_min FROM spots s "
                     "JOIN bookings b ON b.event = s.id AND b.facility = ?4 "
                     "WHERE s.start_day BETWEEN ?1 AND ?2 AND s.end_day >= ?3");
    series_ = Prepare(db_,
                      "SELECT s.first_day, s.limit_day, s.start_min, s.end_min, s.pattern, s.day, "
                      "s.zone FROM series s JOIN bookings b ON b.event = s.id AND b.facility = ?3 "
                      "WHERE s.limit_day >= ?1 AND s.first_day <= ?2");
    open_series_ = Prepare(db_,
                           "SELECT s.first_day, s.limit_day, s.start_min, s.end_min, s.pattern, "
                           "s.day FROM series s JOIN bookings b ON b.event = s.id "
                           "AND b.facility = ?2 WHERE s.limit_day = ?1");
    latest_limit_ = Prepare(db_, "SELECT max(limit_day) FROM series WHERE limit_day < ?1");
    latest_end_ = Prepare(db_, "SELECT max(end_day) FROM spots");
  }
  ~SqliteClashes() {
    for (sqlite3_stmt* statement : {spots_, series_, open_series_, latest_limit_, latest_end_}) {
      sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
  }

  int Answer(const ClashQuestion& q) {
    if (q.kind == kSingleBooking) return OnDate(q.first, q.start, q.end, q.facility, false);
    CRegularEntry fresh;
    fresh.first = q.first;
    fresh.limit = q.limit;
    fresh.start.time = q.start;
    fresh.end.time = q.end;
    fresh.pattern = kRepeatWeek;
    fresh.day = q.weekday;
    COccurrenceTimes times;
    times.Compute(fresh, GetSessionTimeZone());
    auto dates_up_to = [&](const CDate& last, bool limited_only) {
      for (CDate date = q.first; date.Compare(last) <= 0; date.NextDay()) {
        if (!fresh.OccursOn(times.CreatorDateOf(date), times.GetCreatorStart().date)) continue;
        if (OnDate(date, q.start, q.end, q.facility, limited_only)) return 1;
      }
      return 0;
    };
    if (q.limit.IsValid()) return dates_up_to(q.limit, false);
    // Open-ended series of the facility by their rules, then the dates up to
    // the latest end of anything limited.
    sqlite3_bind_int64(open_series_, 1, kOpenLimit);
    sqlite3_bind_int(open_series_, 2, q.facility);
    int clash = 0;
    while (!clash && sqlite3_step(open_series_) == SQLITE_ROW) {
      const CRegularEntry stored = SeriesEntry(open_series_, 0);
      clash = TimedRule(stored) && stored.end.time.Compare(q.start) > 0 &&
              stored.start.time.Compare(q.end) < 0 &&
              CSharedCalendarMap::EndlessPatternsMeet(stored.pattern, stored.day, kRepeatWeek,
                                                      q.weekday);
    }
    sqlite3_reset(open_series_);
    if (clash) return 1;
    int64_t horizon = -1;
    sqlite3_bind_int64(latest_limit_, 1, kOpenLimit);
    if (sqlite3_step(latest_limit_) == SQLITE_ROW &&
        sqlite3_column_type(latest_limit_, 0) != SQLITE_NULL) {
      const int64_t limit = sqlite3_column_int64(latest_limit_, 0);
      if (limit >= Day(q.first)) horizon = limit;
    }
    sqlite3_reset(latest_limit_);
    if (sqlite3_step(latest_end_) == SQLITE_ROW) {
      horizon = std::max<int64_t>(horizon, sqlite3_column_int64(latest_end_, 0));
    }
    sqlite3_reset(latest_end_);
    return horizon < 0 ? 0 : dates_up_to(FromDayNumber(horizon), true);
  }

 private:
  static bool TimedRule(const CRegularEntry& series) {
    return series.start.time.IsValid() && series.end.time.IsValid() &&
           series.start.time.Compare(series.end.time) < 0;
  }

  // A booking of the facility overlapping (date, start) to (date, end): a
  // single event, or an occurrence of a series starting on the date.
  int OnDate(const CDate& date, const CTimeOfDay& start, const CTimeOfDay& end, int facility,
             bool limited_only) {
    const CDateTime from(date, start);
    const CDateTime to(date, end);
    const int64_t day = Day(date);
    sqlite3_bind_int64(spots_, 1, day - longest_);
    sqlite3_bind_int64(spots_, 2, day);
    sqlite3_bind_int64(spots_, 3, day);
    sqlite3_bind_int(spots_, 4, facility);
    int clash = 0;
    while (!clash && sqlite3_step(spots_) == SQLITE_ROW) {
      const int start_min = sqlite3_column_int(spots_, 1);
      const int end_min = sqlite3_column_int(spots_, 3);
      if (start_min < 0 || end_min < 0) continue;
      const CDateTime b_start(FromDayNumber(sqlite3_column_int64(spots_, 0)), FromMinutes(start_min));
      const CDateTime b_end(FromDayNumber(sqlite3_column_int64(spots_, 2)), FromMinutes(end_min));
      clash = b_start.CompareFields(b_end) < 0 && b_start.CompareFields(to) < 0 &&
              from.CompareFields(b_end) < 0;
    }
    sqlite3_reset(spots_);
    if (clash) return 1;
    sqlite3_bind_int64(series_, 1, day);
    sqlite3_bind_int64(series_, 2, day);
    sqlite3_bind_int(series_, 3, facility);
    while (!clash && sqlite3_step(series_) == SQLITE_ROW) {
      CRegularEntry stored = SeriesEntry(series_, 0);
      if (limited_only && !stored.HasLimit()) continue;
      if (!TimedRule(stored) || end.Compare(stored.start.time) <= 0 ||
          start.Compare(stored.end.time) >= 0) {
        continue;
      }
      COccurrenceTimes times;
      times.Compute(stored, reinterpret_cast<const char*>(sqlite3_column_text(series_, 6)));
      clash = stored.OccursOn(times.CreatorDateOf(date), times.GetCreatorStart().date);
    }
    sqlite3_reset(series_);
    return clash;
  }

  sqlite3* db_ = nullptr;
  int64_t longest_ = 0;
  sqlite3_stmt* spots_ = nullptr;
  sqlite3_stmt* series_ = nullptr;
  sqlite3_stmt* open_series_ = nullptr;
  sqlite3_stmt* latest_limit_ = nullptr;
  sqlite3_stmt* latest_end_ = nullptr;
};

void SqliteClashAnswers(const std::string& path, const std::vector<ClashQuestion>& questions,
                        std::vector<int>* answers) {
  for (const ClashQuestion& q : questions) {
    SqliteClashes sqlite(path);
    answers->push_back(sqlite.Answer(q));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int weeks = argc > 1 ? std::atoi(argv[1]) : 20;
  bench::ScratchDirectory dir(argc > 2 ? argv[2] : "", "calendar_week_bench");
  const int office_scale = argc > 3 ? std::atoi(argv[3]) : 0;
  try {
    Check(dir.ok() && weeks > 0 && office_scale >= 0 && office_scale <= 1000,
          "scratch directory, week count and office size");
    if (office_scale > 0) {
      office = true;
      user_count *= office_scale;
      facility_count *= office_scale;
      first_facility = std::max(first_facility, user_count + 1);
    }
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetServerTimeZone("UTC0");
    SetSessionTimeZone(kCreatorZone);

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
    std::printf("%zu single events, %zu series, %d users%s\n", singles.size(), series.size(),
                user_count, office ? ", a real office's events" : "");
    bench::Report("map", "build and commit", build_map, build_sqlite);
    {
      const double events = static_cast<double>(singles.size() + series.size());
      const long long map_bytes = bench::FileSize(map_path);
      const long long sqlite_bytes = bench::FileSize(sqlite_path);
      std::printf("bytes per event: map %.0f, SQLite %.0f, ratio %.2f\n", map_bytes / events,
                  sqlite_bytes / events, static_cast<double>(map_bytes) / sqlite_bytes);
      std::printf("aim at most 2 x SQLite's bytes: %s (%.2f)\n",
                  map_bytes <= 2 * sqlite_bytes ? "met" : "not met",
                  static_cast<double>(map_bytes) / sqlite_bytes);
      if (const char* keep = std::getenv("KEEP_CAL")) {
        for (const std::string& path : {map_path, sqlite_path}) {
          const std::filesystem::path from(path);
          std::filesystem::copy_file(from, std::filesystem::path(keep) / from.filename(),
                                     std::filesystem::copy_options::overwrite_existing);
        }
      }
    }

    double map_time = 0;
    double sqlite_time = 0;
    size_t occurrences = 0;
    for (int w = 0; w < weeks; ++w) {
      const CDate first = DateOf(3 + w * (kDays - 10) / weeks);
      const int user = w % user_count + 1;
      DayIds ours;
      DayIds theirs;
      map_time += Seconds([&] { MapWeek(map_path, first, user, &ours); });
      sqlite_time += Seconds([&] { SqliteWeek(sqlite_path, first, user, &theirs); });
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
    std::printf("%d weeks of one user, %zu occurrences, the same on both sides\n", weeks,
                occurrences);
    bench::Report("map", "one user's week (7 days)", map_time / weeks, sqlite_time / weeks);
    bench::ReportAim("build and commit", build_map, build_sqlite, 1.5);
    bench::ReportAim("a week", map_time, sqlite_time, 1.0);

    const struct {
      CheckKind kind;
      const char* what;
    } kinds[] = {{kSingleBooking, "20 checks: single booking"},
                 {kLimitedWeekly, "20 checks: weekly, a year"},
                 {kOpenWeekly, "20 checks: weekly, open-ended"}};
    for (const auto& kind : kinds) {
      const std::vector<ClashQuestion> questions = MakeQuestions(kind.kind);
      std::vector<int> ours;
      std::vector<int> theirs;
      const double map_checks = Seconds([&] { MapClashes(map_path, questions, &ours); });
      const double sqlite_checks =
          Seconds([&] { SqliteClashAnswers(sqlite_path, questions, &theirs); });
      if (ours != theirs) {
        for (size_t i = 0; i < ours.size(); ++i) {
          if (ours[i] != theirs[i]) {
            std::fprintf(stderr, "%s %zu: map %d, SQLite %d\n", kind.what, i, ours[i], theirs[i]);
          }
        }
        throw std::runtime_error("the two sides answer differently");
      }
      const long clashes = std::count(ours.begin(), ours.end(), 1);
      std::printf("%d clash checks, %ld clashes, the same on both sides\n", kChecks, clashes);
      bench::Report("map", kind.what, map_checks, sqlite_checks);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "calendar_week_bench: %s\n", error.what());
    return 1;
  } catch (int code) {
    std::fprintf(stderr, "calendar_week_bench: error %d\n", code);
    return 1;
  }
  return 0;
}
