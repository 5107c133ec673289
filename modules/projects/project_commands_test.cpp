// The project command object as a whole: its table of 44 names, and who
// may run which command.
#include "modules/projects/project_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "modules/projects/project_ops_test_support.h"
#include "modules/projects/projects_errors.h"
#include "store/base/error_of.h"
#include "store/base/store_errors.h"

namespace {

// Fixture for running commands by name through the module container, the way a template does.
// Every test starts with a fresh project, Apollo, whose id is in pid_, and three users with
// different rights on it. RunAs is the usual way in: it picks the user, fills the request and
// turns a thrown error code into a return value, so that one line can check a refusal.
class CommandsTest : public ProjectOpsTest {
 protected:
  // A fatal failure in the base SetUp only ends that function, so it is tested here before
  // anything is built on the users. The project itself is made by the "Entry" command, which means
  // that a broken "Entry" shows up in every test of this fixture.
  void SetUp() override {
    ProjectOpsTest::SetUp();
    if (HasFatalFailure()) return;
    // Mia creates and leads; Ann is a member; Cai stands outside.
    Params({{"Name", "Apollo"}, {"UID", std::to_string(mia_)}, {"SetDate", "da.2024.11.1"},
            {"EndDate", "da.2024.12.31"}, {Id(ann_).c_str(), "1"}});
    pid_ = Run("Entry").AsInt();
    As(mia_);
  }
  CValue Run(const char* command) { return RunModuleCommand("Project", command, {}); }
  // The command as the user with the parameters; answers the error.
  using Parameters = std::vector<std::pair<const char*, std::string>>;
  // PID is set before the given parameters, so rows need not repeat it. The answer is 0 when
  // nothing was thrown. result_ is assigned only when the command returns; after an error it still
  // holds the value of an earlier command, so look at it only after a 0.
  int RunAs(int32_t user, const char* command, const Parameters& parameters) {
    As(user);
    Param("PID", std::to_string(pid_));
    for (const auto& [name, value] : parameters) Param(name, value);
    return ErrorOf([&] { result_ = Run(command); });
  }
  // The id of the project's own record, used as "Pos" to put a theme, task or document directly
  // under the project.
  int32_t Top() { return RecordId(pid_); }

  int32_t pid_ = 0;
  CValue result_;
};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(CommandsTest, FortyFourNamesInTheirOrder) {
  // A set, so that a name listed twice would count once and the size would fall short of the
  // table's.
  std::set<std::string> names;
  for (const auto& command : CProjectCommands::kCommands) {
    names.insert(command.name);
    EXPECT_NE(command.handler, nullptr) << command.name;
  }
  EXPECT_EQ(names.size(), 44u);
  EXPECT_STREQ(CProjectCommands::kCommands[0].name, "Update");
  EXPECT_STREQ(CProjectCommands::kCommands[43].name, "ImportCSV");
  // Each name in lower case runs its command: the same error or result as
  // the name itself, called right after it. "Delete" goes last.
  for (const auto& command : CProjectCommands::kCommands) {
    // Delete would take away the project that the remaining pairs run against; it is run in lower
    // case at the end of the test instead.
    if (std::string(command.name) == "Delete") continue;
    // The result is copied before the second call because RunAs overwrites result_. Both calls get
    // the same parameters, but the second one sees whatever the first has changed.
    const int lower = RunAs(mia_, Lower(command.name).c_str(), {{"Name", "N"}});
    const CValue lower_result = result_;
    EXPECT_EQ(RunAs(mia_, command.name, {{"Name", "N"}}), lower) << command.name;
    // Only emptiness is compared, not the value: a command that creates something can answer a
    // different id in each of the two calls.
    EXPECT_EQ(result_.IsEmpty(), lower_result.IsEmpty()) << command.name;
  }
  // An unknown name also gives error 0, so the error alone proves nothing here. The value 1 does,
  // since a name that was not found would answer null.
  EXPECT_EQ(RunAs(mia_, "isaccessmanage", {}), 0);
  EXPECT_EQ(result_.AsInt(), 1) << "a name in lower case runs its command";
  // The same proof by way of an error: an unknown name throws nothing, so this code can only come
  // from the command itself having run.
  EXPECT_EQ(RunAs(mia_, "entrytheme",
                  {{"Name", "Design"}, {"Pos", std::to_string(Top())}, {"LID", "99999"},
                   {"SetDate", "da.2024.11.1"}, {"EndDate", "da.2024.11.30"}}),
            kErrorObjectNotFound)
      << "a leader that names nobody";
  EXPECT_EQ(RunAs(mia_, "NoSuchCommand", {}), 0);
  EXPECT_TRUE(result_.IsEmpty());
  // Looking the record up afterwards shows that the lower case name really deleted the project and
  // did not just answer null.
  EXPECT_EQ(RunAs(mia_, "delete", {{"rw", "1"}}), 0);
  EXPECT_EQ(ErrorOf([&] { Record(pid_); }), kErrorObjectNotFound);
}

// Builds Apollo > Design > <Draw> and checks the commands that take positional arguments from the
// template besides their request parameters, then the view state they leave for the user.
TEST_F(CommandsTest, TreeCommandsTakeTheirArguments) {
  const std::string top = std::to_string(Top());
  As(mia_);
  Params({{"PID", std::to_string(pid_)}, {"Name", "Design"}, {"Pos", top}, {"LID", Id(mia_)},
          {"SetDate", "da.2024.11.1"}, {"EndDate", "da.2024.11.30"}});
  const int32_t theme = Run("EntryTheme").AsInt();
  // Without this the theme's leader in "LID" would still be in the request when the task is
  // entered.
  ClearParams();
  // The angle brackets are deliberate: the expected option line below has them escaped, while the
  // value attribute carries the plain id.
  Params({{"PID", std::to_string(pid_)}, {"Name", "<Draw>"}, {"Pos", std::to_string(theme)},
          {"SetDate", "da.2024.11.1"}, {"EndDate", "da.2024.11.30"}});
  const int32_t task = Run("EntryTask").AsInt();
  const std::string theme_line =
      "<option value=\"" + std::to_string(theme) + "\" selected>Apollo &gt; Design\n";
  const std::string theme_plain =
      "<option value=\"" + std::to_string(theme) + "\">Apollo &gt; Design\n";
  const std::string task_line = "<option value=\"" + std::to_string(task) +
                                "\">Apollo &gt; Design &gt; &lt;Draw&gt;\n";
  // The arguments are, in order, whether tasks are listed, the id to mark as selected and the id
  // of a branch to leave out. With "1", "0" and the theme's id, the theme goes and its task goes
  // with it, which leaves an empty string.
  auto select = [&](std::initializer_list<std::string> arguments) {
    As(mia_);
    Param("PID", std::to_string(pid_));
    return std::string(RunModuleCommand("Project", "GetPathSelect", arguments).AsText());
  };
  // The rows with three and four arguments belong together: the theme's id in third place empties
  // the list in a call of three, but has no effect in a call of four. The number of arguments
  // matters, not just their position.
  const struct {
    const char* what;
    std::initializer_list<std::string> arguments;
    std::string expected;
  } rows[] = {
      {"tasks too", {"1", std::to_string(theme)}, theme_line + task_line},
      {"themes only", {"0", std::to_string(theme)}, theme_line},
      {"three arguments leave the branch out", {"1", "0", std::to_string(theme)}, ""},
      {"a fourth argument is no left-out id", {"1", std::to_string(theme), std::to_string(theme), "0"},
       theme_line + task_line},
      {"no arguments: themes, none selected", {}, theme_plain},
  };
  for (const auto& row : rows) EXPECT_EQ(select(row.arguments), row.expected) << row.what;

  // One folder operation, the first set of Open, Close, On, Off; an absent
  // view choice leaves the stored one.
  EXPECT_EQ(RunAs(mia_, "SetPersonalView", {{"View", "2"}, {"Tab", "1"}}), 0);
  EXPECT_EQ(RunAs(mia_, "SetPersonalView",
                  {{"Tab", "3"}, {"Off", std::to_string(theme)}, {"Close", "1"}}),
            0);
  CScriptObject* state = FindPersonalProjectState(pid_);
  EXPECT_EQ(state->GetProperty("View").AsInt(), 2);
  EXPECT_EQ(state->GetProperty("Tab").AsInt(), 3);
  EXPECT_EQ(state->GetProperty("Close").AsInt(), 1);
  EXPECT_EQ(AsRecord(state->GetObject("Folder"))->GetFieldCount(), 0) << "Close, not Off";
  // On is ahead of Off in the fixed order, so the "1" in Off is ignored and the theme's folder
  // field becomes 1.
  EXPECT_EQ(RunAs(mia_, "SetPersonalView", {{"On", std::to_string(theme)}, {"Off", "1"}}), 0);
  EXPECT_EQ(AsRecord(FindPersonalProjectState(pid_)->GetObject("Folder"))->GetField(theme).AsInt(),
            1);

  As(mia_);
  Param("PID", std::to_string(pid_));
  // Run without an id first, while no "Read" object exists yet; the null below shows that the call
  // does not even create an empty one.
  RunModuleCommand("Project", "Read", {});
  EXPECT_EQ(FindPersonalProjectState(pid_)->GetObject("Read"), nullptr)
      << "Read without arguments does nothing";
  RunModuleCommand("Project", "Read", {std::to_string(task)});
  EXPECT_EQ(AsRecord(FindPersonalProjectState(pid_)->GetObject("Read"))->GetField(task).AsTimeStamp(),
            clock_);
}

TEST_F(CommandsTest, CommentsTheirAuthorsMayDelete) {
  const std::string top = std::to_string(Top());
  // The document comes out of the draft commands, run in this order by one user. AddDocument and
  // the comments use ASSERT because the later steps need their ids.
  EXPECT_EQ(RunAs(mia_, "InitDraft", {}), 0);
  EXPECT_EQ(RunAs(mia_, "SetDraft", {{"Name", "Plans"}}), 0);
  ASSERT_EQ(RunAs(mia_, "AddDocument", {{"Pos", top}}), 0);
  const std::string document = std::to_string(result_.AsInt());
  ASSERT_EQ(RunAs(ann_, "AddComment", {{"DID", document}, {"Comment", "Ann's"}}), 0);
  const std::string anns = std::to_string(result_.AsInt());
  ASSERT_EQ(RunAs(mia_, "AddComment", {{"DID", document}, {"Comment", "Mia's"}}), 0);
  const std::string mias = std::to_string(result_.AsInt());
  EXPECT_EQ(RunAs(ann_, "AddComment", {{"DID", document}, {"Comment", ""}}), 0);
  EXPECT_EQ(result_.AsInt(), 0) << "an empty comment";
  EXPECT_EQ(RunAs(mia_, "Finish", {}), 0);
  // A finished project may not be changed, but an author still takes a
  // comment back.
  EXPECT_EQ(RunAs(ann_, "DeleteComment", {{"DID", document}, {"CID", mias}}), kErrorProjectAccess);
  EXPECT_EQ(RunAs(ann_, "DeleteComment", {{"DID", document}, {"CID", anns}}), 0);
  // Ann may no longer modify the finished project, yet the answer is "not found" and not "no
  // access": the document is looked up for the comment's author before the access test.
  EXPECT_EQ(RunAs(ann_, "DeleteComment", {{"DID", "99999"}, {"CID", anns}}), kErrorObjectNotFound);
  // An unknown comment has the author id 0, which is not Cai's, so the modify test applies and
  // refuses.
  EXPECT_EQ(RunAs(cai_, "DeleteComment", {{"DID", document}, {"CID", "99999"}}), kErrorProjectAccess);
}

// Runs the rows in order against one project, so each row sees what the earlier ones did. Mia's
// "Finish" makes the two "EntryTask" rows after it fail, even her own, and her "Resume" has to
// come before the rows that expect success again. Insert new rows with that in mind.
TEST_F(CommandsTest, WhoMayRunWhat) {
  const std::string top = std::to_string(Top());
  const std::string ann = std::to_string(ann_);
  As(mia_);
  Params({{"PID", std::to_string(pid_)}, {"Name", "Draw"}, {"Pos", top},
          {"SetDate", "da.2024.11.1"}, {"EndDate", "da.2024.11.30"}, {ann.c_str(), "1"}});
  const int32_t task = Run("EntryTask").AsInt();
  ASSERT_GT(task, 0);
  const std::string tid = std::to_string(task);
  const struct {
    const char* command;
    int32_t user;  // -1: nobody
    Parameters parameters;
    int error;
  } rows[] = {
      {"Entry", -1, {{"Name", "X"}, {"UID", std::to_string(cai_)}}, kErrorNotLoggedIn},
      {"InitDraft", -1, {}, kErrorNotLoggedIn},
      {"EntryTheme", -1, {}, kErrorNotLoggedIn},
      {"IsAccessRead", -1, {}, 0},
      {"EntryTask", cai_, {{"Name", "T"}, {"Pos", top}}, kErrorProjectAccess},
      {"ModifyTask", cai_, {{"TID", tid}, {"Name", "T"}}, kErrorProjectAccess},
      {"StartTask", cai_, {{"TID", tid}}, kErrorProjectAccess},
      {"SetTaskStatus", cai_, {{"TID", tid}, {"Late", "1"}}, kErrorProjectAccess},
      {"DeleteTask", cai_, {{"TID", tid}}, kErrorProjectAccess},
      {"EntryTheme", cai_, {{"Name", "T"}, {"Pos", top}}, kErrorProjectAccess},
      {"AddDocument", cai_, {{"Pos", top}}, kErrorProjectAccess},
      {"SetDocumentNotify", cai_, {{"DID", tid}}, kErrorProjectAccess},
      {"LockDocument", cai_, {{"DID", tid}}, kErrorProjectAccess},
      {"Modify", cai_, {{"Name", "X"}, {"UID", std::to_string(cai_)}}, kErrorProjectAccess},
      {"Delete", cai_, {}, kErrorProjectAccess},
      {"Finish", ann_, {}, kErrorProjectAccess},
      {"Resume", ann_, {}, kErrorProjectAccess},
      {"Delete", ann_, {}, kErrorProjectAccess},
      {"Update", cai_, {}, 0},
      {"StartTask", ann_, {{"TID", tid}}, 0},
      {"FinishTask", ann_, {{"TID", tid}}, 0},
      {"InitDraft", cai_, {}, 0},
      {"Finish", mia_, {}, 0},
      {"EntryTask", ann_, {{"Name", "T"}, {"Pos", top}}, kErrorProjectAccess},
      {"EntryTask", mia_, {{"Name", "T"}, {"Pos", top}}, kErrorProjectAccess},
      {"Resume", mia_, {}, 0},
      {"AddItem", ann_, {{"Name", "Size"}}, kErrorProjectAccess},
      {"DeleteItem", ann_, {{"IID", "1"}}, kErrorProjectAccess},
      {"SetLogo", ann_, {}, kErrorProjectAccess},
      {"SetMessage", ann_, {{"Memo", "Hi"}}, kErrorProjectAccess},
      {"SetUserMemo", ann_, {{"ID", std::to_string(ann_)}}, kErrorProjectAccess},
      {"ImportCSV", ann_, {}, kErrorProjectAccess},
      {"ImportCSV", -1, {}, kErrorNotLoggedIn},
      {"AddLink", cai_, {{"Name", "Site"}}, kErrorProjectAccess},
      {"AddLink", ann_, {{"Name", "Site"}}, 0},
      {"AddItem", mia_, {{"Name", "Size"}}, 0},
      {"SetMessage", mia_, {{"Memo", "Hi"}}, 0},
      {"SetPersonalView", cai_, {{"View", "1"}}, 0},
  };
  for (const auto& row : rows) {
    // User id 0 stands for nobody logged in.
    EXPECT_EQ(RunAs(row.user < 0 ? 0 : row.user, row.command, row.parameters), row.error)
        << row.command << " as " << row.user;
  }
  // Private projects stay readable to everybody until "Access" is set.
  As(mia_);
  // Both settings are needed for a refusal, and they are written straight to the records. Cai's
  // "Update" passed in the table above and fails from here on.
  Record(pid_)->SetProperty("Private", CValue(1));
  GetProjectModuleRoot()->SetProperty("Access", CValue(1));
  EXPECT_EQ(RunAs(cai_, "Update", {}), kErrorProjectAccess);
  EXPECT_EQ(RunAs(cai_, "CopyDraft", {{"DID", tid}}), kErrorProjectAccess);
  for (const char* command : {"AddComment", "LimitPath", "GetPathSelect", "SetPersonalView"}) {
    EXPECT_EQ(RunAs(cai_, command, {{"DID", tid}, {"Comment", "x"}}), kErrorProjectAccess)
        << command;
  }
  EXPECT_EQ(RunAs(cai_, "IsAccessRead", {}), 0);
  EXPECT_TRUE(result_.IsEmpty()) << "null, never false";
  EXPECT_EQ(RunAs(ann_, "IsAccessRead", {}), 0);
  EXPECT_EQ(result_.AsInt(), 1);
  EXPECT_EQ(RunAs(ann_, "IsAccessManage", {}), 0);
  EXPECT_TRUE(result_.IsEmpty());
  EXPECT_EQ(RunAs(0, "IsAccessModify", {}), 0);
  EXPECT_TRUE(result_.IsEmpty());

  EXPECT_EQ(RunAs(mia_, "Delete", {}), 0);
  EXPECT_EQ(RunAs(mia_, "Delete", {}), 0) << "a PID that names nothing";
  // Cai was refused this command in the table. Now there is no project left to test access
  // against, so the call ends without an error.
  EXPECT_EQ(RunAs(cai_, "Delete", {}), 0);
}

}  // namespace
