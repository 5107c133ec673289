// The "File" command object: its table, the argument rules of the small
// commands, and how "FID", "GID" and "PID" name folders.
#include "modules/folders/cabinet/file_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/folders/cabinet/cabinet_notices.h"
#include "modules/folders/cabinet/cabinet_test_support.h"

namespace {

class FileCommandsTest : public CabinetTest {
 protected:
  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    return RunModuleCommand("File", command, arguments);
  }
  int Error(const char* command) {
    return ErrorOf([&] { Run(command); });
  }
};

TEST_F(FileCommandsTest, TheTableHoldsTheTwentyTwoCommandsInTheirOrder) {
  const std::vector<std::string> names = {
      "PersonalConfig", "Add",          "Modify",          "Lock",
      "Unlock",         "Upload",       "Delete",          "RollBack",
      "Restore",        "GetSizeKB",    "CanRestore",      "IsInformed",
      "AddFolder",      "ModifyFolder", "DeleteFolder",    "GetFolder",
      "ConvertGroupID", "SubscribeFolder", "UnsubscribeFolder", "UpdateAccessTime",
      "SetFolderAccess", "AddPrivateFolder"};
  ASSERT_EQ(names.size(), static_cast<size_t>(CFileCommands::kCommandCount));
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(CFileCommands::kCommands[i].name, names[i]);
  // The file commands arrive with the files; until then they answer null.
  for (const char* name : {"Add", "Modify", "Lock", "Unlock", "Upload", "Delete", "RollBack",
                           "Restore", "CanRestore", "IsInformed", "NoSuchCommand"}) {
    EXPECT_EQ(Run(name).GetType(), CValue::kNull) << name;
  }
}

TEST_F(FileCommandsTest, GetSizeKBRoundsUpAndConvertGroupIDReadsACapitalG) {
  struct Case {
    std::string argument;
    int32_t kilobytes;
  } sizes[] = {{"0", 0}, {"1", 1}, {"1024", 1}, {"1025", 2}, {"2147483647", 2097152}};
  for (const Case& c : sizes) {
    EXPECT_EQ(Run("getsizekb", {c.argument}).AsInt(), c.kilobytes) << c.argument;
  }
  EXPECT_EQ(Run("GetSizeKB").GetType(), CValue::kNull);

  EXPECT_EQ(Run("ConvertGroupID", {"G12"}).AsInt(), 12);
  EXPECT_EQ(Run("ConvertGroupID", {"G12"}).GetType(), CValue::kInt);
  for (const char* text : {"12", "g12", "x"}) {
    EXPECT_EQ(Run("ConvertGroupID", {text}).GetType(), CValue::kNull) << text;
  }
  EXPECT_EQ(Run("ConvertGroupID").GetType(), CValue::kNull);
}

TEST_F(FileCommandsTest, FolderCommandsNameTheirFoldersByFidGidAndPid) {
  Params({{"Name", "Reports"}, {"Memo", "m"}});
  const int32_t reports = Run("AddFolder").AsInt();
  EXPECT_EQ(ParentId(reports), cabinet::GetCabinetRoot()->GetId());
  ClearRequest();
  Params({{"GID", std::to_string(sales_)}, {"Name", "Plans"}});
  const int32_t plans = Run("AddFolder").AsInt();
  const int32_t sales_top = cabinet::FindGroupCabinetFolder(sales_)->GetId();
  EXPECT_EQ(ParentId(plans), sales_top);
  ClearRequest();
  Params({{"FID", std::to_string(reports)}, {"GID", std::to_string(sales_)}, {"Name", "Q1"}});
  const int32_t q1 = Run("AddFolder").AsInt();
  EXPECT_EQ(ParentId(q1), reports) << "FID comes first";

  // "PID": empty keeps the place, "G<n>" names the group's top, 0 the root.
  ClearRequest();
  Params({{"FID", std::to_string(q1)}, {"Name", "Q1"}, {"PID", ""}});
  Run("ModifyFolder");
  EXPECT_EQ(ParentId(q1), reports);
  ClearRequest();
  Params({{"FID", std::to_string(q1)}, {"Name", "Q1"}, {"PID", "G" + std::to_string(sales_)}});
  Run("ModifyFolder");
  EXPECT_EQ(ParentId(q1), sales_top);
  ClearRequest();
  Params({{"FID", std::to_string(q1)}, {"Name", "Q1"}, {"PID", "0"}});
  Run("ModifyFolder");
  EXPECT_EQ(ParentId(q1), cabinet::GetCabinetRoot()->GetId());

  ClearRequest();
  Params({{"FID", std::to_string(q1)}});
  EXPECT_EQ(Run("GetFolder").AsObject()->GetId(), q1);
  ClearRequest();
  EXPECT_EQ(Run("GetFolder").AsObject()->GetId(), cabinet::GetCabinetRoot()->GetId());
  Params({{"GID", std::to_string(sales_)}});
  EXPECT_EQ(Run("GetFolder").AsObject()->GetId(), sales_top);
  ClearRequest();
  Params({{"FID", "999999"}});
  EXPECT_EQ(Run("GetFolder").AsObject(), nullptr);

  ClearRequest();
  Params({{"FID", std::to_string(q1)}});
  Run("DeleteFolder");
  EXPECT_FALSE(GetObjectCollection(cabinet::GetCabinetFolders())->Contains(q1));
}

TEST_F(FileCommandsTest, GetFolderMakesNothingForAGroupWithoutATree) {
  Params({{"GID", std::to_string(sales_)}});
  EXPECT_EQ(Run("GetFolder").GetType(), CValue::kNull);
  EXPECT_EQ(cabinet::FindGroupCabinetFolder(sales_), nullptr);
}

TEST_F(FileCommandsTest, SubscriptionsAccessAndPrivateFolderGoThroughTheModel) {
  Params({{"Name", "Reports"}});
  const int32_t reports = Run("AddFolder").AsInt();
  ClearRequest();
  Params({{"FID", std::to_string(reports)}, {"Sub", "1"}});
  Run("SubscribeFolder");
  EXPECT_EQ(Ints(Folder(reports)->GetObject("Subscribes")), std::vector<int32_t>{ann_});
  Run("UnsubscribeFolder");
  EXPECT_EQ(Ints(Folder(reports)->GetObject("Subscribes")), std::vector<int32_t>{});

  ClearRequest();
  Params({{"FID", std::to_string(reports)}, {std::to_string(ann_).c_str(), "100"}});
  Run("SetFolderAccess");
  Next(bob_);
  Params({{"FID", std::to_string(reports)}, {"Name", "x"}});
  EXPECT_EQ(Error("AddFolder"), 10103);

  ClearRequest();
  Params({{"ID", "42"}});
  Run("UpdateAccessTime");
  EXPECT_NE(cabinet::GetPersonalFileConfig()->GetObject("Read"), nullptr);
  EXPECT_EQ(Run("PersonalConfig").GetType(), CValue::kNull);

  EXPECT_EQ(Error("AddPrivateFolder"), 403);
  NextWritingOffice(bob_);
  const int32_t own = Run("AddPrivateFolder").AsInt();
  EXPECT_EQ(Text(Folder(own), "Name"), " (private)") << "Bob has no reading";
  Next(0);
  EXPECT_EQ(Error("PersonalConfig"), 10102);
}

}  // namespace
