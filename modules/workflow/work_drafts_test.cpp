/*
 * Runs the draft and filing functions against a store with one form, partly by direct calls and
 * partly through commands run by name, and then reads the resulting objects, box lists and stored
 * files. The request's parameters, its uploads and the logged-in user are shared state that the
 * code under test reads, so a test clears or replaces them between calls. A form's items and steps
 * have their own ids, and a work made from the form holds copies with other ids; the helpers lead
 * from one to the other. Removing a stored file takes effect only when the next request starts, so
 * checks on disk follow a change of request.
 */
#include "modules/workflow/work_drafts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/workflow/filing_test_support.h"
#include "store/objects/store_object.h"

namespace {

using Ids = std::vector<int32_t>;

// A form "Expense" with the items Amount (number) and Tax (a tenth of
// it), and the route: Approval (parallel: Ann and a left-out member),
// Check (Dan), the decision step (Cai).
class WorkDraftTest : public FilingTest {
 protected:
  // Leaves Ann logged in on a fresh request, so a test that switches nobody acts as the filer and
  // as a member of the first step.
  void SetUp() override {
    FilingTest::SetUp();
    form_ = NewForm("Expense");
    Params({{"ID", std::to_string(form_)}, {"Type", "Number"}, {"Name", "Amount"}});
    amount_ = Run("ItemAdd").AsInt();
    ClearRequest();
    // Tax names Amount by id as its first operand, so Amount has to exist first. An Amount of 1200
    // gives 1200 * 0.1 = 120.
    Params({{"ID", std::to_string(form_)}, {"Type", "Calculation"}, {"Name", "Tax"},
            {"CalcType", "Operation"}, {"Operand1", std::to_string(amount_)},
            {"Operator", "Multi"}, {"Number2", "0.1"}});
    tax_ = Run("ItemAdd").AsInt();
    ClearRequest();
    // The order of these three calls is the order of the route, and the tests rely on it when they
    // index a work's steps with 0, 1 and 2. The 0 beside Ann is a left-out member: it takes a
    // place in the step but names no user.
    approval_ = WorkFlow::TitleAdd(form_, Value("Approval"), kApproval, kStepParallel, {ann_, 0});
    check_ = WorkFlow::TitleAdd(form_, Value("Approval"), kCheck, kStepSerial, {dan_});
    decision_ = WorkFlow::TitleAdd(form_, Value("Decision"), kDecisionName, kStepSerial, {cai_});
    NextRequestAs(ann_);
  }

  // Also stands for the commit of the previous request: files queued for removal are still on disk
  // before this call and gone after it. The login comes after the new request, so it belongs to
  // that request.
  void NextRequestAs(int32_t user) {
    NewRequest();
    LogIn(user);
  }

  // A draft of the form by the logged-in user, with the parameters.
  // Uploads of the request stay.
  int32_t Create(std::initializer_list<std::pair<const char*, std::string>> parameters = {}) {
    // Parameters are emptied before and after the call, so leftovers of an earlier command do not
    // reach WorkCreate and a later Run does not see the draft's inputs. The names are plain
    // pointers; a temporary string behind one lives until the calling statement ends, which is
    // long enough here.
    GetRequestParameters().RemoveAll();
    Param("ID", std::to_string(form_));
    Params(parameters);
    const int32_t id = WorkFlow::WorkCreate(GetRequestParameters());
    GetRequestParameters().RemoveAll();
    return id;
  }
  // When WorkCreate throws, the second clearing in Create is skipped and the refused parameters
  // stay in the request; the next Create clears them first.
  int32_t CreateError(std::initializer_list<std::pair<const char*, std::string>> parameters) {
    return ErrorOf([&] { Create(parameters); });
  }
  void Send(int32_t work) { WorkFlow::WorkSend(work); }

  // Null once the work has been deleted, which is how the tests see a removal.
  CScriptObject* Work(int32_t id) { return GetObjectCollection(GetWorkCollection())->Get(id); }
  std::vector<CScriptObject*> WorkSteps(int32_t id) {
    return MembersOf(Work(id)->GetObject("Titles"));
  }
  // Whether the work is in the relation of the user's box.
  bool InBox(int32_t user, const char* relation, int32_t work) {
    auto* box = static_cast<CStoreObject*>(GetWorkBox(user)->GetInterface(kInterfaceNamedLists));
    // A relation that has no list yet counts as not holding the work.
    CObjectCollection* list = GetObjectCollection(box->GetRelation(relation));
    return list && list->Contains(work);
  }
  // Leads from the form's item to the work's copy of it: the copy has an id of its own and keeps
  // the definition's id in "IID".
  CScriptObject* ItemOf(int32_t work, int32_t definition) {
    return FindElementByProperty(Work(work)->GetObject("Items"), "IID", CValue(definition));
  }
  // Switches the access check on and names the managers, one "UID" parameter for each. Both
  // clearings matter: the request is empty afterwards, so a test has to set its own parameters
  // after this call, not before.
  void SetAuthorize(Ids managers) {
    ClearRequest();
    Param("Authorize", "1");
    for (int32_t id : managers) Param("UID", std::to_string(id));
    Run("SetManager");
    ClearRequest();
  }
  // One uploaded file of the request, sent as the given form field.
  void Upload(const std::string& field, const std::string& bytes) {
    // The request has one body that all uploads share, and a file is a range in it with an
    // inclusive end. Each call allocates the body again with the earlier bytes in front, so the
    // ranges of files added before stay right: "one" takes 0 to 2, and "two" added after it takes
    // 3 to 5.
    CUploadedFiles& uploads = GetRequestUploads();
    const std::string body = body_ + bytes;
    std::memcpy(uploads.AllocateBody(body.size()), body.data(), body.size());
    CUploadedFile* file = uploads.AddNew();
    file->name = field;
    file->value = "receipt.txt";
    file->content_type = "text/plain";
    file->start = static_cast<int32_t>(body_.size());
    file->end = static_cast<int32_t>(body.size()) - 1;
    body_ = body;
  }
  // The file is named by its id alone, so a test can still look for it after the work and its file
  // object are gone.
  std::string StoredFile(int32_t id) const {
    return instance_ + "/qrv4v2/file/WorkFlow/" + std::to_string(id);
  }

  // These are ids of the form's items and steps. A work's copies are found through "IID" for items
  // and "TID" for steps.
  int32_t form_ = 0;
  int32_t amount_ = 0;
  int32_t tax_ = 0;
  int32_t approval_ = 0;
  int32_t check_ = 0;
  int32_t decision_ = 0;
  // Bytes of the uploads so far in this test. It is not reset between requests, so a later upload
  // starts behind the earlier ones even if those belonged to another request.
  std::string body_;
};

TEST_F(WorkDraftTest, WorkCreateCopiesItemsAndRoute) {
  // At creation the item inputs are named by the form's item ids, since the work's own items do
  // not exist yet. "Omission" is the text that a left-out member shows in place of a user name.
  const int32_t id =
      Create({{"Subject", "Taxi"}, {"Submit", "1"}, {std::to_string(amount_).c_str(), "1200"},
              {"Omission", "nobody"}});
  CScriptObject* work = Work(id);
  ASSERT_NE(work, nullptr);
  EXPECT_TRUE(work->GetProperty("Status").IsEmpty()) << "a draft";
  EXPECT_EQ(work->GetProperty("UID").AsInt(), ann_);
  EXPECT_STREQ(work->GetProperty("User").AsText(), "Ann");
  EXPECT_STREQ(work->GetProperty("Name").AsText(), "Expense");
  EXPECT_STREQ(work->GetProperty("Subject").AsText(), "Taxi");
  EXPECT_EQ(work->GetProperty("FID").AsInt(), form_);
  EXPECT_EQ(work->GetProperty("FileItem").AsInt(), 1) << "the form takes no free attachments";
  EXPECT_EQ(GetWorkBox(ann_)->GetProperty("Draft").AsInt(), id);
  EXPECT_EQ(ItemOf(id, amount_)->GetProperty("Value").AsInt(), 1200);
  // Tax was not sent; it is computed while the draft is made, 1200 * 0.1 = 120.
  EXPECT_DOUBLE_EQ(ItemOf(id, tax_)->GetProperty("Value").AsDouble(), 120.0);

  const std::vector<CScriptObject*> steps = WorkSteps(id);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0]->GetProperty("TID").AsInt(), approval_);
  EXPECT_EQ(steps[0]->GetProperty("ParallelType").AsInt(), kStepParallel);
  // The left-out member is copied with the user id 0, which differs from having no user id:
  // WorkCheck accepts the former outside the decision step and refuses the latter.
  EXPECT_EQ(MemberInts(steps[0], "UID"), (Ids{ann_, 0}));
  const std::vector<CScriptObject*> first = MembersOf(steps[0]->GetObject("Members"));
  EXPECT_STREQ(first[0]->GetProperty("User").AsText(), "Ann");
  EXPECT_STREQ(first[1]->GetProperty("User").AsText(), "nobody");
  EXPECT_STREQ(steps[1]->GetProperty("Name").AsText(), "Check");
  EXPECT_EQ(MemberInts(steps[1], "UID"), Ids{dan_});
  EXPECT_EQ(steps[2]->GetProperty("Decision").AsInt(), 1);
  EXPECT_EQ(MemberInts(steps[2], "UID"), Ids{cai_});
  EXPECT_TRUE(GetWorkFlowDraft()->GetProperty("BaseWID").IsEmpty());
}

TEST_F(WorkDraftTest, WorkCreateRefusals) {
  NextRequestAs(mia_);
  const int32_t empty_form = NewForm("No route");
  // Adding a step and deleting it at once leaves a route list that is empty, which gives 16301.
  // The next form never got a step, has no list at all and gives 501.
  WorkFlow::TitleDelete(
      empty_form, WorkFlow::TitleAdd(empty_form, Value("Decision"), kApproval, kStepSerial, {}));
  const int32_t no_route = NewForm("No route list");
  const int32_t no_decision = NewForm("No decision");
  WorkFlow::TitleAdd(no_decision, Value("Approval"), kApproval, kStepSerial, {ann_});
  const int32_t needs_subject = NewForm("Needs subject");
  WorkFlow::TitleAdd(needs_subject, Value("Decision"), kDecisionName, kStepSerial, {ann_});
  Form(needs_subject)->SetPropertyInt("SubjectNecessary", 1);
  const int32_t deleted = NewForm("Deleted");
  WorkFlow::TitleAdd(deleted, Value("Decision"), kDecisionName, kStepSerial, {ann_});
  // The flag is set directly, so the form is still found and refused as deleted (16310), unlike
  // the unknown form, which gives 501.
  Form(deleted)->SetPropertyInt("Deleted", 1);
  // Made before Authorize goes on, for the access case at the end: Eve is neither its filer, nor
  // on its route, nor a manager.
  const int32_t mias = Create();
  SetAuthorize({mia_});
  NextRequestAs(ann_);

  struct Case {
    const char* what;
    int32_t form;
    std::string amount;
    std::string earlier;
    int error;
  } cases[] = {
      {"a number item that is no number", form_, "abc", "", 16307},
      {"a route whose steps were all deleted", empty_form, "", "", 16301},
      {"a form that never had steps", no_route, "", "", 501},
      {"a route without a decision step", no_decision, "", "", 16316},
      {"a missing subject", needs_subject, "", "", 10204},
      {"a deleted form", deleted, "", "", 16310},
      {"an unknown form", form_ + 999, "", "", 501},
      {"an earlier work that is not there", form_, "", "999999", 501},
  };
  for (const Case& c : cases) {
    ClearRequest();
    Params({{"ID", std::to_string(c.form)}, {"Submit", "1"}});
    if (!c.amount.empty()) Param(std::to_string(amount_).c_str(), c.amount);
    if (!c.earlier.empty()) Param("WID", c.earlier);
    // Calls WorkCreate itself because Create would add the id of the common form, while each case
    // here names its own.
    EXPECT_EQ(ErrorOf([] { WorkFlow::WorkCreate(GetRequestParameters()); }), c.error) << c.what;
  }
  LogIn(eve_);
  EXPECT_EQ(CreateError({{"WID", std::to_string(mias)}}), 16308)
      << "an earlier work the user may not read";
  LogOut();
  EXPECT_EQ(CreateError({}), 10102);
}

// The next draft replaces the unsent one with its stored files; a filed
// work that the box still names is not touched.
TEST_F(WorkDraftTest, AReplacedDraftLosesItsStoredFiles) {
  // Turns on free attachments, so an upload sent as "File" is kept in the work's "Files" without
  // belonging to a file item.
  Form(form_)->SetPropertyInt("Files", 1);
  NextRequestAs(ann_);
  Upload("File", "first receipt");
  const int32_t first = Create();
  const std::vector<CScriptObject*> files = MembersOf(Work(first)->GetObject("Files"));
  ASSERT_EQ(files.size(), 1u);
  const int32_t file = files[0]->GetId();
  EXPECT_TRUE(Work(first)->GetProperty("FileItem").IsEmpty());
  NextRequestAs(ann_);
  // Without this the second draft could take the same upload again.
  GetRequestUploads().RemoveAll();
  ASSERT_TRUE(std::filesystem::exists(StoredFile(file)));

  const int32_t second = Create();
  EXPECT_EQ(Work(first), nullptr);
  EXPECT_TRUE(std::filesystem::exists(StoredFile(file))) << "removed only at the commit";
  Send(second);
  // Filing has emptied "Draft". Putting the filed work back there checks that the next WorkCreate
  // looks at the work's state, and not just at the box, before it deletes what the box names.
  GetWorkBox(ann_)->SetPropertyInt("Draft", second);
  NextRequestAs(ann_);
  EXPECT_FALSE(std::filesystem::exists(StoredFile(file)));

  const int32_t third = Create();
  EXPECT_NE(Work(second), nullptr) << "the filed work stays";
  EXPECT_EQ(GetWorkBox(ann_)->GetProperty("Draft").AsInt(), third);

  WorkFlow::WorkCancel();
  EXPECT_EQ(Work(third), nullptr);
  EXPECT_EQ(GetWorkBox(ann_)->GetProperty("Draft").AsInt(), third) << "Draft keeps its value";
  // "Draft" still holds the id of the work just deleted, so this call meets an id that leads to no
  // work and has to pass over it.
  WorkFlow::WorkCancel();  // nothing left to cancel
  NextRequestAs(cai_);
  WorkFlow::WorkCancel();  // a box without a draft
  EXPECT_NE(Work(second), nullptr);
}

// An earlier work lends its route as first routed: a member changed later
// counts as the holder the change replaced.
TEST_F(WorkDraftTest, AnEarlierWorkLendsItsFirstHolders) {
  const int32_t earlier = Create();
  Send(earlier);
  CScriptObject* member = MembersOf(WorkSteps(earlier)[1]->GetObject("Members"))[0];
  // The replacement of Dan by Eve is built by hand: the member names the present holder, and the
  // history entry keeps the replaced one in "UID" and the new one in "NewUID".
  member->SetPropertyInt("UID", eve_);
  CScriptObject* histories = GetChildObject(member, "Histories", kInterfaceObjectCollection, "List");
  CScriptObject* change = CreateObjectIn("Object", histories);
  GetObjectCollection(histories)->Add(change);
  change->SetPropertyInt("UID", dan_);
  change->SetPropertyInt("NewUID", eve_);
  CScriptObject* decision = MembersOf(WorkSteps(earlier)[2]->GetObject("Members"))[0];
  // With no history entry the present member counts as the first holder, so the new draft is
  // expected to have Mia here and not Cai.
  decision->SetPropertyInt("UID", mia_);  // changed without a record

  const int32_t next = Create({{"WID", std::to_string(earlier)}});
  const std::vector<CScriptObject*> steps = WorkSteps(next);
  EXPECT_EQ(MemberInts(steps[0], "UID"), (Ids{ann_, 0}));
  EXPECT_EQ(MemberInts(steps[1], "UID"), Ids{dan_}) << "the first holder, not the replacement";
  EXPECT_EQ(MemberInts(steps[2], "UID"), Ids{mia_});
  EXPECT_EQ(GetWorkFlowDraft()->GetProperty("BaseWID").AsInt(), earlier);
}

TEST_F(WorkDraftTest, WorkRouteEditsTheDraftsSteps) {
  const int32_t work = Create();
  auto uids = [&](int32_t step) {
    return MemberInts(GetObjectCollection(Work(work)->GetObject("Titles"))->Get(step), "UID");
  };
  // WorkRoute takes the ids of the work's own steps, not those of the form's steps.
  const int32_t step_of_work_check = WorkSteps(work)[1]->GetId();
  const int32_t step_of_work_approval = WorkSteps(work)[0]->GetId();
  const int32_t step_of_work_decision = WorkSteps(work)[2]->GetId();
  const CValue none = Value("left out");
  struct Case {
    const char* what;
    bool add;
    int32_t step;
    Ids ids;
    Ids after;
  } cases[] = {
      {"a serial step keeps the first id", true, step_of_work_check, {cai_, mia_}, {cai_}},
      {"0 leaves one left-out member", true, step_of_work_check, {eve_, 0}, {0}},
      {"a real user fills the left-out slot", true, step_of_work_check, {mia_}, {mia_}},
      {"removing from a serial step removes all", false, step_of_work_check, {cai_}, {}},
      {"a parallel step adds", true, step_of_work_approval, {cai_, dan_}, {ann_, cai_, dan_}},
      {"one already there is not added twice", true, step_of_work_approval, {cai_}, {ann_, cai_, dan_}},
      {"a parallel step removes by id", false, step_of_work_approval, {ann_, dan_}, {cai_}},
  };
  // The cases build on each other, so their order matters. The serial step goes from Dan to Cai,
  // to left out, to Mia and then to nobody, although the removal names Cai. The parallel step
  // starts with Ann and a left-out slot, which is gone once Cai and Dan are added.
  for (const Case& c : cases) {
    EXPECT_EQ(WorkFlow::WorkRoute(c.add, work, c.step, c.ids, none), c.step) << c.what;
    EXPECT_EQ(uids(c.step), c.after) << c.what;
  }
  EXPECT_EQ(WorkFlow::WorkRoute(true, work, step_of_work_check, {}, none), 0) << "no ids";
  EXPECT_EQ(WorkFlow::WorkRoute(true, work, 999999, {ann_}, none), 0) << "no such step";
  // The decision step cannot be left out. The refusal comes before the step is changed, so Cai is
  // still its member afterwards.
  EXPECT_EQ(ErrorOf([&] { WorkFlow::WorkRoute(true, work, step_of_work_decision, {0}, none); }),
            16306);
  EXPECT_EQ(uids(step_of_work_decision), Ids{cai_});

  // The command finds the step by the button "<step>.Add" and takes "UID".
  ClearRequest();
  const std::string check = std::to_string(step_of_work_check);
  // Both buttons belong to the step, but the first one has an empty value and settles the outcome:
  // the command does nothing and does not go on to the second. The ".x" ending is what a browser
  // sends for an image button, and "add" is matched whatever its case.
  Params({{"WID", std::to_string(work)}, {(check + ".Remove").c_str(), ""},
          {(check + ".add.x").c_str(), "12"}, {"UID", std::to_string(dan_)}});
  EXPECT_EQ(Run("WorkRoute").GetType(), CValue::kNull) << "the step's first button is empty";
  EXPECT_TRUE(uids(step_of_work_check).empty());
  ClearRequest();
  // The unknown id is dropped before the serial step takes its first id; otherwise the step would
  // not end up with Dan.
  Params({{"WID", std::to_string(work)}, {(check + ".add.x").c_str(), "12"},
          {"UID", std::to_string(eve_ + 100)}, {"UID", std::to_string(dan_)}});
  EXPECT_EQ(Run("WorkRoute").AsInt(), step_of_work_check);
  EXPECT_EQ(uids(step_of_work_check), Ids{dan_}) << "an unknown user is passed over";
  ClearRequest();
  // For the Remove button the ids are sent as "In", not as "UID".
  Params({{"WID", std::to_string(work)}, {(check + ".Remove").c_str(), "x"},
          {"In", std::to_string(dan_)}});
  Run("WorkRoute");
  EXPECT_TRUE(uids(step_of_work_check).empty());
  // The removal above left the step empty, and filing refuses such a route with the same error as
  // the check.
  EXPECT_EQ(ErrorOf([&] { WorkFlow::WorkCheck(work); }), 16302) << "a step without members";
  EXPECT_EQ(ErrorOf([&] { Send(work); }), 16302);
  ClearRequest();
  Params({{"WID", std::to_string(work)}, {(check + ".Add").c_str(), "x"}});
  EXPECT_EQ(Run("WorkRoute").GetType(), CValue::kNull) << "no UID";
}

TEST_F(WorkDraftTest, WorkCheckRefusesRoutesThatCannotMove) {
  struct Case {
    const char* what;
    size_t step;
    bool clear_uid;  // else the member becomes a left-out one
    int error;
  } cases[] = {
      {"a member without a user id", 1, true, 16302},
      {"a left-out member of the decision step", 2, false, 16306},
      {"a left-out member elsewhere", 1, false, 0},
  };
  for (const Case& c : cases) {
    // Each round starts from a fresh, intact route. The broken draft of the round before is
    // replaced, as it was never filed.
    const int32_t work = Create();
    CScriptObject* member = MembersOf(WorkSteps(work)[c.step]->GetObject("Members"))[0];
    if (c.clear_uid) {
      // Takes the user id away altogether, which is not the same as setting it to 0.
      member->ResetProperty("UID");
    } else {
      member->SetPropertyInt("UID", 0);
    }
    EXPECT_EQ(ErrorOf([&] { WorkFlow::WorkCheck(work); }), c.error) << c.what;
    EXPECT_EQ(ErrorOf([&] { Send(work); }), c.error) << c.what;
  }
  EXPECT_EQ(ErrorOf([] { WorkFlow::WorkCheck(999999); }), 501);
}

// Steps receive the work in order until one has no left-out member. Approval has a left-out slot
// beside Ann, so Check receives as well; Check has Dan and no gap, so the handing out stops there
// and Cai gets nothing yet.
TEST_F(WorkDraftTest, FilingHandsOutStepsUpToTheFirstWithoutGap) {
  const int32_t work = Create({{"Subject", "Taxi"}});
  Send(work);
  CScriptObject* filed = Work(work);
  EXPECT_STREQ(filed->GetProperty("Status").AsText(), "WorkSend");
  EXPECT_EQ(filed->GetProperty("SerialNo").AsInt(), 1);
  // Both names are already known at filing and come from the route: Cai holds the decision step,
  // which is also the last one.
  EXPECT_STREQ(filed->GetProperty("DecisionUser").AsText(), "Cai");
  EXPECT_STREQ(filed->GetProperty("LastUser").AsText(), "Cai");
  EXPECT_TRUE(GetWorkBox(ann_)->GetProperty("Draft").IsEmpty());
  EXPECT_TRUE(InBox(ann_, "Sent", work));
  auto* form = static_cast<CStoreObject*>(Form(form_)->GetInterface(kInterfaceNamedLists));
  EXPECT_TRUE(GetObjectCollection(form->GetRelation("Works"))->Contains(work));
  // The first step has a left-out slot, so the second step receives too.
  for (int32_t user : {ann_, dan_}) {
    EXPECT_TRUE(InBox(user, "Handle", work)) << user;
    EXPECT_TRUE(InBox(user, "Recept", work)) << user;
  }
  EXPECT_FALSE(InBox(cai_, "Handle", work));
  EXPECT_FALSE(InBox(mia_, "Handle", work));
  EXPECT_EQ(WorkFlow::CheckWorkHandle(work), 1) << "Ann";
  LogIn(cai_);
  EXPECT_EQ(WorkFlow::CheckWorkHandle(work), 0);
  EXPECT_EQ(Run("CheckWorkHandle", {std::to_string(work)}).AsInt(), 0);
  LogIn(dan_);
  EXPECT_EQ(Run("CheckWorkHandle", {std::to_string(work)}).AsInt(), 1);
}

// The last number given is kept on the workflow root and not derived from the works that exist.
// After numbers 1 and 2, deleting the second work still makes the next one 3.
TEST_F(WorkDraftTest, SerialNumbersCountUpAndAreNotReused) {
  Ids works;
  for (int i = 0; i < 2; ++i) {
    works.push_back(Create());
    Send(works.back());
  }
  EXPECT_EQ(Work(works[0])->GetProperty("SerialNo").AsInt(), 1);
  EXPECT_EQ(Work(works[1])->GetProperty("SerialNo").AsInt(), 2);
  NextRequestAs(mia_);
  Param("WID", std::to_string(works[1]));
  Run("WorkDelete");
  EXPECT_EQ(Work(works[1]), nullptr);
  NextRequestAs(ann_);
  const int32_t third = Create();
  Send(third);
  EXPECT_EQ(Work(third)->GetProperty("SerialNo").AsInt(), 3);
  EXPECT_EQ(GetWorkFlowRoot()->GetProperty("SerialNo").AsInt(), 3);
}

// Only the filer's own drafts change or are filed.
TEST_F(WorkDraftTest, OnlyTheFilersOwnDraftChanges) {
  const int32_t filed = Create();
  Send(filed);
  const int32_t draft = Create();
  struct Case {
    const char* what;
    // Each function that changes a draft is wrapped so that it takes just a work id; the same list
    // then runs against a filed work and against another user's draft.
    std::function<void(int32_t)> change;
  } cases[] = {
      {"WorkSend", [&](int32_t id) { Send(id); }},
      {"WorkModify",
       [&](int32_t id) {
         ClearRequest();
         Params({{"WID", std::to_string(id)}, {"Subject", "x"}});
         WorkFlow::WorkModify(GetRequestParameters());
       }},
      {"FilesClear",
       [&](int32_t id) {
         ClearRequest();
         Param("WID", std::to_string(id));
         WorkFlow::FilesClear(GetRequestParameters());
       }},
      {"FileClear",
       [&](int32_t id) {
         ClearRequest();
         Param("WID", std::to_string(id));
         WorkFlow::FileClear(GetRequestParameters());
       }},
      {"WorkRoute", [&](int32_t id) {
         WorkFlow::WorkRoute(true, id, WorkSteps(id)[1]->GetId(), {mia_}, CValue::Null);
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { c.change(filed); }), 16319) << c.what << " of a filed work";
  }
  // The refused calls left no trace: no second serial number was drawn, and Mia was not put in
  // Dan's step.
  EXPECT_EQ(Work(filed)->GetProperty("SerialNo").AsInt(), 1);
  EXPECT_EQ(GetWorkFlowRoot()->GetProperty("SerialNo").AsInt(), 1);
  EXPECT_EQ(MemberInts(WorkSteps(filed)[1], "UID"), Ids{dan_});
  // Cai is on the draft's route, so being a member of a work does not give the right to change it.
  LogIn(cai_);
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { c.change(draft); }), 16308) << c.what << " of another's draft";
  }
  EXPECT_TRUE(Work(draft)->GetProperty("Status").IsEmpty());

  LogIn(ann_);
  // Item inputs of a work are named by the work's own item ids.
  const std::string amount = std::to_string(ItemOf(draft, amount_)->GetId());
  ClearRequest();
  Params({{"WID", std::to_string(draft)}, {"Subject", "Train"}, {amount.c_str(), "50"}});
  WorkFlow::WorkModify(GetRequestParameters());
  EXPECT_STREQ(Work(draft)->GetProperty("Subject").AsText(), "Train");
  // 50 * 0.1 = 5; changing Amount computes the dependent item again.
  EXPECT_DOUBLE_EQ(ItemOf(draft, tax_)->GetProperty("Value").AsDouble(), 5.0) << "recomputed";
  ClearRequest();
  Params({{"WID", std::to_string(draft)}, {amount.c_str(), "abc"}});
  EXPECT_EQ(ErrorOf([] { WorkFlow::WorkModify(GetRequestParameters()); }), 16307);
}

TEST_F(WorkDraftTest, FileClearClearsTheFirstFlaggedItemOnly) {
  NextRequestAs(mia_);
  int32_t definitions[2] = {};
  for (int32_t& definition : definitions) {
    ClearRequest();
    Params({{"ID", std::to_string(form_)}, {"Type", "File"}, {"Name", "Receipt"}});
    definition = Run("ItemAdd").AsInt();
  }
  NextRequestAs(ann_);
  // An upload for a file item is sent under the item's id in the form.
  Upload(std::to_string(definitions[0]), "one");
  Upload(std::to_string(definitions[1]), "two");
  const int32_t work = Create();
  CScriptObject* first = ItemOf(work, definitions[0]);
  CScriptObject* second = ItemOf(work, definitions[1]);
  // The value of a file item is the id of its stored file.
  const int32_t first_file = first->GetProperty("Value").AsInt();
  const int32_t second_file = second->GetProperty("Value").AsInt();
  ASSERT_NE(first_file, 0);
  ASSERT_NE(second_file, 0);
  NextRequestAs(ann_);
  GetRequestUploads().RemoveAll();
  ASSERT_TRUE(std::filesystem::exists(StoredFile(first_file)));

  // Free attachments are off for this form, so FilesClear leaves it.
  Param("WID", std::to_string(work));
  // The call neither throws nor removes anything; both files belong to file items.
  WorkFlow::FilesClear(GetRequestParameters());
  EXPECT_EQ(MembersOf(Work(work)->GetObject("Files")).size(), 2u);

  ClearRequest();
  // The flags are sent with the second item first, yet the first item is the one cleared: the
  // order of the work's items decides, not that of the parameters. The subject sent along is taken
  // over too.
  Params({{"WID", std::to_string(work)}, {"Subject", "Receipts"},
          {("FC" + std::to_string(ItemOf(work, definitions[1])->GetId())).c_str(), "1"},
          {("FC" + std::to_string(ItemOf(work, definitions[0])->GetId())).c_str(), "1"}});
  WorkFlow::FileClear(GetRequestParameters());
  EXPECT_TRUE(ItemOf(work, definitions[0])->GetProperty("Value").IsEmpty());
  EXPECT_EQ(ItemOf(work, definitions[1])->GetProperty("Value").AsInt(), second_file);
  EXPECT_EQ(IdsOf(MembersOf(Work(work)->GetObject("Files"))), Ids{second_file});
  EXPECT_STREQ(Work(work)->GetProperty("Subject").AsText(), "Receipts");
  NextRequestAs(ann_);
  EXPECT_FALSE(std::filesystem::exists(StoredFile(first_file)));
  EXPECT_TRUE(std::filesystem::exists(StoredFile(second_file)));
}

// A file item may take over a file of the earlier work named by "WID",
// and only one of that work's own files.
TEST_F(WorkDraftTest, FileItemsCopyOnlyFilesOfTheEarlierWork) {
  NextRequestAs(mia_);
  Params({{"ID", std::to_string(form_)}, {"Type", "File"}, {"Name", "Receipt"}});
  const int32_t definition = Run("ItemAdd").AsInt();
  const std::string input = std::to_string(definition);
  // Cai's filed work supplies a file that exists but does not belong to the earlier work Ann will
  // name.
  NextRequestAs(cai_);
  Upload(input, "cai's receipt");
  const int32_t other = Create();
  Send(other);
  const int32_t others_file = ItemOf(other, definition)->GetProperty("Value").AsInt();
  NextRequestAs(ann_);
  Upload(input, "ann's receipt");
  const int32_t earlier = Create();
  Send(earlier);
  const int32_t file = ItemOf(earlier, definition)->GetProperty("Value").AsInt();
  NextRequestAs(ann_);

  // "File" followed by the item's id in the form names the file to take over, and "WID" the work
  // it must belong to.
  const int32_t next =
      Create({{"WID", std::to_string(earlier)}, {("File" + input).c_str(), std::to_string(file)}});
  const int32_t copy = ItemOf(next, definition)->GetProperty("Value").AsInt();
  EXPECT_NE(copy, 0);
  // The new work gets a file of its own with the same bytes, so deleting either work leaves the
  // other's file in place.
  EXPECT_NE(copy, file);
  EXPECT_EQ(IdsOf(MembersOf(Work(next)->GetObject("Files"))), Ids{copy});
  NextRequestAs(ann_);
  EXPECT_EQ(ScratchDir::ReadAll(StoredFile(copy)), "ann's receipt");

  // Authorize is off, so access to Cai's work is not what fails here; the id is simply not among
  // the files of the work named by "WID".
  EXPECT_EQ(CreateError({{"WID", std::to_string(earlier)},
                         {("File" + input).c_str(), std::to_string(others_file)}}),
            501)
      << "a file of another work";
  // A "WID" of 0 counts as no earlier work, so there is nothing the file could be taken from.
  EXPECT_EQ(CreateError({{"WID", "0"}, {("File" + input).c_str(), std::to_string(file)}}), 501)
      << "no earlier work";
}

TEST_F(WorkDraftTest, WorkItemValueNeedsAReadableWork) {
  const int32_t work = Create({{std::to_string(amount_).c_str(), "1200"}});
  // The item is given by its id in the form, not by the id of the work's copy.
  Params({{"IID", std::to_string(tax_)}, {"WID", std::to_string(work)}});
  EXPECT_DOUBLE_EQ(Run("WorkItemValue").AsDouble(), 120.0);
  EXPECT_TRUE(WorkFlow::WorkItemValue(999999, work).IsEmpty());
  ClearRequest();
  Param("WID", std::to_string(work));
  EXPECT_EQ(Run("WorkItemValue").GetType(), CValue::kNull) << "no IID";
  LogIn(eve_);
  EXPECT_DOUBLE_EQ(WorkFlow::WorkItemValue(tax_, work).AsDouble(), 120.0)
      << "everybody reads while Authorize is off";
  SetAuthorize({mia_});
  EXPECT_EQ(ErrorOf([&] { WorkFlow::WorkItemValue(tax_, work); }), 16308);
  // The work is looked up before access is checked, so an unknown one gives 501 even to a user who
  // may read nothing here.
  EXPECT_EQ(ErrorOf([&] { WorkFlow::WorkItemValue(tax_, 999999); }), 501);
  LogIn(cai_);
  EXPECT_DOUBLE_EQ(WorkFlow::WorkItemValue(tax_, work).AsDouble(), 120.0) << "a route member";
}

TEST_F(WorkDraftTest, WorkDeleteIsForManagersAndTakesADeletedFormAlong) {
  const int32_t first = Create();
  Send(first);
  const int32_t second = Create();
  Send(second);
  NextRequestAs(mia_);
  SetAuthorize({mia_});
  // The form cannot go while works use it; it is only marked as deleted and waits for its last
  // work to be removed.
  EXPECT_EQ(Run("FormDelete", {std::to_string(form_)}).AsInt(), 0) << "works keep it";
  LogIn(ann_);
  Param("WID", std::to_string(first));
  // Ann filed this work, but with Authorize on only a manager may delete it. The parameter stays
  // in the request for Mia's call below.
  EXPECT_EQ(RunError("WorkDelete"), 16308);
  LogIn(mia_);
  Run("WorkDelete");
  EXPECT_EQ(Work(first), nullptr);
  EXPECT_NE(Form(form_), nullptr) << "one work left";
  ClearRequest();
  Param("WID", std::to_string(second));
  Run("WorkDelete");
  EXPECT_EQ(Form(form_), nullptr) << "the last work took the deleted form along";
  // "WID" still names the second work; deleting a work that no longer exists passes without an
  // error.
  Run("WorkDelete");  // a work that is gone already
}

}  // namespace
