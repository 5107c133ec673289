// How the manager reaches the server's service: open the service manager
// and the service, query its state, start it and send it controls. The
// program uses the platform's service control; tests put a fake in its
// place.
#ifndef HTTPSERVER_MANAGER_SERVICE_ACCESS_H_
#define HTTPSERVER_MANAGER_SERVICE_ACCESS_H_

#include <memory>
#include <string>

// Service states.
inline constexpr int kStateStopped = 1;
inline constexpr int kStateStartPending = 2;
inline constexpr int kStateStopPending = 3;
inline constexpr int kStateRunning = 4;

// Controls.
inline constexpr int kControlStop = 1;
inline constexpr int kControlReload = 128;

// An open service; destroying it closes it and changes nothing.
class CServiceHandle {
 public:
  virtual ~CServiceHandle() = default;
  // False when the state cannot be read.
  virtual bool QueryState(int* state) = 0;
  // Starts the service without arguments; false when that failed.
  virtual bool Start() = 0;
  // False when the service did not accept the control.
  virtual bool Control(int control) = 0;
  // The user the service's process runs as, else the one its registration
  // names; "" when neither is known.
  virtual std::string User() { return ""; }
};

class CServiceAccess {
 public:
  virtual ~CServiceAccess() = default;
  // Opens the service manager and then the service `name`; null when
  // either cannot be opened.
  virtual std::unique_ptr<CServiceHandle> OpenService(const std::string& name) = 0;
};

#endif  // HTTPSERVER_MANAGER_SERVICE_ACCESS_H_
