// CErrorDetail: what a mail server said when an operation failed, for the
// error page ("System" properties "ErrorDetailIsAvailable",
// "ErrorDetailCode" and "ErrorDetailMessage"). One per process, made on
// first use; the mail clients fill it (CMailError, modules/mail/protocols/).
#ifndef FRAMEWORK_MODULE_API_ERROR_DETAIL_H_
#define FRAMEWORK_MODULE_API_ERROR_DETAIL_H_

#include <cstdint>
#include <string>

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
};

// The process's record.
CErrorDetail& GetErrorDetail();

#endif  // FRAMEWORK_MODULE_API_ERROR_DETAIL_H_
