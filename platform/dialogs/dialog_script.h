// A headless front end of the dialog model that takes its user input from
// a script, one command a line, and prints what the dialogs show.
//
//   page N              show the sheet's page with template N
//   set CTL TEXT        type TEXT (the rest of the line) into edit CTL
//   check CTL 0|1       set check box CTL as a click would
//   click CTL           press button CTL or toggle check box CTL
//   select CTL [ROW...] select exactly these rows of list CTL, then its click
//   dblclick CTL        double-click list CTL
//   apply, ok, cancel   the sheet's buttons, or a dialog's OK and Cancel
//   about (any word)    the sheet's system menu item of that name
//   dump                print the current dialog, a control a line
//
// The commands go to the innermost open dialog: a modal dialog that a
// command opens takes the lines that follow until it ends, and the end of
// the script cancels whatever is open. Blank lines and lines beginning with
// "#" are skipped. A line that cannot be carried out (an unknown command or
// control, a disabled control, Apply while disabled ...) is reported as
// "PROGRAM: line N: ..." on the error stream; everything open is then
// cancelled and the run answers 2. Message boxes print as
// `message "TEXT"` and are answered OK.
#ifndef PLATFORM_DIALOGS_DIALOG_SCRIPT_H_
#define PLATFORM_DIALOGS_DIALOG_SCRIPT_H_

#include <iosfwd>
#include <string>

#include "platform/dialogs/dialog_host.h"

namespace platform {

class Dialog;
class PropertySheet;

class ScriptHost : public DialogHost {
 public:
  ScriptHost(std::string program, std::istream& input, std::ostream& output, std::ostream& errors)
      : program_(std::move(program)), input_(input), output_(output), errors_(errors) {}

  // Runs `sheet` modally on the script; 0 when every line was carried out,
  // 2 after a bad line.
  int Run(PropertySheet& sheet);
  // After the sheet has closed: a further command has nothing to go to and
  // is reported. Answers the run's result as Run does.
  int Finish();

  void RunModalLoop(Dialog& dialog) override;
  int MessageBox(const std::string& text, const std::string& caption,
                 MessageBoxType type) override;

  // Prints a dialog as `dump` does.
  static void Dump(const Dialog& dialog, std::ostream& output);

 private:
  // Empty when carried out, else what was wrong.
  std::string Execute(Dialog& dialog, const std::string& line);
  bool ReadLine(std::string* line);
  void Fail(const std::string& message);

  std::string program_;
  std::istream& input_;
  std::ostream& output_;
  std::ostream& errors_;
  int line_number_ = 0;
  bool failed_ = false;
};

// `text` in double quotes with `"`, `\` and control bytes escaped.
std::string QuoteForDump(const std::string& text);

}  // namespace platform

#endif  // PLATFORM_DIALOGS_DIALOG_SCRIPT_H_
