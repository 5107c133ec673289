/*
 * Fills the box with an icon, two lines of product text and an OK button, all in the constructor.
 */
#include "httpserver/manager/about_dialog.h"

#include <string>

#include "httpserver/manager/manager_resources.h"
#include "httpserver/settings/product_text.h"

using platform::ControlKind;
using platform::DialogControl;

CAboutDialog::CAboutDialog(platform::Dialog* parent)
    : Dialog(kAboutDialogId, "About Velkar Web Server", parent) {
  // The icon control gets its resource number as text, here "128", where the other controls take a
  // caption.
  AddControl(DialogControl::kNoId, ControlKind::kIcon, std::to_string(kIconId), {2, 1, 4, 2});
  AddControl(DialogControl::kNoId, ControlKind::kStatic, kProductNameAndVersion, {8, 1, 36, 1});
  AddControl(DialogControl::kNoId, ControlKind::kStatic, kProductCopyright, {8, 2, 36, 1});
  AddControl(platform::kIdOk, ControlKind::kButton, "OK", {34, 4, 10, 1});
}
