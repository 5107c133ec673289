// The route commands of the "WorkFlow" command object: what they read from
// the request and their arguments, and what they hand back to the page.
#include <gtest/gtest.h>

#include <string>

#include "framework/files/database_entry.h"
#include "modules/workflow/route_test_support.h"
#include "store/objects/object_database.h"

namespace {

// Each test starts with one filed work: a parallel step of Ann and Cai ('b', 'c'), then the
// decision step of Dan ('d'). Nobody has acted on it yet, so Ann and Cai are the ones who may.
class RouteCommandsTest : public RouteTest {
 protected:
  void SetUp() override {
    RouteTest::SetUp();
    work_id_ = FileWork({{1, false, "bc"}, {0, true, "d"}});
    wid_ = std::to_string(work_id_);
  }
  // A fresh request of the user with the parameters.
  void As(char who, std::initializer_list<std::pair<const char*, std::string>> pairs = {}) {
    NewRequest();
    LogIn(User(who));
    Params(pairs);
  }
  int32_t work_id_ = 0;
  std::string wid_;
};

TEST_F(RouteCommandsTest, WorkHandleTakesTheFlagsByPresence) {
  As('b', {{"WID", wid_}});
  EXPECT_EQ(RunError("WorkHandle"), 10201);
  // Both buttons have empty values and Reject comes first in the request. Neither matters:
  // presence sets the flags, and the engine tests approve before reject.
  As('b', {{"WID", wid_}, {"Reject", ""}, {"Approve", ""}, {"Comment", "ok"}});
  EXPECT_EQ(Run("WorkHandle").GetType(), CValue::kNull);
  NewRequest();
  CScriptObject* member = MembersOf(Step(work_id_, 0))[0];
  EXPECT_EQ(Text(member->GetProperty("Result")), "Approve") << "approve wins";
  EXPECT_EQ(Text(member->GetProperty("Comment")), "ok");
  // Ann's member has its result now and Cai's is still open, so GetCurrentTitle finds no step for
  // her and the engine refuses before it looks at her member.
  As('b', {{"WID", wid_}, {"Approve", "1"}});
  EXPECT_EQ(RunError("WorkHandle"), 16319);
  As('c', {{"WID", wid_}, {"Confirm", "1"}});
  EXPECT_EQ(RunError("WorkHandle"), 16319) << "Cai may approve, not confirm";
}

// Actions on one work posted together must not both start from the same
// state: a POST holds the workflow database for writing, exclusively, from
// the moment it first reads a work to its commit. A GET only reads.
TEST_F(RouteCommandsTest, APostReadsTheWorkWithTheDatabaseOpenForWriting) {
  for (const bool post : {true, false}) {
    SCOPED_TRACE(post ? "POST" : "GET");
    As('b', {{"WID", wid_}, {"Approve", "1"}});
    program_.SetPost(post ? 1 : 0);
    CObjectDatabase& database = root_->GetDatabaseEntry("WorkFlow")->database;
    // The database must still be closed here, or the mode seen below could come from an earlier
    // opening and not from the query.
    ASSERT_FALSE(database.IsOpen());
    EXPECT_EQ(Run("GetCurrentTitle", {wid_, "0"}).AsInt(), Step(work_id_, 0)->GetId());
    // One comparison covers both rounds: read-only must be false for the POST and true for the
    // GET.
    EXPECT_EQ(database.GetMode() == CObjectDatabase::kModeReadOnly, !post);
  }
}

TEST_F(RouteCommandsTest, QueriesOfTheRoute) {
  As('b');
  const int32_t tid = Step(work_id_, 0)->GetId();
  EXPECT_EQ(Run("GetCurrentTitle", {wid_}).AsInt(), 0) << "two int arguments needed";
  EXPECT_EQ(Run("GetCurrentTitle", {wid_, "0"}).AsInt(), tid);
  // An unknown work is an error, not the 0 that stands for "no step to act at".
  EXPECT_EQ(RunError("GetCurrentTitle", {"99999", "0"}), 501);
  EXPECT_EQ(Run("GetCurrentUserName").GetType(), CValue::kNull);
  const CValue names = Run("GetCurrentUserName", {wid_});
  EXPECT_EQ(names.GetType(), CValue::kUString);
  EXPECT_EQ(Text(names), "Ann, Cai");

  const std::string own = std::to_string(MembersOf(Step(work_id_, 0))[0]->GetId());
  // The user id is left out, so the command answers 0 before it reaches the engine, yet it has
  // already written ChangedMember.
  EXPECT_EQ(Run("GetCurrentMember", {wid_, std::to_string(tid)}).AsInt(), 0);
  EXPECT_EQ(GetRequestParameters().GetValue("ChangedMember").AsInt(), 0);
  EXPECT_EQ(Text(Run("GetCurrentMember", {wid_, std::to_string(tid), std::to_string(ann_)})),
            own);
  // The type is checked as well, to show that the 0 was really stored as an integer.
  EXPECT_EQ(GetRequestParameters().GetValue("ChangedMember").GetType(), CValue::kInt);
  // Makes Dan the previous holder of Cai's member. He now acts through that member, but only to
  // confirm, which is what ChangedMember = 1 tells the page.
  AddChangeRecord(MembersOf(Step(work_id_, 0))[1], dan_);
  Run("GetCurrentMember", {wid_, std::to_string(tid), std::to_string(dan_)});
  EXPECT_EQ(GetRequestParameters().GetValue("ChangedMember").AsInt(), 1);
  Run("GetCurrentMember", {wid_, std::to_string(tid), std::to_string(ann_)});
  EXPECT_EQ(GetRequestParameters().GetValue("ChangedMember").AsInt(), 0) << "set anew each time";

  LogOut();
  // These commands ask for the login first, so the missing parameters do not change the error.
  // WorkHandle is not among them: without a button it throws 10201 before the login is looked at.
  for (const char* command : {"GetCurrentTitle", "GetCurrentMember", "GetCurrentUserName",
                              "WorkFinish", "WorkStop", "ChangeWorkMember"}) {
    EXPECT_EQ(RunError(command, {wid_, "0", "0"}), 10102) << command;
  }
}

TEST_F(RouteCommandsTest, ChangeWorkMemberReadsItsParameters) {
  const std::string tid = std::to_string(Step(work_id_, 0)->GetId());
  const std::string mid = std::to_string(MembersOf(Step(work_id_, 0))[1]->GetId());
  As('a', {{"WID", wid_}, {"TID", tid}, {"MID", mid}, {"NewUser", std::to_string(eve_)}});
  // All parameters are present, so 16321 can only come from the switch, which the next line turns
  // on.
  EXPECT_EQ(RunError("ChangeWorkMember"), 16321);
  GetWorkFlowRoot()->SetPropertyInt("AllowChangeRoute", 1);
  const struct {
    const char* missing;
    int expected;
  } cases[] = {{"WID", 501}, {"TID", 501}, {"MID", 501}, {"NewUser", 10204}};
  // Each round sends all parameters but one. The login of As('a') outlives ClearRequest, otherwise
  // the error would be 10102.
  for (const auto& c : cases) {
    ClearRequest();
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"WID", wid_},
                                      {"TID", tid},
                                      {"MID", mid},
                                      {"NewUser", std::to_string(eve_)}}) {
      if (std::string(name) != c.missing) Param(name, value);
    }
    EXPECT_EQ(RunError("ChangeWorkMember"), c.expected) << c.missing;
  }
  ClearRequest();
  Params({{"WID", wid_}, {"TID", tid}, {"MID", mid}, {"NewUser", std::to_string(eve_)},
          {"Comment", "away"}});
  EXPECT_EQ(Run("ChangeWorkMember").GetType(), CValue::kNull);
  NewRequest();
  // Read in a new request: Cai's place in the step now belongs to Eve.
  EXPECT_EQ(MembersOf(Step(work_id_, 0))[1]->GetProperty("UID").AsInt(), eve_);
}

TEST_F(RouteCommandsTest, StopAndFinish) {
  // Ann is a member of the route but did not file the work, so stopping it is refused with 16308.
  As('b', {{"WID", wid_}, {"CancelComment", "no"}});
  EXPECT_EQ(RunError("WorkStop"), 16308);
  As('a', {{"WID", wid_}, {"CancelComment", "no"}});
  Run("WorkStop");
  NewRequest();
  EXPECT_EQ(Text(GetWork(work_id_)->GetProperty("CancelComment")), "no");

  // Two works approved; the filer finishes both with one command.
  const int32_t first = FileWork({{0, true, "b"}});
  const int32_t second = FileWork({{0, true, "b"}});
  // Ann is the only member of a lone decision step, so her approval completes the route and puts
  // each work into Mia's "Verify" list.
  for (int32_t id : {first, second}) ASSERT_EQ(Act(id, {'b', 'a'}), 0);
  // The same name twice: the command must collect both ids, not just the first.
  As('a', {{"WID", std::to_string(first)}, {"WID", std::to_string(second)}});
  Run("WorkFinish");
  NewRequest();
  EXPECT_FALSE(InVerify(mia_, first));
  EXPECT_FALSE(InVerify(mia_, second));
}

}  // namespace
