/*
 * Turns a missing office into a thrown error, so callers can use the returned reference without a
 * null check.
 */
#include "modules/mail/mail_office.h"

#include "framework/office/office.h"
#include "modules/mail/mail_errors.h"
#include "store/objects/value.h"

namespace mail {

COffice& Root() {
  COffice* root = GetRoot();
  if (root == nullptr) throw kErrorUnexpected;
  return *root;
}

CValue TimeStampValue(int32_t seconds) {
  CValue value;
  value.SetTimeStamp(seconds);
  return value;
}

}  // namespace mail
