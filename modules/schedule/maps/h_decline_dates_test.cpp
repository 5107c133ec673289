// Declines of single occurrences: the records below an event and the
// calendar index operations that keep them.
#include "modules/schedule/maps/h_decline_dates.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "modules/schedule/maps/calendar_test_support.h"
#include "modules/schedule/maps/decline_member_info.h"
#include "store/maps/object_map.h"
#include "store/objects/map_index.h"

namespace {

// The id is passed as an integer value because AddDeclineMember reads it with AsInt.
CDeclineMemberInfo Info(const char* name, int32_t user_id, const char* note) {
  CValue user_name;
  user_name.SetText(name);
  CValue text;
  text.SetText(note);
  return CDeclineMemberInfo(user_name, CValue(user_id), text);
}

// Comparing texts keeps the order of the dates and lets a failed expectation print them readably.
std::vector<std::string> Texts(const std::vector<CDate>& dates) {
  std::vector<std::string> texts;
  for (const CDate& date : dates) texts.push_back(DescribeDate(date));
  return texts;
}

class DeclineTest : public CalendarFixture {
 protected:
  void SetUp() override {
    CalendarFixture::SetUp();
    // Weekly from Monday 6 May 2024, so 13, 20 and 27 May are occurrences, while Tuesday 14 May is
    // not. The second event happens on 8 May alone.
    series_ = Add(Keys().Date(2024, 5, 6).Null().Time(9, 0).Time(10, 0).Text("week").Int(1).Int(0));
    single_ = Add(Keys().Date(2024, 5, 8).Time(9, 0).Time(10, 0));
  }
  CScriptObject* Event(int32_t id) { return db_.LoadObject(id); }
  // Gives nullptr both when the event has no list yet and when the child is no object map; tests
  // use the first case to prove that nothing was created.
  CObjectMap* DeclineList(int32_t id) {
    return dynamic_cast<CObjectMap*>(Event(id)->GetObject("CalendarDeclineList"));
  }
  // Fetches the list anew on each call, and a missing list is fine, since FindDeclineDate answers
  // nullptr for it.
  CScriptObject* Record(int32_t id, int year, int month, int day) {
    return FindDeclineDate(DeclineList(id), MakeDate(year, month, day));
  }
  // The event is looked up on 13 May, which suits the series only; the single event has to be
  // queried with its own day.
  std::vector<std::string> Declined(int32_t id, int32_t user) {
    std::vector<CDate> dates;
    calendar_->GetDeclinedDates(MakeDate(2024, 5, 13), id, user, dates);
    return Texts(dates);
  }

  int32_t series_ = 0;
  int32_t single_ = 0;
};

TEST_F(DeclineTest, DeclinesAreKeptPerDateAndUser) {
  const CDate may13 = MakeDate(2024, 5, 13);
  const CDate may20 = MakeDate(2024, 5, 20);
  EXPECT_EQ(calendar_->AddDecline(may13, series_, may13, Info("Ann", 7, "away")), 1);
  // The same user again: answered 1, the first note stays.
  EXPECT_EQ(calendar_->AddDecline(may13, series_, may13, Info("Ann", 7, "ill")), 1);
  // The first date finds the event and the third argument names the occurrence declined. They
  // differ here, which shows that Bob's decline is filed under the 13th and not the 20th.
  EXPECT_EQ(calendar_->AddDecline(may20, series_, may13, Info("Bob", 9, "")), 1);
  EXPECT_EQ(calendar_->AddDecline(may20, series_, may20, Info("Ann", 7, "later")), 1);
  Reopen();

  CObjectMap* list = DeclineList(series_);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->GetClassName(), "HDeclineDates");
  EXPECT_EQ(list->GetCount(), 2);  // one record per date, shared by its users
  auto* record = dynamic_cast<CPersistentObject*>(Record(series_, 2024, 5, 13));
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->GetClassName(), "HDeclineDate");
  EXPECT_EQ(DescribeDate(record->GetProperty("DeclineDate").AsDate()), "2024-05-13");
  auto* members = dynamic_cast<CObjectMap*>(record->GetObject("DeclineMembers"));
  ASSERT_NE(members, nullptr);
  EXPECT_STREQ(members->GetClassName(), "DWordMap");
  // Three declines were made for the 13th, but Ann's second one was refused, which leaves users 7
  // and 9.
  EXPECT_EQ(members->GetCount(), 2);
  auto* ann = dynamic_cast<CPersistentObject*>(members->OpenRowSet(CValue(7)));
  ASSERT_NE(ann, nullptr);
  EXPECT_STREQ(ann->GetClassName(), "HDeclineMember");
  EXPECT_STREQ(ann->GetProperty("UserName").AsText(), "Ann");
  EXPECT_EQ(ann->GetProperty("ObjectID").AsInt(), 7);
  EXPECT_STREQ(ann->GetProperty("UserNote").AsText(), "away");
  // Ids are noted because the records are deleted further down; loading by id can then show that
  // they are gone, which the old pointers could not.
  const int32_t record_id = record->GetId();
  const int32_t ann_id = ann->GetId();

  // Both users of the date join the caller's set; other dates' do not.
  std::set<uint32_t> users = {3};
  // Here the occurrence comes first and the day that finds the event second, the reverse of
  // AddDecline. The 13th yields 7 and 9 on top of the 3 already in the set; reading the dates the
  // other way round would yield only 7.
  EXPECT_EQ(calendar_->GetDecliningUsers(may13, may20, series_, users), 1);
  EXPECT_EQ(users, (std::set<uint32_t>{3, 7, 9}));
  users.clear();
  EXPECT_EQ(calendar_->GetDecliningUsers(MakeDate(2024, 5, 27), may20, series_, users), 1);
  EXPECT_TRUE(users.empty());
  // Neither the 14th, a day without an occurrence, nor an invalid date finds the series. The
  // invalid date is answered with 0 here, whereas the calls in the error table below throw.
  EXPECT_EQ(calendar_->GetDecliningUsers(may13, MakeDate(2024, 5, 14), series_, users), 0);
  EXPECT_EQ(calendar_->GetDecliningUsers(may13, CDate(), series_, users), 0);

  // A user's dates, latest first.
  EXPECT_EQ(Declined(series_, 7), (std::vector<std::string>{"2024-05-20", "2024-05-13"}));
  EXPECT_EQ(Declined(series_, 9), std::vector<std::string>{"2024-05-13"});

  // One removal undoes Ann's decline of the 13th.
  EXPECT_EQ(calendar_->RemoveDecline(may13, series_, may13, 7), 1);
  EXPECT_EQ(Declined(series_, 7), std::vector<std::string>{"2024-05-20"});
  EXPECT_FALSE(IsMemberDeclined(Record(series_, 2024, 5, 13), 7));
  // Bob's decline shares the date record with Ann's and must survive her removal.
  EXPECT_TRUE(IsMemberDeclined(Record(series_, 2024, 5, 13), 9));

  // The member record itself is deleted, not merely taken out of the map.
  EXPECT_EQ(db_.LoadObject(ann_id), nullptr);

  // Clearing drops every date's record with its members.
  const int32_t bob_id = members->OpenRowSet(CValue(9))->GetId();
  // Bob's id has to be read before this call, because his member record is deleted together with
  // the date's record.
  EXPECT_EQ(calendar_->ClearDeclines(may20, series_), 1);
  Reopen();
  // Clearing empties the list but keeps it as the event's child, so the pointer is expected to be
  // there.
  EXPECT_EQ(DeclineList(series_)->GetCount(), 0);
  EXPECT_EQ(db_.LoadObject(record_id), nullptr);
  EXPECT_EQ(db_.LoadObject(bob_id), nullptr);
  EXPECT_TRUE(Declined(series_, 9).empty());
}

TEST_F(DeclineTest, RemovalsAndQueriesLeaveEmptyRecords) {
  const CDate may13 = MakeDate(2024, 5, 13);
  // Nothing declined: the answer is 0, and an empty list is made.
  std::vector<CDate> dates;
  EXPECT_EQ(calendar_->GetDeclinedDates(may13, series_, 7, dates), 0);
  EXPECT_TRUE(dates.empty());
  ASSERT_NE(DeclineList(series_), nullptr);
  EXPECT_EQ(DeclineList(series_)->GetCount(), 0);
  // Dates the caller had count for the answer.
  dates.push_back(MakeDate(2024, 1, 1));
  EXPECT_EQ(calendar_->GetDeclinedDates(may13, series_, 7, dates), 1);
  EXPECT_EQ(dates.size(), 1u);

  // Removing a decline nobody made answers 1 and leaves an empty record.
  EXPECT_EQ(calendar_->RemoveDecline(may13, series_, MakeDate(2024, 5, 27), 7), 1);
  Reopen();
  CScriptObject* record = Record(series_, 2024, 5, 27);
  ASSERT_NE(record, nullptr);
  // The member map is made only when a decline is added, so this record has none, and removing
  // from it directly answers 0 where the calendar call answered 1.
  EXPECT_EQ(record->GetObject("DeclineMembers"), nullptr);
  EXPECT_EQ(RemoveDeclineMember(record, 7), 0);
  // The one record is that of 27 May; the queries before it created the list but no date records.
  EXPECT_EQ(DeclineList(series_)->GetCount(), 1);
}

TEST_F(DeclineTest, SingleEventsAndErrors) {
  const CDate may8 = MakeDate(2024, 5, 8);
  // An occurrence of a single event is declined like one of a series; the
  // series-only operations do not find it.
  EXPECT_EQ(calendar_->AddDecline(may8, single_, may8, Info("Ann", 7, "")), 1);
  // The dates come back through an output argument, so the lambda turns the call into a value that
  // can be compared in place.
  EXPECT_EQ(Texts([&] {
              std::vector<CDate> dates;
              calendar_->GetDeclinedDates(may8, single_, 7, dates);
              return dates;
            }()),
            std::vector<std::string>{"2024-05-08"});
  std::set<uint32_t> users;
  // The decline of 8 May exists at this point, so the 0 comes from the event being a single one
  // and not from a lack of declines.
  EXPECT_EQ(calendar_->GetDecliningUsers(may8, may8, single_, users), 0);
  EXPECT_EQ(calendar_->ClearDeclines(may8, single_), 0);
  EXPECT_EQ(calendar_->RemoveDecline(may8, single_, may8, 7), 1);
  EXPECT_FALSE(IsMemberDeclined(Record(single_, 2024, 5, 8), 7));

  // Not found on that day, or no such event: 0 and nothing made.
  const CDate may14 = MakeDate(2024, 5, 14);
  EXPECT_EQ(calendar_->AddDecline(may14, series_, may14, Info("Ann", 7, "")), 0);
  EXPECT_EQ(calendar_->RemoveDecline(may14, series_, may14, 7), 0);
  EXPECT_EQ(calendar_->ClearDeclines(may14, series_), 0);
  std::vector<CDate> dates;
  EXPECT_EQ(calendar_->GetDeclinedDates(may14, 999, 7, dates), 0);
  // A list is created on demand even by a query, so its absence shows that the refused calls
  // stopped before reaching that step.
  EXPECT_EQ(DeclineList(series_), nullptr);

  // Invalid dates.
  const CDate bad = MakeDate(2024, 2, 30);
  const CDate may13 = MakeDate(2024, 5, 13);
  // Where a call takes two dates, only one of them is invalid, so each case shows that this very
  // argument is checked.
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  Case cases[] = {
      {"add, key", [&] { calendar_->AddDecline(bad, series_, may13, Info("Ann", 7, "")); }},
      {"add, occurrence", [&] { calendar_->AddDecline(may13, series_, bad, Info("Ann", 7, "")); }},
      {"remove, key", [&] { calendar_->RemoveDecline(CDate(), series_, may13, 7); }},
      {"remove, occurrence", [&] { calendar_->RemoveDecline(may13, series_, bad, 7); }},
      {"clear", [&] { calendar_->ClearDeclines(bad, series_); }},
      {"dates", [&] { calendar_->GetDeclinedDates(bad, series_, 7, dates); }},
  };
  // The error arrives as a plain int, and the trace names the case that failed, since all of them
  // share these lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "accepted";
    } catch (int code) {
      EXPECT_EQ(code, 10401);
    }
  }

  // Something under the list's name that is no map cannot hold declines.
  Event(series_)->SetObject("CalendarDeclineList", db_.CreateObject("Items"));
  // The child exists, so GetOrCreateDeclineDates does not replace it; it finds no map index on it
  // and throws 101.
  try {
    calendar_->AddDecline(may13, series_, may13, Info("Ann", 7, ""));
    ADD_FAILURE();
  } catch (int code) {
    EXPECT_EQ(code, 101);
  }
}

TEST(DeclineMemberInfoTest, CopiesItsValues) {
  CDeclineMemberInfo info = Info("Ann", 7, "away");
  CDeclineMemberInfo copy(info);
  // Assigning after the copy was made shows that the two objects share no values: the copy must
  // still say Ann while the source now holds user 9.
  info = Info("Bob", 9, "");
  // Written in lower case on purpose: property names match whatever their case.
  EXPECT_STREQ(copy.GetProperty("username").AsText(), "Ann");
  EXPECT_EQ(copy.GetProperty("ObjectID").AsInt(), 7);
  EXPECT_STREQ(copy.GetProperty("UserNote").AsText(), "away");
  EXPECT_EQ(copy.GetProperty("Other").GetType(), CValue::kNull);
  EXPECT_EQ(info.GetUserId().AsInt(), 9);
}

}  // namespace
