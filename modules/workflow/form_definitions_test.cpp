/*
 * Runs the folder, form and item operations directly against a test store and reads the stored
 * records back. The fixture logs in mia_, and its helpers add forms, items and works and turn
 * collections into vectors of ids or names, so that order can be compared. Operations that take
 * parameters read them from the shared request, so tests clear it between calls. Within a test the
 * steps build on each other: later expectations depend on the lists as earlier calls left them.
 */
#include "modules/workflow/form_definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/workflow/workflow_test_support.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

class FormTest : public WorkFlowTest {
 protected:
  // A login is enough for the operations as long as no manager list is in force; only the first
  // test sets one up.
  void SetUp() override {
    WorkFlowTest::SetUp();
    LogIn(mia_);
  }
  static CValue Text(const char* text) {
    CValue value;
    value.SetText(text);
    return value;
  }
  // Calls the operation itself and not the request command, so it neither needs nor changes the
  // request's parameters.
  int32_t AddForm(const char* name, int32_t folder = 0) {
    return WorkFlow::FormAdd(Text(name), folder, CValue::Null);
  }
  CScriptObject* Form(int32_t id) { return GetObjectCollection(GetFormList())->Get(id); }
  // Clears the request first, since leftovers of an earlier item would define this one too. The
  // pairs remain afterwards, so a test clears them before its next call with parameters.
  int32_t AddItem(int32_t form, const char* type,
                  std::initializer_list<std::pair<const char*, std::string>> pairs) {
    ClearRequest();
    Params(pairs);
    return WorkFlow::ItemAdd(form, Text(type), GetRequestParameters());
  }
  // The ids of a collection's members, in order.
  static std::vector<int32_t> Ids(CScriptObject* collection) {
    std::vector<int32_t> ids;
    ForEachMember(collection, [&](CScriptObject* member) {
      ids.push_back(member->GetId());
      return true;
    });
    return ids;
  }
  static std::vector<std::string> Names(CScriptObject* collection) {
    std::vector<std::string> names;
    ForEachMember(collection, [&](CScriptObject* member) {
      names.push_back(member->GetProperty("Name").AsText());
      return true;
    });
    return names;
  }
  // Must name the relation exactly as the operations do, otherwise the test would look at a
  // different list.
  CScriptObject* FolderForms(int32_t folder) {
    CScriptObject* record = GetObjectCollection(GetFormFolderList())->Get(folder);
    return GetRelationObject(record, "Forms", 2, "Folder", "Relation");
  }
  // Puts the work in the work collection and then in the form's "Works" relation. The second step
  // is what makes FormDelete mark the form instead of removing it.
  void AddWorkTo(int32_t form) {
    CScriptObject* work = CreateObjectIn("WorkFlowWork", GetWorkCollection());
    GetObjectCollection(GetWorkCollection())->Add(work);
    CScriptObject* works = GetRelationObject(Form(form), "Works", 2, "Form", "RelationSet");
    ASSERT_TRUE(GetObjectCollection(works)->Add(work));
  }
};

TEST_F(FormTest, DefinitionsNeedAManager) {
  const int32_t form = AddForm("Expense");
  // From here on the manager list decides, and it names Mia alone. The form above was made before,
  // so the calls have a valid id and can fail only for lack of rights.
  GetWorkFlowRoot()->SetProperty("Authorize", CValue::True);
  GetValueCollection(GetManagerList())->Add(CValue(mia_));
  LogIn(ann_);
  // The table is run twice, once for a user who is no manager and once with nobody logged in. The
  // calls capture by reference and run later, under whatever login is then current.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"FolderAdd", [&] { WorkFlow::FolderAdd(Text("F"), GetRequestParameters()); }},
      {"FolderModify", [&] { WorkFlow::FolderModify(1, WorkFlow::kFolderUp, GetRequestParameters()); }},
      {"FormAdd", [&] { AddForm("X"); }},
      {"FormCopy", [&] { WorkFlow::FormCopy(form, Text("C"), 0, CValue::Null, GetRequestParameters()); }},
      {"FormInfo", [&] { WorkFlow::FormInfo(form, Text("N"), 0, CValue::Null); }},
      {"FormMemo", [&] { WorkFlow::FormMemo(form, Text("memo")); }},
      {"FormSubject", [&] { WorkFlow::FormSubject(form, CValue::Null, CValue::Null, CValue::Null); }},
      {"FormOrder", [&] { WorkFlow::FormOrder(true, form, 0); }},
      {"FormDelete", [&] { WorkFlow::FormDelete(form); }},
      {"ItemAdd", [&] { AddItem(form, "String", {{"Name", "x"}}); }},
      {"ItemModify", [&] { WorkFlow::ItemModify(form, 1, Text("String"), GetRequestParameters()); }},
      {"ItemCopy", [&] { WorkFlow::ItemCopy(form, Text("-2"), GetRequestParameters()); }},
      {"ItemMove", [&] { WorkFlow::ItemMove(true, form, GetRequestParameters()); }},
  };
  // No administrator password is stored here: administration is open, which
  // makes nobody a workflow manager.
  for (const auto& [name, call] : calls) EXPECT_EQ(ErrorOf(call), 16308) << name;
  // The office administrator passes, though the list does not name Ann.
  root_->GetAdminAccess().AssumePasswordGiven();
  EXPECT_GT(AddForm("By the administrator"), 0);
  // The administrator is let through by a separate way and does not become a manager by it.
  EXPECT_EQ(WorkFlow::IsManager(), 0);
  // The password counts for one request only; the same user is refused again in the next.
  NewRequest();
  LogIn(ann_);
  EXPECT_EQ(ErrorOf([&] { AddForm("X"); }), 16308) << "a new request, no password given";
  // Without a login the answer is 10102 and not 16308, so the login is tested before the rights.
  LogOut();
  for (const auto& [name, call] : calls) EXPECT_EQ(ErrorOf(call), 10102) << name;
  // "Expense" and the administrator's form: none of the refused calls left a form behind.
  EXPECT_EQ(GetObjectCollection(GetFormList())->GetCount(), 2);
}

TEST_F(FormTest, FormsAreMadeStampedAndFiledInFolders) {
  const int32_t first = AddForm("Expense");
  // The request holds no parameters here, so the folder starts empty.
  const int32_t folder = WorkFlow::FolderAdd(Text("Money"), GetRequestParameters());
  const int32_t second = AddForm("Travel", folder);
  CScriptObject* form = Form(second);
  EXPECT_EQ(form->GetProperty("MakeUID").AsInt(), mia_);
  EXPECT_EQ(form->GetProperty("TimeStamp").GetType(), CValue::kTimeStamp);
  // An empty detail is a stored string, not a missing value.
  EXPECT_EQ(form->GetProperty("Detail").GetType(), CValue::kUString);
  EXPECT_EQ(Ids(FolderForms(folder)), (std::vector<int32_t>{second}));

  // Another user edits, so that "RenewUID" can be told from "MakeUID", which is Mia's.
  LogIn(ann_);
  WorkFlow::FormInfo(first, Text("Expenses"), folder, Text("why"));
  EXPECT_EQ(Form(first)->GetProperty("RenewUID").AsInt(), ann_);
  // A form filed later goes behind those already in the folder.
  EXPECT_EQ(Ids(FolderForms(folder)), (std::vector<int32_t>{second, first}));
  WorkFlow::FormInfo(second, Text("Trips"), 0, CValue::Null);
  EXPECT_EQ(Ids(FolderForms(folder)), (std::vector<int32_t>{first})) << "out of its folder";
  // Blank names, unknown forms and unknown folders each give their own code: 10204 for the first,
  // 501 for the other two.
  EXPECT_EQ(ErrorOf([&] { WorkFlow::FormInfo(first, Text("  "), 0, CValue::Null); }), 10204);
  EXPECT_EQ(ErrorOf([&] { WorkFlow::FormInfo(9999, Text("N"), 0, CValue::Null); }), 501);
  EXPECT_EQ(ErrorOf([&] { AddForm("", 0); }), 10204);
  EXPECT_EQ(ErrorOf([&] { AddForm("Lost", 9999); }), 501);

  WorkFlow::FormSubject(first, Text("default"), CValue::Null, CValue(1));
  EXPECT_STREQ(Form(first)->GetProperty("SubjectDefault").AsText(), "default");
  // A null comment is stored as null and not turned into empty text.
  EXPECT_EQ(Form(first)->GetProperty("SubjectComment").GetType(), CValue::kNull);
}

TEST_F(FormTest, FoldersTakeAndMoveTheirForms) {
  std::vector<int32_t> forms;
  for (const char* name : {"A", "B", "C", "D"}) forms.push_back(AddForm(name));
  // The ids are the parameter names. D is sent with 0, which counts as not chosen, and B is not
  // sent at all.
  Params({{std::to_string(forms[0]).c_str(), "1"}, {std::to_string(forms[2]).c_str(), "1"},
          {std::to_string(forms[3]).c_str(), "0"}});
  const int32_t folder = WorkFlow::FolderAdd(Text("Set"), GetRequestParameters());
  EXPECT_EQ(Ids(FolderForms(folder)), (std::vector<int32_t>{forms[0], forms[2]}));

  ClearRequest();
  Params({{"Master", std::to_string(forms[1])}, {"Master", std::to_string(forms[3])}});
  WorkFlow::FolderModify(folder, WorkFlow::kFolderAddForms, GetRequestParameters());
  // Forms added later stand behind the earlier ones, which gives A C B D, the starting order of
  // the cases below.
  const std::vector<int32_t> all = {forms[0], forms[2], forms[1], forms[3]};
  EXPECT_EQ(Ids(FolderForms(folder)), all);

  // The cases share one folder and run in sequence, so each starts from the result of the one
  // before. The third turns A C B D into C B A D, the fourth moves the same two down again and
  // restores A C B D, and the last leaves A and B.
  const struct {
    int32_t operation;
    std::vector<int32_t> named;
    std::vector<int32_t> after;
  } cases[] = {
      // Naming the first form moves none, also not those further down.
      {WorkFlow::kFolderUp, {forms[0], forms[1]}, all},
      {WorkFlow::kFolderDown, {forms[3], forms[0]}, all},
      {WorkFlow::kFolderUp, {forms[2], forms[1]}, {forms[2], forms[1], forms[0], forms[3]}},
      {WorkFlow::kFolderDown, {forms[2], forms[1]}, all},
      {WorkFlow::kFolderRemoveForms, {forms[2], forms[3]}, {forms[0], forms[1]}},
  };
  for (const auto& c : cases) {
    ClearRequest();
    // Several "FID" pairs of the same name make up one selection.
    for (int32_t id : c.named) Param("FID", std::to_string(id));
    WorkFlow::FolderModify(folder, c.operation, GetRequestParameters());
    EXPECT_EQ(Ids(FolderForms(folder)), c.after) << "operation " << c.operation;
  }
  ClearRequest();
  Param("Name", " ");
  EXPECT_EQ(ErrorOf([&] { WorkFlow::FolderModify(folder, WorkFlow::kFolderRename, GetRequestParameters()); }),
            10204);
  ClearRequest();
  Param("Name", "Renamed");
  WorkFlow::FolderModify(folder, WorkFlow::kFolderRename, GetRequestParameters());
  EXPECT_EQ(Names(GetFormFolderList()), (std::vector<std::string>{"Renamed"}));
  // The valid name is still in the request, so the unknown folder is the only cause of the error.
  EXPECT_EQ(ErrorOf([&] { WorkFlow::FolderModify(9999, WorkFlow::kFolderRename, GetRequestParameters()); }),
            501);
}

TEST_F(FormTest, FormOrderSkipsDeletedForms) {
  std::vector<int32_t> forms;
  for (const char* name : {"A", "B", "C", "D", "E"}) forms.push_back(AddForm(name));
  // B and C get a work each before the deletion, so they are marked and keep their places in the
  // list.
  for (int i : {1, 2}) {
    AddWorkTo(forms[i]);
    EXPECT_EQ(WorkFlow::FormDelete(forms[i]), 0);
  }
  // A moves down over the deleted B and C: three places, right after D.
  EXPECT_EQ(WorkFlow::FormOrder(false, forms[0], 0), 1);
  EXPECT_EQ(Names(GetFormList()), (std::vector<std::string>{"B", "C", "D", "A", "E"}));
  // D is at position 2 with the deleted B and C in front, so it moves 2 places and comes first. A
  // single step would have left it behind B, with no visible change.
  EXPECT_EQ(WorkFlow::FormOrder(true, forms[3], 0), 1);
  EXPECT_EQ(Names(GetFormList()), (std::vector<std::string>{"D", "B", "C", "A", "E"}));
  EXPECT_EQ(WorkFlow::FormOrder(true, forms[3], 0), 0) << "already first";
  EXPECT_EQ(WorkFlow::FormOrder(false, forms[4], 0), 0) << "already last";
  // B is marked deleted, and such a form is not moved even though there is room above it.
  EXPECT_EQ(WorkFlow::FormOrder(true, forms[1], 0), 0) << "a deleted form stays";
  EXPECT_EQ(WorkFlow::FormOrder(true, forms[0], 9999), 0) << "no such folder";
  // A was moved, yet carries no "RenewUID": order is not part of the definition.
  EXPECT_EQ(Form(forms[0])->GetProperty("RenewUID").GetType(), CValue::kNull) << "not stamped";
}

TEST_F(FormTest, FormDeleteMarksFormsThatWorksUse) {
  const int32_t used = AddForm("Used");
  const int32_t unused = AddForm("Unused");
  AddWorkTo(used);
  // The two results tell the cases apart: 1 for a form that is gone, 0 for one that is still
  // stored with its mark.
  EXPECT_EQ(WorkFlow::FormDelete(unused), 1);
  EXPECT_EQ(Form(unused), nullptr);
  EXPECT_EQ(WorkFlow::FormDelete(used), 0);
  CScriptObject* form = Form(used);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetProperty("Deleted").AsInt(), 1);
  EXPECT_EQ(form->GetProperty("DeleteUID").AsInt(), mia_);
  EXPECT_EQ(form->GetProperty("DeleteTime").GetType(), CValue::kTimeStamp);
  // The removed id is unknown from now on, so a second deletion is an error and not a silent
  // success.
  EXPECT_EQ(ErrorOf([&] { WorkFlow::FormDelete(unused); }), 501);
}

TEST_F(FormTest, ItemsAreCopiedWithTheirSuffixAndMoved) {
  const int32_t form = AddForm("Expense");
  const int32_t amount = AddItem(form, "Number", {{"Name", "Amount"}});
  const int32_t tax = AddItem(form, "Number", {{"Name", "Tax copy"}});
  const int32_t note = AddItem(form, "Text", {{"Name", "Note"}, {"Rows", "3"}});
  // Both refused items had already been appended when the error came. The list of names further
  // down shows that neither stayed.
  EXPECT_EQ(ErrorOf([&] { AddItem(form, "Memo", {{"Name", "x"}}); }), 10201);
  EXPECT_EQ(ErrorOf([&] { AddItem(form, "String", {{"Name", " "}}); }), 10204);
  CScriptObject* items = Form(form)->GetObject("Items");

  ClearRequest();
  // The third pair is no integer and is skipped. "Tax copy" is named to show that a suffix already
  // present is not added twice.
  Params({{"IID", std::to_string(amount)}, {"IID", std::to_string(tax)}, {"IID", "x"}});
  const int32_t first = WorkFlow::ItemCopy(form, Text(" copy"), GetRequestParameters());
  EXPECT_EQ(Names(items),
            (std::vector<std::string>{"Amount", "Tax copy", "Note", "Amount copy", "Tax copy"}));
  // Index 3 is the first place behind the three original items, where the first copy was appended.
  EXPECT_EQ(first, Ids(items)[3]);
  ClearRequest();
  // With no item named, the result is 0 and no copy is made.
  EXPECT_EQ(WorkFlow::ItemCopy(form, Text(" copy"), GetRequestParameters()), 0);

  ClearRequest();
  Params({{"Type", "Text"}, {"Name", "Remark"}, {"Rows", "5"}});
  WorkFlow::ItemModify(form, note, CValue::Null, GetRequestParameters());
  CScriptObject* changed = GetObjectCollection(items)->Get(note);
  EXPECT_STREQ(changed->GetProperty("Name").AsText(), "Remark");
  EXPECT_EQ(changed->GetProperty("Rows").AsInt(), 5);
  EXPECT_EQ(ErrorOf([&] { WorkFlow::ItemModify(form, 9999, CValue::Null, GetRequestParameters()); }),
            501);

  const std::vector<int32_t> before = Ids(items);
  ClearRequest();
  // Amount is first and cannot go up, so Note, which could, has to stay as well.
  Params({{"IID", std::to_string(amount)}, {"IID", std::to_string(note)}});
  WorkFlow::ItemMove(true, form, GetRequestParameters());
  EXPECT_EQ(Ids(items), before) << "the first item is named: nothing moves";
  ClearRequest();
  // Named in reverse of their list order on purpose. The list order decides: Tax copy passes
  // Amount first, then Remark follows it, and the two stay in sequence.
  Params({{"IID", std::to_string(note)}, {"IID", std::to_string(tax)}});
  WorkFlow::ItemMove(true, form, GetRequestParameters());
  EXPECT_EQ(Names(items),
            (std::vector<std::string>{"Tax copy", "Remark", "Amount", "Amount copy", "Tax copy"}));
}

TEST_F(FormTest, FormCopyRemapsCalculationsAndCopiesTheRoute) {
  const int32_t source = AddForm("Expense");
  const int32_t outside_form = AddForm("Other");
  // An item of another form, used as an operand below, has no counterpart in the copy.
  const int32_t outside = AddItem(outside_form, "Number", {{"Name", "Elsewhere"}});
  const int32_t amount = AddItem(source, "Number", {{"Name", "Amount"}});
  const int32_t label = AddItem(source, "String", {{"Name", "Label"}});
  const int32_t tax = AddItem(source, "Calculation",
                              {{"Name", "Tax"}, {"CalcType", "Operation"},
                               {"Operand1", std::to_string(amount)},
                               {"Operand2", std::to_string(outside)}, {"Operator", "Multi"}});
  // For a sum, the ids of the terms are the parameter names. The String item is included to see
  // what becomes of a term that is not numeric.
  AddItem(source, "Calculation",
          {{"Name", "Total"}, {"CalcType", "Sum"}, {std::to_string(amount).c_str(), "1"},
           {std::to_string(tax).c_str(), "1"}, {std::to_string(label).c_str(), "1"}});
  CScriptObject* form = Form(source);
  form->SetPropertyText("SubjectDefault", "Claim");
  CScriptObject* steps = WorkFlowTitles(form, "List");
  // One step for each layout of the route: the first has a parallel type and two members, the
  // second is a decision with its user directly on the step.
  for (int i = 0; i < 2; ++i) {
    CScriptObject* step = CreateObjectIn("Object", steps);
    GetObjectCollection(steps)->Add(step);
    step->SetPropertyText("Name", i == 0 ? "Check" : "Decide");
    if (i == 1) step->SetPropertyInt("Decision", 1);
    if (i == 0) {
      step->SetPropertyInt("ParallelType", 1);
      CScriptObject* members = GetChildObject(step, "Members", 5, "List");
      for (int32_t user : {ann_, cai_}) {
        CScriptObject* member = CreateObjectIn("Object", members);
        GetObjectCollection(members)->Add(member);
        member->SetPropertyInt("Default", user);
      }
    } else {
      step->SetPropertyInt("Default", mia_);  // the older layout
    }
  }
  // The source is marked deleted before it is copied, so the test also covers that such a form can
  // be copied and that the mark stays behind.
  AddWorkTo(source);
  WorkFlow::FormDelete(source);
  const int32_t folder = WorkFlow::FolderAdd(Text("Copies"), GetRequestParameters());

  const int32_t copy_id =
      WorkFlow::FormCopy(source, Text("Expense 2"), folder, Text("copied"), GetRequestParameters());
  CScriptObject* copy = Form(copy_id);
  CScriptObject* items = copy->GetObject("Items");
  const std::vector<int32_t> ids = Ids(items);
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(Names(items), (std::vector<std::string>{"Amount", "Label", "Tax", "Total"}));
  CScriptObject* copied_tax = GetObjectCollection(items)->Get(ids[2]);
  // The operand names the copied Amount, not the original one.
  EXPECT_EQ(copied_tax->GetProperty("Operand1").AsInt(), ids[0]);
  EXPECT_EQ(copied_tax->GetProperty("Operand2").AsInt(), 0) << "outside the copy";
  CValueCollection* terms =
      GetValueCollection(GetObjectCollection(items)->Get(ids[3])->GetObject("SumTerms"));
  // The unmapped term keeps its place with the value 0, so the positions of the others do not
  // shift.
  ASSERT_EQ(terms->GetCount(), 3);
  EXPECT_EQ(terms->GetAt(0).AsInt(), ids[0]);
  EXPECT_EQ(terms->GetAt(1).AsInt(), 0) << "a String item is never mapped";
  EXPECT_EQ(terms->GetAt(2).AsInt(), ids[2]);

  CScriptObject* copied_steps = copy->GetObject("Titles");
  EXPECT_EQ(Names(copied_steps), (std::vector<std::string>{"Check", "Decide"}));
  std::vector<int32_t> defaults;
  int32_t decisions = 0;
  ForEachMember(copied_steps, [&](CScriptObject* step) {
    decisions += step->GetProperty("Decision").AsInt();
    // The second source step never had a "ParallelType", but its copy has an integer.
    EXPECT_EQ(step->GetProperty("ParallelType").GetType(), CValue::kInt);
    ForEachMember(step->GetObject("Members"), [&](CScriptObject* member) {
      defaults.push_back(member->GetProperty("Default").AsInt());
      return true;
    });
    return true;
  });
  // The members of both steps in order: two from the list of the first, and Mia, whom the second
  // step held itself and whose copy is now a member like the others.
  EXPECT_EQ(defaults, (std::vector<int32_t>{ann_, cai_, mia_}));
  // The sum is 1 because only the second step is a decision; a flag copied to both would give 2.
  EXPECT_EQ(decisions, 1);

  EXPECT_STREQ(copy->GetProperty("SubjectDefault").AsText(), "Claim");
  EXPECT_STREQ(copy->GetProperty("Explain").AsText(), "copied");
  EXPECT_EQ(copy->GetProperty("Deleted").GetType(), CValue::kNull);
  auto* generic = static_cast<CStoreObject*>(copy->GetInterface(kInterfaceNamedLists));
  // The relation does not exist at all in the copy, although the source has a work.
  EXPECT_EQ(generic->GetRelation("Works"), nullptr);
  EXPECT_EQ(Ids(FolderForms(folder)), (std::vector<int32_t>{copy_id}));
  EXPECT_EQ(ErrorOf([&] { WorkFlow::FormCopy(9999, Text("X"), 0, CValue::Null, GetRequestParameters()); }),
            501);
}

}  // namespace
