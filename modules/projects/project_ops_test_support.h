// Test support of the project operations: a ProjectTest whose requests
// are made by a logged-in user, with shorthand for dates and for projects,
// themes and tasks made through the operations themselves.
#ifndef MODULES_PROJECTS_PROJECT_OPS_TEST_SUPPORT_H_
#define MODULES_PROJECTS_PROJECT_OPS_TEST_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "modules/projects/project_lifecycle.h"
#include "modules/projects/project_test_support.h"
#include "modules/projects/project_tree.h"

class ProjectOpsTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    if (HasFatalFailure()) return;
    As(mia_);
  }

  // The next request, at the next second, by the user (0: nobody).
  void As(int32_t user_id) {
    clock_ += 1;
    Begin(clock_, user_id);
  }

  static CDate Day(int year, int month, int day) {
    CDate date;
    date.Set(year, month, day);
    return date;
  }
  static CDate NoDate() { return CDate(); }
  static void ClearParams() { GetRequestParameters().RemoveAll(); }
  // The member parameters "<id>=1" of the users.
  static void Members(std::initializer_list<int32_t> users) {
    for (int32_t user : users) Param(std::to_string(user).c_str(), "1");
  }

  // A project led by the leader with the members, 2024-11-01 .. 12-31.
  int32_t NewProjectOf(int32_t leader, std::initializer_list<int32_t> members,
                       const char* name = "Apollo") {
    ClearParams();
    Params({{"Name", name}, {"UID", std::to_string(leader)}});
    Members(members);
    const int32_t pid = CreateProject(GetRequestParameters(), Day(2024, 11, 1), Day(2024, 12, 31));
    ClearParams();
    return pid;
  }
  CScriptObject* Record(int32_t pid) { return GetProjectRecord(pid, 0); }
  int32_t RecordId(int32_t pid) { return Record(pid)->GetId(); }

  int32_t NewThemeIn(int32_t pid, int32_t pos, CDate set_date = Day(2024, 11, 1),
                     CDate end_date = Day(2024, 12, 31), const char* name = "Design") {
    ClearParams();
    Params({{"Name", name}, {"Pos", std::to_string(pos)}, {"LID", std::to_string(mia_)}});
    const int32_t id = CreateTheme(pid, GetRequestParameters(), set_date, end_date);
    ClearParams();
    return id;
  }
  int32_t NewTaskIn(int32_t pid, int32_t pos, std::initializer_list<int32_t> members,
                    CDate set_date = Day(2024, 11, 1), CDate end_date = Day(2024, 11, 30),
                    const char* name = "Draw") {
    ClearParams();
    Params({{"Name", name}, {"Pos", std::to_string(pos)}});
    Members(members);
    const int32_t id = CreateTask(pid, GetRequestParameters(), set_date, end_date);
    ClearParams();
    return id;
  }
  // The ids of the members of the object's relation of that kind.
  static std::vector<int32_t> RelationIds(CScriptObject* owner, const char* name, int32_t kind) {
    CStoreObject* generic = AsGenericObject(owner);
    return MemberIds(generic ? generic->GetRelationOfKind(name, kind) : nullptr);
  }
  // A user id as a parameter name.
  static std::string Id(int32_t id) { return std::to_string(id); }
  CScriptObject* Node(int32_t pid, const char* set, int32_t id) {
    return GetObjectCollection(Record(pid)->GetObject(set))->Get(id);
  }

  int32_t clock_ = kNow;
};

#endif  // MODULES_PROJECTS_PROJECT_OPS_TEST_SUPPORT_H_
