/*
 * Tracks whether an object is stored (its id is not 0) and whether it has unsaved changes, and
 * lets the database unload it only when it is stored and unchanged.
 */
#include "store/persistent_object.h"

#include <cstring>

#include "store/object_database.h"
#include "store/store_errors.h"

CPersistentObject::CPersistentObject(CObjectDatabase* database) : database_(database) {}

CPersistentObject::~CPersistentObject() = default;

void* CPersistentObject::GetInterface(int32_t kind) { return kind == 1 ? this : nullptr; }

void CPersistentObject::Insert() {
  if (database_) database_->InsertObject(this);
  // An object changed before it was stored already carries the flag, and SetModified would return
  // early; clearing it lets the new id reach the dirty list.
  changed_ = false;
  SetModified();
}

bool CPersistentObject::Delete() {
  if (id_ == 0 || !database_) return false;
  return database_->DeleteObject(this);
}

bool CPersistentObject::IsClean() { return id_ != 0 && !changed_; }

bool CPersistentObject::Unload() {
  if (!IsClean() || !database_) return false;
  return database_->UnloadObject(this);
}

int32_t CPersistentObject::SerializedSize() { return GetHeaderSize(); }

void CPersistentObject::SetModified() {
  if (changed_) return;
  if (id_ != 0 && database_) database_->AddToDirtyList(this);
  changed_ = true;
}

int32_t CPersistentObject::GetHeaderSize() {
  // For the class name "List" this gives 12 + 4 = 16.
  return 12 + static_cast<int32_t>(std::strlen(GetClassName()));
}

void CPersistentObject::SizeForStore() { capacity_ = CapacityForSize(SerializedSize()); }

int32_t CapacityForSize(int32_t size) {
  if (size > CPersistentObject::kMaxStoredSize || size < 0) throw kErrorObjectTooLarge;
  int32_t capacity = CPersistentObject::kMinCapacity;
  while (capacity < size) capacity *= 2;
  return capacity;
}
