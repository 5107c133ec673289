/*
 * Runs the route operations against a store with a few office users (Mia, Ann, Cai, Dan, Eve) and
 * checks what they leave in a form's step list and in the personal step draft. One part calls the
 * C++ functions directly; the last test goes through the script commands, which read the same data
 * from request parameters and text arguments. Tables of cases carry a text that names the failing
 * row. Steps are found by the id that adding returned, because a new step may land in front of
 * older ones.
 */
#include "modules/workflow/route_titles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/workflow/filing_test_support.h"
#include "store/objects/u_string.h"

namespace {

using Ids = std::vector<int32_t>;

// Adds to the filing fixture short forms of the step calls. AddStep names a step "Approval" unless
// told otherwise, so tests about order need to give no more than kind and type. The kind decides
// where the step goes, while the type is stored on it.
class RouteTitleTest : public FilingTest {
 protected:
  // A step of the kind ("Decision", "Confirm", else approval).
  int32_t AddStep(int32_t form, const char* kind, int32_t type, const Ids& users = {},
                  int32_t name = kApproval) {
    return WorkFlow::TitleAdd(form, Value(kind), name, type, users);
  }
  std::vector<int32_t> Types(int32_t form) {
    std::vector<int32_t> types;
    for (CScriptObject* step : Steps(form)) {
      const bool decision = step->GetProperty("Decision").AsInt() != 0;
      types.push_back(decision ? -1 : step->GetProperty("ParallelType").AsInt());
    }
    return types;
  }
  std::string DefUsers(int32_t form, int32_t step, bool limit, bool brackets) {
    // The text is held in a local so that ToLocal reads from an object that lives until the
    // std::string is built.
    CUString text = WorkFlow::GetTitleDefUsers(form, step, limit, brackets);
    return text.ToLocal();
  }
};

constexpr int32_t kDecisionMark = -1;  // how Types() shows the decision step

TEST_F(RouteTitleTest, TitleAddTakesDefaultMembersByType) {
  // An id well past the last user made, standing for a user who does not exist.
  const int32_t unknown = eve_ + 100;
  struct Case {
    const char* what;
    int32_t type;
    Ids users;
    Ids defaults;
  } cases[] = {
      {"serial: the first id only", kStepSerial, {ann_, cai_, dan_}, {ann_}},
      {"parallel: all three", kStepParallel, {ann_, cai_, dan_}, {ann_, cai_, dan_}},
      {"confirmation: all three", kStepConfirm, {ann_, cai_, dan_}, {ann_, cai_, dan_}},
      {"an unknown id is skipped", kStepParallel, {ann_, unknown, cai_}, {ann_, cai_}},
      {"serial with an unknown first id", kStepSerial, {unknown, ann_}, {}},
      {"0 is kept", kStepParallel, {0, ann_}, {0, ann_}},
      {"a repeated id once", kStepParallel, {ann_, ann_, cai_}, {ann_, cai_}},
  };
  const int32_t form = NewForm("Expense");
  // The rows share one form, so approvals added after the confirmation row are placed in front of
  // it. That is why the step is fetched by id and not taken from the end of the list. For a serial
  // step the list is cut to its first id before ids are checked: {unknown, ann_} leaves no member
  // and does not fall through to ann_.
  for (const Case& c : cases) {
    const int32_t id = AddStep(form, "Approval", c.type, c.users);
    CScriptObject* step = GetObjectCollection(Form(form)->GetObject("Titles"))->Get(id);
    ASSERT_NE(step, nullptr) << c.what;
    EXPECT_EQ(MemberInts(step, "Default"), c.defaults) << c.what;
    EXPECT_EQ(step->GetProperty("ParallelType").AsInt(), c.type) << c.what;
    EXPECT_STREQ(step->GetProperty("Name").AsText(), "Approval") << c.what;
  }
  // Adding steps also marks the form with the id of mia_, beside the change to its step list.
  EXPECT_EQ(Form(form)->GetProperty("RenewUID").AsInt(), mia_);
}

TEST_F(RouteTitleTest, TitleAddRefusals) {
  const int32_t form = NewForm("Expense");
  // The first row below needs a decision step in place. The lower-case kind also shows that the
  // kind is matched without regard to case, for otherwise the step would be an approval and no
  // 16322 would follow.
  AddStep(form, "decision", kStepSerial, {cai_}, kDecisionName);
  struct Case {
    const char* what;
    int32_t form;
    const char* kind;
    int32_t type;
    int32_t name;
    int error;
  } cases[] = {
      {"a second decision step", form, "Decision", kStepSerial, kDecisionName, 16322},
      {"a blank step name", form, "Approval", kStepSerial, kBlankName, 10204},
      {"a name index past the list", form, "Approval", kStepSerial, 9, 10204},
      {"a step type the route has not", form, "Approval", 2, kApproval, 10204},
      {"an unknown form", form + 999, "Approval", kStepSerial, kApproval, 501},
  };
  // Each row is wrong in one respect and passes no user ids, so the error can come from nothing
  // but the field its text names.
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { WorkFlow::TitleAdd(c.form, Value(c.kind), c.name, c.type, {}); }),
              c.error)
        << c.what;
  }
  // The form had one step before the rows ran, so a step that was added and then refused would
  // show here as a second one.
  EXPECT_EQ(Steps(form).size(), 1u) << "no refused step stays";

  // Names mia_ as workflow manager through the command, then signs in as ann_, who is not one. The
  // same call therefore fails with 16308 for her and with 10102 once nobody is logged in.
  Params({{"Authorize", "1"}, {"UID", std::to_string(mia_)}});
  Run("SetManager");
  LogIn(ann_);
  EXPECT_EQ(ErrorOf([&] { AddStep(form, "Approval", kStepSerial); }), 16308);
  LogOut();
  EXPECT_EQ(ErrorOf([&] { AddStep(form, "Approval", kStepSerial); }), 10102);
}

// Steps are placed so that the route stays: approvals, the decision step,
// confirmations.
TEST_F(RouteTitleTest, NewStepsKeepTheRouteOrder) {
  // Each row gives the route built first, the step then added and the index it must get, counted
  // from 0. In the first row the route is approval, confirmation, confirmation; the decision step
  // takes index 1 and pushes both confirmations back. In the second row the new approval takes
  // index 1 and the decision step moves from 1 to 2.
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int32_t>> route;  // kind, type
    const char* kind;
    int32_t type;
    size_t position;
  } cases[] = {
      {"a decision step goes before the trailing confirmations",
       {{"Approval", kStepSerial}, {"Confirm", kStepConfirm}, {"Confirm", kStepConfirm}},
       "Decision", kStepSerial, 1},
      {"an approval goes before the decision step",
       {{"Approval", kStepSerial}, {"Decision", kStepSerial}, {"Confirm", kStepConfirm}},
       "Approval", kStepParallel, 1},
      {"an approval goes before confirmations without a decision step",
       {{"Approval", kStepSerial}, {"Confirm", kStepConfirm}}, "Approval", kStepSerial, 1},
      {"a confirmation goes to the end",
       {{"Approval", kStepSerial}, {"Decision", kStepSerial}}, "Confirm", kStepConfirm, 2},
      {"a first step", {}, "Approval", kStepSerial, 0},
  };
  for (const Case& c : cases) {
    const int32_t form = NewForm(c.what);
    // The rows list their steps in route order, so each of these goes to the end and the list
    // matches the row before the step under test is added.
    for (const auto& [kind, type] : c.route) AddStep(form, kind, type);
    const int32_t id = AddStep(form, c.kind, c.type);
    const Ids order = IdsOf(Steps(form));
    // Stops the test when a step is missing, since the next line indexes the list by position.
    ASSERT_EQ(order.size(), c.route.size() + 1) << c.what;
    EXPECT_EQ(order[c.position], id) << c.what;
  }
}

TEST_F(RouteTitleTest, LayoutOperationsOnAList) {
  const int32_t form = NewForm("Expense");
  // Works on the form's own list, so Steps(form) below sees what the layout functions did.
  CScriptObject* steps = WorkFlowTitles(Form(form), "List");
  EXPECT_EQ(HasDecisionTitle(steps), 0);
  CScriptObject* approval = InsertRouteTitle(steps);
  // The layout functions place a step but leave its type to the caller. The types must be set
  // before the next call, because AddDecisionTitle tells trailing confirmations from approvals by
  // them.
  approval->SetPropertyInt("ParallelType", kStepSerial);
  CScriptObject* confirmation = AppendRouteTitle(steps);
  confirmation->SetPropertyInt("ParallelType", kStepConfirm);
  // The list is approval, confirmation at this point, and the decision step has to land between
  // them: index 1 of three.
  CScriptObject* decision = AddDecisionTitle(steps);
  EXPECT_EQ(decision->GetProperty("Decision").AsInt(), 1);
  EXPECT_EQ(HasDecisionTitle(steps), 1);
  EXPECT_EQ(IdsOf(Steps(form)), (Ids{approval->GetId(), decision->GetId(), confirmation->GetId()}));
  EXPECT_EQ(ErrorOf([&] { AddDecisionTitle(steps); }), 16322);
  // A null list is answered with null and no error, so callers must look at the result before they
  // use it.
  EXPECT_EQ(InsertRouteTitle(nullptr), nullptr);
}

TEST_F(RouteTitleTest, ChangeTitleOrderKeepsTheRouteOrder) {
  const int32_t form = NewForm("Expense");
  const int32_t first = AddStep(form, "Approval", kStepSerial);
  const int32_t parallel = AddStep(form, "Approval", kStepParallel);
  const int32_t decision = AddStep(form, "Decision", kStepSerial);
  const int32_t check1 = AddStep(form, "Confirm", kStepConfirm);
  const int32_t check2 = AddStep(form, "Confirm", kStepConfirm);
  // One route with every kind of neighbour: two approvals, the decision step and two
  // confirmations. A swap is allowed inside the first pair and inside the last pair, and refused
  // across the decision step.
  const Ids route = {first, parallel, decision, check1, check2};
  ASSERT_EQ(IdsOf(Steps(form)), route);
  struct Case {
    const char* what;
    bool up;
    int32_t step;
  } refused[] = {
      {"the decision step up", true, decision},
      {"the decision step down", false, decision},
      {"the first step up", true, first},
      {"the last step down", false, check2},
      {"a confirmation above the decision step", true, check1},
      {"an approval below the decision step", false, parallel},
      {"an unknown step", true, 999999},
  };
  // The order is compared after each row as well as the answer, so a move that answers 0 but still
  // swaps steps is caught in the row that caused it.
  for (const Case& c : refused) {
    EXPECT_EQ(WorkFlow::ChangeTitleOrder(c.up, form, c.step), 0) << c.what;
    EXPECT_EQ(IdsOf(Steps(form)), route) << c.what;
  }
  // Two moves that stay within their kind. The first approval goes down one place, giving
  // parallel, first; the last confirmation goes up one, giving check2, check1. The decision step
  // keeps index 2.
  EXPECT_EQ(WorkFlow::ChangeTitleOrder(false, form, first), 1);
  EXPECT_EQ(WorkFlow::ChangeTitleOrder(true, form, check2), 1);
  EXPECT_EQ(IdsOf(Steps(form)), (Ids{parallel, first, decision, check2, check1}));

  // Without a decision step: a confirmation never above a serial step, a
  // serial step never below a confirmation.
  const int32_t plain = NewForm("Plain");
  const int32_t serial = AddStep(plain, "Approval", kStepSerial);
  const int32_t confirm = AddStep(plain, "Confirm", kStepConfirm);
  EXPECT_EQ(WorkFlow::ChangeTitleOrder(true, plain, confirm), 0);
  EXPECT_EQ(WorkFlow::ChangeTitleOrder(false, plain, serial), 0);
}

TEST_F(RouteTitleTest, TitleModifyRetypesAndReplacesMembers) {
  const int32_t form = NewForm("Expense");
  const int32_t decision = AddStep(form, "Decision", kStepSerial, {ann_}, kDecisionName);
  // Two users are given to a serial step, so cai_ alone stays and ann_, the earlier default, is
  // gone: members are replaced, not added to.
  WorkFlow::TitleModify(form, decision, kCheck, kStepSerial, {cai_, dan_});
  // The pointer is used again after the second change, which relies on TitleModify changing the
  // step in place and not putting a new record in the list.
  CScriptObject* step = Steps(form).front();
  EXPECT_EQ(step->GetProperty("Decision").AsInt(), 1) << "type 0 keeps the decision mark";
  EXPECT_STREQ(step->GetProperty("Name").AsText(), "Check");
  EXPECT_EQ(MemberInts(step, "Default"), Ids{cai_});
  // The same two users with type 1 are both kept. A decision step has type 0, so this change also
  // turns it into an ordinary approval step.
  WorkFlow::TitleModify(form, decision, kCheck, kStepParallel, {cai_, dan_});
  EXPECT_EQ(step->GetProperty("Decision").AsInt(), 0) << "type 1 takes it away";
  EXPECT_EQ(MemberInts(step, "Default"), (Ids{cai_, dan_}));
  EXPECT_EQ(WorkFlow::IsDecisionTitle(form, decision), 0);

  // Three refusals: a blank shared name, type 3, which lies between the known types 1 and 4, and a
  // step id the form does not have. The valid step is still there afterwards, which the deletion
  // below confirms by answering its id.
  EXPECT_EQ(ErrorOf([&] { WorkFlow::TitleModify(form, decision, kBlankName, 0, {}); }), 10204);
  EXPECT_EQ(ErrorOf([&] { WorkFlow::TitleModify(form, decision, kCheck, 3, {}); }), 10204);
  EXPECT_EQ(ErrorOf([&] { WorkFlow::TitleModify(form, 999999, kCheck, 0, {}); }), 501);
  EXPECT_EQ(WorkFlow::TitleDelete(form, decision), decision);
  EXPECT_TRUE(Steps(form).empty());
}

TEST_F(RouteTitleTest, GetTitleDefUsersNamesTheMembers) {
  const int32_t form = NewForm("Expense");
  // Five members, to go past the limit of three names.
  const int32_t five = AddStep(form, "Approval", kStepParallel, {mia_, ann_, cai_, dan_, eve_});
  // One left-out slot is enough to make the whole text "Omitted"; ann_, the other member, is not
  // named.
  const int32_t omitted = AddStep(form, "Approval", kStepParallel, {0, ann_});
  // Exactly three members: with the limit on, all three are named and no dots follow. Eve is in
  // the middle so that her removal later also tests the separator.
  const int32_t gone = AddStep(form, "Approval", kStepParallel, {ann_, eve_, cai_});
  struct Case {
    int32_t step;
    bool limit;
    bool brackets;
    const char* text;
  } cases[] = {
      {five, true, false, "Mia, Ann, Cai..."},
      {five, false, false, "Mia, Ann, Cai, Dan, Eve"},
      {omitted, false, false, "Omitted"},
      {omitted, true, true, "(Omitted)"},
      {gone, true, false, "Ann, Eve, Cai"},
      {999999, true, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefUsers(form, c.step, c.limit, c.brackets), c.text) << c.text;
  }
  // A member whose user was removed afterwards is passed over.
  GetObjectCollection(root_->GetObject("Users"))->Remove(eve_);
  // The step still holds Eve's id, but no user answers to it. Ann and Cai are joined by a single
  // separator, with no empty name between them.
  EXPECT_EQ(DefUsers(form, gone, true, false), "Ann, Cai");
}

TEST_F(RouteTitleTest, StepDraftKeepsKindNameAndDefaults) {
  // Asking for the draft makes the draft itself, but its "Title" appears when a title operation
  // first needs it.
  CScriptObject* title = GetWorkFlowDraft()->GetObject("Title");
  EXPECT_EQ(title, nullptr) << "made on first use";
  struct Case {
    const char* kind;
    Ids users;
    Ids defaults;
  } cases[] = {
      {"Serial", {ann_, cai_, dan_}, {ann_}},
      {"serial", {cai_, ann_}, {cai_}},
      {"Parallel", {ann_, cai_, dan_}, {ann_, cai_, dan_}},
  };
  // Each fill replaces the one before: the second row starts after {ann_} and ends with {cai_}
  // alone. "serial" in lower case is still cut to one id, yet the kind is stored as it was
  // written, which the exact comparison below shows.
  for (const Case& c : cases) {
    WorkFlow::SetFormDraft(Value(c.kind), Value("Own name"), false, CValue::Null, c.users);
    // Fetched again on each pass, since before the first fill there was no title to point to.
    title = GetWorkFlowDraft()->GetObject("Title");
    ASSERT_NE(title, nullptr);
    CValueCollection* defaults = GetValueCollection(title->GetObject("Defaults"));
    Ids kept;
    for (int32_t i = 0; i < defaults->GetCount(); ++i) kept.push_back(defaults->GetAt(i).AsInt());
    EXPECT_EQ(kept, c.defaults) << c.kind;
    EXPECT_STREQ(title->GetProperty("ParallelType").AsText(), c.kind);
    EXPECT_STREQ(title->GetProperty("Name").AsText(), "Own name");
  }
  // With by_index true the shared name at kCheck is used. The title pointer from the loop is kept,
  // so this also relies on the fill working on the same title object.
  WorkFlow::SetFormDraft(Value("Confirm"), CValue::Null, true, CValue(kCheck), {});
  EXPECT_STREQ(title->GetProperty("Name").AsText(), "Check") << "the shared name by index";

  WorkFlow::ClearTitleDraft();
  EXPECT_TRUE(title->GetProperty("Name").IsEmpty());
  EXPECT_STREQ(title->GetProperty("ParallelType").AsText(), "Serial");
  // The list is emptied and stays in place; the checks below go on using this pointer while
  // defaults are set and cleared.
  CValueCollection* defaults = GetValueCollection(title->GetObject("Defaults"));
  EXPECT_EQ(defaults->GetCount(), 0);

  // User 0 is an accepted default for a serial step and counts as one entry. For a decision step
  // the same call is refused, because that step may not be left out.
  WorkFlow::FormDraftSetDefUser(true, Value("Serial"), 0);
  EXPECT_EQ(defaults->GetCount(), 1);
  EXPECT_EQ(ErrorOf([] { WorkFlow::FormDraftSetDefUser(true, Value("decision"), 0); }), 16306);
  WorkFlow::FormDraftSetDefUser(true, Value("Decision"), ann_);
  EXPECT_EQ(defaults->GetAt(0).AsInt(), ann_);
  // With set false the list is just emptied and the user id is not looked at, so -1 adds nothing.
  WorkFlow::FormDraftSetDefUser(false, Value("Decision"), -1);
  EXPECT_EQ(defaults->GetCount(), 0);
  LogOut();
  EXPECT_EQ(ErrorOf([] { WorkFlow::ClearTitleDraft(); }), 10102);
}

TEST_F(RouteTitleTest, StepCommandsReadTheirParameters) {
  const int32_t form = NewForm("Expense");
  const std::string id = std::to_string(form);
  // A parallel step takes its members from check boxes named by user id,
  // never from DefUser.
  Params({{"ID", id}, {"TitleIDSel", "0"}, {"Type", "Parallel"}, {"DefUser", std::to_string(dan_)},
          {std::to_string(ann_).c_str(), "on"}, {std::to_string(cai_).c_str(), "1"}, {"007", "1"}});
  // The kind is the command's argument and the rest comes from the request. A box counts whatever
  // its value, "on" or "1". "007" adds no member, and neither does DefUser, so dan_ is missing
  // from the result.
  const CValue parallel = Run("TitleAdd", {"Approval"});
  ASSERT_EQ(parallel.GetType(), CValue::kInt);
  EXPECT_EQ(MemberInts(Steps(form).front(), "Default"), (Ids{ann_, cai_}));

  ClearRequest();
  Params({{"ID", id}, {"TitleIDSel", "1"}, {"Type", "Serial"}, {"DefUser", std::to_string(dan_)},
          {std::to_string(ann_).c_str(), "1"}});
  // The reverse of the step above: a serial step takes DefUser and ignores the checked box of
  // ann_. With no confirmations in the route the decision step is the last one, hence back().
  const CValue decision = Run("TitleAdd", {"Decision"});
  EXPECT_EQ(MemberInts(Steps(form).back(), "Default"), Ids{dan_});
  EXPECT_EQ(Run("IsDecisionTitle", {id, decision.AsText()}).AsInt(), 1);
  EXPECT_EQ(Run("IsDecisionTitle", {id, parallel.AsText()}).AsInt(), 0);
  EXPECT_EQ(Run("GetTitleDefUsers", {id, decision.AsText(), "1", "0"}).AsText(),
            std::string("Dan"));
  EXPECT_EQ(Run("GetTitleDefUsers", {id, decision.AsText(), "1"}).GetType(), CValue::kInt)
      << "false with three arguments";
  // Direction, form and step are passed as text; "0" means down. A decision step does not move, so
  // the answer is 0.
  EXPECT_EQ(Run("ChangeTitleOrder", {"0", id, decision.AsText()}).AsInt(), 0);
  // The request still holds the parameters of the accepted call, so the decision step already in
  // the form is the reason for the refusal.
  EXPECT_EQ(RunError("TitleAdd", {"Decision"}), 16322);

  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> parameters;
    std::vector<std::string> arguments;
    int error;
  } cases[] = {
      {"no kind argument", {{"ID", id}, {"TitleIDSel", "0"}, {"Type", "Serial"}}, {}, 501},
      {"no ID", {{"TitleIDSel", "0"}, {"Type", "Serial"}}, {"x"}, 501},
      {"no TitleIDSel", {{"ID", id}, {"Type", "Serial"}}, {"x"}, 10204},
      {"no Type", {{"ID", id}, {"TitleIDSel", "0"}}, {"x"}, 10204},
  };
  // Drops one input at a time. A missing kind argument or form id counts as an unknown object
  // (501), a missing name index or type as a bad step (10204). The request is cleared first, or a
  // parameter left by the previous row would fill the gap.
  for (const Case& c : cases) {
    ClearRequest();
    for (const auto& [name, value] : c.parameters) Param(name, value);
    CScriptObject* commands = root_->GetCommands().GetObject("WorkFlow");
    CValueList list;
    for (const std::string& argument : c.arguments) list.Add(Value(argument));
    // Invokes the command object directly with a list built here, so the first row can pass a
    // truly empty argument list.
    EXPECT_EQ(ErrorOf([&] { commands->Invoke("TitleAdd", &list); }), c.error) << c.what;
  }

  ClearRequest();
  Params({{"ID", id}, {"TID", parallel.AsText()}, {"TitleIDSel", "2"}, {"Type", "Other"},
          {"TitleName", "x"}});
  // "Other" is refused even though the remaining parameters are complete; an unknown type text
  // does not fall back to one of the three types.
  EXPECT_EQ(RunError("TitleModify"), 10204) << "only the three types";
  ClearRequest();
  Params({{"ID", id}, {"TID", parallel.AsText()}, {"TitleIDSel", "2"}, {"Type", "Confirm"}});
  EXPECT_EQ(RunError("TitleModify"), 10204) << "no TitleName";
  // Adds to the request that was just refused, so TitleName is shown to be the one thing it
  // lacked. The member comes from Eve's check box, as a confirmation step reads boxes like a
  // parallel one.
  Param("TitleName", "x");
  Param(std::to_string(eve_).c_str(), "1");
  Run("TitleModify");
  EXPECT_EQ(MemberInts(Steps(form).front(), "Default"), Ids{eve_});

  // The step draft's check boxes: "0" alone means a left-out member.
  ClearRequest();
  Params({{"Type", "Parallel"}, {"0", "1"}, {std::to_string(ann_).c_str(), "1"}});
  Run("SetFormDraft", {"2"});
  CScriptObject* title = GetWorkFlowDraft()->GetObject("Title");
  CValueCollection* defaults = GetValueCollection(title->GetObject("Defaults"));
  ASSERT_EQ(defaults->GetCount(), 1);
  EXPECT_EQ(defaults->GetAt(0).AsInt(), 0);
  EXPECT_STREQ(title->GetProperty("Name").AsText(), "Check");
  ClearRequest();
  Params({{"Type", "Parallel"}, {std::to_string(cai_).c_str(), "1"}, {std::to_string(ann_).c_str(), "1"}});
  Run("SetFormDraft");
  // The boxes were sent as cai_, ann_, but ann_ is stored first. The left-out slot from the fill
  // before is gone.
  ASSERT_EQ(defaults->GetCount(), 2) << "in the order of the user list";
  EXPECT_EQ(defaults->GetAt(0).AsInt(), ann_);
  // One argument is too few, so the call fails with 501 before the rule on left-out decision steps
  // is reached; with "0" as user it gets that far.
  EXPECT_EQ(RunError("FormDraftSetDefUser", {"Decision"}), 501);
  EXPECT_EQ(RunError("FormDraftSetDefUser", {"Decision", "0"}), 16306);
}

}  // namespace
