// What the sources of the "Calendar" command object (calendar_commands.cpp
// and the sources beside it, one for each room whose operations they call)
// share: the code of a wrong call, the page's reading of a name, and the
// conversions of arguments and results.
#ifndef MODULES_SCHEDULE_COMMANDS_CALENDAR_COMMAND_HELPERS_H_
#define MODULES_SCHEDULE_COMMANDS_CALENDAR_COMMAND_HELPERS_H_

#include <cstdint>

#include "framework/module_api/command_parameters.h"
#include "framework/office/office.h"
#include "framework/templates/template.h"
#include "modules/schedule/base/schedule_errors.h"
#include "store/objects/value.h"
#include "store/time/date.h"
#include "store/values/value_collection.h"

namespace calendar_commands {

// What the page's "$name" stands for: the request parameter, the template
// variable or the root object's property; without a page (tools, tests)
// the request parameter.
inline const CValue& Resolved(const char* name) {
  if (CTemplate* page = GetPageTemplate()) return page->ResolveVariable(name);
  return Parameter(name);
}

// The text of a value as a text value (the locale's encoding).
inline CValue TextValue(const CValue& value) {
  CValue text;
  text.SetText(value.AsText());
  return text;
}

inline int32_t Count(const CValueCollection* arguments) {
  return arguments ? arguments->GetCount() : 0;
}

inline bool IsDateOrDateTime(const CValue& value) {
  return value.GetType() == CValue::kDate || value.GetType() == CValue::kDateTime;
}

// An event needs its creator, and a change or decline someone whose
// calendar access the participants' checks can weigh.
inline void RequireUser() {
  COffice* root = GetRoot();
  if (!root || root->GetCurrentUserId() == 0) throw kErrorNotLoggedIn;
}

// A valid date as a date value; null otherwise.
inline const CValue& DateResult(const CDate& date) {
  if (!date.IsValid()) return CValue::Null;
  CValue::Result.SetDate(date);
  return CValue::Result;
}

}  // namespace calendar_commands

#endif  // MODULES_SCHEDULE_COMMANDS_CALENDAR_COMMAND_HELPERS_H_
