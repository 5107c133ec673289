// What a project shows besides its tree: the logo (the record's child
// "Logo" with "FileName" and "TimeStamp"; the image is the stored file
// "Project/<logo id>"), the project message (the record's "Memo") and a
// memo about each member (the member record's "Memo").
//
// Stored files are only queued; they are written and removed when the
// request commits. Errors: 501 (the project, or the member's office user,
// is missing), 14002 (the uploaded logo is not named as an image), both
// checked before anything changes.
#ifndef MODULES_PROJECTS_PROJECT_MESSAGES_H_
#define MODULES_PROJECTS_PROJECT_MESSAGES_H_

#include <cstdint>

class CUString;
struct CUploadedFile;

// The old logo and its file go; an uploaded image becomes the new logo and
// stamps the project. Without an upload the logo is only removed.
void SetProjectLogo(int32_t pid, const CUploadedFile* upload);
// The project's message, counted as a change of the project's record (10110,
// CheckEditStamp, when the record changed after its form was opened).
void SetProjectMessage(int32_t pid, const CUString& text);
// The user's member record is made when missing; it counts its memo's
// changes (10110 as above).
void SetMemberMemo(int32_t pid, int32_t user_id, const CUString& text);

#endif  // MODULES_PROJECTS_PROJECT_MESSAGES_H_
