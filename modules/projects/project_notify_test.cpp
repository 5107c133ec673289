/*
 * Checks notifications, read state and row visibility against projects built through the fixture.
 * Most tests let Mia make and notify something, then look at what Ann's member record and project
 * list hold. Where time or loading matters, the test begins another request, fetches the project
 * again by its number and goes on from there. The last test turns this round and shows that pages
 * which only read leave the databases unchanged.
 */
#include "modules/projects/project_notify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "modules/projects/project_test_support.h"
#include "modules/projects/project_view.h"

namespace {

class NotifyTest : public ProjectTest {
 protected:
  // Looks the task up through the current request's record, so tests carry ids, not pointers, from
  // one request to the next.
  CScriptObject* Task(int32_t pid, int32_t id) {
    return GetObjectCollection(GetProjectRecord(pid, 0)->GetObject("TaskSet"))->Get(id);
  }
  // Meant for a user who already has a task notification: the times record is used without a check
  // for null.
  int32_t NotifiedAt(CScriptObject* project, int32_t user_id, int32_t id) {
    return FindRecord(FindProjectMember(project, user_id), "TNTS")->GetField(id).AsTimeStamp();
  }
};

using Ids = std::vector<int32_t>;

TEST_F(NotifyTest, NotifyingAgainMovesTheTaskToTheHeadWithTheLaterTime) {
  LogIn(mia_);
  CScriptObject* project = NewProject("P");
  const int32_t pid = Pid(project);
  const int32_t first = AddTask(project, project, "first")->GetId();
  const int32_t second = AddTask(project, project, "second")->GetId();
  // Each notification goes to the head, so the list is second, first before the next request
  // begins.
  NotifyTaskMember(project, Task(pid, first), ann_);
  NotifyTaskMember(project, Task(pid, second), ann_);
  // A request 60 seconds later, so that the renewed time can be told from the one left on the
  // second task.
  Begin(kNow + 60, mia_);
  project = GetProjectRecord(pid, 0);
  NotifyTaskMember(project, Task(pid, first), ann_);
  EXPECT_EQ(Notified(project, ann_, "TaskNotified"), (Ids{first, second}));
  EXPECT_EQ(NotifiedAt(project, ann_, first), kNow + 60);
  EXPECT_EQ(NotifiedAt(project, ann_, second), kNow);
  // Three notifications have been made by now, yet the project is listed once.
  EXPECT_EQ(NotifyList(ann_), Ids{pid});
  // Neither the current user nor a user the office lacks is notified.
  NotifyTaskMember(project, Task(pid, first), mia_);
  NotifyTaskMember(project, Task(pid, first), 9999);
  // The member record itself must be missing: an empty list would not show that Notify returned
  // before making one.
  EXPECT_EQ(FindProjectMember(project, mia_), nullptr);
  EXPECT_EQ(FindProjectMember(project, 9999), nullptr);
}

TEST_F(NotifyTest, LeaderWhoIsAlsoMemberIsNotifiedOnce) {
  LogIn(mia_);
  CScriptObject* project = NewProject("P");
  CScriptObject* theme = AddTheme(project, project, "Theme");
  // Ann now comes up twice among the users of the task, as leader of its parent and as a member.
  theme->SetProperty("LID", CValue(ann_));
  CScriptObject* task = AddTask(project, theme, "Task");
  for (int32_t user : {ann_, cai_, mia_}) AddMember(project, task, user);
  NotifyTaskMembers(project, task);
  EXPECT_EQ(Notified(project, ann_, "TaskNotified"), Ids{task->GetId()});
  EXPECT_EQ(Notified(project, cai_, "TaskNotified"), Ids{task->GetId()});
  // Mia is a member as well but makes the request, so she is passed over.
  EXPECT_EQ(Notified(project, mia_, "TaskNotified"), Ids{});
  // Ann is visited twice here too; the second pass finds the id gone and must do no harm.
  UnnotifyTaskMembers(project, task);
  for (int32_t user : {ann_, cai_}) {
    EXPECT_EQ(Notified(project, user, "TaskNotified"), Ids{}) << user;
    EXPECT_EQ(NotifyList(user), Ids{}) << user;
  }
}

// Ann reads a task at some time after (or before) it was notified to her,
// then changes something in the project.
TEST_F(NotifyTest, ChangeAfterReadingPurges) {
  // Offsets count from kNow, when Mia notifies. At 0 the difference is 0 and still purges; at -30
  // the notification is 30 seconds newer than the reading and stays.
  const struct {
    const char* label;
    bool read;
    int32_t read_offset;  // from the notification
    bool purged;
  } cases[] = {
      {"read after", true, 30, true},
      {"read at the same second", true, 0, true},
      {"read before", true, -30, false},
      {"never read", false, 0, false},
  };
  for (const auto& c : cases) {
    // Each case goes back to kNow and makes its own project, so the notification time is the same
    // in all of them.
    Begin(kNow, mia_);
    CScriptObject* project = NewProject(c.label);
    const int32_t pid = Pid(project);
    const int32_t task = AddTask(project, project, "T")->GetId();
    NotifyTaskMember(project, Task(pid, task), ann_);
    // The change comes at kNow + 100, later than each read time in the table, so only the read
    // offset decides the outcome.
    Begin(kNow + 100, ann_);
    project = GetProjectRecord(pid, 0);
    if (c.read) MarkRead(project, Task(pid, task), kNow + c.read_offset);
    StampLastModified(project, Stamp(kNow + 100));
    EXPECT_EQ(Notified(project, ann_, "TaskNotified"), c.purged ? Ids{} : Ids{task}) << c.label;
    const Ids projects = NotifyList(ann_);
    // Counts this project alone, because Ann's list still holds the project of "read before" when
    // "never read" runs.
    EXPECT_EQ(std::count(projects.begin(), projects.end(), pid), c.purged ? 0 : 1) << c.label;
    EXPECT_EQ(project->GetProperty("LastModified").AsTimeStamp(), kNow + 100);
    EXPECT_EQ(project->GetProperty("LastMID").AsInt(), ann_);
    EXPECT_STREQ(CValue(project->GetProperty("LastModifier")).AsText(), "Ann");
  }
}

TEST_F(NotifyTest, UnreadListsFollowReadState) {
  LogIn(mia_);
  CScriptObject* project = NewProject("P");
  const int32_t pid = Pid(project);
  const int32_t a = AddTask(project, project, "a")->GetId();
  const int32_t b = AddTask(project, project, "b")->GetId();
  const int32_t c = AddTask(project, project, "c")->GetId();
  for (int32_t task : {a, b, c}) NotifyTaskMember(project, Task(pid, task), ann_);
  CScriptObject* document = AddDocument(project, project, "D");
  // The name matters at the end of the test: without it RemoveDocumentNotifications would queue no
  // file removal.
  document->SetProperty("FileName", Text("plan.pdf"));
  GetValueCollection(GetChildObject(document, "Notify", 3, "Items"))->Add(CValue(ann_));
  // A user deleted since the document named them is passed over.
  GetValueCollection(document->GetObject("Notify"))->Add(CValue(9999));
  NotifyDocumentMembers(project, document);
  const int32_t document_id = document->GetId();

  Begin(kNow + 100, ann_);
  project = GetProjectRecord(pid, 0);
  // Notified in the order a, b, c, so the most recent comes first.
  EXPECT_EQ(MemberIds(project->GetObject("TaskNotified")), (Ids{c, b, a}));
  // All three were notified at kNow: reading b 50 seconds later makes it read, while a time 50
  // seconds earlier leaves a unread.
  MarkRead(project, Task(pid, b), kNow + 50);
  MarkRead(project, Task(pid, a), kNow - 50);
  EXPECT_EQ(MemberIds(project->GetObject("TaskNotified")), (Ids{c, b, a}))
      << "filled once per loaded project";
  // The clock stays the same; what changes the answer is that the project is loaded anew and its
  // list filled again.
  Begin(kNow + 100, ann_);
  project = GetProjectRecord(pid, 0);
  CScriptObject* unread = project->GetObject("TaskNotified");
  // Task c was never read and a was read too early, so only b drops out, and the order of the
  // others holds.
  EXPECT_EQ(MemberIds(unread), (Ids{c, a}));
  EXPECT_EQ(MemberIds(project->GetObject("DocNotified")), Ids{document_id});
  // A task deleted after the list was filled is passed over.
  GetObjectCollection(project->GetObject("TaskSet"))->Remove(c);
  // This is the same list object as before, not a new fill.
  EXPECT_EQ(MemberIds(unread), Ids{a});

  RemoveDocumentNotifications(project,
                              GetObjectCollection(project->GetObject("DocSet"))->Get(document_id));
  EXPECT_EQ(Notified(project, ann_, "DocNotified"), Ids{});
  // Exactly one entry, whose path ends in the document's id and not in its file name.
  ASSERT_EQ(root_->GetFileQueue().entries().size(), 1u);
  EXPECT_EQ(root_->GetFileQueue().entries()[0].parts,
            (CPathParts{"Project", std::to_string(document_id)}));
}

TEST_F(NotifyTest, MemberLeavingTakesItsNotificationsAlong) {
  LogIn(mia_);
  CScriptObject* project = NewProject("P");
  CScriptObject* task = AddTask(project, project, "T");
  AddMember(project, task, ann_);
  NotifyTaskMember(project, task, ann_);
  CScriptObject* document = AddDocument(project, project, "D");
  GetValueCollection(GetChildObject(document, "Notify", 3, "Items"))->Add(CValue(ann_));
  RemoveMemberNotifications(project, ann_);
  EXPECT_EQ(NotifyList(ann_), Ids{});
  // The child is gone altogether, not merely emptied.
  EXPECT_EQ(FindProjectMember(project, ann_)->GetObject("TaskNotified"), nullptr);
  // Ann was the only user named by the document, so its list ends empty and later changes no
  // longer reach her.
  EXPECT_EQ(ValueIds(document->GetObject("Notify")), Ids{});
}

// The calls build on one another: each MarkVisibleRows must also clear marks left by the one
// before, which the checks for empty properties prove.
TEST_F(NotifyTest, VisibleRows) {
  LogIn(mia_);
  CScriptObject* project = NewProject("P");
  CScriptObject* late = AddTask(project, project, "late", Date(2024, 11, 1), Date(2024, 11, 6));
  CScriptObject* open = AddTask(project, project, "open");
  CScriptObject* theme = AddTheme(project, project, "theme");
  CScriptObject* others = AddTask(project, theme, "others");
  AddMember(project, others, cai_);
  for (CScriptObject* task : {open, others}) task->SetProperty("Start", Date(2024, 11, 1));
  CScriptObject* ends_today =
      AddTheme(project, project, "ends today", Date(2024, 11, 1), Date(2024, 11, 7));

  // Mode 0, no filter: every row; "Next" on all but the last of a level.
  EXPECT_EQ(MarkVisibleRows(project, 0, 0), 1);
  EXPECT_EQ(project->GetProperty("Child").AsInt(), 1);
  for (CScriptObject* row : {late, open, theme}) EXPECT_EQ(row->GetProperty("Next").AsInt(), 1);
  // The last row of the top level, and below it the only task of its theme, have no row after
  // them.
  EXPECT_TRUE(ends_today->GetProperty("Next").IsEmpty());
  EXPECT_TRUE(others->GetProperty("Next").IsEmpty());

  // A theme without tasks that ends today: shown in mode 2, hidden in 3.
  EXPECT_EQ(MarkVisibleRows(ends_today, 0, 2), 1);
  EXPECT_EQ(ends_today->GetProperty("Enable").AsInt(), 1);
  EXPECT_EQ(MarkVisibleRows(ends_today, 0, 3), 0);
  // Mode 2 had set this mark just before, so hiding the row has to clear it.
  EXPECT_TRUE(ends_today->GetProperty("Enable").IsEmpty());

  // Mode 1 shows the late task only.
  EXPECT_EQ(MarkVisibleRows(project, 0, 1), 1);
  EXPECT_EQ(late->GetProperty("Enable").AsInt(), 1);
  EXPECT_TRUE(open->GetProperty("Enable").IsEmpty());
  // With the other rows hidden nothing follows the late task, so the "Next" it got in mode 0 must
  // go.
  EXPECT_TRUE(late->GetProperty("Next").IsEmpty());

  // Ann's filter: a theme whose tasks are others' is shown without
  // children in mode 0 and hidden in mode 1.
  EXPECT_EQ(MarkVisibleRows(theme, ann_, 0), 1);
  // The theme's only task belongs to Cai, so under Ann's filter the theme has no child to show.
  EXPECT_TRUE(theme->GetProperty("Child").IsEmpty());
  EXPECT_TRUE(others->GetProperty("Enable").IsEmpty());
  EXPECT_EQ(MarkVisibleRows(theme, ann_, 1), 0);
  EXPECT_TRUE(theme->GetProperty("Enable").IsEmpty());
}

// A page that only reads opens the "Project" database read-only: the
// walks answer empty on a project without themes, tasks or member records
// and write nothing to it or to the reader's personal database.
TEST_F(NotifyTest, ReadingWalksWriteNothing) {
  LogIn(mia_);
  const int32_t pid = Pid(NewProject("P"));
  // Ann's personal database is made (and first filled) by a request of
  // her own.
  Begin(kNow, ann_);
  // Asking for the object is what makes the personal database exist; without this step the later
  // counts could include its first filling.
  ASSERT_NE(root_->GetObject("Personal"), nullptr);
  NewRequest(kNow);
  // Set before the login and the first access to the project, so that the database is opened for
  // reading only, as the mode check below confirms.
  program_.SetPost(0);
  LogIn(ann_);
  CScriptObject* project = GetProjectRecord(pid, 0);
  CObjectDatabase* database = root_->GetDatabase("Project");
  ASSERT_EQ(database->GetMode(), CObjectDatabase::kModeReadOnly);
  EXPECT_EQ(GetObjectCollection(project->GetObject("TaskNotified"))->GetCount(), 0);
  EXPECT_EQ(GetObjectCollection(project->GetObject("DocNotified"))->GetCount(), 0);
  // Even without rows beneath it the project itself is visible in mode 0, while mode 1 finds
  // nothing late to show.
  EXPECT_EQ(MarkVisibleRows(project, ann_, 0), 1);
  EXPECT_EQ(MarkVisibleRows(project, 0, 1), 0);
  EXPECT_EQ(CValue(project->GetProperty("PathWay")).AsText(), std::string("P"));
  for (const char* name : {"Project", "Personal"}) {
    CObjectDatabase* written = root_->GetDatabase(name);
    ASSERT_NE(written, nullptr) << name;
    // Checked after all the walks, so a record made by one of them would show up in either
    // database.
    EXPECT_EQ(written->GetDirtyCount(), 0) << name;
    EXPECT_FALSE(written->table().IsChanged()) << name;
  }
}

}  // namespace
