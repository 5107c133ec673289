/*
 * Stores a list as its count and then its values, and reads it back behind whatever the list
 * already holds.
 */
#include "store/values/stored_value_list.h"

#include <memory>

#include "store/objects/object_stream.h"

void CStoredValueList::Read(CObjectStream& stream) {
  const int32_t count = stream.ReadCount();
  // Every stored value holds at least its type code.
  RequireStoredCount(stream, count, 4);
  // Each value joins the list before it is read, so a read that throws leaves the values made so
  // far in place.
  for (int32_t i = 0; i < count; ++i) AddNew()->Read(stream);
}

void CStoredValueList::Write(CObjectStream& stream) {
  stream.WriteCount(GetCount());
  for (const CValue* value : items()) value->Write(stream);
}

int32_t CStoredValueList::GetStoredSize() {
  int32_t size = 4;
  for (const CValue* value : items()) size += value->GetStoredSize();
  return size;
}

CValue* CStoredValueList::AddNew() { return AddTail(std::make_unique<CValue>()); }
