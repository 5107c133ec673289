/*
 * Keeps variable-sized blocks in one file and hands them out by handle, the position of a block's
 * payload. A block is a head of three words (size, previous link, next link), the payload, and a
 * tag that repeats the block's own position; free blocks form a doubly linked list that starts at
 * free_head_. Alloc takes the first block on that list that fits and otherwise extends the file,
 * while Free merges a block with its free neighbours. The rest of a split list head stays in
 * memory as tail_ until WriteTail stores it, so code that reads blocks has to write it first.
 */
#include "store/file/object_heap.h"

#include <algorithm>

#include "store/base/little_endian.h"

using platform::FileError;
using platform::SeekOrigin;

void CRegionList::Add(int64_t offset, int64_t length) {
  if (length <= 0) return;
  // A commit's writes go mostly to the growing end, between which the heap
  // touches its free list's links here and there: a range joins any of the
  // last few it meets or touches, so the list stays short.
  const int64_t end = offset + length;
  // Looks at the newest regions only, from the back. Adding 120..128 to a region 100..120 touches
  // it and makes it 100..128. A widened region is not joined with its neighbours in turn, so
  // regions may overlap until Coalesced is called.
  const size_t look = std::min<size_t>(regions_.size(), kJoinDistance);
  for (size_t k = regions_.size(); k > regions_.size() - look; --k) {
    Region& region = regions_[k - 1];
    const int64_t region_end = region.offset + region.length;
    if (offset <= region_end && end >= region.offset) {
      region.offset = std::min(region.offset, offset);
      region.length = std::max(region_end, end) - region.offset;
      return;
    }
  }
  regions_.push_back({offset, length});
}

std::vector<CRegionList::Region> CRegionList::Coalesced() const {
  std::vector<Region> sorted(regions_);
  std::sort(sorted.begin(), sorted.end(),
            [](const Region& a, const Region& b) { return a.offset < b.offset; });
  std::vector<Region> merged;
  for (const Region& region : sorted) {
    if (!merged.empty() && region.offset <= merged.back().offset + merged.back().length) {
      Region& last = merged.back();
      // The maximum matters when a region lies wholly inside the one before it: its end must not
      // shorten the merged range.
      last.length = std::max(last.length, region.offset + region.length - last.offset);
    } else {
      merged.push_back(region);
    }
  }
  return merged;
}

// A growth unit of zero or less makes Grow extend the file by just what one block needs; a
// positive one makes the file's length a multiple of the unit.
CObjectHeap::CObjectHeap(platform::File& file, int32_t growth_unit)
    : file_(file), growth_unit_(growth_unit) {}

bool CObjectHeap::Open(const std::string& path, const platform::FileOpenMode& mode,
                       FileError* error) {
  if (!file_.Open(path, mode, error)) return false;
  if (Attach()) return true;
  // A file that opens but has no usable header is closed again, so a false result leaves no file
  // open here.
  file_.Close();
  if (error) *error = FileError(platform::kFileErrorInvalidFile);
  return false;
}

bool CObjectHeap::Attach() {
  length_ = file_.GetLength();
  tail_ = Tail{};
  first_block_ = -1;
  free_head_ = -1;
  recorded_length_ = 0;
  header_changed_ = false;
  for (uint8_t& flag : flags_) flag = 0;
  // An empty file is a valid heap with no blocks: first block and free list stay at -1, and the
  // header's place is made by the first growth or trailer.
  if (length_ == 0) return true;
  uint8_t header[kHeaderSize];
  file_.Seek(0, SeekOrigin::kBegin);
  const size_t got = file_.Read(header, sizeof header);
  // Twelve bytes hold the flags, the first block and the free list's head. The recorded length
  // after them may be absent, and then counts as 0.
  if (got < 12) return false;
  for (int i = 0; i < 4; ++i) flags_[i] = header[i];
  first_block_ = LoadInt32(header + 4);
  free_head_ = LoadInt32(header + 8);
  recorded_length_ = got == sizeof header ? static_cast<uint32_t>(LoadInt32(header + 12)) : 0;
  trailer_ = -1;
  trailer_count_ = 0;
  trailer_generation_ = 0;
  // A trailer is recognised only as the last block of the file. One that does not decode leaves
  // trailer_ at -1, and the file still attaches.
  if (length_ >= kHeaderSize + kTrailerBlock) {
    uint8_t trailer[kTrailerBlock];
    file_.Seek(length_ - kTrailerBlock, SeekOrigin::kBegin);
    if (file_.Read(trailer, sizeof trailer) == sizeof trailer &&
        DecodeTrailer(trailer, length_ - kTrailerBlock, &trailer_count_, &trailer_generation_)) {
      trailer_ = length_ - kTrailerBlock;
    }
  }
  return true;
}

namespace {

// The trailer's mark, and the check word over its values and its place: a
// record's block never starts with the mark (its payload starts with its
// capacity and id), and the check tells a trailer left elsewhere.
constexpr int32_t kTrailerMark[2] = {0x43565251, 0x544e554f};  // "QRVCOUNT"

// The place goes in as two words, low half first, so that the same values at another position give
// another check word. The arithmetic is unsigned and wraps by design.
int32_t TrailerCheck(uint32_t commit_count, int32_t generation, int64_t offset) {
  uint32_t check = 0x5bd1e995u;
  for (const uint32_t word : {commit_count, static_cast<uint32_t>(generation),
                              static_cast<uint32_t>(offset), static_cast<uint32_t>(offset >> 32)}) {
    check = (check ^ word) * 0x9e3779b1u;
    check ^= check >> 15;
  }
  return static_cast<int32_t>(check);
}

}  // namespace

// The results are set only after each test has passed, so on false the caller's values stay as
// they were.
bool CObjectHeap::DecodeTrailer(const uint8_t* bytes, int64_t offset, uint32_t* commit_count,
                                int32_t* generation) {
  const BlockHead head = DecodeHead(bytes);
  // A trailer has the shape of a block in use, with both links zero, so Free does not take it for
  // a free neighbour to merge with.
  if (head.size != kTrailerPayload || head.prev != 0 || head.next != 0) return false;
  const uint8_t* payload = bytes + kHandleOffset;
  if (LoadInt32(payload) != kTrailerMark[0] || LoadInt32(payload + 4) != kTrailerMark[1]) {
    return false;
  }
  if (LoadInt32(bytes + kHandleOffset + kTrailerPayload) != offset) return false;
  const uint32_t count = static_cast<uint32_t>(LoadInt32(payload + 8));
  const int32_t kind = LoadInt32(payload + 12);
  if (kind < 0 || kind > 255 || LoadInt32(payload + 16) != TrailerCheck(count, kind, offset)) {
    return false;
  }
  *commit_count = count;
  *generation = kind;
  return true;
}

// Rewrites an existing trailer in place; otherwise it first finds room at the end of the file. The
// held tail is written first, because it may be the very block at the end whose tag is read below.
void CObjectHeap::WriteTrailer(uint32_t commit_count, int32_t generation) {
  WriteTail();
  trailer_count_ = commit_count;
  trailer_generation_ = generation;
  if (trailer_ < 0 && length_ >= kHeaderSize + kBlockOverhead) {
    // A free block at the end (the rest of the last growth) gives up its
    // last bytes, so that the file keeps its length.
    const int64_t last = static_cast<uint32_t>(ReadWord(length_ - 4));
    if (last >= kHeaderSize && last + kBlockOverhead <= length_) {
      const BlockHead head = ReadHead(last);
      // The last block must be free and reach exactly to the end, and must keep a payload of at
      // least kSplitThreshold after giving up the room.
      if (head.prev != 0 && head.next != 0 &&
          static_cast<int64_t>(head.size) - kTrailerBlock >= kSplitThreshold &&
          last + head.size + kBlockOverhead == length_) {
        const int32_t size = head.size - kTrailerBlock;
        // Only the size and the tag change. The block starts where it did, so its links and those
        // that point to it stay right.
        WriteWord(last, size);
        WriteWord(last + kHandleOffset + size, static_cast<int32_t>(last));
        trailer_ = length_ - kTrailerBlock;
      }
    }
  }
  if (trailer_ < 0) {
    const int64_t start = length_ == 0 ? kHeaderSize : length_;
    if (start + kTrailerBlock > kMaxPosition) platform::ThrowFileError(platform::kFileErrorGeneric);
    file_.SetLength(start + kTrailerBlock);
    // In an empty file the region starts at 0 and so takes in the header as well as the trailer.
    RecordRegion(length_, start + kTrailerBlock - length_);
    length_ = start + kTrailerBlock;
    trailer_ = start;
  }
  WriteTrailerBlock();
}

void CObjectHeap::WriteTrailerBlock() {
  const int32_t head[3] = {kTrailerPayload, 0, 0};
  WriteWords(trailer_, head, 3);
  const int32_t payload[5] = {kTrailerMark[0], kTrailerMark[1],
                              static_cast<int32_t>(trailer_count_), trailer_generation_,
                              TrailerCheck(trailer_count_, trailer_generation_, trailer_)};
  WriteWords(trailer_ + kHandleOffset, payload, 5);
  WriteWord(trailer_ + kHandleOffset + kTrailerPayload, static_cast<int32_t>(trailer_));
}

// Checks the ends of the structure, not all of it: the last block, the first block and the first
// two blocks of the free list. The finding is set only on failure and may be null.
bool CObjectHeap::CheckWhole(std::string* finding) {
  auto fail = [finding](std::string what) {
    if (finding) *finding = std::move(what);
    return false;
  };
  if (length_ < kHeaderSize + kBlockOverhead) return fail("shorter than a header and a block");
  if (recorded_length_ > length_) {
    return fail("cut short: " + std::to_string(length_) + " of " +
                std::to_string(recorded_length_) + " bytes");
  }
  // Blocks lie back to back from the header to the end, so the last
  // block's tag names a block that ends exactly there. A file whose length
  // the header records has it already.
  if (recorded_length_ != length_) {
    // Read as unsigned, so a tag of -1 becomes a huge position that fails the range test instead
    // of a negative one.
    const int64_t last = static_cast<uint32_t>(ReadWord(length_ - 4));
    if (last < kHeaderSize || last + kBlockOverhead > length_ ||
        static_cast<int64_t>(ReadHead(last).size) != length_ - last - kBlockOverhead) {
      return fail("its end is no block's end (cut short)");
    }
  }
  // The header stores a handle, which points at the payload, while the checks need the position of
  // the block's head.
  const int64_t first = static_cast<int64_t>(first_block_) - kHandleOffset;
  if (first < kHeaderSize || first + kBlockOverhead > length_ || first_block_ % 4 != 0) {
    return fail("the header names no first block");
  }
  const BlockHead table = ReadHead(first);
  if (table.size < 20 || table.prev != 0 || table.next != 0 ||
      first + table.size + kBlockOverhead > length_) {
    return fail("the object table's record is no block in use");
  }
  if (free_head_ != -1) {
    const int64_t p = free_head_;
    if (p < kHeaderSize || p + kBlockOverhead > length_ || p % 4 != 0) {
      return fail("the free list's head lies outside the file");
    }
    const BlockHead head = ReadHead(p);
    if (head.size < 0 || head.prev != -1 || head.next == 0 ||
        p + head.size + kBlockOverhead > length_ ||
        ReadWord(p + kHandleOffset + head.size) != p) {
      return fail("the free list's head is no free block");
    }
    if (head.next != -1 && (head.next < kHeaderSize || head.next + kBlockOverhead > length_ ||
                            ReadHead(head.next).prev != p)) {
      return fail("the free list's second block does not link back to its head");
    }
  }
  return true;
}

// Drops a held tail and a changed header without writing them. WriteHeader has to run first if the
// file is to keep them.
void CObjectHeap::Close() {
  tail_ = Tail{};
  trailer_ = -1;
  regions_ = nullptr;
  length_ = 0;
  file_.Discard();
}

// Throws for a target before the start or beyond length_; the end itself is allowed. A case that
// refuses its arguments leaves the target at -1 and so ends in the same throw.
int64_t CObjectHeap::Seek(int64_t offset, SeekOrigin origin) {
  int64_t target = -1;
  switch (origin) {
    case SeekOrigin::kBegin:
      target = offset;
      break;
    case SeekOrigin::kCurrent: {
      const int64_t position = file_.GetPosition();
      if (position <= kMaxPosition) target = position + offset;
      break;
    }
    case SeekOrigin::kEnd:
      if (offset <= 0) target = length_ + offset;
      break;
  }
  if (target < 0 || target > length_) platform::ThrowFileError(platform::kFileErrorBadSeek);
  return file_.Seek(target, SeekOrigin::kBegin);
}

// Writes the held tail first, since the word asked for may belong to that block, whose head, tag
// and neighbour's link are not in the file yet.
int32_t CObjectHeap::ReadWord(int64_t offset) {
  WriteTail();
  Seek(offset, SeekOrigin::kBegin);
  uint8_t bytes[4];
  file_.ReadExact(bytes, sizeof bytes);
  return LoadInt32(bytes);
}

void CObjectHeap::WriteWords(int64_t offset, const int32_t* words, int count) {
  // The limit keeps the words inside the fixed buffer below.
  if (count < 0 || count > kMaxWords) platform::ThrowFileError(platform::kFileErrorGeneric);
  Seek(offset, SeekOrigin::kBegin);
  uint8_t bytes[4 * kMaxWords];
  for (int i = 0; i < count; ++i) StoreInt32(bytes + 4 * i, words[i]);
  file_.Write(bytes, static_cast<size_t>(4 * count));
  RecordRegion(offset, 4 * count);
}

void CObjectHeap::RecordRegion(int64_t offset, int64_t length) {
  if (regions_) regions_->Add(offset, length);
}

// Unlike ReadWord, this does not write a held tail, so a caller that may meet that block must have
// done so. A short read leaves zeros, which decode as a block in use of size 0.
CObjectHeap::BlockHead CObjectHeap::ReadHead(int64_t offset) {
  Seek(offset, SeekOrigin::kBegin);
  uint8_t bytes[12] = {};
  file_.Read(bytes, sizeof bytes);
  return DecodeHead(bytes);
}

// Both links zero mean a block in use; a free block has both non-zero, with -1 for an end of the
// list. One zero and one non-zero link is damage.
CObjectHeap::BlockHead CObjectHeap::DecodeHead(const uint8_t* bytes) {
  return {LoadInt32(bytes), LoadInt32(bytes + 4), LoadInt32(bytes + 8)};
}

void CObjectHeap::WriteUsedBlock(int64_t offset, int32_t size) {
  const int32_t head[3] = {size, 0, 0};
  WriteWords(offset, head, 3);
  WriteWord(offset + kHandleOffset + size, static_cast<int32_t>(offset));
}

void CObjectHeap::WriteFreeBlock(int64_t offset, int32_t size, int32_t prev, int32_t next) {
  const int32_t head[3] = {size, prev, next};
  WriteWords(offset, head, 3);
  WriteWord(offset + kHandleOffset + size, static_cast<int32_t>(offset));
}

// The block before the list's first is the header, given as -1: its next link is free_head_, which
// reaches the file only with WriteHeader. A block's own next link lies 8 bytes into its head.
void CObjectHeap::SetNextLink(int32_t block, int32_t next) {
  if (block > 0) {
    WriteWord(static_cast<int64_t>(block) + 8, next);
    return;
  }
  free_head_ = next;
  header_changed_ = true;
}

// At the list's end (-1) there is no block whose back link needs changing, so nothing is written.
void CObjectHeap::SetPrevLink(int32_t block, int32_t prev) {
  if (block > 0) WriteWord(static_cast<int64_t>(block) + 4, prev);
}

// With 64, 256 and 512 on the list, removing 256 writes 512 at 72 (next link of 64) and 64 at 516
// (previous link of 512). Both callers run CheckLinks first, as this writes wherever the links
// point.
void CObjectHeap::Unlink(const BlockHead& head) {
  SetNextLink(head.prev, head.next);
  SetPrevLink(head.next, head.prev);
}

void CObjectHeap::CheckLinks(int64_t offset, const BlockHead& head) {
  // The blocks a free block links to link back to it; a damaged link would
  // otherwise have the heap write its links into whatever it names.
  const bool before_sound =
      head.prev == -1 ? free_head_ == offset
                      : head.prev >= kHeaderSize && head.prev + kBlockOverhead <= length_ &&
                            ReadHead(head.prev).next == offset;
  const bool after_sound =
      head.next == -1 ||
      (head.next >= kHeaderSize && head.next + kBlockOverhead <= length_ &&
       ReadHead(head.next).prev == offset);
  if (!before_sound || !after_sound) platform::ThrowFileError(platform::kFileErrorInvalidFile);
}

void CObjectHeap::ThrowIfWalkTooLong(int64_t& steps) const {
  // No list can hold more blocks than the file has room for: a longer walk
  // runs in a cycle of a damaged file.
  if (++steps > length_ / kBlockOverhead + 1) {
    platform::ThrowFileError(platform::kFileErrorInvalidFile);
  }
}

// Returns a handle, or -1 when the heap can't be written, the size is out of range or the file
// can't grow; a damaged list throws instead. The block may be larger than asked for.
int32_t CObjectHeap::Alloc(int32_t size) {
  if (!CanWrite() || size < 1 || size > kMaxPayload) return -1;
  int32_t handle = -1;
  // While a tail is held it is the list's head, so a large enough one serves the request without
  // reading the list. One too small is written out, because the walk below reads from the file.
  if (tail_.held && static_cast<int64_t>(tail_.size) - size >= kSplitThreshold) {
    handle = SplitListHead(tail_.offset, tail_.size, tail_.next, size);
  } else {
    WriteTail();
  }
  int64_t steps = 0;
  int32_t before = -1;
  for (int32_t p = free_head_; p > 0 && handle < 0;) {
    ThrowIfWalkTooLong(steps);
    const BlockHead head = ReadHead(p);
    // A block on the list links back to the one before it: anything else is
    // damage, and taking it could hand out a block that holds a record.
    if (head.prev != before || head.next == 0 || head.size < 0 ||
        static_cast<int64_t>(p) + head.size + kBlockOverhead > length_) {
      platform::ThrowFileError(platform::kFileErrorInvalidFile);
    }
    if (head.size < size) {
      before = p;
      p = head.next;
      continue;
    }
    // Taking the block writes through its next link.
    CheckLinks(p, head);
    if (static_cast<int64_t>(head.size) - size >= kSplitThreshold) {
      if (head.prev == -1) {
        // The list's head: its rest stays the head.
        handle = SplitListHead(p, head.size, head.next, size);
        break;
      }
      // The rest takes the block's place in the list. A 400-byte block at 1000 split for 100 bytes
      // leaves a rest at 1116 of 400 - 100 - 16 = 284 bytes, which ends at 1416 as the whole block
      // did.
      const int64_t rest = static_cast<int64_t>(p) + size + kBlockOverhead;
      const int32_t rest_size = head.size - size - kBlockOverhead;
      WriteUsedBlock(p, size);
      WriteFreeBlock(rest, rest_size, head.prev, head.next);
      SetNextLink(head.prev, static_cast<int32_t>(rest));
      SetPrevLink(head.next, static_cast<int32_t>(rest));
    } else {
      // A rest below kSplitThreshold is not split off. The size and tag stay, and clearing the
      // links alone marks the whole block as in use.
      const int32_t links[2] = {0, 0};
      WriteWords(static_cast<int64_t>(p) + 4, links, 2);
      Unlink(head);
    }
    handle = p + kHandleOffset;
  }
  if (handle < 0) handle = AllocFromGrowth(size);
  if (handle < 0) return -1;
  // The first handle ever given goes into the header; CheckWhole takes that block for the object
  // table's record.
  if (first_block_ == -1) {
    first_block_ = handle;
    header_changed_ = true;
  }
  return handle;
}

// Cuts the used part from the low end and holds the rest in memory, so a run of allocations writes
// only the used blocks. From here on free_head_ names a block whose head is not in the file until
// WriteTail runs.
int32_t CObjectHeap::SplitListHead(int64_t offset, int32_t block_size, int32_t next,
                                   int32_t size) {
  WriteUsedBlock(offset, size);
  const int64_t rest = offset + size + kBlockOverhead;
  tail_ = {rest, block_size - size - kBlockOverhead, next, true};
  free_head_ = static_cast<int32_t>(rest);
  header_changed_ = true;
  return static_cast<int32_t>(offset) + kHandleOffset;
}

void CObjectHeap::WriteTail() {
  if (!tail_.held) return;
  tail_.held = false;
  WriteFreeBlock(tail_.offset, tail_.size, -1, tail_.next);
  // The old second block still points back to where the head was before the splits, or to nothing,
  // so its link is set here once for all of them.
  SetPrevLink(tail_.next, static_cast<int32_t>(tail_.offset));
}

int32_t CObjectHeap::AllocFromGrowth(int32_t size) {
  int32_t start = 0;
  const int32_t usable = Grow(size, start);
  if (usable <= 0) return -1;
  // The rest of the new area goes to the front of the free list, before the old head. A smaller
  // rest stays as slack in the block.
  if (static_cast<int64_t>(usable) - size >= kSplitThreshold) {
    return SplitListHead(start, usable, free_head_, size);
  }
  WriteUsedBlock(start, usable);
  return start + kHandleOffset;
}

// Returns the payload the new area can hold and sets its start, or returns 0 and leaves the file's
// length alone when the limit would be passed. The area gets no head or tag here; the caller must
// lay a block over it.
int32_t CObjectHeap::Grow(int32_t size, int32_t& start) {
  if (size <= 0) return 0;
  WriteTail();
  // The new area takes the trailer's place; the trailer follows it.
  const int64_t trailer_room = trailer_ >= 0 ? kTrailerBlock : 0;
  const int64_t old_length = trailer_ >= 0 ? trailer_ : length_ == 0 ? kHeaderSize : length_;
  // An empty file counts from 0 here, so that the header's bytes are recorded along with the first
  // area.
  const int64_t recorded_from = std::min(length_, old_length);
  int64_t new_length = 0;
  int64_t usable = 0;
  if (growth_unit_ <= 0) {
    if (static_cast<int64_t>(kMaxPayload) - size - trailer_room < old_length) return 0;
    new_length = old_length + size + kBlockOverhead + trailer_room;
    usable = size;
  } else {
    const int64_t unit = growth_unit_;
    const int64_t limit = unit * (kMaxPosition / unit) - size - kBlockOverhead - trailer_room;
    if (limit < old_length) return 0;
    // Rounds up to whole units, 15 being one less than the 16 bytes of head and tag. With a unit
    // of 1024, no trailer and an old length of 1000, a size of 8 just fits in 1024, while a size
    // of 9 gives 2048 and 1032 usable bytes.
    new_length = unit * ((old_length + size + 15 + trailer_room) / unit + 1);
    usable = new_length - trailer_room - old_length - kBlockOverhead;
  }
  if (trailer_ >= 0) {
    // The new area starts as the file's extension would, in zeros: the slack
    // of the blocks laid there shows no trailer of before.
    const uint8_t zeros[kTrailerBlock] = {};
    Seek(trailer_, SeekOrigin::kBegin);
    file_.Write(zeros, sizeof zeros);
  }
  file_.SetLength(new_length);
  length_ = new_length;
  RecordRegion(recorded_from, new_length - recorded_from);
  if (trailer_ >= 0) {
    // The trailer's tag and check word both depend on its position, so it is built anew at the new
    // end, not copied.
    trailer_ = new_length - kTrailerBlock;
    WriteTrailerBlock();
  }
  start = static_cast<int32_t>(old_length);
  return static_cast<int32_t>(usable);
}

// A handle that names no intact block in use is ignored, which includes a block already freed. The
// tests, CheckLinks among them, come before the first change for this block, so a return or a
// throw part way leaves no half-made merge.
void CObjectHeap::Free(int32_t handle) {
  const int64_t p = static_cast<int64_t>(handle) - kHandleOffset;
  if (!CanWrite() || p < kHeaderSize || p >= length_) return;
  WriteTail();
  const BlockHead block = ReadHead(p);
  const int64_t n = block.size;
  if (block.prev != 0 || block.next != 0 || n < 0) return;
  const int64_t end = p + n + kBlockOverhead;
  if (end > length_ || ReadWord(p + kHandleOffset + n) != p) return;

  // The right neighbour.
  const int64_t e = end;
  BlockHead right;
  bool right_free = false;
  if (e + kBlockOverhead <= length_) {
    right = ReadHead(e);
    if (right.size >= 0 && e + right.size + kBlockOverhead <= length_) {
      const bool both = right.prev != 0 && right.next != 0;
      if (!both && (right.prev != 0 || right.next != 0)) return;
      right_free = both && ReadWord(e + kHandleOffset + right.size) == e;
    }
  }

  // The left neighbour, found through its tag just before this block.
  const int64_t t = ReadWord(p - 4);
  BlockHead left;
  bool left_free = false;
  if (t >= 1 && t + kBlockOverhead <= p) {
    left = ReadHead(t);
    if (t + left.size + kBlockOverhead == p) {
      const bool both = left.prev != 0 && left.next != 0;
      if (!both && (left.prev != 0 || left.next != 0)) return;
      left_free = both && ReadWord(t + kHandleOffset + left.size) == t;
    }
  }

  // Merging with the right neighbour writes through its links.
  if (right_free) CheckLinks(e, right);
  // The left block keeps its place in the list, so only the right one is unlinked. Payloads of
  // 100, 50 and 30 become 100 + 50 + 30 + 32 = 212, as two heads and two tags turn into payload.
  if (left_free && right_free) {
    Unlink(right);
    const int32_t size = static_cast<int32_t>(left.size + n + right.size + 2 * kBlockOverhead);
    WriteWord(t, size);
    WriteWord(t + kHandleOffset + size, static_cast<int32_t>(t));
  } else if (right_free) {
    // The merged block starts at p and takes over the right block's links, so its neighbours on
    // the list must now point to p.
    const int32_t size = static_cast<int32_t>(n + right.size + kBlockOverhead);
    WriteFreeBlock(p, size, right.prev, right.next);
    SetNextLink(right.prev, static_cast<int32_t>(p));
    SetPrevLink(right.next, static_cast<int32_t>(p));
  } else if (left_free) {
    const int32_t size = static_cast<int32_t>(left.size + n + kBlockOverhead);
    WriteWord(t, size);
    WriteWord(t + kHandleOffset + size, static_cast<int32_t>(t));
  } else {
    // With no free neighbour the block becomes the list's head. The old head is linked back to it
    // before free_head_ changes, since free_head_ is what names the old head.
    const int32_t links[2] = {-1, free_head_};
    WriteWords(p + 4, links, 2);
    SetPrevLink(free_head_, static_cast<int32_t>(p));
    free_head_ = static_cast<int32_t>(p);
    header_changed_ = true;
  }
}

// Gives the block's capacity, which can exceed the size asked of Alloc, or -1 when the handle
// names no block in use.
int32_t CObjectHeap::GetBlockSize(int32_t handle) {
  uint8_t head[kHandleOffset];
  size_t got = 0;
  int32_t size = -1;
  ReadBlockStart(handle, head, sizeof head, &got, &size);
  return size;
}

// The result points either into the mapped file or to the caller's buffer, so the caller must read
// through it and not through the buffer. A size of -1 means no valid block in use, even when bytes
// were got.
const uint8_t* CObjectHeap::ReadBlockStart(int32_t handle, uint8_t* buffer, size_t room,
                                           size_t* got, int32_t* size) {
  *got = 0;
  *size = -1;
  WriteTail();
  const int64_t p = static_cast<int64_t>(handle) - kHandleOffset;
  if (p < kHeaderSize || p + kBlockOverhead > length_ || room < kHandleOffset) return buffer;
  const uint8_t* bytes = file_.MappedBytes(p, static_cast<int64_t>(room));
  if (bytes != nullptr) {
    *got = room;
  } else {
    Seek(p, SeekOrigin::kBegin);
    *got = file_.Read(buffer, room);
    bytes = buffer;
    if (*got < kHandleOffset) return bytes;
  }
  const BlockHead head = DecodeHead(bytes);
  if (head.size < 0 || head.prev != 0 || head.next != 0) return bytes;
  if (p + head.size + kBlockOverhead > length_) return bytes;
  *size = head.size;
  return bytes;
}

void CObjectHeap::WriteHeader() {
  // The header is about to name free_head_, which may be the held tail, so that block must be in
  // the file first.
  WriteTail();
  Seek(0, SeekOrigin::kBegin);
  file_.Write(flags_, sizeof flags_);
  // The three words are left alone when neither they nor the file's length changed since they were
  // last read or written.
  if (header_changed_ || recorded_length_ != length_) {
    const int32_t words[3] = {first_block_, free_head_, static_cast<int32_t>(length_)};
    WriteWords(4, words, 3);
    header_changed_ = false;
    recorded_length_ = length_;
  }
  // Flushed even when only the flag word was written: a commit clears its
  // mark right after this, and the mark must never reach the disk before the
  // data it guards.
  file_.Flush();
}

// Writes the flags alone; the first block, list head and length in the file stay as the last
// WriteHeader left them. Without flush, the caller gets no promise of when the flags reach the
// disk.
void CObjectHeap::WriteMark(bool flush) {
  WriteTail();
  Seek(0, SeekOrigin::kBegin);
  file_.Write(flags_, sizeof flags_);
  if (flush) file_.Flush();
}
