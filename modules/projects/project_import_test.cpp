// The project CSV import: each row kind through its model operation, the
// user and path lookups, and the "ImportCSV" command around the driver.
#include "modules/projects/project_import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/files/file_paths.h"
#include "framework/formats/arg_list.h"
#include "framework/groupware/groupware_office.h"
#include "modules/projects/project_ops_test_support.h"
#include "modules/projects/projects_errors.h"
#include "platform/files/file_system.h"
#include "store/base/error_of.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"
#include "store/values/date_parse.h"

namespace {

using Columns = std::vector<std::string>;

// Checks the row handler on its own with hand-made columns, then the whole command with a real
// file in the importing user's folder. ImportTest keeps one parameter list, which Row passes to
// the handler with each row, so the rows of a test act on one project and later rows build on
// earlier ones. ImportCommandTest writes the file, runs the command and reads back the answered
// project, the root's error list and the file's presence. File removals are queued until the
// commit, so a test switches user with As before it expects the file of a successful import to be
// gone.
class ImportTest : public ProjectOpsTest {
 protected:
  void SetUp() override {
    ProjectOpsTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this test
    // the lines below would run on a half-made fixture.
    if (HasFatalFailure()) return;
    other_ = NewProjectOf(mia_, {ann_}, "Other");
    // This project has no name until a "Project" row gives it one, so until then no parent path
    // can name it.
    pid_ = NewProjectEntry();
    SetImport(std::to_string(pid_), "1", "1");
  }
  void SetImport(const std::string& pid, const std::string& is_new, const std::string& format) {
    // A test may call this several times; emptying the list first keeps each name in it once.
    import_.RemoveAll();
    import_.AddNamed("PID")->value.Assign(Value(pid));
    import_.AddNamed("New")->value.Assign(Value(is_new));
    import_.AddNamed("DateParseFormat")->value.Assign(Value(format));
  }
  int32_t Row(const Columns& columns) {
    CArgList row;
    for (const std::string& column : columns) {
      // Each column is a string of its own, and its ownership passes to the row.
      row.Add(std::make_unique<CUString>(CUString::FromLocal(column.c_str())));
    }
    // The handler takes the list as an untyped pointer, so the compiler cannot check that it gets
    // a CNameValueList. Nothing is caught here: a code that the handler throws reaches the caller
    // of Row.
    return ImportProjectRow(row, &import_);
  }
  std::string Id(int32_t id) { return std::to_string(id); }
  // The project row: Apollo with Mia leading, and the members.
  Columns ProjectRow(const Columns& members) {
    // The ten fixed columns come first, and the last of them counts the members that follow. A
    // member takes two columns, name and id, so Ann and Mia make four strings and a count of 2.
    Columns row = {
        "Project", "Apollo", "2024/11/1", "2024/12/31", "",
        "",        "Hello",  "Mia",       Id(mia_),     std::to_string(members.size() / 2)};
    row.insert(row.end(), members.begin(), members.end());
    return row;
  }
  std::vector<CScriptObject*> Children(int32_t parent_id, const char* relation) {
    // The project's own record is the parent of its top themes and tasks, but it is not found in
    // "ThemeSet", so its id is told apart here.
    CScriptObject* parent =
        parent_id == RecordId(pid_) ? Record(pid_) : Node(pid_, "ThemeSet", parent_id);
    return CollectMembers(GetRelationCollection(parent, relation, 2));
  }
  std::vector<std::string> Names(const std::vector<CScriptObject*>& nodes) {
    std::vector<std::string> names;
    // The temporary CValue lives to the end of the statement, long enough for its text to be
    // copied into the vector.
    for (CScriptObject* node : nodes) names.push_back(CValue(node->GetProperty("Name")).AsText());
    return names;
  }

  int32_t pid_ = 0;
  int32_t other_ = 0;
  CNameValueList import_;
};

TEST_F(ImportTest, RowsOfEachKind) {
  const std::string mia = Id(mia_), ann = Id(ann_), cai = Id(cai_);
  const Columns dates = {"2024/11/1", "2024/12/31"};
  // The head is taken by value, so extending it leaves the shared dates unchanged for the next
  // row.
  auto with = [](Columns head, const Columns& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // The order of the rows matters. "Design" must exist before a task can name "Apollo\Design", and
  // both items must be defined before "Draw" gives them values: after the memo "first" come "big"
  // and "heavy" for the two items, then 2 as the member count. Cai is refused as theme leader and
  // task member while no member, and is admitted only by the later project row. The task starting
  // 2024/10/1 is refused because the project starts 2024/11/1.
  const struct {
    const char* what;
    Columns row;
    int code;
  } rows[] = {
      {"a theme before the project has its name",
       with({"Theme", "Design", "Apollo"}, with(dates, {"Mia", mia})), kErrorProjectImportPath},
      {"the project", ProjectRow({"Ann", ann, "Mia", mia}), 0},
      {"a job is a theme; the path with blanks",
       with({"Job", "Design", "  Apollo "}, with(dates, {"Mia", mia, "Plans"})), 0},
      {"a path naming another project",
       with({"Theme", "Build", "Other"}, with(dates, {"Mia", mia})), kErrorProjectImportPath},
      {"a path naming nothing",
       with({"Theme", "Build", "Apollo\\Nothing"}, with(dates, {"Mia", mia})),
       kErrorProjectImportPath},
      {"a theme leader who is no member",
       with({"Theme", "Build", "Apollo"}, with(dates, {"Cai", cai})), kErrorProjectImportUser},
      {"a leader who is nobody",
       with({"Theme", "Build", "Apollo"}, with(dates, {"Nobody", "99999"})),
       kErrorProjectImportUser},
      {"a leader by name", with({"Theme", "Build", "Apollo"}, with(dates, {"Ann", "x"})), 0},
      {"an item", {"Item", "Size", "text", "20", "2"}, 0},
      {"a second item, rows missing", {"Item", "Weight", "number", "5"}, 0},
      {"an item with too few columns", {"Item", "Size", "text"}, kErrorBlankText},
      {"\"task\" in lower case, with item values and members",
       with({"task", "Draw", "Apollo\\Design"},
            with(dates, {"2024/11/2", "", "first", "big", "heavy", "2", "Ann", ann, "Mia", mia})),
       0},
      {"the same task again",
       with({"Task", "Draw", "Apollo\\Design"}, with(dates, {"", "", "second"})), 0},
      {"fewer item columns",
       with({"Task", "Few", "Apollo\\Design"}, with(dates, {"", "", "m", "big"})), 0},
      {"a task member who is no member",
       with({"Task", "Guest", "Apollo\\Design"},
            with(dates, {"", "", "", "a", "b", "1", "Cai", cai})),
       kErrorProjectImportUser},
      {"a task of the project alone", with({"Task", "Loose", "Apollo"}, dates), 0},
      {"the same task of the project alone", with({"Task", "Loose", "Apollo"}, dates), 0},
      {"a date that does not parse",
       {"Task", "T", "Apollo", "2024/13/45", "2024/12/31"},
       kErrorBadDate},
      {"a missing end", {"Task", "T", "Apollo", "2024/11/1"}, kErrorBlankText},
      {"a model check",
       {"Task", "T", "Apollo", "2024/10/1", "2024/12/31"},
       kErrorProjectOutsideDates},
      {"a private project while access is open",
       {"Project", "Apollo", "2024/11/1", "2024/12/31", "yes", "", "", "Mia", mia},
       kErrorProjectImportPrivate},
      {"a project row admits a user who is no member yet",
       ProjectRow({"Ann", ann, "Mia", mia, "Cai", cai}), 0},
      {"a link", {"Link", "Site", "https://example.org/", " "}, 0},
      {"a link with too few columns", {"Link", "Site"}, kErrorBlankText},
      {"an unknown kind", {"Milestone", "M"}, kErrorProjectImportUnknownRow},
      {"an empty kind", {"  ", "x"}, 0},
  };
  for (const auto& row : rows) EXPECT_EQ(Row(row.row), row.code) << row.what;

  EXPECT_STREQ(CValue(Record(pid_)->GetProperty("Name")).AsText(), "Apollo");
  EXPECT_STREQ(CValue(Record(pid_)->GetProperty("Memo")).AsText(), "Hello");
  const int32_t top = RecordId(pid_);
  // "Build" is there once: the refused rows that named it left no theme behind, and only the row
  // with the leader found by name made it.
  EXPECT_EQ(Names(Children(top, "Themes")), (std::vector<std::string>{"Design", "Build"}));
  // A repeated task directly below the project is added again, whereas the repeated "Draw" below a
  // theme changes the task that is there.
  EXPECT_EQ(Names(Children(top, "Tasks")), (std::vector<std::string>{"Loose", "Loose"}));
  CScriptObject* design = Children(top, "Themes")[0];
  const std::vector<CScriptObject*> tasks = Children(design->GetId(), "Tasks");
  // This has to be fatal, because the lines below index the vector. "Guest" is missing since its
  // row was refused for its member.
  ASSERT_EQ(Names(tasks), (std::vector<std::string>{"Draw", "Few"}));
  EXPECT_STREQ(CValue(tasks[0]->GetProperty("Memo")).AsText(), "second") << "changed, not added";

  const std::vector<CScriptObject*> items =
      CollectMembers(GetObjectCollection(Record(pid_)->GetObject("Items")));
  // The item row with too few columns added no definition, so two remain. Fatal as well, for the
  // indexing below.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]->GetProperty("Cols").AsInt(), 5);
  CRecord* few = AsRecord(tasks[1]);
  // The row "Few" ends after "big", so the first definition gets that value and the second gets
  // none.
  EXPECT_STREQ(few->GetField(items[0]->GetId()).AsText(), "big");
  EXPECT_TRUE(few->GetField(items[1]->GetId()).IsEmpty()) << "item values end with the columns";
  EXPECT_EQ(GetObjectCollection(Record(pid_)->GetObject("Links"))->GetCount(), 1);
  EXPECT_TRUE(
      CValue(CollectMembers(GetObjectCollection(Record(pid_)->GetObject("Links")))[0]->GetProperty(
                 "Blank"))
          .IsEmpty())
      << "a flag of blanks only";
}

TEST_F(ImportTest, ItemsAndLinksOnlyIntoANewProjectAndTheOrderFlags) {
  SetImport(Id(other_), "", "1");
  // A skipped row answers 0 like a taken one, so only the missing lists below show that nothing
  // was added.
  EXPECT_EQ(Row({"Item", "Size", "text", "20"}), 0);
  EXPECT_EQ(Row({"Link", "Site", "https://example.org/"}), 0);
  EXPECT_EQ(Record(other_)->GetObject("Items"), nullptr) << "skipped in a project that was there";
  EXPECT_EQ(Record(other_)->GetObject("Links"), nullptr);

  SetImport(Id(other_), "", "4");
  // 31 can only be the day in "31/12/2024", so this row would not parse as month/day/year.
  EXPECT_EQ(Row({"Theme", "Design", "Other", "2/11/2024", "31/12/2024", "Ann", Id(ann_)}), 0)
      << "day/month/year";
  // 6 is 2 and 4 together, which asks for month/day/year and day/month/year at once.
  SetImport(Id(other_), "", "6");
  // The code is thrown and not answered as the row's result, so ErrorOf has to catch it.
  EXPECT_EQ(ErrorOf([&] {
              Row({"Theme", "D", "Other", "2024/11/1", "2024/12/31", "Ann", Id(ann_)});
            }),
            kErrorUnexpected)
      << "contradictory orders end the import";
  SetImport("", "1", "1");
  // A "PID" that is there but empty counts as none, and this is answered before the missing
  // columns are.
  EXPECT_EQ(Row({"Theme"}), -1);
}

// The command: the user's own uploaded file, imported into a new project.
class ImportCommandTest : public ProjectOpsTest {
 protected:
  // The file the user's import reads (0: the current user's).
  CPathParts ImportFile(int32_t user = 0) {
    // The default follows the latest As, so a call without a user can mean another file after a
    // switch.
    if (user == 0) user = root_->GetCurrentUserId();
    return {"Personal", std::to_string(user), "ProjectImport"};
  }
  void WriteImportFile(const std::string& text, int32_t user = 0) {
    std::string path;
    ASSERT_TRUE(root_->GetFilePaths().BuildFilePath(ImportFile(user), path, true));
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the command opens the file.
    std::ofstream(path) << text;
  }
  bool ImportFileExists(int32_t user = 0) {
    std::string path;
    // A path that cannot be built counts as no file.
    return root_->GetFilePaths().BuildFilePath(ImportFile(user), path, false) &&
           platform::GetFileStatus(path).exists;
  }
  int Import(CValue* result) {
    // The result is assigned only when the command returns. After a thrown code it keeps its
    // earlier value, so tests read it only after asserting 0.
    return ErrorOf([&] { *result = RunModuleCommand("Project", "ImportCSV", {}); });
  }
  std::vector<std::pair<int32_t, int32_t>> Errors() {
    std::vector<std::pair<int32_t, int32_t>> lines;
    for (CScriptObject* item : CollectMembers(&root_->GetErrors())) {
      lines.emplace_back(item->GetProperty("Line").AsInt(), item->GetProperty("Code").AsInt());
    }
    return lines;
  }
  std::string Rows() {
    const std::string mia = std::to_string(mia_);
    // The project row has to come first: it gives the name that the theme's path uses and makes
    // Mia a member, which a theme leader must be.
    return "Project,Apollo,2024/11/1,2024/12/31,,,,Mia," + mia + ",1,Mia," + mia + "\n" +
           "Theme,Design,Apollo,2024/11/1,2024/12/31,Mia," + mia + "\n";
  }
};

TEST_F(ImportCommandTest, ANewProjectAndNothingLeftBehind) {
  WriteImportFile(Rows());
  Param("DateParseFormat", "1");
  CValue result;
  ASSERT_EQ(Import(&result), 0);
  const int32_t pid = result.AsInt();
  EXPECT_GT(pid, 0);
  EXPECT_EQ(GetRequestParameters().Find("PID"), nullptr);
  EXPECT_EQ(GetRequestParameters().Find("New"), nullptr);
  EXPECT_STREQ(CValue(Record(pid)->GetProperty("Name")).AsText(), "Apollo");
  As(mia_);
  EXPECT_FALSE(ImportFileExists()) << "the file goes with the commit";

  // A page's empty "PID" is the new project's while the rows run.
  WriteImportFile(Rows());
  Params({{"PID", ""}, {"DateParseFormat", "1"}});
  ASSERT_EQ(Import(&result), 0);
  // A higher id shows that a second project was made and the first was not reused.
  EXPECT_GT(result.AsInt(), pid);
  // The page's own "PID" stays in the list and is empty again, whereas one that the command added
  // is removed.
  EXPECT_TRUE(GetRequestParameters().GetValue("PID").IsEmpty());
  EXPECT_EQ(GetRequestParameters().Find("New"), nullptr);

  // Into that project again, as its manager: the theme is changed.
  As(mia_);
  WriteImportFile(Rows());
  Params({{"PID", std::to_string(pid)}, {"DateParseFormat", "1"}});
  ASSERT_EQ(Import(&result), 0);
  EXPECT_EQ(result.AsInt(), pid);
  EXPECT_EQ(RelationIds(Record(pid), "Themes", 2).size(), 1u);
  As(ann_);
  // No file is written for Ann, as the access check refuses her before one would be read.
  Params({{"PID", std::to_string(pid)}});
  EXPECT_EQ(Import(&result), kErrorProjectAccess) << "only a manager imports into a project";
}

// Each user imports the file that user uploaded: Ann's upload neither
// replaces Mia's nor is read by Mia's import, and stays for Ann's own.
TEST_F(ImportCommandTest, TwoUsersImportingAtOnceReadTheirOwnFiles) {
  const std::string mia = std::to_string(mia_);
  const std::string ann = std::to_string(ann_);
  As(mia_);
  WriteImportFile("Project,Apollo,2024/11/1,2024/12/31,,,,Mia," + mia + ",1,Mia," + mia + "\n", mia_);
  // Both files exist before either import runs, so a shared path would show up as the wrong
  // project name.
  WriteImportFile("Project,Gemini,2024/11/1,2024/12/31,,,,Ann," + ann + ",1,Ann," + ann + "\n", ann_);
  Param("DateParseFormat", "1");
  CValue result;
  ASSERT_EQ(Import(&result), 0);
  EXPECT_STREQ(CValue(Record(result.AsInt())->GetProperty("Name")).AsText(), "Apollo");
  As(ann_);
  EXPECT_FALSE(ImportFileExists(mia_));
  ASSERT_TRUE(ImportFileExists(ann_)) << "another user's import leaves Ann's file alone";
  Param("DateParseFormat", "1");
  ASSERT_EQ(Import(&result), 0);
  EXPECT_STREQ(CValue(Record(result.AsInt())->GetProperty("Name")).AsText(), "Gemini");
}

TEST_F(ImportCommandTest, RefusedRows) {
  WriteImportFile("Project,Apollo,2024/11/1,2024/12/31,,,,Mia," + std::to_string(mia_) +
                  "\nMilestone,M\nTheme,Design,Nowhere,2024/11/1,2024/12/31,Mia,1\n");
  Param("DateParseFormat", "1");
  CValue result;
  EXPECT_EQ(Import(&result), kErrorProjectImportRefused);
  EXPECT_EQ(Errors(), (std::vector<std::pair<int32_t, int32_t>>{{2, kErrorProjectImportUnknownRow},
                                                                {3, kErrorProjectImportPath}}));
  EXPECT_FALSE(ImportFileExists()) << "a failed import's file goes at once";

  // One import a request: the driver queues its file's removal, which the
  // next import's run of the queue would carry out.
  As(mia_);
  WriteImportFile("Theme,Design,Apollo,2024/11/1,2024/12/31,Mia,1\n");
  EXPECT_EQ(Import(&result), kErrorProjectImportRefused) << "a project that never got a name";

  As(mia_);
  WriteImportFile("\n");
  // A blank line is no refused row, so the import gets as far as the check for a name.
  EXPECT_EQ(Import(&result), kErrorProjectImportNoName);
  // The added "PID" is taken out again even when the command throws.
  EXPECT_EQ(GetRequestParameters().Find("PID"), nullptr);
}

}  // namespace
