/*
 * Hands out the one shared error record and changes it in place.
 */
#include "modules/mail/protocols/mail_error.h"

CErrorDetail& CMailError::Get() { return GetErrorDetail(); }

// Clears address and cause too.
void CMailError::Reset() {
  CErrorDetail& detail = Get();
  detail.available = 0;
  detail.code = 0;
  detail.message.clear();
  detail.address.clear();
  detail.cause.clear();
}

void CMailError::KeepConnectionCause(const std::string& cause) {
  if (!cause.empty()) Get().cause = cause;
}
