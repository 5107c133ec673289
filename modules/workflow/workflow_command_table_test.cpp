// The workflow's command object as a whole: every one of its 54 commands,
// called by its name in lower case, with the input that shows its
// argument rule, result type or error, and the commands' edge cases.
#include "modules/workflow/workflow_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "modules/workflow/filing_test_support.h"
#include "modules/workflow/route_titles.h"
#include "modules/workflow/work_drafts.h"
#include "store/objects/store_object.h"
#include "store/values/value_list.h"

namespace {

// What a command answers: a result of a type, or a thrown code.
struct Expect {
  // The two truth kinds are compared as integers 1 and 0, because a command's yes or no comes back
  // with the integer type.
  enum Kind { kNull, kInt, kAnyInt, kTrue, kFalse, kText, kError } kind = kNull;
  // Holds the expected integer for kInt and the expected thrown code for kError; the other kinds
  // leave it at 0.
  int32_t number = 0;
  std::string text = {};
};
Expect Null() { return {Expect::kNull}; }
Expect Int(int32_t n) { return {Expect::kInt, n}; }
// For ids made during the run, whose value a row can't know in advance. RunRow still demands more
// than 0, so an answer of 0 for "nothing created" fails.
Expect AnyInt() { return {Expect::kAnyInt}; }
Expect True() { return {Expect::kTrue}; }
Expect False() { return {Expect::kFalse}; }
Expect Text(std::string text) { return {Expect::kText, 0, std::move(text)}; }
Expect Error(int32_t code) { return {Expect::kError, code}; }

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One call: who is logged in (0: nobody), the request's parameters, the
// arguments, the answer, and what must have changed.
struct Row {
  // Spelled as in the command table; RunRow lowers it before the call, so each row that finds its
  // command also shows that the lookup ignores case.
  const char* name;
  int32_t user;
  std::vector<std::pair<std::string, std::string>> parameters;
  // Each text goes through Value(), so "12" arrives as an integer while "x" stays text; commands
  // that insist on integers tell the two apart.
  std::vector<std::string> arguments;
  Expect expect;
  // Runs after the answer was compared and before the next request starts, so it can still read
  // parameters the command wrote. It isn't run for rows that expect an error.
  std::function<void()> check = nullptr;
};

// A form "Expense" with the items Amount (number) and Label (string), a
// serial step (Dan) before the decision step (Ann); a second form whose
// decision member is left out; a folder. Mia has filed one work of the
// first form (Amount 12) and holds a draft of it; Cai and Eve hold drafts
// too, Dan one of the second form.
class CommandTableTest : public FilingTest {
 protected:
  // Builds the stored data through the same workflow functions that the rows exercise. The forms
  // and their steps come first, since the works below are created from them.
  void SetUp() override {
    FilingTest::SetUp();
    form_ = NewForm("Expense");
    amount_ = AddItem(form_, "Number", "Amount");
    label_ = AddItem(form_, "String", "Label");
    decision_ = WorkFlow::TitleAdd(form_, Value("Decision"), kDecisionName, kStepSerial, {ann_});
    extra_step_ = WorkFlow::TitleAdd(form_, Value("Approval"), kCheck, kStepSerial, {dan_});
    left_out_form_ = NewForm("Left out");
    // Member 0 is the left-out member. The WorkCheck row relies on it: checking Dan's draft of
    // this form must end in error 16306.
    WorkFlow::TitleAdd(left_out_form_, Value("Decision"), kDecisionName, kStepSerial, {0});
    Param("Name", "Finance");
    folder_ = Run("FolderAdd").AsInt();

    // Item values travel as parameters named by the item's id, here the id of Amount with "12".
    // The WorkItemValue row reads the same value back as the integer 12.
    work_ = CreateAs(mia_, form_, {{std::to_string(amount_), "12"}});
    WorkFlow::WorkSend(work_);
    // Separate drafts keep the destructive rows apart: WorkCancel removes Cai's and WorkDelete
    // removes Eve's, while this one is modified, routed, sent and then handled in turn.
    draft_ = CreateAs(mia_, form_);
    cai_draft_ = CreateAs(cai_, form_);
    eve_draft_ = CreateAs(eve_, form_);
    dan_draft_ = CreateAs(dan_, left_out_form_);
    NewRequest();
  }

  // Returns the new item's id, which later serves as a parameter name for its value. The request
  // is cleared so that ID, Type and Name don't leak into the next call.
  int32_t AddItem(int32_t form, const char* type, const char* name) {
    Params({{"ID", std::to_string(form)}, {"Type", type}, {"Name", name}});
    const int32_t id = Run("ItemAdd").AsInt();
    ClearRequest();
    return id;
  }

  // Creates a work directly through WorkFlow, not through the command, in a request of its own.
  // Each entry of values is a pair of item id and text. The parameters are cleared before
  // returning, so the caller goes on without them.
  int32_t CreateAs(int32_t user, int32_t form,
                   const std::vector<std::pair<std::string, std::string>>& values = {}) {
    NewRequest();
    LogIn(user);
    Param("ID", std::to_string(form));
    for (const auto& [name, value] : values) Param(name.c_str(), value);
    const int32_t id = WorkFlow::WorkCreate(GetRequestParameters());
    ClearRequest();
    return id;
  }

  // Deleted works come back as nullptr, which is what the rows for WorkDelete and WorkCancel look
  // for.
  CScriptObject* Work(int32_t id) { return GetObjectCollection(GetWorkCollection())->Get(id); }
  // Takes the step from the work itself, not from its form. The work must exist and have at least
  // one step, since neither is checked here.
  int32_t FirstWorkStep(int32_t work) { return MembersOf(Work(work)->GetObject("Titles"))[0]->GetId(); }

  // Runs the row as its own request and compares the answer.
  void RunRow(const Row& row) {
    // Parameters and login start afresh for each row, but stored data stays. Rows of one test
    // therefore see what the rows before them changed.
    NewRequest();
    if (row.user != 0) LogIn(row.user);
    for (const auto& [name, value] : row.parameters) Param(name.c_str(), value);
    CValueList arguments;
    for (const std::string& argument : row.arguments) {
      // "d:" marks a double, which no request text parses into.
      if (argument.rfind("d:", 0) == 0) {
        // Drops the two marker characters, so "d:1234.5678901234" becomes the double
        // 1234.5678901234.
        CValue number;
        number.SetDouble(std::stod(argument.substr(2)));
        arguments.Add(number);
      } else {
        arguments.Add(Value(argument));
      }
    }
    // Fetches the command object by its registered name instead of constructing one, so a broken
    // registration fails here too.
    CScriptObject* commands = root_->GetCommands().GetObject("WorkFlow");
    ASSERT_NE(commands, nullptr);
    const std::string name = Lower(row.name);
    // Kept as a copy: Invoke returns a reference that may point at the shared CValue::Result, and
    // a command run later by the row's check could overwrite it.
    CValue result;
    int error = 0;
    // Commands report failure by throwing an int. Anything else thrown is not caught here and
    // fails the test through the framework.
    try {
      result = commands->Invoke(name.c_str(), &arguments);
    } catch (int code) {
      error = code;
    }
    // Built before the comparisons so that every failure message shows the actual type, text and
    // code together. After a throw the result part is just the untouched default value.
    const std::string what = std::string(row.name) + ": got type " +
                             std::to_string(result.GetType()) + " '" + result.AsText() +
                             "', error " + std::to_string(error);
    const Expect& expect = row.expect;
    // Only the code counts for an expected error. If the command returned normally, error is still
    // 0 and the comparison fails.
    if (expect.kind == Expect::kError) {
      EXPECT_EQ(error, expect.number) << what;
      return;
    }
    // Stops this row on an unexpected error, as there is no result to compare. It returns from
    // RunRow only, so the calling loop goes on with the next row.
    ASSERT_EQ(error, 0) << what;
    // The type is compared as well as the value, since some commands distinguish null from the
    // integer 0, as IsManager does.
    switch (expect.kind) {
      case Expect::kNull:
        EXPECT_EQ(result.GetType(), CValue::kNull) << what;
        break;
      case Expect::kInt:
        EXPECT_EQ(result.GetType(), CValue::kInt) << what;
        EXPECT_EQ(result.AsInt(), expect.number) << what;
        break;
      case Expect::kAnyInt:
        EXPECT_EQ(result.GetType(), CValue::kInt) << what;
        EXPECT_GT(result.AsInt(), 0) << what;
        break;
      case Expect::kTrue:
      case Expect::kFalse:
        EXPECT_EQ(result.GetType(), CValue::kInt) << what;
        EXPECT_EQ(result.AsInt(), expect.kind == Expect::kTrue ? 1 : 0) << what;
        break;
      case Expect::kText:
        EXPECT_EQ(result.GetType(), CValue::kUString) << what;
        EXPECT_EQ(result.AsText(), expect.text) << what;
        break;
      // Not reached, because error rows returned above; the label completes the list of kinds.
      case Expect::kError:
        break;
    }
    if (row.check) row.check();
  }

  // The ids below are assigned in SetUp, which runs again for each test, so nothing carries over
  // from one test to another.
  int32_t form_ = 0;
  int32_t amount_ = 0;
  int32_t label_ = 0;
  int32_t decision_ = 0;
  // Dan's step. The first test deletes it in the TitleDelete row, and the later TitleAdd row
  // counts on it being gone.
  int32_t extra_step_ = 0;
  int32_t left_out_form_ = 0;
  int32_t folder_ = 0;
  // The one work that SetUp sends; the ids after it belong to works that start as drafts.
  int32_t work_ = 0;
  int32_t draft_ = 0;
  int32_t cai_draft_ = 0;
  int32_t eve_draft_ = 0;
  int32_t dan_draft_ = 0;
};

// Ids are written as text because parameters and row arguments are held as strings.
std::string S(int32_t n) { return std::to_string(n); }

// The order of the rows is part of the test. TitleDelete must precede TitleAdd, whose check looks
// at the first step, and WorkModify, WorkRoute, WorkSend and WorkHandle take the same draft
// through its stages.
TEST_F(CommandTableTest, EveryCommandByItsNameInLowerCase) {
  const std::string form = S(form_);
  // The whole list is built before the first row runs, so ids looked up in it, such as
  // FirstWorkStep(draft_), come from the state SetUp left. The check functions run later and see
  // the current state.
  const std::vector<Row> rows = {
      {"FolderAdd", mia_, {{"Name", "Travel"}}, {}, AnyInt()},
      {"FolderModify", mia_,
       {{"ID", S(folder_)}, {"FolderAdd", "1"}, {"FolderUp", "1"}, {"Master", form}}, {},
       Null(),
       [&] {
         // A folder's forms are held as a relation, reached through the object's named-lists
         // interface.
         auto* folder = static_cast<CStoreObject*>(
             GetObjectCollection(GetFormFolderList())->Get(folder_)->GetInterface(
                 kInterfaceNamedLists));
         EXPECT_TRUE(GetObjectCollection(folder->GetRelation("Forms"))->Contains(form_))
             << "adding wins over moving";
       }},
      {"FormAdd", mia_, {{"Name", "Other"}}, {}, AnyInt()},
      {"FormCopy", mia_, {{"Name", "Copy"}, {"ID", form}}, {}, AnyInt()},
      {"FormInfo", mia_, {{"Name", ""}, {"ID", form}}, {}, Error(10204)},
      {"FormMemo", mia_, {{"ID", form}, {"Detail", "Fill in"}}, {}, Null(),
       [&] { EXPECT_STREQ(Form(form_)->GetProperty("Detail").AsText(), "Fill in"); }},
      {"FormDelete", mia_, {}, {"x"}, Int(0)},
      {"FormSubject", mia_, {{"ID", "999999"}}, {}, Error(501)},
      {"FormOrder", mia_, {}, {"1", "0"}, False()},
      {"ItemAdd", mia_, {{"ID", form}, {"Type", "Memo"}, {"Name", "Note"}}, {}, Error(10201)},
      {"ItemModify", mia_, {{"ID", form}, {"IID", "999999"}, {"Type", "String"}, {"Name", "X"}},
       {}, Error(501)},
      {"ItemCopy", mia_, {{"ID", form}, {"IID", S(label_)}, {"Suffix", " copy"}}, {}, AnyInt()},
      {"ItemMove", mia_, {{"ID", form}, {"IID", S(label_)}, {"Up", "1"}, {"Down", "1"}}, {},
       Null(),
       [&] {
         // Label was added after Amount and so starts at index 1; finding it at index 0 proves one
         // move up.
         EXPECT_EQ(MembersOf(Form(form_)->GetObject("Items"))[0]->GetId(), label_)
             << "both Up and Down: up";
       }},
      {"TitleDelete", mia_, {{"ID", form}, {"TID", S(extra_step_)}}, {}, Int(extra_step_)},
      {"WorkCreate", ann_, {{"ID", form}}, {}, AnyInt()},
      {"WorkDelete", mia_, {{"WID", S(eve_draft_)}}, {}, Null(),
       [&] { EXPECT_EQ(Work(eve_draft_), nullptr); }},
      {"WorkRemove", mia_, {}, {"Inbox", S(work_)}, Error(501)},
      {"WorkCancel", cai_, {}, {}, Null(), [&] { EXPECT_EQ(Work(cai_draft_), nullptr); }},
      {"WorkModify", mia_, {{"WID", S(draft_)}, {"Subject", "Trip"}}, {}, Null(),
       [&] { EXPECT_STREQ(Work(draft_)->GetProperty("Subject").AsText(), "Trip"); }},
      {"WorkRoute", mia_,
       {{"WID", S(draft_)}, {S(FirstWorkStep(draft_)) + ".Add", "Add"}, {"UID", S(dan_)}}, {},
       Int(FirstWorkStep(draft_))},
      {"WorkCheck", dan_, {{"WID", S(dan_draft_)}}, {}, Error(16306)},
      {"WorkSend", mia_, {{"WID", S(draft_)}}, {}, Null(),
       [&] { EXPECT_STREQ(Work(draft_)->GetProperty("Status").AsText(), "WorkSend"); }},
      {"WorkHandle", dan_, {{"WID", S(draft_)}, {"Comment", "No"}}, {}, Error(10201)},
      {"WorkFinish", 0, {{"WID", S(work_)}}, {}, Error(10102)},
      {"WorkItemValue", mia_, {{"IID", S(amount_)}, {"WID", S(work_)}}, {}, Int(12)},
      {"FilesClear", mia_, {{"WID", "999999"}}, {}, Error(501)},
      {"FileClear", mia_, {{"WID", "999999"}}, {}, Error(501)},
      {"Authorize", mia_, {}, {}, Null()},
      {"IsManager", mia_, {}, {}, Int(mia_)},
      {"SetManager", mia_, {{"Authorize", "1"}, {"UID", S(mia_)}}, {}, Null(),
       [&] { EXPECT_EQ(Run("IsManager").AsInt(), mia_); }},
      {"ValueToString", mia_, {}, {"d:1234.5678901234", "12"}, Text("1,234.567890123")},
      {"DateCheck", mia_, {{"StartDate", "da.2024.3.2"}, {"EndDate", "da.2024.3.1"}}, {},
       Error(10411)},
      {"FormExportVer", 0, {}, {}, Text("Quorvane Web Forms version 2")},
      {"FormExportItemsLabel", 0, {}, {}, Text("[Items]")},
      {"FormExportParallelType", 0, {}, {"0", "4"}, Int(3)},
      {"ImportFormCSV", mia_, {}, {}, Error(10302)},
      {"TitleAdd", mia_,
       {{"ID", form}, {"TitleIDSel", S(kCheck)}, {"Type", "Parallel"}, {"DefUser", S(cai_)},
        {S(ann_), "on"}, {S(dan_), "x"}},
       {"Approval"}, AnyInt(),
       [&] {
         // Dan's earlier approval step is already deleted, so the front step can only be the new
         // one if it was placed ahead of the decision.
         const std::vector<CScriptObject*> steps = Steps(form_);
         // A step that is no decision or confirmation step goes before the decision.
         EXPECT_EQ(MemberInts(steps.front(), "Default"), (std::vector<int32_t>{ann_, dan_}))
             << "members from parameters named by user ids, never DefUser";
       }},
      {"TitleModify", mia_, {{"ID", form}, {"TID", S(decision_)}, {"Type", "Serial"}}, {},
       Error(10204)},
      {"IsDecisionTitle", mia_, {}, {form, S(decision_)}, True()},
      {"ChangeTitleOrder", mia_, {}, {"1", form, S(decision_)}, False()},
      {"GetTitleDefUsers", mia_, {}, {form, S(decision_), "1"}, False()},
      {"ChangeWorkMember", mia_, {{"WID", S(work_)}}, {}, Error(16321)},
      {"WorkStop", 0, {{"WID", S(work_)}}, {}, Error(10102)},
      {"GetCurrentTitle", ann_, {}, {S(work_)}, Int(0)},
      {"GetCurrentMember", ann_, {{"ChangedMember", "7"}}, {}, Int(0),
       [&] { EXPECT_EQ(GetRequestParameters().GetValue("ChangedMember").AsInt(), 0); }},
      {"GetCurrentUserName", 0, {}, {S(work_)}, Error(10102)},
      {"CheckWorkHandle", dan_, {}, {S(work_)}, True()},
      {"ClearTitleDraft", mia_, {}, {}, Null(),
       [&] {
         // Clearing leaves a usable default, "Serial", and not an empty type.
         EXPECT_STREQ(GetWorkFlowDraft()->GetObject("Title")->GetProperty("ParallelType").AsText(),
                      "Serial");
       }},
      {"FormDraftSetDefUser", mia_, {}, {"Decision", "0"}, Error(16306)},
      {"SetFormDraft", mia_, {{"Type", "Serial"}, {"DefUser", S(ann_)}}, {}, Null(),
       [&] {
         // The single DefUser parameter is stored as a list, so both its length and its one entry
         // are checked.
         CValueCollection* defaults =
             GetValueCollection(GetWorkFlowDraft()->GetObject("Title")->GetObject("Defaults"));
         ASSERT_NE(defaults, nullptr);
         ASSERT_EQ(defaults->GetCount(), 1);
         EXPECT_EQ(defaults->GetAt(0).AsInt(), ann_);
       }},
      {"CreateListSearchTemporary", mia_, {}, {}, Null(),
       [&] {
         // The search object lives below the user's own "Personal" data, so it is looked up there
         // and not in the shared workflow store.
         CScriptObject* own = root_->GetObject("Personal")->GetObject("WorkFlow");
         ASSERT_NE(own, nullptr);
         EXPECT_NE(own->GetObject("ListSearch"), nullptr);
       }},
      {"CompareAsString", 0, {}, {"Abc", "aBC"}, Int(0)},
      {"GetListIndex", mia_, {}, {"0"}, Error(501)},
      {"CheckSpace", mia_, {}, {"  "}, True()},
  };
  // Works together with the two checks on names: 54 rows, no name twice, and as many names as the
  // table has commands.
  ASSERT_EQ(rows.size(), 54u);
  std::set<std::string> names;
  for (const Row& row : rows) {
    // The second part of insert's result is false for a name already present. Lowered names make
    // two spellings of one command count as a duplicate.
    EXPECT_TRUE(names.insert(Lower(row.name)).second) << row.name;
    // Adds the command's name to each failure reported from within RunRow or a check.
    SCOPED_TRACE(row.name);
    RunRow(row);
  }
  // A command added to the table without a row here makes the two sizes differ.
  EXPECT_EQ(names.size(), CWorkFlowCommands::kCommands.size());
}

// The rules of the tables that the row above does not show.
TEST_F(CommandTableTest, ArgumentRulesAndResults) {
  const std::string form = S(form_);
  // Names repeat here, as one command is shown with several inputs. From the SetManager row on
  // order matters: it makes Mia the manager and turns authorization on, and the rows after it
  // expect 16308 when Ann calls a manager command.
  const std::vector<Row> rows = {
      {"NoSuchCommand", mia_, {}, {"1"}, Null()},
      {"", mia_, {}, {}, Null()},
      {"ItemMove", mia_, {{"ID", form}, {"IID", S(label_)}}, {}, Null(),
       [&] {
         // This test has a fresh fixture, so Label is still at index 1, untouched by the move in
         // the other test.
         EXPECT_EQ(MembersOf(Form(form_)->GetObject("Items"))[1]->GetId(), label_)
             << "neither Up nor Down: nothing moves";
       }},
      {"GetTitleDefUsers", mia_, {}, {form, S(decision_), "1", "1"}, Text("Ann")},
      {"GetTitleDefUsers", 0, {}, {form, S(decision_), "1", "1"}, Error(10102)},
      {"ValueToString", mia_, {}, {}, Null()},
      {"ValueToString", mia_, {}, {"1234567", "-1", "0"}, Text("1234567")},
      {"WorkRemove", mia_, {}, {"Sent"}, Null()},
      {"WorkRemove", mia_, {}, {"Sent", "x"}, Error(501)},
      {"WorkRemove", mia_, {}, {"recept", S(work_)}, Null()},
      {"FormExportParallelType", 0, {}, {"1"}, Error(501)},
      {"FormExportParallelType", 0, {}, {"1", "0"}, Int(2)},
      {"FormDraftSetDefUser", mia_, {}, {"Decision"}, Error(501)},
      {"TitleAdd", mia_, {{"ID", form}, {"TitleIDSel", "0"}, {"Type", "Serial"}}, {}, Error(501)},
      {"TitleAdd", mia_, {{"TitleIDSel", "0"}, {"Type", "Serial"}}, {"Approval"}, Error(501)},
      {"TitleAdd", mia_, {{"ID", form}, {"Type", "Serial"}}, {"Approval"}, Error(10204)},
      {"TitleAdd", 0, {}, {"Approval"}, Error(10102)},
      {"TitleModify", mia_,
       {{"ID", form}, {"TID", S(decision_)}, {"TitleName", "D"}, {"Type", "Decision"}}, {},
       Error(10204)},
      {"IsDecisionTitle", mia_, {}, {form}, False()},
      {"CompareAsString", mia_, {}, {"a"}, Null()},
      {"CheckSpace", mia_, {}, {}, False()},
      {"CheckSpace", mia_, {}, {"a "}, False()},
      {"GetCurrentUserName", ann_, {}, {}, Null()},
      {"CheckWorkHandle", mia_, {}, {S(work_)}, False()},
      {"WorkItemValue", mia_, {{"WID", S(work_)}}, {}, Null()},
      {"GetListIndex", mia_, {}, {"0", "10"}, True(),
       [&] {
         // The command hands its two extra results back as request parameters. Both keep the value
         // -1 here although the answer itself is true.
         EXPECT_EQ(GetRequestParameters().GetValue("Prev").AsInt(), -1);
         EXPECT_EQ(GetRequestParameters().GetValue("Next").AsInt(), -1);
       }},
      // Once "Authorize" is on, IsManager answers null, not 0, for others.
      {"SetManager", mia_, {{"Authorize", "1"}, {"UID", S(mia_)}}, {}, Null()},
      {"IsManager", ann_, {}, {}, Null()},
      {"Authorize", ann_, {}, {}, Error(16308)},
      {"GetListIndex", ann_, {}, {"0", "10"}, Error(16308)},
      {"WorkDelete", ann_, {{"WID", S(work_)}}, {}, Error(16308)},
      {"FormDelete", ann_, {}, {form}, Error(16308)},
      {"ImportFormCSV", ann_, {}, {}, Error(16308)},
      {"IsManager", 0, {}, {}, Null()},
  };
  // There is no count or uniqueness check in this loop, since the list is a selection of cases and
  // not a catalogue.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunRow(row);
  }
}

}  // namespace
