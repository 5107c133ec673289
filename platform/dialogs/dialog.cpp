/*
 * Runs a dialog without any window system: controls are plain objects, and user input arrives
 * through the Input functions, which change a control and then dispatch to the bound handler.
 * DoModal creates the dialog, hands it to the host's loop and returns the result that EndDialog
 * left. UpdateData passes a DataExchange through DoDataExchange to copy values between fields and
 * controls in either direction. Message boxes and the loop go to the host, found by walking up the
 * parents.
 */
#include "platform/dialogs/dialog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The class library's integer check: blanks, an optional sign, digits,
// blanks; nothing else, and within the range of int.
bool ParseInt(const std::string& text, int* value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // An empty text or a sign alone ends here.
  if (i == digits) return false;
  size_t end = i;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return false;
  std::string number = text.substr(start, end - start);
  // strtoll reports overflow through errno but does not clear it on success, so an old ERANGE
  // would reject a good number.
  errno = 0;
  long long parsed = std::strtoll(number.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  *value = static_cast<int>(parsed);
  return true;
}

}  // namespace

void DialogHost::Sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

void DataExchange::Text(int id, std::string& value) {
  // After a failure the remaining exchange calls do nothing, so the user sees one message; fields
  // saved before it keep their new values.
  if (failed_) return;
  if (saving_) {
    value = dialog_.GetItemText(id);
  } else {
    dialog_.SetItemText(id, value);
  }
}

void DataExchange::Int(int id, int& value) {
  if (failed_) return;
  if (!saving_) {
    dialog_.SetItemText(id, std::to_string(value));
    return;
  }
  // ParseInt writes only on success, so a refused text leaves the field at its old value.
  if (!ParseInt(dialog_.GetItemText(id), &value)) {
    dialog_.MessageBox("Please enter an integer.");
    failed_ = true;
  }
}

void DataExchange::MinMaxInt(int id, int value, int least, int most) {
  // Both bounds are allowed values, and loading is not checked. If Int has already failed, no
  // second message appears.
  if (failed_ || !saving_ || (value >= least && value <= most)) return;
  (void)id;
  dialog_.MessageBox("Please enter an integer between " + std::to_string(least) + " and " +
                     std::to_string(most) + ".");
  failed_ = true;
}

void DataExchange::Check(int id, int& value) {
  if (failed_) return;
  if (saving_) {
    value = dialog_.IsItemChecked(id) ? 1 : 0;
  } else {
    dialog_.CheckItem(id, value != 0);
  }
}

Dialog::Dialog(int template_id, std::string caption, Dialog* parent)
    : template_id_(template_id), caption_(std::move(caption)), parent_(parent) {}

DialogHost& Dialog::host() const {
  // The nearest host wins: a dialog's own comes before its parent's.
  for (const Dialog* dialog = this; dialog != nullptr; dialog = dialog->parent_) {
    if (dialog->host_ != nullptr) return *dialog->host_;
  }
  throw std::logic_error("a dialog was used without a front end");
}

DialogControl& Dialog::AddControl(int id, ControlKind kind, std::string text, ControlRect rect) {
  // Each control is allocated on its own, so the returned reference stays valid when the vector
  // grows.
  controls_.push_back(std::make_unique<DialogControl>(id, kind, std::move(text), rect));
  return *controls_.back();
}

DialogControl* Dialog::GetItem(int id) const {
  // Controls added under kNoId cannot be fetched by number; without this test the first of them
  // would answer.
  if (id == DialogControl::kNoId) return nullptr;
  for (const auto& control : controls_) {
    if (control->id() == id) return control.get();
  }
  return nullptr;
}

void Dialog::SetItemText(int id, std::string text) {
  if (DialogControl* control = GetItem(id)) control->set_text(std::move(text));
}

std::string Dialog::GetItemText(int id) const {
  DialogControl* control = GetItem(id);
  return control != nullptr ? control->text() : std::string();
}

void Dialog::CheckItem(int id, bool on) {
  if (DialogControl* control = GetItem(id)) control->set_checked(on);
}

bool Dialog::IsItemChecked(int id) const {
  DialogControl* control = GetItem(id);
  return control != nullptr && control->checked();
}

void Dialog::EnableItem(int id, bool on) {
  if (DialogControl* control = GetItem(id)) control->set_enabled(on);
}

void Dialog::Create() {
  if (created_) return;
  // Set before OnInitDialog runs, so a Create call from inside it returns at once instead of
  // recursing.
  created_ = true;
  ended_ = false;
  OnInitDialog();
}

int Dialog::DoModal() {
  // Reset here as well as in Create, which returns early for a dialog that was already created and
  // would leave an old end state in place.
  ended_ = false;
  result_ = 0;
  Create();
  // OnInitDialog may already have called EndDialog; then the loop is skipped and that result is
  // returned.
  if (!ended_) host().RunModalLoop(*this);
  created_ = false;
  return result_;
}

void Dialog::EndDialog(int result) {
  ended_ = true;
  result_ = result;
}

bool Dialog::UpdateData(bool save) {
  DataExchange exchange(*this, save);
  DoDataExchange(exchange);
  return !exchange.failed();
}

int Dialog::MessageBox(const std::string& text, MessageBoxType type) {
  return host().MessageBox(text, caption_, type);
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::OnOK() {
  // A refused value leaves the dialog open, with the message already shown.
  if (UpdateData(true)) EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

void Dialog::OnNotify(int id, Notification code, std::function<void()> handler) {
  // Replacing in place keeps one binding per pair; Dispatch runs the first match, so an appended
  // one would not be reached.
  for (Binding& binding : bindings_) {
    if (binding.id == id && binding.code == code) {
      binding.handler = std::move(handler);
      return;
    }
  }
  bindings_.push_back({id, code, std::move(handler)});
}

bool Dialog::Dispatch(int id, Notification code) {
  for (const Binding& binding : bindings_) {
    if (binding.id != id || binding.code != code) continue;
    // A copy: the handler may rebind, which would replace the function
    // while it runs.
    std::function<void()> handler = binding.handler;
    handler();
    return true;
  }
  return false;
}

DialogControl* Dialog::InputItem(int id, ControlKind kind) const {
  DialogControl* control = GetItem(id);
  if (control == nullptr || !control->enabled() || control->kind() != kind) return nullptr;
  return control;
}

bool Dialog::InputText(int id, const std::string& text) {
  DialogControl* control = InputItem(id, ControlKind::kEdit);
  if (control == nullptr) return false;
  // The same text again counts as accepted but raises no notification.
  if (control->text() == text) return true;
  control->set_text(text);
  Dispatch(id, Notification::kTextChanged);
  return true;
}

bool Dialog::InputClick(int id) {
  DialogControl* control = GetItem(id);
  if (control == nullptr || !control->enabled()) return false;
  if (control->kind() == ControlKind::kCheckBox) {
    // Toggled before the dispatch, so the handler reads the new state.
    control->set_checked(!control->checked());
  } else if (control->kind() != ControlKind::kButton) {
    return false;
  }
  // A handler bound to button 1 or 2 takes the place of OnOK or OnCancel and has to end the dialog
  // itself.
  if (Dispatch(id, Notification::kClicked)) return true;
  if (id == kIdOk) OnOK();
  if (id == kIdCancel) OnCancel();
  return true;
}

bool Dialog::InputCheck(int id, bool on) {
  DialogControl* control = InputItem(id, ControlKind::kCheckBox);
  if (control == nullptr) return false;
  // A change goes through InputClick so that it raises kClicked as a real click would; a box
  // already in the wanted state raises nothing.
  return control->checked() == on || InputClick(id);
}

bool Dialog::InputSelect(int id, const std::vector<int>& rows) {
  DialogControl* control = InputItem(id, ControlKind::kListView);
  if (control == nullptr) return false;
  // All rows are checked before the first change, so one bad row leaves the old selection
  // untouched.
  for (int row : rows) {
    if (row < 0 || row >= control->GetItemCount()) return false;
  }
  // Clearing first makes the given rows the whole selection; an empty list deselects everything
  // and still raises kListClick.
  for (int row = 0; row < control->GetItemCount(); ++row) control->SetSelected(row, false);
  for (int row : rows) control->SetSelected(row, true);
  Dispatch(id, Notification::kListClick);
  return true;
}

bool Dialog::InputDoubleClick(int id) {
  if (InputItem(id, ControlKind::kListView) == nullptr) return false;
  // The answer is true even when no handler is bound, as it tells only that the list could take
  // the input.
  Dispatch(id, Notification::kListDoubleClick);
  return true;
}

}  // namespace platform
