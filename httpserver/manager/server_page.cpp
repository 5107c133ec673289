/*
 * Shows whether the server runs, starts and stops it, and takes the port into the settings. Each
 * action has two paths: through the service when platform_is_nt() holds, otherwise through a
 * control file whose existence means running. The outcome goes into the running flag, from which
 * ShowStatus sets the text and the button. That flag also decides what the button does next and
 * whether ReloadServer does anything, so it must be refreshed before either is used.
 */
#include "httpserver/manager/server_page.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "httpserver/manager/manager_app.h"
#include "httpserver/manager/manager_resources.h"
#include "httpserver/manager/manager_sheet.h"
#include "httpserver/settings/product_text.h"
#include "platform/files/file_system.h"
#include "platform/process/process.h"

extern char** environ;

namespace {

using platform::ControlKind;

// Long enough for a server on the control-file path to open its port and
// re-create the file, or to see a removed file or a newer ini file (it
// looks every 5000 ms).
constexpr std::chrono::milliseconds kControlFileWait(6000);

}  // namespace

CServerPage::CServerPage(CManagerApp& app)
    : CServerStatePage(app, kServerPageId, "Velkar Web Server"), port_(app.settings().port()) {
  AddControl(platform::DialogControl::kNoId, ControlKind::kStatic, kProductNameAndVersion,
             {2, 1, 40, 1});
  AddControl(kStateText, ControlKind::kStatic, LoadManagerString(kIdsStatusStop), {2, 3, 30, 1});
  AddControl(kStartStopButton, ControlKind::kButton, LoadManagerString(kIdsStart),
             {40, 3, 12, 1});
  AddControl(platform::DialogControl::kNoId, ControlKind::kSeparator, "", {2, 5, 56, 1});
  AddControl(platform::DialogControl::kNoId, ControlKind::kStatic, "&Port", {2, 7, 10, 1});
  AddControl(kPortEdit, ControlKind::kEdit, "", {14, 7, 10, 1});

  OnNotify(kPortEdit, platform::Notification::kTextChanged, [this] { OnModified(); });
  OnNotify(kStartStopButton, platform::Notification::kClicked, [this] { OnStartStop(); });
}

bool CServerPage::OnInitDialog() {
  CServerStatePage::OnInitDialog();
  ShowStatus(true);
  return true;
}

void CServerPage::DoDataExchange(platform::DataExchange& exchange) {
  exchange.Int(kPortEdit, port_);
  // A port the server could never open is refused where it is typed.
  exchange.MinMaxInt(kPortEdit, port_, 1, 65535);
}

int CServerPage::ControlServerService(const std::string& service_name, int mode) {
  std::unique_ptr<CServiceHandle> service = app().services().OpenService(service_name);
  if (service == nullptr) return 0;
  int state = 0;
  switch (mode) {
    case 0:
      if (!service->QueryState(&state)) return 0;
      // A pending state counts as started too, so no second start is sent.
      if (state != kStateStopped) return 1;
      return service->Start() ? 1 : 0;
    case 1:
      if (!service->QueryState(&state)) return 0;
      if (state == kStateStopped) return 0;
      // Turned round on purpose of the result: 0 for an accepted stop and 1 for a refused one, so
      // a caller can take nonzero as "still running".
      return service->Control(kControlStop) ? 0 : 1;
    case 2:
      if (!service->QueryState(&state)) return 0;
      return state == kStateStopped ? 0 : 1;
    case 3:
      return service->Control(kControlReload) ? 1 : 0;
    default:
      return 0;
  }
}

int CServerPage::QueryServiceState() {
  if (!app().platform_is_nt()) return 0;
  std::unique_ptr<CServiceHandle> service = app().services().OpenService(kServiceName);
  int state = 0;
  if (service == nullptr || !service->QueryState(&state)) return 0;
  return state;
}

void CServerPage::ShowStatus(bool query) {
  if (query) {
    if (app().platform_is_nt()) {
      // A service that cannot be opened or queried gives 0 as well and is shown as stopped.
      set_server_running(ControlServerService(kServiceName, 2) != 0);
    } else {
      set_server_running(platform::GetFileStatus(app().control_file_path()).exists);
    }
  }
  bool running = server_running();
  SetItemText(kStateText, LoadManagerString(running ? kIdsStatusRunning : kIdsStatusStop));
  SetItemText(kStartStopButton, LoadManagerString(running ? kIdsStop : kIdsStart));
}

void CServerPage::OnStartStop() {
  if (app().platform_is_nt()) {
    // The answer to the request becomes the flag without another query, so an accepted start shows
    // as running while the service may still be starting.
    set_server_running(ControlServerService(kServiceName, server_running() ? 1 : 0) != 0);
    ShowStatus(false);
    return;
  }
  if (server_running()) {
    StopByControlFile();
  } else {
    StartByControlFile();
  }
}

void CServerPage::StopByControlFile() {
  platform::WaitScope wait(host());
  std::remove(app().control_file_path().c_str());
  // The server notices the missing file only at its next look, up to 5000 ms later.
  host().Sleep(kControlFileWait);
  ShowStatus(true);
}

void CServerPage::StartByControlFile() {
  platform::WaitScope wait(host());
  const std::string control_file = app().control_file_path();
  // The file is put in place before the server is spawned; if that fails, nothing is spawned.
  bool started = platform::ReplaceFile(control_file, "");
  if (started) {
    // Both descriptors must stay open until Start has returned.
    platform::UniqueFd input = platform::OpenForReading("/dev/null");
    platform::UniqueFd output = platform::OpenForAppending("/dev/null");
    platform::SpawnOptions options;
    options.program = app().server_program();
    options.arguments = {options.program};
    options.environment = environ;
    options.directory = app().settings().executable_directory();
    options.new_session = true;  // the server outlives the manager and its terminal
    options.stdin_fd = input.get();
    options.stdout_fd = output.get();
    options.stderr_fd = output.get();
    platform::ChildProcess server;
    started = server.Start(options);
    // A server that never started cannot take the file back: the file
    // would claim that it runs.
    if (!started) std::remove(control_file.c_str());
  }
  if (started) host().Sleep(kControlFileWait);
  // Looks at the file afresh, so a server that gave up during the wait and removed it is shown as
  // stopped.
  ShowStatus(true);
}

void CServerPage::ReloadServer() {
  // Goes by the flag from the last look and does not query again.
  if (!server_running()) return;
  if (app().platform_is_nt()) {
    // A refused reload clears the flag, and the page then shows the server as stopped.
    set_server_running(ControlServerService(kServiceName, 3) != 0);
    ShowStatus(false);
    return;
  }
  platform::WaitScope wait(host());
  host().Sleep(kControlFileWait);
  ShowStatus(true);
}

bool CServerPage::OnApply() {
  app().settings().set_port(port_);
  // Cleared before ApplyAll, because the save is put off while any page is still marked as
  // modified, this one included.
  set_page_modified(false);
  if (CManagerSheet* sheet = manager_sheet()) sheet->ApplyAll();
  return CServerStatePage::OnApply();
}
