// Dialog 100, the About box: the icon, the product with its version, the
// copyright line and OK.
#ifndef HTTPSERVER_MANAGER_ABOUT_DIALOG_H_
#define HTTPSERVER_MANAGER_ABOUT_DIALOG_H_

#include "platform/dialogs/dialog.h"

class CAboutDialog : public platform::Dialog {
 public:
  explicit CAboutDialog(platform::Dialog* parent);
};

#endif  // HTTPSERVER_MANAGER_ABOUT_DIALOG_H_
