// CObjectIdMap: the objects a database holds in memory, by object id.
//
// One array of id/pointer slots with open addressing (linear probing, ids
// spread by Fibonacci hashing, at most four fifths full), so that a loaded
// object costs no heap block of its own and a lookup touches one or two
// neighbouring slots. A removal closes the gap by moving later slots of the
// same run back, so lookups never wade through removed slots.
#ifndef STORE_FILE_OBJECT_ID_MAP_H_
#define STORE_FILE_OBJECT_ID_MAP_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "store/base/small_blocks.h"

class CPersistentObject;

class CObjectIdMap {
 public:
  // The object of the id; nullptr when there is none.
  CPersistentObject* Find(int32_t id) const {
    if (size_ == 0) return nullptr;
    for (size_t i = Home(id);; i = Next(i)) {
      const Slot& slot = slots_[i];
      if (!slot.object) return nullptr;
      if (slot.id == id) return slot.object;
    }
  }

  // Files a non-null object under the id, replacing the one there.
  void Set(int32_t id, CPersistentObject* object) {
    if ((size_ + 1) * 5 > slots_.size() * 4) Grow();
    size_t i = Home(id);
    for (; slots_[i].object; i = Next(i)) {
      if (slots_[i].id == id) {
        slots_[i].object = object;
        return;
      }
    }
    slots_[i] = {id, object};
    ++size_;
  }

  // Starts fetching the slot where the id would go.
  void Prefetch(int32_t id) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(id)], 1);
  }
  // Takes the id out; answers the object it held, nullptr when none.
  CPersistentObject* Erase(int32_t id) {
    if (size_ == 0) return nullptr;
    size_t hole = Home(id);
    while (slots_[hole].id != id || !slots_[hole].object) {
      if (!slots_[hole].object) return nullptr;
      hole = Next(hole);
    }
    CPersistentObject* erased = slots_[hole].object;
    // Every later slot of the run whose home does not lie between the hole
    // and itself would no longer be found past the hole: it moves into it.
    for (size_t j = Next(hole); slots_[j].object; j = Next(j)) {
      const size_t home = Home(slots_[j].id);
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      slots_[hole] = slots_[j];
      hole = j;
    }
    slots_[hole] = Slot{};
    --size_;
    return erased;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Empties the map and gives its memory back.
  void clear() {
    Slots().swap(slots_);
    size_ = 0;
    shift_ = 32;
  }

  // Every object in id order; the map is left empty. Ids as a database
  // hands them out lie close together, and are put in order through an array
  // indexed by id instead of a sort.
  std::vector<CPersistentObject*> TakeInIdOrder() {
    std::vector<CPersistentObject*> objects;
    if (size_ == 0) return objects;
    int64_t lowest = INT32_MAX;
    int64_t highest = INT32_MIN;
    for (const Slot& slot : slots_) {
      if (!slot.object) continue;
      lowest = std::min<int64_t>(lowest, slot.id);
      highest = std::max<int64_t>(highest, slot.id);
    }
    const uint64_t span = static_cast<uint64_t>(highest - lowest) + 1;
    if (span <= 4 * static_cast<uint64_t>(size_)) {
      objects.assign(span, nullptr);
      for (const Slot& slot : slots_) {
        if (slot.object) objects[static_cast<size_t>(slot.id - lowest)] = slot.object;
      }
      objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    } else {
      std::vector<Slot> taken;
      taken.reserve(size_);
      for (const Slot& slot : slots_) {
        if (slot.object) taken.push_back(slot);
      }
      std::sort(taken.begin(), taken.end(),
                [](const Slot& a, const Slot& b) { return a.id < b.id; });
      objects.reserve(taken.size());
      for (const Slot& slot : taken) objects.push_back(slot.object);
    }
    clear();
    return objects;
  }

 private:
  struct Slot {
    int32_t id = 0;
    CPersistentObject* object = nullptr;  // null: the slot is free
  };
  // Ids spread over the whole array, so a bulk load touches all of it.
  using Slots = std::vector<Slot, small_blocks::ArrayAllocator<Slot>>;

  size_t Home(int32_t id) const {
    return static_cast<size_t>((static_cast<uint32_t>(id) * 2654435769u) >> shift_);
  }
  size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void Grow() {
    Slots old;
    old.swap(slots_);
    const size_t capacity = old.empty() ? 16 : old.size() * 2;
    slots_.resize(capacity);
    shift_ = 32;
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (const Slot& slot : old) {
      if (!slot.object) continue;
      size_t i = Home(slot.id);
      while (slots_[i].object) i = Next(i);
      slots_[i] = slot;
    }
  }

  Slots slots_;
  size_t size_ = 0;
  int shift_ = 32;  // 32 - log2 of the slot count
};

#endif  // STORE_FILE_OBJECT_ID_MAP_H_
