// The "Files" list of a record: one stored object per file attached to
// it, describing the file ("TimeStamp", "FileName", "Type", "SubType"),
// while the file's content lies in the stored files under the record
// module's name and the describing object's id.
//
// The content is never written here: writes, copies and removals are
// queued on the request's file operations and run at its commit. Store
// errors pass up as integers: 501 when "Files" is there but is no
// collection, 502 when the record or container is not a stored object or
// cannot take a new object.
#ifndef FRAMEWORK_FILES_FILE_OBJECTS_H_
#define FRAMEWORK_FILES_FILE_OBJECTS_H_

#include <cstdint>

class CFileOperations;
class CScriptObject;
class CUploadedFiles;
struct CUploadedFile;

// One file object per upload of the request, in upload order, appended to
// the record's child "Files" (a "List", made when missing). Nothing at all,
// not even "Files", when nothing was uploaded. `request_time` is the
// request's time in seconds since 1970.
void AddUploadedFiles(CScriptObject* record, const char* name, bool queue_write,
                      CFileOperations& files, int32_t request_time,
                      const CUploadedFiles& uploads);
// A new file object for an upload in the container's collection; with
// `queue_write`, its content is queued for name/new id.
CScriptObject* AddFileObject(CScriptObject* container, CUploadedFile& upload, const char* name,
                             bool queue_write, CFileOperations& files, int32_t request_time);
// A new file object describing the same file as `file_object`, whose
// content is queued to be copied from name/old id to name/new id.
CScriptObject* CopyFileObject(CScriptObject* container, CScriptObject* file_object,
                              const char* name, CFileOperations& files, int32_t request_time);
// Queues the removal of the content of every member of the record's
// "Files"; nothing when it has none.
void RemoveFiles(CScriptObject* record, const char* name, CFileOperations& files);

#endif  // FRAMEWORK_FILES_FILE_OBJECTS_H_
