#include "store/file/object_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

#include "platform/files/file.h"
#include "store/base/scratch_dir.h"
#include "store/file/object_heap.h"

namespace {

using platform::FileError;

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const platform::FileOpenMode create{platform::FileAccess::kReadWrite,
                                        platform::FileShare::kExclusive,
                                        platform::FileCreation::kCreateNew, 0};
    ASSERT_TRUE(heap_.Open(dir_.Path("table"), create, nullptr));
    record_ = heap_.Alloc(CObjectTable::kRecordSize);
  }
  // Inserts objects and gives each a block, as a commit would.
  void InsertWithBlocks(CObjectTable& table, int count) {
    for (int i = 0; i < count; ++i) {
      const int32_t id = table.Insert(nullptr);
      table.SetBlock(id, heap_.Alloc(64));
    }
  }
  std::vector<int32_t> PageWords(int32_t handle, int count) {
    std::vector<int32_t> words;
    for (int i = 0; i < count; ++i) words.push_back(heap_.ReadWord(handle + 4 * i));
    return words;
  }

  ScratchDir dir_;
  platform::File file_;
  CObjectHeap heap_{file_, 524288};
  int32_t record_ = 0;
};

TEST_F(TableTest, GrowsASecondLevelAtThe512thObject) {
  CObjectTable table(heap_);
  InsertWithBlocks(table, 511);
  table.Write(record_);
  const int32_t leaf = table.GetRootHandle();
  EXPECT_EQ(table.GetRootLevel(), 0);

  InsertWithBlocks(table, 1);
  table.Write(record_);
  const int32_t root = table.GetRootHandle();
  EXPECT_NE(root, leaf);
  EXPECT_EQ(PageWords(record_, 5), (std::vector<int32_t>{0, 512, 512, root, 1}));
  const std::vector<int32_t> page = PageWords(root, 6);
  EXPECT_EQ(page[0], 2);
  EXPECT_EQ(page[2], 1);
  EXPECT_EQ(page[3], leaf);
  EXPECT_EQ(page[4], 512);
  EXPECT_EQ(PageWords(page[5], 4), (std::vector<int32_t>{1, 0, 512, table.Find(512, nullptr)}));

  // Reloaded, every id still finds its block.
  std::vector<int32_t> handles;
  for (int32_t id = 1; id <= 512; ++id) handles.push_back(table.Find(id, nullptr));
  CObjectTable again(heap_);
  again.Load(record_);
  for (int32_t id = 1; id <= 512; ++id) ASSERT_EQ(again.Find(id, nullptr), handles[id - 1]) << id;
  EXPECT_EQ(again.Find(513, nullptr), -1);
  EXPECT_EQ(again.Find(0, nullptr), -1);
}

// Blocks set in id order, out of order, for removed ids and after the
// leaf last set in went away with its last id: each lands on its own id or
// is refused.
TEST_F(TableTest, SetBlockFindsEachIdThroughRemovalsAndDroppedLeaves) {
  CObjectTable table(heap_);
  for (int i = 0; i < 1100; ++i) table.Insert(nullptr);  // leaves of 511, 511 and 78 ids
  for (int32_t id = 1; id <= 1100; ++id) ASSERT_TRUE(table.SetBlock(id, 1000 + id)) << id;
  for (int32_t id : {700, 3, 1099, 512, 511}) ASSERT_TRUE(table.SetBlock(id, 5000 + id)) << id;
  // The whole last leaf goes, right after a block was set in it.
  ASSERT_TRUE(table.SetBlock(1050, 6050));
  for (int32_t id = 1023; id <= 1100; ++id) ASSERT_TRUE(table.Remove(id)) << id;
  EXPECT_FALSE(table.SetBlock(1050, 7050));
  EXPECT_FALSE(table.SetBlock(1101, 7101));
  ASSERT_TRUE(table.Remove(600));
  EXPECT_FALSE(table.SetBlock(600, 7600));
  EXPECT_TRUE(table.SetBlock(601, 7601));
  for (int32_t id = 1; id <= 1100; ++id) {
    int32_t expected = 1000 + id;
    if (id == 700 || id == 3 || id == 512 || id == 511) expected = 5000 + id;
    if (id == 601) expected = 7601;
    if (id == 600 || id >= 1023) expected = -1;
    ASSERT_EQ(table.Find(id, nullptr), expected) << id;
  }
}

TEST(TablePageTest, FindIndexIsTheLastEntryNotAboveTheId) {
  // Dense keys, gaps where removed entries were dropped, one entry, keys
  // above 2^31, which compare unsigned, and an inner page's children's
  // first ids, evenly and unevenly spaced; each in a leaf and an inner page.
  const std::vector<std::vector<uint32_t>> layouts = {
      {5, 6, 7, 8, 9, 10, 11},
      {5, 6, 9, 10, 40, 41, 42, 300},
      {1, 100, 101, 102, 103, 104, 105, 106, 107},
      {17},
      {0x7FFFFFFEu, 0x7FFFFFFFu, 0x80000000u, 0x80000005u, 0xFFFFFFF0u},
      {1, 512, 1023, 1534, 2045, 2556},
      {1, 256, 2000, 2001, 2300, 9000, 9100},
  };
  for (int32_t level : {0, 1}) {
    for (const auto& keys : layouts) {
      CObjectTablePage page(level, static_cast<int32_t>(keys.size()));
      for (size_t i = 0; i < keys.size(); ++i) {
        page.entries[i] = {static_cast<int32_t>(keys[i]), static_cast<int32_t>(i)};
      }
      page.used = page.live = static_cast<int32_t>(keys.size());
      std::vector<uint32_t> ids;
      for (uint32_t key : keys) {
        for (uint32_t id : {key - 1, key, key + 1, key + 3}) ids.push_back(id);
      }
      ids.push_back(0);
      ids.push_back(0xFFFFFFFFu);
      for (uint32_t id : ids) {
        int32_t expected = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
          if (keys[i] <= id) expected = static_cast<int32_t>(i);
        }
        ASSERT_EQ(page.FindIndex(static_cast<int32_t>(id)), expected)
            << "id " << id << " among " << keys.size() << " keys from " << keys[0] << " at level "
            << level;
      }
    }
  }
}

TEST_F(TableTest, IdsAreNeverReused) {
  CObjectTable table(heap_);
  InsertWithBlocks(table, 3);
  EXPECT_TRUE(table.Remove(3));
  EXPECT_FALSE(table.Remove(3));
  EXPECT_EQ(table.Find(3, nullptr), -1);
  EXPECT_EQ(table.Insert(nullptr), 4);
  EXPECT_EQ(table.GetCount(), 3);
  table.Write(record_);
  CObjectTable again(heap_);
  again.Load(record_);
  EXPECT_EQ(again.Insert(nullptr), 5);
}

TEST_F(TableTest, AnEmptiedLeafIsFreedAtTheNextWrite) {
  CObjectTable table(heap_);
  InsertWithBlocks(table, 600);
  table.Write(record_);
  int32_t first_leaf = 0;
  table.ForEachPage([&](int32_t handle, int32_t level, int32_t) {
    if (level == 0 && first_leaf == 0) first_leaf = handle;
  });
  ASSERT_GT(heap_.GetBlockSize(first_leaf), 0);
  for (int32_t id = 1; id <= 511; ++id) ASSERT_TRUE(table.Remove(id));
  EXPECT_GT(heap_.GetBlockSize(first_leaf), 0) << "freed only when the table is written";
  table.Write(record_);
  EXPECT_EQ(heap_.GetBlockSize(first_leaf), -1);

  CObjectTable again(heap_);
  again.Load(record_);
  int visited = 0;
  again.ForEach([&](int32_t id, int32_t) {
    EXPECT_GT(id, 511);
    ++visited;
  });
  EXPECT_EQ(visited, 89);
  EXPECT_EQ(again.GetCount(), 89);
}

TEST_F(TableTest, LeavesFirstOnlyLookedUpInTakeChangesAsBefore) {
  // A lookup leaves a page of the file's table in the file; a change, a
  // removal or a write afterwards must still see all of it.
  CObjectTable table(heap_);
  InsertWithBlocks(table, 1200);
  table.Write(record_);
  std::vector<int32_t> handles(1201, -1);
  for (int32_t id = 1; id <= 1200; ++id) handles[id] = table.Find(id, nullptr);

  CObjectTable again(heap_);
  again.Load(record_);
  for (const int32_t id : {5, 600, 1100}) EXPECT_EQ(again.Find(id, nullptr), handles[id]);
  EXPECT_EQ(again.Find(1201, nullptr), -1);
  handles[600] = heap_.Alloc(64);
  EXPECT_TRUE(again.SetBlock(600, handles[600]));
  EXPECT_TRUE(again.Remove(1100));
  handles[1100] = -1;
  EXPECT_EQ(again.Find(1100, nullptr), -1);
  EXPECT_EQ(again.Find(1099, nullptr), handles[1099]);
  again.Write(record_);

  CObjectTable third(heap_);
  third.Load(record_);
  for (int32_t id = 1; id <= 1200; ++id) ASSERT_EQ(third.Find(id, nullptr), handles[id]) << id;
  int visited = 0;
  third.ForEach([&](int32_t id, int32_t handle) {
    EXPECT_EQ(handle, handles[id]);
    ++visited;
  });
  EXPECT_EQ(visited, 1199);
}

// A commit that moves a few records writes only their entries in a leaf
// read from the file, not the whole 4 KiB page, which lies across two pages
// of the system (in the database and again in the mirror); a page whose
// entries moved in it, or a new page, is written whole. Every round is read
// back by a table loaded afresh.
TEST_F(TableTest, MovedBlocksWriteOnlyTheirEntriesWhileTheLeafLiesAsRead) {
  CObjectTable first(heap_);
  InsertWithBlocks(first, 1200);  // leaves of 511, 511 and 178 ids
  first.Write(record_);
  std::vector<int32_t> handles(1202, -1);
  for (int32_t id = 1; id <= 1200; ++id) handles[id] = first.Find(id, nullptr);
  std::vector<int32_t> leaves;
  first.ForEachPage([&](int32_t handle, int32_t level, int32_t) {
    if (level == 0) leaves.push_back(handle);
  });
  ASSERT_EQ(leaves.size(), 3u);
  const auto entry = [](int32_t leaf, int32_t slot) { return int64_t{leaf} + 8 + 8 * slot; };

  struct Round {
    const char* what;
    std::vector<int32_t> moved;    // ids given a new block
    std::vector<int32_t> removed;  // ids removed first
    bool insert;                   // a new id, given a block
    std::vector<CRegionList::Region> leaf_writes;
  } rounds[] = {
      {"one id", {600}, {}, false, {{entry(leaves[1], 88), 8}}},
      {"a span of one leaf, and another leaf", {530, 520, 3}, {}, false,
       {{entry(leaves[0], 2), 8}, {entry(leaves[1], 8), 88}}},
      {"after a removal in the leaf", {600}, {700}, false, {{leaves[1], 8 + 8 * 510}}},
      {"the leaf that took a new id", {1100}, {}, true, {{leaves[2], 8 + 8 * 179}}},
      {"the leaf written whole before", {601}, {}, false, {{entry(leaves[1], 89), 8}}},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.what);
    CObjectTable table(heap_);
    table.Load(record_);
    for (int32_t id : round.removed) {
      ASSERT_TRUE(table.Remove(id));
      handles[id] = -1;
    }
    for (int32_t id : round.moved) {
      handles[id] = heap_.Alloc(64);
      ASSERT_TRUE(table.SetBlock(id, handles[id]));
    }
    if (round.insert) {
      const int32_t id = table.Insert(nullptr);
      handles[id] = heap_.Alloc(64);
      ASSERT_TRUE(table.SetBlock(id, handles[id]));
    }
    CRegionList regions;
    heap_.SetRegionList(&regions);
    table.Write(record_);
    heap_.SetRegionList(nullptr);
    std::vector<CRegionList::Region> leaf_writes;
    for (const CRegionList::Region& region : regions.regions()) {
      for (int32_t leaf : leaves) {
        if (region.offset >= leaf && region.offset < leaf + CObjectTablePage::kBlockSize) {
          leaf_writes.push_back(region);
        }
      }
    }
    ASSERT_EQ(leaf_writes.size(), round.leaf_writes.size());
    for (size_t i = 0; i < leaf_writes.size(); ++i) {
      EXPECT_EQ(leaf_writes[i].offset, round.leaf_writes[i].offset) << i;
      EXPECT_EQ(leaf_writes[i].length, round.leaf_writes[i].length) << i;
    }
    CObjectTable again(heap_);
    again.Load(record_);
    for (int32_t id = 1; id <= 1201; ++id) ASSERT_EQ(again.Find(id, nullptr), handles[id]) << id;
  }
}

TEST_F(TableTest, DamagedPagesAreRefusedBeforeAnyAllocation) {
  CObjectTable table(heap_);
  InsertWithBlocks(table, 2);
  table.Write(record_);
  const int32_t root = table.GetRootHandle();
  struct Case {
    int64_t offset;
    int32_t word;
  } damage[] = {
      {root, 600},      // more entries than a page holds
      {root, -1},       // a negative count
      {record_ + 16, 99},  // a level no table can reach
  };
  for (const Case& c : damage) {
    const int32_t original = heap_.ReadWord(c.offset);
    heap_.WriteWords(c.offset, &c.word, 1);
    CObjectTable broken(heap_);
    try {
      broken.Load(record_);
      broken.Find(2, nullptr);
      FAIL() << "damaged word " << c.word << " accepted";
    } catch (const FileError& error) {
      EXPECT_EQ(error.cause(), platform::kFileErrorEndOfFile);
    }
    heap_.WriteWords(c.offset, &original, 1);
  }
}

// What TakeInIdOrder answers for a copy of the map: the reference's
// objects by ascending id, and the copy left empty.
void ExpectTakenInIdOrder(const CObjectIdMap& map,
                          const std::unordered_map<int32_t, CPersistentObject*>& reference) {
  std::map<int32_t, CPersistentObject*> sorted(reference.begin(), reference.end());
  std::vector<CPersistentObject*> expected;
  for (const auto& entry : sorted) expected.push_back(entry.second);
  CObjectIdMap copy = map;
  EXPECT_EQ(copy.TakeInIdOrder(), expected);
  EXPECT_TRUE(copy.empty());
}

// The loaded-object index against a reference map, through growth, runs
// that wrap past the array's end and removals from the middle of runs.
TEST(ObjectIdMapTest, AgreesWithAReferenceMapThroughInsertsAndRemovals) {
  auto object = [](uint32_t n) { return reinterpret_cast<CPersistentObject*>(uintptr_t{n} * 16); };
  CObjectIdMap map;
  std::unordered_map<int32_t, CPersistentObject*> reference;
  std::mt19937 random(7);
  // Dense ids as a database hands them out, then a few far apart.
  std::uniform_int_distribution<int32_t> id(1, 3000);
  std::uniform_int_distribution<int32_t> far(INT32_MIN, INT32_MAX);
  for (uint32_t step = 1; step <= 40000; ++step) {
    const int32_t key = step % 10 == 0 ? far(random) : id(random);
    if (random() % 3 == 0) {
      auto found = reference.find(key);
      CPersistentObject* expected = found == reference.end() ? nullptr : found->second;
      ASSERT_EQ(map.Erase(key), expected) << step;
      reference.erase(key);
    } else {
      map.Set(key, object(step));
      reference[key] = object(step);
    }
    ASSERT_EQ(map.size(), reference.size());
    if (step % 1000 == 0) {
      for (const auto& [k, v] : reference) ASSERT_EQ(map.Find(k), v) << k;
      ExpectTakenInIdOrder(map, reference);
    }
  }
  // Dense ids alone are put in order without a sort.
  for (auto it = reference.begin(); it != reference.end();) {
    if (it->first < 1 || it->first > 3000) {
      map.Erase(it->first);
      it = reference.erase(it);
    } else {
      ++it;
    }
  }
  ExpectTakenInIdOrder(map, reference);
  for (int32_t k = 1; k <= 3000; ++k) {
    auto found = reference.find(k);
    EXPECT_EQ(map.Find(k), found == reference.end() ? nullptr : found->second) << k;
  }
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.Find(1), nullptr);
  EXPECT_EQ(map.Erase(1), nullptr);
}

}  // namespace
