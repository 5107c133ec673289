/*
 * Starts and releases the desktop PIM and opens and closes the server session, turning failures
 * into HRESULTs. ConnectOutlook retries ConnectOnce, which throws on failure, and
 * DisconnectOutlook uses the was_open_ flag set there to decide whether to quit the PIM. The
 * server side is independent of that: OpenServerSession reads its URL from
 * CActivexInputParameters, so the URL has to be set there first.
 */
#include "synccontrol/base/connection.h"

#include <cstdlib>

#include "platform/time/time_zone.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_input_parameters.h"

namespace synccontrol {
namespace {

inline constexpr int kContactsFolder = 10;
inline constexpr int kMinimised = 1;

// An unset variable gives an empty text, because a std::string must not be built from the null
// pointer that getenv returns then.
std::string DirectoryOr(const std::string& given, const char* variable) {
  if (!given.empty()) return given;
  const char* value = std::getenv(variable);
  return value != nullptr ? value : "";
}

}  // namespace

CConnection::CConnection() = default;

CConnection::~CConnection() = default;

CConnection& CConnection::GetInstance() {
  static CConnection connection;
  return connection;
}

void CConnection::SetPimDirectories(std::string contacts_dir, std::string calendar_dir) {
  contacts_dir_ = std::move(contacts_dir);
  calendar_dir_ = std::move(calendar_dir);
}

HRESULT CConnection::ConnectOnce() {
  const std::string contacts = DirectoryOr(contacts_dir_, "FENWARP_CONTACTS_DIR");
  const std::string calendar = DirectoryOr(calendar_dir_, "FENWARP_CALENDAR_DIR");
  if (contacts.empty() || calendar.empty()) {
    throw ComError(E_FAIL, "No contacts or calendar directory of the desktop PIM is set");
  }
  application_ = platform::pim::Application::Create(contacts, calendar);
  if (!application_) throw ComError(E_POINTER, "The desktop PIM did not start");
  // The window is asked for before anything is displayed. Once the contacts folder is shown there
  // may be a window in any case, and was_open_ could no longer tell the user's window from this
  // one.
  std::shared_ptr<platform::pim::Window> window = application_->ActiveWindow();
  if (window) {
    was_open_ = true;
  } else {
    application_->GetNamespace("MAPI")->GetDefaultFolder(kContactsFolder)->Display();
    window = application_->ActiveWindow();
  }
  // Both casts give null for a null window, so a PIM that still shows none is left as it is and
  // the connect succeeds.
  if (auto inspector = std::dynamic_pointer_cast<platform::pim::Inspector>(window)) {
    inspector->SetWindowState(kMinimised);
  } else if (auto explorer = std::dynamic_pointer_cast<platform::pim::Explorer>(window)) {
    explorer->SetWindowState(kMinimised);
  }
  return S_OK;
}

HRESULT CConnection::ConnectOutlook() {
  HRESULT result = E_FAIL;
  for (int attempt = 0; result != S_OK && attempt < connect_attempts_; ++attempt) {
    try {
      result = ConnectOnce();
    } catch (...) {
      CActivexErrorHandler::GetInstance().HandleCurrentException();
      // Dropping the object here makes the next attempt start anew and leaves GetApplication null
      // after the last failure.
      application_.reset();
      result = E_FAIL;
    }
  }
  return result;
}

HRESULT CConnection::DisconnectOutlook() {
  if (!application_) return E_FAIL;
  HRESULT result = S_OK;
  try {
    if (!was_open_) application_->Quit();
  } catch (...) {
    CActivexErrorHandler::GetInstance().HandleCurrentException();
    result = E_FAIL;
  }
  // Released even when Quit threw, so a second disconnect answers E_FAIL at the top.
  application_.reset();
  return result;
}

syncclient::COfficeSession* CConnection::GetServerSession() {
  if (!server_session_) server_session_ = std::make_unique<syncclient::COfficeSession>();
  return server_session_.get();
}

HRESULT CConnection::OpenServerSession() {
  syncclient::COfficeSession* session = GetServerSession();
  const std::string url = CActivexInputParameters::GetInstance().GetServerUrl();
  if (url.empty()) return E_FAIL;
  // The session's calls answer 0 for failure, the reverse of S_OK, which is 0 itself.
  if (session->Connect(url.c_str(), nullptr, 0) == 0) return E_FAIL;
  if (session->SetLabel(kApplicationLabel, kApplicationLabelNumber) == 0) return E_FAIL;
  if (session->SetLocaleCookie(kServerLocale) == 0) return E_FAIL;
  // The server gives and reads times in the desktop's own zone, the one
  // its calendar's local times are in. Without a name for it (a POSIX TZ
  // text) the user's zone on the server stays, as before.
  session->SetZone(platform::OwnZoneName().c_str());
  return S_OK;
}

HRESULT CConnection::CloseServerSession() {
  if (server_session_) {
    if (server_session_->IsOpen()) server_session_->Close();
    server_session_.reset();
  }
  return S_OK;
}

}  // namespace synccontrol
