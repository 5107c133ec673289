// CObjectHeap: the block heap inside an object database file.
//
// The file is a 16-byte header followed by blocks back to back. A block at
// offset p with a payload of n bytes is n + 16 bytes long: size n, the
// previous and next links of the free list (both 0 while the block is in
// use, -1 at either end of the list), the payload, and a boundary tag
// holding p. Callers know blocks by their handle, p + 12. Allocation is
// first fit with a split when at least 32 bytes remain; freeing merges with
// free neighbours found through the tags; the file grows in steps of the
// growth unit and never shrinks.
//
// Every position is checked against the heap's own record of the file
// length (bad seek, cause 9), and every walk of the free list is bounded by
// the number of blocks the file can hold and checks each block's back link,
// so a damaged file raises an error instead of looping or handing out a
// block in use.
//
// The header's last word, 0 in files of earlier releases, records the file
// length the header was written for: a file found shorter lost its end (a
// half-done copy, a lost extension). Earlier releases write 0 there again,
// and may grow a file without rewriting the header, so 0 and a longer file
// are no damage; such a file must still end with a whole block.
//
// The flag word's last byte, 0 in files of earlier releases (which write it
// back as they read it), names the generation of the stored form the file
// was last written in (kStoredGeneration): a program meets a newer one
// before it reads or writes anything else.
//
// The file's last block is the count trailer where a commit of this
// release wrote one: a block in use of kTrailerPayload bytes (a mark of two
// words, the commit count, the generation and a check word over them and
// the block's offset), which nothing in the table names. It keeps a second
// copy of the commit count and the generation at the other end of the file
// from the header and the table's record, so that damage to the first page
// does not take both. The heap keeps it last: a growth lays its new area
// where the trailer was and writes the trailer again after it. Earlier
// releases see a block in use and grow past it; it is then no longer the
// last block, is ignored (36 bytes lost) and the next commit writes a new
// one at the end. While a region list is attached, every byte range the
// heap writes (except the flag word) is appended to it, so that a mirrored
// commit can copy exactly those ranges.
//
// The heap does not own the file; its database does.
#ifndef STORE_FILE_OBJECT_HEAP_H_
#define STORE_FILE_OBJECT_HEAP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/file.h"

// Byte ranges written during a mirrored commit, in the order of writing. A
// range that touches or overlaps the one before it is merged into it.
// Coalesced gives the same bytes as the fewest ranges in offset order: the
// copy reads every range from the finished database, so its order does not
// matter, only that every written byte is covered.
class CRegionList {
 public:
  struct Region {
    int64_t offset;
    int64_t length;
  };

  static constexpr size_t kJoinDistance = 4;

  void Add(int64_t offset, int64_t length);
  void Clear() { regions_.clear(); }
  void Reserve(size_t count) { regions_.reserve(count); }
  const std::vector<Region>& regions() const { return regions_; }
  std::vector<Region> Coalesced() const;

 private:
  std::vector<Region> regions_;
};

class CObjectHeap {
 public:
  static constexpr int32_t kHeaderSize = 16;
  static constexpr int32_t kBlockOverhead = 16;
  static constexpr int32_t kHandleOffset = 12;  // handle = block offset + 12
  static constexpr int32_t kSplitThreshold = 32;
  static constexpr int32_t kMaxPayload = 2147483631;  // 2^31 - 17
  static constexpr int32_t kTrailerPayload = 20;
  static constexpr int32_t kTrailerBlock = kTrailerPayload + kBlockOverhead;
  static constexpr int64_t kMaxPosition = 2147483647;

  // `growth_unit` 0 grows the file by exactly what an allocation needs.
  CObjectHeap(platform::File& file, int32_t growth_unit);
  CObjectHeap(const CObjectHeap&) = delete;
  CObjectHeap& operator=(const CObjectHeap&) = delete;

  // Opens the file and reads the header of a non-empty file. False when the
  // file cannot be opened (cause in `error`) or its header is cut short
  // (invalid file, 6).
  bool Open(const std::string& path, const platform::FileOpenMode& mode,
            platform::FileError* error);
  // Closes the file. What was written since the last flush and still waits
  // in the file's cache is dropped: every commit ends with a flush, so that
  // is only ever part of an aborted commit.
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  bool CanWrite() const { return file_.IsOpen() && file_.CanWrite(); }

  // Reads the header of a file the caller opened (for a check of a file
  // that is no open database). False when it is cut short.
  bool Attach();
  // Whether the file is whole as far as a few reads can tell: its length
  // not below the recorded one, its last block ending at the end of the
  // file (where the length is not recorded, or the file grew past it), the
  // first block and the free list's head block inside the file and of their
  // kinds. A failure says what was found in `finding`.
  bool CheckWhole(std::string* finding);

  // Positions the file, checked against the heap's length (bad seek, 9).
  int64_t Seek(int64_t offset, platform::SeekOrigin origin);

  // The handle of a new block with a payload of at least `size` bytes, or -1
  // when the file is read-only, the size is out of range or the file cannot
  // grow.
  int32_t Alloc(int32_t size);
  // Frees a block in use. Anything that does not look like one, or whose
  // neighbours look inconsistent, is left alone: the block is never reused.
  void Free(int32_t handle);
  // Extends the file for a payload of `size` bytes: the usable size of the
  // new area, which starts at `start`, or 0 when the file cannot grow.
  int32_t Grow(int32_t size, int32_t& start);

  // The flag word at offset 0 always; the rest of the header when it
  // changed. Then the file is flushed.
  void WriteHeader();
  // The flag word alone, then a flush unless `flush` is false (the caller
  // flushes the file itself). Never recorded as a region.
  void WriteMark(bool flush = true);

  // Writes the trailer with the commit count and the generation, made at
  // the end of the file when the file has none (the file grows by one
  // block); before the header, which records the length.
  void WriteTrailer(uint32_t commit_count, int32_t generation);
  bool HasTrailer() const { return trailer_ >= 0; }
  // Whether the kTrailerBlock bytes at `bytes`, lying at `offset` in a
  // file, are a trailer; its count and generation through the pointers.
  static bool DecodeTrailer(const uint8_t* bytes, int64_t offset, uint32_t* commit_count,
                            int32_t* generation);

  void SetRegionList(CRegionList* regions) { regions_ = regions; }
  void RecordRegion(int64_t offset, int64_t length);

  bool IsMarked() const { return flags_[kMarkByte] != 0; }
  // The stored form's generation the flag word names (0: not named, a file
  // of an earlier release), set in memory for the next flag word written.
  static constexpr int kGenerationByte = 3;
  int32_t GetGeneration() const { return flags_[kGenerationByte]; }
  void SetGeneration(int32_t generation) {
    flags_[kGenerationByte] = static_cast<uint8_t>(generation);
  }
  void SetMark(bool marked) { flags_[kMarkByte] = marked ? 1 : 0; }
  int32_t GetFirstBlock() const { return first_block_; }
  int32_t GetFreeHead() const { return free_head_; }
  int64_t GetLength() const { return length_; }
  // The length the header records; 0 in a file of an earlier release.
  int64_t GetRecordedLength() const { return recorded_length_; }
  // The payload size of the block in use at `handle`, or -1 when the handle
  // names no such block.
  int32_t GetBlockSize(int32_t handle);
  // The block at `handle` from its head on: `room` bytes of the file's
  // mapping where it holds them all, else up to `room` bytes read into
  // `buffer` in one read (fewer only where the file ends); `*got` tells how
  // many. The payload starts kHandleOffset bytes in. `*size` is the payload
  // size of the block in use there, or -1 as GetBlockSize answers (`room`
  // must hold the head).
  const uint8_t* ReadBlockStart(int32_t handle, uint8_t* buffer, size_t room, size_t* got,
                                int32_t* size);
  platform::File& file() { return file_; }

  // Raw little-endian words at a position (reads raise end of file when cut
  // short; writes, of at most kMaxWords words, are recorded as regions).
  static constexpr int kMaxWords = 5;
  int32_t ReadWord(int64_t offset);
  void WriteWords(int64_t offset, const int32_t* words, int count);

 private:
  struct BlockHead {
    int32_t size = 0;
    int32_t prev = 0;
    int32_t next = 0;
  };

  // Reads size and links; a short read leaves zeros.
  BlockHead ReadHead(int64_t offset);
  static BlockHead DecodeHead(const uint8_t* bytes);
  void WriteWord(int64_t offset, int32_t value) { WriteWords(offset, &value, 1); }
  void WriteUsedBlock(int64_t offset, int32_t size);
  void WriteFreeBlock(int64_t offset, int32_t size, int32_t prev, int32_t next);
  void SetNextLink(int32_t block, int32_t next);  // block <= 0 means the list head
  void SetPrevLink(int32_t block, int32_t prev);  // block <= 0 means nothing
  void Unlink(const BlockHead& head);
  int32_t AllocFromGrowth(int32_t size);
  // Splits a block of `size` bytes off the free list's head block (at
  // `offset`, `block_size` bytes, followed on the list by `next`); the rest
  // becomes the held tail.
  int32_t SplitListHead(int64_t offset, int32_t block_size, int32_t next, int32_t size);
  // Writes the held tail's head, tag and back link, if one is held.
  void WriteTail();
  void ThrowIfWalkTooLong(int64_t& steps) const;
  // Raises invalid file (6) unless the neighbours on the free list of the
  // free block at `offset` link back to it.
  void CheckLinks(int64_t offset, const BlockHead& head);
  // The trailer block at trailer_ with the values last written.
  void WriteTrailerBlock();

  platform::File& file_;
  int32_t growth_unit_;
  CRegionList* regions_ = nullptr;
  static constexpr int kMarkByte = 2;

  uint8_t flags_[4] = {0, 0, 0, 0};  // bytes 0, 1 and 3 written back as read
  int32_t first_block_ = -1;
  int32_t free_head_ = -1;
  int64_t length_ = 0;
  int64_t recorded_length_ = 0;
  bool header_changed_ = false;
  int64_t trailer_ = -1;  // offset of the trailer block, -1 without one
  uint32_t trailer_count_ = 0;
  int32_t trailer_generation_ = 0;
  // The free list's head block while allocations are split off its front:
  // its head, its tag and its successor's back link are held here instead
  // of being written again for every block a bulk commit carves off it.
  // They are written before anything else reads or changes the heap and
  // before every flush, so that the file's final bytes are the same.
  struct Tail {
    int64_t offset = 0;
    int32_t size = 0;
    int32_t next = 0;
    bool held = false;
  };
  Tail tail_;
};

#endif  // STORE_FILE_OBJECT_HEAP_H_
