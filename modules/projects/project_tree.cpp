/*
 * Edits the tree of themes and tasks below a project record and keeps members' notifications in
 * step with it. The create, modify and delete functions load the record by project id, resolve
 * nodes through its two sets, run their checks, then write properties and relations and stamp the
 * record as modified. A node lives in two places: its set, which finds it by id, and its parent's
 * relation, which gives it a place in the tree. The anonymous helpers split the work into checks
 * that throw and writers that expect checked input, so a new step belongs on the right side of
 * that line.
 */
#include "modules/projects/project_tree.h"

#include <vector>

#include "framework/office/record_stamps.h"
#include "modules/projects/project_folders.h"
#include "modules/projects/project_helpers.h"
#include "modules/projects/project_input.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "modules/workflow/workflow_store.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Parent walks stop here: a damaged, cyclic "Parent" chain must end.
constexpr int kMaxDepth = 1000;

// A record whose set yields no collection is treated like one with an empty set: the answer is
// null.
CScriptObject* FindInSet(CScriptObject* record, const char* set_name, int32_t id) {
  CObjectCollection* set = GetObjectCollection(record->GetObject(set_name));
  return set ? set->Get(id) : nullptr;
}

// For operations that need the node. The deletes use FindInSet instead, because there an unknown
// id is simply nothing to do.
CScriptObject* RequireInSet(CScriptObject* record, const char* set_name, int32_t id) {
  CScriptObject* member = FindInSet(record, set_name, id);
  if (!member) throw kErrorObjectNotFound;
  return member;
}

// A new member of the record's set, made in the set's database.
CScriptObject* NewInSet(CScriptObject* record, const char* set_name, const char* set_class,
                        const char* class_name) {
  CScriptObject* set = GetChildObject(record, set_name, kInterfaceObjectCollection, set_class);
  CScriptObject* node = CreateObjectIn(class_name, set);
  // The node is in its set but not yet in the tree when this returns; the caller must still link
  // it with AddChild.
  if (!GetObjectCollection(set)->Add(node)) throw kErrorObjectNotCreated;
  return node;
}

// Adding to the parent's relation also gives the child its "Parent", so callers never set that
// side themselves.
void AddChild(CScriptObject* parent, const char* relation, CScriptObject* child) {
  CObjectCollection* children =
      GetObjectCollection(GetRelationObject(parent, relation, 2, "Parent", "Relation"));
  if (!children->Add(child)) throw kErrorObjectNotCreated;
}

// Where "Pos" puts a node on a modify: null when it stays with its parent,
// else the new parent (501 when "Pos" names none).
CScriptObject* NewParentFor(CScriptObject* record, CScriptObject* node, int32_t pos,
                            bool tasks_too) {
  CScriptObject* parent = GetProjectParent(node);
  // Comparing ids first lets an unchanged "Pos" skip the move, which would put the node last among
  // its siblings. A node without a parent also answers null, and its "Pos" is not looked up.
  if (!parent || parent->GetId() == pos) return nullptr;
  return FindProjectNode(record, pos, tasks_too);
}

// The old link must go first: removing "Parent" after the add would take away the new parent as
// well.
void MoveNode(CScriptObject* node, CScriptObject* new_parent, const char* relation) {
  AsGenericObject(node)->RemoveRelation("Parent");
  AddChild(new_parent, relation, node);
}

// The parent a node's dates must lie within: the new one when it moves.
CScriptObject* DatesParent(CScriptObject* record, CScriptObject* node, CScriptObject* moved_to) {
  if (moved_to) return moved_to;
  CScriptObject* parent = GetProjectParent(node);
  // A node without a parent is measured against the project's own dates.
  return parent ? parent : record;
}

// The theme itself or one of its descendants: the tree walks would never
// end below it.
bool IsWithinBranch(CScriptObject* theme, CScriptObject* node) {
  // Walks upwards from the node, starting with the node itself, so a theme counts as lying in its
  // own branch. If inner lies in outer, asking about inner steps once to outer and answers true.
  for (int depth = 0; node && depth < kMaxDepth; ++depth) {
    if (node->GetId() == theme->GetId()) return true;
    node = GetProjectParent(node);
  }
  // A null node means the walk passed the top without meeting the theme. A node still left means
  // the depth limit was reached, and the answer is then true, so that the move is refused.
  return node != nullptr;
}

// Both properties are overwritten on each call, so a modify has to send the memo again to keep it.
// Only the name is trimmed.
void SetNameAndMemo(CScriptObject* node, const CNameValueList& parameters) {
  node->SetProperty("Name", TrimmedName(parameters.GetValue("Name")));
  node->SetProperty("Memo", CValue(parameters.GetValue("Memo")));
}

void SetDates(CScriptObject* node, const CDate& set_date, const CDate& end_date) {
  node->SetProperty("SetDate", DateValue(set_date));
  node->SetProperty("EndDate", DateValue(end_date));
}

void RequireName(const CNameValueList& parameters) {
  if (parameters.GetValue("Name").IsEmpty()) throw kErrorBlankText;
}

// Call CheckSpan first: this compares the dates with the parent's and is not where their order is
// checked.
void RequireWithin(CScriptObject* parent, const CDate& set_date, const CDate& end_date) {
  if (!IsWithinDates(parent, set_date, end_date)) throw kErrorProjectOutsideDates;
}

// A theme's leader: 10204 when "LID" is empty, 501 when it is no office
// user.
CScriptObject* RequireThemeLeader(const CNameValueList& parameters) {
  const CValue& leader = parameters.GetValue("LID");
  if (leader.IsEmpty()) throw kErrorBlankText;
  CScriptObject* user = FindOfficeUser(leader.AsLong());
  if (!user) throw kErrorObjectNotFound;
  return user;
}

// The theme holds the leader's id and a copy of the name as it is now; a user renamed later shows
// here only after the theme is saved again.
void SetLeader(CScriptObject* theme, const CNameValueList& parameters, CScriptObject* leader) {
  theme->SetProperty("LID", CValue(parameters.GetValue("LID")));
  const CValue name(leader->GetProperty("Name"));
  theme->SetProperty("Leader", name);
}

// Strictly later, so today itself passes; StartTask and FinishTask depend on that.
bool IsAfterToday(const CDate& date) { return date.Compare(ProjectToday()) > 0; }

// The member's relation "Tasks", made in date order when missing.
CObjectCollection* MemberTasks(CScriptObject* member) {
  return GetObjectCollection(
      GetRelationObject(member, "Tasks", 3, "Members", "ProjectTaskRelation"));
}

// The member's relation places the task by its dates when it is added, so the task's dates must be
// set before this call.
void AddTaskToMember(CObjectCollection* tasks, CScriptObject* task) {
  if (!tasks->Add(task)) throw kErrorObjectNotCreated;
}

// The task at the head of the member's "TaskNotified", notified now,
// unless it is there already.
void NotifyJoiningMember(CScriptObject* record, CScriptObject* member, CScriptObject* task,
                         int32_t user_id) {
  CValueCollection* notified = GetValueCollection(
      GetChildObject(member, "TaskNotified", kInterfaceValueCollection, "Items"));
  const CValue id(task->GetId());
  // A task already listed keeps both its position and its earlier time.
  if (notified->Contains(id)) return;
  notified->InsertAt(0, id);
  // "TNTS" holds the time under the task's id, parallel to the ids in "TaskNotified"; whatever
  // removes an id from one must remove it from the other.
  AsRecord(GetChildObject(member, "TNTS", kInterfaceRecord, "Record"))
      ->SetField(task->GetId(), RequestTimeValue());
  // The notify list goes by the "PID" property, which is a different number from the record's
  // object id.
  AddProjectToNotifyList(CValue(record->GetProperty("PID")).AsInt(), user_id);
}

// Start and finish of a task as a modify gives them: both null, a start
// alone, or both.
struct TaskProgress {
  // Values left empty mean that the task's property is to be cleared. A finish is filled in only
  // together with a start.
  CValue start;
  CValue finish;
};

// Validity is tested before the pairing, so an invalid finish without a start is reported as a bad
// date, while a valid one without a start gets the error for a missing start.
TaskProgress CheckProgress(const CDate& start, const CDate& finish) {
  const bool has_start = start.year != CDate::kNullYear;
  const bool has_finish = finish.year != CDate::kNullYear;
  if ((has_start && !IsCountingDate(start)) || (has_finish && !IsCountingDate(finish))) {
    throw kErrorBadDate;
  }
  TaskProgress progress;
  if (!has_start) {
    if (has_finish) throw kErrorProjectFinishWithoutStart;
    return progress;
  }
  if (IsAfterToday(start)) throw kErrorBadDate;
  progress.start = DateValue(start);
  if (!has_finish) return progress;
  // Equal dates pass, so a task may start and finish on one day; a start on 6 November with a
  // finish on 5 November is refused.
  if (IsAfterToday(finish) || start.Compare(finish) > 0) throw kErrorBadDate;
  progress.finish = DateValue(finish);
  return progress;
}

void StampTaskChange(CScriptObject* record, CScriptObject* task) {
  StampModification(task);
  StampLastModified(record, RequestTimeValue());
}

}  // namespace

// Each caller here passes false for `tasks_too`, directly or through NewParentFor, so a task's id
// given as "Pos" ends in the error and tasks stay leaves of the tree.
CScriptObject* FindProjectNode(CScriptObject* record, int32_t pos, bool tasks_too) {
  if (pos == record->GetId()) return record;
  if (CScriptObject* theme = FindInSet(record, "ThemeSet", pos)) return theme;
  if (tasks_too) {
    if (CScriptObject* task = FindInSet(record, "TaskSet", pos)) return task;
  }
  throw kErrorObjectNotFound;
}

// --- themes ------------------------------------------------------------------------

int32_t CreateTheme(int32_t pid, const CNameValueList& parameters, const CDate& set_date,
                    const CDate& end_date) {
  RequireName(parameters);
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* parent = FindProjectNode(record, parameters.GetValue("Pos").AsLong(), false);
  CheckSpan(set_date, end_date);
  RequireWithin(parent, set_date, end_date);
  CScriptObject* leader = RequireThemeLeader(parameters);

  // The first write. The leader was looked up above so that an unknown one cannot leave a
  // half-filled theme behind.
  CScriptObject* theme = NewInSet(record, "ThemeSet", "ProjectThemeSet", "ProjectTheme");
  AddChild(parent, "Themes", theme);
  SetNameAndMemo(theme, parameters);
  SetDates(theme, set_date, end_date);
  SetLeader(theme, parameters, leader);
  StampCreation(theme);
  StampLastModified(record, RequestTimeValue());
  // A theme at the top level has the record as its parent, and then no folder is opened.
  if (parent != record) OpenFolder(pid, parent->GetId());
  return theme->GetId();
}

void ModifyTheme(int32_t pid, int32_t theme_id, const CNameValueList& parameters,
                 const CDate& set_date, const CDate& end_date) {
  RequireName(parameters);
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* theme = RequireInSet(record, "ThemeSet", theme_id);
  CheckEditStamp(theme);
  CScriptObject* moved_to =
      NewParentFor(record, theme, parameters.GetValue("Pos").AsLong(), false);
  // Below itself the theme would leave the tree and make it a cycle.
  if (moved_to && IsWithinBranch(theme, moved_to)) throw kErrorObjectNotFound;
  CheckSpan(set_date, end_date);
  RequireWithin(DatesParent(record, theme, moved_to), set_date, end_date);
  // The children were checked against the old span only. With a task ending on 20 December,
  // shortening its theme to 19 December is refused here.
  if (!AreChildrenWithinSpan(theme, DateValue(set_date), DateValue(end_date))) {
    throw kErrorProjectOutsideDates;
  }
  CScriptObject* leader = RequireThemeLeader(parameters);

  // Waits until the leader too has been checked, so a refused modify leaves the theme where it
  // was.
  if (moved_to) MoveNode(theme, moved_to, "Themes");
  SetNameAndMemo(theme, parameters);
  SetDates(theme, set_date, end_date);
  SetLeader(theme, parameters, leader);
  StampModification(theme);
  StampLastModified(record, RequestTimeValue());
}

// An unknown theme is ignored, but an unknown project still throws.
void DeleteTheme(int32_t pid, int32_t theme_id) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* theme = FindInSet(record, "ThemeSet", theme_id);
  if (!theme) return;
  DeleteProjectBranch(record, theme);
  // The tasks below took their notifications with them: a user whose only
  // pending item was there no longer has the project pending.
  UpdateProjectNotifyListForAll(pid);
  // Comes after DeleteProjectBranch because that call works on the theme pointer; the removal
  // itself needs only the id.
  GetObjectCollection(record->GetObject("ThemeSet"))->Remove(theme_id);
  StampLastModified(record, RequestTimeValue());
}

// --- tasks -------------------------------------------------------------------------

int32_t CreateTask(int32_t pid, const CNameValueList& parameters, const CDate& set_date,
                   const CDate& end_date) {
  RequireName(parameters);
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* parent = FindProjectNode(record, parameters.GetValue("Pos").AsLong(), false);
  CheckSpan(set_date, end_date);
  RequireWithin(parent, set_date, end_date);

  GetChildObject(record, "ThemeSet", kInterfaceObjectCollection, "ProjectThemeSet");
  CScriptObject* task = NewInSet(record, "TaskSet", "ProjectTaskSet", "ProjectTask");
  AddChild(parent, "Tasks", task);
  SetNameAndMemo(task, parameters);
  SetDates(task, set_date, end_date);
  // Made from the task's side before any member is linked, so a task without members has the
  // relation too.
  GetRelationObject(task, "Members", 3, "Tasks", "Relation");
  for (int32_t user_id : MemberParameterIds(parameters)) {
    // Ids that name no office user are skipped without an error.
    if (!FindOfficeUser(user_id)) continue;
    // Linking on the member's side fills the task's "Members" as well, since the relation is
    // two-way. The dates were set above, as the ordering needs them.
    AddTaskToMember(MemberTasks(GetProjectMember(record, user_id)), task);
    NotifyTaskMember(record, task, user_id);
  }
  SetTaskItemValues(record, task, parameters);
  StampCreation(task);
  StampLastModified(record, RequestTimeValue());
  OpenFolder(pid, parent->GetId());
  return task->GetId();
}

void ModifyTask(int32_t pid, int32_t task_id, const CNameValueList& parameters,
                const CDate& set_date, const CDate& end_date, const CDate& start,
                const CDate& finish) {
  RequireName(parameters);
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* task = RequireInSet(record, "TaskSet", task_id);
  CheckEditStamp(task);
  CScriptObject* moved_to = NewParentFor(record, task, parameters.GetValue("Pos").AsLong(), false);
  CheckSpan(set_date, end_date);
  RequireWithin(DatesParent(record, task, moved_to), set_date, end_date);
  const TaskProgress progress = CheckProgress(start, finish);

  if (moved_to) MoveNode(task, moved_to, "Tasks");
  SetNameAndMemo(task, parameters);
  const CValue new_set = DateValue(set_date);
  const CValue new_end = DateValue(end_date);
  // Compared before SetDates overwrites the old values; afterwards the two would be equal and the
  // members' tasks would never be put in their new order.
  const bool dates_changed = task->GetProperty("SetDate").Compare(new_set) != 0 ||
                             task->GetProperty("EndDate").Compare(new_end) != 0;
  SetDates(task, set_date, end_date);

  // A finish set or cleared reaches the members as they were before this
  // change.
  const bool was_finished = !CValue(task->GetProperty("Finish")).IsEmpty();
  const bool finished = !progress.finish.IsEmpty();
  // Only a change of state counts here: sending an unchanged finish again notifies nobody, whereas
  // SetTaskFinish notifies on each call.
  if (!was_finished && finished) NotifyTaskMembers(record, task);
  if (was_finished && !finished) UnnotifyTaskMembers(record, task);
  // Both are replaced, so a modify without a start and finish reopens the task.
  task->SetProperty("Start", progress.start);
  task->SetProperty("Finish", progress.finish);

  CObjectCollection* members =
      GetObjectCollection(GetRelationObject(task, "Members", 3, "Tasks", "Relation"));
  // Collected first and removed in a second loop, so that the relation is not changed while it is
  // being walked.
  std::vector<CScriptObject*> leaving;
  for (CScriptObject* member : CollectMembers(members)) {
    if (!KeepsMember(parameters, CValue(member->GetProperty("UID")).AsInt())) {
      leaving.push_back(member);
    }
  }
  const CValue id(task_id);
  for (CScriptObject* member : leaving) {
    CValueCollection* notified = FindValueList(member, "TaskNotified");
    if (notified && notified->Contains(id)) {
      notified->RemoveValue(id);
      if (CRecord* times = FindRecord(member, "TNTS")) times->RemoveField(task_id);
      // Runs after the task's entry is gone, since the user's list depends on what is still
      // pending.
      UpdateProjectNotifyList(pid, CValue(member->GetProperty("UID")).AsInt());
    }
    members->Remove(member->GetId());
  }

  const int32_t current_user = CurrentProjectUserId();
  for (int32_t user_id : MemberParameterIds(parameters)) {
    if (!FindOfficeUser(user_id)) continue;
    CScriptObject* member = GetProjectMember(record, user_id);
    CObjectCollection* tasks = MemberTasks(member);
    // Tells a joining member from a staying one, so it must be asked before the task is added. A
    // staying member is not notified again.
    if (!tasks->Contains(task_id)) {
      AddTaskToMember(tasks, task);
      if (user_id != current_user) NotifyJoiningMember(record, member, task, user_id);
    } else if (dates_changed) {
      // Taken out and added again, so that the member's tasks keep their
      // order of dates.
      tasks->Remove(task_id);
      // With tasks from 10 and 20 November, moving the second to 1 November puts it first.
      AddTaskToMember(tasks, task);
    }
  }

  SetTaskItemValues(record, task, parameters);
  StampTaskChange(record, task);
}

void DeleteTask(int32_t pid, int32_t task_id) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* task = FindInSet(record, "TaskSet", task_id);
  if (!task) return;
  DeleteProjectBranch(record, task);
  // Must follow the deletion of the branch, which takes the task's notifications away.
  UpdateProjectNotifyListForAll(pid);
  GetObjectCollection(record->GetObject("TaskSet"))->Remove(task_id);
  StampLastModified(record, RequestTimeValue());
}

// --- progress ----------------------------------------------------------------------

void StartTask(int32_t pid, int32_t task_id) { SetTaskStart(pid, task_id, ProjectToday()); }

// Goes through SetTaskFinish, so a task that was never started is refused here too.
void FinishTask(int32_t pid, int32_t task_id) { SetTaskFinish(pid, task_id, ProjectToday()); }

void SetTaskStart(int32_t pid, int32_t task_id, const CDate& date) {
  // Returns before the project or task is looked up, so the empty date raises no error even with
  // unknown ids.
  if (date.year == CDate::kNullYear) return;
  if (!IsCountingDate(date) || IsAfterToday(date)) throw kErrorBadDate;
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* task = RequireInSet(record, "TaskSet", task_id);
  task->SetProperty("Start", DateValue(date));
  StampTaskChange(record, task);
}

void SetTaskFinish(int32_t pid, int32_t task_id, const CDate& date) {
  if (date.year == CDate::kNullYear) return;
  if (!IsCountingDate(date) || IsAfterToday(date)) throw kErrorBadDate;
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* task = RequireInSet(record, "TaskSet", task_id);
  const CValue start(task->GetProperty("Start"));
  // A missing start gives a different error here than in ModifyTask, where a finish without a
  // start has its own code.
  if (start.IsEmpty()) throw kErrorProjectOutsideDates;
  if (start.AsDate().Compare(date) > 0) throw kErrorBadDate;
  task->SetProperty("Finish", DateValue(date));
  StampModification(task);
  // Not limited to the first finish: finishing again notifies again, which moves the task to the
  // head of the lists with a newer time.
  NotifyTaskMembers(record, task);
  StampLastModified(record, RequestTimeValue());
}

void SetTaskLate(int32_t pid, int32_t task_id, bool late) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* task = RequireInSet(record, "TaskSet", task_id);
  // Clearing stores null rather than false, so "Late" reads as empty afterwards.
  task->SetProperty("Late", late ? CValue::True : CValue::Null);
  StampTaskChange(record, task);
}
