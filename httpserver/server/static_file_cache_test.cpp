/*
 * Checks the admission rule and the lookup and replacement of entries with made-up stats, so no
 * real file has to change. Admits is tried on pairs of stats that start out equal and acceptable.
 * Find and Keep run on one cache whose descriptors all come from /dev/null, because the cache
 * compares only the stats it is handed.
 */
#include "httpserver/server/static_file_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files/file_system.h"

namespace {

// The change time is one nanosecond before the open time {1000, 6} of the first test, so this stat
// passes unless a case alters it.
CFileStat SmallFile() {
  CFileStat status;
  status.exists = true;
  status.is_regular = true;
  status.size = 100;
  status.device = 1;
  status.inode = 2;
  status.changed = {1000, 5};
  return status;
}

TEST(StaticFileCacheTest, KeepsOnlySmallRegularFilesThatLastChangedBeforeTheOpen) {
  const platform::FileTime opened_at = {1000, 6};
  struct Case {
    const char* name;
    // Altering both stats alike keeps them matching, so only the size, type or time check can
    // refuse; altering the opened one alone makes the two differ.
    void (*change)(CFileStat* opened, CFileStat* mapped);
    bool admitted;
  } cases[] = {
      {"a small file", [](CFileStat*, CFileStat*) {}, true},
      {"at the size limit",
       [](CFileStat* o, CFileStat* m) { o->size = m->size = CStaticFileCache::kMaxFileSize; },
       true},
      {"past the size limit",
       [](CFileStat* o, CFileStat* m) { o->size = m->size = CStaticFileCache::kMaxFileSize + 1; },
       false},
      {"changed in the tick of the open",
       [](CFileStat* o, CFileStat* m) { o->changed = m->changed = {1000, 6}; }, false},
      {"a directory",
       [](CFileStat* o, CFileStat* m) { o->is_regular = m->is_regular = false; }, false},
      {"another file than the mapping saw",
       [](CFileStat* o, CFileStat*) { o->inode = 3; }, false},
      {"changed since the mapping saw it",
       [](CFileStat* o, CFileStat*) { o->changed = {1000, 6}; }, false},
  };
  for (const Case& c : cases) {
    CFileStat opened = SmallFile(), mapped = SmallFile();
    c.change(&opened, &mapped);
    EXPECT_EQ(CStaticFileCache::Admits(opened, mapped, opened_at), c.admitted) << c.name;
  }
}

TEST(StaticFileCacheTest, FindsOnlyTheUnchangedFileAndHoldsAtMostItsEntries) {
  CStaticFileCache cache;
  CFileStat kept = SmallFile();
  cache.Keep("/www/a.txt", kept, platform::OpenForReading("/dev/null"), "text/plain", "date");
  const CStaticFileCache::Entry* found = cache.Find("/www/a.txt", kept);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->content_type, "text/plain");
  EXPECT_EQ(cache.Find("/www/b.txt", kept), nullptr);

  CFileStat changed = kept;
  // A single nanosecond is enough to count as another state of the file.
  changed.changed.nanoseconds += 1;
  EXPECT_EQ(cache.Find("/www/a.txt", changed), nullptr);
  // Let go at once, not only passed over.
  EXPECT_EQ(cache.Find("/www/a.txt", kept), nullptr);

  // The bound is inclusive, so 17 files go into 16 slots. The Find above freed the slot of a.txt,
  // so files 0 to 15 fill free slots and file 16 replaces file 0.
  for (size_t i = 0; i <= CStaticFileCache::kEntries; ++i) {
    cache.Keep("/www/" + std::to_string(i), kept, platform::OpenForReading("/dev/null"), "", "");
  }
  size_t found_count = 0;
  for (size_t i = 0; i <= CStaticFileCache::kEntries; ++i) {
    if (cache.Find("/www/" + std::to_string(i), kept) != nullptr) ++found_count;
  }
  EXPECT_EQ(found_count, CStaticFileCache::kEntries);
  EXPECT_EQ(cache.Find("/www/0", kept), nullptr);  // the oldest made room
}

}  // namespace
