/*
 * Keeps borrowed object pointers in a vector and walks them in either direction. The list is its
 * own enumerator, so it has one position: a second GetEnumerator call restarts a walk already
 * under way.
 */
#include "framework/module_api/iterable_list.h"

void* CIterableList::GetInterface(int32_t kind) {
  // The cast matters: this base lies at its own address within the object, and void* cannot adjust
  // it later.
  return kind == kInterfaceObjectCollection ? static_cast<CObjectCollection*>(this) : nullptr;
}

int32_t CIterableList::AddHead(CScriptObject* object) {
  objects_.insert(objects_.begin(), object);
  return 1;
}

int32_t CIterableList::AddTail(CScriptObject* object) {
  objects_.push_back(object);
  return 1;
}

int32_t CIterableList::RemoveHead() {
  if (objects_.empty()) return 0;
  objects_.erase(objects_.begin());
  return 1;
}

int32_t CIterableList::RemoveTail() {
  if (objects_.empty()) return 0;
  objects_.pop_back();
  return 1;
}

CScriptObject* CIterableList::GetHead() { return objects_.empty() ? nullptr : objects_.front(); }

CScriptObject* CIterableList::GetTail() { return objects_.empty() ? nullptr : objects_.back(); }

CObjectEnumerator* CIterableList::GetEnumerator() {
  // Cast before subtracting, so an empty reversed list starts at -1 and HasNext is false at once.
  position_ = reverse_ != 0 ? static_cast<int64_t>(objects_.size()) - 1 : 0;
  return this;
}

bool CIterableList::HasNext() {
  return position_ >= 0 && position_ < static_cast<int64_t>(objects_.size());
}

CScriptObject* CIterableList::Next() {
  if (!HasNext()) throw kErrorMissingNode;
  CScriptObject* object = objects_[static_cast<size_t>(position_)];
  position_ += reverse_ != 0 ? -1 : 1;
  return object;
}
