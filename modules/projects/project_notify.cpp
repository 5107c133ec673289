/*
 * Keeps three things in step: the ids a member is notified of, the time of each notification, and
 * the user's own list of projects. Notify writes all three; Forget takes out an id with its time,
 * after which UpdateProjectNotifyList decides whether the project stays listed. FillUnread and
 * PurgeReadNotifications compare the notification times with the current user's personal "Read"
 * record, the first to show items and the second to drop them. StampLastModified ends in that
 * purge, so stamping a project also tidies the current user's notifications.
 */
#include "modules/projects/project_notify.h"

#include <initializer_list>
#include <vector>

#include "framework/office/office.h"
#include "modules/projects/project_store.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Where a member record keeps one kind of notification, and where the
// project keeps the items of that kind.
struct NotifiedKind {
  const char* ids;    // "Items": the notified ids, most recent first
  const char* times;  // "Record": id to the time notified
  const char* items;  // the project's set of the items
};
// Notify, Forget and FillUnread take their names from here, but RemoveMemberNotifications and
// UpdateProjectNotifyList spell them out, so a renamed entry must be changed there too.
constexpr NotifiedKind kTasks{"TaskNotified", "TNTS", "TaskSet"};
constexpr NotifiedKind kDocuments{"DocNotified", "DNTS", "DocSet"};

// "PID" is the number that GetProjectRecord and the users' project lists work with; it is not the
// record's own object id.
int32_t ProjectIdOf(CScriptObject* project) { return CValue(project->GetProperty("PID")).AsInt(); }

void Notify(CScriptObject* project, CScriptObject* item, int32_t user_id,
            const NotifiedKind& kind) {
  // Tested before GetProjectMember, so that a user who is passed over gets no member record
  // either.
  if (user_id == CurrentProjectUserId() || !FindOfficeUser(user_id)) return;
  CScriptObject* member = GetProjectMember(project, user_id);
  CValueCollection* ids =
      GetValueCollection(GetChildObject(member, kind.ids, kInterfaceValueCollection, "Items"));
  const CValue id(item->GetId());
  // Removing before inserting keeps each id once and moves it to the head: with 7, 5 in the list,
  // notifying 5 again gives 5, 7.
  ids->RemoveValue(id);
  ids->InsertAt(0, id);
  CValue now;
  now.SetTimeStamp(GetRoot()->GetRequestTime());
  // A repeated notification overwrites the time, so an item read since the earlier one counts as
  // unread again.
  AsRecord(GetChildObject(member, kind.times, kInterfaceRecord, "Record"))
      ->SetField(item->GetId(), now);
  AddProjectToNotifyList(ProjectIdOf(project), user_id);
}

// Takes the id out of the member's list and record of that kind; what is
// missing holds nothing to take out.
void Forget(CScriptObject* member, int32_t id, const NotifiedKind& kind) {
  if (CValueCollection* ids = FindValueList(member, kind.ids)) ids->RemoveValue(CValue(id));
  if (CRecord* times = FindRecord(member, kind.times)) times->RemoveField(id);
}

// The users a task change concerns: the leader of the task's parent, then
// the task's members, in order.
std::vector<int32_t> TaskUsers(CScriptObject* task) {
  // Duplicates are kept: a leader who is also a member appears twice. Notify absorbs this by
  // removing the id before inserting it, and a second Forget finds nothing left.
  std::vector<int32_t> users;
  if (CScriptObject* parent = GetProjectParent(task)) {
    users.push_back(CValue(parent->GetProperty("LID")).AsInt());
  }
  for (CScriptObject* member : CollectMembers(GetRelationCollection(task, "Members", 3))) {
    users.push_back(CValue(member->GetProperty("UID")).AsInt());
  }
  return users;
}

std::vector<int32_t> OfficeUserIds() {
  COffice* root = GetRoot();
  std::vector<int32_t> ids;
  for (CScriptObject* user :
       CollectMembers(root ? GetObjectCollection(root->GetObject("Users")) : nullptr)) {
    ids.push_back(user->GetId());
  }
  return ids;
}

void FillUnread(CScriptObject* project, CScriptObject* list, const NotifiedKind& kind) {
  CObjectCollection* unread = GetObjectCollection(list);
  if (!unread) return;
  // Emptied before the check for items, so a project without a set of this kind gives an empty
  // list and not the previous fill.
  unread->RemoveAll();
  CRecord* read = FindRecord(FindPersonalProjectState(ProjectIdOf(project)), "Read");
  CObjectCollection* items = GetObjectCollection(project->GetObject(kind.items));
  CScriptObject* member = FindProjectMember(project, CurrentProjectUserId());
  CRecord* times = FindRecord(member, kind.times);
  if (!items) return;
  for (int32_t id : CollectIntegers(FindValueList(member, kind.ids))) {
    // Without a "Read" record the time is Null, which makes the item unread.
    const CValue& read_time = read ? read->GetField(id) : CValue::Null;
    const CValue& notified = times ? times->GetField(id) : CValue::Null;
    // Equal times count as read: notified at 100, an item read at 100 or 130 is skipped, and one
    // read at 70 is listed.
    if (!read_time.IsEmpty() && read_time.Compare(notified) >= 0) continue;
    // An id can stay in the member's list after its item was deleted, so the item is looked up in
    // the project's set and left out when it is gone.
    CScriptObject* item = items->Get(id);
    if (item && item->GetInterface(kInterfaceStoredObject)) unread->Add(item);
  }
}

}  // namespace

// --- tasks and documents ---------------------------------------------------------

void NotifyTaskMember(CScriptObject* project, CScriptObject* task, int32_t user_id) {
  Notify(project, task, user_id, kTasks);
}

void NotifyTaskMembers(CScriptObject* project, CScriptObject* task) {
  for (int32_t user_id : TaskUsers(task)) NotifyTaskMember(project, task, user_id);
}

void UnnotifyTaskMember(CScriptObject* project, CScriptObject* task, int32_t user_id) {
  if (!FindOfficeUser(user_id)) return;
  if (CScriptObject* member = FindProjectMember(project, user_id)) {
    Forget(member, task->GetId(), kTasks);
  }
  // Runs even when the user has no member record: missing lists count as empty, so the project
  // then leaves the user's list.
  UpdateProjectNotifyList(ProjectIdOf(project), user_id);
}

void UnnotifyTaskMembers(CScriptObject* project, CScriptObject* task) {
  for (int32_t user_id : TaskUsers(task)) UnnotifyTaskMember(project, task, user_id);
}

int32_t NotifyDocumentMember(int32_t user_id, CScriptObject* project, CScriptObject* document) {
  // A user deleted since the document named them is passed over: making
  // their member record would fail (501) and take every later change of
  // the document with it.
  Notify(project, document, user_id, kDocuments);
  return 0;
}

int32_t NotifyDocumentMembers(CScriptObject* project, CScriptObject* document) {
  CScriptObject* list = GetChildObject(document, "Notify", kInterfaceValueCollection, "Items");
  for (int32_t user_id : CollectIntegers(GetValueCollection(list))) {
    NotifyDocumentMember(user_id, project, document);
  }
  return 0;
}

void RemoveDocumentNotifications(CScriptObject* project, CScriptObject* document) {
  for (int32_t user_id : CollectIntegers(FindValueList(document, "Notify"))) {
    if (CScriptObject* member = FindProjectMember(project, user_id)) {
      Forget(member, document->GetId(), kDocuments);
    }
  }
  // The file is stored under the document's id, and its removal is queued only for a document that
  // has a file name.
  if (!CValue(document->GetProperty("FileName")).IsEmpty()) {
    GetRoot()->GetFileQueue().QueueRemove("Project", nullptr, document->GetId(), 0);
  }
}

void RemoveMemberNotifications(CScriptObject* project, int32_t user_id) {
  GetProjectUserState(user_id);
  RemoveProjectFromNotifyList(ProjectIdOf(project), user_id);
  if (CStoreObject* member = AsGenericObject(FindProjectMember(project, user_id))) {
    // Ids and times of both kinds go as whole children, so no time is left behind without its
    // list.
    for (const char* name : {"TaskNotified", "DocNotified", "TNTS", "DNTS"}) {
      if (member->GetObject(name)) member->RemoveObject(name);
    }
  }
  // Taking the user out of the documents' own lists keeps a later NotifyDocumentMembers from
  // notifying someone who has left.
  const CValue id(user_id);
  for (CScriptObject* document :
       CollectMembers(GetObjectCollection(project->GetObject("DocSet")))) {
    if (CValueCollection* users = FindValueList(document, "Notify")) users->RemoveValue(id);
  }
}

// --- the users' lists of projects --------------------------------------------------

void AddProjectToNotifyList(int32_t pid, int32_t user_id) {
  CScriptObject* list = GetChildObject(GetProjectUserState(user_id), "Notify",
                                       kInterfaceValueCollection, "ProjectValues");
  CValueCollection* projects = GetValueCollection(list);
  const CValue value(pid);
  // A project already listed keeps its place; unlike the ids in Notify, it is not moved when it is
  // notified again.
  if (!projects->Contains(value)) projects->Add(value);
}

void RemoveProjectFromNotifyList(int32_t pid, int32_t user_id) {
  // Looks the user's state up without making it, since a user without one has no list to shorten.
  CScriptObject* state = FindInMap(GetProjectModuleRoot()->GetObject("Users"), user_id);
  if (CValueCollection* projects = FindValueList(state, "Notify")) {
    projects->RemoveValue(CValue(pid));
  }
}

void UpdateProjectNotifyList(int32_t pid, int32_t user_id) {
  CScriptObject* member = FindProjectMember(GetProjectRecord(pid, 0), user_id);
  CValueCollection* tasks = FindValueList(member, "TaskNotified");
  CValueCollection* documents = FindValueList(member, "DocNotified");
  // Both kinds must be empty: a single document id left keeps the project listed even when no task
  // is notified.
  if ((!tasks || tasks->IsEmpty()) && (!documents || documents->IsEmpty())) {
    RemoveProjectFromNotifyList(pid, user_id);
  }
}

int32_t UpdateProjectNotifyListForAll(int32_t pid) {
  for (int32_t user_id : OfficeUserIds()) UpdateProjectNotifyList(pid, user_id);
  return 0;
}

// Needs only the number, not the project's record, so unlike UpdateProjectNotifyListForAll it also
// works once the record is gone.
int32_t RemoveProjectFromAllNotifyLists(int32_t pid) {
  for (int32_t user_id : OfficeUserIds()) RemoveProjectFromNotifyList(pid, user_id);
  return 0;
}

// --- read state --------------------------------------------------------------------

void FillUnreadTasks(CScriptObject* project, CScriptObject* list) {
  FillUnread(project, list, kTasks);
}

void FillUnreadDocuments(CScriptObject* project, CScriptObject* list) {
  FillUnread(project, list, kDocuments);
}

void PurgeReadNotifications(CScriptObject* project) {
  const int32_t user_id = CurrentProjectUserId();
  if (user_id == 0) return;
  const int32_t pid = ProjectIdOf(project);
  CRecord* read = FindRecord(FindPersonalProjectState(pid), "Read");
  CScriptObject* member = FindProjectMember(project, user_id);
  // The ids are gathered first and taken out after the walk, so the lists do not change while they
  // are being compared.
  std::vector<int32_t> done;
  for (const NotifiedKind* kind : {&kTasks, &kDocuments}) {
    CRecord* times = FindRecord(member, kind->times);
    for (int32_t id : CollectIntegers(FindValueList(member, kind->ids))) {
      const CValue& read_time = read ? read->GetField(id) : CValue::Null;
      if (read_time.IsEmpty()) continue;
      // Without a record of times the notification counts as time 0, so an item with a later read
      // time is purged.
      const int64_t notified = times ? times->GetField(id).AsTimeStamp() : 0;
      // Notified at 1000 and read at 1030 gives -30, which purges; read at 970 gives 30, and the
      // notification stays.
      if (notified - read_time.AsTimeStamp() <= 0) done.push_back(id);
    }
  }
  // The ids of both kinds are mixed in one list here, so each is taken out of both.
  for (int32_t id : done) {
    Forget(member, id, kTasks);
    Forget(member, id, kDocuments);
  }
  // Must follow the removals, because it judges by what the member's lists still hold.
  UpdateProjectNotifyList(pid, user_id);
}

void StampLastModified(CScriptObject* project, const CValue& time) {
  project->SetProperty("LastModified", time);
  COffice* root = GetRoot();
  if (CScriptObject* user = root ? root->GetCurrentUser() : nullptr) {
    // A copy: the user's getter may answer the shared result value.
    const CValue name(user->GetProperty("Name"));
    project->SetProperty("LastModifier", name);
    project->SetProperty("LastMID", CValue(user->GetId()));
  }
  // With a user logged in, the purge loads the record again by "PID", so the project must already
  // have its number and be found under it.
  PurgeReadNotifications(project);
}
