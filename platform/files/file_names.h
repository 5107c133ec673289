// Operations on the names of files that replace a file as a whole:
// renaming (atomic: a reader finds the old file or the new one, never
// none), a second name for a file, and making such a change durable.
//
// Failures report the cause the errno maps onto (platform/files/file.h) through
// the optional error record.
#ifndef PLATFORM_FILES_FILE_NAMES_H_
#define PLATFORM_FILES_FILE_NAMES_H_

#include <string>

#include "platform/files/file_error.h"

namespace platform {

// Renames `from` to `to`, replacing a file of that name in one step.
bool RenameFile(const std::string& from, const std::string& to, FileError* error = nullptr);
// Gives the file at `existing` the further name `new_name`, which must be
// free.
bool LinkFile(const std::string& existing, const std::string& new_name,
              FileError* error = nullptr);
// Waits until the entries of the directory holding `path` are on the disk,
// so that a rename or a new name survives a power cut.
bool SyncParentDirectory(const std::string& path);
// Whether two paths name the same file (links followed); false when either
// cannot be reached.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace platform

#endif  // PLATFORM_FILES_FILE_NAMES_H_
