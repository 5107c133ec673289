/*
 * Keeps owned copies of values and walks them with a single position stored in the list, so two
 * walks over one list disturb each other.
 */
#include "store/values/value_list.h"

#include <memory>

int32_t CValueList::AddCopy(const CValue& value) {
  values_.AddTail(std::make_unique<CValue>(value));
  return 1;
}

bool CValueList::Contains(const CValue& value) const {
  for (const CValue* element : values_.items()) {
    if (element->Compare(value) == 0) return true;
  }
  return false;
}

const CValue& CValueList::GetAt(int32_t index) const {
  const CValue* value = values_.GetAt(index);
  return value != nullptr ? *value : CValue::Null;
}

// The result is the list itself, so the caller must not delete it.
CValueEnumerator* CValueList::GetEnumerator() {
  position_ = 0;
  return this;
}

bool CValueList::HasNext() { return position_ < values_.GetCount(); }

const CValue& CValueList::Next() {
  if (!HasNext()) return CValue::Null;
  return *values_.GetAt(position_++);
}
