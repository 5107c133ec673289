// The two outside connections of a sync run, one per process: the desktop
// PIM's application object, which the contact and calendar stores share,
// and the server session, which the server stores share.
//
// The desktop PIM keeps its items in two directories: the contacts and the
// calendar directory, FENWARP_CONTACTS_DIR and FENWARP_CALENDAR_DIR unless
// set here. A connect that finds the PIM already showing a window leaves it
// running at the disconnect (the was-open flag, never cleared again).
#ifndef SYNCCONTROL_BASE_CONNECTION_H_
#define SYNCCONTROL_BASE_CONNECTION_H_

#include <memory>
#include <string>

#include "platform/pim/application.h"
#include "syncclient/office_session.h"
#include "synccontrol/base/com_types.h"

namespace synccontrol {

inline constexpr char kApplicationLabel[] = "Fenwarp";
inline constexpr int kApplicationLabelNumber = 1;
inline constexpr char kServerLocale[] = "en_US.UTF-8";

class CConnection {
 public:
  CConnection();
  virtual ~CConnection();
  CConnection(const CConnection&) = delete;
  CConnection& operator=(const CConnection&) = delete;

  static CConnection& GetInstance();

  // The directories of the desktop PIM; empty ones fall back to the
  // environment's at the next connect.
  void SetPimDirectories(std::string contacts_dir, std::string calendar_dir);

  // Up to three attempts, no pause between them; S_OK or E_FAIL. Each
  // failed attempt goes to the error reporter.
  HRESULT ConnectOutlook();
  // Quits the PIM unless it was open before the first connect, then
  // releases it; E_FAIL when none is held or a call fails.
  HRESULT DisconnectOutlook();
  // A new reference, or null before a connect.
  std::shared_ptr<platform::pim::Application> GetApplication() const { return application_; }
  bool WasOpen() const { return was_open_; }

  // Created on first call with the session's defaults; the connection owns it.
  syncclient::COfficeSession* GetServerSession();
  // Connects to ServerUrl without proxy, labels the session "Fenwarp" 1
  // and sets its "lc" to en_US.UTF-8; E_FAIL at the first step that fails
  // (an empty ServerUrl touches nothing).
  HRESULT OpenServerSession();
  // Closes and deletes the session object, if any; always S_OK.
  HRESULT CloseServerSession();

  static constexpr int kConnectAttempts = 3;

 private:
  HRESULT ConnectOnce();

  std::shared_ptr<platform::pim::Application> application_;
  std::string prog_id_ = "Outlook.Application";
  std::unique_ptr<syncclient::COfficeSession> server_session_;
  bool was_open_ = false;
  int connect_attempts_ = kConnectAttempts;
  std::string contacts_dir_, calendar_dir_;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_CONNECTION_H_
