/*
 * Runs stops and replacements against works in the store and checks the records, the work lists
 * and the error codes they leave. Tests file a work, act on it through Change or Act, and then
 * read the result in a new request. Most routes have a first step with Ann and Cai and a decision
 * step with Dan. The five-character maps stand for Ann, Cai, Dan, Eve and Fay in that order.
 */
#include "modules/workflow/route_members.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/workflow/route_test_support.h"
#include "store/objects/map_index.h"

namespace {

// Adds replacement helpers to the route fixture. Steps and members are given by position, counted
// from 0, and turned into store ids inside the request that uses them.
class RouteMembersTest : public RouteTest {
 protected:
  // Changes member `index` of step `step` to the user, as `by`, in a
  // request of its own; the error, 0 when none.
  int Change(int32_t work_id, size_t step, size_t index, char to, char by = 'a',
             const char* comment = "") {
    NewRequest();
    LogIn(User(by));
    CScriptObject* title = Step(work_id, step);
    const int32_t tid = title->GetId();
    const int32_t mid = MembersOf(title).at(index)->GetId();
    CValue text;
    // Without text the value stays empty instead of holding an empty string, as for a caller that
    // gives no comment.
    if (*comment) text.SetText(comment);
    const int error =
        ErrorOf([&] { WorkFlow::ChangeWorkMember(work_id, tid, mid, User(to), text); });
    // Drops whatever the failed call had already written, so the next check starts from the state
    // before it.
    if (error != 0) DiscardRequest();
    return error;
  }
  void AllowChanges(bool on) {
    NewRequest();
    if (on) {
      GetWorkFlowRoot()->SetPropertyInt("AllowChangeRoute", 1);
    } else {
      GetWorkFlowRoot()->ResetProperty("AllowChangeRoute");
    }
  }
  std::vector<CScriptObject*> Histories(int32_t work_id, size_t step, size_t index) {
    return MembersOf(MembersOf(Step(work_id, step)).at(index)->GetObject("Histories"));
  }
  int32_t ChangedCount(int32_t work_id) {
    int32_t count = 0;
    // Counts through the work's own change list, not through "Histories", so a record missing from
    // either place shows up.
    ForEachChange(GetWork(work_id), [&](CScriptObject*) { ++count; });
    return count;
  }
};

TEST_F(RouteMembersTest, ReplacedHolderConfirmsAndTheNewOneActs) {
  const int32_t work_id = FileWork({{1, false, "bc"}, {0, true, "d"}});
  AllowChanges(true);
  ASSERT_EQ(Change(work_id, 0, 1, 'e', 'a', "on leave"), 0);
  NewRequest();
  const std::vector<CScriptObject*> records = Histories(work_id, 0, 1);
  ASSERT_EQ(records.size(), 1u);
  CScriptObject* record = records[0];
  EXPECT_EQ(record->GetProperty("UID").AsInt(), cai_);
  EXPECT_EQ(Text(record->GetProperty("User")), "Cai");
  EXPECT_EQ(record->GetProperty("NewUID").AsInt(), eve_);
  EXPECT_EQ(Text(record->GetProperty("NewUser")), "Eve");
  // The changer is Mia because Change logged in as 'a'; the old and the new holder are Cai and
  // Eve.
  EXPECT_EQ(record->GetProperty("ChangeUID").AsInt(), mia_);
  EXPECT_EQ(Text(record->GetProperty("ChangeName")), "Mia");
  EXPECT_EQ(record->GetProperty("TitleID").AsInt(), Step(work_id, 0)->GetId());
  EXPECT_EQ(record->GetProperty("MemberID").AsInt(), MembersOf(Step(work_id, 0))[1]->GetId());
  EXPECT_EQ(Text(record->GetProperty("Comment")), "on leave");
  EXPECT_EQ(record->GetProperty("ChangeTS").GetType(), CValue::kTimeStamp);
  EXPECT_TRUE(record->GetProperty("Confirm").IsEmpty());
  EXPECT_EQ(ChangedCount(work_id), 1);
  CScriptObject* member = MembersOf(Step(work_id, 0))[1];
  EXPECT_EQ(member->GetProperty("UID").AsInt(), eve_);
  EXPECT_EQ(Text(member->GetProperty("User")), "Eve");
  // Ann, Cai and Eve hold the work: Cai at position 1 as the former holder, Eve at position 3 as
  // the new one. Dan's step has not started.
  EXPECT_EQ(HandleMap(work_id), "HH.H.") << "Cai keeps it to confirm; Eve receives it";
  // Code 2 at Cai's position is the pending confirmation; Ann and Eve have code 0, and Dan and Fay
  // have nothing to do.
  EXPECT_EQ(ActionMap(work_id), "02-0-");

  // The previous holder may read the work, and may only confirm.
  LogIn(cai_);
  EXPECT_EQ(GetWork(work_id)->GetProperty("Readable").AsInt(), 1);
  // The refused approval is discarded, so the confirmation that follows still finds the change
  // open.
  EXPECT_EQ(Act(work_id, {'c', 'a', 16319}), 16319);
  EXPECT_EQ(Act(work_id, {'c', 'c'}), 0);
  NewRequest();
  EXPECT_EQ(Histories(work_id, 0, 1)[0]->GetProperty("Confirm").AsInt(), 1);
  EXPECT_EQ(HandleMap(work_id), "H..H.");
  EXPECT_TRUE(MembersOf(Step(work_id, 0))[1]->GetProperty("Result").IsEmpty())
      << "confirming the change is no action of the member";
  EXPECT_EQ(Act(work_id, {'b', 'a'}), 0);
  EXPECT_EQ(Act(work_id, {'e', 'a'}), 0);
  NewRequest();
  // Both members of the first step have approved, so only Dan on the decision step holds the work.
  EXPECT_EQ(HandleMap(work_id), "..H..");
}

TEST_F(RouteMembersTest, ChangesBackAndForthAndOnTheDecisionStep) {
  const int32_t work_id = FileWork({{1, false, "bc"}, {0, true, "d"}});
  AllowChanges(true);
  EXPECT_EQ(Change(work_id, 0, 1, 'c'), 0) << "the same user";
  NewRequest();
  EXPECT_TRUE(Histories(work_id, 0, 1).empty());
  EXPECT_EQ(ChangedCount(work_id), 0);

  // Cai to Eve and back within one request, so within one second: both
  // records stay.
  NewRequest();
  LogIn(mia_);
  const int32_t tid = Step(work_id, 0)->GetId();
  const int32_t mid = MembersOf(Step(work_id, 0))[1]->GetId();
  // Called directly, because Change would open a request for each call and the two records might
  // then get different times.
  WorkFlow::ChangeWorkMember(work_id, tid, mid, eve_, CValue());
  WorkFlow::ChangeWorkMember(work_id, tid, mid, cai_, CValue());
  NewRequest();
  const std::vector<CScriptObject*> records = Histories(work_id, 0, 1);
  ASSERT_EQ(records.size(), 2u);
  // The first record names Cai as the former holder. Giving the place back to Cai closes it, while
  // the second record, naming Eve, stays open.
  EXPECT_EQ(records[0]->GetProperty("Confirm").AsInt(), 1) << "Cai need not confirm";
  EXPECT_EQ(records[1]->GetProperty("UID").AsInt(), eve_);
  EXPECT_TRUE(records[1]->GetProperty("Confirm").IsEmpty()) << "Eve must";
  EXPECT_EQ(ChangedCount(work_id), 2);
  // Cai is an ordinary member again with code 0, and Eve now has the confirmation, code 2.
  EXPECT_EQ(ActionMap(work_id), "00-2-");

  // The decision member is named on the work.
  ASSERT_EQ(Change(work_id, 1, 0, 'f'), 0);
  NewRequest();
  CScriptObject* work = GetWork(work_id);
  EXPECT_EQ(Text(work->GetProperty("DecisionUser")), "Fay");
  EXPECT_EQ(Text(work->GetProperty("LastUser")), "Fay");
  // Eve is still in the map for her open confirmation. Neither Dan, who was replaced, nor Fay, who
  // took his place, holds the work yet.
  EXPECT_EQ(HandleMap(work_id), "HH.H.") << "a later step hands out nothing yet";
}

TEST_F(RouteMembersTest, ChangesAreRefused) {
  const int32_t work_id = FileWork({{1, false, "bc"}, {0, true, "d"}});
  EXPECT_EQ(Change(work_id, 0, 1, 'e'), 16321) << "changes not allowed";
  AllowChanges(true);
  EXPECT_EQ(Change(work_id, 0, 1, 'b'), 16303) << "already another member";
  // Only Ann acts, so the step stays open: her own place is now fixed while Cai's can still
  // change.
  ASSERT_EQ(Act(work_id, {'b', 'a'}), 0);
  EXPECT_EQ(Change(work_id, 0, 0, 'e'), 16304) << "Ann has acted";
  EXPECT_EQ(Change(work_id, 0, 1, 'e', 'g'), 0) << "everybody manages while Authorize is off";
  NewRequest();
  SetAuthorize(true, {fay_});
  // Eve holds the place since the change by Gus, so naming Cai is a real change and the refusal
  // comes from the missing rights. The next two changes move the place to Cai and back to Eve.
  EXPECT_EQ(Change(work_id, 0, 1, 'c', 'g'), 16308) << "neither filer nor manager";
  EXPECT_EQ(Change(work_id, 0, 1, 'c', 'f'), 0) << "a manager";
  EXPECT_EQ(Change(work_id, 0, 1, 'e', 'a'), 0) << "the filer";

  NewRequest();
  LogIn(mia_);
  const int32_t tid = Step(work_id, 0)->GetId();
  const int32_t mid = MembersOf(Step(work_id, 0))[1]->GetId();
  // Each case breaks one id and keeps the others valid, so the error must come from that id. Dan
  // is on no member of this step and would otherwise be accepted.
  const struct {
    const char* label;
    int32_t work, step, member, user;
    int expected;
  } cases[] = {
      {"no work", work_id + 1000, tid, mid, dan_, 501},
      {"no step", work_id, tid + 1000, mid, dan_, 501},
      {"no member", work_id, tid, mid + 1000, dan_, 501},
      {"no user", work_id, tid, mid, 99999, 501},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { WorkFlow::ChangeWorkMember(c.work, c.step, c.member, c.user, {}); }),
              c.expected)
        << c.label;
  }
  ASSERT_EQ(Act(work_id, {'a', 's'}), 0);
  EXPECT_EQ(Change(work_id, 0, 1, 'c'), 16319) << "a stopped work";
}

TEST_F(RouteMembersTest, StopRecordsWhoWhenAndWhy) {
  const int32_t work_id = FileWork({{1, false, "bc"}, {0, true, "d"}});
  ASSERT_EQ(Act(work_id, {'a', 's', 0, "wrong form"}), 0);
  NewRequest();
  CScriptObject* work = GetWork(work_id);
  EXPECT_EQ(Text(work->GetProperty("Status")), "WorkCancel");
  EXPECT_EQ(work->GetProperty("Canceled").AsInt(), 1);
  EXPECT_EQ(work->GetProperty("CancelUID").AsInt(), mia_);
  EXPECT_EQ(Text(work->GetProperty("CancelUser")), "Mia");
  EXPECT_EQ(Text(work->GetProperty("CancelComment")), "wrong form");
  EXPECT_EQ(work->GetProperty("CancelTimeStamp").GetType(), CValue::kTimeStamp);
  // A canceled step still counts as the active one, which lets its members confirm after the stop.
  EXPECT_EQ(FindActiveTitle(work->GetObject("Titles")), Step(work, 0));
  EXPECT_EQ(Step(work, 0)->GetProperty("Canceled").AsInt(), 1);
  // Only the step in progress is marked, not the ones the work never reached.
  EXPECT_TRUE(Step(work, 1)->GetProperty("Canceled").IsEmpty());

  // Without a comment nothing is stored for it.
  const int32_t second = FileWork({{0, true, "b"}});
  ASSERT_EQ(Act(second, {'a', 's'}), 0);
  NewRequest();
  EXPECT_TRUE(GetWork(second)->GetProperty("CancelComment").IsEmpty());
}

}  // namespace
