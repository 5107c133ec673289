// The terminal front end of the dialog model, on ncursesw: draws a property
// sheet with its tab row, its pages' controls and its buttons, modal
// dialogs and message boxes as boxes over it, a busy mark, and a help line
// with the keys, and turns keys into the model's user input.
//
// Keys: Tab and Shift-Tab move the focus; Alt+letter (Esc, then the letter)
// goes to the control whose label marks that letter with "&" (a button is
// pressed, a check box toggled; a letter that several controls share moves
// between them); F7 and F8 show the previous and the next page (so do Left
// and Right on the tab row); Space toggles a check box, presses a button or
// toggles the selection of a list row; the arrows move in a list and select
// the row under them; Enter on a list row is a double click, on a button a
// press, elsewhere OK; Esc is Cancel; F2 is Apply; F9 (or Alt+Space) opens
// the sheet's system menu.
//
// Only printable characters reach an edit field, and no text is ever
// written raw: control bytes are drawn as "^X" (see terminal_text.h). A
// terminal smaller than 80x24 shows a short message until it is enlarged;
// drawing keeps no state of its own beyond the focus, the edit cursors and
// the list positions, so a resize loses nothing.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT cancel every open dialog as Esc
// would; quit_signal() then tells which one came, so that the program can
// end by it once the terminal is restored. Close (or the destructor)
// restores the terminal and the signal dispositions it found. One host at
// a time per process.
#ifndef PLATFORM_TERMINAL_TERMINAL_HOST_H_
#define PLATFORM_TERMINAL_TERMINAL_HOST_H_

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <cwchar>

#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_host.h"
#include "platform/dialogs/property_sheet.h"

namespace platform {

class TerminalHost : public DialogHost {
 public:
  static constexpr int kMinColumns = 80;
  static constexpr int kMinLines = 24;

  TerminalHost();
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Takes over the terminal on standard input and output; false, with the
  // reason, when it cannot.
  bool Open(std::string* error);
  // Gives the terminal back as it was found. Safe to call more than once.
  void Close();

  // Runs `sheet` modally until it is closed.
  void Run(PropertySheet& sheet);
  // The signal that ended the run, or 0.
  int quit_signal() const { return quit_signal_; }

  void RunModalLoop(Dialog& dialog) override;
  int MessageBox(const std::string& text, const std::string& caption,
                 MessageBoxType type) override;
  void BeginWait() override;
  void EndWait() override;
  // Waits for real but keeps redrawing on resizes, and returns early when
  // a quit signal arrives.
  void Sleep(std::chrono::milliseconds duration) override;

  struct Key {
    bool function = false;  // `code` is a curses key code, else a character
    wint_t code = 0;
    bool alt = false;  // came after Esc
  };
  // What can take the focus: a control, or a part of the sheet itself.
  enum class FocusKind { kNone, kControl, kTabs, kOk, kCancel, kApply };
  struct FocusItem {
    FocusKind kind = FocusKind::kNone;
    Dialog* owner = nullptr;  // the dialog or page that holds the control
    DialogControl* control = nullptr;
    bool operator==(const FocusItem& other) const {
      return kind == other.kind && owner == other.owner && control == other.control;
    }
  };
  struct Message {
    std::string text;
    std::string caption;
    MessageBoxType type = MessageBoxType::kOk;
    int focus = 0;  // 0 OK, 1 Cancel
    bool done = false;
    int result = kIdCancel;
  };
  struct Menu {
    std::vector<std::pair<int, std::string>> items;  // command and text; empty text: a line
    int current = 0;
    bool done = false;
    int chosen = -1;  // the command, or -1
  };
  struct Layer {
    Dialog* dialog = nullptr;
    Message* message = nullptr;
    Menu* menu = nullptr;
  };
  struct EditState {
    size_t cursor = 0;  // byte offset, at a unit boundary
    size_t scroll = 0;  // first unit shown
    bool all_selected = false;
  };
  struct ListState {
    int cursor = -1;
    int top = 0;
  };
  struct View {
    FocusItem focus;
    int index = 0;
    bool placed = false;
  };

 private:
  // Waits for a key, handling resizes and signals meanwhile; false once a
  // quit signal has arrived.
  bool NextKey(Key* key);
  // Reads the signal pipe.
  void DrainSignals();
  void Resize();

  void Draw();
  void DrawLayer(const Layer& layer, bool top);
  void DrawSheet(PropertySheet& sheet, bool top);
  void DrawDialog(Dialog& dialog, bool top);
  void DrawMessage(const Message& message);
  void DrawMenu(const Menu& menu);
  void DrawControls(const Dialog& dialog, int top, int left, const FocusItem* focus);
  void DrawControl(const DialogControl& control, int top, int left, bool focused);
  void DrawEdit(const DialogControl& control, int y, int x, bool focused);
  void DrawList(const DialogControl& control, int y, int x, bool focused);
  void DrawHelp();

  void HandleKey(size_t layer_index, const Key& key);
  void HandleDialogKey(Dialog& frame, const Key& key);
  bool HandleEditKey(Dialog& owner, DialogControl& edit, const Key& key);
  bool HandleListKey(Dialog& owner, DialogControl& list, const Key& key);
  void Activate(Dialog& frame, const FocusItem& item);
  void PressEnter(Dialog& frame, const FocusItem& item);
  void Cancel(Dialog& frame);
  void HandleMnemonic(Dialog& frame, wchar_t letter);
  void ShowPage(PropertySheet& sheet, int index);
  void OpenSystemMenu(PropertySheet& sheet);

  std::vector<FocusItem> Focusables(Dialog& frame) const;
  // The focused item of `frame`, kept valid when controls come and go.
  FocusItem CurrentFocus(Dialog& frame);
  void SetFocus(Dialog& frame, const FocusItem& item);
  void MoveFocus(Dialog& frame, int step);
  void EnterControl(const FocusItem& item);
  void Forget(const Dialog& dialog);

  bool opened_ = false;
  void* screen_ = nullptr;  // the curses SCREEN
  std::vector<Layer> layers_;
  std::map<const Dialog*, View> views_;
  std::map<const DialogControl*, EditState> edits_;
  std::map<const DialogControl*, ListState> lists_;
  int busy_ = 0;
  int quit_signal_ = 0;
  bool too_small_ = false;
  int cursor_y_ = -1;  // where the focused edit field wants the cursor
  int cursor_x_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_TERMINAL_TERMINAL_HOST_H_
