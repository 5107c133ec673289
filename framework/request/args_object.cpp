/*
 * Keeps one cursor, position_ and current_, over the process-wide request parameter list;
 * GetEnumerator resets it and returns the same member enumerator, so a second walk restarts the
 * first.
 */
#include "framework/request/args_object.h"

#include "framework/cgi/request_parameters.h"
#include "store/objects/name_value_list.h"

CArgsObject::CArgsObject() : enumerator_(*this) {}

void* CArgsObject::GetInterface(int32_t kind) {
  // The cast picks the collection base's address, which a void pointer could not correct later.
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  return nullptr;
}

const CValue& CArgsObject::GetProperty(const char* name) {
  if (current_ == nullptr) return CValue::Null;
  if (NameEquals(name, "Name")) {
    CValue::Result.SetText(current_->name.c_str());
    return CValue::Result;
  }
  if (NameEquals(name, "Value")) return current_->value;
  return CValue::Null;
}

int32_t CArgsObject::GetCount() { return GetRequestParameters().GetCount(); }

CObjectEnumerator* CArgsObject::GetEnumerator() {
  position_ = 0;
  current_ = nullptr;
  return &enumerator_;
}

bool CArgsObject::HasNext() const { return position_ < GetRequestParameters().GetCount(); }

CArgsObject* CArgsObject::Next() {
  current_ = GetRequestParameters().GetAt(position_);
  if (current_ == nullptr) throw kErrorMissingNode;  // asked past the end, as every enumerator
  // Reached only with a parameter in hand, so a throw leaves position_ unchanged.
  ++position_;
  return this;
}
