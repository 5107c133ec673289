// The participants' access checks of entry, change and deletion: who is
// counted, who is checked, which code a refusal throws and which users the
// request's "ErrorUID" parameters name.
#include "modules/schedule/events/participant_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/files/error_detail.h"
#include "framework/office/instance_setup.h"
#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "store/objects/name_value_list.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

using Ids = std::vector<int32_t>;

// Sets up participants whose calendars differ in access, so that each check can be run as a chosen
// user and its outcome compared as one line of text. Event builds the record a check reads, and
// Outcome turns the thrown code and the reported ids into that text.
class ParticipantAccessTest : public CalendarRequestTest {
 protected:
  void SetUp() override {
    CalendarRequestTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here before its users are used.
    if (HasFatalFailure()) return;
    cid_ = AddOfficeUser("cid", "Cid");
    dan_ = AddOfficeUser("dan", "Dan");
    std::string error;
    ASSERT_TRUE(AddGroup(instance_, "Team", {"bob"}, &team_, &error)) << error;
    NewRequest();
    // Ann, Bob and Dan grant everybody reading only; Cid's calendar is open.
    CNameValueList read_only;
    read_only.AddNamed("All")->value.SetInt(10);
    for (int32_t user : {ann_, bob_, dan_}) SetAccessList(GetUserCalendar(user), "Access", read_only);
    NewRequest();
  }

  // An event record whose "Users" holds the ids.
  CScriptObject* Event(const Ids& users) {
    // The record is not entered in any event list here; the checks read nothing of it but "Users".
    CScriptObject* event = CreateObjectIn("CalendarEvent", GetSharedCalendar());
    CValueCollection* values =
        GetValueCollection(GetChildObject(event, "Users", kInterfaceValueCollection, "Items"));
    for (int32_t id : users) values->Add(CValue(id));
    return event;
  }

  // "ERROR code ErrorUID..." of the check, or "passes".
  static std::string Outcome(const std::function<void()>& check) {
    // The checks append to the error detail, so ids left by an earlier case would otherwise show
    // up in this one's text.
    GetErrorDetail().values.RemoveAll();
    const int error = ErrorOf(check);
    if (error == 0) return "passes";
    std::string text = "ERROR " + std::to_string(error);
    for (const CNameValuePair* pair : GetErrorDetail().values.pairs()) {
      if (pair->name == "ErrorUID") text += " " + std::to_string(pair->value.AsInt());
    }
    return text;
  }

  int32_t cid_ = 0;
  int32_t dan_ = 0;
  int32_t team_ = 0;
};

// Runs each case as its acting user. Ann, Bob and Dan refuse anyone but themselves, while Cid and
// the group never do, so the expected ids follow from who is in the lists.
TEST_F(ParticipantAccessTest, ChecksCountAndRefuseAsTheirModesSay) {
  const int32_t a = ann_, b = bob_, c = cid_, d = dan_, g = team_;
  const std::string ann = std::to_string(a), bob = std::to_string(b), dan = std::to_string(d);
  struct Case {
    const char* what;
    int32_t acting;
    std::function<void()> check;
    std::string outcome;
  };
  // The lambdas run later, in the loop, so their events are made while the acting user is logged
  // in. Two traces: going from {c, d} to {c} as Cid, 1 of 2 refuses, which passes kAll, nobody is
  // added, and the removed Dan gives 14306. With {a, g}, the group raises the count to 2 against
  // one refusal, so the unchanged list passes.
  const std::vector<Case> cases = {
      {"an event without participants: entry", c, [&] { CheckEntryAccess({}); }, "passes"},
      {"... change", c, [&] { CheckMemberChangeAccess(Event({}), {}); }, "passes"},
      {"... deletion", c, [&] { CheckEventMembersAccess(Event({})); }, "passes"},
      {"the acting user is never checked", a, [&] { CheckEntryAccess({a, c}); }, "passes"},
      {"a refusing participant of a new event", c,
       [&] { CheckEntryAccess({c, a, d}); }, "ERROR 14302 " + ann + " " + dan},
      {"everybody refuses an outsider's change", c,
       [&] { CheckMemberChangeAccess(Event({a, b}), {a, b}); },
       "ERROR 14303 " + ann + " " + bob},
      {"a participant's change goes on", c,
       [&] { CheckMemberChangeAccess(Event({a, b, c}), {b, c, a}); }, "passes"},
      {"adding a refusing user", c,
       [&] { CheckMemberChangeAccess(Event({c}), {c, d}); }, "ERROR 14305 " + dan},
      {"removing a refusing user", c,
       [&] { CheckMemberChangeAccess(Event({c, d}), {c}); }, "ERROR 14306 " + dan},
      {"an unknown id is not counted", c,
       [&] { CheckMemberChangeAccess(Event({a, 999}), {a, 999}); },
       "ERROR 14303 " + ann},
      {"a group is counted and never refuses", c,
       [&] { CheckMemberChangeAccess(Event({a, g}), {a, g}); }, "passes"},
      {"a group as a new participant", c, [&] { CheckEntryAccess({g}); }, "passes"},
      {"deleting an event of a refusing participant", c,
       [&] { CheckEventMembersAccess(Event({c, b})); }, "ERROR 14304 " + bob},
      {"a repeated refusing id is checked each time", c,
       [&] { CheckEntryAccess({d, d}); }, "ERROR 14302 " + dan + " " + dan},
  };
  for (const Case& item : cases) {
    LogIn(item.acting);
    // Outcome catches the refusal, so a failing case still reaches LogOut and the next one starts
    // without a user.
    EXPECT_EQ(Outcome(item.check), item.outcome) << item.what;
    LogOut();
  }
}

// Covers the readers with a filled child, with no child and with a child of another kind.
TEST_F(ParticipantAccessTest, IdReadersAppendStoredValuesInOrder) {
  CScriptObject* event = Event({bob_, ann_});
  // The 1 already in the vector must survive in front, which shows that the reader appends and
  // does not replace.
  Ids users = {1};
  GetEventUserIds(event, users);
  EXPECT_EQ(users, (Ids{1, bob_, ann_}));
  Ids facilities;
  GetEventFacilityIds(event, facilities);
  EXPECT_TRUE(facilities.empty()) << "no Facilities child";
  // A child that is no value collection is read as none.
  CScriptObject* list = GetChildObject(event, "Facilities", 0, "List");
  // Without this child the last check would only repeat the case of a missing one.
  ASSERT_NE(list, nullptr);
  GetEventFacilityIds(event, facilities);
  EXPECT_TRUE(facilities.empty());
}

}  // namespace
