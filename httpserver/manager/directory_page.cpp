/*
 * Edits the document root and the virtual directories held in the shared settings object. The
 * constructor lays out the controls and ties their notifications to the handlers, and OnInitDialog
 * fills the list from the settings. List row numbers serve as alias indexes, so the list and the
 * settings must change together. Alias edits go straight to the settings, while the root waits in
 * document_root_ until OnApply.
 */
#include "httpserver/manager/directory_page.h"

#include "httpserver/manager/manager_app.h"
#include "httpserver/manager/manager_resources.h"
#include "httpserver/manager/manager_sheet.h"
#include "httpserver/manager/virtual_path_dialog.h"

using platform::ControlKind;
using platform::DialogControl;
using platform::Notification;

CDirectoryPage::CDirectoryPage(CManagerApp& app)
    : CManagerPage(app, kDirectoryPageId, "Directory Settings"),
      document_root_(app.settings().root()) {
  AddControl(DialogControl::kNoId, ControlKind::kStatic, "&Document Root", {2, 1, 20, 1});
  AddControl(kRootEdit, ControlKind::kEdit, "", {2, 2, 56, 1});
  AddControl(DialogControl::kNoId, ControlKind::kStatic, "&Virtual Path", {2, 4, 20, 1});
  AddControl(kAliasList, ControlKind::kListView, "", {2, 5, 42, 8});
  AddControl(kAddButton, ControlKind::kButton, "&Add..", {46, 5, 14, 1});
  // Delete and Properties start disabled because no row is selected yet; OnListClick enables them
  // once one is.
  AddControl(kDeleteButton, ControlKind::kButton, "&Delete..", {46, 7, 14, 1}).set_enabled(false);
  AddControl(kPropertiesButton, ControlKind::kButton, "&Properties..", {46, 9, 14, 1})
      .set_enabled(false);

  OnNotify(kRootEdit, Notification::kTextChanged, [this] { OnModified(); });
  OnNotify(kAddButton, Notification::kClicked, [this] { OnAdd(); });
  OnNotify(kDeleteButton, Notification::kClicked, [this] { OnDelete(); });
  OnNotify(kPropertiesButton, Notification::kClicked, [this] { OnProperties(); });
  OnNotify(kAliasList, Notification::kListClick, [this] { OnListClick(); });
  OnNotify(kAliasList, Notification::kListDoubleClick, [this] { OnListDblClk(); });
}

bool CDirectoryPage::OnInitDialog() {
  CManagerPage::OnInitDialog();
  DialogControl& aliases = list();
  aliases.InsertColumn(LoadManagerString(kIdsDirectory), 250);
  aliases.InsertColumn(LoadManagerString(kIdsAlias), 100);
  // Rows are appended in settings order, so row 0 shows the first alias; OnDelete and OnProperties
  // pass the row back as the index.
  for (const auto& alias : app().settings().aliases()) {
    int row = aliases.InsertItem(aliases.GetItemCount(), alias->Dir);
    aliases.SetItemText(row, 1, alias->Alias);
  }
  return true;
}

void CDirectoryPage::DoDataExchange(platform::DataExchange& exchange) {
  exchange.Text(kRootEdit, document_root_);
}

void CDirectoryPage::OnAdd() {
  CVirtualPathDialog dialog(this);
  if (dialog.DoModal() != platform::kIdOk) return;
  CDirAlias* alias = app().settings().AddAlias(dialog.actual_path, dialog.virtual_path,
                                               dialog.read_access, dialog.script);
  // Without a new alias the list stays as it was and the page is not marked modified.
  if (alias == nullptr) return;
  DialogControl& aliases = list();
  int row = aliases.InsertItem(aliases.GetItemCount(), alias->Dir);
  aliases.SetItemText(row, 1, alias->Alias);
  OnModified();
}

void CDirectoryPage::OnDelete() {
  int row = list().GetNextSelected();
  if (row >= 0) {
    list().DeleteItem(row);
    // The same index leaves both the list and the settings; dropping only one would make later
    // rows point at the wrong alias.
    app().settings().RemoveAlias(row);
    OnModified();
  }
  // The deleted row may have been the selected one, so the two buttons are set again.
  OnListClick();
}

void CDirectoryPage::OnListClick() {
  bool selected = list().GetSelectedCount() > 0;
  EnableItem(kDeleteButton, selected);
  EnableItem(kPropertiesButton, selected);
}

void CDirectoryPage::OnListDblClk() {
  if (list().GetSelectedCount() > 0) {
    OnProperties();
  } else {
    // A double click that hits no row only refreshes the buttons.
    OnListClick();
  }
}

void CDirectoryPage::OnProperties() {
  int row = list().GetNextSelected();
  if (row < 0) return;
  CDirAlias* alias = app().settings().GetAlias(row);
  if (alias == nullptr) return;
  CVirtualPathDialog dialog(this);
  dialog.actual_path = alias->Dir;
  dialog.virtual_path = alias->Alias;
  dialog.read_access = alias->Read;
  dialog.script = alias->Exec;
  if (dialog.DoModal() != platform::kIdOk) return;
  // A refused change skips the row update and the modified mark.
  if (!app().settings().ModifyAlias(alias, dialog.actual_path, dialog.virtual_path,
                                    dialog.read_access, dialog.script)) {
    return;
  }
  // The row is refilled from the alias itself, so it shows what the settings hold rather than what
  // was typed.
  list().SetItemText(row, 0, alias->Dir);
  list().SetItemText(row, 1, alias->Alias);
  OnModified();
}

bool CDirectoryPage::OnApply() {
  app().settings().set_root(document_root_);
  // Cleared before ApplyAll, since the sheet reads the flags of its pages to decide whether the
  // settings may be saved.
  set_page_modified(false);
  if (CManagerSheet* sheet = manager_sheet()) sheet->ApplyAll();
  return true;
}
