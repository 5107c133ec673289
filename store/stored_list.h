// The common stored form of a list member of a persistent object: an int32
// entry count followed by the entries' stored forms in list order. Its
// stored size is 4 plus the entries' sizes.
//
// TStoredList owns its entries. Reading appends to what the list already
// holds; a count that is negative or larger than the bytes left in the
// record could hold is refused with end of file (14) before any entry is
// made.
#ifndef STORE_STORED_LIST_H_
#define STORE_STORED_LIST_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/file_error.h"
#include "store/object_stream.h"

class CStoredList {
 public:
  virtual ~CStoredList() = default;
  virtual void Read(CObjectStream& stream) = 0;
  virtual void Write(CObjectStream& stream) = 0;
  virtual int32_t GetStoredSize() = 0;
};

// Throws end of file unless `count` entries of at least `min_entry_size`
// bytes each can still come from the stream.
inline void RequireStoredCount(const CObjectStream& stream, int32_t count, int32_t min_entry_size) {
  if (count < 0 || static_cast<int64_t>(count) * min_entry_size > stream.remaining()) {
    throw platform::FileError(platform::kFileErrorEndOfFile);
  }
}

// Entry needs Read(stream), Write(stream) and GetStoredSize(); kMinEntrySize
// is the fewest bytes one entry's stored form can take.
template <class Entry, int32_t kMinEntrySize>
class TStoredList : public CStoredList {
 public:
  void Read(CObjectStream& stream) override {
    const int32_t count = stream.ReadInt32();
    RequireStoredCount(stream, count, kMinEntrySize);
    entries_.reserve(entries_.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      auto entry = std::make_unique<Entry>();
      entry->Read(stream);
      entries_.push_back(std::move(entry));
    }
  }
  void Write(CObjectStream& stream) override {
    stream.WriteInt32(static_cast<int32_t>(entries_.size()));
    for (auto& entry : entries_) entry->Write(stream);
  }
  int32_t GetStoredSize() override {
    int32_t size = 4;
    for (auto& entry : entries_) size += entry->GetStoredSize();
    return size;
  }

  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  Entry* GetAt(int32_t index) const { return entries_[static_cast<size_t>(index)].get(); }
  Entry* AddNew() {
    entries_.push_back(std::make_unique<Entry>());
    return entries_.back().get();
  }
  void RemoveAt(int32_t index) { entries_.erase(entries_.begin() + index); }
  void RemoveAll() { entries_.clear(); }
  std::vector<std::unique_ptr<Entry>>& entries() { return entries_; }

 private:
  std::vector<std::unique_ptr<Entry>> entries_;
};

#endif  // STORE_STORED_LIST_H_
