/*
 * Records page changes and finds the owning sheet, null if it is another type.
 */
#include "httpserver/manager/manager_page.h"

#include "httpserver/manager/manager_sheet.h"

void CManagerPage::OnModified() {
  SetModified(true);
  page_modified_ = 1;
}

CManagerSheet* CManagerPage::manager_sheet() const {
  return dynamic_cast<CManagerSheet*>(sheet());
}
