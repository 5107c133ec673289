// The report form, the managers, the conditions of queries and of the
// personal search, the personal view and arguments, and the command
// object's table, on a temporary instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_commands.h"
#include "modules/projects/report_forms.h"
#include "modules/projects/report_personal.h"
#include "modules/projects/report_queries.h"
#include "modules/projects/report_test_support.h"

namespace {

// The helpers work on the one shared request parameter list and on the stored form and queries, so
// a test sets its parameters anew before each call that should see different ones.
class ReportFormsTest : public ReportTest {
 protected:
  static void SetParams(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    // Emptied first, so that a parameter of the previous case, such as its "Menu" or "Text0",
    // cannot reach the next one.
    GetRequestParameters().RemoveAll();
    Params(pairs);
  }
  // The conditions written into a fresh target, as (IID, Expr, Text).
  std::vector<CScriptObject*> Conditions(int32_t count) {
    CScriptObject* target = CreateObjectIn("Object", GetReportQueries());
    // The target joins the stored queries before its conditions are written. Each call therefore
    // leaves one more query behind, even when WriteReportConditions throws, and a test that counts
    // queries must allow for that.
    GetObjectCollection(GetReportQueries())->Add(target);
    WriteReportConditions(target, 0, count, GetRequestParameters());
    return CollectMembers(GetObjectCollection(target->GetObject("Conditions")));
  }
  // Looks the item up again on each call and answers null once it is deleted, which the delete
  // test relies on.
  CScriptObject* Item(int32_t id) { return GetObjectCollection(GetReportFormItems())->Get(id); }
};

TEST_F(ReportFormsTest, ConditionValuesAreTypedByOperatorAndItem) {
  struct Case {
    const char* iid;
    const char* expr;
    const char* text;
    int32_t type;  // of the stored "Text"; -1: error 16705
  };
  // Neighbouring rows differ in little, to show what decides the type. "abc" for "SetDate" is
  // refused under "5" but kept as text under "1"; "12" becomes an integer for "7" but stays text
  // for "Subject"; a time of day after the date turns a date into a time stamp. "2024/13/40" has
  // the form of a date but no such month, so it is refused too.
  const Case cases[] = {
      {"7", "8", "abc", -1},
      {"7", "8", "12", CValue::kInt},
      {"7", "9", "12.5", CValue::kDouble},
      {"MTime", "5", "2024/11/7", CValue::kDate},
      {"MTime", "5", "2024/11/7 9:30", CValue::kTimeStamp},
      {"CTime", "6", "soon", -1},
      {"SetDate", "3", "2024/11/7", CValue::kDate},
      {"SetDate", "5", "abc", -1},
      {"SetDate", "4", "2024/13/40", -1},
      {"SetDate", "1", "abc", CValue::kUString},
      {"Subject", "3", "12", CValue::kUString},
      {"7", "11", "12", CValue::kInt},
  };
  for (const Case& c : cases) {
    SetParams({{"IID0", c.iid}, {"Expr0", c.expr}, {"Text0", c.text}});
    // A refused value leaves no condition to look at, so these rows end here.
    if (c.type < 0) {
      EXPECT_EQ(ErrorOf([&] { Conditions(1); }), kErrorReportConditionValue) << c.iid << " " << c.text;
      continue;
    }
    const std::vector<CScriptObject*> conditions = Conditions(1);
    // Stops the test before the index below could reach into an empty list.
    ASSERT_EQ(conditions.size(), 1u);
    EXPECT_EQ(conditions[0]->GetProperty("Text").GetType(), c.type) << c.iid << " " << c.text;
  }
  // The same item and operator that stored "12" as an integer keep the fraction of "12.5", so the
  // text has a say in the number's type.
  SetParams({{"IID0", "7"}, {"Expr0", "8"}, {"Text0", "12.5"}});
  EXPECT_DOUBLE_EQ(Conditions(1)[0]->GetProperty("Text").AsDouble(), 12.5);
}

// A count above the parameters sent stores null conditions, but never more
// than the request has parameters.
TEST_F(ReportFormsTest, ConditionCountIsBoundByTheParameters) {
  SetParams({{"IID0", "Subject"}, {"Expr0", "1"}, {"Text0", "Visit"}});
  const std::vector<CScriptObject*> two = Conditions(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_STREQ(two[0]->GetProperty("IID").AsText(), "Subject");
  for (const char* name : {"IID", "Expr", "Text"}) {
    EXPECT_TRUE(two[1]->GetProperty(name).IsEmpty()) << name;
  }
  const size_t sent = static_cast<size_t>(GetRequestParameters().GetCount());
  // The small bound gives the next check its meaning: two billion conditions are asked for and at
  // most seven may be stored. A negative count stores none.
  EXPECT_LT(sent, 8u);
  EXPECT_EQ(Conditions(2000000000).size(), sent);
  EXPECT_EQ(Conditions(-4).size(), 0u);
}

TEST_F(ReportFormsTest, QueriesNeedANameAndAUser) {
  // The same member is sent twice and must be stored once, hence the single entry expected in
  // "Users".
  SetParams({{"IID0", "Subject"}, {"Expr0", "1"}, {"Text0", "Visit"}, {"Member", Id(ann_)},
             {"Member", Id(ann_)}});
  const int32_t id = AddReportQuery("Visits", 1, 1, 1, GetRequestParameters());
  CScriptObject* query = GetObjectCollection(GetReportQueries())->Get(id);
  EXPECT_EQ(query->GetProperty("OR").AsInt(), 1);
  EXPECT_FALSE(query->GetProperty("Limited").IsEmpty());
  EXPECT_EQ(GetValueCollection(query->GetObject("Users"))->GetCount(), 1);
  EXPECT_EQ(query->GetProperty("UID").AsInt(), mia_);
  // Both refusals come while the query still has its first settings; the blank name is made of
  // white space, not just an empty text.
  EXPECT_EQ(ErrorOf([&] { ModifyReportQuery(id, " \t", 0, 1, 0, GetRequestParameters()); }),
            kErrorBlankText);
  EXPECT_EQ(ErrorOf([&] { ModifyReportQuery(id + 999, "x", 0, 1, 0, GetRequestParameters()); }),
            501);
  // The "Member" parameters are still in the request, yet "Users" must end up empty, because the
  // query is no longer limited.
  ModifyReportQuery(id, "Calls", 0, 1, 0, GetRequestParameters());
  EXPECT_TRUE(query->GetProperty("Limited").IsEmpty());
  EXPECT_EQ(GetValueCollection(query->GetObject("Users"))->GetCount(), 0);
  // Logging out comes last, since the calls above need a user.
  As(0);
  EXPECT_EQ(ErrorOf([&] { AddReportQuery("Visits", 0, 0, 0, GetRequestParameters()); }),
            kErrorNotLoggedIn);
}

TEST_F(ReportFormsTest, ItemsByTypeAndTheSelectMenu) {
  // The menu text holds a line with nothing but a carriage return and ends in two line feeds;
  // neither may become an empty choice.
  SetParams({{"Type", "Select"}, {"Name", "Result"}, {"Necessary", "1"},
             {"Menu", "Won\r\n\r\nLost\n\n"}});
  const int32_t select = AddReportFormItem(GetRequestParameters());
  CValueCollection* menu = GetValueCollection(Item(select)->GetObject("Menu"));
  ASSERT_EQ(menu->GetCount(), 2);
  EXPECT_STREQ(menu->GetAt(0).AsText(), "Won");
  EXPECT_STREQ(menu->GetAt(1).AsText(), "Lost");
  EXPECT_STREQ(Item(select)->GetProperty("Type").AsText(), "Select");

  // "x" is no number, but "Rows" must still be stored as an integer, because the form converts the
  // value instead of copying the text.
  SetParams({{"Type", "Text"}, {"Name", "Notes"}, {"Cols", "40"}, {"Rows", "x"}});
  const int32_t text = AddReportFormItem(GetRequestParameters());
  EXPECT_EQ(Item(text)->GetProperty("Cols").AsInt(), 40);
  EXPECT_EQ(Item(text)->GetProperty("Rows").GetType(), CValue::kInt);
  // The type stays what it was.
  SetParams({{"Type", "Check"}, {"Name", "Remarks"}, {"Cols", "20"}});
  // The request asks for "Check", a type that writes no "Cols". The new width of 20 shows that the
  // stored type chose the properties.
  ModifyReportFormItem(text, GetRequestParameters());
  EXPECT_STREQ(Item(text)->GetProperty("Type").AsText(), "Text");
  EXPECT_EQ(Item(text)->GetProperty("Cols").AsInt(), 20);

  // "Memo" comes with a name because the name is checked first; without one the error would be the
  // blank name's, as in the next case.
  SetParams({{"Type", "Memo"}, {"Name", "x"}});
  EXPECT_EQ(ErrorOf([&] { AddReportFormItem(GetRequestParameters()); }), kErrorReportItemType);
  SetParams({{"Type", "String"}});
  EXPECT_EQ(ErrorOf([&] { AddReportFormItem(GetRequestParameters()); }), kErrorBlankText);
  EXPECT_EQ(ErrorOf([&] { ModifyReportFormItem(select + 999, GetRequestParameters()); }), 501);
}

TEST_F(ReportFormsTest, DeletingAFileItemDeletesEveryReportsFile) {
  SetParams({{"Type", "File"}, {"Name", "Plan"}});
  const int32_t file_item = AddReportFormItem(GetRequestParameters());
  SetParams({{"Type", "String"}, {"Name", "Place"}});
  const int32_t string_item = AddReportFormItem(GetRequestParameters());
  std::vector<int32_t> files;
  // Each report gets a file object built by hand, and its field for the file item holds that
  // object's id. This is the link that deleting the item has to follow.
  for (int day : {1, 2}) {
    const int32_t id = NewReport({.day = day, .author = mia_, .fields = {{string_item, "Kyoto"}}});
    CScriptObject* list = GetChildObject(Report(id), "Files", kInterfaceObjectCollection, "List");
    CScriptObject* file = CreateObjectIn("Object", list);
    GetObjectCollection(list)->Add(file);
    AsRecord(Report(id))->SetField(file_item, CValue(file->GetId()));
    files.push_back(file->GetId());
  }
  // This report has no "Files" list at all, so the deletion must pass over it without failing.
  const int32_t no_files = NewReport({.day = 3, .author = mia_});
  As(mia_);
  // Deleted before the file item, so that anything it wrongly queued would show up in the exact
  // comparison below.
  DeleteReportFormItem(string_item);
  EXPECT_EQ(Item(string_item), nullptr);
  DeleteReportFormItem(file_item);
  EXPECT_EQ(Item(file_item), nullptr);
  const auto& queued = root_->GetFileQueue().entries();
  std::vector<CPathParts> removed;
  for (const auto& entry : queued) removed.push_back(entry.parts);
  // Both lists are sorted, so the order in which the reports are visited does not matter, while a
  // missing, extra or doubled entry still fails.
  std::sort(removed.begin(), removed.end());
  std::vector<CPathParts> expected;
  for (int32_t file : files) expected.push_back({"Report", std::to_string(file)});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  for (CScriptObject* report : CollectMembers(GetObjectCollection(GetReportSet()))) {
    // Only the third report may lack the list: the deletion neither creates one there nor drops
    // the emptied ones.
    EXPECT_EQ(GetObjectCollection(report->GetObject("Files")) == nullptr, report->GetId() == no_files);
    if (report->GetId() == no_files) continue;
    EXPECT_EQ(GetObjectCollection(report->GetObject("Files"))->GetCount(), 0);
    EXPECT_STREQ(AsRecord(report)->GetField(string_item).AsText(), "Kyoto") << "values stay";
  }
  DeleteReportFormItem(file_item);  // gone already: nothing
}

TEST_F(ReportFormsTest, ManagersAndFixedItems) {
  // User 0 stands for nobody logged in, and comes last, so Mia has to be logged in again before
  // the managers can be set.
  for (int32_t user : {mia_, ann_, 0}) {
    As(user);
    EXPECT_TRUE(IsReportManager()) << "Authorize empty: everybody, user " << user;
  }
  As(mia_);
  // Mia names herself to remain a manager for the calls below, and twice to show that a repeated
  // id is stored once: three parameters, two managers.
  SetParams({{"Managers", Id(mia_)}, {"Managers", Id(mia_)}, {"Managers", Id(cai_)}});
  SetReportManagers(1, GetRequestParameters());
  EXPECT_EQ(GetValueCollection(GetReportManagers())->GetCount(), 2);
  SetReportFixedItem("Partner", false, true);
  CScriptObject* partner = GetReportForm()->GetObject("Partner");
  EXPECT_TRUE(partner->GetProperty("Disable").IsEmpty());
  EXPECT_FALSE(partner->GetProperty("Necessary").IsEmpty());
  // With both flags true, disabling wins and the "Necessary" set by the call before is cleared.
  SetReportFixedItem("Partner", true, true);
  EXPECT_FALSE(partner->GetProperty("Disable").IsEmpty());
  EXPECT_TRUE(partner->GetProperty("Necessary").IsEmpty());

  As(ann_);
  EXPECT_FALSE(IsReportManager());
  EXPECT_EQ(ErrorOf([] { SetReportFixedItem("Time", true, false); }), kErrorReportNotManager);
  // The right to manage is checked before the item is looked up, so Ann gets this error whether or
  // not item 1 exists.
  EXPECT_EQ(ErrorOf([] { DeleteReportFormItem(1); }), kErrorReportNotManager);
  EXPECT_EQ(ErrorOf([] { SetReportManagers(0, GetRequestParameters()); }), kErrorReportNotManager);
  As(0);
  EXPECT_FALSE(IsReportManager());
  // Without a user the login error comes first, not the one for a user who is no manager.
  EXPECT_EQ(ErrorOf([] { SetReportManagers(0, GetRequestParameters()); }), kErrorNotLoggedIn);
  As(cai_);
  // Cai, the other listed manager, lifts the restriction. The "Managers" parameters are still in
  // the request but are not read with `authorize` 0, and Ann counts as a manager again.
  SetReportManagers(0, GetRequestParameters());
  As(ann_);
  EXPECT_TRUE(IsReportManager());
}

TEST_F(ReportFormsTest, PersonalViewAndArguments) {
  SetParams({{"Type", "Check"}, {"Name", "Won"}});
  const int32_t item = AddReportFormItem(GetRequestParameters());
  // A form item's choice is sent under the item's id as its name, and is read back below from the
  // record field of that number.
  SetParams({{"Company", "1"}, {"Partner", ""}, {Id(item).c_str(), "1"}});
  SetReportPersonalView(GetRequestParameters());
  CScriptObject* view = GetPersonalReportChild("View", kInterfaceRecord, "Record");
  EXPECT_EQ(view->GetProperty("Company").AsInt(), 1);
  // "Partner" was sent empty and the other two not at all; all three must be stored as the integer
  // 0, not left null.
  for (const char* name : {"Partner", "SetDate", "Comment"}) {
    EXPECT_EQ(view->GetProperty(name).GetType(), CValue::kInt) << name;
    EXPECT_EQ(view->GetProperty(name).AsInt(), 0) << name;
  }
  EXPECT_EQ(AsRecord(view)->GetField(item).AsInt(), 1);

  EXPECT_TRUE(GetReportPersonalArg("Tab").IsEmpty());
  SetReportPersonalArg("Tab", CValue(3));
  // A second argument is stored so that clearing is shown to remove them all, not just one name.
  SetReportPersonalArg("Sort", Text("date"));
  SetReportPersonalArg(" ", CValue(1));
  EXPECT_EQ(GetReportPersonalArg("Tab").AsInt(), 3);
  ClearReportPersonalArgs();
  EXPECT_TRUE(GetReportPersonalArg("Tab").IsEmpty());
  EXPECT_TRUE(GetReportPersonalArg("Sort").IsEmpty());
}

TEST_F(ReportFormsTest, CommandTableRunsInOrderIgnoringCase) {
  // Ends the test if the size differs, as index 36 below is valid only with 37 entries.
  ASSERT_EQ(CReportCommands::kCommands.size(), 37u);
  EXPECT_STREQ(CReportCommands::kCommands[0].name, "ClearDraft");
  EXPECT_STREQ(CReportCommands::kCommands[19].name, "SetPersonalView");
  EXPECT_STREQ(CReportCommands::kCommands[36].name, "ImportCSV");
  SetParams({{"Type", "String"}, {"Name", "Place"}});
  // The names are given in other letter cases than the table's. Adding an item answers its id, so
  // a result above zero shows that the command really ran.
  EXPECT_GT(RunModuleCommand("Report", "additem", {}).AsInt(), 0);
  EXPECT_FALSE(RunModuleCommand("Report", "ISMANAGER", {}).IsEmpty());
  EXPECT_TRUE(RunModuleCommand("Report", "cleardraft", {}).IsEmpty());
  // An unknown name answers empty instead of raising an error, just as "cleardraft" does after
  // running.
  EXPECT_TRUE(RunModuleCommand("Report", "NoSuchCommand", {}).IsEmpty());
  // The name comes without a value, so nothing may be stored under "Tab".
  RunModuleCommand("Report", "SetPersonalArg", {"Tab"});
  EXPECT_TRUE(RunModuleCommand("Report", "GetPersonalArg", {"Tab"}).IsEmpty()) << "one argument";
  EXPECT_TRUE(RunModuleCommand("Report", "GetPersonalArg", {}).IsEmpty());
}

}  // namespace
