/*
 * Runs the to-do commands by name and checks the value or error code they answer, then what the
 * user's list holds. The fixture makes two users and logs one in; a test fills the request with
 * SetRequest, runs a command and reads the stored item back by its id. Fails turns a thrown error
 * into its number, while Entry lets it through and answers the new item's id. Items stay between
 * the commands of a test, so the expected counts depend on the order of the steps.
 */
#include "modules/folders/personal/to_do_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/groupware/module_test_support.h"
#include "framework/templates/template.h"
#include "modules/folders/personal/to_do_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

using Pairs = std::vector<std::pair<const char*, std::string>>;

class ToDoCommandsTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // before users are added.
    if (HasFatalFailure()) return;
    mia_ = AddOfficeUser("mia", "Mia");
    ann_ = AddOfficeUser("ann", "Ann");
    NewRequest();
    LogIn(mia_);
  }
  // Answered by value because the Entry command returns a reference to the shared CValue::Result,
  // which a later command or property read can overwrite.
  CValue Run(const char* command) { return RunModuleCommand("ToDo", command, {}); }
  // Runs the command with the parameters; answers the error code, or 0.
  int Fails(const char* command, const Pairs& parameters) {
    SetRequest(parameters);
    return ErrorOf([&] { Run(command); });
  }
  int32_t Entry(const Pairs& parameters) {
    SetRequest(parameters);
    const CValue id = Run("Entry");
    EXPECT_EQ(id.GetType(), CValue::kInt);
    return id.AsInt();
  }
  // Clears first, so a field left out of the pairs is really absent instead of left over from the
  // last command. Pairs is a vector, so one name, such as "ID", can be given several times.
  static void SetRequest(const Pairs& parameters) {
    ClearRequest();
    for (const auto& [name, text] : parameters) Param(name, text);
  }
  static std::string Text(int32_t id, const char* property) {
    return GetToDoItem(id)->GetProperty(property).AsText();
  }

  int32_t mia_ = 0;
  int32_t ann_ = 0;
};

TEST_F(ToDoCommandsTest, NamesAreTriedInTheModulesOrder) {
  const char* expected[] = {"Entry",  "Modify", "Finish", "CancelFinished",
                            "Delete", "SetUserCategory"};
  // The loop runs to the table's size and indexes `expected` with it, so a command added to
  // kCommandList needs its name in `expected` at the same position.
  for (size_t i = 0; i < CToDoCommands::kCommands.size(); ++i) {
    EXPECT_STREQ(CToDoCommands::kCommands[i].name, expected[i]);
  }
  for (const char* name : {"NoSuchCommand", "", "Entries"}) {
    EXPECT_EQ(Run(name).GetType(), CValue::kNull) << name;
  }
  const int32_t id = Entry({{"Name", "Pay"}, {"NoLimit", "1"}});
  // "id" and "fINISH" show that letter case matters neither for parameters nor for commands.
  // Finish answers null just as an unknown name does, so only the stored flag proves that it ran.
  ClearRequest();
  Param("id", std::to_string(id));
  EXPECT_EQ(Run("fINISH").GetType(), CValue::kNull);
  EXPECT_EQ(GetToDoItem(id)->GetProperty("Finish").AsInt(), 1);
}

TEST_F(ToDoCommandsTest, EntryAndModifyNeedALimitUnlessNoLimit) {
  struct Case {
    Pairs parameters;
    int error;
  } cases[] = {
      {{{"Name", "x"}}, 10401},
      {{{"Name", "x"}, {"LimitDate", "da.2030.2.30"}}, 10401},
      {{{"Name", "x"}, {"LimitDate", "tomorrow"}}, 10401},
      {{{"Name", "x"}, {"LimitDate", "da.2030.2.30"}, {"NoLimit", "0"}}, 10401},
      {{{"Name", "  "}, {"NoLimit", "1"}}, 10204},
      {{{"NoLimit", "1"}}, 10204},
      {{{"Name", "  "}}, 10401},  // the date is read first
      {{{"Name", "x"}, {"LimitDate", "da.2030.5.1"}}, 0},
      {{{"Name", "x"}, {"NoLimit", "1"}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Fails("Entry", c.parameters), c.error);
  // Only the two cases with error 0 leave an item: 10401 is thrown before anything is made, and a
  // blank name is refused before the item is added to the elements.
  EXPECT_EQ(GetObjectCollection(GetToDoElements())->GetCount(), 2);

  const int32_t id = Entry({{"Name", "Pay"}, {"Category", "Home"}, {"Priority", "1"},
                            {"Memo", "<rent>"}, {"LimitDate", "da.2030.5.1"}});
  EXPECT_EQ(Text(id, "LimitDate"), "da.2030.5.1");
  EXPECT_EQ(Text(id, "Memo"), "<rent>");
  EXPECT_EQ(GetToDoItem(id)->GetProperty("Priority").AsInt(), 1);

  const std::string sid = std::to_string(id);
  // Modify reads the form before it looks for the item, so a missing date gives 10401; with valid
  // fields the unknown id is reached and gives 501.
  EXPECT_EQ(Fails("Modify", {{"ID", sid}, {"Name", "x"}}), 10401);
  EXPECT_EQ(Fails("Modify", {{"ID", "99999"}, {"Name", "x"}, {"NoLimit", "1"}}), 501);
  EXPECT_EQ(Fails("Modify", {{"ID", sid}, {"Name", "Paid"}, {"NoLimit", "1"}, {"Finished", "1"}}),
            0);
  EXPECT_EQ(Text(id, "Name"), "Paid");
  // Modify replaces all the fields: the category that was not sent becomes empty, and "NoLimit"
  // removes the stored date.
  EXPECT_EQ(Text(id, "Category"), "");
  EXPECT_EQ(GetToDoItem(id)->GetProperty("LimitDate").GetType(), CValue::kNull);
  EXPECT_EQ(GetToDoItem(id)->GetProperty("Finish").AsInt(), 1);
}

TEST_F(ToDoCommandsTest, TheLimitDateIsResolvedAsTheRunningPageResolvesNames) {
  // A page's date input arrives in parts, which only a running page joins.
  const Pairs parts = {{"Name", "From the page"},
                       {"LimitDate.Year", "2031"},
                       {"LimitDate.Month", "1"},
                       {"LimitDate.Day", "2"}};
  EXPECT_EQ(Fails("Entry", parts), 10401) << "no page runs";
  CTemplate page;
  SetPageTemplate(&page);
  SetRequest(parts);
  const CValue id = Run("Entry");
  // Sets the day to 30 and the month, at index 2, to 2: each part is in its own range, but
  // 2031-2-30 is no date.
  Pairs february30 = parts;
  february30.back().second = "30";
  february30[2].second = "2";
  const int error = Fails("Entry", february30);
  // The page is a local object, so it is taken back before the ASSERT below, which would leave the
  // test at once on a failure and keep a dangling page set.
  SetPageTemplate(nullptr);
  ASSERT_EQ(id.GetType(), CValue::kInt);
  EXPECT_EQ(Text(id.AsInt(), "LimitDate"), "da.2031.1.2");
  EXPECT_EQ(error, 10401);
}

TEST_F(ToDoCommandsTest, IdListsSkipWhatIsNoItemOfTheUser) {
  const int32_t a = Entry({{"Name", "a"}, {"NoLimit", "1"}});
  const int32_t b = Entry({{"Name", "b"}, {"NoLimit", "1"}});
  // The to-do object's own id belongs to a stored object that is not one of the list's elements,
  // so the commands must pass it over too.
  const std::string to_do = std::to_string(GetToDoObject()->GetId());
  // Bad ids stand between a and b, so b is finished only if the command skips them and goes on
  // instead of stopping.
  EXPECT_EQ(Fails("Finish", {{"ID", std::to_string(a)}, {"ID", "99999"}, {"ID", to_do},
                             {"ID", "x"}, {"ID", std::to_string(b)}}),
            0);
  EXPECT_EQ(GetToDoItem(a)->GetProperty("Finish").AsInt(), 1);
  EXPECT_EQ(GetToDoItem(b)->GetProperty("Finish").AsInt(), 1);
  EXPECT_EQ(Fails("CancelFinished", {{"ID", std::to_string(b)}, {"ID", to_do}}), 0);
  EXPECT_EQ(GetToDoItem(b)->GetProperty("Finish").GetType(), CValue::kNull);
  // Modify works on a single item and throws for an id that is not in the list, unlike the
  // commands that take several ids.
  EXPECT_EQ(Fails("Modify", {{"ID", to_do}, {"Name", "x"}, {"NoLimit", "1"}}), 501);
  EXPECT_EQ(Fails("Delete", {{"ID", "99999"}, {"ID", to_do}, {"ID", std::to_string(a)}}), 0);
  EXPECT_EQ(GetObjectCollection(GetToDoElements())->GetCount(), 1);
  EXPECT_EQ(GetToDoObject()->GetId(), std::stoi(to_do));

  // Another user's request reaches that user's own list only.
  NewRequest();
  LogIn(ann_);
  EXPECT_EQ(Fails("Modify", {{"ID", std::to_string(b)}, {"Name", "x"}, {"NoLimit", "1"}}), 501);
  // Delete answers without an error even when it removes nothing, so the proof is that b still has
  // its name once mia_ is logged in again.
  EXPECT_EQ(Fails("Delete", {{"ID", std::to_string(b)}}), 0);
  NewRequest();
  LogIn(mia_);
  EXPECT_EQ(Text(b, "Name"), "b");
}

TEST_F(ToDoCommandsTest, SetUserCategoryStoresTheLines) {
  // The empty line and the final line break add no entries, which leaves two categories.
  EXPECT_EQ(Fails("SetUserCategory", {{"Category", "Work\r\n\r\nHome\r\n"}}), 0);
  CValueCollection* list = GetValueCollection(GetToDoObject()->GetObject("Categories"));
  // These two are ASSERTs because the lines after them use the pointer and the indexes 0 and 1.
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_STREQ(list->GetAt(0).AsText(), "Work");
  EXPECT_STREQ(list->GetAt(1).AsText(), "Home");
  // A new request without LogIn has no user. "NoLimit" below keeps the date check from failing
  // first.
  NewRequest();
  EXPECT_EQ(Fails("SetUserCategory", {{"Category", "x"}}), 10102);
  EXPECT_EQ(Fails("Entry", {{"Name", "x"}, {"NoLimit", "1"}}), 10102);
}

}  // namespace
