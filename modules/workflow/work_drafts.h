// Works before and at filing: a draft made from a form (its items, files
// and a copy of the form's route with the default members, or the first
// holders of a readable earlier work's route), the draft's changes, the
// editing of its route, the route check, filing (serial number, status
// "WorkSend", the filer's "Sent" and the first receivers' lists), and the
// removal of drafts and works.
//
// A draft is a work without "Status"; the user's work box names the
// current one in "Draft", and the next WorkCreate replaces it. Only a
// draft can be changed or filed (16319 for a filed work), and only by its
// filer (16308). Stored files of removed works and files are queued for
// removal and go at the commit. Everything needs a logged-in user (10102);
// errors are thrown as plain int.
#ifndef MODULES_WORKFLOW_WORK_DRAFTS_H_
#define MODULES_WORKFLOW_WORK_DRAFTS_H_

#include <cstdint>
#include <vector>

class CNameValueList;
class CScriptObject;
class CValue;

// The user receives the work: it enters the user's "Handle" list in serial
// order and the "Recept" list.
void ReceiveWork(int32_t user_id, CScriptObject* work);

namespace WorkFlow {

// A new draft of the form "ID"; its id.
int32_t WorkCreate(const CNameValueList& parameters);
// Takes the draft "WID"'s subject, item values and uploads from the request.
void WorkModify(const CNameValueList& parameters);
// Removes every attached file of the draft "WID" (forms with free
// attachments only).
void FilesClear(const CNameValueList& parameters);
// Clears the first file item flagged by "FC<item id>" of the draft "WID".
void FileClear(const CNameValueList& parameters);
// Adds the users to, or removes them from, the draft's step; the step id,
// 0 when nothing was done.
int32_t WorkRoute(bool add, int32_t work_id, int32_t step_id, const std::vector<int32_t>& user_ids,
                  const CValue& left_out_text);
// 16302 for a step without members or a member without a user id, 16306
// for a left-out decision member.
void WorkCheck(int32_t work_id);
// Files the draft.
void WorkSend(int32_t work_id);
// Deletes the user's unsent draft, when there is one.
void WorkCancel();
// A manager deletes a work in any state.
void WorkDelete(int32_t work_id);
// The value of the work's item copied from the definition item; null when
// there is none, or when `type` is given and the work's item was of
// another type (the item was changed since: its value no longer fits).
// 16308 when the user may not read the work.
const CValue& WorkItemValue(int32_t item_id, int32_t work_id, const CValue* type = nullptr);
// 1 when the work waits in the user's "Handle" list.
int32_t CheckWorkHandle(int32_t work_id);

}  // namespace WorkFlow

#endif  // MODULES_WORKFLOW_WORK_DRAFTS_H_
