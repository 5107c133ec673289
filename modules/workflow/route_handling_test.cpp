/*
 * Checks the route engine from two sides. A table of scenarios files works, lets users act through
 * requests and compares everything a member or the filer can see afterwards; the other tests lay
 * out steps and set results or change records directly, to reach states that single functions must
 * tell apart. The fixture supplies the users, the requests and the helpers that read their lists.
 * Changes are checked in a new request where it matters that they were stored.
 */
#include "modules/workflow/route_handling.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "modules/workflow/route_members.h"
#include "modules/workflow/route_test_support.h"

namespace {

using RouteHandlingTest = RouteTest;

// One scenario: a route filed by A (Mia), a list of actions, and what
// every member and the filer see afterwards. Members are b..f (Ann, Cai,
// Dan, Eve, Fay); '0' is a slot the filer left out.
struct Scenario {
  const char* label;
  // Each step is given as its "ParallelType", whether it is the decision step, and its members in
  // order.
  std::vector<RouteStep> route;
  // Who acts, how, the error expected (0 when left out) and a comment. The letters are 'a'
  // approve, 'r' reject, 'c' confirm, 's' stop, 'f' finish and 'n' no flag.
  std::vector<RouteAct> acts;
  const char* status;
  // "Decision" of the work, not of a step: 1 once the decision has been approved.
  int32_t decision;
  // In these routes the name of the decision member, until a rejection replaces it with the one
  // who rejected.
  const char* last_user;
  const char* handle;   // b..f: 'H' holds the work in "Handle", '.' not
  bool verify;          // the filer was handed the work to check
  const char* actions;  // b..f: action code where the user must act: '-' none, '0', '2'
  const char* names;    // GetCurrentUserName
};

TEST_F(RouteHandlingTest, RoutesMoveAsMembersAct) {
  // An example, the decision step in the middle: Ann approves, then Cai at the decision step. The
  // status becomes "WorkDecision", "Decision" 1, Mia is handed the work, and Dan and Eve hold it
  // to confirm; Dan's try to approve fails with 16319. In the next scenario Mia finishes the work
  // before the confirmations, so verify = false at the end shows that they do not hand it to her
  // again.
  const Scenario scenarios[] = {
      {"two of three approve a parallel step",
       {{1, false, "bcd"}, {0, true, "e"}},
       {{'b', 'a'}, {'c', 'a'}},
       "WorkSend", 0, "Eve", "..H..", false, "--0--", "Dan"},
      {"the third approval hands on",
       {{1, false, "bcd"}, {0, true, "e"}},
       {{'b', 'a'}, {'c', 'a'}, {'d', 'a', 0, "fine"}},
       "WorkSend", 0, "Eve", "...H.", false, "---0-", "Eve"},
      {"a rejection stops the route; the others may confirm",
       {{1, false, "bcd"}, {0, true, "e"}},
       {{'b', 'a'}, {'c', 'r', 0, "too dear"}, {'d', 'a', 16319}},
       "WorkReject", 0, "Cai", "..H..", true, "--2--", "Cai"},
      {"a confirmation after a rejection",
       {{1, false, "bcd"}, {0, true, "e"}},
       {{'c', 'r'}, {'b', 'c'}, {'d', 'c'}, {'b', 'c', 16319}},
       "WorkReject", 0, "Cai", ".....", true, "-----", "Cai"},
      {"the decision step tells the filer; confirmations follow",
       {{1, false, "b"}, {0, true, "c"}, {4, false, "de"}},
       {{'b', 'a'}, {'c', 'a'}, {'d', 'a', 16319}},
       "WorkDecision", 1, "Cai", "..HH.", true, "--22-", "Cai"},
      {"the last confirmation approves without a second notice",
       {{1, false, "b"}, {0, true, "c"}, {4, false, "de"}},
       {{'b', 'a'}, {'c', 'a'}, {'a', 'f'}, {'d', 'c'}, {'e', 'c'}},
       "WorkApprove", 1, "Cai", ".....", false, "-----", "Cai"},
      {"a decision step that is last approves at once",
       {{1, false, "bc"}, {0, true, "d"}},
       {{'b', 'a'}, {'c', 'a'}, {'d', 'a'}},
       "WorkApprove", 1, "Dan", ".....", true, "-----", "Dan"},
      {"a rejection at the decision step",
       {{0, true, "b"}, {4, false, "c"}},
       {{'b', 'r'}, {'c', 'c', 16319}},
       "WorkReject", 0, "Ann", ".....", true, "-----", "Ann"},
      {"no member, acted already, no flag",
       {{1, false, "bc"}, {0, true, "d"}},
       {{'e', 'a', 16319}, {'a', 'a', 16319}, {'b', 'n', 10201}, {'b', 'a'}, {'b', 'a', 16319}},
       "WorkSend", 0, "Dan", ".H...", false, "-0---", "Cai"},
      {"a left-out first member passes its step",
       {{1, false, "0c"}, {0, true, "b"}},
       {},
       "WorkSend", 0, "Ann", "H....", false, "0----", "Ann"},
      {"a filer stops a running work; its members may confirm",
       {{1, false, "bc"}, {0, true, "d"}},
       {{'b', 'a'}, {'a', 's'}, {'a', 's', 16319}, {'c', 'a', 16319}},
       "WorkCancel", 0, "Dan", ".H...", false, "-2---", "Dan"},
      {"a confirmed stop hands nothing on",
       {{1, false, "bc"}, {0, true, "d"}},
       {{'b', 'a'}, {'a', 's'}, {'c', 'c'}},
       "WorkCancel", 0, "Dan", ".....", false, "-----", "Dan"},
      {"only the filer stops, and only a running work",
       {{0, true, "b"}},
       {{'b', 's', 16308}, {'b', 'a'}, {'a', 's', 16319}},
       "WorkApprove", 1, "Ann", ".....", true, "-----", "Ann"},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.label);
    const int32_t work_id = FileWork(s.route);
    for (const RouteAct& act : s.acts) {
      // A refused action is part of a scenario: the state checked below must come out as if it had
      // not been tried.
      EXPECT_EQ(Act(work_id, act), act.error) << act.who << " " << act.flag;
    }
    // A new request, so that the checks read what the actions stored.
    NewRequest();
    CScriptObject* work = GetWork(work_id);
    EXPECT_EQ(Text(work->GetProperty("Status")), s.status);
    EXPECT_EQ(work->GetProperty("Decision").AsInt(), s.decision);
    EXPECT_EQ(Text(work->GetProperty("LastUser")), s.last_user);
    EXPECT_EQ(HandleMap(work_id), s.handle);
    EXPECT_EQ(InVerify(mia_, work_id), s.verify);
    EXPECT_EQ(ActionMap(work_id), s.actions);
    // The names are only given to someone who may read the work, as its filer may.
    LogIn(mia_);
    EXPECT_EQ(WorkFlow::GetCurrentUserName(work_id).ToLocal(), std::string(s.names));
  }
}

TEST_F(RouteHandlingTest, ActingRecordsResultCommentAndTime) {
  const int32_t work_id = FileWork({{1, false, "bc"}, {0, true, "d"}});
  ASSERT_EQ(Act(work_id, {'b', 'a', 0, "fine"}), 0);
  NewRequest();
  CScriptObject* member = MembersOf(Step(work_id, 0))[0];
  EXPECT_EQ(Text(member->GetProperty("Result")), "Approve");
  EXPECT_EQ(Text(member->GetProperty("Comment")), "fine");
  EXPECT_EQ(member->GetProperty("TimeStamp").GetType(), CValue::kTimeStamp);
  EXPECT_GT(member->GetProperty("TimeStamp").AsTimeStamp(), 0);
  // One of two parallel members has acted, so EvaluateTitle has not marked the step yet; Cai's
  // approval below does.
  EXPECT_TRUE(Step(work_id, 0)->GetProperty("Result").IsEmpty()) << "Cai has not acted";
  EXPECT_EQ(Act(work_id, {'c', 'a'}), 0);
  NewRequest();
  EXPECT_EQ(Text(Step(work_id, 0)->GetProperty("Result")), "Done");
  // The step passed with Cai's approval, and AdvanceRoute handed the work to Dan of the next step.
  EXPECT_TRUE(InRecept(dan_, work_id));
  LogOut();
  EXPECT_EQ(ErrorOf([&] { WorkFlow::WorkHandle(work_id, true, false, false, CValue()); }),
            10102);
  LogIn(dan_);
  EXPECT_EQ(ErrorOf([&] { WorkFlow::WorkHandle(work_id + 1000, true, false, false, CValue()); }),
            501);

  // A draft's members cannot act before it is filed.
  const int32_t draft = FileWork({{0, true, "b"}});
  NewRequest();
  // Taking the status away turns the filed work back into a draft that still has its route.
  GetWork(draft)->ResetProperty("Status");
  LogIn(ann_);
  EXPECT_EQ(ErrorOf([&] { WorkFlow::WorkHandle(draft, true, false, false, CValue()); }), 16319);
  // Refused before ComputeWorkStatus, which would have stored a status and so filed the draft.
  EXPECT_TRUE(GetWork(draft)->GetProperty("Status").IsEmpty());
}

TEST_F(RouteHandlingTest, OwnMemberThatActedBeforeIs16304) {
  // Cai is both the previous holder of Ann's member, still to confirm, and
  // a member who approved already.
  const int32_t work_id = FileWork({{1, false, "bc"}, {0, true, "d"}});
  NewRequest();
  std::vector<CScriptObject*> members = MembersOf(Step(work_id, 0));
  // Written directly, since acting through WorkHandle would also move the route.
  members[1]->SetPropertyText("Result", "Approve");
  // The open change is what makes GetCurrentTitle return this step for Cai; without it the error
  // would be 16319. The loop then confirms the change on Ann's member, comes to Cai's own and
  // finds a result there.
  AddChangeRecord(members[0], cai_);
  LogIn(cai_);
  EXPECT_EQ(ErrorOf([&] { WorkFlow::WorkHandle(work_id, false, false, true, CValue()); }), 16304);
}

TEST_F(RouteHandlingTest, FindActiveTitleAndGetCurrentTitleOverLeftOutSlots) {
  NewRequest();
  CScriptObject* work = LayOutWork({{1, false, "0c"}, {1, false, "b"}, {0, true, "d"}});
  CScriptObject* steps = work->GetObject("Titles");
  const std::vector<CScriptObject*> route = MembersOf(steps);
  // The slot at the head of the first step lets the route pass on, although Cai behind it has no
  // result.
  EXPECT_EQ(FindActiveTitle(steps), route[1]);
  EXPECT_EQ(WorkFlow::GetCurrentTitle(steps, ann_), route[1]);
  EXPECT_EQ(WorkFlow::GetCurrentTitle(steps, cai_), nullptr) << "behind the slot";
  EXPECT_EQ(WorkFlow::GetCurrentTitle(steps, dan_), nullptr);
  // Lower case on purpose: results are compared without regard to case. Were this not taken as a
  // rejection, the step would count as passed and the third one would be active.
  MembersOf(route[1])[0]->SetPropertyText("Result", "reject");
  EXPECT_EQ(FindActiveTitle(steps), route[1]) << "a rejected step stays active";
  EXPECT_EQ(WorkFlow::GetCurrentTitle(steps, dan_), nullptr);

  // An older layout kept the single member on the step itself.
  CScriptObject* old = CreateObjectIn("Object", steps);
  // Put in front of the other steps, so that the walk meets it first.
  ASSERT_TRUE(GetObjectCollection(steps)->AddHead(old));
  old->SetPropertyInt("UID", eve_);
  EXPECT_EQ(WorkFlow::GetCurrentTitle(steps, ann_), old);
  old->SetPropertyText("Result", "Approve");
  EXPECT_EQ(WorkFlow::GetCurrentTitle(steps, ann_), nullptr)
      << "the old step now has an empty member list, and Ann rejected";
  // Nobody added this list: GetCurrentTitle created it while passing the step.
  EXPECT_NE(old->GetObject("Members"), nullptr);
}

TEST_F(RouteHandlingTest, ComputeWorkStatusAndEvaluateTitle) {
  NewRequest();
  CScriptObject* work = LayOutWork({{1, false, "bc0"}, {0, true, "d"}});
  CScriptObject* first = Step(work, 0);
  // Starts at a value the function never writes, so the 0 below is proved to be stored.
  int32_t rejected = -1;
  EXPECT_EQ(EvaluateTitle(first, &rejected), 0);
  EXPECT_EQ(rejected, 0);
  MembersOf(first)[0]->SetPropertyText("Result", "Approve");
  MembersOf(first)[1]->SetPropertyText("Result", "Approve");
  EXPECT_EQ(EvaluateTitle(first, &rejected), 1) << "the slot ends the step";
  EXPECT_EQ(Text(first->GetProperty("Result")), "Done");
  // The first step has passed, but Dan in the last one is open, which leaves the status at its
  // running value.
  EXPECT_EQ(ComputeWorkStatus(work), "WorkSend");
  // In the last step any result but a rejection counts as passed, so the unusual case of the text
  // makes no difference here.
  MembersOf(Step(work, 1))[0]->SetPropertyText("Result", "APPROVE");
  EXPECT_EQ(ComputeWorkStatus(work), "WorkApprove");
  EXPECT_EQ(Text(work->GetProperty("Status")), "WorkApprove");
  // Dan's later approval stays in place: the walk meets the rejection in the first step and
  // returns before it gets to him.
  MembersOf(first)[1]->SetPropertyText("Result", "Reject");
  // The step is complete and rejected at once; the two answers do not exclude each other.
  EXPECT_EQ(EvaluateTitle(first, &rejected), 1);
  EXPECT_EQ(rejected, 1);
  EXPECT_EQ(ComputeWorkStatus(work), "WorkReject");
  work->SetPropertyInt("Canceled", 1);
  EXPECT_EQ(ComputeWorkStatus(work), "WorkCancel");
  EXPECT_EQ(Text(work->GetProperty("Status")), "WorkReject") << "a stop is not written here";
}

TEST_F(RouteHandlingTest, GetUserActionByStepType) {
  NewRequest();
  // One step for each branch: single, parallel, confirm, an unknown type 7, and a parallel step
  // whose member stands behind a slot.
  CScriptObject* work = LayOutWork({{0, false, "b"}, {1, false, "c"}, {4, false, "d"},
                                    {7, false, "e"}, {1, false, "0f"}});
  const struct {
    const char* label;
    int32_t decided;
    const char* status;
    int32_t stopped;
    // In the rejected row the single step keeps 0 while the parallel one drops to 2. In the
    // stopped row even type 7 gives 2, because the stop is tested before the type. Fay stays at -1
    // throughout: the slot before her ends the search.
    int32_t expected[5];  // steps 0..4 for their own member
  } cases[] = {
      {"running", 0, "WorkSend", 0, {0, 0, 2, -1, -1}},
      {"decided", 1, "WorkDecision", 0, {2, -1, 2, -1, -1}},
      {"rejected", 0, "WorkReject", 0, {0, 2, 2, -1, -1}},
      {"stopped", 0, "WorkCancel", 1, {2, 2, 2, 2, -1}},
  };
  const int32_t users[] = {ann_, cai_, dan_, eve_, fay_};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All three properties are set in each round, so no case inherits a value from the one before.
    work->SetPropertyInt("Decision", c.decided);
    work->SetPropertyText("Status", c.status);
    work->SetPropertyInt("Canceled", c.stopped);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(GetUserAction(work, Step(work, i), users[i]), c.expected[i]) << i;
    }
    EXPECT_EQ(GetUserAction(work, Step(work, 0), cai_), -1) << "not a member";
  }
  MembersOf(Step(work, 0))[0]->SetPropertyText("Result", "Approve");
  // The work is still stopped from the last case, so this also shows that a result counts before
  // the stop.
  EXPECT_EQ(GetUserAction(work, Step(work, 0), ann_), -1) << "acted";
  AddChangeRecord(MembersOf(Step(work, 0))[0], cai_);
  // The member has acted already, yet the change on it stays open for Cai until he confirms.
  EXPECT_EQ(GetUserAction(work, Step(work, 0), cai_), 2) << "previous holder";
}

TEST_F(RouteHandlingTest, GetCurrentUserNameShowsThreeNamesAndMore) {
  NewRequest();
  LogIn(mia_);
  CScriptObject* work = LayOutWork({{1, false, "bcde"}, {0, true, "f"}});
  const int32_t id = work->GetId();
  EXPECT_EQ(std::string(WorkFlow::GetCurrentUserName(id).ToLocal()), "Ann, Cai, Dan...");
  // With Ann done exactly three open members remain, the most that are listed without dots.
  MembersOf(Step(work, 0))[0]->SetPropertyText("Result", "Approve");
  EXPECT_EQ(std::string(WorkFlow::GetCurrentUserName(id).ToLocal()), "Cai, Dan, Eve");
  // Results are set without WorkHandle, so neither "Status" nor "Decision" changes. The query
  // therefore goes on to look for an active step, finds none and returns an empty text.
  for (CScriptObject* step : MembersOf(work->GetObject("Titles"))) {
    for (CScriptObject* member : MembersOf(step)) member->SetPropertyText("Result", "Approve");
  }
  EXPECT_EQ(std::string(WorkFlow::GetCurrentUserName(id).ToLocal()), "") << "nobody open";
  LogIn(gus_);
  SetAuthorize(true);
  EXPECT_EQ(ErrorOf([&] { WorkFlow::GetCurrentUserName(id); }), 16308) << "not readable";
}

TEST_F(RouteHandlingTest, GetCurrentMemberAndWorkFinish) {
  const int32_t work_id = FileWork({{1, false, "bc"}, {0, true, "d"}});
  NewRequest();
  LogIn(ann_);
  const int32_t step_id = Step(work_id, 0)->GetId();
  const std::vector<CScriptObject*> members = MembersOf(Step(work_id, 0));
  int32_t confirm = -1;
  EXPECT_EQ(WorkFlow::GetCurrentMember(work_id, step_id, ann_, &confirm), members[0]->GetId());
  EXPECT_EQ(confirm, 0);
  // Dan belongs to the next step and has no change here yet, so he acts through no member of this
  // one.
  EXPECT_EQ(WorkFlow::GetCurrentMember(work_id, step_id, dan_, &confirm), 0);
  // As previous holder of Cai's member Dan gets that member's id, with confirm set to 1.
  AddChangeRecord(members[1], dan_);
  EXPECT_EQ(WorkFlow::GetCurrentMember(work_id, step_id, dan_, &confirm), members[1]->GetId());
  EXPECT_EQ(confirm, 1);
  EXPECT_EQ(ErrorOf([&] { WorkFlow::GetCurrentMember(work_id, 99999, ann_, &confirm); }), 501);

  // Drops the change record. If it stayed, Dan's approval below would be refused with 16319: his
  // open change would lead him to the first step, where he could only confirm.
  DiscardRequest();
  LogIn(mia_);
  // Mia has not been handed any work to check, so she has no list to remove from.
  EXPECT_EQ(ErrorOf([] { WorkFlow::WorkFinish({1}); }), 501) << "no Verify list yet";
  // The third approval is the one at the decision step; it ends the route and fills Mia's list.
  for (char who : {'b', 'c', 'd'}) ASSERT_EQ(Act(work_id, {who, 'a'}), 0);
  NewRequest();
  LogIn(mia_);
  EXPECT_TRUE(InVerify(mia_, work_id));
  // The id that is not in the list comes first, to show that it does not keep the next one from
  // being removed.
  WorkFlow::WorkFinish({work_id + 1000, work_id});
  EXPECT_FALSE(InVerify(mia_, work_id));
}

}  // namespace
