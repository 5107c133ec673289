/*
 * Forwards calls to a library session that is looked up by its id each time, so no session pointer
 * is kept between calls. A nonzero session_id means a session is open: Connect sets it, Close puts
 * it back to 0, and the setters answer 0 when the lookup finds nothing. Credentials, timeout,
 * retries and the remote flag take effect only in Connect, so they must be set before it.
 */
#include "syncclient/office_session.h"

#include "syncclient/sync_errors.h"
#include "syncclient/sync_http_session.h"

namespace syncclient {

COfficeSession::COfficeSession() = default;

COfficeSession::~COfficeSession() { Close(); }

COfficeSession::COfficeSession(const COfficeSession& other)
    : session_id(other.session_id),
      user_name(other.user_name),
      password(other.password),
      timeout(other.timeout),
      retries(other.retries),
      remote(other.remote) {}

COfficeSession& COfficeSession::operator=(const COfficeSession& other) {
  if (this == &other) return *this;
  session_id = other.session_id;
  user_name = other.user_name;
  password = other.password;
  timeout = other.timeout;
  retries = other.retries;
  remote = other.remote;
  return *this;
}

CSyncHttpSession* COfficeSession::FindSession() const {
  // Unlike Connect, this leaves create at its default and fills in only the id, so it asks for an
  // existing session.
  SyncSessionOpenRecord record;
  record.id = static_cast<int32_t>(session_id);
  return SyncOpenSession(&record);
}

bool COfficeSession::IsOpen() const { return session_id != 0; }

void COfficeSession::SetRemoteSync() { remote = 1; }

int COfficeSession::Connect(const char* url, const char* proxy_host, int proxy_port) {
  if (IsOpen()) {
    SyncSetLastError(kSyncAlreadyConnected);
    return 0;
  }
  SyncSessionOpenRecord record;
  record.create = 1;
  record.proxy_host = proxy_host;
  record.proxy_port = static_cast<int16_t>(proxy_port);
  record.timeout = timeout;
  record.retries = retries;
  CSyncHttpSession* session = SyncOpenSession(&record);
  if (session == nullptr) return 0;
  // The id is stored before the steps that can fail, because Close does nothing while session_id
  // is 0 and the new session would stay open.
  session_id = session->GetId();
  bool connected = true;
  if (!user_name.empty()) {
    connected = session->SetUserPassword(user_name.c_str(), password.c_str()) != 0;
  }
  // The credentials and the remote flag must reach the session before it connects, so that its
  // first requests can already use them.
  session->SetRemote(remote != 0);
  if (connected) connected = session->Connect(url) != 0;
  if (!connected) {
    // This also wipes the credentials and the other settings, so a caller must set them again
    // before a new attempt.
    Close();
    return 0;
  }
  return 1;
}

int COfficeSession::SetLabel(const char* name, int number) {
  CSyncHttpSession* session = FindSession();
  return session == nullptr ? 0 : session->SetLabel(name, number);
}

int COfficeSession::SetLocaleCookie(const char* value) {
  CSyncHttpSession* session = FindSession();
  return session == nullptr ? 0 : session->SetLocaleCookie(value);
}

int COfficeSession::SetZone(const char* zone) {
  CSyncHttpSession* session = FindSession();
  return session == nullptr ? 0 : session->SetZone(zone);
}

int COfficeSession::SetExtraHeader(const char* line) {
  CSyncHttpSession* session = FindSession();
  return session == nullptr ? 0 : session->SetExtraHeader(line);
}

SyncSettingRecord* COfficeSession::LoadSettings() {
  CSyncHttpSession* session = FindSession();
  if (session == nullptr) return nullptr;
  CSyncSettingRequest* request = session->GetSettingRequest();
  if (request->GetDeviceType() != kSyncDesktopDeviceType) {
    // Settings of another device type are no answer to this question.
    request->Reset();
    request->SetDeviceType(kSyncDesktopDeviceType);
  }
  if (!WithoutThrowing([&] { return request->Download(false); })) return nullptr;
  return request->GetSettings();
}

void COfficeSession::Close() {
  // With no session open nothing is touched, so credentials put in ahead of Connect survive a
  // Close.
  if (!IsOpen()) return;
  SyncCloseSession(session_id);
  session_id = 0;
  user_name.clear();
  password.clear();
  // These values repeat the member initialisers in the header; change both together.
  timeout = 90000;
  retries = 1;
  remote = 0;
}

}  // namespace syncclient
