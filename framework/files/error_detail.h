// CErrorDetail: what the code that failed says about the failure, for the
// error page. What a mail server said ("System" properties
// "ErrorDetailIsAvailable", "ErrorDetailCode" and "ErrorDetailMessage"),
// filled by the mail clients (CMailError, modules/mail/protocols/); and the
// values the page names besides the code, each under the name the page
// reads: the facility of a clash ("ErrorFID"), the users an access check
// refused ("ErrorUID", one each), the maintenance window ("SetHour",
// "SetMinute", "EndHour", "EndMinute", "SystemTimezone", "Text"), the
// refused recipient ("RefusedField", "RefusedRecipient"), the database
// being opened and why it was refused ("ODBName", "ODBCause") and the
// system's error number ("OSError"). Code that fails writes here, never
// into the request's parameters; the request run hands the values to the
// page it shows for the failure (CCgiApplication::PublishErrorValues).
// One per process, made on first use.
#ifndef FRAMEWORK_FILES_ERROR_DETAIL_H_
#define FRAMEWORK_FILES_ERROR_DETAIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/objects/name_value_list.h"

struct CErrorDetail {
  int32_t available = 0;
  int32_t code = 0;
  std::string message;
  // The address a mail server refused (the sender or a recipient), or the
  // recipient a mail being put together refused; empty for other failures.
  std::string address;
  // Why the connection to the server failed, for the error log only
  // ("connect 127.0.0.1:110: ECONNREFUSED (Connection refused)", "no reply
  // from mail.example:110 within 60 s"); empty when the server answered.
  std::string cause;

  // The page's values, in the order they were given.
  CNameValueList values;
  // The value of the name: the first of the name replaced, else appended.
  void SetValue(const char* name, const CValue& value);
  // One more value of the name, which is a list (as "ErrorUID").
  void AddValue(const char* name, const CValue& value);
  bool IsList(const std::string& name) const;

 private:
  std::vector<std::string> lists_;
};

// The process's record.
CErrorDetail& GetErrorDetail();

#endif  // FRAMEWORK_FILES_ERROR_DETAIL_H_
