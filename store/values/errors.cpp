/*
 * Answers and sets the two integers of an error entry by name, and hands the owned entries out as
 * an object collection. Property reads go through the one shared CValue::Result, so a caller must
 * take the integer out before the next read overwrites it.
 */
#include "store/values/errors.h"

#include <memory>

#include "store/objects/value.h"

const CValue& CErrorItem::GetProperty(const char* name) {
  if (NameEquals(name, "Line")) {
    CValue::Result.SetInt(line_);
    return CValue::Result;
  }
  if (NameEquals(name, "Code")) {
    CValue::Result.SetInt(code_);
    return CValue::Result;
  }
  return CValue::Null;
}

void CErrorItem::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "Line")) {
    line_ = value.AsInt();
  } else if (NameEquals(name, "Code")) {
    code_ = value.AsInt();
  }
}

void* CErrors::GetInterface(int32_t kind) {
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  return nullptr;
}

CErrorItem* CErrors::AddNew() {
  auto item = std::make_unique<CErrorItem>();
  // Taken before the move, which leaves item empty; the list owns the entry from then on.
  CErrorItem* added = item.get();
  items_.AddTail(std::move(item));
  return added;
}

CObjectEnumerator* CErrors::GetEnumerator() {
  // The one enumerator is restarted, so a walk still under way on this list starts over too.
  enumerator_.Start(items_.items());
  return &enumerator_;
}
