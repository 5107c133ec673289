/*
 * Runs the theme and task operations against a project built by the fixture and checks tree,
 * dates, member order and notifications. Errors are captured as codes with ErrorOf, and refused
 * calls are followed by checks that nothing changed. Steps within a test build on each other, so
 * the order of calls matters, as do the user and time chosen with As and Begin.
 */
#include "modules/projects/project_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/projects/project_ops_test_support.h"
#include "modules/projects/projects_errors.h"
#include "store/base/error_of.h"
#include "store/base/store_errors.h"

namespace {

using Ids = std::vector<int32_t>;

// Each test starts with a project made for Mia with Ann and Cai, and acts as Mia. `pid_`
// identifies the project, while `top_` is its record's object id, the value "Pos" needs for the
// top level.
class TreeTest : public ProjectOpsTest {
 protected:
  void SetUp() override {
    ProjectOpsTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so it has to be asked
    // for here before the project is built.
    if (HasFatalFailure()) return;
    pid_ = NewProjectOf(mia_, {ann_, cai_});
    top_ = RecordId(pid_);
    As(mia_);
  }
  CScriptObject* Task(int32_t id) { return Node(pid_, "TaskSet", id); }
  CScriptObject* Theme(int32_t id) { return Node(pid_, "ThemeSet", id); }
  // Requires a node that has a parent; the result is dereferenced without a test.
  int32_t ParentOf(CScriptObject* node) { return GetProjectParent(node)->GetId(); }
  // Answers a reference to the stored value, so a test that compares times across a change must
  // copy it first.
  const CValue& Tnts(int32_t user, int32_t task) {
    return AsRecord(FindProjectMember(Record(pid_), user)->GetObject("TNTS"))->GetField(task);
  }
  // A modify of the task with these parameters added to its name.
  int ModifyTaskWith(int32_t task, std::initializer_list<std::pair<const char*, std::string>> extra,
                     CDate start = NoDate(), CDate finish = NoDate(),
                     CDate set_date = Day(2024, 11, 1), CDate end_date = Day(2024, 11, 30)) {
    // Parameters from an earlier call would otherwise stay and keep members on the task that the
    // test means to drop.
    ClearParams();
    // "Pos" repeats the present parent, so this helper never moves the task. Members missing from
    // `extra` leave it, and an omitted start or finish is cleared.
    Params({{"Name", "Draw"}, {"Pos", std::to_string(ParentOf(Task(task)))}});
    Params(extra);
    return ErrorOf([&] {
      ModifyTask(pid_, task, GetRequestParameters(), set_date, end_date, start, finish);
    });
  }

  int32_t pid_ = 0;
  int32_t top_ = 0;
};

// Each case is tried on a theme and on a task, because both must obey the same rules for parent
// and dates.
TEST_F(TreeTest, SpansAndParents) {
  const int32_t theme = NewThemeIn(pid_, top_);
  const int32_t task = NewTaskIn(pid_, theme, {});
  const struct {
    const char* what;
    // Zero stands for the record's object id, since the real ids are known only at run time.
    int32_t pos;  // -1: the project's PID, -2: the task
    CDate set_date, end_date;
    int error;
  } cases[] = {
      {"the parent's span", 0, Day(2024, 11, 1), Day(2024, 12, 31), 0},
      {"a day before the parent", 0, Day(2024, 10, 31), Day(2024, 12, 31),
       kErrorProjectOutsideDates},
      {"a day after the parent", 0, Day(2024, 11, 1), Day(2025, 1, 1), kErrorProjectOutsideDates},
      {"dates out of order", 0, Day(2024, 11, 2), Day(2024, 11, 1), kErrorBadDate},
      {"no date", 0, NoDate(), Day(2024, 11, 1), kErrorBadDate},
      {"the PID for the top", -1, Day(2024, 11, 1), Day(2024, 11, 2), kErrorObjectNotFound},
      {"a task as parent", -2, Day(2024, 11, 1), Day(2024, 11, 2), kErrorObjectNotFound},
  };
  for (const auto& c : cases) {
    const int32_t pos = c.pos == -1 ? pid_ : c.pos == -2 ? task : top_;
    // Counted anew for each case, as the successful one adds a theme and a task.
    const size_t themes = MemberIds(Record(pid_)->GetObject("ThemeSet")).size();
    const size_t tasks = MemberIds(Record(pid_)->GetObject("TaskSet")).size();
    int32_t made = 0;
    ClearParams();
    // "LID" matters only to the theme; the same parameters serve both calls.
    Params({{"Name", "T"}, {"Pos", std::to_string(pos)}, {"LID", std::to_string(mia_)}});
    EXPECT_EQ(ErrorOf([&] {
                made = CreateTheme(pid_, GetRequestParameters(), c.set_date, c.end_date);
              }),
              c.error)
        << "theme: " << c.what;
    EXPECT_EQ(ErrorOf([&] {
                made = CreateTask(pid_, GetRequestParameters(), c.set_date, c.end_date);
              }),
              c.error)
        << "task: " << c.what;
    // Equal counts show that the checks come before the node is put into its set.
    if (c.error != 0) {
      EXPECT_EQ(MemberIds(Record(pid_)->GetObject("ThemeSet")).size(), themes) << c.what;
      EXPECT_EQ(MemberIds(Record(pid_)->GetObject("TaskSet")).size(), tasks) << c.what;
    }
  }
  ClearParams();
  // Name, parent and dates are all valid here, so the missing leader is the only thing left to
  // refuse.
  Params({{"Name", "T"}, {"Pos", std::to_string(top_)}});
  EXPECT_EQ(ErrorOf([&] {
              CreateTheme(pid_, GetRequestParameters(), Day(2024, 11, 1), Day(2024, 11, 2));
            }),
            kErrorBlankText)
      << "a theme without a leader";
  // The refused and successful calls above must not have disturbed the nodes made at the start.
  EXPECT_EQ(ParentOf(Task(task)), theme);
  EXPECT_EQ(ParentOf(Theme(theme)), top_);
}

TEST_F(TreeTest, ThemesMoveButNeverBelowThemselves) {
  const int32_t outer = NewThemeIn(pid_, top_);
  const int32_t inner = NewThemeIn(pid_, outer);
  const int32_t other = NewThemeIn(pid_, top_);
  // This task ends on 20 December and so sets the earliest end its theme can be given.
  NewTaskIn(pid_, outer, {}, Day(2024, 11, 1), Day(2024, 12, 20));
  auto modify = [&](int32_t theme, int32_t pos, CDate end_date) {
    ClearParams();
    Params({{"Name", "Moved"}, {"Pos", std::to_string(pos)}, {"LID", std::to_string(ann_)}});
    return ErrorOf([&] {
      ModifyTheme(pid_, theme, GetRequestParameters(), Day(2024, 11, 1), end_date);
    });
  };
  // The theme's own id differs from its parent's, so it counts as a move and is caught at the
  // first step of the branch walk; the next call needs one step up from inner to outer.
  EXPECT_EQ(modify(outer, outer, Day(2024, 12, 31)), kErrorObjectNotFound);
  EXPECT_EQ(modify(outer, inner, Day(2024, 12, 31)), kErrorObjectNotFound);
  EXPECT_EQ(modify(outer, top_, Day(2024, 12, 19)), kErrorProjectOutsideDates)
      << "shortened before the end of its task";
  // After three refusals the old name is still there, so none of them wrote anything.
  EXPECT_STREQ(CValue(Theme(outer)->GetProperty("Name")).AsText(), "Design");
  EXPECT_EQ(modify(outer, other, Day(2024, 12, 31)), 0);
  // Both directions of the relation are checked: the parent seen from the child, then the children
  // seen from the parent.
  EXPECT_EQ(ParentOf(Theme(outer)), other);
  EXPECT_EQ(MemberIds(GetRelationObject(Theme(other), "Themes", 2, "Parent", "Relation")),
            Ids{outer});
  // Only the id was sent; the name was looked up and stored beside it.
  EXPECT_STREQ(CValue(Theme(outer)->GetProperty("Leader")).AsText(), "Ann");
}

TEST_F(TreeTest, MembersAndTheirNotifications) {
  // Mia makes the task with herself as a member: no notification for her.
  const int32_t task = NewTaskIn(pid_, top_, {mia_, ann_});
  EXPECT_TRUE(Notified(Record(pid_), mia_, "TaskNotified").empty());
  EXPECT_EQ(Notified(Record(pid_), ann_, "TaskNotified"), Ids{task});
  // A copy, to be compared after the modify has had its chance to change the stored time.
  const CValue first(Tnts(ann_, task));

  // Ann stays with the same dates: nothing new. Cai joins and is told.
  Begin(kNow + 50, mia_);
  // Named strings keep the text alive while the parameter lists hold pointers into it.
  const std::string mia = Id(mia_), ann = Id(ann_), cai = Id(cai_);
  EXPECT_EQ(ModifyTaskWith(task, {{mia.c_str(), "1"}, {ann.c_str(), "1"}, {cai.c_str(), "1"}}), 0);
  // The clock has moved on by 50, so an equal time proves that Ann was not notified again.
  EXPECT_EQ(Tnts(ann_, task).Compare(first), 0);
  EXPECT_EQ(Notified(Record(pid_), cai_, "TaskNotified"), Ids{task});
  // Ann leaves: her notification goes, and the project leaves her list.
  Begin(kNow + 60, mia_);
  // Mia is left out as well, which leaves Cai as the only member for the last check.
  EXPECT_EQ(ModifyTaskWith(task, {{cai.c_str(), "1"}}), 0);
  EXPECT_TRUE(Notified(Record(pid_), ann_, "TaskNotified").empty());
  EXPECT_TRUE(NotifyList(ann_).empty());
  EXPECT_EQ(CValue(Task(task)->GetProperty("Members")).AsCString(), "Cai");
}

TEST_F(TreeTest, AMembersTasksFollowTheirDates) {
  // The later task is made first, so an order by creation would give the opposite of what is
  // expected.
  const int32_t later = NewTaskIn(pid_, top_, {ann_}, Day(2024, 11, 20), Day(2024, 11, 30), "B");
  const int32_t sooner = NewTaskIn(pid_, top_, {ann_}, Day(2024, 11, 10), Day(2024, 11, 30), "A");
  auto order = [&] { return RelationIds(FindProjectMember(Record(pid_), ann_), "Tasks", 3); };
  EXPECT_EQ(order(), (Ids{sooner, later}));
  const std::string ann = Id(ann_);
  // The helper's default span begins on 1 November, ahead of the other task's 10 November. Ann
  // must be sent again, or she would leave the task.
  EXPECT_EQ(ModifyTaskWith(later, {{ann.c_str(), "1"}}), 0) << "now from 2024-11-01";
  EXPECT_EQ(order(), (Ids{later, sooner}));
}

TEST_F(TreeTest, StartAndFinish) {
  const int32_t theme = NewThemeIn(pid_, top_);
  const int32_t task = NewTaskIn(pid_, theme, {ann_});
  const std::string ann = std::to_string(ann_);
  const struct {
    const char* what;
    CDate start, finish;
    int error;
  } cases[] = {
      {"a finish without a start", NoDate(), Day(2024, 11, 5), kErrorProjectFinishWithoutStart},
      {"a start after today", Day(2024, 11, 8), NoDate(), kErrorBadDate},
      {"a finish after today", Day(2024, 11, 1), Day(2024, 11, 8), kErrorBadDate},
      {"a start after the finish", Day(2024, 11, 6), Day(2024, 11, 5), kErrorBadDate},
      {"an invalid start", Day(2024, 13, 1), NoDate(), kErrorBadDate},
      {"started", Day(2024, 11, 1), NoDate(), 0},
  };
  // All cases use one task. The refused ones store nothing, and the last one leaves it started for
  // the steps below.
  for (const auto& c : cases) {
    EXPECT_EQ(ModifyTaskWith(task, {{ann.c_str(), "1"}}, c.start, c.finish), c.error) << c.what;
  }
  EXPECT_EQ(Task(task)->GetProperty("Start").Compare(Date(2024, 11, 1)), 0);

  // Finishing notifies the theme's leader (Mia; Cai finishes) and Ann,
  // every time: a second finish moves the task to the head again, with
  // the newer time.
  const int32_t second = NewTaskIn(pid_, theme, {ann_});
  // Never started, to be refused when it is finished later on.
  const int32_t idle = NewTaskIn(pid_, theme, {});
  Begin(kNow + 100, cai_);
  // A start must exist before the task can be finished below.
  SetTaskStart(pid_, second, Day(2024, 11, 2));
  FinishTask(pid_, task);
  // The second task was made later and so stood first; finishing the first one brings it back to
  // the head.
  EXPECT_EQ(Notified(Record(pid_), ann_, "TaskNotified"), (Ids{task, second}));
  EXPECT_EQ(Notified(Record(pid_), mia_, "TaskNotified"), Ids{task}) << "the theme's leader";
  Begin(kNow + 200, cai_);
  FinishTask(pid_, second);
  EXPECT_EQ(Notified(Record(pid_), ann_, "TaskNotified"), (Ids{second, task}));
  Begin(kNow + 300, cai_);
  FinishTask(pid_, task);
  EXPECT_EQ(Notified(Record(pid_), ann_, "TaskNotified"), (Ids{task, second}));
  // The time belongs to the latest finish, not to the first one at 100.
  EXPECT_EQ(Tnts(ann_, task).AsTimeStamp(), kNow + 300);
  EXPECT_EQ(ErrorOf([&] { FinishTask(pid_, idle); }), kErrorProjectOutsideDates)
      << "never started";

  // Clearing both reopens the task and takes its finish back from the
  // leader and the members.
  Begin(kNow + 400, cai_);
  // No start or finish is passed, which clears both.
  EXPECT_EQ(ModifyTaskWith(task, {{ann.c_str(), "1"}}), 0);
  EXPECT_TRUE(Task(task)->GetProperty("Finish").IsEmpty());
  EXPECT_EQ(Notified(Record(pid_), ann_, "TaskNotified"), Ids{second});
  // The leader keeps the notification of the other finished task; only the reopened one is
  // withdrawn.
  EXPECT_EQ(Notified(Record(pid_), mia_, "TaskNotified"), Ids{second});

  SetTaskLate(pid_, task, true);
  // "Status" is read back as text, although only "Late" was set.
  EXPECT_STREQ(CValue(Task(task)->GetProperty("Status")).AsText(), "Late");
  SetTaskLate(pid_, task, false);
  EXPECT_TRUE(Task(task)->GetProperty("Late").IsEmpty());
  EXPECT_EQ(ErrorOf([&] { SetTaskStart(pid_, task, Day(2024, 11, 8)); }), kErrorBadDate);
  EXPECT_EQ(ErrorOf([&] { SetTaskLate(pid_, 99999, true); }), kErrorObjectNotFound);
}

TEST_F(TreeTest, DeletingTasksAndThemes) {
  // Two levels of themes with a task in the inner one, so that deleting the outer theme has to
  // reach below its direct children.
  const int32_t theme = NewThemeIn(pid_, top_);
  const int32_t inner = NewThemeIn(pid_, theme);
  const int32_t in_inner = NewTaskIn(pid_, inner, {ann_});
  const int32_t at_top = NewTaskIn(pid_, top_, {cai_});
  EXPECT_EQ(NotifyList(ann_), Ids{pid_});

  As(mia_);
  // Unknown ids return quietly; the checks that follow would fail if they had thrown.
  DeleteTask(pid_, 99999);
  DeleteTheme(pid_, 99999);
  DeleteTheme(pid_, theme);
  EXPECT_EQ(Theme(inner), nullptr);
  EXPECT_EQ(Task(in_inner), nullptr);
  EXPECT_TRUE(Notified(Record(pid_), ann_, "TaskNotified").empty());
  // Ann's only pending item was in the deleted branch, so the project must leave her list too.
  EXPECT_TRUE(NotifyList(ann_).empty()) << "nothing else pending for Ann";
  DeleteTask(pid_, at_top);
  EXPECT_TRUE(NotifyList(cai_).empty());
  EXPECT_TRUE(MemberIds(Record(pid_)->GetObject("TaskSet")).empty());
  // A missing project is an error even in a delete, unlike a missing task.
  EXPECT_EQ(ErrorOf([&] { DeleteTask(99999, at_top); }), kErrorObjectNotFound);
}

}  // namespace
