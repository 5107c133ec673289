// The project command object as a whole: its table of 44 names, and who
// may run which command.
#include "modules/projects/project_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "modules/projects/project_errors.h"
#include "modules/projects/project_ops_test_support.h"
#include "store/error_of.h"
#include "store/store_errors.h"

namespace {

class CommandsTest : public ProjectOpsTest {
 protected:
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
  int RunAs(int32_t user, const char* command, const Parameters& parameters) {
    As(user);
    Param("PID", std::to_string(pid_));
    for (const auto& [name, value] : parameters) Param(name, value);
    return ErrorOf([&] { result_ = Run(command); });
  }
  int32_t Top() { return RecordId(pid_); }

  int32_t pid_ = 0;
  CValue result_;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(CommandsTest, FortyFourNamesInTheirOrder) {
  const std::set<std::string> not_yet = {
      "AddItem", "ModifyItem", "DeleteItem",  "AddComment",    "DeleteComment",
      "AddLink", "ModifyLink", "DeleteLink",  "SetLogo",       "SetMessage",
      "SetUserMemo", "LimitPath", "GetPathSelect", "SetPersonalView", "Read", "ImportCSV"};
  std::set<std::string> names;
  for (const auto& command : CProjectCommands::kCommands) {
    names.insert(command.name);
    EXPECT_EQ(command.handler == nullptr, not_yet.count(command.name) == 1) << command.name;
  }
  EXPECT_EQ(names.size(), 44u);
  EXPECT_STREQ(CProjectCommands::kCommands[0].name, "Update");
  EXPECT_STREQ(CProjectCommands::kCommands[43].name, "ImportCSV");
  for (const std::string& name : not_yet) {
    EXPECT_EQ(RunAs(mia_, Lower(name).c_str(), {}), 0) << name;
    EXPECT_TRUE(result_.IsEmpty()) << name;
  }
  EXPECT_EQ(RunAs(mia_, "NoSuchCommand", {}), 0);
  EXPECT_TRUE(result_.IsEmpty());
  EXPECT_EQ(RunAs(mia_, "isaccessmanage", {}), 0);
  EXPECT_EQ(result_.AsInt(), 1) << "a name in lower case runs its command";
  EXPECT_EQ(RunAs(mia_, "entrytheme",
                  {{"Name", "Design"}, {"Pos", std::to_string(Top())}, {"LID", "99999"},
                   {"SetDate", "da.2024.11.1"}, {"EndDate", "da.2024.11.30"}}),
            kErrorObjectNotFound)
      << "a leader that names nobody";
}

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
      {"Entry", -1, {{"Name", "X"}, {"UID", std::to_string(cai_)}}, kErrorProjectNoUser},
      {"InitDraft", -1, {}, kErrorProjectNoUser},
      {"EntryTheme", -1, {}, kErrorProjectNoUser},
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
  };
  for (const auto& row : rows) {
    EXPECT_EQ(RunAs(row.user < 0 ? 0 : row.user, row.command, row.parameters), row.error)
        << row.command << " as " << row.user;
  }
  // Private projects stay readable to everybody until "Access" is set.
  As(mia_);
  Record(pid_)->SetProperty("Private", CValue(1));
  GetProjectModuleRoot()->SetProperty("Access", CValue(1));
  EXPECT_EQ(RunAs(cai_, "Update", {}), kErrorProjectAccess);
  EXPECT_EQ(RunAs(cai_, "CopyDraft", {{"DID", tid}}), kErrorProjectAccess);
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
  EXPECT_EQ(RunAs(cai_, "Delete", {}), 0);
}

}  // namespace
