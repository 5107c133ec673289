// What every part of web mail reaches first: the request's office, and
// the time stamp values its records hold.
#ifndef MODULES_MAIL_MAIL_OFFICE_H_
#define MODULES_MAIL_MAIL_OFFICE_H_

#include <cstdint>

class COffice;
class CValue;

namespace mail {

// The request's office; a mail call made without one is unexpected (101).
COffice& Root();
CValue TimeStampValue(int32_t seconds);

}  // namespace mail

#endif  // MODULES_MAIL_MAIL_OFFICE_H_
