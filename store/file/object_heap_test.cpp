#include "store/file/object_heap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "platform/files/file.h"
#include "store/base/little_endian.h"
#include "store/base/scratch_dir.h"

namespace {

using platform::FileAccess;
using platform::FileCreation;
using platform::FileError;
using platform::FileOpenMode;
using platform::FileShare;

const FileOpenMode kCreate{FileAccess::kReadWrite, FileShare::kExclusive, FileCreation::kCreateNew,
                           0};

class HeapTest : public ::testing::Test {
 protected:
  // A heap on a new file; growth unit 0 lays blocks out back to back.
  void OpenHeap(int32_t growth_unit) {
    heap_ = std::make_unique<CObjectHeap>(file_, growth_unit);
    ASSERT_TRUE(heap_->Open(dir_.Path("heap"), kCreate, nullptr));
  }
  int32_t Word(int64_t offset) { return heap_->ReadWord(offset); }
  // Size, previous and next link of the block at `offset`.
  std::vector<int32_t> Head(int64_t offset) { return {Word(offset), Word(offset + 4), Word(offset + 8)}; }
  int32_t Tag(int64_t offset) { return Word(offset + 12 + Word(offset)); }

  ScratchDir dir_;
  platform::File file_;
  std::unique_ptr<CObjectHeap> heap_;
};

TEST_F(HeapTest, FirstAllocationGrowsAnEmptyFileByOneUnit) {
  OpenHeap(524288);
  CRegionList regions;
  heap_->SetRegionList(&regions);
  EXPECT_EQ(heap_->Alloc(20), 28);
  EXPECT_EQ(heap_->GetLength(), 524288);
  EXPECT_EQ(Head(16), (std::vector<int32_t>{20, 0, 0}));
  EXPECT_EQ(Word(48), 16);
  EXPECT_EQ(Head(52), (std::vector<int32_t>{524220, -1, -1}));
  EXPECT_EQ(Word(524284), 52);
  EXPECT_EQ(heap_->GetFreeHead(), 52);
  EXPECT_EQ(heap_->GetFirstBlock(), 28);
  // The grown range covers the whole new file, header included.
  ASSERT_FALSE(regions.regions().empty());
  EXPECT_EQ(regions.regions()[0].offset, 0);
  EXPECT_EQ(regions.regions()[0].length, 524288);

  heap_->WriteHeader();
  EXPECT_EQ(Word(4), 28);
  EXPECT_EQ(Word(8), 52);
  // The file's length, which a file cut short no longer reaches.
  EXPECT_EQ(Word(12), 524288);
}

TEST(RegionListTest, CoalescedRangesCoverExactlyWhatWasAdded) {
  // Ranges that meet, touch, reach left of an earlier one or lie apart, in
  // an order like a commit's: the coalesced list is their union, sorted and
  // with no two ranges touching.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    CRegionList regions;
    std::vector<bool> covered(4096, false);
    for (int i = 0; i < 200; ++i) {
      const int64_t offset = static_cast<int64_t>(random() % 4000);
      const int64_t length = static_cast<int64_t>(random() % 90);
      regions.Add(offset, length);
      for (int64_t at = offset; at < offset + length; ++at) covered[static_cast<size_t>(at)] = true;
    }
    std::vector<bool> seen(4096, false);
    int64_t previous_end = -1;
    for (const CRegionList::Region& region : regions.Coalesced()) {
      ASSERT_GT(region.length, 0);
      ASSERT_GT(region.offset, previous_end);
      previous_end = region.offset + region.length;
      for (int64_t at = region.offset; at < previous_end; ++at) seen[static_cast<size_t>(at)] = true;
    }
    ASSERT_EQ(seen, covered) << "round " << round;
  }
}

TEST_F(HeapTest, SplitsOnlyWhenThirtyTwoBytesRemain) {
  for (int32_t spare : {31, 32}) {
    ScratchDir dir;
    platform::File file;
    CObjectHeap heap(file, 0);
    ASSERT_TRUE(heap.Open(dir.Path("heap"), kCreate, nullptr));
    const int32_t big = heap.Alloc(100);
    heap.Alloc(8);  // keeps the freed block from touching the end
    heap.Free(big);
    ASSERT_EQ(heap.GetFreeHead(), 16);
    EXPECT_EQ(heap.Alloc(100 - spare), 28);
    if (spare == 31) {
      EXPECT_EQ(heap.ReadWord(16), 100) << "the whole block is taken";
      EXPECT_EQ(heap.GetFreeHead(), -1);
    } else {
      EXPECT_EQ(heap.ReadWord(16), 68);
      EXPECT_EQ(heap.GetFreeHead(), 16 + 68 + 16);
      EXPECT_EQ(heap.ReadWord(100), 16) << "a free block of 16 payload bytes remains";
    }
  }
}

TEST_F(HeapTest, FreeMergesWithBothNeighboursAndKeepsTheLeftPlace) {
  OpenHeap(0);
  const int32_t sizes[] = {40, 24, 56, 16, 32, 16};
  int32_t handle[6];
  for (int i = 0; i < 6; ++i) handle[i] = heap_->Alloc(sizes[i]);
  const int64_t a = handle[0] - 12, c = handle[2] - 12, e = handle[4] - 12;
  heap_->Free(handle[4]);  // list: E
  heap_->Free(handle[0]);  // list: A E
  heap_->Free(handle[2]);  // list: C A E
  ASSERT_EQ(heap_->GetFreeHead(), c);

  heap_->Free(handle[1]);
  EXPECT_EQ(heap_->GetFreeHead(), a) << "the right block was unlinked";
  EXPECT_EQ(Head(a), (std::vector<int32_t>{40 + 24 + 56 + 32, -1, static_cast<int32_t>(e)}));
  EXPECT_EQ(Tag(a), a);
  EXPECT_EQ(Word(e + 4), a);

  // Freeing D merges it into the blocks on both sides again.
  heap_->Free(handle[3]);
  EXPECT_EQ(Head(a)[0], 40 + 24 + 56 + 16 + 32 + 64);
  EXPECT_EQ(Head(a)[2], -1);
  EXPECT_EQ(Tag(a), a);
}

TEST_F(HeapTest, FreeLeavesAloneWhatIsNoBlockInUse) {
  OpenHeap(0);
  const int32_t first = heap_->Alloc(24);
  const int32_t second = heap_->Alloc(24);
  heap_->Alloc(24);
  heap_->Free(first);
  // The first block has the header's zero word before it: no left merge.
  EXPECT_EQ(Head(16), (std::vector<int32_t>{24, -1, -1}));
  heap_->Free(first);  // already free
  heap_->Free(second + 4);  // not a block
  heap_->Free(-5);
  heap_->Free(999999);
  EXPECT_EQ(heap_->GetFreeHead(), 16);
  heap_->Free(second);  // merges left with the first
  EXPECT_EQ(Head(16), (std::vector<int32_t>{24 + 24 + 16, -1, -1}));
}

TEST_F(HeapTest, DamagedFilesRaiseInsteadOfLoopingOrStrayingOutside) {
  OpenHeap(0);
  const int32_t a = heap_->Alloc(24);
  const int32_t b = heap_->Alloc(24);
  heap_->Alloc(24);
  heap_->Free(a);
  (void)b;
  // A free block whose next link points at itself.
  const int32_t cycle[2] = {-1, static_cast<int32_t>(a - 12)};
  heap_->WriteWords(a - 12 + 4, cycle, 2);
  try {
    heap_->Alloc(1000);
    FAIL() << "a cyclic free list was walked";
  } catch (const FileError& error) {
    EXPECT_EQ(error.cause(), platform::kFileErrorInvalidFile);
  }
  // A link past the end of the file is a bad seek.
  const int32_t far[2] = {-1, 1 << 30};
  heap_->WriteWords(a - 12 + 4, far, 2);
  try {
    heap_->Alloc(1000);
    FAIL() << "a link past the file was followed";
  } catch (const FileError& error) {
    EXPECT_EQ(error.cause(), platform::kFileErrorBadSeek);
  }
}

TEST_F(HeapTest, SeeksAreBoundedByTheHeapLength) {
  OpenHeap(0);
  heap_->Alloc(24);
  const int64_t length = heap_->GetLength();
  using platform::SeekOrigin;
  EXPECT_EQ(heap_->Seek(length, SeekOrigin::kBegin), length);
  EXPECT_EQ(heap_->Seek(-length, SeekOrigin::kEnd), 0);
  struct Case {
    int64_t offset;
    SeekOrigin origin;
  } bad[] = {{length + 1, SeekOrigin::kBegin}, {-1, SeekOrigin::kBegin},
             {1, SeekOrigin::kEnd},            {-length - 1, SeekOrigin::kEnd},
             {-1, SeekOrigin::kCurrent}};
  for (const Case& c : bad) {
    heap_->Seek(0, SeekOrigin::kBegin);
    try {
      heap_->Seek(c.offset, c.origin);
      FAIL() << c.offset;
    } catch (const FileError& error) {
      EXPECT_EQ(error.cause(), platform::kFileErrorBadSeek);
    }
  }
}

TEST_F(HeapTest, ReadOnlyAndOutOfRangeAllocationsFail) {
  OpenHeap(524288);
  EXPECT_EQ(heap_->Alloc(0), -1);
  EXPECT_EQ(heap_->Alloc(CObjectHeap::kMaxPayload + 1), -1);
  heap_->Alloc(20);
  // Growth that would pass 2^31 bytes fails.
  EXPECT_EQ(heap_->Alloc(CObjectHeap::kMaxPayload), -1);
  heap_->WriteHeader();
  heap_->Close();
  CObjectHeap reader(file_, 524288);
  const FileOpenMode read_only{FileAccess::kRead, FileShare::kDenyWrite,
                               FileCreation::kOpenExisting, 0};
  ASSERT_TRUE(reader.Open(dir_.Path("heap"), read_only, nullptr));
  EXPECT_EQ(reader.GetFirstBlock(), 28);
  EXPECT_EQ(reader.Alloc(20), -1);
}

// Random allocations and frees with a growth unit, so that runs of blocks are
// carved off one free area: after every header write the file, read on its
// own, holds blocks back to back with matching tags, exactly the blocks in
// use, and a free list whose links run both ways through every free block.
TEST_F(HeapTest, TheWrittenFileIsAWholeHeapAfterEveryHeaderWrite) {
  OpenHeap(4096);
  std::mt19937 random(11);
  std::vector<int32_t> live;
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 30; ++i) {
      if (!live.empty() && random() % 3 == 0) {
        const size_t pick = random() % live.size();
        heap_->Free(live[pick]);
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(pick));
      } else {
        live.push_back(heap_->Alloc(static_cast<int32_t>(8 + random() % 300)));
      }
    }
    heap_->WriteHeader();

    std::ifstream in(dir_.Path("heap"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(static_cast<int64_t>(bytes.size()), heap_->GetLength());
    auto word = [&](int64_t at) { return LoadInt32(bytes.data() + at); };
    std::set<int32_t> used;
    std::map<int64_t, std::pair<int32_t, int32_t>> free_links;  // block -> prev, next
    int64_t at = CObjectHeap::kHeaderSize;
    while (at < static_cast<int64_t>(bytes.size())) {
      const int32_t size = word(at);
      ASSERT_GE(size, 0) << "round " << round << " at " << at;
      ASSERT_LE(at + size + 16, static_cast<int64_t>(bytes.size())) << at;
      ASSERT_EQ(word(at + 12 + size), at) << "tag of " << at;
      if (word(at + 4) == 0 && word(at + 8) == 0) {
        used.insert(static_cast<int32_t>(at + 12));
      } else {
        free_links[at] = {word(at + 4), word(at + 8)};
      }
      at += size + 16;
    }
    ASSERT_EQ(used, std::set<int32_t>(live.begin(), live.end())) << "round " << round;
    ASSERT_EQ(word(8), heap_->GetFreeHead());
    int64_t previous = -1;
    size_t listed = 0;
    for (int64_t block = word(8); block > 0; block = free_links[block].second) {
      ASSERT_EQ(free_links.count(block), 1u) << "round " << round << ": " << block;
      ASSERT_EQ(free_links[block].first, previous) << "back link of " << block;
      previous = block;
      ASSERT_LE(++listed, free_links.size());
    }
    ASSERT_EQ(listed, free_links.size()) << "round " << round;
  }
}

}  // namespace
