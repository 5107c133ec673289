// CDatabaseEntry: one database the root object manages, with its name and
// the mode in which a request may open it.
//
// The name is also the name of the database's file (lower-cased) and of
// the root object's child that templates see. The open mode decides the
// file mode when the database is opened: 0 writable on a POST only, 1
// always read-only, 2 always writable. It may change until the database
// is opened.
#ifndef FRAMEWORK_FILES_DATABASE_ENTRY_H_
#define FRAMEWORK_FILES_DATABASE_ENTRY_H_

#include <cstdint>

#include "store/objects/object_database.h"

struct CDatabaseEntry {
  static constexpr int32_t kWritableOnPost = 0;
  static constexpr int32_t kReadOnly = 1;
  static constexpr int32_t kWritable = 2;

  CDatabaseEntry(const char* entry_name, int32_t mode)
      : database(CObjectDatabase::kGrowthUnit), open_mode(mode), name(entry_name) {}

  CObjectDatabase database;
  int32_t open_mode;
  const char* const name;
};

#endif  // FRAMEWORK_FILES_DATABASE_ENTRY_H_
