// Page 133: the document root and the list of virtual directories. The
// list is edited in the settings at once (add, delete, change); the root
// reaches the settings when the page is applied. Nothing reaches the file
// before the sheet saves it.
#ifndef HTTPSERVER_MANAGER_DIRECTORY_PAGE_H_
#define HTTPSERVER_MANAGER_DIRECTORY_PAGE_H_

#include <string>

#include "httpserver/manager/manager_page.h"

class CDirectoryPage : public CManagerPage {
 public:
  static constexpr int kAliasList = 1002;
  static constexpr int kRootEdit = 1003;
  static constexpr int kAddButton = 1004;
  static constexpr int kDeleteButton = 1005;
  static constexpr int kPropertiesButton = 1006;

  explicit CDirectoryPage(CManagerApp& app);

  void OnAdd();
  void OnDelete();
  void OnProperties();
  void OnListClick();
  void OnListDblClk();

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange& exchange) override;

 private:
  platform::DialogControl& list() const { return *GetItem(kAliasList); }

  std::string document_root_;
};

#endif  // HTTPSERVER_MANAGER_DIRECTORY_PAGE_H_
