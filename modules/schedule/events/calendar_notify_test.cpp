// Calendar notifications over events of the office calendar in a request:
// who gets which notice, the date tests, refilled and recycled notices, the
// purge of past notices, "FirstDate" and the read stamps.
#include "modules/schedule/events/calendar_notify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_event.h"
#include "modules/schedule/maps/calendar_index.h"
#include "modules/schedule/maps/calendar_test_support.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/records/record.h"
#include "store/records/store_access.h"

namespace {

// Key list of a single event: start and end as date-times, all in 2030. The tests hand the same
// keys to Store and to the notifier, because the notifier has to find the event again under the
// keys it was inserted with.
Keys Spot(int month, int day, int h1, int h2) {
  Keys keys;
  keys.DateTime(2030, month, day, h1, 0).DateTime(2030, month, day, h2, 0);
  return keys;
}

// A banner over whole days (its entry runs from 0:00 to 24:00).
Keys Banner(int day, int end_day) {
  Keys keys;
  keys.DateTime(2030, 5, day, 0, 0).DateTime(2030, 5, end_day, 24, 0);
  return keys;
}

// A series from the first date to the limit (0: none) at 10:00-11:00.
Keys Series(int month, int day, int limit_month, int limit_day, const char* pattern,
            int pattern_day) {
  // Builds the seven values a series is keyed by, in fixed positions: first date, limit, start
  // time, end time, pattern, pattern day and a closing 0.
  Keys keys;
  keys.Date(2030, month, day);
  if (limit_month > 0) {
    keys.Date(2030, limit_month, limit_day);
  } else {
    // A missing limit still takes its place as a null. Leaving it out would shift the times and
    // the pattern one position forward.
    keys.Null();
  }
  keys.Time(10, 0).Time(11, 0).Text(pattern).Int(pattern_day).Int(0);
  return keys;
}

// The three properties that tell a test's notices apart. With the defaulted comparison a whole
// list can be checked at once, and since vectors compare element by element, the order of arrival
// is checked too.
struct Notice {
  std::string type;
  int32_t event_id;
  std::string user;
  bool operator==(const Notice&) const = default;
};

// Lets a failed comparison print a notice in readable form, for example Entry/12/Ann.
std::ostream& operator<<(std::ostream& out, const Notice& notice) {
  return out << notice.type << "/" << notice.event_id << "/" << notice.user;
}

// Fixture in which 6 May 2030 is "today" unless a test starts another request. Ann is usually the
// acting user and Bob, Cai and Dan receive; where Bob has to act, the test calls NewRequest and
// LogIn itself.
class CalendarNotifyTest : public CalendarRequestTest {
 protected:
  void SetUp() override {
    CalendarRequestTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before users are added.
    if (HasFatalFailure()) return;
    cai_ = AddOfficeUser("cai", "Cai");
    dan_ = AddOfficeUser("dan", "Dan");
    NewRequest(2030, 5, 6);
  }

  // Starts a new request and logs Ann in for it. Notices stored by earlier requests of the same
  // test remain, which lets a test change the actor or the day halfway.
  void Request(int day = 6) {
    NewRequest(2030, 5, day);
    LogIn(ann_);
  }

  CScriptObject* Calendar() { return GetSharedCalendar(); }

  // A new event of the participants, entered by Ann, stored under the keys.
  int32_t Store(const Keys& keys, const std::vector<int32_t>& users, bool banner = false) {
    // The record is created in the calendar's own database. The notifiers look events up through
    // the calendar, so creating it is not enough: it must also be inserted into the index below.
    auto* event = dynamic_cast<CCalendarEvent*>(
        static_cast<CPersistentObject*>(Calendar()->GetInterface(kInterfaceStoredObject))
            ->GetDatabase()
            ->CreateObject("CalendarEvent"));
    EXPECT_NE(event, nullptr);
    event->SetPropertyText("Event", "Meeting");
    // Creator and Modifier differ so that a notice's "User" shows where it came from. An entry
    // made while Bob is logged in still names Ann, the creator, and a change made by Ann names
    // Bob, the modifier.
    event->SetPropertyText("Creator", "Ann");
    event->SetPropertyText("Modifier", "Bob");
    if (banner) event->SetPropertyInt("Banner", 1);
    SetUsers(event, users);
    EXPECT_EQ(GetCalendarIndex(Calendar())->InsertByKey(keys, event), 1);
    return event->GetId();
  }
  // Replaces the participants with a fresh collection, so whoever is not in the list has left.
  // Call it before a change notifier, which compares the event's present users with the former
  // ones it is given. It returns void because ASSERT_EQ needs that.
  void SetUsers(CScriptObject* event, const std::vector<int32_t>& users) {
    auto* record = static_cast<CPersistentObject*>(event->GetInterface(kInterfaceStoredObject));
    CPersistentObject* items = record->GetDatabase()->CreateObject("Items");
    ASSERT_EQ(event->SetObject("Users", items), 1);
    for (int32_t id : users) GetValueCollection(items)->Add(CValue(id));
  }
  // The event's record, found through the calendar on the day.
  CScriptObject* Event(int32_t id, int day, int month = 5) {
    // The calendar hands out a view of the event, and its "Inner" is the stored record that
    // SetUsers needs. The day must be one on which the event takes place.
    CScriptObject* view = GetSharedEvent(Calendar(), DateValue(2030, month, day), id);
    return view->GetObject("Inner");
  }

  static CStoreObject* Generic(CScriptObject* object) {
    return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
  }
  // Null while the user has no notice list yet. Notices() turns that into an empty result, so a
  // test for "no notices" holds with a missing list as well as with an empty one.
  CObjectCollection* NoticesOf(int32_t user_id) {
    CPersistentObject* list = Generic(GetUserCalendar(user_id))->GetRelation("NotifyEvents");
    return list ? GetObjectCollection(list) : nullptr;
  }
  std::vector<Notice> Notices(int32_t user_id) {
    std::vector<Notice> notices;
    CObjectCollection* list = NoticesOf(user_id);
    if (!list) return notices;
    for (CObjectEnumerator* walk = list->GetEnumerator(); walk->HasNext();) {
      CScriptObject* notice = walk->Next();
      notices.push_back({notice->GetProperty("Type").AsText(),
                         notice->GetProperty("EID").AsInt(), notice->GetProperty("User").AsText()});
    }
    return notices;
  }
  // Only for a user who already has a list, as the result of NoticesOf is used without a null
  // test.
  CScriptObject* LastNotice(int32_t user_id) { return NoticesOf(user_id)->GetTail(); }
  // Counts the records ever made. As none is deleted, an unchanged count after a notification
  // shows that a recycled record was filled.
  int32_t CountItems() {
    return GetObjectCollection(CalendarRoot()->GetObject("NotifyItems"))->GetCount();
  }
  // A relation that was not made yet counts as 0, like an empty one.
  int32_t CountRecycled() {
    CPersistentObject* recycle = Generic(CalendarRoot())->GetRelation("NotifyRecycle");
    return recycle ? GetObjectCollection(recycle)->GetCount() : 0;
  }
  // The preference record as the settings page keeps it: every kind on,
  // then the one given.
  void SetPreference(int32_t user_id, const char* kind, int32_t value) {
    CScriptObject* preferences = GetUserCalendar(user_id)->GetObject("Notify");
    // The defaults are written only when the record is first made, so a second call for the same
    // user keeps the switches set before.
    if (!preferences) {
      preferences = GetChildObject(GetUserCalendar(user_id), "Notify", 0, "Object");
      for (const char* each : {"Entry", "Modify", "Delete"}) {
        preferences->SetProperty(each, CValue(1));
      }
    }
    preferences->SetProperty(kind, CValue(value));
  }
  std::string FirstDate() { return GetRequestParameters().GetValue("FirstDate").AsText(); }

  int32_t cai_ = 0;
  int32_t dan_ = 0;
};

TEST_F(CalendarNotifyTest, AnEntryNotifiesEveryParticipantButTheActor) {
  Request();
  // The actor is the only participant, so there is nobody left to tell.
  const int32_t alone = Store(Spot(5, 8, 10, 11), {ann_});
  NotifyCalendarEntry(Calendar(), alone, Spot(5, 8, 10, 11), 0);
  EXPECT_TRUE(Notices(ann_).empty());

  // A user the office no longer has is passed over.
  const int32_t meeting = Store(Spot(5, 8, 10, 11), {ann_, bob_, 999});
  NotifyCalendarEntry(Calendar(), meeting, Spot(5, 8, 10, 11), 0);
  EXPECT_TRUE(Notices(ann_).empty());
  EXPECT_EQ(Notices(bob_), (std::vector<Notice>{{"Entry", meeting, "Ann"}}));
  EXPECT_EQ(FirstDate(), "dt.2030.5.8.10.0.0");
  CScriptObject* notice = LastNotice(bob_);
  EXPECT_STREQ(notice->GetProperty("Date").AsText(), "da.2030.5.8");
  EXPECT_STREQ(notice->GetProperty("SetTime").AsText(), "tm.10.0.0");
  EXPECT_STREQ(notice->GetProperty("EndTime").AsText(), "tm.11.0.0");
  EXPECT_STREQ(notice->GetProperty("Title").AsText(), "Meeting");
  // For a single event "Regular" is null, not 0; the series tests expect 1.
  EXPECT_EQ(notice->GetProperty("Regular").GetType(), CValue::kNull);
  EXPECT_EQ(notice->GetProperty("TimeStamp").AsTimeStamp(), root_->GetRequestTime());

  // The flag changes only the kind. Unlike NotifyCalendarModify, this path does not look for an
  // earlier notice of the event, so Bob ends up with two.
  NotifyCalendarEntry(Calendar(), meeting, Spot(5, 8, 10, 11), 1);
  EXPECT_EQ(Notices(bob_), (std::vector<Notice>{{"Entry", meeting, "Ann"},
                                                {"Modify", meeting, "Ann"}}))
      << "an entry always appends";

  // Nine hours ahead, 20:00 of the 7th is the 8th in the session zone.
  SetSessionTimeZone("JST-9");
  const int32_t late = Store(Spot(5, 7, 20, 21), {ann_, cai_});
  NotifyCalendarEntry(Calendar(), late, Spot(5, 7, 20, 21), 0);
  EXPECT_EQ(FirstDate(), "dt.2030.5.8.5.0.0");
  notice = LastNotice(cai_);
  EXPECT_STREQ(notice->GetProperty("Date").AsText(), "da.2030.5.7");
  EXPECT_STREQ(notice->GetProperty("SetTime").AsText(), "tm.20.0.0") << "kept in the server zone";
}

// Each case runs both notifiers on one event. A banner is judged by its first day, so the one of 5
// to 8 May is past although it still covers today, while a series is judged by its limit and may
// have begun in April.
TEST_F(CalendarNotifyTest, EntryAndFixLookForAnOccurrenceFromToday) {
  struct Case {
    const char* what;
    Keys keys;
    bool banner;
    bool notified;
  } cases[] = {
      {"a single event that started yesterday", Spot(5, 5, 10, 11), false, false},
      {"a single event today", Spot(5, 6, 8, 9), false, true},
      {"a banner from today", Banner(6, 8), true, true},
      {"a banner that began yesterday", Banner(5, 8), true, false},
      {"an open-ended weekly series", Series(4, 1, 0, 0, "week", 1), false, true},
      {"a series that ended yesterday", Series(4, 1, 5, 5, "day", 0), false, false},
      {"a series to next week", Series(4, 1, 5, 13, "week", 1), false, true},
  };
  for (const Case& c : cases) {
    Request();
    const int32_t id = Store(c.keys, {ann_, bob_}, c.banner);
    // Bob's list grows from case to case, so each case is measured against its length at the
    // start.
    const size_t before = Notices(bob_).size();
    NotifyCalendarEntry(Calendar(), id, c.keys, 0);
    EXPECT_EQ(Notices(bob_).size() - before, c.notified ? 1u : 0u) << c.what;
    NotifyCalendarFix(Calendar(), id, c.keys, {});
    // Still counted from the same start: one "Entry" plus one "Fix". The fix adds its own notice
    // and does not refill the entry's.
    EXPECT_EQ(Notices(bob_).size() - before, c.notified ? 2u : 0u) << c.what;
  }
  EXPECT_EQ(Notices(bob_).back().type, "Fix");
  EXPECT_EQ(Notices(bob_).back().user, "Ann") << "the acting user's name";
}

TEST_F(CalendarNotifyTest, ASeriesIsFoundOnItsFirstOccurrenceWithinSixtyOneDays) {
  Request();
  // Monthly on the 15th from 6 May, its May and June dates cancelled: the
  // first occurrence is 70 days on.
  const Keys far = Series(5, 6, 0, 0, "month", 15);
  // Counted from 6 May, the 15ths of May, June and July are 9, 40 and 70 days on. With the first
  // two cancelled below, the next occurrence lies beyond the 61 days searched, which end on 6
  // July.
  const int32_t id = Store(far, {ann_, bob_});
  CCalendarIndex* index = GetCalendarIndex(Calendar());
  ASSERT_EQ(index->AddException(MakeDate(2030, 5, 15), id, MakeDate(2030, 5, 15)), 1);
  ASSERT_EQ(index->AddException(MakeDate(2030, 6, 15), id, MakeDate(2030, 6, 15)), 1);
  // A marker value: if either notifier set "FirstDate" without having found an occurrence, it
  // would be overwritten.
  Param("FirstDate", "kept");
  NotifyCalendarEntry(Calendar(), id, far, 0);
  NotifyCalendarModify(Calendar(), id, far, {ann_, bob_});
  EXPECT_TRUE(Notices(bob_).empty());
  EXPECT_EQ(FirstDate(), "kept");

  // The 20th of May is 14 days on and so within reach. "FirstDate" joins that day with the start
  // time of the series, 10:00.
  const Keys near = Series(5, 6, 0, 0, "month", 20);
  const int32_t soon = Store(near, {ann_, bob_});
  NotifyCalendarEntry(Calendar(), soon, near, 0);
  EXPECT_EQ(FirstDate(), "dt.2030.5.20.10.0.0");
  CScriptObject* notice = LastNotice(bob_);
  EXPECT_STREQ(notice->GetProperty("Date").AsText(), "da.2030.5.20");
  EXPECT_EQ(notice->GetProperty("Regular").AsInt(), 1);
}

TEST_F(CalendarNotifyTest, AChangeNotifiesWhoJoinedStayedAndLeft) {
  // Bob enters the event for Ann, Bob and Cai: Ann has a notice of it.
  NewRequest(2030, 5, 6);
  LogIn(bob_);
  const Keys keys = Spot(5, 9, 10, 11);
  // Bob acts first so that Ann receives notices; as the actor she would get none, and there would
  // be no notice of her own to recycle later.
  const int32_t id = Store(keys, {ann_, bob_, cai_});
  const int32_t other = Store(Spot(5, 10, 10, 11), {ann_, bob_, cai_});
  NotifyCalendarEntry(Calendar(), id, keys, 0);
  NotifyCalendarEntry(Calendar(), other, Spot(5, 10, 10, 11), 0);
  ASSERT_EQ(Notices(ann_).size(), 2u);

  // Ann adds Dan, who switched "Modify" off, and changes the event twice.
  const int32_t dan = dan_;
  Request();
  // Dan and Cai both switch "Modify" off, but Dan is new to the event and Cai stays. This
  // separates the kind sent for joining from the kind sent for staying.
  SetPreference(dan, "Modify", 0);
  SetPreference(cai_, "Modify", 0);
  SetUsers(Event(id, 9), {ann_, bob_, cai_, dan});
  NotifyCalendarModify(Calendar(), id, keys, {ann_, bob_, cai_});
  // Dan now counts as a former participant who stayed. The "Modify" switch covers a decline too,
  // so he and Cai keep their "Entry" notices, while Bob's "Modify" is refilled as "Decline".
  NotifyCalendarDecline(Calendar(), id, keys, {ann_, bob_, cai_, dan});
  EXPECT_EQ(Notices(bob_), (std::vector<Notice>{{"Decline", id, "Bob"}}))
      << "one notice of the event, of the later kind";
  EXPECT_EQ(Notices(dan), (std::vector<Notice>{{"Entry", id, "Bob"}}))
      << "joining is an entry even with Modify off";
  EXPECT_EQ(Notices(cai_), (std::vector<Notice>{{"Entry", id, "Ann"}, {"Entry", other, "Ann"}}))
      << "Modify off";
  EXPECT_EQ(Notices(ann_), (std::vector<Notice>{{"Entry", other, "Ann"}}))
      << "the actor's own notice of the event went, and was reused";
  EXPECT_EQ(CountRecycled(), 0);

  // Cai leaves; Bob's earlier notice of the event moves to the end.
  NotifyCalendarEntry(Calendar(), other, Spot(5, 10, 10, 11), 0);
  SetUsers(Event(id, 9), {ann_, bob_, dan});
  NotifyCalendarModify(Calendar(), id, keys, {ann_, bob_, cai_, dan});
  // Leaving is governed by the "Delete" switch, which Cai left on, so he is told although "Modify"
  // is off.
  EXPECT_EQ(Notices(cai_).back(), (Notice{"Delete", id, "Bob"}));
  EXPECT_EQ(Notices(bob_), (std::vector<Notice>{{"Entry", other, "Ann"}, {"Modify", id, "Bob"}}));

  // Ann leaves: her own notice goes, nobody is told she did.
  SetUsers(Event(id, 9), {bob_, dan});
  const size_t bob_before = Notices(bob_).size();
  NotifyCalendarModify(Calendar(), id, keys, {ann_, bob_, dan});
  EXPECT_EQ(Notices(bob_).size(), bob_before);
  EXPECT_EQ(Notices(bob_).back(), (Notice{"Modify", id, "Bob"}));
}

TEST_F(CalendarNotifyTest, DeletionNotifiesOnTodayAndLater) {
  Request();
  const Keys keys = Series(4, 1, 0, 0, "week", 1);
  const int32_t id = Store(keys, {ann_, bob_});
  // The deletion takes the event's view and a day instead of keys, so one view serves all the
  // calls below. 6, 13 and 20 May 2030 are Mondays, as is the first date, 1 April.
  CScriptObject* event = GetSharedEvent(Calendar(), DateValue(2030, 5, 6), id);
  NotifyCalendarDelete(Calendar(), event, MakeDate(2030, 5, 5), 1);
  EXPECT_TRUE(Notices(bob_).empty()) << "a day before today";
  Param("FirstDate", "kept");
  NotifyCalendarDelete(Calendar(), event, MakeDate(2030, 5, 6), 1);
  EXPECT_EQ(Notices(bob_), (std::vector<Notice>{{"Delete", id, "Ann"}}));
  EXPECT_STREQ(LastNotice(bob_)->GetProperty("Date").AsText(), "da.2030.5.6");
  EXPECT_EQ(LastNotice(bob_)->GetProperty("Regular").AsInt(), 1);
  EXPECT_EQ(FirstDate(), "kept") << "a deletion finds no occurrence";
  // Refilling changes the day from the 6th to the 13th in the notice Bob already has, so the list
  // stays at one.
  NotifyCalendarDelete(Calendar(), event, MakeDate(2030, 5, 13), 1);
  EXPECT_EQ(Notices(bob_).size(), 1u) << "the notice of the event is refilled";
  EXPECT_STREQ(LastNotice(bob_)->GetProperty("Date").AsText(), "da.2030.5.13");
  // A switched-off kind also leaves an existing notice alone: the date stays on the 13th and does
  // not become the 20th.
  SetPreference(bob_, "Delete", 0);
  NotifyCalendarDelete(Calendar(), event, MakeDate(2030, 5, 20), 1);
  EXPECT_STREQ(LastNotice(bob_)->GetProperty("Date").AsText(), "da.2030.5.13") << "switched off";
}

TEST_F(CalendarNotifyTest, NoticesAreRecycledAndOnlyALeadingRunOfPastOnesIsPurged) {
  Request();
  const Keys keys = Spot(5, 9, 10, 11);
  std::vector<int32_t> ids;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(Store(keys, {ann_, bob_}));
    NotifyCalendarEntry(Calendar(), ids.back(), keys, 0);
  }
  // Bob's list: past, past, current, past.
  CObjectEnumerator* walk = NoticesOf(bob_)->GetEnumerator();
  // The dates are changed by hand, since no notifier makes a notice for a past day. The purge
  // stops at 6 May, which is today and not past, so the notice of 1 April behind it stays.
  for (const char* date : {"da.2030.5.1", "da.2030.5.5", "da.2030.5.6", "da.2030.4.1"}) {
    walk->Next()->SetProperty("Date", Value(date));
  }
  const int32_t made = CountItems();
  const int32_t fresh = Store(keys, {ann_, bob_});
  // The purge comes before the new record is taken: two notices go to the recycle relation, one
  // returns for this entry and one is left. In the other order a new record would have been made.
  NotifyCalendarEntry(Calendar(), fresh, keys, 0);
  EXPECT_EQ(Notices(bob_), (std::vector<Notice>{{"Entry", ids[2], "Ann"},
                                                {"Entry", ids[3], "Ann"},
                                                {"Entry", fresh, "Ann"}}));
  EXPECT_EQ(CountRecycled(), 1) << "two purged, the first of them reused";
  EXPECT_EQ(CountItems(), made) << "nothing new made";

  // A notice moved to the recycle relation is the next one filled.
  CObjectCollection* recycle =
      GetObjectCollection(Generic(CalendarRoot())->GetRelation("NotifyRecycle"));
  // The id is noted beforehand, because filling the notice takes it out of the relation.
  const int32_t first_recycled = recycle->GetHead()->GetId();
  NotifyCalendarEntry(Calendar(), fresh, keys, 1);
  EXPECT_EQ(LastNotice(bob_)->GetId(), first_recycled);
  EXPECT_EQ(CountRecycled(), 0);
  // The recycle relation is empty by now and the list begins with a notice of today, so nothing
  // can be reused.
  NotifyCalendarEntry(Calendar(), fresh, keys, 1);
  EXPECT_EQ(CountItems(), made + 1) << "a record is made once none is left";
}

TEST_F(CalendarNotifyTest, FixingACandidateTakesTheCandidatesNoticesAway) {
  NewRequest(2030, 5, 6);
  LogIn(bob_);
  const int32_t candidate = Store(Spot(5, 9, 10, 11), {ann_, bob_, cai_});
  NotifyCalendarEntry(Calendar(), candidate, Spot(5, 9, 10, 11), 0);
  ASSERT_EQ(Notices(cai_).size(), 1u);
  Request();
  const int32_t fixed = Store(Spot(5, 9, 12, 13), {ann_, bob_, cai_});
  // Ann and Cai hold notices of the candidate from Bob's request. Both go, and only Cai gets a
  // "Fix" in return, since Ann is the actor. Bob entered the candidate and had no notice of it.
  NotifyCalendarFix(Calendar(), fixed, Spot(5, 9, 12, 13), {candidate});
  EXPECT_TRUE(Notices(ann_).empty());
  EXPECT_EQ(Notices(bob_), (std::vector<Notice>{{"Fix", fixed, "Ann"}}));
  EXPECT_EQ(Notices(cai_), (std::vector<Notice>{{"Fix", fixed, "Ann"}}));
  EXPECT_EQ(LastNotice(cai_)->GetProperty("Regular").GetType(), CValue::kNull);
}

TEST_F(CalendarNotifyTest, TheReadStampKeepsTheLaterRequestTime) {
  NewRequest(2030, 5, 6);
  EXPECT_EQ(RunText("UpdateAccessTime"), "ERROR 501") << "nobody logged in";
  LogIn(ann_);
  // The command takes the event's id from "NID". This test stores no event: 42 serves only as the
  // field number under which the stamp is kept.
  Param("NID", "42");
  EXPECT_EQ(RunText("UpdateAccessTime"), "");
  NewRequest(2030, 5, 7);
  LogIn(ann_);
  StampEventRead(42);
  const int32_t later = root_->GetRequestTime();
  // The stamps are read back in a third request, so that the expected time of 7 May cannot be
  // confused with the current request's time.
  NewRequest(2030, 5, 8);
  LogIn(ann_);
  CRecord* read = AsRecord(GetPersonalCalendar()->GetObject("Read"));
  ASSERT_NE(read, nullptr);
  // One field after two stamps: the second replaced the first under the same number.
  EXPECT_EQ(read->GetFieldCount(), 1);
  EXPECT_EQ(read->GetField(42).GetType(), CValue::kTimeStamp);
  EXPECT_EQ(read->GetField(42).AsTimeStamp(), later);
}

}  // namespace
