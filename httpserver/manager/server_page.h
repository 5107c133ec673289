// Page 135: whether the server runs, the button that starts or stops it,
// and the port it listens on. It also makes a running server read the
// settings again once they were saved.
#ifndef HTTPSERVER_MANAGER_SERVER_PAGE_H_
#define HTTPSERVER_MANAGER_SERVER_PAGE_H_

#include <string>

#include "httpserver/manager/manager_page.h"

class CServerPage : public CServerStatePage {
 public:
  static constexpr int kStateText = 1002;
  static constexpr int kStartStopButton = 1000;
  static constexpr int kPortEdit = 1010;

  explicit CServerPage(CManagerApp& app);

  // Modes: 0 start, 1 stop, 2 query, 3 reload. Answers as the service
  // control of the manager has always answered: start 1 when started or
  // not stopped, stop 0 when the stop was accepted or it was stopped,
  // query 0 when stopped, reload 1 when accepted; 0 when the service
  // cannot be opened or its state not read.
  int ControlServerService(const std::string& service_name, int mode);
  // Shows the running flag in 1002 and 1000, first refreshing it when
  // `query` is set.
  void ShowStatus(bool query);
  // Button 1000.
  void OnStartStop();
  // A running server reads the settings again: control 128, or, on the
  // control-file path, a wait long enough for its poll to see the newer
  // file. Nothing when it does not run.
  void ReloadServer();
  // The raw state of the service (kStateStopped ...), 0 when it cannot be
  // read; always 0 on the control-file path.
  int QueryServiceState();

  int port() const { return port_; }

  bool OnApply() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::DataExchange& exchange) override;

 private:
  void StartByControlFile();
  void StopByControlFile();

  int port_;
};

#endif  // HTTPSERVER_MANAGER_SERVER_PAGE_H_
