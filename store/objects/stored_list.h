// The common stored form of a list member of a persistent object: an int32
// entry count followed by the entries' stored forms in list order. Its
// stored size is 4 plus the entries' sizes.
//
// TStoredList owns its entries. Reading appends to what the list already
// holds; a count that is negative or larger than the bytes left in the
// record could hold is refused with end of file (14) before any entry is
// made.
#ifndef STORE_OBJECTS_STORED_LIST_H_
#define STORE_OBJECTS_STORED_LIST_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/files/file_error.h"
#include "store/base/small_blocks.h"
#include "store/objects/object_stream.h"

class CStoredList {
 public:
  virtual ~CStoredList() = default;
  virtual void Read(CObjectStream& stream) = 0;
  virtual void Write(CObjectStream& stream) = 0;
  virtual int32_t GetStoredSize() = 0;
};

// Throws end of file unless `count` entries of at least `min_entry_size`
// bytes each (in the fixed forms) can still come from the stream.
inline void RequireStoredCount(const CObjectStream& stream, int32_t count, int32_t min_entry_size) {
  // A compact form takes at least a quarter of its fixed form's bytes.
  if (stream.compact()) min_entry_size = (min_entry_size + 3) / 4;
  if (count < 0 || static_cast<int64_t>(count) * min_entry_size > stream.remaining()) {
    throw platform::FileError(platform::kFileErrorEndOfFile);
  }
}

// Entry needs Read(stream), Write(stream) and GetStoredSize(); kMinEntrySize
// is the fewest bytes one entry's stored form can take. Most lists are empty
// (a stored object has no children or relations), and every object carries
// two: an empty one is a null pointer, and its vector is made with its first
// entry.
template <class Entry, int32_t kMinEntrySize>
class TStoredList {
 public:
  // A loaded record makes a list or two of a few entries: the vector and
  // its array are small blocks, as the entries are.
  using Entries =
      std::vector<std::unique_ptr<Entry>, small_blocks::BlockAllocator<std::unique_ptr<Entry>>>;

  void Read(CObjectStream& stream) {
    const int32_t count = stream.ReadCount();
    RequireStoredCount(stream, count, kMinEntrySize);
    if (count == 0) return;
    Entries& entries = Own();
    entries.reserve(entries.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      auto entry = std::make_unique<Entry>();
      entry->Read(stream);
      entries.push_back(std::move(entry));
    }
  }
  void Write(CObjectStream& stream) const {
    stream.WriteCount(GetCount());
    for (auto& entry : entries()) entry->Write(stream);
  }
  int32_t GetStoredSize() const {
    int32_t size = 4;
    for (auto& entry : entries()) size += entry->GetStoredSize();
    return size;
  }

  int32_t GetCount() const { return entries_ ? static_cast<int32_t>(entries_->size()) : 0; }
  Entry* GetAt(int32_t index) const { return (*entries_)[static_cast<size_t>(index)].get(); }
  Entry* AddNew() {
    Entries& entries = Own();
    entries.push_back(std::make_unique<Entry>());
    return entries.back().get();
  }
  void RemoveAt(int32_t index) { entries_->erase(entries_->begin() + index); }
  void RemoveAll() { entries_.reset(); }
  // The entries to change; an empty list makes its vector here.
  Entries& entries() { return Own(); }
  // The entries to walk, making nothing (the entries themselves can change).
  const Entries& entries() const { return entries_ ? *entries_ : kNoEntries; }

 private:
  struct OwnedEntries : Entries {
    STORE_SMALL_BLOCK_ALLOCATED
  };

  Entries& Own() {
    if (!entries_) entries_ = std::make_unique<OwnedEntries>();
    return *entries_;
  }

  static inline const Entries kNoEntries{};
  std::unique_ptr<OwnedEntries> entries_;
};

#endif  // STORE_OBJECTS_STORED_LIST_H_
