// The request's parameters and the shared result value as command objects
// read and answer them: Parameter("ID") is the request's "ID" (the null
// value when there is none), IntResult(n) the number n as the value a
// command hands to the page. One definition for every module's commands.
#ifndef FRAMEWORK_MODULE_API_COMMAND_PARAMETERS_H_
#define FRAMEWORK_MODULE_API_COMMAND_PARAMETERS_H_

#include <cstdint>

#include "framework/cgi/request_parameters.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

inline CNameValueList& Parameters() { return GetRequestParameters(); }
inline const CValue& Parameter(const char* name) { return GetRequestParameters().GetValue(name); }
inline int32_t IntParameter(const char* name) { return Parameter(name).AsInt(); }

// CValue::Result, which holds a command's answer until the page took it.
inline const CValue& IntResult(int32_t value) {
  CValue::Result.SetInt(value);
  return CValue::Result;
}

#endif  // FRAMEWORK_MODULE_API_COMMAND_PARAMETERS_H_
