/*
 * Drives dialogs from script lines and prints their state as text. Run hands the sheet to DoModal,
 * RunModalLoop reads a line at a time, and Execute turns it into input calls on the dialog, its
 * active page or the sheet's buttons. When a handler opens a modal dialog, RunModalLoop is entered
 * again inside Execute, and both levels draw on the same input, line count and failed_. Once Fail
 * has set failed_, no level reads on: each cancels its dialog and returns, and Finish turns the
 * flag into the result.
 */
#include "platform/dialogs/dialog_script.h"

#include <cctype>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "platform/dialogs/dialog.h"
#include "platform/dialogs/property_sheet.h"

namespace platform {
namespace {

// A control number or a row: plain decimal digits, not too many.
bool ParseNumber(const std::string& word, int* value) {
  // Nine digits reach 999999999 at most, which fits a 32-bit int, so std::stoi cannot throw;
  // *value stays untouched on a refusal.
  if (word.empty() || word.size() > 9) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  *value = std::stoi(word);
  return true;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The name a system menu item goes by in a script: its text without "&"
// and trailing dots, in lower case ("&About.." is "about").
std::string MenuWord(const std::string& text) {
  std::string word;
  for (char c : text) {
    // std::tolower is undefined for a negative char, hence the cast.
    if (c != '&') word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  while (!word.empty() && word.back() == '.') word.pop_back();
  return word;
}

std::string DialogName(const Dialog& dialog) { return std::to_string(dialog.template_id()); }

void DumpControls(const Dialog& dialog, std::ostream& output) {
  std::string prefix = DialogName(dialog) + ".";
  for (const auto& control : dialog.controls()) {
    std::string name =
        prefix + (control->id() == DialogControl::kNoId ? "-" : std::to_string(control->id()));
    output << name << ' ' << ControlKindName(control->kind())
           << " enabled=" << (control->enabled() ? 1 : 0);
    if (control->kind() == ControlKind::kCheckBox) {
      output << " checked=" << (control->checked() ? 1 : 0);
    }
    // Only a list goes on from here, to its column titles and then one line for each row.
    if (control->kind() != ControlKind::kListView) {
      output << " text=" << QuoteForDump(control->text()) << '\n';
      continue;
    }
    output << " columns=";
    for (size_t i = 0; i < control->columns().size(); ++i) {
      output << (i > 0 ? " " : "") << QuoteForDump(control->columns()[i].title);
    }
    output << '\n';
    for (size_t row = 0; row < control->rows().size(); ++row) {
      const ListRow& item = control->rows()[row];
      output << name << ".row" << row;
      for (const std::string& cell : item.cells) output << ' ' << QuoteForDump(cell);
      output << " selected=" << (item.selected ? 1 : 0) << '\n';
    }
  }
}

}  // namespace

std::string QuoteForDump(const std::string& text) {
  std::string quoted = "\"";
  // As unsigned char, bytes from 0x80 up are not taken for control bytes and pass through
  // unchanged, which keeps UTF-8 text whole.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      quoted += escape;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

void ScriptHost::Dump(const Dialog& dialog, std::ostream& output) {
  if (const auto* sheet = dynamic_cast<const PropertySheet*>(&dialog)) {
    const PropertyPage* page = sheet->GetActivePage();
    if (page != nullptr) {
      output << DialogName(*page) << " page caption=" << QuoteForDump(page->caption()) << '\n';
      DumpControls(*page, output);
    }
    output << "sheet page=" << (page != nullptr ? DialogName(*page) : "-")
           << " apply=" << (sheet->apply_enabled() ? 1 : 0) << '\n';
    return;
  }
  output << DialogName(dialog) << " dialog caption=" << QuoteForDump(dialog.caption()) << '\n';
  DumpControls(dialog, output);
}

int ScriptHost::Run(PropertySheet& sheet) {
  sheet.set_host(this);
  sheet.DoModal();
  return Finish();
}

// Reads one further command at most, since Fail sets failed_ and ends the loop.
int ScriptHost::Finish() {
  std::string line;
  while (!failed_ && ReadLine(&line)) Fail("no dialog is open");
  output_.flush();
  return failed_ ? 2 : 0;
}

void ScriptHost::RunModalLoop(Dialog& dialog) {
  // Each level has its own line, because the outer Execute may still use its text while a nested
  // loop reads.
  std::string line;
  while (!dialog.ended()) {
    if (failed_ || !ReadLine(&line)) {
      // The dialog's own cancel handling gets the first chance; EndDialog follows only when that
      // has not ended it.
      dialog.InputCancel();
      if (!dialog.ended()) dialog.EndDialog(kIdCancel);
      break;
    }
    std::string error = Execute(dialog, line);
    if (!error.empty()) Fail(error);
  }
}

int ScriptHost::MessageBox(const std::string& text, const std::string& caption,
                           MessageBoxType type) {
  (void)caption;
  (void)type;
  // Consumes no script line, so a script need not allow for a message.
  output_ << "message " << QuoteForDump(text) << '\n';
  return kIdOk;
}

bool ScriptHost::ReadLine(std::string* line) {
  while (std::getline(input_, *line)) {
    // Skipped lines count too, so that an error names the line as the script has it.
    ++line_number_;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    size_t first = line->find_first_not_of(" \t");
    if (first == std::string::npos || (*line)[first] == '#') continue;
    // Trailing blanks stay, since they may belong to the text of "set".
    line->erase(0, first);
    return true;
  }
  return false;
}

void ScriptHost::Fail(const std::string& message) {
  // Flushing first lets earlier output appear ahead of the message when both streams end in one
  // place.
  output_.flush();
  errors_ << program_ << ": line " << line_number_ << ": " << message << '\n';
  failed_ = true;
}

std::string ScriptHost::Execute(Dialog& dialog, const std::string& line) {
  auto* sheet = dynamic_cast<PropertySheet*>(&dialog);
  // For a sheet the control commands go to its active page, which can be null; otherwise they go
  // to the dialog itself.
  Dialog* target = sheet != nullptr ? sheet->GetActivePage() : &dialog;
  std::vector<std::string> words = SplitWords(line);
  const std::string& command = words[0];

  if (command == "dump" && words.size() == 1) {
    Dump(dialog, output_);
    return {};
  }
  if ((command == "ok" || command == "cancel") && words.size() == 1) {
    if (sheet != nullptr) {
      if (command == "ok") sheet->PressOK();
      else sheet->PressCancel();
      return {};
    }
    int id = command == "ok" ? kIdOk : kIdCancel;
    DialogControl* button = dialog.GetItem(id);
    if (button != nullptr && !button->enabled()) return "\"" + command + "\" is disabled";
    if (button != nullptr) dialog.InputClick(id);
    else dialog.InputCancel();
    return {};
  }
  if (command == "apply" && words.size() == 1) {
    if (sheet == nullptr) return "no sheet to apply in dialog " + DialogName(dialog);
    if (!sheet->PressApply()) return "Apply is disabled";
    return {};
  }
  if (command == "page" && words.size() == 2) {
    int number;
    if (sheet == nullptr) return "no pages in dialog " + DialogName(dialog);
    if (!ParseNumber(words[1], &number)) return "bad page number \"" + words[1] + "\"";
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
      // A page that refuses to be left has said why in a message box.
      if (sheet->GetPage(i)->template_id() == number) {
        sheet->SetActivePage(i);
        return {};
      }
    }
    return "no page " + words[1];
  }
  static const char* const kControlCommands[] = {"set", "check", "click", "select", "dblclick"};
  bool control_command = false;
  for (const char* name : kControlCommands) control_command = control_command || command == name;
  if (!control_command) {
    // System menu words are tried last and only when a sheet is the innermost dialog, so an item
    // named like a command above is out of reach.
    if (sheet != nullptr && words.size() == 1) {
      for (const auto& [number, text] : sheet->system_menu()) {
        if (MenuWord(text) == command) {
          sheet->SystemCommand(number);
          return {};
        }
      }
    }
    return "unknown command \"" + line + "\"";
  }

  int id;
  if (words.size() < 2 || !ParseNumber(words[1], &id)) return "\"" + command + "\" needs a control number";
  if (target == nullptr) return "no page is shown";
  DialogControl* control = target->GetItem(id);
  if (control == nullptr) return "no control " + words[1] + " in dialog " + DialogName(*target);
  // Tested before the kind, so a disabled control of the wrong kind is reported as disabled.
  if (!control->enabled()) return "control " + words[1] + " is disabled";
  std::string kind = ControlKindName(control->kind());
  std::string wrong_kind = "control " + words[1] + " is a " + kind;

  if (command == "set") {
    if (control->kind() != ControlKind::kEdit) return wrong_kind;
    // The text is the rest of the line after one blank, blanks and all.
    size_t at = line.find(words[1], 3) + words[1].size();
    // In "set 110 two words " the number is found at 4, at becomes 7, and the text starts at 8
    // with its last blank kept. With nothing after the number, at equals the length and the text
    // is empty.
    std::string text = at < line.size() ? line.substr(at + 1) : std::string();
    target->InputText(id, text);
    return {};
  }
  if (command == "check") {
    if (control->kind() != ControlKind::kCheckBox) return wrong_kind;
    if (words.size() != 3 || (words[2] != "0" && words[2] != "1")) return "\"check\" needs 0 or 1";
    target->InputCheck(id, words[2] == "1");
    return {};
  }
  if (command == "click") {
    if (words.size() != 2) return "\"click\" takes one control";
    if (control->kind() != ControlKind::kButton && control->kind() != ControlKind::kCheckBox) {
      return wrong_kind;
    }
    target->InputClick(id);
    return {};
  }
  if (control->kind() != ControlKind::kListView) return wrong_kind;
  if (command == "dblclick") {
    if (words.size() != 2) return "\"dblclick\" takes one control";
    target->InputDoubleClick(id);
    return {};
  }
  std::vector<int> rows;
  for (size_t i = 2; i < words.size(); ++i) {
    int row;
    // ParseNumber takes digits only, so a row cannot be negative and the upper bound is enough.
    if (!ParseNumber(words[i], &row) || row >= control->GetItemCount()) {
      return "no row " + words[i] + " in list " + words[1];
    }
    rows.push_back(row);
  }
  // Reached only when every row was good, so a bad one leaves the selection as it was.
  target->InputSelect(id, rows);
  return {};
}

}  // namespace platform
