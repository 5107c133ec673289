/*
 * Turns an apply of several pages into one save and one reload of the server. During ApplyPages
 * the applying_ flag makes a page's call to ApplyAll just set save_due_, and SaveAndReload runs
 * after the base class has gone through the pages. Outside an apply of the sheet, ApplyAll saves
 * directly.
 */
#include "httpserver/manager/manager_sheet.h"

#include <vector>

#include "httpserver/manager/about_dialog.h"
#include "httpserver/manager/manager_app.h"
#include "httpserver/manager/manager_resources.h"

CManagerSheet::CManagerSheet(CManagerApp& app)
    : PropertySheet(LoadManagerString(kIdsCaption)),
      app_(app),
      server_page_(app),
      directory_page_(app),
      log_page_(app) {
  AddPage(&server_page_);
  AddPage(&directory_page_);
  AddPage(&log_page_);
}

bool CManagerSheet::OnInitDialog() {
  std::string about = LoadManagerString(kIdsAboutBox);
  if (!about.empty()) {
    AppendSystemMenu(0, "");  // a separator
    AppendSystemMenu(kAboutCommand, about);
  }
  return PropertySheet::OnInitDialog();
}

void CManagerSheet::OnSysCommand(int command) {
  // The low four bits are masked off before comparing, so 19 (16 | 3) still matches the About
  // command 16.
  if ((command & 0xFFF0) == kAboutCommand) {
    CAboutDialog about(this);
    about.DoModal();
    return;
  }
  PropertySheet::OnSysCommand(command);
}

CManagerPage* CManagerSheet::manager_page(int index) const {
  return static_cast<CManagerPage*>(GetPage(index));
}

void CManagerSheet::ApplyAll() {
  if (applying_) {
    save_due_ = true;
    return;
  }
  SaveAndReload();
}

bool CManagerSheet::SaveAndReload() {
  for (int i = 0; i < GetPageCount(); ++i) {
    // This counts as success, because the last page to apply finds no flag set and saves for them
    // all.
    if (manager_page(i)->page_modified()) return true;
  }
  if (!app_.settings().Save()) {
    MessageBox("Failed to save " + app_.settings().ini_path() + ".");
    return false;
  }
  server_page_.ReloadServer();
  return true;
}

bool CManagerSheet::ApplyPages() {
  // What each page held before, to give it back when the save fails.
  std::vector<bool> changed, flagged;
  // Taken before the base class runs, since a page clears its flag while it applies.
  for (int i = 0; i < GetPageCount(); ++i) {
    changed.push_back(manager_page(i)->changed());
    flagged.push_back(manager_page(i)->page_modified());
  }
  applying_ = true;
  save_due_ = false;
  bool applied = PropertySheet::ApplyPages();
  applying_ = false;
  if (!applied || !save_due_) return applied;
  save_due_ = false;
  if (SaveAndReload()) return true;
  for (int i = 0; i < GetPageCount(); ++i) {
    CManagerPage* page = manager_page(i);
    page->SetModified(changed[static_cast<size_t>(i)]);
    page->set_page_modified(flagged[static_cast<size_t>(i)]);
  }
  return false;
}
