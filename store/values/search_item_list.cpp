/*
 * Sorts added values into two lists by their type alone: the integer 12 becomes a field number,
 * while the text "12" becomes a property name.
 */
#include "store/values/search_item_list.h"

#include "store/objects/value.h"

CSearchItemList::~CSearchItemList() = default;

void* CSearchItemList::GetInterface(int32_t kind) {
  return kind == kInterfaceValueCollection ? static_cast<CValueCollection*>(this) : nullptr;
}

int32_t CSearchItemList::Add(const CValue& value) {
  if (value.GetType() == CValue::kInt) {
    numbers_.push_back(value.AsInt());
  } else {
    names_.emplace_back(value.AsText());
  }
  return 1;
}
