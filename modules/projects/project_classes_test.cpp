/*
 * Checks the persistent classes of the projects module through the properties, relations and
 * collections of stored objects. One test makes an object of each class by name, begins a new
 * request, finds it again and then looks for its class in a dump of the database. The others build
 * small projects with the fixture's helpers and check what the classes compute or keep in order:
 * status, view state, sorted relations and values, last changes and names. Dates are placed around
 * the fixture's day, 7 November 2024.
 */
#include "modules/projects/project_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/office/instance_setup.h"
#include "modules/projects/project_lists.h"
#include "modules/projects/project_test_support.h"
#include "tools/odbtool_run.h"

namespace {

class ClassesTest : public ProjectTest {};

const char* const kClassNames[] = {"ProjectList",     "ProjectRelationList", "ProjectObject",
                                   "Project",         "ProjectTheme",        "ProjectTask",
                                   "ProjectThemeSet", "ProjectTaskSet",      "ProjectDoc",
                                   "ProjectDocSet",   "ProjectTaskRelation", "ProjectValues"};

// Creation and lookup must agree on this answer: an object made with GetRelationObject is looked
// for with GetRelation, and one made with GetChildObject with GetObject.
bool IsRelationClass(const std::string& name) {
  return name == "ProjectRelationList" || name == "ProjectTaskRelation";
}

// Each class is made by name in the "Project" database, committed, read
// back with its class, and named by odbtool's dump.
TEST_F(ClassesTest, TwelveClassesAreStoredAndReadBackByName) {
  CScriptObject* root = GetProjectModuleRoot();
  for (const char* name : kClassNames) {
    const std::string child = std::string("Test") + name;
    if (IsRelationClass(name)) {
      // Relation objects are kept as relations, not as children.
      ASSERT_NE(GetRelationObject(root, child.c_str(), 3, "Back", name), nullptr) << name;
    } else {
      ASSERT_NE(GetChildObject(root, child.c_str(), 0, name), nullptr) << name;
    }
  }
  Begin(kNow);
  // The root is fetched again after Begin; the pointer from the first part belongs to the request
  // that made the objects.
  CStoreObject* reopened = AsGenericObject(GetProjectModuleRoot());
  for (const char* name : kClassNames) {
    const std::string child = std::string("Test") + name;
    CScriptObject* object = IsRelationClass(name) ? reopened->GetRelation(child.c_str())
                                                  : reopened->GetObject(child.c_str());
    ASSERT_NE(object, nullptr) << name;
    // Finding the object is not enough: it must have come back as its own class and not as a
    // general one.
    EXPECT_STREQ(static_cast<CPersistentObject*>(object)->GetClassName(), name);
  }
  Begin(kNow);
  const OdbtoolResult dump =
      RunOdbtool("dump '" + InstanceDatabasePath(instance_, "Project") + "'");
  ASSERT_EQ(dump.status, 0) << dump.out;
  for (const char* name : kClassNames) {
    // The words around the name make the match exact: "Project" alone would also be found inside
    // "ProjectTask".
    EXPECT_NE(dump.out.find(std::string(" class ") + name + " capacity"), std::string::npos)
        << name;
  }
}

// "Finish" decides first, then the late mark, then a planned end before today, and last a missing
// start although the planned one has passed. Today itself is not late yet: a started task that
// ends today is "OK", and one due to start today has a null status.
TEST_F(ClassesTest, TaskStatus) {
  const CValue kNone;
  const CValue yesterday = Date(2024, 11, 6);
  const CValue today = Date(2024, 11, 7);
  const CValue tomorrow = Date(2024, 11, 8);
  const struct {
    const char* label;
    CValue set, end, start, finish, late;
    const char* status;  // nullptr: null
  } cases[] = {
      {"finish beats late and a past end", yesterday, yesterday, yesterday, today, Text("1"),
       "Finish"},
      {"late mark", tomorrow, tomorrow, kNone, kNone, Text("1"), "Late"},
      {"past end", yesterday, yesterday, yesterday, kNone, kNone, "Late"},
      {"not started, starts today", today, tomorrow, kNone, kNone, kNone, nullptr},
      {"not started, started yesterday", yesterday, tomorrow, kNone, kNone, kNone, "Late"},
      {"started, ends today", yesterday, today, yesterday, kNone, kNone, "OK"},
  };
  CScriptObject* project = NewProject("P");
  for (const auto& c : cases) {
    CScriptObject* task = AddTask(project, project, c.label, c.set, c.end);
    task->SetProperty("Start", c.start);
    task->SetProperty("Finish", c.finish);
    task->SetProperty("Late", c.late);
    const CValue status(task->GetProperty("Status"));
    if (c.status == nullptr) {
      EXPECT_EQ(status.GetType(), CValue::kNull) << c.label;
    } else {
      EXPECT_STREQ(status.AsText(), c.status) << c.label;
    }
  }
}

TEST_F(ClassesTest, ViewStateIsTransient) {
  CScriptObject* project = NewProject("P");
  CScriptObject* task = AddTask(project, project, "T");
  EXPECT_EQ(task->GetProperty("Enable").AsInt(), 1);
  EXPECT_TRUE(task->GetProperty("Child").IsEmpty());
  EXPECT_TRUE(task->GetProperty("Next").IsEmpty());
  // The integer 0 is not empty: it sets a flag; an empty text clears it.
  task->SetProperty("Next", CValue(0));
  EXPECT_EQ(task->GetProperty("Next").AsInt(), 1);
  task->SetProperty("Enable", Text(""));
  EXPECT_TRUE(task->GetProperty("Enable").IsEmpty());
  task->SetProperty("ViewDate", Date(2024, 11, 1));
  // The qualified call goes past the class's own GetProperty and reads what the store object
  // holds. "ViewDate" was set just above and is empty there, so the value is not among the stored
  // properties.
  EXPECT_TRUE(static_cast<CStoreObject*>(task)->CStoreObject::GetProperty("Enable").IsEmpty());
  EXPECT_TRUE(static_cast<CStoreObject*>(task)->CStoreObject::GetProperty("ViewDate").IsEmpty());
  EXPECT_STREQ(CValue(task->GetProperty("Class")).AsText(), "ProjectTask");
  EXPECT_STREQ(CValue(project->GetProperty("Class")).AsText(), "Project");
}

// The order is planned start, then planned end, and equal tasks stand as they were added: f (2
// November), d (10 to 15), a, b and c (10 to 20), e (11). They are added in another order, so that
// plain appending would fail.
TEST_F(ClassesTest, TaskRelationKeepsPlannedDateOrder) {
  CScriptObject* project = NewProject("P");
  const CValue first = Date(2024, 11, 10);
  const CValue last = Date(2024, 11, 20);
  CScriptObject* a = AddTask(project, project, "a", first, last);
  CScriptObject* b = AddTask(project, project, "b", first, last);
  CScriptObject* c = AddTask(project, project, "c", first, last);
  CScriptObject* earlier_end = AddTask(project, project, "d", first, Date(2024, 11, 15));
  CScriptObject* later_start = AddTask(project, project, "e", Date(2024, 11, 11), last);
  CScriptObject* earliest = AddTask(project, project, "f", Date(2024, 11, 2), last);
  CScriptObject* member = nullptr;
  for (CScriptObject* task : {later_start, a, b, c, earlier_end, earliest}) {
    member = AddMember(project, task, ann_);
  }
  const std::vector<int32_t> expected{earliest->GetId(), earlier_end->GetId(),
                                      a->GetId(),        b->GetId(),
                                      c->GetId(),        later_start->GetId()};
  EXPECT_EQ(MemberIds(AsGenericObject(member)->GetRelation("Tasks")), expected);
}

// Add answers 1 for a value it takes and 0 for null. Equal values are kept: 3, 5, 5, 1 reads back
// as 5, 5, 3, 1.
TEST_F(ClassesTest, ValuesKeepDescendingOrder) {
  CScriptObject* values = GetChildObject(GetProjectModuleRoot(), "Values", 3, "ProjectValues");
  for (int32_t n : {3, 5, 5, 1}) EXPECT_EQ(GetValueCollection(values)->Add(CValue(n)), 1);
  EXPECT_EQ(GetValueCollection(values)->Add(CValue::Null), 0);
  EXPECT_EQ(ValueIds(values), (std::vector<int32_t>{5, 5, 3, 1}));
}

TEST_F(ClassesTest, DocumentLastChangeCountsTheNewestComment) {
  const struct {
    const char* label;
    int32_t comment_time;  // 0: no comment
    bool by_comment;
  } cases[] = {
      {"no comments", 0, false},
      {"newest comment after the change", kNow + 60, true},
      {"newest comment before the change", kNow - 60, false},
  };
  CScriptObject* project = NewProject("P");
  for (const auto& c : cases) {
    CScriptObject* document = AddDocument(project, project, c.label);
    document->SetProperty("MTime", Stamp(kNow));
    document->SetProperty("MID", CValue(mia_));
    document->SetProperty("Modifier", Text("Mia"));
    if (c.comment_time != 0) {
      CScriptObject* comments = GetChildObject(document, "Comments", 5, "List");
      // The comment an hour old ends up behind the one under test; reading the wrong end of the
      // list would miss the comment at kNow + 60.
      for (int32_t time : {kNow - 3600, c.comment_time}) {  // the newest goes to the head
        CScriptObject* comment = CreateObjectIn("Object", comments);
        GetObjectCollection(comments)->AddHead(comment);
        comment->SetProperty("TimeStamp", Stamp(time));
        comment->SetProperty("UID", CValue(ann_));
        comment->SetProperty("User", Text("Ann"));
      }
    }
    // Time, id and name must come from the same side; the comments are Ann's and the document's
    // change is Mia's, so a mixture shows.
    EXPECT_EQ(document->GetProperty("LastModified").AsTimeStamp(),
              c.by_comment ? c.comment_time : kNow)
        << c.label;
    EXPECT_EQ(document->GetProperty("LastMID").AsInt(), c.by_comment ? ann_ : mia_) << c.label;
    EXPECT_STREQ(CValue(document->GetProperty("LastModifier")).AsText(),
                 c.by_comment ? "Ann" : "Mia")
        << c.label;
    EXPECT_STREQ(CValue(document->GetProperty("Class")).AsText(), "ProjectDoc");
  }
}

TEST_F(ClassesTest, MembersAndProjectName) {
  CScriptObject* project = NewProject("Launch");
  EXPECT_STREQ(CValue(project->GetProperty("Name")).AsText(), "Launch");
  CScriptObject* task = AddTask(project, project, "T");
  EXPECT_TRUE(task->GetProperty("Members").IsEmpty());
  // The name stored here is "Old Cai", yet the list below shows "Cai": while the user exists, the
  // user's present name wins.
  AddMember(project, task, cai_)->SetProperty("Name", Text("Old Cai"));
  // A member whose user is gone keeps the name it was given.
  CScriptObject* users = project->GetObject("Users");
  // User 999 is gone from the office, so this member is put together by hand: an entry in "Users"
  // under its id, then a "Tasks" relation whose other side is the task's "Members".
  CScriptObject* gone = CreateObjectIn("Object", users);
  ASSERT_TRUE(
      static_cast<CMapIndex*>(users->GetInterface(kInterfaceMapIndex))->Add(CValue(999), gone));
  gone->SetProperty("UID", CValue(999));
  gone->SetProperty("Name", Text("Zoe"));
  GetRelationObject(gone, "Tasks", 3, "Members", "ProjectTaskRelation");
  GetObjectCollection(AsGenericObject(task)->GetRelation("Members"))->Add(gone);
  AddMember(project, task, ann_);
  EXPECT_STREQ(CValue(task->GetProperty("Members")).AsText(), "Cai, Zoe, Ann");

  // A record whose PID names no entry has no name.
  CScriptObject* orphan = GetProjectRecord(4242, 1);
  // The name is looked up through the entry and is not kept in the record, so no entry leaves
  // nothing to answer.
  EXPECT_TRUE(orphan->GetProperty("Name").IsEmpty());
}

}  // namespace
