// The dialog model and its script front end, on a small sheet of two pages
// and a modal dialog that record what their handlers see.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/dialogs/dialog.h"
#include "platform/dialogs/dialog_script.h"
#include "platform/dialogs/property_sheet.h"

namespace platform {
namespace {

using Log = std::vector<std::string>;

// Modal dialog that button 102 of NumberPage opens. Its name member is tied to edit 200 through
// DoDataExchange, so what was typed reaches the opener on OK and is dropped on Cancel.
class NameDialog : public Dialog {
 public:
  NameDialog(Dialog* parent, Log* log) : Dialog(20, "Name", parent), log_(log) {
    AddControl(200, ControlKind::kEdit, "", {});
    AddControl(kIdOk, ControlKind::kButton, "OK", {});
    AddControl(kIdCancel, ControlKind::kButton, "Cancel", {});
  }
  std::string name;

 protected:
  bool OnInitDialog() override {
    log_->push_back("init 20");
    return Dialog::OnInitDialog();
  }
  void DoDataExchange(DataExchange& exchange) override { exchange.Text(200, name); }

 private:
  Log* log_;
};

// Page whose controls cover the inputs the tests send, with a disabled button for refusals and an
// edit tied to number. Its handlers log what they saw through Record.
class NumberPage : public PropertyPage {
 public:
  explicit NumberPage(Log* log) : PropertyPage(10, "Number"), log_(log) {
    AddControl(DialogControl::kNoId, ControlKind::kStatic, "&Number", {});
    AddControl(100, ControlKind::kEdit, "", {});
    AddControl(101, ControlKind::kCheckBox, "Flag", {});
    AddControl(102, ControlKind::kButton, "&Name..", {});
    DialogControl& list = AddControl(103, ControlKind::kListView, "", {});
    list.InsertColumn("A", 10);
    list.InsertColumn("B", 10);
    // Index 9 is clamped to the end, so "x" becomes row 0 and "y" row 1; the answer says which row
    // gets its second cell. The quotes in that cell exercise the escaping in dumps.
    for (const char* text : {"x", "y"}) list.SetItemText(list.InsertItem(9, text), 1, "\"q\"");
    AddControl(104, ControlKind::kButton, "Off", {}).set_enabled(false);
    OnNotify(100, Notification::kTextChanged, [this] { Record("changed 100"); });
    OnNotify(101, Notification::kClicked, [this] { Record("clicked 101"); });
    OnNotify(102, Notification::kClicked, [this] {
      // Each click makes a new dialog, so no text carries over from the last one. DoModal returns
      // only when the nested dialog has ended, and dialog.name is read after that.
      NameDialog dialog(this, log_);
      int result = dialog.DoModal();
      Record("name " + std::to_string(result) + " " + dialog.name);
    });
    OnNotify(103, Notification::kListClick, [this] {
      Record("list click " + std::to_string(GetItem(103)->GetSelectedCount()));
    });
    OnNotify(103, Notification::kListDoubleClick, [this] { Record("list dblclick"); });
  }
  // Stays 7 until an exchange accepts a text, which IntegerExchange relies on for refused ones.
  int number = 7;

  bool OnApply() override {
    // Logging the value shows that the edit's text was taken over before OnApply ran.
    Record("apply 10 number=" + std::to_string(number));
    return true;
  }

 protected:
  bool OnInitDialog() override {
    log_->push_back("init 10");
    return PropertyPage::OnInitDialog();
  }
  void DoDataExchange(DataExchange& exchange) override { exchange.Int(100, number); }

 private:
  void Record(const std::string& what) {
    log_->push_back(what);
    // Enables Apply on the sheet. Entries that must not do so, such as those of OnInitDialog, go
    // to log_ directly.
    SetModified();
  }
  Log* log_;
};

// Second page, there to be shown late or not at all. It has no handler on its edit, so typing
// there leaves no trace in the log.
class TextPage : public PropertyPage {
 public:
  explicit TextPage(Log* log) : PropertyPage(11, "Text"), log_(log) {
    AddControl(110, ControlKind::kEdit, "start", {});
  }
  bool OnApply() override {
    log_->push_back("apply 11");
    return true;
  }

 protected:
  bool OnInitDialog() override {
    log_->push_back("init 11");
    return PropertyPage::OnInitDialog();
  }

 private:
  Log* log_;
};

class TestSheet : public PropertySheet {
 public:
  // log is declared before the pages, so it exists before they get its address and outlasts them.
  TestSheet() : PropertySheet("Test"), number_page(&log), text_page(&log) {
    AddPage(&number_page);
    AddPage(&text_page);
  }
  Log log;
  NumberPage number_page;
  TextPage text_page;

 protected:
  bool OnInitDialog() override {
    AppendSystemMenu(16, "&About..");
    return PropertySheet::OnInitDialog();
  }
  void OnSysCommand(int command) override {
    if (command == 16) {
      log.push_back("about");
      return;
    }
    PropertySheet::OnSysCommand(command);
  }
};

struct ScriptRun {
  int code;
  std::string output;
  std::string errors;
  Log log;
};

// Runs a script on a new sheet and copies out the results, log included, since the sheet ends with
// the function.
ScriptRun RunScript(const std::string& script) {
  TestSheet sheet;
  std::istringstream input(script);
  std::ostringstream output, errors;
  ScriptHost host("zwm", input, output, errors);
  int code = host.Run(sheet);
  return {code, output.str(), errors.str(), sheet.log};
}

// The sheet is never created here, so the log starts without an "init" entry and the input calls
// work on the bare page.
TEST(DialogModelTest, OnlyUserInputNotifies) {
  TestSheet sheet;
  NumberPage& page = sheet.number_page;
  // Set by the program, so silent; it also makes the first "13" typed below a real change.
  page.SetItemText(100, "12");
  page.CheckItem(101, true);
  EXPECT_TRUE(sheet.log.empty());
  EXPECT_TRUE(page.InputText(100, "13"));
  EXPECT_TRUE(page.InputText(100, "13"));  // unchanged: no notification
  EXPECT_TRUE(page.InputCheck(101, true));  // already checked: no click
  EXPECT_TRUE(page.InputCheck(101, false));
  EXPECT_FALSE(page.IsItemChecked(101));
  EXPECT_FALSE(page.InputClick(104));  // disabled
  EXPECT_FALSE(page.InputText(101, "x"));  // not an edit field
  EXPECT_FALSE(page.InputSelect(103, {2}));  // no such row
  EXPECT_TRUE(page.InputSelect(103, {0, 1}));
  EXPECT_EQ(page.GetItem(103)->GetNextSelected(0), 1);
  EXPECT_EQ(sheet.log, (Log{"changed 100", "clicked 101", "list click 2"}));
}

// Blanks around a number and a sign are accepted; an empty text, stray characters, a lone sign and
// a value one above the largest 32-bit int are refused. A refusal must leave number at 7 and show
// one message.
TEST(DialogModelTest, IntegerExchange) {
  const struct {
    const char* text;
    bool accepted;
    int value;
  } cases[] = {{"80", true, 80},          {" -5 ", true, -5},       {"+3", true, 3},
               {"", false, 7},            {"8a", false, 7},         {"1 2", false, 7},
               {"2147483647", true, 2147483647}, {"2147483648", false, 7}, {"-", false, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The script stays empty: the host is there to catch the message box in output.
    std::istringstream input;
    std::ostringstream output, errors;
    ScriptHost host("t", input, output, errors);
    TestSheet sheet;
    sheet.set_host(&host);
    sheet.number_page.SetItemText(100, c.text);
    EXPECT_EQ(sheet.number_page.UpdateData(true), c.accepted);
    EXPECT_EQ(sheet.number_page.number, c.value);
    EXPECT_EQ(output.str(), c.accepted ? "" : "message \"Please enter an integer.\"\n");
  }
}

TEST(DialogModelTest, SheetCreatesPagesWhenShownAndAppliesOnlyThose) {
  std::istringstream input;
  std::ostringstream output, errors;
  ScriptHost host("t", input, output, errors);
  TestSheet sheet;
  sheet.set_host(&host);
  sheet.Create();
  EXPECT_EQ(sheet.log, Log{"init 10"});
  EXPECT_FALSE(sheet.apply_enabled());
  EXPECT_FALSE(sheet.PressApply());
  sheet.number_page.InputText(100, "8");
  ASSERT_TRUE(sheet.apply_enabled());
  EXPECT_TRUE(sheet.PressApply());
  EXPECT_FALSE(sheet.apply_enabled());
  EXPECT_EQ(sheet.log, (Log{"init 10", "changed 100", "apply 10 number=8"}));

  // A page that refuses to be left stays shown.
  sheet.number_page.InputText(100, "x");
  EXPECT_FALSE(sheet.SetActivePage(1));
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  sheet.number_page.InputText(100, "9");
  EXPECT_TRUE(sheet.SetActivePage(1));
  // Page 11 has now been shown once, so OK applies it too although page 10 is the active one.
  EXPECT_TRUE(sheet.SetActivePage(0));
  sheet.log.clear();
  sheet.PressOK();
  EXPECT_TRUE(sheet.ended());
  EXPECT_EQ(sheet.result(), kIdOk);
  EXPECT_EQ(sheet.log, (Log{"apply 10 number=9", "apply 11"}));
}

// Page 10 is dumped after a change and a selection, then page 11. apply=1 holds across the switch,
// as the change on page 10 has not been applied, and the blank that ends "two words " survives.
TEST(ScriptHostTest, DumpsTheShownDialog) {
  ScriptRun run = RunScript(
      "# a comment\n"
      "set 100 42\n"
      "select 103 1\n"
      "dump\n"
      "page 11\n"
      "set 110 two words \n"
      "dump\n");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output,
            "10 page caption=\"Number\"\n"
            "10.- static enabled=1 text=\"&Number\"\n"
            "10.100 edit enabled=1 text=\"42\"\n"
            "10.101 check enabled=1 checked=0 text=\"Flag\"\n"
            "10.102 button enabled=1 text=\"&Name..\"\n"
            "10.103 list enabled=1 columns=\"A\" \"B\"\n"
            "10.103.row0 \"x\" \"\\\"q\\\"\" selected=0\n"
            "10.103.row1 \"y\" \"\\\"q\\\"\" selected=1\n"
            "10.104 button enabled=0 text=\"Off\"\n"
            "sheet page=10 apply=1\n"
            "11 page caption=\"Text\"\n"
            "11.110 edit enabled=1 text=\"two words \"\n"
            "sheet page=11 apply=1\n");
  // The end of the script cancels the sheet: nothing was applied.
  EXPECT_EQ(run.log, (Log{"init 10", "changed 100", "list click 1", "init 11"}));
}

// Three rounds with dialog 20. The first ends by OK and yields "ann"; the second is cancelled, and
// "about" then reaches the sheet again; the third is still open at the end of the script, so "bob"
// is lost and the log shows an empty name.
TEST(ScriptHostTest, ModalDialogsTakeTheLinesUntilTheyEnd) {
  ScriptRun run = RunScript(
      "click 102\n"
      "set 200 ann\n"
      "dump\n"
      "ok\n"
      "click 102\n"
      "cancel\n"
      "about\n"
      "click 102\n"
      "set 200 bob\n");  // the end cancels the dialog, then the sheet
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output,
            "20 dialog caption=\"Name\"\n"
            "20.200 edit enabled=1 text=\"ann\"\n"
            "20.1 button enabled=1 text=\"OK\"\n"
            "20.2 button enabled=1 text=\"Cancel\"\n");
  EXPECT_EQ(run.log, (Log{"init 10", "init 20", "name 1 ann", "init 20", "name 2 ", "about",
                          "init 20", "name 2 "}));
}

TEST(ScriptHostTest, BadLinesStopTheScript) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"dump\nfrobnicate\ndump\n", "zwm: line 2: unknown command \"frobnicate\"\n"},
      {"click 999\n", "zwm: line 1: no control 999 in dialog 10\n"},
      {"click 104\n", "zwm: line 1: control 104 is disabled\n"},
      {"set 101 x\n", "zwm: line 1: control 101 is a check\n"},
      {"check 101 2\n", "zwm: line 1: \"check\" needs 0 or 1\n"},
      {"select 103 5\n", "zwm: line 1: no row 5 in list 103\n"},
      {"apply\n", "zwm: line 1: Apply is disabled\n"},
      {"page 12\n", "zwm: line 1: no page 12\n"},
      {"click 102\npage 11\n", "zwm: line 2: no pages in dialog 20\n"},
      {"click 102\nabout\n", "zwm: line 2: unknown command \"about\"\n"},
      {"ok\n\ndump\n", "zwm: line 3: no dialog is open\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ScriptRun run = RunScript(c.script);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.errors, c.error);
    // Nothing after the bad line ran: a dump before it printed once at most.
    EXPECT_LE(std::count(run.output.begin(), run.output.end(), '\n'), 10);
  }
}

// OK applies page 10 again although Apply did so already and nothing changed since, so the log
// holds its entry twice.
TEST(ScriptHostTest, ApplyAndOkApply) {
  ScriptRun run = RunScript("set 100 5\napply\npage 11\nok\n");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.log, (Log{"init 10", "changed 100", "apply 10 number=5", "init 11",
                          "apply 10 number=5", "apply 11"}));
}

// The escape byte and 0x7F come out as hexadecimal, while the backslash and the quote only gain a
// backslash.
TEST(ScriptHostTest, QuotesControlBytes) {
  EXPECT_EQ(QuoteForDump("a\x1b[2J\\\"\x7f"), "\"a\\x1B[2J\\\\\\\"\\x7F\"");
}

}  // namespace
}  // namespace platform
