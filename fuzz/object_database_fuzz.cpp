// An object database file of arbitrary bytes: opened read-only, every
// object the table names loaded and dumped; then opened for writing, every
// object marked changed and committed, and the result opened and dumped
// again. Input: the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/file_error.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/time/time_zone.h"
#include "tools/odb_dump.h"

namespace {

constexpr int32_t kReadWrite = 3;

void Setup() {
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
  SetServerTimeZone("UTC0");
}

void Dump(const std::string& path) {
  CObjectDatabase database;
  if (!database.Open(path, CObjectDatabase::kModeReadOnly)) return;
  std::ostringstream out;
  DumpDatabase(database, out);
  try {
    (void)database.GetRoot();
  } catch (const platform::FileError&) {
  } catch (int) {
  }
}

// Loads every object of the table and writes each back to a new block.
void Rewrite(const std::string& path) {
  // A small growth step keeps each run from writing half a megabyte.
  CObjectDatabase database(4096);
  if (!database.Open(path, kReadWrite)) return;
  try {
    std::vector<int32_t> ids;
    database.table().ForEach([&](int32_t id, int32_t) { ids.push_back(id); });
    for (int32_t id : ids) {
      CPersistentObject* object = database.LoadObject(id);
      if (object != nullptr) object->SetModified();
    }
    database.Commit(false);
  } catch (const platform::FileError&) {
  } catch (int) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  static ScratchDir scratch;
  const std::string path = scratch.Path("fuzz.odb");
  std::remove(CObjectDatabase::GetMirrorPath(path).c_str());
  ScratchDir::WriteAll(path, std::string(reinterpret_cast<const char*>(data), size));

  Dump(path);
  Rewrite(path);
  Dump(path);
  return 0;
}
