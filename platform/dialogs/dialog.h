// A dialog of the dialog model: a numbered template of controls, the
// handlers a derived class binds to its controls' notifications, the
// exchange of values between member fields and controls, and the modal run
// through a front end (DialogHost).
//
// Notifications are raised by the Input* functions only, which is what a
// front end or a script calls for user input; the program's own changes
// (SetItemText, CheckItem ...) notify nobody. Controls are laid out by the
// derived class's constructor and exist from then on; OnInitDialog runs
// once, when the dialog is first created (shown).
#ifndef PLATFORM_DIALOGS_DIALOG_H_
#define PLATFORM_DIALOGS_DIALOG_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs/dialog_control.h"
#include "platform/dialogs/dialog_host.h"

namespace platform {

enum class Notification {
  kClicked,          // a button pressed or a check box toggled
  kTextChanged,      // an edit field's text changed
  kListClick,        // a list view clicked (its selection may have changed)
  kListDoubleClick,  // a list view double-clicked
};

class Dialog;

// Moves values between a dialog's member fields and its controls: into the
// controls when loading, out of them when saving. A value that does not
// parse stops the exchange with a message box, and the save fails.
class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool saving) : dialog_(dialog), saving_(saving) {}

  bool saving() const { return saving_; }
  bool failed() const { return failed_; }

  void Text(int id, std::string& value);
  // A whole decimal integer within the range of int, blanks around it
  // allowed; anything else fails with "Please enter an integer.".
  void Int(int id, int& value);
  // After Int: a saved value outside least..most fails with "Please enter
  // an integer between LEAST and MOST.", so that no page stores it.
  void MinMaxInt(int id, int value, int least, int most);
  void Check(int id, int& value);

 private:
  Dialog& dialog_;
  bool saving_;
  bool failed_ = false;
};

class Dialog {
 public:
  // `parent` (not owned) supplies the host unless one is set.
  Dialog(int template_id, std::string caption, Dialog* parent = nullptr);
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  int template_id() const { return template_id_; }
  const std::string& caption() const { return caption_; }
  Dialog* parent() const { return parent_; }
  void set_parent(Dialog* parent) { parent_ = parent; }
  void set_host(DialogHost* host) { host_ = host; }
  // The host of this dialog or of its nearest ancestor that has one;
  // std::logic_error when there is none.
  DialogHost& host() const;

  const std::vector<std::unique_ptr<DialogControl>>& controls() const { return controls_; }
  // The first control with that number, or null.
  DialogControl* GetItem(int id) const;

  // The program's own changes; they raise no notification. Unknown
  // numbers are ignored (and read as empty or unchecked).
  void SetItemText(int id, std::string text);
  std::string GetItemText(int id) const;
  void CheckItem(int id, bool on);
  bool IsItemChecked(int id) const;
  void EnableItem(int id, bool on);

  bool created() const { return created_; }
  // Runs OnInitDialog the first time; later calls do nothing.
  void Create();
  // Creates the dialog, runs the host's loop until EndDialog and answers
  // the result (kIdOk, kIdCancel ...). The dialog counts as not created
  // afterwards, so another run initialises it again.
  int DoModal();
  void EndDialog(int result);
  bool ended() const { return ended_; }
  int result() const { return result_; }

  // Saving: controls to fields, false (after a message) when a value is
  // refused. Loading: fields to controls.
  bool UpdateData(bool save);
  int MessageBox(const std::string& text, MessageBoxType type = MessageBoxType::kOk);

  // User input, as a front end or a script delivers it. Each answers false,
  // doing nothing, when the control is missing, disabled or of the wrong
  // kind. Typing a new text raises kTextChanged (an unchanged text
  // nothing); a click toggles a check box and raises kClicked, and on
  // buttons 1 and 2 without a handler of their own runs OnOK or OnCancel;
  // selecting sets exactly the given rows and raises kListClick.
  bool InputText(int id, const std::string& text);
  bool InputClick(int id);
  bool InputCheck(int id, bool on);
  bool InputSelect(int id, const std::vector<int>& rows);
  bool InputDoubleClick(int id);
  // Ends the dialog as its Cancel button would (a front end's Escape, a
  // script's end).
  virtual void InputCancel() { OnCancel(); }

 protected:
  DialogControl& AddControl(int id, ControlKind kind, std::string text, ControlRect rect);
  // Binds a handler to a control's notification; a later binding of the
  // same pair replaces the earlier one.
  void OnNotify(int id, Notification code, std::function<void()> handler);

  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange& exchange) { (void)exchange; }
  virtual void OnOK();
  virtual void OnCancel();
  void set_created(bool created) { created_ = created; }

 private:
  struct Binding {
    int id;
    Notification code;
    std::function<void()> handler;
  };
  // True when a handler ran.
  bool Dispatch(int id, Notification code);
  DialogControl* InputItem(int id, ControlKind kind) const;

  int template_id_;
  std::string caption_;
  Dialog* parent_;
  DialogHost* host_ = nullptr;
  std::vector<std::unique_ptr<DialogControl>> controls_;
  std::vector<Binding> bindings_;
  bool created_ = false;
  bool ended_ = false;
  int result_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_DIALOGS_DIALOG_H_
