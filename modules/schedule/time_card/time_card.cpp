#include "modules/schedule/time_card/time_card.h"

#include <strings.h>

#include <chrono>
#include <thread>
#include <vector>

#include "framework/files/database_entry.h"
#include "framework/files/database_files.h"
#include "framework/groupware/groupware_office.h"
#include "framework/module_api/module_services.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "framework/request/cgi_application.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "platform/files/file_error.h"
#include "platform/process/scope_exit.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"

namespace {

TClassFactory<CTimeCardMap> map_factory("TimeCardMap");
TClassFactory<CTimeCard> card_factory("TimeCard");

// The framework calls this at login and when a request opens a new
// working day.
const bool stamp_installed = (SetStampTimeCardOnAccess(&StampTimeCardAtAccess), true);

const char* const kStampNames[] = {"PIn", "POut", "Out", "In"};

CScriptObject* OfficeRecord() {
  COffice* root = GetRoot();
  return root ? root->GetObject("Office") : nullptr;
}

// A time is set when it is a time of day (24:00 included); anything else
// stored under a stamp's name counts as no stamp.
bool IsSet(const CValue& value) {
  return value.GetType() == CValue::kTime && value.AsTime().IsValid();
}

CTimeOfDay TimeOf(CScriptObject* record, const char* name) {
  const CValue& value = record->GetProperty(name);
  return IsSet(value) ? value.AsTime() : CTimeOfDay();
}

// The working day of a session-zone moment; false when stepping back a day
// fails.
bool ToWorkingDay(CDate& date, const CTimeOfDay& time, int32_t day_hour) {
  if (time.hour < day_hour) return date.PrevDay();
  return true;
}

// Another user's Personal database, closed on every way out unless the
// caller keeps it.
class ScratchDatabase {
 public:
  ScratchDatabase() : database_(kTimeCardGrowthUnit) {}
  ~ScratchDatabase() { database_.Close(); }
  CObjectDatabase& Get() { return database_; }

 private:
  CObjectDatabase database_;
};

// A Personal database as the user's first login would make it: the
// "Personal" root with the default header menus and, where the address
// book is part of the program, the distribution-list folders. A later
// login opens it as it finds it.
void MakePersonalRoots(CObjectDatabase& database) {
  CPersistentObject* personal = database.CreateObject("Object");
  if (!personal || !database.SetRootObject("Personal", personal)) throw kErrorDatabaseNotCreated;
  if (CPersistentObject* folders = database.CreateObject("HDistributionListFolders")) {
    if (!database.SetRootObject("DistributionList", folders)) throw kErrorDatabaseNotCreated;
  }
  CScriptObject* config = GetChildObject(personal, "Config", 0, "Object");
  CScriptObject* menus =
      GetChildObject(config, "HeaderMenus", kInterfaceObjectCollection, "List");
  for (const char* page : kDefaultHeaderMenuPages) {
    CScriptObject* entry = CreateObjectIn("Object", menus);
    if (!GetObjectCollection(menus)->AddTail(entry)) throw kErrorDatabaseNotCreated;
    entry->SetPropertyText("Type", "System");
    entry->SetPropertyText("Module", page);
  }
  if (!database.Commit(true)) throw kErrorDatabaseNotCreated;
}

// Opens another user's Personal database. Waiting for it is safe only
// while this request holds none of its own module databases: the holder,
// a request of that user, holds its own Personal first and may wait for
// them (an event write for the Calendar this request reads), and two such
// pages reading each other's cards would each hold what the other waits
// for. Holding some, the open is tried at once, and a held file makes the
// request run again with other users' databases read first.
int32_t OpenOthersPersonal(COffice& root, CObjectDatabase& database, int32_t open_mode,
                           int32_t user_id) {
  auto* office = dynamic_cast<CGroupwareOffice*>(&root);
  if (office != nullptr && office->HoldsModuleDatabases()) {
    const int32_t opened =
        root.OpenDatabaseFileAtOnce(database, "Personal", open_mode, user_id, nullptr, 1);
    if (opened != CDatabaseFiles::kHeldElsewhere) return opened;
    office->RunAgainReadingUsersFirst();
  }
  return root.OpenDatabaseFile(database, "Personal", open_mode, user_id, nullptr, 0, 1);
}

CScriptObject* CardOfPersonal(CScriptObject* personal) {
  if (!personal) throw kErrorObjectNotFound;
  CScriptObject* calendar = GetChildObject(personal, "Calendar", 0, "Object");
  return GetChildObject(calendar, "TimeCard", kInterfaceMapIndex, "TimeCardMap");
}

CTimeCardMap* AsTimeCardMap(CScriptObject* map) {
  auto* card = dynamic_cast<CTimeCardMap*>(map);
  if (!card) throw kErrorObjectNotFound;
  return card;
}

}  // namespace

// --- the map ---------------------------------------------------------------------

int32_t CTimeCardMap::Add(const CValue& key, CScriptObject* member) {
  if (AcceptsKey(key) && FindKey(key)) return 0;
  return CDateMap::Add(key, member);
}

int32_t CTimeCardMap::RemoveKey(const CValue& key) {
  if (!AcceptsKey(key)) return 0;
  return RemoveByKey(key);
}

CScriptObject* CTimeCardMap::GetRecordOfDate(const CValue& value) {
  const CDate& date = value.AsDate();
  if (!date.IsValid()) return nullptr;
  return MemberByKey(DateValue(date));
}

// --- where a card lives ------------------------------------------------------------

CScriptObject* GetTimeCardMap() {
  COffice* root = GetRoot();
  return CardOfPersonal(root ? root->GetObject("Personal") : nullptr);
}

CScriptObject* GetUserTimeCardMap(int32_t user_id, CObjectDatabase& database, int32_t open_mode) {
  COffice* root = GetRoot();
  if (!root) throw kErrorObjectNotFound;
  if (root->GetCurrentUserId() != 0 && user_id == root->GetCurrentUserId()) {
    return GetTimeCardMap();
  }
  if (!OpenOthersPersonal(*root, database, open_mode, user_id)) {
    GetCollectionMember(root->GetObject("Users"), user_id, 0);
    root->CreateDatabaseFile(database, "Personal", user_id, nullptr);
    if (database.IsOpen()) {
      const std::string path = database.GetPath();
      {
        // A half-made database would be opened as it is later; without it
        // the next request makes it anew.
        platform::ScopeExit remove([&] {
          database.Close();
          root->RemoveDatabaseFile(path, true);
        });
        MakePersonalRoots(database);
        remove.Dismiss();
      }
      database.Close();
    }
    if (!root->OpenDatabaseFile(database, "Personal", CDatabaseEntry::kWritable, user_id, nullptr,
                                0, 1)) {
      throw kErrorDatabaseNotCreated;
    }
  }
  return CardOfPersonal(database.GetRootObject("Personal"));
}

CScriptObject* GetTimeCardDay(CScriptObject* map, const CDate& date) {
  CTimeCardMap* card = AsTimeCardMap(map);
  const CValue key = DateValue(date);
  if (CScriptObject* record = card->GetRecordOfDate(key)) return record;
  CScriptObject* record = CreateObjectIn("TimeCard", map);
  card->Add(key, record);
  record = card->GetRecordOfDate(key);
  if (!record) throw kErrorObjectNotFound;
  record->SetPropertyDate("Date", date);
  return record;
}

// --- office settings -----------------------------------------------------------------

int32_t SetDateHour(const CValue& value) {
  CScriptObject* office = OfficeRecord();
  if (!office) return -1;
  // A change the request's commit leaves out must not be reported as done.
  CDatabaseEntry& entry = GetRoot()->GetOfficeEntry();
  const bool will_commit = entry.open_mode == CDatabaseEntry::kWritable &&
                           entry.database.GetMode() > CObjectDatabase::kModeReadOnly;
  if (!will_commit) throw kErrorCommitFailed;
  const int32_t hour = value.AsInt();
  office->SetPropertyInt("DateHour", hour);
  return hour;
}

int32_t IsTimeCardInUse() {
  CScriptObject* office = OfficeRecord();
  if (!office) return -1;
  const CValue& use = office->GetProperty("UseTimeCard");
  return use.IsEmpty() || use.AsInt() != 0 ? 1 : 0;
}

// --- stamps ----------------------------------------------------------------------------

namespace {
int CorrectionError(const CTimeOfDay& p_in, const CTimeOfDay& p_out, const CTimeOfDay& out,
                    const CTimeOfDay& in, int32_t day_hour);
}  // namespace

// A stamp that would make the day contradict itself (arriving after leaving,
// coming back before going out) is refused with the error the correction
// form gives for the same times, and the day is left as it was.
int32_t StampTimeCard(const CDate& date, const char* name, const CTimeOfDay& time) {
  CDate day = date;
  const int32_t day_hour = GetDateHour();
  if (time.hour < day_hour) day.PrevDay();
  CScriptObject* record = GetTimeCardDay(GetTimeCardMap(), day);
  // In the order of kStampNames: PIn, POut, Out, In.
  CTimeOfDay times[4];
  for (int32_t i = 0; i < 4; ++i) times[i] = TimeOf(record, kStampNames[i]);
  int32_t stamped = -1;
  for (int32_t i = 0; i < 4; ++i) {
    if (strcasecmp(name, kStampNames[i]) == 0) stamped = i;
  }
  if (stamped < 0) return 1;
  times[stamped] = time;
  // Leaving while out: the user came back at the same moment.
  const bool back_on_leaving = stamped == 1 && times[2].IsValid() && !times[3].IsValid();
  if (back_on_leaving) times[3] = time;
  if (const int error = CorrectionError(times[0], times[1], times[2], times[3], day_hour)) {
    throw error;
  }
  if (back_on_leaving) record->SetPropertyTime("In", time);
  record->SetPropertyTime(kStampNames[stamped], time);
  CountChange(record);
  return 1;
}

void StampTimeCardAtAccess() {
  if (IsTimeCardInUse() == 0) return;
  COffice* root = GetRoot();
  if (!root || root->GetCurrentUserId() == 0) return;
  const int32_t day_hour = GetDateHour();
  const CDateTime now = GetScheduleRequestDateTime();
  CDate today = now.date;
  if (!ToWorkingDay(today, now.time, day_hour)) return;
  CScriptObject* map = GetTimeCardMap();
  CScriptObject* record = GetTimeCardDay(map, today);
  if (IsSet(record->GetProperty("PIn"))) return;
  record->SetPropertyTime("PIn", now.time);

  // The previous working day ends at the last access, when the user left
  // without stamping.
  CScriptObject* config = root->GetObject("Personal")->GetObject("Config");
  if (!config) return;
  const CValue& stamp = config->GetProperty("LastAccessTime");
  if (stamp.GetType() != CValue::kTimeStamp) return;
  CDateTime last;
  if (!last.SetTimeStamp(stamp.AsInt())) return;
  last = ServerToSession(last.date, last.time);
  if (!last.date.IsValid() || !last.time.IsValid()) return;
  CDate last_day = last.date;
  if (!ToWorkingDay(last_day, last.time, day_hour)) return;
  if (last_day.Compare(today) >= 0) return;
  CScriptObject* previous = AsTimeCardMap(map)->GetRecordOfDate(DateValue(last_day));
  if (!previous || !IsSet(previous->GetProperty("PIn")) || IsSet(previous->GetProperty("POut"))) {
    return;
  }
  previous->SetPropertyTime("POut", last.time);
}

// --- corrections ----------------------------------------------------------------------

int CompareWorkTimes(const CTimeOfDay& a, const CTimeOfDay& b, int32_t day_hour) {
  if (a.hour < day_hour && day_hour <= b.hour) return 1;
  if (b.hour < day_hour && day_hour <= a.hour) return -1;
  return a.Compare(b);
}

namespace {

// The first order the times break, or 0.
int CorrectionError(const CTimeOfDay& p_in, const CTimeOfDay& p_out, const CTimeOfDay& out,
                    const CTimeOfDay& in, int32_t day_hour) {
  const bool has_p_in = p_in.IsValid();
  const bool has_p_out = p_out.IsValid();
  const bool has_out = out.IsValid();
  const bool has_in = in.IsValid();
  if (has_p_in && has_out && CompareWorkTimes(p_in, out, day_hour) > 0) {
    return kErrorCheckInAfterOut;
  }
  if (has_p_in && has_p_out && CompareWorkTimes(p_in, p_out, day_hour) > 0) {
    return kErrorCheckInAfterCheckOut;
  }
  if (!has_p_in && (has_p_out || has_out || has_in)) return kErrorNoCheckIn;
  if (has_out && has_in && CompareWorkTimes(out, in, day_hour) > 0) return kErrorOutAfterIn;
  if (has_in && !has_out) return kErrorInWithoutOut;
  if (has_in && has_p_out && CompareWorkTimes(in, p_out, day_hour) > 0) {
    return kErrorInAfterCheckOut;
  }
  if (has_out && has_p_out && !has_in) return kErrorOutWithoutIn;
  return 0;
}

bool IsTimeCardLocked() {
  COffice* root = GetRoot();
  CScriptObject* calendar = root ? root->GetObject("Calendar") : nullptr;
  return calendar && calendar->GetProperty("TW").AsInt() != 0;
}

}  // namespace

int32_t ModifyTimeCardDay(int32_t user_id, const CDate& date, const CTimeOfDay& p_in,
                          const CTimeOfDay& p_out, const CTimeOfDay& out, const CTimeOfDay& in,
                          const CValue& memo, int32_t admin) {
  ScratchDatabase scratch;
  CScriptObject* record =
      GetTimeCardDay(GetUserTimeCardMap(user_id, scratch.Get(), CDatabaseEntry::kWritable), date);
  // The form sends the whole day: one opened before a stamp or another
  // correction of the day would take it back.
  CheckEditStamp(record);
  record->SetPropertyCString("Memo", memo.AsText());
  // With the lock on, a user's own correction keeps only its memo; another
  // user's database is closed unwritten.
  if (admin == 0 && IsTimeCardLocked()) {
    CountChange(record);
    return 1;
  }
  if (const int error = CorrectionError(p_in, p_out, out, in, GetDateHour())) throw error;
  const CTimeOfDay* times[] = {&p_in, &p_out, &out, &in};
  for (int32_t i = 0; i < 4; ++i) {
    if (times[i]->IsValid()) {
      record->SetPropertyTime(kStampNames[i], *times[i]);
    } else {
      record->ResetProperty(kStampNames[i]);
    }
  }
  CountChange(record);
  CObjectDatabase& database = scratch.Get();
  if (database.IsOpen() && !database.Commit(true)) throw kErrorDatabaseNotCreated;
  return 1;
}

// --- what a card tells -------------------------------------------------------------------

namespace {

// The zone a user's card was stamped in: the session's for the user's own
// card, else the user's own (their zone, else the office's).
std::string CardZone(COffice& root, int32_t user_id) {
  if (root.GetCurrentUserId() != 0 && user_id == root.GetCurrentUserId()) {
    return GetSessionTimeZone().empty() ? GetServerTimeZone() : GetSessionTimeZone();
  }
  CObjectCollection* users = GetObjectCollection(root.GetObject("Users"));
  CScriptObject* user = users && users->Contains(user_id) ? users->Get(user_id) : nullptr;
  if (!user) return GetServerTimeZone();
  CCgiApplication* program = GetProgramObject();
  return program != nullptr ? program->UserZoneText(user) : ZoneTextOfUser(user, &root, "");
}

// The instant of a stamp of the working day `date` in `zone`: a time
// before the day hour lies after midnight, on the next date. -1 when the
// moment has no timestamp.
int64_t StampInstant(const CDate& date, const CTimeOfDay& time, int32_t day_hour,
                     const std::string& zone) {
  CDate day = date;
  CTimeOfDay clock = time;
  if (clock.hour < day_hour && !day.NextDay()) return -1;
  if (clock.hour == 24) {
    if (!day.NextDay()) return -1;
    clock.hour = 0;
  }
  return CDateTime(day, clock, zone).GetTimeStampInZone(zone);
}

// Seconds from `from` to `to` of one working day, as the clock on the wall
// went by: a night across a change of summer time is an hour shorter or
// longer than its clock times say. An end before the start is taken on the
// next day, as the clock arithmetic always did.
int64_t ElapsedSeconds(const CDate& date, const CTimeOfDay& from, const CTimeOfDay& to,
                       int32_t day_hour, const std::string& zone) {
  const int64_t start = StampInstant(date, from, day_hour, zone);
  const int64_t end = StampInstant(date, to, day_hour, zone);
  int64_t seconds = 0;
  if (start >= 0 && end >= 0) {
    seconds = end - start;
  } else {
    seconds = (to.hour * 3600 + to.minute * 60 + to.second) -
              (from.hour * 3600 + from.minute * 60 + from.second);
  }
  if (seconds < 0) seconds += 86400;
  return seconds;
}

}  // namespace

bool GetWorkedHours(const CDate& date, int32_t user_id, CTimeOfDay& result) {
  ScratchDatabase scratch;
  CScriptObject* map = GetUserTimeCardMap(user_id, scratch.Get(), CDatabaseEntry::kReadOnly);
  // Only the user's own request database may take a new day; another
  // user's database is open read-only.
  CScriptObject* record = scratch.Get().IsOpen()
                              ? AsTimeCardMap(map)->GetRecordOfDate(DateValue(date))
                              : GetTimeCardDay(map, date);
  if (!record) return false;
  const CTimeOfDay p_in = TimeOf(record, "PIn");
  const CTimeOfDay p_out = TimeOf(record, "POut");
  if (!p_in.IsValid() || !p_out.IsValid()) return false;
  const CTimeOfDay out = TimeOf(record, "Out");
  const CTimeOfDay in = TimeOf(record, "In");

  // The time between the instants of the stamps in the zone they were
  // made in, less the time away (In - Out).
  COffice* root = GetRoot();
  const std::string zone = root ? CardZone(*root, user_id) : GetServerTimeZone();
  const int32_t day_hour = GetDateHour();
  int64_t worked = ElapsedSeconds(date, p_in, p_out, day_hour, zone);
  if (out.IsValid() && in.IsValid()) worked -= ElapsedSeconds(date, out, in, day_hour, zone);
  if (worked < 0) worked = 0;
  result.hour = static_cast<int8_t>(worked / 3600);
  result.minute = static_cast<int8_t>(worked / 60 % 60);
  result.second = static_cast<int8_t>(worked % 60);
  result.hundredths = 0;
  return true;
}

namespace {

// The day a user's card is at now: the present in that user's zone, since
// the card was stamped on their clock, not on the viewer's.
CDate CardToday(COffice& root, int32_t user_id) {
  const CDate viewers = GetScheduleRequestDateTime().date;
  if (root.GetCurrentUserId() != 0 && user_id == root.GetCurrentUserId()) return viewers;
  CObjectCollection* users = GetObjectCollection(root.GetObject("Users"));
  CScriptObject* user = users && users->Contains(user_id) ? users->Get(user_id) : nullptr;
  if (!user) return viewers;
  CCgiApplication* program = GetProgramObject();
  const std::string zone =
      program != nullptr ? program->UserZoneText(user) : ZoneTextOfUser(user, &root, "");
  CDateTime now;
  if (zone.empty() || !now.SetTimeStampInZone(root.GetRequestTime(), zone)) return viewers;
  return now.date;
}

}  // namespace

namespace {

// The presence word of a user's Personal root.
std::string PresenceOf(COffice& root, CScriptObject* personal, int32_t user_id) {
  CScriptObject* calendar = personal->GetObject("Calendar");
  CScriptObject* map = calendar ? calendar->GetObject("TimeCard") : nullptr;
  auto* card = dynamic_cast<CTimeCardMap*>(map);
  if (!card) return "Pre";
  CScriptObject* record = card->GetRecordOfDate(DateValue(CardToday(root, user_id)));
  if (!record || !IsSet(record->GetProperty("PIn"))) return "Pre";
  if (IsSet(record->GetProperty("POut"))) return "Quit";
  if (IsSet(record->GetProperty("Out")) && !IsSet(record->GetProperty("In"))) return "Out";
  return "Come";
}

bool IsCurrentUser(COffice& root, int32_t user_id) {
  return root.GetCurrentUserId() != 0 && user_id == root.GetCurrentUserId();
}

// Another user's presence; false when `at_once` and the database is held.
// A database that cannot be opened or has no Personal root says "Pre".
bool OthersPresence(COffice& root, int32_t user_id, bool at_once, std::string& word) {
  ScratchDatabase scratch;
  CScriptObject* personal = nullptr;
  try {
    const int32_t opened =
        at_once ? root.OpenDatabaseFileAtOnce(scratch.Get(), "Personal", CDatabaseEntry::kReadOnly,
                                              user_id, nullptr, 1)
                : root.OpenDatabaseFile(scratch.Get(), "Personal", CDatabaseEntry::kReadOnly,
                                        user_id, nullptr, 0, 1);
    if (opened == CDatabaseFiles::kHeldElsewhere) return false;
    if (opened) personal = scratch.Get().GetRootObject("Personal");
  } catch (int) {
    personal = nullptr;
  } catch (const platform::FileError&) {
    personal = nullptr;
  }
  word = personal ? PresenceOf(root, personal, user_id) : "Pre";
  return true;
}

}  // namespace

std::string GetPresenceStatus(int32_t user_id) {
  COffice* root = GetRoot();
  if (!root) return std::string();
  if (IsCurrentUser(*root, user_id)) {
    CScriptObject* personal = root->GetObject("Personal");
    return personal ? PresenceOf(*root, personal, user_id) : std::string();
  }
  std::string word;
  OthersPresence(*root, user_id, false, word);
  return word;
}

bool TryPresenceStatus(int32_t user_id, std::string& word) {
  COffice* root = GetRoot();
  if (!root) {
    word.clear();
    return true;
  }
  if (IsCurrentUser(*root, user_id)) {
    word = GetPresenceStatus(user_id);
    return true;
  }
  return OthersPresence(*root, user_id, true, word);
}

void ReadPresenceOfUsers(std::map<int32_t, std::string>& words) {
  COffice* root = GetRoot();
  if (!root) return;
  CObjectCollection* users = GetObjectCollection(root->GetObject("Users"));
  if (!users) return;
  // The ids first, so that no walk of the office's list is open while
  // the databases are.
  std::vector<int32_t> waiting;
  CObjectEnumerator* walk = users->GetEnumerator();
  while (walk && walk->HasNext()) {
    CScriptObject* user = walk->Next();
    if (user && !IsCurrentUser(*root, user->GetId())) waiting.push_back(user->GetId());
  }
  // A colleague's database is held while a request of theirs runs. Waiting
  // for each in turn would add up one such request per colleague; tried
  // at once by turns, each is read in the first pause between them, so
  // the whole takes about as long as the longest.
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(CDatabaseFiles::kWaitLimitMs);
  while (!waiting.empty()) {
    std::vector<int32_t> held;
    for (const int32_t id : waiting) {
      if (!OthersPresence(*root, id, true, words[id])) held.push_back(id);
    }
    waiting.swap(held);
    if (waiting.empty()) break;
    // Past the limit a database still held counts as one that cannot be
    // opened, as after a wait that ran out.
    if (std::chrono::steady_clock::now() >= give_up) {
      for (const int32_t id : waiting) words[id] = "Pre";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int32_t SetContactMemo(int32_t user_id, const CValue& text) {
  CScriptObject* user_calendar = GetUserCalendar(user_id);
  CheckEditStamp(user_calendar);
  user_calendar->SetPropertyCString("Contact", text.AsText());
  CountChange(user_calendar);
  return 1;
}
