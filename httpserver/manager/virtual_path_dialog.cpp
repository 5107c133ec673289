/*
 * Lays out the form in the constructor and ties its inputs to the dialog's public fields in
 * DoDataExchange. The two halves meet only through the control ids, so an input added to one needs
 * its line in the other.
 */
#include "httpserver/manager/virtual_path_dialog.h"

#include "httpserver/manager/manager_resources.h"

using platform::ControlKind;
using platform::DialogControl;

CVirtualPathDialog::CVirtualPathDialog(platform::Dialog* parent)
    : Dialog(kVirtualPathDialogId, "Virtual Path Settings", parent) {
  // Captions carry kNoId, since DoDataExchange moves no value to or from them.
  AddControl(DialogControl::kNoId, ControlKind::kStatic, "&Actual Path", {2, 1, 16, 1});
  AddControl(kActualPathEdit, ControlKind::kEdit, "", {2, 2, 52, 1});
  AddControl(DialogControl::kNoId, ControlKind::kStatic, "&Virtual Path", {2, 4, 16, 1});
  AddControl(kVirtualPathEdit, ControlKind::kEdit, "", {2, 5, 52, 1});
  AddControl(kReadCheck, ControlKind::kCheckBox, "&Read Access", {2, 7, 20, 1});
  AddControl(kScriptCheck, ControlKind::kCheckBox, "&Script", {26, 7, 20, 1});
  AddControl(platform::kIdOk, ControlKind::kButton, "OK", {30, 9, 10, 1});
  AddControl(platform::kIdCancel, ControlKind::kButton, "Cancel", {42, 9, 10, 1});
}

void CVirtualPathDialog::DoDataExchange(platform::DataExchange& exchange) {
  exchange.Text(kActualPathEdit, actual_path);
  exchange.Text(kVirtualPathEdit, virtual_path);
  exchange.Check(kReadCheck, read_access);
  exchange.Check(kScriptCheck, script);
}
