// The manager's pages and handlers on the dialog model, with a settings
// store that counts its saves, a fake service and a front end that
// records message boxes and sleeps instead of sleeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "httpserver/manager/manager_app.h"
#include "httpserver/manager/manager_command.h"
#include "httpserver/manager/manager_sheet.h"
#include "platform/files/file_system.h"
#include "qrv_version.h"

namespace {

using platform::Dialog;

// Remembers what each save would have written; saves nothing.
class CountingSettings : public CServerSettings {
 public:
  // The fakes write to one shared list, so a test can compare the order of saves, service calls,
  // message boxes and sleeps.
  explicit CountingSettings(std::vector<std::string>* events) : events_(events) {}
  bool Save() override {
    // Port and log are recorded as they stand at the save, which shows whether the pages' values
    // had reached the settings by then. A save that is told to fail is recorded and counted too.
    events_->push_back("save port=" + std::to_string(port()) + " log=" +
                       std::to_string(log() ? 1 : 0));
    ++saves;
    return !fail_saves;
  }
  int saves = 0;
  bool fail_saves = false;

 private:
  std::vector<std::string>* events_;
};

// A small state machine in place of the service. A start or stop sets the pending state and queues
// the states that later queries report, one by one. The handles keep a reference to it, so a test
// can change its fields while a handle is open.
class FakeService : public CServiceAccess {
 public:
  explicit FakeService(std::vector<std::string>* events) : events_(events) {}

  std::unique_ptr<CServiceHandle> OpenService(const std::string& name) override {
    // A null handle is how the pages learn that there is no such service.
    if (!installed || name != "VelkarWebServer") return nullptr;
    return std::make_unique<Handle>(*this);
  }

  void SetState(int new_state) {
    state = new_state;
    // States still queued from an earlier start or stop are dropped, or the next query would
    // report them instead of the new state.
    pending_.clear();
  }

  bool installed = true;
  int state = kStateStopped;
  // States the service passes through after a start or a stop, one a query.
  std::vector<int> after_start = {kStateRunning};
  std::vector<int> after_stop = {kStateStopped};
  bool query_fails = false;

 private:
  class Handle : public CServiceHandle {
   public:
    explicit Handle(FakeService& service) : service_(service) {}
    bool QueryState(int* state) override {
      if (service_.query_fails) return false;
      // The next queued state is taken before answering. After a start with {kStateStartPending,
      // kStateRunning} the first query reports start pending, the second running, and later ones
      // stay at running because the queue is empty.
      if (!service_.pending_.empty()) {
        service_.state = service_.pending_.front();
        service_.pending_.erase(service_.pending_.begin());
      }
      *state = service_.state;
      return true;
    }
    bool Start() override {
      // Recorded before the state is checked, so that a refused start shows in the events too.
      service_.events_->push_back("start");
      if (service_.state != kStateStopped) return false;
      // SetState empties the queue, so it has to come before the new states are put in.
      service_.SetState(kStateStartPending);
      service_.pending_ = service_.after_start;
      return true;
    }
    bool Control(int control) override {
      service_.events_->push_back("control " + std::to_string(control));
      // A service that is not running refuses controls, though the attempt has been recorded. A
      // stop sent while the start is pending thus fails.
      if (service_.state != kStateRunning) return false;
      // Any other control, such as 128 for a reload, is accepted and leaves the state alone.
      if (control == kControlStop) {
        service_.SetState(kStateStopPending);
        service_.pending_ = service_.after_stop;
      }
      return true;
    }

   private:
    FakeService& service_;
  };

  std::vector<std::string>* events_;
  std::vector<int> pending_;
};

// Runs each modal dialog through the next queued action (Cancel when none
// is left) and records message boxes and sleeps.
class FakeHost : public platform::DialogHost {
 public:
  explicit FakeHost(std::vector<std::string>* events) : events_(events) {}

  void RunModalLoop(Dialog& dialog) override {
    events_->push_back("modal " + std::to_string(dialog.template_id()));
    if (!actions.empty()) {
      std::function<void(Dialog&)> action = actions.front();
      // The action leaves the queue before it runs, so a modal dialog opened from within it would
      // get the next action and not the same one again.
      actions.erase(actions.begin());
      action(dialog);
    }
    // An action that leaves the dialog open, for instance because its OK was refused, ends in
    // Cancel here, so the loop returns in any case.
    if (!dialog.ended()) dialog.InputCancel();
  }
  int MessageBox(const std::string& text, const std::string&, platform::MessageBoxType) override {
    // Only the text is recorded; the title and the type are left out, and the answer is OK.
    events_->push_back("message " + text);
    return platform::kIdOk;
  }
  void Sleep(std::chrono::milliseconds duration) override {
    // Nothing waits here: a wait of six seconds becomes the event "sleep 6000" at once.
    events_->push_back("sleep " + std::to_string(duration.count()));
  }

  std::vector<std::function<void(Dialog&)>> actions;

 private:
  std::vector<std::string>* events_;
};

// Fills the virtual path dialog and presses OK.
std::function<void(Dialog&)> EnterAlias(const std::string& dir, const std::string& alias,
                                        bool read = true, bool script = false) {
  // The arguments are captured by value, because the action runs later, when the caller's
  // temporary strings are gone.
  return [=](Dialog& dialog) {
    EXPECT_EQ(dialog.template_id(), 131);
    dialog.InputText(1002, dir);
    dialog.InputText(1008, alias);
    dialog.InputCheck(1009, read);
    dialog.InputCheck(1010, script);
    dialog.InputClick(platform::kIdOk);
  };
}

// Gives each test its own home directory with an ini file, and an app wired to the fakes. The
// settings, the app and the sheet refer to one another, so they are created in that order and
// destroyed in reverse.
class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zwmtestXXXXXX").string();
    // mkdtemp writes the unique name into the pattern and creates the directory, so tests running
    // side by side do not share an ini file.
    home_ = mkdtemp(pattern.data());
    setenv("ZWS_HOME", home_.c_str(), 1);
    // Without this variable the app works through the service; ControlFileTest sets it to get the
    // other path. Both variables must be settled before LoadEnvironment.
    unsetenv("ZWS_CONTROL_FILE");
    std::ofstream(home_ + "/zws.ini")
        << "[General]\nPort=18090\nRoot=/srv/www\nDirs=1\n[Dir1]\nDir=/srv/cgi\nAlias=/cgi\n";
    settings_ = std::make_unique<CountingSettings>(&events_);
    app_ = std::make_unique<CManagerApp>(*settings_, service_, host_);
    app_->LoadEnvironment();
  }
  void TearDown() override {
    unsetenv("ZWS_HOME");
    std::filesystem::remove_all(home_);
  }

  // Builds and shows the sheet as the program does, without a loop.
  CManagerSheet& OpenSheet() {
    // A second call destroys the sheet of the first, so references to that sheet or its pages must
    // not be used afterwards.
    sheet_ = std::make_unique<CManagerSheet>(*app_);
    sheet_->set_host(&host_);
    sheet_->Create();
    // Whatever building the sheet recorded is dropped, so a test compares only what it causes
    // itself.
    events_.clear();
    return *sheet_;
  }

 public:  // for the edits of the case tables
  void ShowPage(int template_id) {
    // Pages are found by their template id, so the tests do not depend on the order in which the
    // sheet adds them.
    for (int i = 0; i < sheet_->GetPageCount(); ++i) {
      if (sheet_->GetPage(i)->template_id() == template_id) {
        ASSERT_TRUE(sheet_->SetActivePage(i));
      }
    }
    // Catches an id that no page has. A failed ASSERT returns from this helper only; the test that
    // called it goes on.
    ASSERT_EQ(sheet_->GetActivePage()->template_id(), template_id);
  }
  Dialog& Page() { return *sheet_->GetActivePage(); }

 protected:

  std::string home_;
  // Declared before the fakes because they are given its address, and so also destroyed after
  // them.
  std::vector<std::string> events_;
  FakeService service_{&events_};
  FakeHost host_{&events_};
  std::unique_ptr<CountingSettings> settings_;
  std::unique_ptr<CManagerApp> app_;
  std::unique_ptr<CManagerSheet> sheet_;
};

using Events = std::vector<std::string>;

// Walks Apply through changes on one or two pages, a stopped server, refused ports and a failed
// save. One press must give at most one save and one control 128, in that order; a refused port
// gives neither.
TEST_F(ManagerTest, ApplyingSavesAndReloadsOnceForAllPages) {
  struct Case {
    const char* name;
    bool running;
    bool fail_save;
    std::function<void(ManagerTest&)> edit;
    Events events;  // of the Apply press
    // Whether Apply is still enabled after the press: true where the port was refused or the save
    // failed, since the change is still waiting.
    bool apply_after;
  };
  // Types into the page that is showing, so the server page has to be the active one when this
  // runs.
  auto port = [](ManagerTest& t) { t.Page().InputText(1010, "18091"); };
  const Case cases[] = {
      {"port and a log setting", true, false,
       [&](ManagerTest& t) {
         port(t);
         // Leaves the server page with its port typed but not applied; both changes have to arrive
         // in the single save that records port 18091 and log 0.
         t.ShowPage(129);
         t.Page().InputCheck(1003, false);
       },
       {"save port=18091 log=0", "control 128"}, false},
      {"only the port, every page shown", true, false,
       [&](ManagerTest& t) {
         // Showing a page without changing it must not add a save of its own.
         t.ShowPage(133);
         t.ShowPage(129);
         t.ShowPage(135);
         port(t);
       },
       {"save port=18091 log=1", "control 128"}, false},
      {"server stopped: no reload", false, false, port, {"save port=18091 log=1"}, false},
      {"not an integer", true, false,
       [](ManagerTest& t) { t.Page().InputText(1010, "80a"); },
       {"message Please enter an integer."}, true},
      {"no TCP port", true, false, [](ManagerTest& t) { t.Page().InputText(1010, "70000"); },
       {"message Please enter an integer between 1 and 65535."}, true},
      {"port 0", true, false, [](ManagerTest& t) { t.Page().InputText(1010, "0"); },
       {"message Please enter an integer between 1 and 65535."}, true},
      {"a failed save", true, true, port,
       {"save port=18091 log=1", "message Failed to save " + std::string(getenv("ZWS_HOME")) +
                                     "/zws.ini."},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the sheet opens, because the server page reads the state when it is initialised
    // and ReloadServer later relies on that flag.
    service_.SetState(c.running ? kStateRunning : kStateStopped);
    settings_->fail_saves = c.fail_save;
    // Reads the ini file again, as an earlier case has left port 18091 in the settings. This must
    // precede OpenSheet, because the server page copies the port in its constructor.
    settings_->Load();
    OpenSheet();
    c.edit(*this);
    ASSERT_TRUE(sheet_->apply_enabled());
    events_.clear();
    // True is expected for the refused and failed cases as well, so what came of the press is
    // judged by the events and by the button.
    EXPECT_TRUE(sheet_->PressApply());
    EXPECT_EQ(events_, c.events);
    EXPECT_EQ(sheet_->apply_enabled(), c.apply_after);
  }
}

// The server page clears its modified flag while applying, and the sheet puts it back when the
// save fails. The second OK then saves the port that is still typed in.
TEST_F(ManagerTest, FailedSaveKeepsThePagesModifiedAndTheSheetOpen) {
  settings_->fail_saves = true;
  OpenSheet();
  Page().InputText(1010, "18091");
  sheet_->PressOK();
  EXPECT_FALSE(sheet_->ended());
  EXPECT_TRUE(sheet_->server_page().page_modified());
  settings_->fail_saves = false;
  events_.clear();
  sheet_->PressOK();
  EXPECT_TRUE(sheet_->ended());
  // There is a save but no control 128, because the fake service starts out stopped and
  // ReloadServer returns early.
  EXPECT_EQ(events_, Events{"save port=18091 log=1"});
}

// OK goes through the apply of the pages even when nothing was edited, which makes one save.
// Cancel makes none.
TEST_F(ManagerTest, OkAppliesEvenWithoutChangesAndCancelSavesNothing) {
  OpenSheet();
  sheet_->PressCancel();
  EXPECT_TRUE(sheet_->ended());
  EXPECT_EQ(settings_->saves, 0);
  OpenSheet();
  sheet_->PressOK();
  EXPECT_EQ(sheet_->result(), platform::kIdOk);
  EXPECT_EQ(settings_->saves, 1);
}

// Follows the alias list through Add, Properties and Delete. The edits reach the settings' alias
// list at once, while saving waits for Apply.
TEST_F(ManagerTest, AddingDeletingAndChangingAliases) {
  OpenSheet();
  ShowPage(133);
  Dialog& page = Page();
  platform::DialogControl& list = *page.GetItem(1002);
  ASSERT_EQ(list.columns().size(), 2u);
  EXPECT_EQ(list.columns()[0].title, "Directory");
  EXPECT_EQ(list.columns()[1].title, "Alias");
  ASSERT_EQ(list.GetItemCount(), 1);  // /cgi from the file

  // One action for each of the three clicks below: an alias to be tidied, the alias "/", and a
  // dialog that is filled in but not confirmed.
  host_.actions = {EnterAlias("/srv/docs/", "docs/"), EnterAlias("/srv/root", "/"),
                   [](Dialog& dialog) { dialog.InputText(1002, "/x"); }};  // then cancelled
  for (int i = 0; i < 3; ++i) page.InputClick(1004);
  // The row from the file plus one new row: neither the alias "/" nor the cancelled dialog adds
  // one.
  ASSERT_EQ(list.GetItemCount(), 2);
  // The trailing slash of the directory is gone, and "docs/" has become "/docs".
  EXPECT_EQ(list.GetItemText(1, 0), "/srv/docs");
  EXPECT_EQ(list.GetItemText(1, 1), "/docs");
  EXPECT_EQ(settings_->aliases()[1]->Read, 1);
  EXPECT_TRUE(sheet_->apply_enabled());
  // The new alias is in the settings already, yet nothing has been written so far.
  EXPECT_EQ(settings_->saves, 0);

  // Properties may set "/": the server drops it on its next load.
  host_.actions = {[](Dialog& dialog) {
    EXPECT_EQ(dialog.GetItemText(1002), "/srv/docs");
    EXPECT_EQ(dialog.GetItemText(1008), "/docs");
    EXPECT_TRUE(dialog.IsItemChecked(1009));
    dialog.InputText(1008, "/");
    dialog.InputClick(platform::kIdOk);
  }};
  // The row has to be selected first, as a double click acts on the selection.
  page.InputSelect(1002, {1});
  page.InputDoubleClick(1002);
  EXPECT_EQ(list.GetItemText(1, 1), "/");
  EXPECT_EQ(settings_->aliases()[1]->Alias, "/");

  // Deleting the only selected row disables Delete and Properties again.
  EXPECT_TRUE(page.GetItem(1005)->enabled());
  EXPECT_TRUE(page.InputClick(1005));
  ASSERT_EQ(list.GetItemCount(), 1);
  ASSERT_EQ(settings_->aliases().size(), 1u);
  // The row from the file is the one that remains, so list and settings removed the same entry.
  EXPECT_EQ(settings_->aliases()[0]->Alias, "/cgi");
  EXPECT_FALSE(page.GetItem(1005)->enabled());
  EXPECT_FALSE(page.GetItem(1006)->enabled());
  // A double click without a selection only updates the buttons.
  host_.actions.clear();
  page.InputDoubleClick(1002);
  // Three clicks on Add and one double click with a selection opened the dialog; the last double
  // click did not.
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "modal 131"), 4);
}

// Unlike the aliases, a typed root stays in the page until Apply. It is then stored as typed, with
// its trailing slash.
TEST_F(ManagerTest, DocumentRootReachesTheSettingsOnApply) {
  OpenSheet();
  ShowPage(133);
  EXPECT_EQ(Page().GetItemText(1003), "/srv/www");
  Page().InputText(1003, "/srv/other/");
  EXPECT_EQ(settings_->root(), "/srv/www");
  sheet_->PressApply();
  EXPECT_EQ(settings_->root(), "/srv/other/");
  EXPECT_EQ(settings_->saves, 1);
}

// The displayed log file name follows the check box in both directions, without an apply.
TEST_F(ManagerTest, SplitByDateShowsTheFileNameAtOnce) {
  OpenSheet();
  ShowPage(129);
  EXPECT_EQ(Page().GetItemText(1008), "NCyymmdd.log");
  Page().InputCheck(1007, false);
  EXPECT_EQ(Page().GetItemText(1008), "NC.log");
  EXPECT_TRUE(sheet_->apply_enabled());
  Page().InputCheck(1007, true);
  EXPECT_EQ(Page().GetItemText(1008), "NCyymmdd.log");
}

// Checks the answers of ControlServerService for each mode, and which calls reach the service.
// Stop answers 0 for success, so the result can be read as "runs afterwards". A pending state
// counts as not stopped, and a reload is sent without asking for the state first.
TEST_F(ManagerTest, ControlServerServiceModes) {
  struct Case {
    int state;
    int mode;
    int result;
    Events events;
  };
  const Case cases[] = {
      {kStateStopped, 0, 1, {"start"}},  {kStateRunning, 0, 1, {}},
      {kStateStopped, 1, 0, {}},         {kStateRunning, 1, 0, {"control 1"}},
      {kStateStartPending, 1, 1, {"control 1"}},
      {kStateStopped, 2, 0, {}},         {kStateStopPending, 2, 1, {}},
      {kStateRunning, 3, 1, {"control 128"}}, {kStateStopped, 3, 0, {"control 128"}},
  };
  OpenSheet();
  CServerPage& page = sheet_->server_page();
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + " mode " + std::to_string(c.mode));
    // Also drops queued states. The stop accepted in the fourth case leaves "stopped" in the
    // queue, and without the reset the fifth case would read that instead of start pending.
    service_.SetState(c.state);
    events_.clear();
    EXPECT_EQ(page.ControlServerService("VelkarWebServer", c.mode), c.result);
    EXPECT_EQ(events_, c.events);
  }
  service_.query_fails = true;
  EXPECT_EQ(page.ControlServerService("VelkarWebServer", 2), 0);
  service_.installed = false;
  // Without a service each of the four modes answers 0, even stop, where 0 otherwise means
  // success.
  for (int mode = 0; mode < 4; ++mode) EXPECT_EQ(page.ControlServerService("VelkarWebServer", mode), 0);
}

TEST_F(ManagerTest, StartAndStopThroughTheService) {
  OpenSheet();
  Dialog& page = Page();
  EXPECT_EQ(page.GetItemText(1002), "Status : Stop");
  EXPECT_EQ(page.GetItemText(1000), "Start");
  // The page shows Running because the start was accepted; it does not query again. The fake is
  // still at start pending then.
  page.InputClick(1000);
  EXPECT_EQ(page.GetItemText(1002), "Status : Running");
  EXPECT_EQ(page.GetItemText(1000), "Stop");
  // The stop queries first, which moves the fake on to running, so that control 1 is accepted.
  page.InputClick(1000);
  EXPECT_EQ(page.GetItemText(1002), "Status : Stop");
  EXPECT_EQ(events_, (Events{"start", "control 1"}));

  // Without the service nothing visible happens.
  service_.installed = false;
  // The start answers 0 when the service cannot be opened, so the page stays at Stop and shows no
  // message.
  page.InputClick(1000);
  EXPECT_EQ(page.GetItemText(1002), "Status : Stop");
  EXPECT_EQ(page.GetItemText(1000), "Start");
}

// The About item is the last in the system menu, with command 16. Choosing it runs dialog 100 and
// leaves the sheet open.
TEST_F(ManagerTest, AboutCommandShowsDialog100) {
  OpenSheet();
  ASSERT_EQ(sheet_->system_menu().back(), (std::pair<int, std::string>{16, "&About.."}));
  host_.actions = {[](Dialog& dialog) {
    // The texts are compared in the order of the controls, so moving a control in the dialog
    // changes this list.
    std::vector<std::string> texts;
    for (const auto& control : dialog.controls()) texts.push_back(control->text());
    EXPECT_EQ(texts, (std::vector<std::string>{"128", "Velkar Web Server " QRV_VERSION,
                                               "Copyright (C) Velkar Corporation", "OK"}));
    dialog.InputClick(platform::kIdOk);
  }};
  // 19 is sent, and the sheet masks it back to 16.
  sheet_->SystemCommand(16 | 3);  // the low four bits are the system's
  EXPECT_EQ(events_, Events{"modal 100"});
  EXPECT_FALSE(sheet_->ended());
}

// The same fixture on the path without a service, where a file in the home directory stands for a
// running server.
class ControlFileTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    setenv("ZWS_CONTROL_FILE", "1", 1);
    // The base SetUp has already loaded the environment without the variable, so it is loaded
    // again to switch the app to the control file.
    app_->LoadEnvironment();
    control_file_ = home_ + "/zws.srv";
  }
  void TearDown() override {
    // The environment belongs to the whole process and would outlast the test.
    unsetenv("ZWS_CONTROL_FILE");
    ManagerTest::TearDown();
  }
  bool ControlFileExists() { return platform::GetFileStatus(control_file_).exists; }

  std::string control_file_;
};

TEST_F(ControlFileTest, TheFileMeansRunning) {
  ASSERT_FALSE(app_->platform_is_nt());
  // Its existence is what counts, so an empty file will do. It must be there before the sheet
  // opens, when the page first looks.
  platform::ReplaceFile(control_file_, "");
  OpenSheet();
  EXPECT_EQ(Page().GetItemText(1002), "Status : Running");
  // Stop removes the file and looks again after the server's poll.
  Page().InputClick(1000);
  EXPECT_FALSE(ControlFileExists());
  EXPECT_EQ(events_, Events{"sleep 6000"});
  EXPECT_EQ(Page().GetItemText(1002), "Status : Stop");
  EXPECT_TRUE(service_.installed);  // the service was never asked
}

// The start creates the control file first and then fails to run the missing program, so it has to
// remove the file again. No sleep is recorded, because the wait is only for a server that was
// started.
TEST_F(ControlFileTest, AServerThatCannotStartLeavesNoControlFile) {
  app_->set_server_program(home_ + "/no-such-zws");
  OpenSheet();
  Page().InputClick(1000);
  EXPECT_FALSE(ControlFileExists());
  EXPECT_EQ(Page().GetItemText(1002), "Status : Stop");
  EXPECT_EQ(events_, Events{});
}

// There is no service to send control 128 to, so ReloadServer waits 6000 ms instead. The wait
// comes after the save, as the server has to find the newer file.
TEST_F(ControlFileTest, ApplyWaitsForTheServersPollInsteadOfAControl) {
  platform::ReplaceFile(control_file_, "");
  OpenSheet();
  Page().InputText(1010, "18091");
  sheet_->PressApply();
  EXPECT_EQ(events_, (Events{"save port=18091 log=1", "sleep 6000"}));
}

// Runs each command against a scripted service and compares the text, the exit code and the calls.
// Status exits with 3 when stopped; a start or reload that does not succeed exits with 1, and
// stopping a stopped service is a success.
TEST_F(ManagerTest, ShellCommands) {
  struct Case {
    const char* command;
    bool installed;
    int state;
    std::vector<int> after;  // the states a start or a stop passes through
    std::string shown;
    int exit_code;
    Events events;
  };
  // Two queued states cost two sleeps of 1000 ms: the first look finds the pending state, the
  // second the final one. A start that falls back to stopped exits with 1.
  const Case cases[] = {
      {"status", true, kStateRunning, {}, "Status : Running\nThe user it runs as cannot be told.",
       0, {}},
      {"status", true, kStateStopped, {}, "Status : Stop", 3, {}},
      {"status", false, 0, {}, "Status : Stop", 3, {}},
      {"start", false, 0, {}, "Status : Stop", 1, {"sleep 1000"}},
      {"start", true, kStateStopped, {kStateStartPending, kStateRunning}, "Status : Running", 0,
       {"start", "sleep 1000", "sleep 1000"}},
      {"start", true, kStateStopped, {kStateStartPending, kStateStopped}, "Status : Stop", 1,
       {"start", "sleep 1000", "sleep 1000"}},
      {"start", true, kStateRunning, {}, "Status : Running", 0, {}},
      {"stop", true, kStateRunning, {kStateStopPending, kStateStopped}, "Status : Stop", 0,
       {"control 1", "sleep 1000", "sleep 1000"}},
      {"stop", true, kStateStopped, {}, "Status : Stop", 0, {}},
      {"reload", true, kStateRunning, {}, "Status : Running", 0, {"control 128"}},
      {"reload", true, kStateStopped, {}, "Status : Stop", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from state " + std::to_string(c.state));
    service_.installed = c.installed;
    service_.SetState(c.state);
    // One list serves both directions, since a case starts or stops but never does both.
    service_.after_start = c.after;
    service_.after_stop = c.after;
    events_.clear();
    std::ostringstream output;
    EXPECT_EQ(RunManagerCommand(*app_, c.command, output), c.exit_code);
    EXPECT_EQ(output.str(), c.shown + "\n");
    EXPECT_EQ(events_, c.events);
  }
  // None of the commands may write the settings.
  EXPECT_EQ(settings_->saves, 0);
}

// A setting that cannot be read is named with its file, line and accepted range. The exit code
// stays 0, because it tells whether the server runs and not whether the file is right.
TEST_F(ManagerTest, StatusNamesARefusedSetting) {
  // Replaces the ini file from SetUp. The value ends in the letter O, so it is not a number.
  std::ofstream(std::string(getenv("ZWS_HOME")) + "/zws.ini") << "[General]\nPort=8O\n";
  service_.SetState(kStateRunning);
  std::ostringstream output;
  EXPECT_EQ(RunManagerCommand(*app_, "status", output), 0);
  EXPECT_NE(output.str().find("Refused: " + std::string(getenv("ZWS_HOME")) +
                              "/zws.ini line 2: Port=8O is not a whole number (1 to 65535).\n"),
            std::string::npos)
      << output.str();
}

}  // namespace
