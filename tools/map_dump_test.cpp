// odbtool dump shows the trees of ordered maps as they were stored.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "store/base/scratch_dir.h"
#include "store/maps/object_map.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"
#include "tools/odbtool_run.h"

namespace {

constexpr int32_t kReadWrite = 3;

std::string Dump(const std::string& path) {
  OdbtoolResult result = RunOdbtool("dump '" + path + "'");
  // EXPECT rather than ASSERT, which needs a function that returns void.
  EXPECT_EQ(result.status, 0);
  return result.out;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// Adds the same 101 keys in rising and in falling order. Either way the tree is one root over two
// leaves, three nodes in all, with 50 + 51 entries. The second leaf dumped holds 51 when k100
// comes last, the first when k000 does.
TEST(MapDumpTest, CommittedTreeShowsItsRootAndLeaves) {
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
  SetCurrentLocaleObject(nullptr);
  ScratchDir dir;
  struct Case {
    const char* file;
    bool increasing;
    const char* first_leaf;
    const char* second_leaf;
  };
  for (const Case& c : {Case{"up.odb", true, "node level 0, 50 entries", "node level 0, 51 entries"},
                        Case{"down.odb", false, "node level 0, 51 entries",
                             "node level 0, 50 entries"}}) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.Path(c.file);
    {
      // The block ends the database's life before the dump, so that odbtool reads what was
      // committed.
      CObjectDatabase db;
      ASSERT_TRUE(db.Create(path, kReadWrite));
      auto* map = dynamic_cast<CObjectMap*>(db.CreateObject("StringMap"));
      ASSERT_TRUE(db.SetRootObject("Map", map));
      for (int i = 0; i < 101; ++i) {
        char text[16];
        // Three digits make text order equal number order; unpadded, "k10" would sort before "k2".
        // The falling case runs from k100 to k000.
        std::snprintf(text, sizeof text, "k%03d", c.increasing ? i : 100 - i);
        CValue key;
        key.SetText(text);
        ASSERT_EQ(map->Add(key, db.CreateObject("Object")), 1);
      }
      ASSERT_TRUE(db.Commit(true));
    }
    const std::string out = Dump(path);
    EXPECT_NE(out.find("class StringMap"), std::string::npos) << out;
    EXPECT_NE(out.find("map count 101 root "), std::string::npos);
    EXPECT_EQ(Occurrences(out, "class StringNode"), 3u);
    EXPECT_NE(out.find("node level 1, 2 entries"), std::string::npos);
    // Leaves are dumped in id order: the first leaf was the old root.
    const size_t first = out.find(c.first_leaf);
    // Searching on from the first match checks the order too. Had that search failed, npos + 1
    // wraps to 0 and the check on first reports it.
    const size_t second = out.find(c.second_leaf, first + 1);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    EXPECT_NE(out.find("key \"k050\""), std::string::npos);
  }
}

}  // namespace
