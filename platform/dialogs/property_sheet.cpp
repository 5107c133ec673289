/*
 * Drives the pages through plain pointers and one active index, which stays -1 until a page is
 * shown. SetActivePage is the one place that moves the index; OnInitDialog and a refusal in
 * ApplyPages both go through it. OK and Apply share ApplyPages, while Cancel and the system menu's
 * Close end in PressCancel.
 */
#include "platform/dialogs/property_sheet.h"

namespace platform {

PropertySheet* PropertyPage::sheet() const { return dynamic_cast<PropertySheet*>(parent()); }

void PropertySheet::AddPage(PropertyPage* page) {
  page->set_parent(this);
  pages_.push_back(page);
}

PropertyPage* PropertySheet::GetPage(int index) const {
  // The initial active index of -1 lands here too, so GetActivePage gives null before a page is
  // shown.
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

int PropertySheet::GetPageIndex(const Dialog* page) const {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (pages_[static_cast<size_t>(i)] == page) return i;
  }
  return -1;
}

bool PropertySheet::SetActivePage(int index) {
  PropertyPage* next = GetPage(index);
  if (next == nullptr) return false;
  if (index == active_) return true;
  if (PropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
    return false;
  }
  // Set only after the old page agreed, and before OnSetActive, which therefore already sees the
  // new page as active.
  active_ = index;
  next->Create();
  next->OnSetActive();
  return true;
}

bool PropertySheet::apply_enabled() const {
  for (const PropertyPage* page : pages_) {
    if (page->changed()) return true;
  }
  return false;
}

bool PropertySheet::OnInitDialog() {
  if (!pages_.empty()) SetActivePage(0);
  return true;
}

void PropertySheet::OnSysCommand(int command) {
  // The low four bits are ignored, so 0xF060 to 0xF06F all count as Close.
  if ((command & 0xFFF0) == kScClose) PressCancel();
}

bool PropertySheet::ApplyPages() {
  if (PropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
    return false;
  }
  for (int i = 0; i < GetPageCount(); ++i) {
    PropertyPage* page = pages_[static_cast<size_t>(i)];
    if (!page->created() || page->OnApply()) continue;
    SetActivePage(i);
    return false;
  }
  for (PropertyPage* page : pages_) page->SetModified(false);
  return true;
}

bool PropertySheet::PressApply() {
  if (!apply_enabled()) return false;
  ApplyPages();
  return true;
}

void PropertySheet::PressOK() {
  if (ApplyPages()) EndDialog(kIdOk);
}

void PropertySheet::PressCancel() {
  for (PropertyPage* page : pages_) {
    if (page->created()) page->OnReset();
  }
  EndDialog(kIdCancel);
}

}  // namespace platform
