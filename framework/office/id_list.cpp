/*
 * Each GetEnumerator call refills the ids from the source and restarts the object's single
 * position, so two walks cannot overlap.
 */
#include "framework/office/id_list.h"

#include "store/objects/value.h"

void* CIdList::GetInterface(int32_t kind) {
  return kind == kInterfaceValueCollection ? static_cast<CValueCollection*>(this) : nullptr;
}

CValueEnumerator* CIdList::GetEnumerator() {
  ids_.clear();
  position_ = 0;
  if (source_) source_(ids_);
  return this;
}

const CValue& CIdList::Next() {
  if (position_ >= ids_.size()) return CValue::Null;
  CValue::Result.SetInt(ids_[position_++]);
  return CValue::Result;
}
