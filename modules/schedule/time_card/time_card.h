// The time card: per user and working day, when the user arrived ("PIn"),
// left ("POut"), went out ("Out") and came back ("In"), with a memo.
//
// A user's card is Personal "Calendar" → "TimeCard", a CTimeCardMap keyed
// by the working day. A working day changes at the office's "DateHour"
// (default 4): a moment before that hour, in the session zone, belongs to
// the day before. Arrival is stamped on the first request of a working day
// (and at login), the previous working day's departure is closed from the
// last access time, everything else by command or by a correction.
//
// Errors: 14401-14407 for a correction whose times are out of order (the
// request then stores nothing), 501 for an unknown user or a missing
// Personal root, 402 when another user's Personal database cannot be made
// or reopened.
#ifndef MODULES_SCHEDULE_TIME_CARD_TIME_CARD_H_
#define MODULES_SCHEDULE_TIME_CARD_TIME_CARD_H_

#include <cstdint>
#include <map>
#include <string>

#include "store/maps/date_map.h"
#include "store/objects/store_object.h"
#include "store/time/date.h"
#include "store/time/time_of_day.h"

class CObjectDatabase;
class CValue;

// "TimeCardMap": a date map with at most one record per date. Adding under
// a date that has one is refused; RemoveKey removes the day's record; the
// row-set place answers the record of the value's date, or null.
class CTimeCardMap : public CDateMap {
 public:
  using CDateMap::CDateMap;

  const char* GetClassName() override { return "TimeCardMap"; }
  int32_t Add(const CValue& key, CScriptObject* member) override;
  int32_t RemoveKey(const CValue& key) override;
  CScriptObject* OpenRowSet(const CValue& key) override { return GetRecordOfDate(key); }
  // The record stored under the value's date, loaded; null when none.
  CScriptObject* GetRecordOfDate(const CValue& value);
};

// "TimeCard": one day of a card ("Date", "PIn", "POut", "Out", "In",
// "Memo"); a time that is not set is absent.
class CTimeCard : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;

  const char* GetClassName() override { return "TimeCard"; }
};

// Heap growth of the databases opened for another user's card.
constexpr int32_t kTimeCardGrowthUnit = 0x80000;

// The current user's card, made when missing.
CScriptObject* GetTimeCardMap();
// A user's card. For the logged-in user's own id it is the request's
// Personal database and `database` stays closed; otherwise the user's
// Personal database is opened into `database` in `open_mode` (1 read, 2
// write), made first when the user (who must be an office user) has none.
// A request that holds databases of its own does not wait for another
// user's: when that one is held it runs again, reading other users'
// databases first (CGroupwareOffice::RunAgainReadingUsersFirst), and waits
// only where it cannot. The caller closes `database`; nothing is committed
// here.
CScriptObject* GetUserTimeCardMap(int32_t user_id, CObjectDatabase& database, int32_t open_mode);
// The day's record in the map, made (with "Date") when missing.
CScriptObject* GetTimeCardDay(CScriptObject* map, const CDate& date);

// Office "DateHour" stored; the value as an integer, -1 (nothing stored)
// without an Office record, 403 (nothing stored) when the request will not
// write "Office" (`rw=1`). The caller checks the administrator.
int32_t SetDateHour(const CValue& value);
// 1 unless Office "UseTimeCard" is 0; -1 without an Office record.
int32_t IsTimeCardInUse();

// Stamps the named time ("PIn", "POut", "Out", "In") on the current
// user's card for the working day of (date, time). "POut" after an "Out"
// without "In" also sets "In"; the day's record counts the change. 1.
int32_t StampTimeCard(const CDate& date, const char* name, const CTimeOfDay& time);
// The automatic stamps of a request: "PIn" at the first request of a
// working day, and "POut" of the previous working day from the last access.
void StampTimeCardAtAccess();

// Orders two times of one working day that changes at hour `day_hour`: a
// time before that hour lies after midnight, so after one past it.
int CompareWorkTimes(const CTimeOfDay& a, const CTimeOfDay& b, int32_t day_hour);
// A correction of a user's day; `admin` may change the times even while
// the Calendar's "TW" lock is on. The day's record counts the change; 1, or
// one of 14401-14407, or 10110 (CheckEditStamp) when the day changed after
// its form was opened.
int32_t ModifyTimeCardDay(int32_t user_id, const CDate& date, const CTimeOfDay& in_time,
                          const CTimeOfDay& out_time, const CTimeOfDay& away,
                          const CTimeOfDay& back, const CValue& memo, int32_t admin);
// The time worked on a user's day: departure minus arrival minus the time
// away. False (and `out` untouched) without both "PIn" and "POut".
bool GetWorkedHours(const CDate& date, int32_t user_id, CTimeOfDay& out);
// "Pre", "Come", "Out" or "Quit" for today's record of the user (no
// working-day shift); empty for the current user without a Personal
// database.
std::string GetPresenceStatus(int32_t user_id);
// GetPresenceStatus of another user without waiting: false (and `word`
// untouched) when another request holds that user's database.
bool TryPresenceStatus(int32_t user_id, std::string& word);
// GetPresenceStatus of every office user but the current one, by user id.
// Each database is opened read-only, read and closed before the next; one
// that another request holds is tried again, by turns with the others,
// until the wait limit. The caller, holding none of its own module
// databases, thus never holds one while it waits for another.
void ReadPresenceOfUsers(std::map<int32_t, std::string>& words);
// The user's contact memo ("Contact" of the per-user calendar record),
// counted on that record as the memo forwarding is (10110, CheckEditStamp,
// when it changed after its form was opened). 1.
int32_t SetContactMemo(int32_t user_id, const CValue& text);

#endif  // MODULES_SCHEDULE_TIME_CARD_TIME_CARD_H_
