/*
 * Keeps an ordered list of values as a persistent object and offers it as a value collection.
 * Values go in as copies made by Assign, after Storable has turned away nulls and object
 * references. Changes that succeed end in SetModified, while a refused one leaves the object
 * unmarked. The walk position is a member of the object itself, so one list supports one walk at a
 * time.
 */
#include "store/values/items.h"

#include <memory>
#include <new>

#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CItems> factory("Items");

}  // namespace

CItems::CItems(CObjectDatabase* database) : CPersistentObject(database) {}

void* CItems::GetInterface(int32_t kind) {
  if (kind == kInterfaceValueCollection) return static_cast<CValueCollection*>(this);
  return CPersistentObject::GetInterface(kind);
}

void CItems::Read(CObjectStream& stream) { values_.Read(stream); }

void CItems::Write(CObjectStream& stream) { values_.Write(stream); }

int32_t CItems::SerializedSize() { return GetHeaderSize() + values_.GetStoredSize(); }

bool CItems::Storable(const CValue& value) {
  return value.GetType() != CValue::kNull && value.GetType() != CValue::kObjectRef;
}

int32_t CItems::InsertAt(int32_t index, const CValue& value) {
  if (!Storable(value)) return 0;
  std::unique_ptr<CValue> copy(new (std::nothrow) CValue);
  if (!copy) throw kErrorOutOfMemory;
  copy->Assign(value);
  // With three values, -1, 3 and 9 all become index 3, the end; Add relies on this by passing -1.
  if (index < 0 || index >= GetCount()) index = GetCount();
  values_.InsertAt(index, std::move(copy));
  SetModified();
  return 1;
}

int32_t CItems::SetAt(int32_t index, const CValue& value) {
  CValue* element = values_.GetAt(index);
  if (!element || !Storable(value)) return 0;
  element->Assign(value);
  SetModified();
  return 1;
}

int32_t CItems::RemoveAt(int32_t index) {
  if (!values_.RemoveAt(index)) return 0;
  SetModified();
  return 1;
}

void CItems::RemoveValue(const CValue& value) {
  bool removed = false;
  // Going from the end, a removal shifts only elements that were already compared, so none is
  // skipped.
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    if (values_.GetAt(i)->Compare(value) != 0) continue;
    values_.RemoveAt(i);
    removed = true;
  }
  if (removed) SetModified();
}

void CItems::RemoveAll() {
  values_.RemoveAll();
  SetModified();
}

int32_t CItems::Find(const CValue& value) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (values_.GetAt(i)->Compare(value) == 0) return i;
  }
  return -1;
}

const CValue& CItems::GetAt(int32_t index) const {
  const CValue* value = values_.GetAt(index);
  // The reference is to the element itself, not a copy, so it lasts only as long as the element
  // does.
  return value ? *value : CValue::Null;
}

CValueEnumerator* CItems::GetEnumerator() {
  position_ = 0;
  return this;
}

bool CItems::HasNext() { return position_ >= 0 && position_ < GetCount(); }

const CValue& CItems::Next() {
  if (!HasNext()) return CValue::Null;
  // The position moves on before the caller sees the value.
  return *values_.GetAt(position_++);
}
