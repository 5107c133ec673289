/*
 * Exercises the project operations against a test office with the users Ann, Cai and Mia. The
 * tests build projects through the fixture's helpers, switch the acting user with As, and then
 * look at both stores: the office list with its membership relation, and the project record with
 * its notifications. Refused calls are checked for their error code and for leaving the data as it
 * was. Some tests also follow how finishing, membership, privacy or a lost leader changes what a
 * user may do.
 */
#include "modules/projects/project_lifecycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/projects/project_access.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_ops_test_support.h"
#include "modules/projects/projects_errors.h"
#include "store/base/error_of.h"
#include "store/base/store_errors.h"

namespace {

using Ids = std::vector<int32_t>;

// Adds lookups for each side of a project separately, so a test can tell a missing entry from a
// missing record and compare the two ends of the membership.
class LifecycleTest : public ProjectOpsTest {
 protected:
  int32_t ListCount() { return GetObjectCollection(GetOfficeProjectList())->GetCount(); }
  // The projects the user's "Projects" relation holds.
  Ids ProjectsOf(int32_t user_id) {
    CScriptObject* user = GetObjectCollection(root_->GetObject("Users"))->Get(user_id);
    return RelationIds(user, "Projects", 3);
  }
  Ids MembersOf(int32_t pid) {
    CScriptObject* entry = GetObjectCollection(GetOfficeProjectList())->Get(pid);
    return RelationIds(entry, "Users", 3);
  }
  bool HasRecord(int32_t pid) {
    return FindInMap(GetProjectModuleRoot()->GetObject("Projects"), pid) != nullptr;
  }
};

// The first row shows that a span of a single day is valid. The others each break one input:
// reversed dates, no start date, 30 February, an unknown leader, a blank leader and a blank name.
TEST_F(LifecycleTest, CreateChecksItsInputBeforeAnythingIsMade) {
  const struct {
    const char* name;
    const char* leader;
    CDate set_date, end_date;
    int error;  // 0: made
  } cases[] = {
      {"Apollo", "L", Day(2024, 1, 1), Day(2024, 1, 1), 0},
      {"Apollo", "L", Day(2024, 1, 2), Day(2024, 1, 1), kErrorBadDate},
      {"Apollo", "L", NoDate(), Day(2024, 1, 1), kErrorBadDate},
      {"Apollo", "L", Day(2024, 2, 30), Day(2024, 3, 1), kErrorBadDate},
      {"Apollo", "99999", Day(2024, 1, 1), Day(2024, 1, 2), kErrorObjectNotFound},
      {"Apollo", "", Day(2024, 1, 1), Day(2024, 1, 2), kErrorBlankText},
      {"", "L", Day(2024, 1, 1), Day(2024, 1, 2), kErrorBlankText},
  };
  for (const auto& c : cases) {
    ClearParams();
    // "L" stands for Ann's id, which is known only once the fixture has run and so cannot be in
    // the table.
    const std::string leader = std::string(c.leader) == "L" ? std::to_string(ann_) : c.leader;
    Params({{"Name", c.name}, {"UID", leader}});
    Members({ann_});
    const int32_t before = ListCount();
    int32_t pid = 0;
    const int error = ErrorOf([&] {
      pid = CreateProject(GetRequestParameters(), c.set_date, c.end_date);
    });
    EXPECT_EQ(error, c.error) << c.name << " " << leader;
    if (c.error == 0) {
      EXPECT_EQ(ListCount(), before + 1);
      EXPECT_STREQ(CValue(Record(pid)->GetProperty("Leader")).AsText(), "Ann");
      EXPECT_EQ(Record(pid)->GetProperty("SetDate").Compare(Date(2024, 1, 1)), 0);
      // The record's "UID" is not the parameter of that name: the parameter named Ann as leader,
      // while the record is expected to hold Mia.
      EXPECT_EQ(Record(pid)->GetProperty("UID").AsInt(), mia_);
    } else {
      // Neither database holds anything of it, not even in memory.
      EXPECT_EQ(ListCount(), before) << c.name << " " << leader;
      // The one project is that of the first row, the only row that succeeds; a refused row must
      // not add Ann to another.
      EXPECT_EQ(ProjectsOf(ann_).size(), 1u) << c.name << " " << leader;
    }
  }
}

// Shows which parameter names make members: of those given, only Ann's id may lead to one. The
// padded name also has to arrive trimmed.
TEST_F(LifecycleTest, MemberParameters) {
  // "0", an id of nobody, digits followed by letters, a repeated id.
  const std::string ann = Id(ann_);
  const std::string ann_x = ann + "x";
  ClearParams();
  Params({{"Name", " Apollo "}, {"UID", std::to_string(mia_)}, {"0", "1"}, {"99999", "1"},
          {ann_x.c_str(), ""}, {ann.c_str(), "1"}});
  const int32_t pid = CreateProject(GetRequestParameters(), Day(2024, 1, 1), Day(2024, 2, 1));
  // Ann is named twice, once with a trailing letter, and must still appear only once, on both
  // sides of the relation.
  EXPECT_EQ(MembersOf(pid), Ids{ann_});
  EXPECT_EQ(ProjectsOf(ann_), Ids{pid});
  EXPECT_TRUE(ProjectsOf(mia_).empty()) << "the leader is a member only when named";
  EXPECT_STREQ(CValue(GetObjectCollection(GetOfficeProjectList())->Get(pid)->GetProperty("Name"))
                   .AsText(),
               "Apollo");
}

// Covers the three outcomes for members and dates: leaving, leaving and rejoining in one call, and
// a refusal that keeps the old dates.
TEST_F(LifecycleTest, ModifyDropsAndRejoinsMembers) {
  const int32_t pid = NewProjectOf(mia_, {ann_, cai_});
  // Gives both members a notified task, so that there is something to lose when they leave.
  const int32_t task = NewTaskIn(pid, RecordId(pid), {ann_, cai_});
  EXPECT_EQ(Notified(Record(pid), ann_, "TaskNotified"), Ids{task});
  EXPECT_EQ(Notified(Record(pid), cai_, "TaskNotified"), Ids{task});

  As(mia_);
  // Ann's parameter is there but empty: she leaves (her notifications go)
  // and joins again at once; Cai has none and leaves.
  const std::string ann = Id(ann_);
  Params({{"Name", "Apollo 2"}, {"UID", Id(mia_)}, {ann.c_str(), ""}});
  ModifyProject(pid, GetRequestParameters(), Day(2024, 11, 1), Day(2024, 12, 31));
  EXPECT_EQ(MembersOf(pid), Ids{ann_});
  // Rejoining does not bring notifications back, and with none left the project is gone from her
  // Notify list too.
  EXPECT_TRUE(Notified(Record(pid), ann_, "TaskNotified").empty());
  EXPECT_TRUE(NotifyList(ann_).empty());
  EXPECT_TRUE(ProjectsOf(cai_).empty());

  // New dates that no longer cover the task: refused, nothing changes.
  As(mia_);
  // Ann's parameter now has a value and the name and leader are valid, leaving the dates as the
  // only reason to refuse.
  Params({{"Name", "Apollo 3"}, {"UID", Id(mia_)}, {ann.c_str(), "1"}});
  EXPECT_EQ(ErrorOf([&] {
              ModifyProject(pid, GetRequestParameters(), Day(2024, 11, 2), Day(2024, 12, 31));
            }),
            kErrorProjectOutsideDates);
  // The start is still 1 November from the accepted call, so the refused one wrote no date.
  EXPECT_EQ(Record(pid)->GetProperty("SetDate").Compare(Date(2024, 11, 1)), 0);
  EXPECT_EQ(ErrorOf([&] {
              // These dates were accepted above, so the error comes from the unknown PID.
              ModifyProject(99999, GetRequestParameters(), Day(2024, 11, 1), Day(2024, 12, 31));
            }),
            kErrorObjectNotFound);
}

// Follows one project from open to finished and back, watching Cai's Notify list and the rights of
// the users along the way.
TEST_F(LifecycleTest, FinishResumeAndAccess) {
  const int32_t pid = NewProjectOf(ann_, {cai_});
  NewTaskIn(pid, RecordId(pid), {cai_});
  EXPECT_EQ(NotifyList(cai_), Ids{pid});
  EXPECT_TRUE(CanModifyProject(pid)) << "the creator";

  As(mia_);
  SetProjectFinish(pid, Day(2024, 11, 5));
  As(mia_);
  FinishProject(pid);
  // FinishProject writes today's date, 7 November for the fixture, over the 5th set just before.
  EXPECT_EQ(Record(pid)->GetProperty("Finish").Compare(Date(2024, 11, 7)), 0)
      << "finishing twice keeps the later day";
  EXPECT_TRUE(NotifyList(cai_).empty());
  EXPECT_FALSE(CanModifyProject(pid)) << "a finished project refuses its creator";
  // Finishing blocks modifying but not managing, so Mia can still resume the project.
  EXPECT_TRUE(CanManageProject(pid));

  As(cai_);
  // Cai is a member, yet the finished project refuses him; the same question is answered with yes
  // after the resume.
  EXPECT_FALSE(CanModifyProject(pid));
  EXPECT_FALSE(CanManageProject(pid));
  As(mia_);
  ResumeProject(pid);
  EXPECT_TRUE(Record(pid)->GetProperty("Finish").IsEmpty());
  EXPECT_EQ(NotifyList(cai_), Ids{pid}) << "Cai still has a notified task";
  // Ann leads the project but has no notified task or document, so resuming does not put it on her
  // list.
  EXPECT_TRUE(NotifyList(ann_).empty());
  As(cai_);
  EXPECT_TRUE(CanModifyProject(pid)) << "a member";
  // With no user logged in, reading, modifying and managing are all refused, even though the
  // project is open again.
  As(0);
  EXPECT_FALSE(CanReadProject(pid));
  EXPECT_FALSE(CanModifyProject(pid));
  EXPECT_FALSE(CanManageProject(pid));
}

// Cai is neither leader nor member and gains the right to manage only when Ann's user is removed
// from the office.
TEST_F(LifecycleTest, ManagingAfterTheLeaderIsDeleted) {
  const int32_t pid = NewProjectOf(ann_, {});
  As(cai_);
  EXPECT_FALSE(CanManageProject(pid));
  GetObjectCollection(root_->GetObject("Users"))->Remove(ann_);
  EXPECT_TRUE(CanManageProject(pid)) << "a project without its leader";
}

// With an empty "Access" even the private project is open to Cai. With "1" it is left to its
// member Ann and its leader Mia, while the project not marked private stays readable for him.
TEST_F(LifecycleTest, ReadingWithAndWithoutAccess) {
  ClearParams();
  Params({{"Name", "Secret"}, {"UID", std::to_string(mia_)}, {"Private", "1"}});
  Members({ann_});
  const int32_t secret = CreateProject(GetRequestParameters(), Day(2024, 1, 1), Day(2024, 2, 1));
  const int32_t open = NewProjectOf(mia_, {});
  const struct {
    const char* access;
    int32_t user;
    int32_t pid;
    bool reads;
  } cases[] = {
      {"", cai_, secret, true},  {"1", cai_, secret, false}, {"1", ann_, secret, true},
      {"1", mia_, secret, true}, {"1", cai_, open, true},
  };
  for (const auto& c : cases) {
    As(c.user);
    GetProjectModuleRoot()->SetProperty("Access", Text(c.access));
    EXPECT_EQ(IsProjectAccessRestricted(), c.access[0] != '\0');
    EXPECT_EQ(CanReadProject(c.pid), c.reads) << c.access << " " << c.user << " " << c.pid;
  }
}

TEST_F(LifecycleTest, DeleteTakesEverythingAndTouchStamps) {
  const int32_t pid = NewProjectOf(mia_, {ann_});
  const int32_t theme = NewThemeIn(pid, RecordId(pid));
  NewTaskIn(pid, theme, {ann_});
  // A second project with the same member serves as a control: deleting the first must leave its
  // record, membership and notification alone.
  const int32_t other = NewProjectOf(mia_, {ann_}, "Other");
  NewTaskIn(other, RecordId(other), {ann_});
  // The project made later is expected first in the list.
  EXPECT_EQ(NotifyList(ann_), (Ids{other, pid}));

  As(ann_);
  TouchProject(pid);
  // "LastMID" names the user who touched the project, here Ann and not its leader Mia.
  EXPECT_EQ(Record(pid)->GetProperty("LastMID").AsInt(), ann_);
  As(mia_);
  DeleteProject(pid);
  EXPECT_FALSE(HasRecord(pid));
  EXPECT_EQ(GetObjectCollection(GetOfficeProjectList())->Get(pid), nullptr);
  EXPECT_EQ(ProjectsOf(ann_), Ids{other});
  EXPECT_EQ(NotifyList(ann_), Ids{other});
  As(mia_);
  // Deleting the same project again, or one that never existed, is a quiet no-op.
  DeleteProject(pid);
  DeleteProject(99999);
  EXPECT_TRUE(HasRecord(other));
}

TEST_F(LifecycleTest, OfficeChangesNeedAWritingRequest) {
  const int32_t pid = NewProjectOf(mia_, {});
  // Starts a request that does not ask to write the office, unlike the one in which the project
  // was made.
  NewRequest(kNow + 100);
  LogIn(mia_);
  Params({{"Name", "Apollo"}, {"UID", std::to_string(mia_)}});
  EXPECT_EQ(ErrorOf([&] {
              CreateProject(GetRequestParameters(), Day(2024, 1, 1), Day(2024, 2, 1));
            }),
            kErrorCommitFailed);
  EXPECT_EQ(ErrorOf([&] { DeleteProject(pid); }), kErrorCommitFailed);
  // An unknown PID is answered before the writable check, so no error arises here.
  EXPECT_EQ(ErrorOf([&] { DeleteProject(99999); }), 0) << "nothing to change";
  EXPECT_TRUE(HasRecord(pid));
}

}  // namespace
