// COwningPtrList: a list of pointers that owns what they point to, in list
// order, with stable element addresses. Removing an element deletes it
// (through its virtual destructor where it has one); Release takes one out
// without deleting it. The value lists, the object lists and the name/value
// lists of the store are built on it.
#ifndef STORE_BASE_OWNING_PTR_LIST_H_
#define STORE_BASE_OWNING_PTR_LIST_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "store/base/small_blocks.h"

template <typename T>
class COwningPtrList {
 public:
  // The element pointers; a short list's are one small block.
  using Items = std::vector<T*, small_blocks::BlockAllocator<T*>>;

  COwningPtrList() = default;
  COwningPtrList(const COwningPtrList&) = delete;
  COwningPtrList& operator=(const COwningPtrList&) = delete;
  // Not virtual: no list is deleted through a pointer to this base, and a
  // table pointer in every property list would cost each object its room.
  ~COwningPtrList() { RemoveAll(); }

  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  // Null for an index outside the list.
  T* GetAt(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[static_cast<size_t>(index)];
  }
  T* GetHead() const { return GetAt(0); }
  T* GetTail() const { return GetAt(GetCount() - 1); }
  // Index of the element, -1 when it is not in the list.
  int32_t IndexOf(const T* item) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == item) return static_cast<int32_t>(i);
    }
    return -1;
  }

  // Room for `count` elements in all, for a list about to be filled.
  void Reserve(size_t count) { items_.reserve(count); }
  // Takes ownership and appends; returns the element.
  T* AddTail(std::unique_ptr<T> item) {
    // Lists are mostly short: one allocation for the first few elements
    // instead of one per doubling.
    if (items_.capacity() == 0) items_.reserve(4);
    items_.push_back(item.get());
    return item.release();
  }
  // Takes ownership and inserts before the index (clamped into the list).
  T* InsertAt(int32_t index, std::unique_ptr<T> item) {
    if (index < 0) index = 0;
    if (index > GetCount()) index = GetCount();
    items_.insert(items_.begin() + index, item.get());
    return item.release();
  }
  // Deletes the element at the index; false when there is none.
  bool RemoveAt(int32_t index) {
    std::unique_ptr<T> item = Release(index);
    return item != nullptr;
  }
  // Takes the element at the index out without deleting it.
  std::unique_ptr<T> Release(int32_t index) {
    if (index < 0 || index >= GetCount()) return nullptr;
    std::unique_ptr<T> item(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    return item;
  }
  // Moves the element at `from` so that it stands at `to`.
  void Move(int32_t from, int32_t to) {
    T* item = items_[static_cast<size_t>(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
  }
  void RemoveAll() {
    Items items;
    items.swap(items_);
    for (T* item : items) delete item;
  }

  // The elements in list order (still owned by the list).
  const Items& items() const { return items_; }

 private:
  Items items_;
};

#endif  // STORE_BASE_OWNING_PTR_LIST_H_
