// Dialog 131: one virtual directory, its physical path, its URL prefix and
// its two rights.
#ifndef HTTPSERVER_MANAGER_VIRTUAL_PATH_DIALOG_H_
#define HTTPSERVER_MANAGER_VIRTUAL_PATH_DIALOG_H_

#include <string>

#include "platform/dialogs/dialog.h"

class CVirtualPathDialog : public platform::Dialog {
 public:
  static constexpr int kActualPathEdit = 1002;
  static constexpr int kVirtualPathEdit = 1008;
  static constexpr int kReadCheck = 1009;
  static constexpr int kScriptCheck = 1010;

  explicit CVirtualPathDialog(platform::Dialog* parent);

  // The values shown when the dialog opens and, after OK, those entered.
  std::string actual_path;
  std::string virtual_path;
  int read_access = 0;
  int script = 0;

 protected:
  void DoDataExchange(platform::DataExchange& exchange) override;
};

#endif  // HTTPSERVER_MANAGER_VIRTUAL_PATH_DIALOG_H_
