// Themes and tasks: the work breakdown below a project.
//
// A project record owns every theme in its "ThemeSet" and every task in
// its "TaskSet"; the tree is the kind-2 relations "Themes" and "Tasks" of
// a parent (the record or a theme), with "Parent" on the child. "Pos"
// names the parent by id (the record's own object id for the top level);
// a node keeps its place among its siblings, and a moved one goes last.
// A theme's and a task's planned dates lie within its parent's. A task's
// members are project member records, in the two-way relation "Members"
// (task) / "Tasks" (member, kept in date order); members other than the
// current user are notified of a new task, of their joining and of the
// finish.
//
// Every check of an operation is made before it changes anything, in the
// order of its errors. Errors: 10204 (empty "Name", a theme's empty
// "LID"), 501 (project, theme, task, parent or leader missing, or a theme
// placed below itself), 10401 (dates missing, invalid or out of order, a
// start or finish after today, a start after the finish), 16202 (a finish
// without a start), 16203 (outside the parent's dates, children outside
// a theme's new dates, finishing a task that never started).
#ifndef MODULES_PROJECTS_PROJECT_TREE_H_
#define MODULES_PROJECTS_PROJECT_TREE_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;
struct CDate;

// The parent "Pos" names: the record itself, else one of its themes, else
// (with `tasks_too`) one of its tasks; 501 when it names none.
CScriptObject* FindProjectNode(CScriptObject* record, int32_t pos, bool tasks_too);

// A theme below "Pos" with "Name", "Memo" and the leader "LID"; answers
// its id. The parent is opened in the current user's tree.
int32_t CreateTheme(int32_t pid, const CNameValueList& parameters, const CDate& set_date,
                    const CDate& end_date);
void ModifyTheme(int32_t pid, int32_t theme_id, const CNameValueList& parameters,
                 const CDate& set_date, const CDate& end_date);
// The theme and everything below it; nothing for an id that names no
// theme. Every user's Notify list is brought up to date.
void DeleteTheme(int32_t pid, int32_t theme_id);

// A task below "Pos" (the record or a theme) with the members the member
// parameters name and the item values; answers its id.
int32_t CreateTask(int32_t pid, const CNameValueList& parameters, const CDate& set_date,
                   const CDate& end_date);
// `start` and `finish` are the empty date when not given.
void ModifyTask(int32_t pid, int32_t task_id, const CNameValueList& parameters,
                const CDate& set_date, const CDate& end_date, const CDate& start,
                const CDate& finish);
void DeleteTask(int32_t pid, int32_t task_id);

// Started or finished today (in the session's zone).
void StartTask(int32_t pid, int32_t task_id);
void FinishTask(int32_t pid, int32_t task_id);
// Nothing for the empty date.
void SetTaskStart(int32_t pid, int32_t task_id, const CDate& date);
void SetTaskFinish(int32_t pid, int32_t task_id, const CDate& date);
void SetTaskLate(int32_t pid, int32_t task_id, bool late);

#endif  // MODULES_PROJECTS_PROJECT_TREE_H_
