// One session of the sync client library: an HTTP client of its own (one
// connection, reused; a cookie store), the server's object path every
// request starts with, the label the pages are told, and the settings every
// request follows (time-out, retries, the remote and sync-mode flags).
//
// Sessions live in one process-wide table and are reached by id through
// the C-style entry points below; the table owns them. Nothing here throws:
// failures answer 0 or null and set the last error (sync_errors.h).
#ifndef SYNCCLIENT_SYNC_HTTP_SESSION_H_
#define SYNCCLIENT_SYNC_HTTP_SESSION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/http/http_client.h"

namespace syncclient {

class CSyncRequest;
class CSyncSettingRequest;
class CSyncUserListRequest;
class CSyncCalendarRequest;
class CSyncToDoRequest;
class CSyncToDoCategoryRequest;
class CSyncAddressItemRequest;
class CSyncAddressRequest;
class CSyncMailRequest;
class CSyncRelationRequest;
class CSyncMemoRequest;
class CSyncQVVersionRequest;

// The argument of SyncOpenSession.
struct SyncSessionOpenRecord {
  int32_t id = 0;                   // 0 to create a session, else an open one's id
  int32_t create = 0;               // with id 0: create a session
  const char* proxy_host = nullptr; // an explicit proxy, or null for the environment's
  int16_t proxy_port = 0;
  int32_t timeout = 0;              // milliseconds
  int32_t retries = 0;              // attempts per request; below 1 counts as 1
};

class CSyncHttpSession {
 public:
  ~CSyncHttpSession();
  CSyncHttpSession(const CSyncHttpSession&) = delete;
  CSyncHttpSession& operator=(const CSyncHttpSession&) = delete;

  uint32_t GetId() const { return id_; }

  // label = name and the decimal number ("%s%d"), or the number alone when
  // the name is null. Always 1.
  int SetLabel(const char* name, int number);
  // Credentials for every request, set only before Connect (error 4) and
  // with a user name (error 6). Sent as Basic authentication.
  int SetUserPassword(const char* user, const char* password);
  // Splits the URL (error 5) and readies the connection to its server;
  // error 4 when one is open. The object path is the URL's path and query
  // followed by "?" (or "&" after a query) unless it already ends in one.
  int Connect(const char* url);
  // The cookie "lc" for the server; 0 before Connect or for a value a
  // cookie cannot carry.
  int SetLocaleCookie(const char* value);
  // The zone the calendar's dates and times are to be in, a tz database
  // name the server reads as the request's zone ("stz"); "" or null for the
  // user's own zone on the server. 0 (error 16) for a text that is no such
  // name in form.
  int SetZone(const char* zone);
  const std::string& GetZone() const { return zone_; }
  // Stores one request-header line. A "Cookie:" line's cookies go into the
  // session's cookie store for the server (now, or at Connect); its "path"
  // entry is the cookies' path, not a cookie. A line whose entries a
  // cookie cannot carry is refused (0, error 16) and nothing is kept.
  int SetExtraHeader(const char* line);
  const std::string& GetExtraHeader() const { return extra_header_; }

  bool IsConnected() const { return connected_; }
  const std::string& GetServerUrl() const { return server_url_; }
  const std::string& GetObjectPath() const { return object_path_; }
  const std::string& GetLabel() const { return label_; }
  const std::string& GetUser() const { return user_; }
  int32_t GetLastStatus() const { return last_status_; }
  void SetLastStatus(int32_t status) { last_status_ = status; }
  uint32_t GetTimeout() const { return timeout_; }
  uint32_t GetRetries() const { return retries_; }
  bool IsRemote() const { return remote_; }
  void SetRemote(bool remote) { remote_ = remote; }
  bool IsSyncMode() const { return sync_mode_; }
  void SetSyncMode(bool sync_mode) { sync_mode_ = sync_mode; }
  // "&sync=1" in sync mode, else "&csv=1&notimecard=1".
  const char* GetModeSuffix() const;
  platform::HttpClient* GetHttpClient() { return http_.get(); }

  // The session's own request of each page, made with the session.
  CSyncSettingRequest* GetSettingRequest() const { return setting_.get(); }
  CSyncUserListRequest* GetUserListRequest() const { return user_list_.get(); }
  CSyncCalendarRequest* GetCalendarRequest() const { return calendar_.get(); }
  CSyncToDoRequest* GetToDoRequest() const { return todo_.get(); }
  CSyncToDoCategoryRequest* GetToDoCategoryRequest() const { return todo_category_.get(); }
  CSyncAddressItemRequest* GetAddressItemRequest() const { return address_item_.get(); }
  CSyncAddressRequest* GetAddressRequest() const { return address_.get(); }
  CSyncMailRequest* GetMailRequest() const { return mail_.get(); }
  CSyncRelationRequest* GetRelationRequest() const { return relation_.get(); }
  CSyncMemoRequest* GetMemoRequest() const { return memo_.get(); }
  CSyncQVVersionRequest* GetQVVersionRequest() const { return version_.get(); }
  // The request of a page by its name ("SyncToDo"), or null.
  CSyncRequest* FindPageRequest(const char* page) const;

 private:
  friend CSyncHttpSession* SyncOpenSession(const SyncSessionOpenRecord* record);
  CSyncHttpSession(uint32_t id, std::unique_ptr<platform::HttpClient> http, uint32_t timeout,
                   uint32_t retries);
  bool EnterExtraCookies();
  // Makes the eleven page requests; raises std::bad_alloc.
  void MakePageRequests();

  uint32_t id_;
  std::unique_ptr<platform::HttpClient> http_;
  bool connected_ = false;
  std::string server_url_;
  std::string object_path_;
  std::string label_;
  std::string zone_;
  std::string user_;
  std::string password_;
  std::string extra_header_;
  // The cookies of a "Cookie:" extra header line, and their path.
  std::vector<std::pair<std::string, std::string>> extra_cookies_;
  std::string extra_cookie_path_;
  int32_t last_status_ = 0;
  uint32_t timeout_;
  uint32_t retries_;
  bool remote_ = false;
  bool sync_mode_ = false;
  // Destroyed before the HTTP client: they point back at the session.
  std::unique_ptr<CSyncSettingRequest> setting_;
  std::unique_ptr<CSyncUserListRequest> user_list_;
  std::unique_ptr<CSyncCalendarRequest> calendar_;
  std::unique_ptr<CSyncToDoRequest> todo_;
  std::unique_ptr<CSyncToDoCategoryRequest> todo_category_;
  std::unique_ptr<CSyncAddressItemRequest> address_item_;
  std::unique_ptr<CSyncAddressRequest> address_;
  std::unique_ptr<CSyncMailRequest> mail_;
  std::unique_ptr<CSyncRelationRequest> relation_;
  std::unique_ptr<CSyncMemoRequest> memo_;
  std::unique_ptr<CSyncQVVersionRequest> version_;
};

// An open session of record->id (error 2 when none; the other fields are
// then ignored), or with id 0 and the create flag a new session (error 1
// when it cannot be made); id 0 without the flag is error 2.
CSyncHttpSession* SyncOpenSession(const SyncSessionOpenRecord* record);
// 1 after destroying the session, 0 with error 2 for an unknown id.
int SyncCloseSession(uint32_t id);
// The open session of the id, or null; sets no error.
CSyncHttpSession* SyncFindSession(uint32_t id);

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_HTTP_SESSION_H_
