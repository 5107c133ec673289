/*
 * Runs the personal folder commands as a logged-in user and checks what they answer and store. The
 * fixture creates the user and logs her in; Param and Params fill the request, and Run invokes a
 * command by name. ClearRequest separates steps within one test, so that parameters of an earlier
 * step do not reach a later one.
 */
#include "modules/folders/personal/my_folder_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/groupware/module_test_support.h"
#include "modules/folders/personal/element_search.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

class MyFolderCommandsTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here.
    if (HasFatalFailure()) return;
    mia_ = AddOfficeUser("mia", "Mia");
    NewRequest();
    LogIn(mia_);
  }
  // The argument list stays empty because Invoke does not read it. Returning by value keeps the
  // answer when a later command reuses the shared result.
  CValue Run(const char* command) { return RunModuleCommand("MyFolder", command, {}); }

  int32_t mia_ = 0;
};

TEST_F(MyFolderCommandsTest, NamesAreTriedInTheModulesOrder) {
  // Must match kCommandList row by row.
  const char* expected[] = {"Add",          "Modify",         "Delete",
                            "Subscribe",    "SubscribeTrash", "AddMemo",
                            "ModifyMemo",   "DeleteMemo",     "MoveElements",
                            "DeleteElements", "AddFilter",    "ModifyFilter",
                            "DeleteFilter", "GetSearch",      "DeleteAllTrashElements"};
  for (size_t i = 0; i < CMyFolderCommands::kCommands.size(); ++i) {
    EXPECT_STREQ(CMyFolderCommands::kCommands[i].name, expected[i]);
  }
  // Unknown names answer null and make nothing.
  for (const char* name : {"NoSuchCommand", ""}) {
    EXPECT_EQ(Run(name).GetType(), CValue::kNull) << name;
  }
  // Checked before Add runs, which would give the cabinet a folder.
  EXPECT_EQ(GetPersonalCabinet()->GetObject("Folders"), nullptr);

  Param("Name", "Work");
  const CValue id = Run("aDD");
  ASSERT_EQ(id.GetType(), CValue::kInt);
  EXPECT_STREQ(GetMyFolder(id.AsInt())->GetProperty("Name").AsText(), "Work");
}

TEST_F(MyFolderCommandsTest, SubscribeTakesTheTextsAndTheIntegersOfEveryFid) {
  // The "Sent" under lower-case "fid" is not among the expected values below, so letter case
  // counts in this parameter name.
  Params({{"FID", "inbox"}, {"FID", "12"}, {"fid", "Sent"}, {"FID", "15"}});
  EXPECT_EQ(Run("Subscribe").GetType(), CValue::kNull);
  std::vector<std::string> values;
  CValueEnumerator* walk = GetValueCollection(GetMyFolderSubscriptions())->GetEnumerator();
  while (walk->HasNext()) values.push_back(walk->Next().AsText());
  EXPECT_EQ(values, (std::vector<std::string>{"inbox", "12", "15"}));

  ClearRequest();
  Param("SubscribeFlag", "1");
  Run("SubscribeTrash");
  EXPECT_TRUE(GetValueCollection(GetMyFolderSubscriptions())->Contains(CValue(12)));
  // The three earlier values remain and Trash is the fourth.
  EXPECT_EQ(GetValueCollection(GetMyFolderSubscriptions())->GetCount(), 4);
}

TEST_F(MyFolderCommandsTest, FolderArgumentsNameTheFixedFolders) {
  const int32_t inbox = GetInboxFolder()->GetId();
  const int32_t sent = GetSentFolder()->GetId();
  const int32_t trash = GetTrashFolder()->GetId();
  // The text "7" is taken as an integer id; a default CValue stands for an absent parameter.
  struct Case {
    CValue value;
    int32_t id;
  } cases[] = {{Value("7"), 7},        {CValue(), inbox},    {Value(""), inbox},
               {Value("INBOX"), inbox}, {Value("sent"), sent}, {Value("Trash"), trash}};
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveMyFolderId(c.value), c.id) << c.value.AsText();
  }
  EXPECT_EQ(ErrorOf([&] { ResolveMyFolderId(Value("Root")); }), 501);
}

TEST_F(MyFolderCommandsTest, FilterCommandsNeedAFolderArgument) {
  // The first three cases stop at the check of the folder argument; 99999 passes it and fails
  // because there is no such folder.
  struct Case {
    std::vector<std::pair<const char*, std::string>> fid;
    int error;
  } cases[] = {{{}, 10204}, {{{"FID", ""}}, 10204}, {{{"FID", "-1"}}, 10204},
               {{{"FID", "99999"}}, 501}};
  for (const char* command : {"AddFilter", "ModifyFilter"}) {
    for (const Case& c : cases) {
      ClearRequest();
      Params({{"Name", "F"}, {"Mail", "1"}, {"ID", "1"}});
      for (const auto& [name, text] : c.fid) Param(name, text);
      EXPECT_EQ(ErrorOf([&] { Run(command); }), c.error) << command;
    }
  }
  ClearRequest();
  // FID 0 is accepted, unlike a missing one or -1.
  Params({{"Name", "Boss"}, {"Mail", "1"}, {"FID", "0"}});
  const CValue id = Run("AddFilter");
  ASSERT_EQ(id.GetType(), CValue::kInt);
  EXPECT_NE(GetObjectCollection(GetMyFolderFilters())->Get(id.AsInt()), nullptr);

  // The search object is the process's, handed out by reference.
  const CValue search = Run("GetSearch");
  EXPECT_EQ(search.GetType(), CValue::kObjectRef);
  // Compares pointers: the answer refers to the very object, not to a copy.
  EXPECT_EQ(search.AsObject(), GetElementSearch());
}

}  // namespace
