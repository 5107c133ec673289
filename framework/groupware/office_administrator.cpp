/*
 * Grants the administrator exemption only when the request's root is a groupware office and its
 * administration access passes both checks.
 */
#include "framework/groupware/office_administrator.h"

#include "framework/groupware/groupware_office.h"
#include "framework/office/admin_access.h"
#include "framework/office/office.h"

bool IsOfficeAdministrator() {
  auto* office = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (!office) return false;
  CAdminAccess& admin = office->GetAdminAccess();
  return !admin.IsDenied() && admin.CheckCookie() == 1;
}
