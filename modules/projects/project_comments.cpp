/*
 * Adds and deletes comments on a project's documents and tells who wrote one. Each call goes from
 * the project record through "DocSet" to the document and on to its "Comments" list; a missing
 * document throws, while a missing comment is tolerated. The list is kept newest first, and the
 * time of the latest comment is read from its head. Adding notifies the document's members,
 * deleting moves their notification times back, and both stamp the project as modified.
 */
#include "modules/projects/project_comments.h"

#include "framework/office/office.h"
#include "modules/projects/project_input.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_store.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

CScriptObject* RequireDocument(CScriptObject* record, int32_t document_id) {
  CObjectCollection* documents = GetObjectCollection(record->GetObject("DocSet"));
  CScriptObject* document = documents ? documents->Get(document_id) : nullptr;
  if (!document) throw kErrorObjectNotFound;
  return document;
}

// Null both for an unknown id and for a document without a comment list.
CScriptObject* FindComment(CScriptObject* document, int32_t comment_id) {
  CObjectCollection* comments = GetObjectCollection(document->GetObject("Comments"));
  return comments ? comments->Get(comment_id) : nullptr;
}

// What a notification of the document's comments may be at the latest:
// when the newest comment was written, or the document's creation.
CValue LatestCommentTime(CScriptObject* document) {
  CObjectCollection* comments = GetObjectCollection(document->GetObject("Comments"));
  CScriptObject* newest = comments ? comments->GetHead() : nullptr;
  return CValue(newest ? newest->GetProperty("TimeStamp") : document->GetProperty("CTime"));
}

}  // namespace

int32_t AddComment(int32_t pid, int32_t document_id, const CUString& text) {
  // Tested before any lookup, so an empty text answers 0 even when the project or document does
  // not exist.
  if (text.IsEmpty()) return 0;
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* document = RequireDocument(record, document_id);

  CScriptObject* list = GetChildObject(document, "Comments", kInterfaceObjectCollection, "List");
  CScriptObject* comment = CreateObjectIn("Object", list);
  // Must stay at the head: LatestCommentTime takes the first entry as the newest.
  if (!GetObjectCollection(list)->AddHead(comment)) throw kErrorObjectNotCreated;
  COffice* root = GetRoot();
  CScriptObject* user = root ? root->GetCurrentUser() : nullptr;
  // The id stored here is what GetCommentAuthor answers later; the name is only added when there
  // is a current user object.
  comment->SetProperty("UID", CValue(CurrentProjectUserId()));
  if (user) {
    const CValue name(user->GetProperty("Name"));
    comment->SetProperty("User", name);
  }
  CValue contents;
  contents.SetUString(text);
  comment->SetProperty("Contents", contents);
  comment->SetProperty("TimeStamp", RequestTimeValue());
  NotifyDocumentMembers(record, document);
  StampLastModified(record, RequestTimeValue());
  return comment->GetId();
}

void DeleteComment(int32_t pid, int32_t document_id, int32_t comment_id) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* document = RequireDocument(record, document_id);
  // An id that names no comment changes nothing, the notification times
  // included.
  if (FindComment(document, comment_id)) {
    GetObjectCollection(document->GetObject("Comments"))->Remove(comment_id);
    // Taken after the removal, so the deleted comment no longer counts. With comments at 10:00 and
    // 11:00 and a member notified at 11:05, deleting the later one moves that member back to
    // 10:00. A time of 9:00 would stay, as times are never moved forward.
    const CValue latest = LatestCommentTime(document);
    for (int32_t user_id : CollectIntegers(FindValueList(document, "Notify"))) {
      // A user without a member record has no notification time to move.
      CRecord* times = FindRecord(FindProjectMember(record, user_id), "DNTS");
      if (!times) continue;
      const CValue& notified = times->GetField(document_id);
      if (!notified.IsEmpty() && notified.Compare(latest) > 0) times->SetField(document_id, latest);
    }
  }
  StampLastModified(record, RequestTimeValue());
}

// Answers 0 for a comment that is not there, but throws for a missing document.
int32_t GetCommentAuthor(int32_t pid, int32_t document_id, int32_t comment_id) {
  CScriptObject* document = RequireDocument(GetProjectRecord(pid, 0), document_id);
  CScriptObject* comment = FindComment(document, comment_id);
  return comment ? CValue(comment->GetProperty("UID")).AsInt() : 0;
}
