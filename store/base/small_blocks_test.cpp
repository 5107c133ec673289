#include "store/base/small_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Block {
  unsigned char* bytes;
  std::size_t size;
};

bool Filled(const Block& block, unsigned char mark) {
  for (std::size_t i = 0; i < block.size; ++i) {
    if (block.bytes[i] != mark) return false;
  }
  return true;
}

// Blocks of every size around the class edges, spread over several chunks,
// are aligned and never overlap: each keeps the bytes written into it while
// the others are written. Freed blocks are handed out again.
TEST(SmallBlocksTest, BlocksOfEverySizeAreAlignedAndKeepTheirBytes) {
  const std::size_t sizes[] = {0, 1, 15, 16, 17, 40, 64, 100, 160, 255, 256, 257, 4096};
  std::vector<Block> blocks;
  for (int round = 0; round < 3000; ++round) {
    for (std::size_t size : sizes) {
      auto* bytes = static_cast<unsigned char*>(small_blocks::Allocate(size));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 16, 0u) << size;
      std::memset(bytes, static_cast<int>(blocks.size() % 251), size);
      blocks.push_back({bytes, size});
    }
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_TRUE(Filled(blocks[i], static_cast<unsigned char>(i % 251))) << i;
  }
  // Free every other block and take as many again: the survivors keep their
  // bytes while the new blocks are written over.
  std::vector<Block> kept;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i % 2) {
      small_blocks::Free(blocks[i].bytes, blocks[i].size);
    } else {
      kept.push_back(blocks[i]);
    }
  }
  std::vector<Block> again;
  for (std::size_t i = 1; i < blocks.size(); i += 2) {
    auto* bytes = static_cast<unsigned char*>(small_blocks::Allocate(blocks[i].size));
    std::memset(bytes, 0xEE, blocks[i].size);
    again.push_back({bytes, blocks[i].size});
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ASSERT_TRUE(Filled(kept[i], static_cast<unsigned char>((2 * i) % 251))) << i;
  }
  for (const Block& block : again) small_blocks::Free(block.bytes, block.size);
  for (const Block& block : kept) small_blocks::Free(block.bytes, block.size);
}

// A block made on one thread and freed on another serves that thread's next
// allocations of its size, while this thread's own blocks stay intact.
TEST(SmallBlocksTest, BlocksFreedOnAnotherThreadServeThatThread) {
  std::vector<void*> made;
  for (int i = 0; i < 1000; ++i) {
    made.push_back(small_blocks::Allocate(48));
    std::memset(made.back(), 0x11, 48);
  }
  void* own = small_blocks::Allocate(48);
  std::memset(own, 0x22, 48);
  std::set<void*> reused;
  std::thread other([&] {
    for (void* block : made) small_blocks::Free(block, 48);
    std::vector<void*> mine;
    for (std::size_t i = 0; i < made.size(); ++i) {
      mine.push_back(small_blocks::Allocate(48));
      std::memset(mine.back(), 0x5A, 48);
    }
    reused.insert(mine.begin(), mine.end());
    for (void* block : mine) small_blocks::Free(block, 48);
  });
  other.join();
  if (small_blocks::Pooled()) {
    EXPECT_EQ(reused, std::set<void*>(made.begin(), made.end()));
  }
  EXPECT_TRUE(Filled({static_cast<unsigned char*>(own), 48}, 0x22));
  small_blocks::Free(own, 48);
}


// Arrays below and above the size that gets a mapping of its own, and one
// that is not a whole number of huge pages, keep their bytes.
TEST(SmallBlocksTest, ArraysOfEverySizeKeepTheirBytes) {
  const std::size_t sizes[] = {16, 4096, (1u << 20) - 16, 1u << 20, (3u << 20) + 40};
  std::vector<Block> arrays;
  for (std::size_t size : sizes) {
    auto* bytes = static_cast<unsigned char*>(small_blocks::AllocateArray(size));
    std::memset(bytes, static_cast<int>(arrays.size() + 1), size);
    arrays.push_back({bytes, size});
  }
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    EXPECT_TRUE(Filled(arrays[i], static_cast<unsigned char>(i + 1))) << arrays[i].size;
    small_blocks::FreeArray(arrays[i].bytes, arrays[i].size);
  }
}

}  // namespace
