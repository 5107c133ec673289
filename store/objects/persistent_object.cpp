#include "store/objects/persistent_object.h"

#include <cstring>

#include "store/base/store_errors.h"
#include "store/objects/object_database.h"

CPersistentObject::CPersistentObject(CObjectDatabase* database) : database_(database) {}

CPersistentObject::~CPersistentObject() = default;

void* CPersistentObject::GetInterface(int32_t kind) { return kind == 1 ? this : nullptr; }

void CPersistentObject::Insert() {
  if (database_) database_->InsertObject(this);
  changed_ = false;
  SetModified();
}

bool CPersistentObject::Delete() {
  if (id_ == 0 || !database_) return false;
  return database_->DeleteObject(this);
}

bool CPersistentObject::IsClean() { return (id_ != 0 || IsEmbedded()) && !changed_; }

bool CPersistentObject::Unload() {
  if (!IsClean() || !database_) return false;
  return database_->UnloadObject(this);
}

int32_t CPersistentObject::SerializedSize() { return GetHeaderSize(); }

void CPersistentObject::SetModified() {
  if (IsEmbedded()) {
    // The owner's record holds this object's form, and writes it anew.
    changed_ = true;
    if (list_prev_) list_prev_->SetModified();
    return;
  }
  if (changed_) return;
  if (id_ != 0 && database_) database_->AddToDirtyList(this);
  changed_ = true;
}

void CPersistentObject::SetEmbeddingOwner(CPersistentObject* owner) {
  list_ = ListKind::kEmbedded;
  list_prev_ = owner;
  list_next_ = nullptr;
}

int32_t CPersistentObject::GetHeaderSize() {
  return 12 + static_cast<int32_t>(std::strlen(GetClassName()));
}

void CPersistentObject::SizeForStore() { capacity_ = CapacityForSize(SerializedSize()); }

int32_t CapacityForSize(int32_t size) {
  if (size > CPersistentObject::kMaxStoredSize || size < 0) throw kErrorObjectTooLarge;
  if (size <= CPersistentObject::kMinCapacity) return CPersistentObject::kMinCapacity;
  // Eight sizes between one power of two and the next: a record wastes at
  // most an eighth of its block (doubling wasted up to half, a quarter on
  // the average), and a commit writes every record it changes into a new
  // block anyway, so no record needs room to grow in place. Up to 128 it
  // is every multiple of 4 (the words of the heap's blocks): a small record
  // (a list of one or two ids, a short card's entry) took a block of 64
  // bytes for its 20 or 30.
  if (size <= 2 * CPersistentObject::kFirstDoubling) return (size + 3) / 4 * 4;
  int32_t power = CPersistentObject::kFirstDoubling;
  while (power < size - power) power *= 2;
  const int32_t step = power / 8;
  return (size + step - 1) / step * step;
}

CPersistentObjectList::CPersistentObjectList(CPersistentObjectList&& other) noexcept
    : head_(other.head_), tail_(other.tail_), size_(other.size_) {
  other.head_ = nullptr;
  other.tail_ = nullptr;
  other.size_ = 0;
}

void CPersistentObjectList::push_back(CPersistentObject* object) {
  object->list_prev_ = tail_;
  object->list_next_ = nullptr;
  if (tail_) {
    tail_->list_next_ = object;
  } else {
    head_ = object;
  }
  tail_ = object;
  ++size_;
}

void CPersistentObjectList::erase(CPersistentObject* object) {
  if (object->list_prev_) {
    object->list_prev_->list_next_ = object->list_next_;
  } else {
    head_ = object->list_next_;
  }
  if (object->list_next_) {
    object->list_next_->list_prev_ = object->list_prev_;
  } else {
    tail_ = object->list_prev_;
  }
  object->list_prev_ = nullptr;
  object->list_next_ = nullptr;
  --size_;
}

void CPersistentObjectList::pop_front() {
  if (CPersistentObject* object = head_) {
    erase(object);
    object->list_ = CPersistentObject::ListKind::kNone;
  }
}

void CPersistentObjectList::clear() {
  for (CPersistentObject* object = head_; object;) {
    CPersistentObject* next = object->list_next_;
    object->list_prev_ = nullptr;
    object->list_next_ = nullptr;
    object->list_ = CPersistentObject::ListKind::kNone;
    object = next;
  }
  head_ = nullptr;
  tail_ = nullptr;
  size_ = 0;
}
