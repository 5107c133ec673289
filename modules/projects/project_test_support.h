// Test support of the projects module: an instance in a temporary
// directory with three users, requests at a fixed time (Thursday
// 2024-11-07 12:00 in the zone UTC0) that write the "Office" database as
// well, and builders for projects, themes, tasks, documents and members
// as the project commands lay them out.
#ifndef MODULES_PROJECTS_PROJECT_TEST_SUPPORT_H_
#define MODULES_PROJECTS_PROJECT_TEST_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "framework/groupware/module_test_support.h"
#include "modules/projects/project_store.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/time/date.h"
#include "store/values/value_collection.h"

class ProjectTest : public ModuleTest {
 protected:
  static constexpr int32_t kDay = 86400;
  // 2024-11-07 12:00:00 UTC.
  static constexpr int32_t kNow = 1730980800;

  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    mia_ = AddOfficeUser("mia", "Mia");
    ann_ = AddOfficeUser("ann", "Ann");
    cai_ = AddOfficeUser("cai", "Cai");
    Begin(kNow);
  }

  // Commits the request and starts the next (a POST) at the time given.
  void Begin(int32_t time, int32_t user_id = 0) {
    NewRequest(time);
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    if (user_id != 0) LogIn(user_id);
  }

  static CValue Date(int year, int month, int day) {
    CDate date;
    date.Set(year, month, day);
    CValue value;
    value.SetDate(date);
    return value;
  }
  static CValue Text(const char* text) {
    CValue value;
    value.SetText(text);
    return value;
  }
  static CValue Stamp(int32_t seconds) {
    CValue value;
    value.SetTimeStamp(seconds);
    return value;
  }

  // A project with an office entry of that name; answers its record.
  CScriptObject* NewProject(const char* name, CValue set_date = Date(2024, 11, 1),
                            CValue end_date = Date(2024, 12, 31)) {
    CScriptObject* list = GetOfficeProjectList();
    CScriptObject* entry = CreateObjectIn("Object", list);
    EXPECT_TRUE(GetObjectCollection(list)->Add(entry));
    entry->SetProperty("Name", Text(name));
    CScriptObject* record = GetProjectRecord(entry->GetId(), 1);
    record->SetProperty("SetDate", set_date);
    record->SetProperty("EndDate", end_date);
    return record;
  }
  int32_t Pid(CScriptObject* project) { return CValue(project->GetProperty("PID")).AsInt(); }

  // A theme, task or document made in the project's set and hung below
  // the parent.
  CScriptObject* AddNode(CScriptObject* project, CScriptObject* parent, const char* set_name,
                         const char* set_class, const char* class_name, const char* relation,
                         const char* name) {
    CScriptObject* set = GetChildObject(project, set_name, kInterfaceObjectCollection, set_class);
    CScriptObject* node = CreateObjectIn(class_name, set);
    EXPECT_TRUE(GetObjectCollection(set)->Add(node));
    CScriptObject* children = GetRelationObject(parent, relation, 2, "Parent", "Relation");
    EXPECT_TRUE(GetObjectCollection(children)->Add(node));
    node->SetProperty("Name", Text(name));
    return node;
  }
  CScriptObject* AddTheme(CScriptObject* project, CScriptObject* parent, const char* name,
                          CValue set_date = Date(2024, 11, 1),
                          CValue end_date = Date(2024, 12, 31)) {
    CScriptObject* theme =
        AddNode(project, parent, "ThemeSet", "ProjectThemeSet", "ProjectTheme", "Themes", name);
    theme->SetProperty("SetDate", set_date);
    theme->SetProperty("EndDate", end_date);
    return theme;
  }
  CScriptObject* AddTask(CScriptObject* project, CScriptObject* parent, const char* name,
                         CValue set_date = Date(2024, 11, 1),
                         CValue end_date = Date(2024, 12, 31)) {
    CScriptObject* task =
        AddNode(project, parent, "TaskSet", "ProjectTaskSet", "ProjectTask", "Tasks", name);
    task->SetProperty("SetDate", set_date);
    task->SetProperty("EndDate", end_date);
    return task;
  }
  CScriptObject* AddDocument(CScriptObject* project, CScriptObject* parent, const char* name) {
    return AddNode(project, parent, "DocSet", "ProjectDocSet", "ProjectDoc", "Documents", name);
  }
  // Assigns the user's member record of the project to the task.
  CScriptObject* AddMember(CScriptObject* project, CScriptObject* task, int32_t user_id) {
    CScriptObject* member = GetProjectMember(project, user_id);
    GetRelationObject(member, "Tasks", 3, "Members", "ProjectTaskRelation");
    CScriptObject* members = GetRelationObject(task, "Members", 3, "Tasks", "Relation");
    EXPECT_TRUE(GetObjectCollection(members)->Add(member));
    return member;
  }

  // The ids of a value list, or of an object collection's members.
  static std::vector<int32_t> ValueIds(CScriptObject* list) {
    std::vector<int32_t> ids;
    CValueCollection* values = GetValueCollection(list);
    for (int32_t i = 0; values && i < values->GetCount(); ++i) {
      ids.push_back(values->GetAt(i).AsInt());
    }
    return ids;
  }
  static std::vector<int32_t> MemberIds(CScriptObject* collection) {
    std::vector<int32_t> ids;
    for (CScriptObject* member : CollectMembers(GetObjectCollection(collection))) {
      ids.push_back(member->GetId());
    }
    return ids;
  }
  // A member's notified ids of a kind ("TaskNotified", "DocNotified").
  std::vector<int32_t> Notified(CScriptObject* project, int32_t user_id, const char* list) {
    CScriptObject* member = FindProjectMember(project, user_id);
    return ValueIds(member ? member->GetObject(list) : nullptr);
  }
  // The user's list of projects with notifications.
  std::vector<int32_t> NotifyList(int32_t user_id) {
    return ValueIds(GetProjectUserState(user_id)->GetObject("Notify"));
  }
  // Records that the current user read the item at the time.
  void MarkRead(CScriptObject* project, CScriptObject* item, int32_t time) {
    CScriptObject* state = GetPersonalProjectState(Pid(project));
    AsRecord(GetChildObject(state, "Read", kInterfaceRecord, "Record"))
        ->SetField(item->GetId(), Stamp(time));
  }
  int32_t mia_ = 0;
  int32_t ann_ = 0;
  int32_t cai_ = 0;
};

#endif  // MODULES_PROJECTS_PROJECT_TEST_SUPPORT_H_
