// The base of the manager's pages: a property page that also keeps its own
// page-modified flag, which the sheet reads to decide when every page has
// been applied and the settings may be saved.
#ifndef HTTPSERVER_MANAGER_MANAGER_PAGE_H_
#define HTTPSERVER_MANAGER_MANAGER_PAGE_H_

#include <string>

#include "platform/dialogs/property_sheet.h"

class CManagerApp;
class CManagerSheet;

class CManagerPage : public platform::PropertyPage {
 public:
  CManagerPage(CManagerApp& app, int template_id, std::string caption)
      : PropertyPage(template_id, std::move(caption)), app_(app) {}

  bool page_modified() const { return page_modified_ != 0; }
  void set_page_modified(bool on) { page_modified_ = on ? 1 : 0; }

  // Marks the page modified for the sheet (enabling Apply) and sets the
  // page-modified flag.
  void OnModified();

 protected:
  CManagerApp& app() const { return app_; }
  CManagerSheet* manager_sheet() const;

 private:
  CManagerApp& app_;
  int page_modified_ = 0;
};

// A page that knows whether the server runs.
class CServerStatePage : public CManagerPage {
 public:
  using CManagerPage::CManagerPage;

  bool server_running() const { return server_running_ != 0; }

 protected:
  void set_server_running(bool on) { server_running_ = on ? 1 : 0; }

 private:
  int server_running_ = 0;
};

#endif  // HTTPSERVER_MANAGER_MANAGER_PAGE_H_
