// What the administration's commands and model code share: the request's
// root object, its parameters and arguments, and answers through the
// shared result value. Keeps every handler reading its input the same way.
#ifndef MODULES_ADMIN_ADMIN_SUPPORT_H_
#define MODULES_ADMIN_ADMIN_SUPPORT_H_

#include <cstdint>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/office/admin_access.h"
#include "framework/office/office.h"
#include "modules/admin/admin_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace admin {

// The request's root object; 501 before one exists.
inline COffice& Root() {
  COffice* root = GetRoot();
  if (root == nullptr) throw kErrorObjectNotFound;
  return *root;
}

// The administrator access list and password ("QVAdmin").
inline CAdminAccess& AdminAccess() {
  auto* access = static_cast<CAdminAccess*>(Root().GetObject("QVAdmin"));
  if (access == nullptr) throw kErrorObjectNotFound;
  return *access;
}

// The first request parameter of that name (any case), or the null value.
inline const CValue& Parameter(const char* name) { return GetRequestParameters().GetValue(name); }
inline std::string TextParameter(const char* name) { return Parameter(name).AsText(); }
inline int32_t IntParameter(const char* name) { return Parameter(name).AsInt(); }

inline int32_t ArgumentCount(CValueCollection* arguments) {
  return arguments != nullptr ? arguments->GetCount() : 0;
}

inline bool IsText(const CValue& value) {
  return value.GetType() == CValue::kText || value.GetType() == CValue::kUString;
}

inline const CValue& IntResult(int32_t value) {
  CValue::Result.SetInt(value);
  return CValue::Result;
}

inline const CValue& TextResult(const std::string& text) {
  CValue::Result.SetText(text.c_str());
  return CValue::Result;
}

// A reference to the object, or the null value for none.
inline const CValue& ObjectResult(CScriptObject* object) {
  if (object == nullptr) return CValue::Null;
  CValue::Result.SetObjectRef(object);
  return CValue::Result;
}

}  // namespace admin

#endif  // MODULES_ADMIN_ADMIN_SUPPORT_H_
