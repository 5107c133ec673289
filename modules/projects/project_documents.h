// Project documents: a title, a text and at most one stored file, hung
// below the project record, a theme or a task ("Documents", kind 2, with
// "Parent" on the document) and owned by the record's "DocSet". A document
// gets its content only from the current user's draft (project_drafts.h);
// its "Notify" lists the users told of it and its comments; "EID" and
// "ETime" are its edit lock. The stored file is "Project/<document id>".
//
// Who is notified: a new document (and later a comment) notifies every
// user of its "Notify" but the current user; a user added to "Notify" is
// notified, a user dropped loses the document's notification; a modify
// notifies nobody; a deleted document leaves every list.
#ifndef MODULES_PROJECTS_PROJECT_DOCUMENTS_H_
#define MODULES_PROJECTS_PROJECT_DOCUMENTS_H_

#include <cstdint>

class CNameValueList;

// A document below "Pos" made from the draft, which then goes; answers its
// id. 501 (project, parent or draft missing), 10204 (the draft has no
// name), 101 (the file's directory cannot be made).
int32_t AddDocument(int32_t pid, int32_t pos);
// The draft replaces name, text, file and "Notify"; the document moves
// when "Pos" names another parent; its edit lock is released.
void ModifyDocument(int32_t pid, int32_t document_id, int32_t pos);
// The document, its notifications and its stored file; nothing for an id
// that names no document.
void DeleteDocument(int32_t pid, int32_t document_id);
// Each member of the project joins the document's "Notify" when a
// parameter named by the member's id has a value, and leaves it
// otherwise; users of "Notify" who are no members stay.
void SetDocumentNotify(int32_t pid, int32_t document_id, const CNameValueList& parameters);
// The current user's edit lock (another user's is overwritten), and its
// release.
void LockDocument(int32_t pid, int32_t document_id);
void ReleaseDocument(int32_t pid, int32_t document_id);

#endif  // MODULES_PROJECTS_PROJECT_DOCUMENTS_H_
