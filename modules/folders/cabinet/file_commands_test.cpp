// The "File" command object: its table, the argument rules of the small
// commands, and how "FID", "GID" and "PID" name folders.
#include "modules/folders/cabinet/file_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/folders/cabinet/cabinet_files.h"
#include "modules/folders/cabinet/cabinet_notices.h"
#include "modules/folders/cabinet/cabinet_test_support.h"
#include "modules/folders/cabinet/cabinet_trash.h"

namespace {

// Runs the commands by object and command name, as a template would, so the registration under
// "File" and the table are tested together with the handlers.
class FileCommandsTest : public CabinetTest {
 protected:
  // Answers a copy, so a test can keep a result although the handlers share one result value.
  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    return RunModuleCommand("File", command, arguments);
  }
  int Error(const char* command) {
    return ErrorOf([&] { Run(command); });
  }
  // The command with one argument that refers to the object.
  CValue RunOn(const char* command, CScriptObject* object) {
    // Text arguments cannot carry an object, so the list is built by hand with one object
    // reference.
    CValueList arguments;
    CValue reference;
    reference.SetObjectRef(object);
    arguments.Add(reference);
    return RunModuleCommand("File", command, arguments);
  }
};

// Position and name are compared for each entry, so a command that is added, moved or renamed must
// be changed here as well.
TEST_F(FileCommandsTest, TheTableHoldsTheTwentyTwoCommandsInTheirOrder) {
  const std::vector<std::string> names = {
      "PersonalConfig", "Add",          "Modify",          "Lock",
      "Unlock",         "Upload",       "Delete",          "RollBack",
      "Restore",        "GetSizeKB",    "CanRestore",      "IsInformed",
      "AddFolder",      "ModifyFolder", "DeleteFolder",    "GetFolder",
      "ConvertGroupID", "SubscribeFolder", "UnsubscribeFolder", "UpdateAccessTime",
      "SetFolderAccess", "AddPrivateFolder"};
  // Stops the test on a wrong count, before the loop could index past the end of the table.
  ASSERT_EQ(names.size(), CFileCommands::kCommands.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(CFileCommands::kCommands[i].name, names[i]);
    EXPECT_NE(CFileCommands::kCommands[i].handler, nullptr) << names[i];
  }
  EXPECT_EQ(Run("NoSuchCommand").GetType(), CValue::kNull);
}

// Traces the rounding at its edges: 0 + 1023 stays below 1024 and gives 0, 1025 + 1023 = 2048
// gives 2, and the largest int32 gives 2097152 only because the sum is made in 64 bits.
TEST_F(FileCommandsTest, GetSizeKBRoundsUpAndConvertGroupIDReadsACapitalG) {
  struct Case {
    std::string argument;
    int32_t kilobytes;
  } sizes[] = {{"0", 0}, {"1", 1}, {"1024", 1}, {"1025", 2}, {"2147483647", 2097152}};
  for (const Case& c : sizes) {
    // The small letters are deliberate: command names are matched without regard to case.
    EXPECT_EQ(Run("getsizekb", {c.argument}).AsInt(), c.kilobytes) << c.argument;
  }
  EXPECT_EQ(Run("GetSizeKB").GetType(), CValue::kNull);

  EXPECT_EQ(Run("ConvertGroupID", {"G12"}).AsInt(), 12);
  // The number must come back as an integer and not as the text after the "G".
  EXPECT_EQ(Run("ConvertGroupID", {"G12"}).GetType(), CValue::kInt);
  // One has no letter, one has a small letter and one has neither "G" nor digits; each must answer
  // null, not 0.
  for (const char* text : {"12", "g12", "x"}) {
    EXPECT_EQ(Run("ConvertGroupID", {text}).GetType(), CValue::kNull) << text;
  }
  EXPECT_EQ(Run("ConvertGroupID").GetType(), CValue::kNull);
}

TEST_F(FileCommandsTest, FolderCommandsNameTheirFoldersByFidGidAndPid) {
  Params({{"Name", "Reports"}, {"Memo", "m"}});
  const int32_t reports = Run("AddFolder").AsInt();
  // Neither "FID" nor "GID" was given, so the parent 0 reached the model, which put the folder
  // under the root.
  EXPECT_EQ(ParentId(reports), cabinet::GetCabinetRoot()->GetId());
  // The request is emptied between the steps, so that no "FID" or "GID" of the step before takes
  // part in naming the folder.
  ClearRequest();
  Params({{"GID", std::to_string(sales_)}, {"Name", "Plans"}});
  const int32_t plans = Run("AddFolder").AsInt();
  // Found without making anything, which shows that AddFolder made the group's top folder itself.
  const int32_t sales_top = cabinet::FindGroupCabinetFolder(sales_)->GetId();
  EXPECT_EQ(ParentId(plans), sales_top);
  ClearRequest();
  Params({{"FID", std::to_string(reports)}, {"GID", std::to_string(sales_)}, {"Name", "Q1"}});
  const int32_t q1 = Run("AddFolder").AsInt();
  EXPECT_EQ(ParentId(q1), reports) << "FID comes first";

  // "PID": empty keeps the place, "G<n>" names the group's top, 0 the root.
  ClearRequest();
  // An empty "PID" resolves to 0, no folder given, and the folder must stay under its parent.
  Params({{"FID", std::to_string(q1)}, {"Name", "Q1"}, {"PID", ""}});
  Run("ModifyFolder");
  EXPECT_EQ(ParentId(q1), reports);
  ClearRequest();
  Params({{"FID", std::to_string(q1)}, {"Name", "Q1"}, {"PID", "G" + std::to_string(sales_)}});
  Run("ModifyFolder");
  EXPECT_EQ(ParentId(q1), sales_top);
  ClearRequest();
  // "0" is not empty, so it resolves to the id of the root and the folder moves, unlike in the
  // step with the empty text.
  Params({{"FID", std::to_string(q1)}, {"Name", "Q1"}, {"PID", "0"}});
  Run("ModifyFolder");
  EXPECT_EQ(ParentId(q1), cabinet::GetCabinetRoot()->GetId());

  ClearRequest();
  Params({{"FID", std::to_string(q1)}});
  EXPECT_EQ(Run("GetFolder").AsObject()->GetId(), q1);
  ClearRequest();
  // With no id in the request the answer is the root, which exists by now.
  EXPECT_EQ(Run("GetFolder").AsObject()->GetId(), cabinet::GetCabinetRoot()->GetId());
  Params({{"GID", std::to_string(sales_)}});
  EXPECT_EQ(Run("GetFolder").AsObject()->GetId(), sales_top);
  ClearRequest();
  Params({{"FID", "999999"}});
  // An unknown "FID" answers no object; it neither throws nor falls back to the root.
  EXPECT_EQ(Run("GetFolder").AsObject(), nullptr);

  ClearRequest();
  Params({{"FID", std::to_string(q1)}});
  Run("DeleteFolder");
  EXPECT_FALSE(GetObjectCollection(cabinet::GetCabinetFolders())->Contains(q1));
}

// GetFolder only looks up, while the resolver behind other commands would make the group's top
// folder. The second check proves that asking left nothing behind.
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
  // Runs on the same parameters as the subscription, so both commands must resolve "FID" to the
  // same folder.
  Run("UnsubscribeFolder");
  EXPECT_EQ(Ints(Folder(reports)->GetObject("Subscribes")), std::vector<int32_t>{});

  ClearRequest();
  // The user id is the name of the parameter and the right its value; SetFolderAccess passes the
  // request on whole for this reason.
  Params({{"FID", std::to_string(reports)}, {std::to_string(ann_).c_str(), "100"}});
  Run("SetFolderAccess");
  Next(bob_);
  Params({{"FID", std::to_string(reports)}, {"Name", "x"}});
  // Bob got no entry in the rights just set, so the model refuses him a folder below "Reports",
  // and its error passes through the command unchanged.
  EXPECT_EQ(Error("AddFolder"), 10103);

  ClearRequest();
  Params({{"ID", "42"}});
  Run("UpdateAccessTime");
  // The "Read" object in the user's configuration is the trace that UpdateAccessTime leaves.
  EXPECT_NE(cabinet::GetPersonalFileConfig()->GetObject("Read"), nullptr);
  EXPECT_EQ(Run("PersonalConfig").GetType(), CValue::kNull);

  EXPECT_EQ(Error("AddPrivateFolder"), 403);
  // The same command that just failed with 403 succeeds once the office is set up this way, so the
  // refusal came from the model and not from the command.
  NextWritingOffice(bob_);
  const int32_t own = Run("AddPrivateFolder").AsInt();
  EXPECT_EQ(Text(Folder(own), "Name"), " (private)") << "Bob has no reading";
  // User id 0 stands for nobody logged in.
  Next(0);
  EXPECT_EQ(Error("PersonalConfig"), 10102);
}

// Takes one file through adding, a new upload, a move, deletion and restore, using request
// parameters only, and checks at each step that they reached the model.
TEST_F(FileCommandsTest, FileCommandsReadTheUploadFirstAndTheirParameters) {
  Params({{"Name", "Docs"}});
  const std::string docs = std::to_string(Run("AddFolder").AsInt());
  Next(ann_);
  Params({{"FID", docs}, {"Subject", "Doc"}, {"Data", "d"}, {"Group", "Sales"}, {"Backs", "2"}});
  // The other parameters are complete, so the error can only come from the missing upload.
  EXPECT_EQ(Error("Add"), 10302) << "no upload";
  Upload("v1", "doc.txt");
  const int32_t id = Run("Add").AsInt();
  CScriptObject* file = cabinet::GetCabinetFile(id);
  EXPECT_EQ(Text(file, "Subject"), "Doc");
  EXPECT_EQ(file->GetProperty("Backs").AsInt(), 2);
  EXPECT_EQ(Text(file, "Group"), "Sales");

  Next(ann_);
  Params({{"ID", std::to_string(id)}, {"Log", "new"}});
  EXPECT_EQ(Error("Upload"), 10302);
  // Three bytes against the two of "v1", so the size checked below shows that the new content was
  // taken.
  Upload("v2+", "doc.txt");
  EXPECT_EQ(Run("Upload").GetType(), CValue::kNull);
  file = cabinet::GetCabinetFile(id);
  EXPECT_EQ(Text(file, "Size"), "3");

  // "Modify" with an empty "PID" takes the file to the root.
  Next(ann_);
  Params({{"ID", std::to_string(id)}, {"Subject", "Doc"}, {"PID", ""}});
  Run("Modify");
  file = cabinet::GetCabinetFile(id);
  // The empty "PID" that leaves a folder where it is moves a file to the root.
  EXPECT_EQ(Stored(file)->GetRelationOfKind("Folder", 1)->GetId(),
            cabinet::GetCabinetRoot()->GetId());
  ClearRequest();
  Params({{"ID", std::to_string(id)}, {"Log", "bye"}});
  Run("Delete");
  CScriptObject* entry = Stored(file)->GetRelationOfKind("Log", 0);
  ASSERT_NE(entry, nullptr);
  // No argument, a plain text and a reference to the entry: only the last is a stored object and
  // can get a yes.
  EXPECT_EQ(Run("CanRestore").GetType(), CValue::kNull);
  EXPECT_EQ(Run("CanRestore", {"12"}).GetType(), CValue::kNull);
  EXPECT_EQ(RunOn("CanRestore", entry).GetType(), CValue::kInt);
  ClearRequest();
  Params({{"ID", std::to_string(id)}, {"FID", docs}});
  // The file was deleted from the root, so landing in "Docs" shows that "FID" decides the target
  // and not the former folder.
  Run("Restore");
  EXPECT_EQ(Stored(file)->GetRelationOfKind("Folder", 1)->GetId(), std::stoi(docs));
}

TEST_F(FileCommandsTest, IsInformedLooksAtTheLast31Days) {
  // A fixed clock, so the case on the edge of 31 days is exact to the second.
  Next(ann_, 1700000000);
  const int32_t now = root_->GetRequestTime();
  const int32_t day = 86400;
  const int32_t folder = cabinet::AddCabinetFolder("Docs", "", 0);
  const int32_t group_top = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  // A time of 0 means it is not set. The second case was created 40 days ago but changed exactly
  // 31 days ago and counts; the third was created yesterday but its change time of 32 days ago
  // decides against it.
  struct Case {
    const char* what;
    int32_t folder;
    int32_t ctime;
    int32_t mtime;
    bool informed;
  } cases[] = {
      {"created a day ago", folder, now - day, 0, true},
      {"changed 31 days ago to the second", folder, now - 40 * day, now - 31 * day, true},
      {"changed 32 days ago", folder, now - day, now - 32 * day, false},
      {"changed later than now", folder, now - day, now + 60, false},
      {"no time", folder, 0, 0, false},
      {"in a group's tree", group_top, now, 0, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    CScriptObject* file = AddFile(c.folder, std::to_string(++n).c_str(), "f", 1, c.ctime, c.mtime);
    EXPECT_EQ(RunOn("IsInformed", file).GetType(), c.informed ? CValue::kInt : CValue::kNull)
        << c.what;
  }
  CScriptObject* grouped = AddFile(group_top, "g", "g", 1, now);
  // Points the tree at a group that does not exist, which is how it looks once the group is gone;
  // the file's time alone would still make it news.
  Folder(group_top)->SetPropertyInt("GID", 999999);
  EXPECT_EQ(RunOn("IsInformed", grouped).GetType(), CValue::kNull) << "the group is gone";
  EXPECT_EQ(Run("IsInformed", {"12"}).GetType(), CValue::kNull) << "no object";
  EXPECT_EQ(Run("IsInformed").GetType(), CValue::kNull);
  // Created now and outside any group's tree, so the missing user is the only reason left for a
  // null answer.
  const int32_t recent = AddFile(folder, "r", "r", 1, now)->GetId();
  Next(0, now);
  EXPECT_EQ(RunOn("IsInformed", cabinet::GetCabinetFile(recent)).GetType(),
            CValue::kNull)
      << "nobody logged in";
}

}  // namespace
