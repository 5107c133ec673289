// The integer error codes of database files, stored files and uploads, each
// number under one name; the rooms above use these names for these numbers.
#ifndef FRAMEWORK_FILES_FILES_ERRORS_H_
#define FRAMEWORK_FILES_FILES_ERRORS_H_

// A database stayed in use by another request after every attempt.
constexpr int kErrorDatabaseBusy = 102;
// The disk is full: a database could not be copied or made, a file not stored.
constexpr int kErrorDiskFull = 103;
// A stored file could not be written.
constexpr int kErrorFileNotWritten = 201;
// A stored file could not be copied.
constexpr int kErrorFileNotCopied = 202;
// A stored file could not be moved.
constexpr int kErrorFileNotMoved = 203;
// A database cannot be opened and cannot be restored from its mirror.
constexpr int kErrorDatabaseUnusable = 401;
// A database could not be made.
constexpr int kErrorDatabaseNotCreated = 402;
// A database is damaged and its mirror is sound: restorable, not yet restored.
constexpr int kErrorDatabaseRestorable = 404;
// An upload is missing or empty, or a file to copy is not there.
constexpr int kErrorUploadMissing = 10302;
// The uploaded files are larger than the upload cap.
constexpr int kErrorUploadTooLarge = 10304;

#endif  // FRAMEWORK_FILES_FILES_ERRORS_H_
