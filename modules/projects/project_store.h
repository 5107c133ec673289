// Where the projects module keeps its data, and the lookups every project
// operation shares.
//
// "Office" database: the root's "Projects" ("ProjectList"), one generic
// entry per project whose id is the project id (PID) and which holds its
// "Name". "Project" database, below its root (the "$Project" of pages):
// "Projects" ("DWordMap", PID to the "Project" record) and "Users"
// ("DWordMap", user id to the user's project state, with "Notify", the
// PIDs with pending notifications, a "ProjectValues"). A project record
// keeps its members in "Users" ("DWordMap", user id to an "Object" with
// "UID" and "Name"), each with "TaskNotified"/"DocNotified" ("Items", most
// recent first) and "TNTS"/"DNTS" ("Record", id to the time notified).
// The user's "Personal" database holds "Project" with "Projects" ("DWordMap",
// PID to an "Object" whose "Read" record maps ids to the time read) and
// "Draft", the document draft.
//
// Get... functions make what is missing on their path (502 when it cannot
// be made) and throw 501 where the path may not be made; Find... functions
// make nothing and answer null when something is missing, so that pages
// that only read never write a database and work on read-only ones.
#ifndef MODULES_PROJECTS_PROJECT_STORE_H_
#define MODULES_PROJECTS_PROJECT_STORE_H_

#include <cstdint>
#include <vector>

#include "modules/workflow/workflow_store.h"
#include "store/time/date.h"

class CRecord;
class CStoreObject;
class CUString;

// --- containers -------------------------------------------------------------
// The "Office" root's "Projects", made when missing; 501 when it is still
// missing or no object collection.
CScriptObject* GetOfficeProjectList();
// The "Project" database's root (501 when it cannot be had).
CScriptObject* GetProjectModuleRoot();
// The project record of the PID. Missing: 501 unless `create`, which makes
// a "Project" with "PID" under the key.
CScriptObject* GetProjectRecord(int32_t pid, int32_t create);
// The record's "Items" list of item definitions, made when missing.
CScriptObject* GetProjectItemList(int32_t pid);
// The project's member of the user, made with "UID" and the user's "Name"
// when missing (501 when the office has no such user; the member is added
// by then).
CScriptObject* GetProjectMember(CScriptObject* project, int32_t user_id);
// The user's project state in the "Project" database, made when missing.
CScriptObject* GetProjectUserState(int32_t user_id);
// The current user's personal "Project" object (501 without a personal
// database), its state of a project and its draft; made when missing.
CScriptObject* GetPersonalProjectRoot();
CScriptObject* GetPersonalProjectState(int32_t pid);
CScriptObject* GetPersonalProjectDraft();

// --- lookups that make nothing ----------------------------------------------
// The office user of the id, else the first whose "Name" is the name; null
// when neither. 501 when the office has no user list. (The one-argument
// form, by id only, is the workflow's.)
CScriptObject* FindOfficeUser(int32_t user_id, const CUString& name);
// The theme named `name` among the "Themes" of the project (when
// `parent_id` is the record's own id) or of its theme `parent_id`; null
// when there is none. 501 without the project record.
CScriptObject* FindThemeByName(int32_t pid, int32_t parent_id, const CUString& name);
// The task named `name` among the "Tasks" of the project's theme
// `theme_id` (themes only); null when there is none.
CScriptObject* FindTaskByName(int32_t pid, int32_t theme_id, const CUString& name);
// The project's member of the user, or null.
CScriptObject* FindProjectMember(CScriptObject* project, int32_t user_id);
// The current user's personal state of the project, or null (501 without
// a personal database).
CScriptObject* FindPersonalProjectState(int32_t pid);
// The member stored under the integer key of a map (kind 7), or null.
CScriptObject* FindInMap(CScriptObject* map, int32_t key);

// --- small shared pieces --------------------------------------------------
// The generic object of a script object, or null.
CStoreObject* AsGenericObject(CScriptObject* object);
// The object a row hangs below ("Parent"), or null when the row is no
// generic object or has none.
CScriptObject* GetProjectParent(CScriptObject* row);
// The object collection of the generic object's relation of that relation
// kind, or null.
CObjectCollection* GetRelationCollection(CScriptObject* object, const char* name, int32_t kind);
// The members of a collection, loaded, in order (none for null).
std::vector<CScriptObject*> CollectMembers(CObjectCollection* collection);
// The values of a value collection as integers, in order (none for null).
std::vector<int32_t> CollectIntegers(CValueCollection* values);
// The child's value collection or record, or null (nothing is made).
CValueCollection* FindValueList(CScriptObject* container, const char* name);
CRecord* FindRecord(CScriptObject* container, const char* name);
// The current user's id, 0 with nobody logged in.
int32_t CurrentProjectUserId();
// The request's date: as held (server zone), and converted to the session
// zone ("today" of tasks and views).
CDate ProjectRequestDate();
CDate ProjectToday();

#endif  // MODULES_PROJECTS_PROJECT_STORE_H_
