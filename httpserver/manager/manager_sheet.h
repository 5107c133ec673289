// The manager's main window: a property sheet with the server, directory
// and log pages, and the About item in its system menu.
//
// Applying (Apply or OK) runs every shown page's apply and then saves the
// settings and has a running server read them once, however many pages
// were applied. A save that fails is shown in a message box; the server is
// then not told to reload, the pages stay modified and OK keeps the sheet
// open, so no change is lost unnoticed.
#ifndef HTTPSERVER_MANAGER_MANAGER_SHEET_H_
#define HTTPSERVER_MANAGER_MANAGER_SHEET_H_

#include "httpserver/manager/directory_page.h"
#include "httpserver/manager/log_page.h"
#include "httpserver/manager/manager_resources.h"
#include "httpserver/manager/server_page.h"
#include "platform/dialogs/property_sheet.h"

class CManagerApp;

class CManagerSheet : public platform::PropertySheet {
 public:
  explicit CManagerSheet(CManagerApp& app);

  // Saves the settings and has a running server read them, unless a page
  // still holds changes not applied (the last page to apply does it).
  // Within an apply of the sheet it only notes that a save is due.
  void ApplyAll();

  CServerPage& server_page() { return server_page_; }
  CDirectoryPage& directory_page() { return directory_page_; }
  CLogPage& log_page() { return log_page_; }
  // The icon a front end shows for the minimised window.
  int OnQueryDragIcon() const { return kIconId; }

 protected:
  bool OnInitDialog() override;
  void OnSysCommand(int command) override;
  bool ApplyPages() override;

 private:
  CManagerPage* manager_page(int index) const;
  // False when the settings could not be saved.
  bool SaveAndReload();

  CManagerApp& app_;
  CServerPage server_page_;
  CDirectoryPage directory_page_;
  CLogPage log_page_;
  bool applying_ = false;
  bool save_due_ = false;
};

#endif  // HTTPSERVER_MANAGER_MANAGER_SHEET_H_
