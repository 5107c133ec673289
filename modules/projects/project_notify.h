// Notifications and read state of the projects module.
//
// A task or document changed for a user is "notified": its id goes to the
// head of the user's member record's "TaskNotified" or "DocNotified" (once)
// with the request time in "TNTS" or "DNTS", and the project to the user's
// "Notify" list. It is unread while the user's personal "Read" time of it
// is empty or lower than the notification time. The user's next change in
// the project (StampLastModified) purges what the user has read since it
// was notified; a project leaves the "Notify" list once neither list of the
// member holds an id.
//
// Operations that change notifications make the records they need; the
// fillers and the purge only read what is there and take a missing
// member, list, record or "Read" record as empty.
#ifndef MODULES_PROJECTS_PROJECT_NOTIFY_H_
#define MODULES_PROJECTS_PROJECT_NOTIFY_H_

#include <cstdint>

class CScriptObject;
class CValue;

// Notifies the user of the task, unless the user is the current user or
// not an office user.
void NotifyTaskMember(CScriptObject* project, CScriptObject* task, int32_t user_id);
// The leader ("LID") of the task's parent, then each member of "Members".
void NotifyTaskMembers(CScriptObject* project, CScriptObject* task);
// Takes the task out of an office user's notifications (the current user
// too) and updates the user's "Notify" list.
void UnnotifyTaskMember(CScriptObject* project, CScriptObject* task, int32_t user_id);
void UnnotifyTaskMembers(CScriptObject* project, CScriptObject* task);
// Notifies the user of the document, unless the user is the current user
// or not an office user; 0.
int32_t NotifyDocumentMember(int32_t user_id, CScriptObject* project, CScriptObject* document);
// Every user of the document's "Notify" list, in order; 0.
int32_t NotifyDocumentMembers(CScriptObject* project, CScriptObject* document);
// Before a document is deleted: its notifications go, and the removal of
// its stored file is queued.
void RemoveDocumentNotifications(CScriptObject* project, CScriptObject* document);
// When a user leaves a project: the member's notifications and the user's
// place in the documents' "Notify" lists go.
void RemoveMemberNotifications(CScriptObject* project, int32_t user_id);

// The user's "Notify" list of projects.
void AddProjectToNotifyList(int32_t pid, int32_t user_id);
void RemoveProjectFromNotifyList(int32_t pid, int32_t user_id);
// Removes the project when the user's member record holds no notified id
// (501 without the project record).
void UpdateProjectNotifyList(int32_t pid, int32_t user_id);
// The same for every office user, in the order of the users; 0.
int32_t UpdateProjectNotifyListForAll(int32_t pid);
int32_t RemoveProjectFromAllNotifyLists(int32_t pid);

// Fill the list (an object collection, emptied first) with the current
// user's unread tasks or documents of the project, in notification order.
// 501 when the request has no personal database.
void FillUnreadTasks(CScriptObject* project, CScriptObject* list);
void FillUnreadDocuments(CScriptObject* project, CScriptObject* list);
// Drops the current user's notifications of the project that the user has
// read since they were notified. Nothing with nobody logged in.
void PurgeReadNotifications(CScriptObject* project);
// "LastModified" (the time), "LastModifier", "LastMID" (the current user;
// the time only with nobody logged in), then the purge.
void StampLastModified(CScriptObject* project, const CValue& time);

#endif  // MODULES_PROJECTS_PROJECT_NOTIFY_H_
