// The facade the desktop sync control works through: one library session,
// owned by its id. The six members are plain public fields, as the control
// exports the class; copies copy them (a copy then names the same library
// session, which the first Close ends).
#ifndef SYNCCLIENT_OFFICE_SESSION_H_
#define SYNCCLIENT_OFFICE_SESSION_H_

#include <cstdint>
#include <string>

#include "syncclient/sync_setting_pages.h"

namespace syncclient {

class CSyncHttpSession;

class COfficeSession {
 public:
  COfficeSession();
  ~COfficeSession();
  COfficeSession(const COfficeSession& other);
  COfficeSession& operator=(const COfficeSession& other);

  // Opens a library session (proxy host null for the environment's) with
  // the timeout, retries and remote flag, hands it the credentials when a
  // user name is set, and connects it. 1, or 0: error 4 when a session is
  // open already (it stays), else the session's error (it is closed).
  int Connect(const char* url, const char* proxy_host, int proxy_port);
  int SetLabel(const char* name, int number);
  // The locale cookie "lc".
  int SetLocaleCookie(const char* value);
  // The calendar's zone (CSyncHttpSession::SetZone).
  int SetZone(const char* zone);
  // The session's extra header line; a "Cookie:" line's cookies go with
  // every request. 0 (error 2) without an open session.
  int SetExtraHeader(const char* line);
  // The settings of the desktop device type (4, "QuorvaneOutlook", 38
  // items), downloaded unless loaded; null when the download fails. The
  // session's request owns them.
  SyncSettingRecord* LoadSettings();
  // Ends the library session, forgets the credentials and puts back the
  // timeout, retries and remote flag. Nothing when none is open.
  void Close();
  bool IsOpen() const;
  // Every request of the next Connect carries "&remote=1".
  void SetRemoteSync();

  // The open library session, or null with error 2.
  CSyncHttpSession* FindSession() const;

  uint32_t session_id = 0;
  std::string user_name;
  std::string password;  // never logged
  int32_t timeout = 90000;
  int32_t retries = 1;
  int32_t remote = 0;
};

}  // namespace syncclient

#endif  // SYNCCLIENT_OFFICE_SESSION_H_
