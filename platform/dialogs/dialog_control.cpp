/*
 * Keeps the rows of a list view in step with its columns, and gives a control kind its printed
 * name. A row position from a caller is checked or clamped before rows_ is indexed. Cells may be
 * set beyond the last column, and reading a cell that was never made gives an empty string.
 */
#include "platform/dialogs/dialog_control.h"

#include <algorithm>

namespace platform {

const char* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kStatic: return "static";
    case ControlKind::kIcon: return "icon";
    case ControlKind::kEdit: return "edit";
    case ControlKind::kButton: return "button";
    case ControlKind::kCheckBox: return "check";
    case ControlKind::kGroupBox: return "group";
    case ControlKind::kSeparator: return "separator";
    case ControlKind::kListView: return "list";
  }
  return "control";
}

void DialogControl::InsertColumn(std::string title, int width) {
  columns_.push_back({std::move(title), width});
  // Rows already there are brought to the new column count, so columns may be added after rows.
  for (ListRow& row : rows_) row.cells.resize(columns_.size());
}

int DialogControl::InsertItem(int index, std::string text) {
  // A negative index appends, and so does one past the end: 9 in a list of one row becomes 1.
  size_t position = std::clamp<size_t>(index < 0 ? rows_.size() : static_cast<size_t>(index), 0,
                                       rows_.size());
  ListRow row;
  // One cell at least, so that cells[0] exists even before a column does.
  row.cells.resize(std::max<size_t>(columns_.size(), 1));
  row.cells[0] = std::move(text);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(position), std::move(row));
  return static_cast<int>(position);
}

bool DialogControl::SetItemText(int row, int column, std::string text) {
  if (row < 0 || row >= GetItemCount() || column < 0) return false;
  std::vector<std::string>& cells = rows_[static_cast<size_t>(row)].cells;
  if (static_cast<size_t>(column) >= cells.size()) cells.resize(static_cast<size_t>(column) + 1);
  cells[static_cast<size_t>(column)] = std::move(text);
  return true;
}

std::string DialogControl::GetItemText(int row, int column) const {
  if (row < 0 || row >= GetItemCount() || column < 0) return {};
  const std::vector<std::string>& cells = rows_[static_cast<size_t>(row)].cells;
  if (static_cast<size_t>(column) >= cells.size()) return {};
  return cells[static_cast<size_t>(column)];
}

bool DialogControl::DeleteItem(int row) {
  if (row < 0 || row >= GetItemCount()) return false;
  // Later rows move up by one, so positions taken before the call are stale for them.
  rows_.erase(rows_.begin() + row);
  return true;
}

// To walk the selection, pass each answer back in until it is -1.
int DialogControl::GetNextSelected(int after) const {
  for (int row = std::max(after + 1, 0); row < GetItemCount(); ++row) {
    if (rows_[static_cast<size_t>(row)].selected) return row;
  }
  return -1;
}

int DialogControl::GetSelectedCount() const {
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [](const ListRow& row) { return row.selected; }));
}

bool DialogControl::SetSelected(int row, bool selected) {
  if (row < 0 || row >= GetItemCount()) return false;
  rows_[static_cast<size_t>(row)].selected = selected;
  return true;
}

}  // namespace platform
