// The integer errors of the file cabinet. They are thrown as plain int and
// end the request with the error page, before anything is committed.
#ifndef MODULES_FOLDERS_CABINET_CABINET_ERRORS_H_
#define MODULES_FOLDERS_CABINET_CABINET_ERRORS_H_

namespace cabinet {

// A folder, parent, group or user id that names nothing.
constexpr int kErrorNotFound = 501;
// A folder that cannot be made or attached.
constexpr int kErrorNotCreated = 502;
// The change would need the "Office" database written, and the request
// will not write it ("rw=1" missing on the POST).
constexpr int kErrorOfficeNotWritten = 403;
// Nobody is logged in.
constexpr int kErrorNoUser = 10102;
// The user lacks full rights on the folder concerned, a shared folder would
// move into a private cabinet, or a folder would move below itself.
constexpr int kErrorNoRight = 10103;
// A folder name that is empty or only blanks.
constexpr int kErrorBlankName = 10204;
// A file with neither subject nor file name.
constexpr int kErrorNoFileName = 10302;
// Another file of the folder has the same name.
constexpr int kErrorNameTaken = 14901;
// The file is locked (by anybody for a lock, by another user otherwise).
constexpr int kErrorLocked = 14902;
// An upload while locks are on and nobody holds the file's lock.
constexpr int kErrorNotLocked = 14903;
// A rollback to a generation whose backup is not kept.
constexpr int kErrorNoBackup = 14904;

}  // namespace cabinet

#endif  // MODULES_FOLDERS_CABINET_CABINET_ERRORS_H_
