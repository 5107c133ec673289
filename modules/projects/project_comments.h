// Comments on project documents: the document's "Comments" ("List",
// newest first), each a generic object with the author ("UID", "User"),
// the text ("Contents") and when it was written ("TimeStamp"). A comment
// notifies the users of the document's "Notify"; deleting one moves the
// notification times ("DNTS") of those users back to the newest comment
// left, or to the document's creation when none is left, so that a
// notification of a comment that is gone does not stay unread.
//
// Errors: 501 when the project or the document is missing.
#ifndef MODULES_PROJECTS_PROJECT_COMMENTS_H_
#define MODULES_PROJECTS_PROJECT_COMMENTS_H_

#include <cstdint>

class CUString;

// Answers the new comment's id; an empty text stores nothing, notifies
// nobody and answers 0.
int32_t AddComment(int32_t pid, int32_t document_id, const CUString& text);
// Nothing for an id that names no comment of the document.
void DeleteComment(int32_t pid, int32_t document_id, int32_t comment_id);
// The author's user id of the comment, 0 when the document has no such
// comment.
int32_t GetCommentAuthor(int32_t pid, int32_t document_id, int32_t comment_id);

#endif  // MODULES_PROJECTS_PROJECT_COMMENTS_H_
