// Small blocks: where the store's many little objects live in memory.
//
// A commit holds every new object, its name/value pairs, texts and entries
// until it ends, and a walk loads thousands; each is a heap block of a few
// dozen bytes. The store takes them from chunks of its own, carved by size
// class (16-byte steps up to 256 bytes), and a freed block goes on its
// class's free list for the next of that size. After a first small chunk
// the chunks are 2 MiB, aligned and advised for huge pages: on a virtual
// machine each fresh 4 KiB page costs a fault that is dear next to the
// bytes in it, and a huge page takes 512 of them at once.
//
// Each thread carves its own chunks and keeps its own free lists, without a
// lock; a block freed on another thread joins that thread's lists. Chunks
// are never given back: a request is one process, and a longer-lived one
// reuses its freed blocks. Larger blocks, and every block under a memory
// sanitizer (which must see each allocation), come from the global heap.
#ifndef STORE_BASE_SMALL_BLOCKS_H_
#define STORE_BASE_SMALL_BLOCKS_H_

#include <cstddef>
#include <new>
#include <string>

namespace small_blocks {

// A block of at least `size` bytes, 16-byte aligned. Throws std::bad_alloc.
void* Allocate(std::size_t size);
// Null instead of throwing.
void* TryAllocate(std::size_t size) noexcept;
// `size` must be the size the block was allocated with.
void Free(void* block, std::size_t size) noexcept;
// False when every block comes from the global heap (under a sanitizer).
bool Pooled() noexcept;

// An array of `size` bytes: from 1 MiB up a mapping of its own, advised for
// huge pages and unmapped when freed; below, from the global heap. Throws
// std::bad_alloc.
void* AllocateArray(std::size_t size);
// `size` must be the size the array was allocated with.
void FreeArray(void* array, std::size_t size) noexcept;

// A standard allocator over a pair of the functions above.
template <typename T, void* (*kAllocate)(std::size_t), void (*kFree)(void*, std::size_t) noexcept>
struct FunctionAllocator {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = FunctionAllocator<U, kAllocate, kFree>;
  };
  FunctionAllocator() = default;
  template <typename U>
  FunctionAllocator(const FunctionAllocator<U, kAllocate, kFree>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(kAllocate(n * sizeof(T))); }
  void deallocate(T* array, std::size_t n) noexcept { kFree(array, n * sizeof(T)); }
  template <typename U>
  bool operator==(const FunctionAllocator<U, kAllocate, kFree>&) const noexcept {
    return true;
  }
};

// For the small arrays of the store's lists (a list of a few element
// pointers is one small block).
template <typename T>
using BlockAllocator = FunctionAllocator<T, Allocate, Free>;

// A byte text whose characters, past the few a string holds in itself, are
// a small block (a map entry's key).
using BlockString = std::basic_string<char, std::char_traits<char>, BlockAllocator<char>>;

// For the store's large arrays (the loaded objects by id) that a bulk run
// touches all over.
template <typename T>
using ArrayAllocator = FunctionAllocator<T, AllocateArray, FreeArray>;

}  // namespace small_blocks

// Gives a class (and every class derived from it) allocation from the small
// blocks. Placement new and nothrow new stay as they are everywhere else; a
// nothrow new whose constructor throws leaves its block unused (the size a
// free needs is not passed to that form's delete).
#define STORE_SMALL_BLOCK_ALLOCATED                                                        \
  static void* operator new(std::size_t size) { return small_blocks::Allocate(size); }    \
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {           \
    return small_blocks::TryAllocate(size);                                               \
  }                                                                                        \
  static void* operator new(std::size_t, void* place) noexcept { return place; }          \
  static void operator delete(void* block, std::size_t size) noexcept {                   \
    small_blocks::Free(block, size);                                                      \
  }                                                                                        \
  static void operator delete(void*, void*) noexcept {}

#endif  // STORE_BASE_SMALL_BLOCKS_H_
