// What the workflow's command handlers share: reading request parameters
// and Invoke arguments, and answering through the shared result values.
// The handlers live in several files of CWorkFlowCommands; these helpers
// keep them reading their input the same way.
#ifndef MODULES_WORKFLOW_COMMAND_SUPPORT_H_
#define MODULES_WORKFLOW_COMMAND_SUPPORT_H_

#include <cstdint>

#include "framework/cgi/request_parameters.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace workflow_command {

inline const CNameValueList& Parameters() { return GetRequestParameters(); }
// The first parameter of that name (any case), or the null value.
inline const CValue& Parameter(const char* name) { return GetRequestParameters().GetValue(name); }
inline int32_t IntParameter(const char* name) { return Parameter(name).AsLong(); }

// The parameter's value; `error` when it is missing or empty.
inline const CValue& RequireNonEmpty(const char* name, int error) {
  const CValue& value = Parameter(name);
  if (value.IsEmpty()) throw error;
  return value;
}

inline int32_t Count(CValueCollection* arguments) {
  return arguments ? arguments->GetCount() : 0;
}

// The first `count` arguments are all integers.
inline bool HasIntArguments(CValueCollection* arguments, int32_t count) {
  if (Count(arguments) < count) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (arguments->GetAt(i).GetType() != CValue::kInt) return false;
  }
  return true;
}

inline const CValue& IntResult(int32_t value) {
  CValue::Result.SetInt(value);
  return CValue::Result;
}

inline const CValue& BoolResult(bool value) { return value ? CValue::True : CValue::False; }

// Sets the parameter to the integer, appending it when the request has none.
inline void SetIntParameter(const char* name, int32_t value) {
  CNameValueList& parameters = GetRequestParameters();
  CNameValuePair* pair = parameters.Find(name);
  if (!pair) pair = parameters.AddNamed(name);
  pair->value.SetInt(value);
}

}  // namespace workflow_command

#endif  // MODULES_WORKFLOW_COMMAND_SUPPORT_H_
