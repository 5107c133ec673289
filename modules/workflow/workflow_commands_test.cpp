/*
 * Runs the workflow commands by name through the shared fixture and checks what each answers,
 * which error number it raises and what it leaves in the store. Request parameters pile up through
 * Param and Params until ClearRequest empties them, so a test clears them when the next command
 * must not see the old ones, and leaves them when it builds on them. Ids answered by one command
 * feed the next within a test. RunError answers 0 when the command raised nothing.
 */
#include "modules/workflow/workflow_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/workflow/workflow_test_support.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

class CommandTest : public WorkFlowTest {
 protected:
  std::string Text(const CValue& value) { return value.AsText(); }
  CScriptObject* Form(int32_t id) { return GetObjectCollection(GetFormList())->Get(id); }
  // Clears the request first so that parameters of an earlier command cannot reach FormAdd. "Name"
  // is still set afterwards, which is why callers clear the request again before their next
  // command.
  int32_t NewForm(const char* name) {
    ClearRequest();
    Param("Name", name);
    return Run("FormAdd").AsInt();
  }
};

TEST_F(CommandTest, NamesAreFoundInAnyCaseAndOthersAnswerNull) {
  LogIn(mia_);
  Param("Name", "X");
  const CValue added = Run("formadd");
  EXPECT_EQ(added.GetType(), CValue::kInt);
  EXPECT_NE(Form(added.AsInt()), nullptr);
  // The request still carries "Name" from above, so this call has what it needs and also answers
  // an int.
  EXPECT_EQ(Run("FORMADD").GetType(), CValue::kInt);
  for (const char* name : {"NoSuchCommand", ""}) {
    EXPECT_EQ(Run(name, {"1", "2"}).GetType(), CValue::kNull) << name;
  }
  ClearRequest();
  EXPECT_EQ(RunError("FormAdd"), 10204) << "no Name";
  LogOut();
  // "Name" is given here, so the missing login is the only thing that can fail.
  Param("Name", "Y");
  EXPECT_EQ(RunError("FormAdd"), 10102);
}

TEST_F(CommandTest, ManagerCommands) {
  LogIn(ann_);
  EXPECT_EQ(Run("IsManager").AsInt(), ann_);
  EXPECT_EQ(Run("Authorize").GetType(), CValue::kNull);
  // "UID" occurs twice, one pair for each manager. Ann is left out, so she gives up her own rights
  // with this call, and cai_ being a manager further down shows that the second pair was read too.
  Params({{"Authorize", "1"}, {"UID", std::to_string(mia_)}, {"UID", std::to_string(cai_)}});
  Run("SetManager");
  EXPECT_EQ(Run("IsManager").GetType(), CValue::kNull) << "null, not 0";
  EXPECT_EQ(RunError("Authorize"), 16308);
  EXPECT_EQ(RunError("SetManager"), 16308);
  // Both arguments are well formed, so the error comes from the manager check and not from reading
  // them.
  EXPECT_EQ(RunError("GetListIndex", {"0", "10"}), 16308);
  EXPECT_EQ(RunError("FormDelete", {"1"}), 16308);
  LogIn(cai_);
  EXPECT_EQ(Run("IsManager").AsInt(), cai_);
  LogOut();
  EXPECT_EQ(Run("IsManager").GetType(), CValue::kNull);
  // RequireManager asks for a login before it asks for a manager, hence 10102 and not 16308.
  EXPECT_EQ(RunError("SetManager"), 10102);
}

TEST_F(CommandTest, FormCommandsReadTheirArguments) {
  LogIn(mia_);
  const int32_t first = NewForm("A");
  const int32_t second = NewForm("B");
  EXPECT_EQ(Run("FormOrder", {"1", "0"}).AsInt(), 0) << "fewer than three ints";
  EXPECT_EQ(Run("FormOrder", {"1", "0", std::to_string(second)}).AsInt(), 1);
  // The same arguments answer 1 and then 0, so a 0 does not by itself mean that arguments were
  // missing.
  EXPECT_EQ(Run("FormOrder", {"1", "0", std::to_string(second)}).AsInt(), 0);
  EXPECT_EQ(Run("FormDelete", {"x"}).AsInt(), 0) << "no int argument";
  EXPECT_EQ(Run("FormDelete", {std::to_string(first)}).AsInt(), 1);

  ClearRequest();
  Params({{"ID", std::to_string(second)}, {"Detail", "Fill in"}});
  Run("FormMemo");
  EXPECT_STREQ(Form(second)->GetProperty("Detail").AsText(), "Fill in");
  ClearRequest();
  Params({{"ID", std::to_string(second)}, {"Default", "Claim"}, {"Necessary", "1"}});
  Run("FormSubject");
  EXPECT_EQ(Form(second)->GetProperty("SubjectNecessary").AsInt(), 1);

  // Adding forms wins over moving them.
  ClearRequest();
  Param("Name", "Folder");
  const int32_t folder = Run("FolderAdd").AsInt();
  ClearRequest();
  Params({{"ID", std::to_string(folder)}, {"FolderAdd", "1"}, {"FolderUp", "1"},
          {"Master", std::to_string(second)}});
  Run("FolderModify");
  CScriptObject* record = GetObjectCollection(GetFormFolderList())->Get(folder);
  // Opens the relation with the same kind and names as SetFormFolder does. One member means that
  // "Master" was filed in the folder.
  EXPECT_EQ(GetObjectCollection(GetRelationObject(record, "Forms", 2, "Folder", "Relation"))
                ->GetCount(),
            1);
}

TEST_F(CommandTest, ItemCommands) {
  LogIn(mia_);
  const int32_t form = NewForm("Expense");
  const std::string id = std::to_string(form);
  ClearRequest();
  Params({{"ID", id}, {"Type", "Number"}, {"Name", "Amount"}});
  const int32_t amount = Run("ItemAdd").AsInt();
  ClearRequest();
  Params({{"ID", id}, {"Type", "String"}, {"Name", "Label"}});
  const int32_t label = Run("ItemAdd").AsInt();
  ClearRequest();
  Params({{"ID", id}, {"Type", "Memo"}, {"Name", "Bad"}});
  // The refused item must leave no trace: the order checked below holds just Amount and Label.
  EXPECT_EQ(RunError("ItemAdd"), 10201);

  CObjectCollection* items = GetObjectCollection(Form(form)->GetObject("Items"));
  auto order = [&] {
    std::vector<int32_t> ids;
    ForEachMember(Form(form)->GetObject("Items"), [&](CScriptObject* item) {
      ids.push_back(item->GetId());
      return true;
    });
    return ids;
  };
  ClearRequest();
  Params({{"ID", id}, {"IID", std::to_string(label)}});
  EXPECT_EQ(Run("ItemMove").GetType(), CValue::kNull);
  EXPECT_EQ(order(), (std::vector<int32_t>{amount, label})) << "neither Up nor Down";
  // Added to the request without clearing it, so "ID" and "IID" still name the form and Label.
  // Label stands last, so a move up gives {label, amount}, while a move down would have left the
  // order as it was.
  Params({{"Up", "1"}, {"Down", "1"}});
  Run("ItemMove");
  EXPECT_EQ(order(), (std::vector<int32_t>{label, amount})) << "both: up";

  ClearRequest();
  Params({{"ID", id}, {"Suffix", "-2"}});
  EXPECT_EQ(Run("ItemCopy").GetType(), CValue::kNull) << "nothing copied";
  // Completes the same request: with "IID" present the copy is made, and its name is the old name
  // followed by "Suffix".
  Param("IID", std::to_string(amount));
  const int32_t copy = Run("ItemCopy").AsInt();
  EXPECT_STREQ(items->Get(copy)->GetProperty("Name").AsText(), "Amount-2");

  ClearRequest();
  Params({{"ID", id}, {"IID", std::to_string(copy)}, {"Type", "Calculation"}, {"Name", "Tax"},
          {"CalcType", "Operation"}, {"Operand1", std::to_string(amount)}, {"Operator", "Multi"},
          {"Number2", "0.1"}});
  EXPECT_EQ(Run("ItemModify").GetType(), CValue::kNull);
  // Looked up under the id from before the change: ItemModify turns the number item into a
  // calculation in place, and the item keeps its id.
  CScriptObject* tax = items->Get(copy);
  EXPECT_STREQ(tax->GetProperty("Type").AsText(), "Calculation");
  EXPECT_DOUBLE_EQ(tax->GetProperty("Number2").AsDouble(), 0.1);
}

TEST_F(CommandTest, ValueCommands) {
  EXPECT_STREQ(Run("ValueToString", {"1234567"}).AsText(), "1,234,567");
  EXPECT_STREQ(Run("ValueToString", {"1234567", "-1", "0"}).AsText(), "1234567");
  EXPECT_EQ(Run("ValueToString").GetType(), CValue::kNull);
  // The other calls here pass their arguments as text. This one needs a real double, so it builds
  // the list itself and calls Invoke directly. Twelve decimals are asked for and nine come back.
  CValue third;
  third.SetDouble(1.0 / 3);
  CScriptObject* commands = root_->GetCommands().GetObject("WorkFlow");
  CValueList arguments;
  arguments.Add(third);
  arguments.Add(CValue(12));
  EXPECT_STREQ(commands->Invoke("ValueToString", &arguments).AsText(), "0.333333333")
      << "at most 9 decimals";

  EXPECT_EQ(Run("CompareAsString", {"Abc", "aBC"}).AsInt(), 0);
  // Only the sign is checked, since the size of a nonzero result carries no promise.
  EXPECT_LT(Run("CompareAsString", {"abc", "abd"}).AsInt(), 0);
  EXPECT_EQ(Run("CompareAsString", {"abc"}).GetType(), CValue::kNull);

  // "StartDate" and "EndDate" are the names read by default and stand in the wrong order, so a
  // call without arguments fails with 10411. Two arguments name other parameters to read instead.
  // "Bad" is no calendar date, as February 2024 has 29 days.
  Params({{"StartDate", "da.2024.3.2"}, {"EndDate", "da.2024.3.1"}, {"From", "da.2024.3.1"},
          {"To", "da.2024.3.2"}, {"Bad", "da.2024.2.30"}});
  EXPECT_EQ(RunError("DateCheck"), 10411);
  EXPECT_EQ(RunError("DateCheck", {"From", "To"}), 0);
  EXPECT_EQ(RunError("DateCheck", {"Bad", "To"}), 10402);
  EXPECT_EQ(RunError("DateCheck", {"From", "Bad"}), 10403);
  EXPECT_EQ(RunError("DateCheck", {"To", "From", "x"}), 10411) << "three: the default names";

  // Nobody is logged in up to this point, so the value commands above work without a user, while
  // CheckSpace demands one.
  EXPECT_EQ(RunError("CheckSpace", {"x"}), 10102);
  LogIn(mia_);
  EXPECT_EQ(Run("CheckSpace", {"  "}).AsInt(), 1);
  EXPECT_EQ(Run("CheckSpace", {"a"}).AsInt(), 0);
  EXPECT_EQ(Run("CheckSpace").AsInt(), 0);
  // Without an argument the answer is an int 0, not the null that ValueToString and
  // CompareAsString give.
  EXPECT_EQ(Run("CheckSpace").GetType(), CValue::kInt);
}

TEST_F(CommandTest, ListCommands) {
  LogIn(mia_);
  EXPECT_EQ(RunError("GetListIndex", {"0"}), 501);
  CScriptObject* works = GetWorkCollection();
  for (int i = 0; i < 3; ++i) {
    CScriptObject* work = CreateObjectIn("WorkFlowWork", works);
    GetObjectCollection(works)->Add(work);
    // GetListIndex counts only works whose "Status" is not empty; without this line the list would
    // look empty.
    work->SetPropertyText("Status", "WorkSend");
  }
  // The page positions come back as the request parameters "Prev" and "Next". From 0 with two a
  // page, the third work proves a further page at 2; from 2 the way back is 0 and nothing follows.
  EXPECT_EQ(Run("GetListIndex", {"0", "2"}).AsInt(), 1);
  EXPECT_EQ(GetRequestParameters().GetValue("Prev").AsInt(), -1);
  EXPECT_EQ(GetRequestParameters().GetValue("Next").AsInt(), 2);
  EXPECT_EQ(Run("GetListIndex", {"2", "2"}).AsInt(), 1);
  EXPECT_EQ(GetRequestParameters().GetValue("Prev").AsInt(), 0);
  EXPECT_EQ(GetRequestParameters().GetValue("Next").AsInt(), -1);
  int pairs = 0;
  for (CNameValuePair* pair : GetRequestParameters().pairs()) pairs += pair->name == "Prev";
  EXPECT_EQ(pairs, 1) << "set again, not appended";

  EXPECT_EQ(RunError("WorkRemove", {"Inbox", "1"}), 501);
  EXPECT_EQ(RunError("WorkRemove", {"Sent", "x"}), 501);
  EXPECT_EQ(RunError("WorkRemove", {"Sent"}), 0) << "fewer arguments: nothing";
  // The list name is matched in any case, and a work that is not in the user's list is no error.
  EXPECT_EQ(RunError("WorkRemove", {"recept", "1"}), 0);

  Run("CreateListSearchTemporary");
  CScriptObject* own = root_->GetObject("Personal")->GetObject("WorkFlow");
  // Stops the test here on null, because the next line calls through the pointer.
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own->GetObject("ListSearch"), nullptr);
}

}  // namespace
