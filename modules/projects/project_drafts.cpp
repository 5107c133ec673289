/*
 * Keeps the current user's one document draft: its name and text, at most one file and the ids of
 * the users to notify. The functions work on the draft from GetPersonalProjectDraft, which makes
 * it when there is none; ClearDraft alone looks for an existing one. A file change has two halves,
 * the "File" object, which changes at once, and the stored bytes, which are queued for the commit.
 * Replacing a file therefore removes the old one first and then makes a new "File", whose id names
 * the stored file.
 */
#include "modules/projects/project_drafts.h"

#include <string>

#include "framework/files/file_paths.h"
#include "framework/files/uploaded_files.h"
#include "framework/office/office.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "store/base/number_text.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Makes the list when the draft has none, so the callers use the result without a null check.
CValueCollection* DraftNotify(CScriptObject* draft) {
  return GetValueCollection(GetChildObject(draft, "Notify", kInterfaceValueCollection, "Items"));
}

// The draft's file is "Personal/<user id>/<file id>", queued as three
// parts: one part holding a "/" would be refused when the queue runs.
void RemoveDraftFile(CScriptObject* draft) {
  CScriptObject* file = draft->GetObject("File");
  if (!file) return;
  // Queued before the "File" object is removed, because its id is the last part of the stored
  // path.
  GetRoot()->GetFileQueue().QueueRemove("Personal", nullptr, CurrentProjectUserId(),
                                        file->GetId());
  draft->RemoveObject("File");
}

// A new "File" of the draft named `file_name`, with its directory made
// (101 when it cannot be); answers its id.
int32_t NewDraftFile(CScriptObject* draft, const CValue& file_name) {
  // Callers run RemoveDraftFile first; otherwise this would hand back the old "File" instead of
  // making a new one.
  CScriptObject* file = GetChildObject(draft, "File", kInterfaceNamedLists, "Object");
  file->SetProperty("FileName", file_name);
  CPathParts parts{"Personal"};
  // For user 12 and file 34 the parts are "Personal", "12", "34", and the directory made is
  // "Personal/12". Making it now lets a failure end the request before the file is queued.
  AddPart(parts, CurrentProjectUserId());
  AddPart(parts, file->GetId());
  std::string directory;
  if (!GetRoot()->GetFilePaths().BuildFileDirPath(parts, directory, true)) {
    throw kErrorUnexpected;
  }
  return file->GetId();
}

// A user id as a page sends it: a positive integer, or the digits of one;
// 0 for anything else.
int32_t PositiveId(const CValue& value) {
  if (value.GetType() == CValue::kInt) return value.AsInt() > 0 ? value.AsInt() : 0;
  const std::string text = value.AsText();
  // The empty text needs its own test, since a search for a non-digit finds nothing in it either.
  // A sign is no digit, so "-3" gives 0 just as "7x" does, while "12" gives 12.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int32_t id = Atol(text.c_str());
  return id > 0 ? id : 0;
}

// Brings a value of whatever type to Unicode text; an empty one stays an empty value, which
// RequireDraft in project_documents.cpp relies on to refuse a nameless draft.
CValue WideText(const CValue& value) {
  CValue text;
  if (!value.IsEmpty()) text.SetUString(value.AsUString());
  return text;
}

}  // namespace

void ClearDraft() {
  CScriptObject* personal = GetPersonalProjectRoot();
  CScriptObject* draft = personal->GetObject("Draft");
  if (!draft) return;
  // The file goes first, while its id can still be read below the draft.
  RemoveDraftFile(draft);
  personal->RemoveObject("Draft");
}

void SetDraft(const CValue& name, const CValue& contents, bool remove_file,
              const CUploadedFile* upload) {
  CScriptObject* draft = GetPersonalProjectDraft();
  draft->SetProperty("Name", WideText(name));
  draft->SetProperty("Contents", WideText(contents));
  // With neither a removal nor an upload the present file stays, so saving only the texts does not
  // lose it. "Notify" is not touched in any case.
  if (remove_file || upload) RemoveDraftFile(draft);
  if (!upload) return;
  const int32_t file_id = NewDraftFile(draft, upload->value);
  GetRoot()->GetFileQueue().QueueWrite(upload, "Personal", nullptr, CurrentProjectUserId(),
                                       file_id);
}

void AddDraftNotify(const CNameValueList& parameters) {
  CValueCollection* notify = DraftNotify(GetPersonalProjectDraft());
  for (const CNameValuePair* pair : parameters.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Master")) continue;
    const CValue id(PositiveId(pair->value));
    // `id` is always built as an integer, so the same user sent as a number or as digits is found
    // by Contains and stands once.
    if (id.AsInt() > 0 && !notify->Contains(id)) notify->Add(id);
  }
}

void RemoveDraftNotify(const CNameValueList& parameters) {
  CValueCollection* notify = DraftNotify(GetPersonalProjectDraft());
  for (const CNameValuePair* pair : parameters.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Member")) continue;
    const int32_t id = PositiveId(pair->value);
    // The digits "12" remove the integer 12; a value that is no positive id is looked for just as
    // it came.
    notify->RemoveValue(id > 0 ? CValue(id) : pair->value);
  }
}

void CopyDocumentToDraft(int32_t pid, int32_t document_id) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CObjectCollection* documents = GetObjectCollection(record->GetObject("DocSet"));
  CScriptObject* document = documents ? documents->Get(document_id) : nullptr;
  // Thrown before the draft is fetched, so a failed copy leaves the user's present draft as it
  // was.
  if (!document) throw kErrorObjectNotFound;

  CScriptObject* draft = GetPersonalProjectDraft();
  draft->SetProperty("Name", CValue(document->GetProperty("Name")));
  draft->SetProperty("Contents", CValue(document->GetProperty("Contents")));
  // Done even when the document has no file, or the draft would keep one that does not belong to
  // the document.
  RemoveDraftFile(draft);
  const CValue file_name(document->GetProperty("FileName"));
  if (!file_name.IsEmpty()) {
    const int32_t file_id = NewDraftFile(draft, file_name);
    GetRoot()->GetFileQueue().QueueCopy("Project", document_id, 0, "Personal",
                                        CurrentProjectUserId(), file_id, false);
  }
  CValueCollection* notify = DraftNotify(draft);
  // The list is replaced, not merged; a document without "Notify" leaves it empty.
  notify->RemoveAll();
  CValueCollection* users = FindValueList(document, "Notify");
  for (int32_t i = 0; users && i < users->GetCount(); ++i) notify->Add(users->GetAt(i));
}

void InitDraft() {
  CScriptObject* draft = GetPersonalProjectDraft();
  draft->SetProperty("Name", CValue::Null);
  draft->SetProperty("Contents", CValue::Null);
  RemoveDraftFile(draft);
  CValueCollection* notify = DraftNotify(draft);
  notify->RemoveAll();
  // The author is on the list from the start and so hears of later comments by others, though not
  // of the document's own creation.
  notify->Add(CValue(CurrentProjectUserId()));
}
