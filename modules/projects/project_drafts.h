// The current user's document draft: the only way a document gets its
// content. It lives in the user's "Personal" database below the personal
// project root as "Draft" with "Name", "Contents", the child "File" (its
// "FileName"; the file is the stored file "Personal/<user id>/<file id>")
// and "Notify" (the user ids to tell, as integers, each once).
//
// Stored files are only queued; they are written, copied and removed when
// the request commits. 501 without a personal database, 101 when a file's
// directory cannot be made.
#ifndef MODULES_PROJECTS_PROJECT_DRAFTS_H_
#define MODULES_PROJECTS_PROJECT_DRAFTS_H_

#include <cstdint>

class CNameValueList;
class CValue;
struct CUploadedFile;

// The draft and its file go.
void ClearDraft();
// "Name" and "Contents"; the old file goes when `remove_file` is set or a
// file is uploaded, which then becomes the draft's file.
void SetDraft(const CValue& name, const CValue& contents, bool remove_file,
              const CUploadedFile* upload);
// Each parameter "Master" that is a positive user id joins "Notify" unless
// it is there; other values are passed over.
void AddDraftNotify(const CNameValueList& parameters);
// Each parameter "Member" leaves "Notify".
void RemoveDraftNotify(const CNameValueList& parameters);
// The document's name, text, file (copied) and "Notify" become the
// draft's (501 without the project or the document).
void CopyDocumentToDraft(int32_t pid, int32_t document_id);
// An empty draft that notifies the current user alone.
void InitDraft();

#endif  // MODULES_PROJECTS_PROJECT_DRAFTS_H_
