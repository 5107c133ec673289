// The definition side of the workflow: form folders, forms and their items.
//
// Folders are the members of the root's "Folders", each holding its forms
// in the relation "Forms"; forms are the members of "Forms", in display
// order, with their "Items" and route steps "Titles". Forms and folders
// keep their own stamps: "MakeUID"/"MakeTime" at creation, "RenewUID"/
// "TimeStamp" at each change of the definition. A form that works still
// use is only marked "Deleted".
//
// Every operation needs a logged-in user (10102) who is a workflow manager
// or the office administrator (16308). Blank names are 10204, unknown ids
// 501. A thrown error ends the request before its commit, so a half-done
// operation leaves nothing behind.
#ifndef MODULES_WORKFLOW_FORM_DEFINITIONS_H_
#define MODULES_WORKFLOW_FORM_DEFINITIONS_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;
class CValue;

// "RenewUID" and "TimeStamp" of a changed definition.
void StampDefinitionRenewed(CScriptObject* form, int32_t user_id, int32_t request_time);

namespace WorkFlow {

// Operations of FolderModify.
enum FolderOperation : int32_t {
  kFolderRename = -1,
  kFolderAddForms = 0,
  kFolderRemoveForms = 1,
  kFolderUp = 2,
  kFolderDown = 3,
};

// A new folder holding the forms whose ids are parameters with a non-zero
// integer value.
int32_t FolderAdd(const CValue& name, const CNameValueList& parameters);
// A rename counts on the folder (10110, CheckEditStamp, when the folder
// changed after its form was opened).
void FolderModify(int32_t folder_id, int32_t operation, const CNameValueList& parameters);
int32_t FormAdd(const CValue& name, int32_t folder_id, const CValue& explain);
// A copy of the form's items (calculations pointing at the copies), steps
// and members, in the given folder; not its works or deletion mark.
int32_t FormCopy(int32_t source_id, const CValue& name, int32_t folder_id,
                 const CValue& explain, const CNameValueList& parameters);
void FormInfo(int32_t form_id, const CValue& name, int32_t folder_id, const CValue& explain);
void FormMemo(int32_t form_id, const CValue& detail);
void FormSubject(int32_t form_id, const CValue& default_text, const CValue& comment,
                 const CValue& necessary);
// Moves the form one visible place in the folder's forms (0: all forms),
// over deleted forms. 1 when it moved.
int32_t FormOrder(bool up, int32_t form_id, int32_t folder_id);
// 1 when the form was removed, 0 when works keep it and it was marked.
int32_t FormDelete(int32_t form_id);
int32_t ItemAdd(int32_t form_id, const CValue& type, const CNameValueList& parameters);
void ItemModify(int32_t form_id, int32_t item_id, const CValue& type,
                const CNameValueList& parameters);
// Copies the items named by "IID" parameters; the id of the first copy,
// 0 when none was named.
int32_t ItemCopy(int32_t form_id, const CValue& suffix, const CNameValueList& parameters);
void ItemMove(bool up, int32_t form_id, const CNameValueList& parameters);

}  // namespace WorkFlow

#endif  // MODULES_WORKFLOW_FORM_DEFINITIONS_H_
