/*
 * Adds numbered fields to a generic stored object and saves them after the base object's own data.
 * Lookups and changes go through FindField, a linear search by number. SetField updates, adds or
 * removes a field depending on the value's type, and each change that succeeds marks the record
 * modified.
 */
#include "store/records/record.h"

#include "store/file/class_registry.h"
#include "store/objects/object_stream.h"

namespace {

TClassFactory<CRecord> factory("Record");

}  // namespace

void CFieldEntry::Read(CObjectStream& stream) {
  number = stream.ReadInt32();
  value.Read(stream);
}

void CFieldEntry::Write(CObjectStream& stream) {
  stream.WriteInt32(number);
  value.Write(stream);
}

CRecord* AsRecord(CScriptObject* object) {
  return object ? static_cast<CRecord*>(object->GetInterface(kInterfaceRecord)) : nullptr;
}

CRecord::CRecord(CObjectDatabase* database) : CStoreObject(database) {}

CRecord::~CRecord() = default;

void* CRecord::GetInterface(int32_t kind) {
  if (kind == kInterfaceRecord) return static_cast<CRecord*>(this);
  return CStoreObject::GetInterface(kind);
}

void CRecord::Read(CObjectStream& stream) {
  // The base part comes first, as in Write; swapping the two in only one of them would misread the
  // record.
  CStoreObject::Read(stream);
  fields_.Read(stream);
}

void CRecord::Write(CObjectStream& stream) {
  CStoreObject::Write(stream);
  fields_.Write(stream);
}

int32_t CRecord::SerializedSize() { return CStoreObject::SerializedSize() + fields_.GetStoredSize(); }

CFieldEntry* CRecord::FindField(int32_t number, int32_t* index) {
  for (int32_t i = 0; i < fields_.GetCount(); ++i) {
    if (fields_.GetAt(i)->number != number) continue;
    // The index is written only on a match, so callers may use it only when the result is not
    // nullptr.
    if (index) *index = i;
    return fields_.GetAt(i);
  }
  return nullptr;
}

int32_t CRecord::GetFieldCount() { return fields_.GetCount(); }

bool CRecord::IsEmpty() { return fields_.GetCount() == 0; }

int32_t CRecord::SetField(int32_t number, const CValue& value) {
  if (value.GetType() == CValue::kObjectRef) return 0;
  const bool remove = value.GetType() == CValue::kNull;
  int32_t index = 0;
  if (CFieldEntry* field = FindField(number, &index)) {
    if (remove) {
      fields_.RemoveAt(index);
    } else {
      // Assigning in place keeps the field's position; a field that is removed and set again goes
      // to the end.
      field->value.Assign(value);
    }
  } else {
    // Nothing has changed here, so the record is not marked modified.
    if (remove) return 0;
    CFieldEntry* added = fields_.AddNew();
    added->number = number;
    added->value.Assign(value);
  }
  SetModified();
  return 1;
}

int32_t CRecord::RemoveField(int32_t number) {
  int32_t index = 0;
  if (!FindField(number, &index)) return 0;
  fields_.RemoveAt(index);
  SetModified();
  return 1;
}

void CRecord::RemoveAllFields() {
  fields_.RemoveAll();
  SetModified();
}

const CValue& CRecord::GetField(int32_t number) {
  CFieldEntry* field = FindField(number);
  // The reference points into the stored field, so it must not be used after that field is
  // removed.
  return field ? field->value : CValue::Null;
}
