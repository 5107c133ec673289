// Record-level operations the project commands share: the date checks of
// the tree, the deletion of a branch, the setters of item definitions, task
// item values and links, and the step that turns the current user's
// document draft into a document.
#ifndef MODULES_PROJECTS_PROJECT_HELPERS_H_
#define MODULES_PROJECTS_PROJECT_HELPERS_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;
class CUString;
class CValue;
struct CDate;

// 1 when the span lies within the object's "SetDate" and "EndDate" (both
// ends included), else 0.
int32_t IsWithinDates(CScriptObject* object, const CDate& start, const CDate& end);
// 1 when every member of the object's "Tasks", then "Themes", starts no
// earlier and ends no later than the object (CValue::Compare); 0 at the
// first that does not. A missing relation is empty.
int32_t AreChildrenWithinDates(CScriptObject* object);
// The same against the span given, so that new dates are checked before
// they are stored.
int32_t AreChildrenWithinSpan(CScriptObject* object, const CValue& first, const CValue& last);

// Deletes what hangs below the object, recursively: its documents (with
// their notifications and stored files), its task's place in the members'
// notifications, its tasks and its themes, each from the project's set.
// Every walk takes the relation's head until the relation is empty; an
// item missing from its set is deleted by itself, and a walk whose round
// removes nothing ends, so damaged data cannot make it loop. 0.
int32_t DeleteProjectBranch(CScriptObject* project, CScriptObject* object);

// "Name" (trimmed of blanks, 10204 when empty), "Type", "Cols" (when above
// 0) and "Rows" (when above 0 and the type is "Text" in any case); a value
// not set is removed.
void SetItemDefinition(CScriptObject* item, const CUString& name, const CUString& type,
                       int32_t cols, int32_t rows);
// Sets the task's field of each item definition of the project to the
// first parameter named "Item<id>" (any case); a missing one removes it.
void SetTaskItemValues(CScriptObject* project, CScriptObject* task,
                       const CNameValueList& parameters);
// Moves the current user's draft into the document: "Name" and "Contents",
// the file (the document's old one is removed), and the users of its
// "Notify" that the office still has; then the draft goes. 501 without a
// draft, 10204 when it has no name, 101 when the file's directory cannot
// be made.
void ApplyDocumentDraft(CScriptObject* document);
// "Name" (trimmed, 10204 when empty), "URL", "Blank" (true or removed).
void SetLinkFields(CScriptObject* link, const CUString& name, const CUString& url, int32_t blank);

#endif  // MODULES_PROJECTS_PROJECT_HELPERS_H_
