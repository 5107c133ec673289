/*
 * Creates, edits, finishes, resumes and deletes projects, keeping the office entry, the project
 * record and the users' Notify lists in step. The entry is made first because its id is the key
 * under which the record is then created. Creating and modifying run their checks, then write the
 * entry, the members, the record and the stamps in that order. Deleting works from whichever of
 * entry and record exists. Finishing and resuming change "Finish" and then take the project out of
 * the Notify lists or put it back.
 */
#include "modules/projects/project_lifecycle.h"

#include <vector>

#include "framework/files/database_entry.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/projects/project_helpers.h"
#include "modules/projects/project_input.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "modules/workflow/workflow_store.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// The project list and the memberships live in the "Office" database,
// which a request writes only when it asks to ("rw=1"): a change the
// commit would leave out is refused before anything changes.
void RequireOfficeWritable() {
  CDatabaseEntry& office = GetRoot()->GetOfficeEntry();
  // Both the requested mode and the actual one count: a database already open read-only fails even
  // if the entry says writable, while one not opened yet passes on the requested mode alone.
  const bool will_commit = office.open_mode == CDatabaseEntry::kWritable &&
                           (!office.database.IsOpen() ||
                            office.database.GetMode() > CObjectDatabase::kModeReadOnly);
  if (!will_commit) throw kErrorCommitFailed;
}

CObjectCollection* ProjectList() { return GetObjectCollection(GetOfficeProjectList()); }

// A new generic entry in the office's project list; answers it with its id.
CScriptObject* NewEntry() {
  CScriptObject* list = GetOfficeProjectList();
  CScriptObject* entry = CreateObjectIn("Object", list);
  // A zero answer from Add means the entry did not get into the list, so no caller goes on to
  // build a record for it.
  if (!GetObjectCollection(list)->Add(entry)) throw kErrorObjectNotCreated;
  return entry;
}

// The two sides of the membership: the entry's "Users" and the user's
// "Projects". Making the entry's side first gives it its own class.
void JoinProject(CScriptObject* entry, CScriptObject* user) {
  GetRelationObject(entry, "Users", 3, "Projects", "Relation");
  CObjectCollection* projects = GetObjectCollection(
      GetRelationObject(user, "Projects", 3, "Users", "ProjectRelationList"));
  // The Contains test lets a current member be joined again without a second entry, which
  // ModifyProject relies on when it joins the members who stayed.
  if (!projects->Contains(entry->GetId()) && !projects->Add(entry)) {
    throw kErrorObjectNotCreated;
  }
}

void JoinNamedMembers(CScriptObject* entry, const CNameValueList& parameters) {
  for (int32_t user_id : MemberParameterIds(parameters)) {
    // An id that belongs to no office user is skipped silently; only the leader's id is an error
    // when unknown.
    if (CScriptObject* user = FindOfficeUser(user_id)) JoinProject(entry, user);
  }
}

// The leader the parameters name: 10204 when "UID" is empty, 501 when it
// is no office user.
CScriptObject* RequireLeader(const CNameValueList& parameters) {
  const CValue& leader = parameters.GetValue("UID");
  if (leader.IsEmpty()) throw kErrorBlankText;
  CScriptObject* user = FindOfficeUser(leader.AsLong());
  if (!user) throw kErrorObjectNotFound;
  return user;
}

void SetLeaderDatesAndPrivate(CScriptObject* record, const CNameValueList& parameters,
                              CScriptObject* leader, const CDate& set_date,
                              const CDate& end_date) {
  record->SetProperty("LID", CValue(parameters.GetValue("UID")));
  // A copy, since the value a getter answers may be a shared one that later calls overwrite.
  // "Leader" thus holds the name as it is now, next to the id in "LID".
  const CValue leader_name(leader->GetProperty("Name"));
  record->SetProperty("Leader", leader_name);
  record->SetProperty("SetDate", DateValue(set_date));
  record->SetProperty("EndDate", DateValue(end_date));
  record->SetProperty("Private", CValue(parameters.GetValue("Private")));
}

// Ids are enough here: ResumeProject looks up member records and Notify lists by user id.
std::vector<int32_t> OfficeUserIds() {
  std::vector<int32_t> ids;
  COffice* root = GetRoot();
  for (CScriptObject* user :
       CollectMembers(root ? GetObjectCollection(root->GetObject("Users")) : nullptr)) {
    ids.push_back(user->GetId());
  }
  return ids;
}

}  // namespace

int32_t CreateProject(const CNameValueList& parameters, const CDate& set_date,
                      const CDate& end_date) {
  RequireOfficeWritable();
  const CValue& name = parameters.GetValue("Name");
  if (name.IsEmpty()) throw kErrorBlankText;
  CScriptObject* leader = RequireLeader(parameters);
  CheckSpan(set_date, end_date);

  // The checks of the input end here; from this line on the databases change.
  CScriptObject* entry = NewEntry();
  entry->SetProperty("Name", TrimmedName(name));
  // Made even when the parameters name no member, so the new entry has its "Users" relation in any
  // case.
  GetRelationObject(entry, "Users", 3, "Projects", "Relation");
  JoinNamedMembers(entry, parameters);
  const int32_t pid = entry->GetId();
  // The 1 has the record made under the new PID; operations on an existing project pass 0.
  CScriptObject* record = GetProjectRecord(pid, 1);
  SetLeaderDatesAndPrivate(record, parameters, leader, set_date, end_date);
  StampCreation(record);
  StampLastModified(record, RequestTimeValue());
  return pid;
}

void ModifyProject(int32_t pid, const CNameValueList& parameters, const CDate& set_date,
                   const CDate& end_date) {
  RequireOfficeWritable();
  const CValue& name = parameters.GetValue("Name");
  // "UID" is tested here as well as in RequireLeader so that a blank leader is reported before a
  // missing project; an unknown leader is reported only after the project is found.
  if (name.IsEmpty() || parameters.GetValue("UID").IsEmpty()) throw kErrorBlankText;
  CScriptObject* entry = ProjectList()->Get(pid);
  if (!entry) throw kErrorObjectNotFound;
  CScriptObject* record = GetProjectRecord(pid, 0);
  CheckEditStamp(record);
  CScriptObject* leader = RequireLeader(parameters);
  CheckSpan(set_date, end_date);
  // The last check before writing. A task starting on 1 November fits a span from that day, but a
  // new start of 2 November is refused.
  if (!AreChildrenWithinSpan(record, DateValue(set_date), DateValue(end_date))) {
    throw kErrorProjectOutsideDates;
  }

  entry->SetProperty("Name", TrimmedName(name));
  CObjectCollection* users = GetRelationCollection(entry, "Users", 3);
  // The leaving ids are gathered first and removed in a second loop, so the relation does not
  // change while its members are being judged.
  std::vector<int32_t> leaving;
  for (CScriptObject* member : CollectMembers(users)) {
    if (!KeepsMember(parameters, member->GetId())) leaving.push_back(member->GetId());
  }
  for (int32_t user_id : leaving) {
    RemoveMemberNotifications(record, user_id);
    users->Remove(user_id);
  }
  // Joining looks at the parameter's name, not its value. A member with an empty parameter was
  // therefore removed above and comes back here, but without the old notifications.
  JoinNamedMembers(entry, parameters);
  SetLeaderDatesAndPrivate(record, parameters, leader, set_date, end_date);
  StampModification(record);
  StampLastModified(record, RequestTimeValue());
}

void DeleteProject(int32_t pid) {
  CScriptObject* projects = GetProjectModuleRoot()->GetObject("Projects");
  CScriptObject* record = FindInMap(projects, pid);
  // Read with null checks, so an office without a project list simply counts as not listing the
  // project.
  CObjectCollection* list = GetObjectCollection(GetRoot()->GetObject("Projects"));
  const bool listed = list && list->Contains(pid);
  // This exit comes before the writable check, so deleting an unknown PID succeeds quietly even in
  // a request that may not write the office.
  if (!record && !listed) return;
  RequireOfficeWritable();
  // The list owns its entries: the entry goes, and with it both sides of
  // its membership relation.
  if (listed) list->Remove(pid);
  if (!record) return;
  DeleteProjectBranch(record, record);
  // The logo's id is read from the record, so its file must be queued for removal while the record
  // is still there.
  if (CScriptObject* logo = record->GetObject("Logo")) {
    GetRoot()->GetFileQueue().QueueRemove("Project", nullptr, logo->GetId(), 0);
  }
  RemoveProjectFromAllNotifyLists(pid);
  // The key goes last because the steps above still work on the record.
  static_cast<CMapIndex*>(projects->GetInterface(kInterfaceMapIndex))->RemoveKey(CValue(pid));
}

void FinishProject(int32_t pid) { SetProjectFinish(pid, ProjectToday()); }

// A later call replaces the earlier date: finishing on the 5th and again on the 7th leaves the
// 7th.
void SetProjectFinish(int32_t pid, const CDate& date) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  record->SetProperty("Finish", DateValue(date));
  RemoveProjectFromAllNotifyLists(pid);
  StampLastModified(record, RequestTimeValue());
}

void ResumeProject(int32_t pid) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  record->SetProperty("Finish", CValue::Null);
  // Goes through all office users and lets the lists in their member records decide who gets the
  // project back.
  for (int32_t user_id : OfficeUserIds()) {
    CScriptObject* member = FindProjectMember(record, user_id);
    CValueCollection* tasks = FindValueList(member, "TaskNotified");
    CValueCollection* documents = FindValueList(member, "DocNotified");
    // A missing list counts as zero, so one notified task and no document list give 1, which is
    // enough to return the project to that user's list.
    const int32_t pending =
        (tasks ? tasks->GetCount() : 0) + (documents ? documents->GetCount() : 0);
    if (pending > 0) AddProjectToNotifyList(pid, user_id);
  }
  StampLastModified(record, RequestTimeValue());
}

void TouchProject(int32_t pid) { StampLastModified(GetProjectRecord(pid, 0), RequestTimeValue()); }

// Shares the entry and record steps of CreateProject but checks no parameters, joins no members
// and sets no last-modified stamp.
int32_t NewProjectEntry() {
  RequireOfficeWritable();
  const int32_t pid = NewEntry()->GetId();
  StampCreation(GetProjectRecord(pid, 1));
  return pid;
}
