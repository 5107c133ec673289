// One control of a dialog in the dialog model: a number (or none), a kind,
// its text, check state and whether it takes input, and, for a list view in
// report mode, its columns and rows with their selection.
//
// A control is plain state: changing it here never notifies anybody. The
// dialog that owns it raises notifications for user input only (see
// dialog.h), so a handler that sets a text does not call itself back.
#ifndef PLATFORM_DIALOGS_DIALOG_CONTROL_H_
#define PLATFORM_DIALOGS_DIALOG_CONTROL_H_

#include <string>
#include <vector>

namespace platform {

enum class ControlKind {
  kStatic,     // a text or a label
  kIcon,       // a picture; its text is the icon's number
  kEdit,       // a one-line edit field
  kButton,     // a push button
  kCheckBox,   // a two-state check box
  kGroupBox,   // a frame around other controls
  kSeparator,  // a horizontal line
  kListView,   // a list in report mode: columns and rows, several may be selected
};

// The name a kind goes by in dumps and scripts ("static", "check" ...).
const char* ControlKindName(ControlKind kind);

// Where a control sits, in character cells of its dialog. Front ends use it
// for drawing; the handlers never look at it.
struct ControlRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 1;
};

struct ListColumn {
  std::string title;
  int width = 0;  // in the units of the original layout, kept for proportions
};

struct ListRow {
  std::vector<std::string> cells;  // one per column
  bool selected = false;
};

class DialogControl {
 public:
  static constexpr int kNoId = -1;

  DialogControl(int id, ControlKind kind, std::string text, ControlRect rect)
      : id_(id), kind_(kind), text_(std::move(text)), rect_(rect) {}

  int id() const { return id_; }
  ControlKind kind() const { return kind_; }
  const ControlRect& rect() const { return rect_; }

  const std::string& text() const { return text_; }
  void set_text(std::string text) { text_ = std::move(text); }
  bool checked() const { return checked_; }
  void set_checked(bool on) { checked_ = on; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool on) { enabled_ = on; }

  // List view in report mode. Row positions count from 0; operations on a
  // position outside the list do nothing and answer false or -1.
  const std::vector<ListColumn>& columns() const { return columns_; }
  void InsertColumn(std::string title, int width);
  const std::vector<ListRow>& rows() const { return rows_; }
  int GetItemCount() const { return static_cast<int>(rows_.size()); }
  // Inserts a row at `index` (clamped to the end) with its first cell;
  // answers the row's position.
  int InsertItem(int index, std::string text);
  bool SetItemText(int row, int column, std::string text);
  std::string GetItemText(int row, int column) const;
  bool DeleteItem(int row);
  void DeleteAllItems() { rows_.clear(); }
  // The first selected row after `after` (-1 starts at the top), or -1.
  int GetNextSelected(int after = -1) const;
  int GetSelectedCount() const;
  bool SetSelected(int row, bool selected);

 private:
  int id_;
  ControlKind kind_;
  std::string text_;
  ControlRect rect_;
  bool checked_ = false;
  bool enabled_ = true;
  std::vector<ListColumn> columns_;
  std::vector<ListRow> rows_;
};

}  // namespace platform

#endif  // PLATFORM_DIALOGS_DIALOG_CONTROL_H_
