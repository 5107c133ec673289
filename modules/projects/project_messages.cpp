/*
 * Edits the logo, message and member memos stored under a project's record. Each function loads
 * the record first and makes its checks before the first write. The two text edits share one
 * order: CheckEditStamp, write, StampLastModified, then CountChange on the object that holds the
 * memo.
 */
#include "modules/projects/project_messages.h"

#include "framework/files/uploaded_files.h"
#include "framework/formats/file_extension.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/projects/project_input.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_store.h"
#include "store/base/store_errors.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

CValue WideText(const CUString& text) {
  CValue value;
  value.SetUString(text);
  return value;
}

}  // namespace

void SetProjectLogo(int32_t pid, const CUploadedFile* upload) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  if (upload) RequireImageFileName(upload->value.AsText());

  CFileQueue& files = GetRoot()->GetFileQueue();
  if (CScriptObject* old = record->GetObject("Logo")) {
    // The stored file is named by the logo object's id, so the id must be read before RemoveObject
    // drops the child.
    files.QueueRemove("Project", nullptr, old->GetId(), 0);
    record->RemoveObject("Logo");
  }
  if (!upload) return;
  // With the old child gone this makes a new object, whose id names the new file.
  CScriptObject* logo = GetChildObject(record, "Logo", kInterfaceNamedLists, "Object");
  logo->SetProperty("FileName", upload->value);
  logo->SetProperty("TimeStamp", RequestTimeValue());
  StampLastModified(record, RequestTimeValue());
  files.QueueWrite(upload, "Project", nullptr, logo->GetId(), 0);
}

void SetProjectMessage(int32_t pid, const CUString& text) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CheckEditStamp(record);
  record->SetProperty("Memo", WideText(text));
  StampLastModified(record, RequestTimeValue());
  CountChange(record);
}

void SetMemberMemo(int32_t pid, int32_t user_id, const CUString& text) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  if (!FindOfficeUser(user_id)) throw kErrorObjectNotFound;
  // The member's entry counts its memo's changes.
  CScriptObject* member = GetProjectMember(record, user_id);
  // Check and count both use the member's record, while the modification stamp goes to the
  // project.
  CheckEditStamp(member);
  member->SetProperty("Memo", WideText(text));
  StampLastModified(record, RequestTimeValue());
  CountChange(member);
}
