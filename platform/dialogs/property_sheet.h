// Property sheets of the dialog model: a dialog that shows one of its pages
// at a time, with OK, Cancel and Apply, and a system menu.
//
// A page is created (OnInitDialog) when it is first shown, and only created
// pages take part in applying. Leaving a page runs its OnKillActive, which
// saves its controls into its fields and may refuse, keeping the page.
// Apply is enabled while any page has told the sheet it is modified;
// applying runs OnKillActive of the shown page and then OnApply of every
// created page in order, and clears the modified state when all agreed. OK
// applies and closes; Cancel closes without applying.
#ifndef PLATFORM_DIALOGS_PROPERTY_SHEET_H_
#define PLATFORM_DIALOGS_PROPERTY_SHEET_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs/dialog.h"

namespace platform {

class PropertySheet;

class PropertyPage : public Dialog {
 public:
  PropertyPage(int template_id, std::string caption) : Dialog(template_id, std::move(caption)) {}

  // Tells the sheet whether the page holds changes not yet applied.
  void SetModified(bool changed = true) { changed_ = changed; }
  bool changed() const { return changed_; }
  PropertySheet* sheet() const;

  virtual bool OnSetActive() { return true; }
  // Saves the controls into the fields; false keeps the page shown.
  virtual bool OnKillActive() { return UpdateData(true); }
  // The class library's apply: the page's OK, and agreement.
  virtual bool OnApply() {
    OnOK();
    return true;
  }
  virtual void OnReset() {}

 protected:
  // A page ends nothing: the sheet closes.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  bool changed_ = false;
};

class PropertySheet : public Dialog {
 public:
  // The system menu's Close.
  static constexpr int kScClose = 0xF060;

  explicit PropertySheet(std::string caption, Dialog* parent = nullptr)
      : Dialog(0, std::move(caption), parent) {}

  // The pages are not owned; they must outlive the sheet's use.
  void AddPage(PropertyPage* page);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* GetPage(int index) const;
  int GetActiveIndex() const { return active_; }
  PropertyPage* GetActivePage() const { return GetPage(active_); }
  // The page's position, or -1.
  int GetPageIndex(const Dialog* page) const;
  // Leaves the shown page (which may refuse) and shows the page at `index`,
  // creating it the first time. False when refused or out of range.
  bool SetActivePage(int index);

  bool apply_enabled() const;

  // User input: the sheet's buttons and its system menu. PressApply does
  // nothing, answering false, while Apply is disabled.
  bool PressApply();
  void PressOK();
  void PressCancel();
  void SystemCommand(int command) { OnSysCommand(command); }
  void InputCancel() override { PressCancel(); }

  const std::vector<std::pair<int, std::string>>& system_menu() const { return system_menu_; }

 protected:
  // Shows the first page.
  bool OnInitDialog() override;
  // Close cancels; other commands have nothing to do here.
  virtual void OnSysCommand(int command);
  // OnKillActive of the shown page, then OnApply of every created page in
  // order; when all agreed the modified state is cleared. False when a page
  // refused (that page is shown).
  virtual bool ApplyPages();
  void AppendSystemMenu(int command, std::string text) {
    system_menu_.emplace_back(command, std::move(text));
  }
  void OnOK() override { PressOK(); }
  void OnCancel() override { PressCancel(); }

 private:
  std::vector<PropertyPage*> pages_;
  int active_ = -1;
  std::vector<std::pair<int, std::string>> system_menu_;
};

}  // namespace platform

#endif  // PLATFORM_DIALOGS_PROPERTY_SHEET_H_
