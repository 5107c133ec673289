#include "store/base/small_blocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define STORE_SMALL_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define STORE_SMALL_BLOCKS_FROM_HEAP 1
#endif
#endif

namespace small_blocks {
namespace {

#ifdef STORE_SMALL_BLOCKS_FROM_HEAP
constexpr bool kFromHeap = true;
#else
constexpr bool kFromHeap = false;
#endif

constexpr std::size_t kStep = 16;
constexpr std::size_t kLargest = 256;
constexpr std::size_t kClasses = kLargest / kStep;
// The first chunk serves a request that makes a few hundred objects without
// touching more pages than it uses; later ones are one huge page each.
constexpr std::size_t kFirstChunk = 256 * 1024;
constexpr std::size_t kChunk = 2 * 1024 * 1024;
constexpr std::size_t kOwnMapping = 1024 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

// Trivially destructible, so a thread's pool costs no exit handler.
struct Pool {
  FreeBlock* free[kClasses];
  char* next;
  char* end;
  bool first_taken;
};

thread_local Pool pool{};

std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kStep; }

std::size_t MappedSize(std::size_t size) { return (size + kChunk - 1) / kChunk * kChunk; }

// A fresh chunk, or null when the system has no memory left. A huge one's
// size is a multiple of kChunk, and it starts on a kChunk boundary.
char* MapChunk(std::size_t size, bool huge) {
  if (!huge) {
    void* place = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return place == MAP_FAILED ? nullptr : static_cast<char*>(place);
  }
  // One huge page more than asked, then the unaligned ends cut away, gives
  // an aligned chunk the kernel can back with huge pages.
  void* place =
      mmap(nullptr, size + kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (place == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(place);
  const std::uintptr_t aligned = (start + kChunk - 1) & ~(static_cast<std::uintptr_t>(kChunk) - 1);
  if (aligned > start) munmap(place, aligned - start);
  const std::uintptr_t tail = aligned + size;
  const std::uintptr_t mapped_end = start + size + kChunk;
  if (mapped_end > tail) munmap(reinterpret_cast<void*>(tail), mapped_end - tail);
  auto* chunk = reinterpret_cast<char*>(aligned);
  // Only advice: without it (or without huge pages) the chunk is plain pages.
  madvise(chunk, size, MADV_HUGEPAGE);
  return chunk;
}

void* Carve(std::size_t bytes) noexcept {
  Pool& own = pool;
  if (static_cast<std::size_t>(own.end - own.next) < bytes) {
    const bool huge = own.first_taken;
    const std::size_t size = huge ? kChunk : kFirstChunk;
    char* chunk = MapChunk(size, huge);
    if (chunk == nullptr) return nullptr;
    // What was left of the old chunk is too small for this block; it goes
    // to the free lists of the sizes it holds rather than being lost.
    while (static_cast<std::size_t>(own.end - own.next) >= kStep) {
      const std::size_t left = static_cast<std::size_t>(own.end - own.next);
      const std::size_t piece = left >= kLargest ? kLargest : left - left % kStep;
      auto* block = reinterpret_cast<FreeBlock*>(own.next);
      const std::size_t index = ClassOf(piece);
      block->next = own.free[index];
      own.free[index] = block;
      own.next += piece;
    }
    own.first_taken = true;
    own.next = chunk;
    own.end = chunk + size;
  }
  void* block = own.next;
  own.next += bytes;
  return block;
}

}  // namespace

void* TryAllocate(std::size_t size) noexcept {
  if (kFromHeap || size > kLargest) return ::operator new(size, std::nothrow);
  const std::size_t index = ClassOf(size);
  Pool& own = pool;
  if (FreeBlock* block = own.free[index]) {
    own.free[index] = block->next;
    // Freed blocks lie all over the chunks and are cold by the time they
    // are taken again; objects are made several at a time, so fetching the
    // next one now hides most of its miss. (Not the end of the list: a
    // fetch of address zero costs a fruitless page walk.)
    if (FreeBlock* next = block->next) __builtin_prefetch(next, 1);
    return block;
  }
  return Carve((index + 1) * kStep);
}

void* Allocate(std::size_t size) {
  void* block = TryAllocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void Free(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (kFromHeap || size > kLargest) {
    ::operator delete(block);
    return;
  }
  Pool& own = pool;
  auto* freed = static_cast<FreeBlock*>(block);
  const std::size_t index = ClassOf(size);
  freed->next = own.free[index];
  own.free[index] = freed;
}

void* AllocateArray(std::size_t size) {
  if (!kFromHeap && size >= kOwnMapping) {
    char* array = MapChunk(MappedSize(size), true);
    if (array == nullptr) throw std::bad_alloc();
    return array;
  }
  return ::operator new(size);
}

void FreeArray(void* array, std::size_t size) noexcept {
  if (array == nullptr) return;
  if (!kFromHeap && size >= kOwnMapping) {
    munmap(array, MappedSize(size));
    return;
  }
  ::operator delete(array);
}

bool Pooled() noexcept { return !kFromHeap; }

}  // namespace small_blocks
