/*
 * True only when the root object is a CGroupwareOffice, access is not denied and the cookie check
 * answers exactly 1.
 */
#include "framework/office_administrator.h"

#include "framework/admin_access.h"
#include "framework/groupware_office.h"
#include "framework/office.h"

bool IsOfficeAdministrator() {
  auto* office = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (!office) return false;
  CAdminAccess& admin = office->GetAdminAccess();
  return !admin.IsDenied() && admin.CheckCookie() == 1;
}
