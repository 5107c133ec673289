// A request of one sync page: what every page shares. A request belongs to
// its session (which it points back to) and is "loaded" once a download was
// read; Download and Upload are the two transport operations, each with
// the session's retry loop, and the virtual slots below are what a page
// fills in.
#ifndef SYNCCLIENT_SYNC_REQUEST_H_
#define SYNCCLIENT_SYNC_REQUEST_H_

#include <cstddef>
#include <string>

#include "platform/http/http_client.h"
#include "syncclient/sync_reply.h"

namespace syncclient {

class CSyncHttpSession;

class CSyncRequest {
 public:
  explicit CSyncRequest(CSyncHttpSession* session) : session_(session) {}
  virtual ~CSyncRequest() = default;
  CSyncRequest(const CSyncRequest&) = delete;
  CSyncRequest& operator=(const CSyncRequest&) = delete;

  // Drops everything the request holds; it is no longer loaded.
  virtual void Reset();
  // Parses a download reply; 1 on success.
  virtual int ReadReply(CSyncReply& reply) = 0;
  // The page's download URL, beginning with the session's object path.
  virtual void BuildDownloadUrl(std::string* url) = 0;
  // Appends the page's upload fields; nothing by default.
  virtual void WriteUploadBody(std::string* body);
  // The path and query an upload is posted to: the session's object path.
  virtual void BuildUploadTarget(std::string* target);
  // Reads an upload reply: by default every line, failing (0) at the first
  // error line, else 1.
  virtual int ReadUploadReply(CSyncReply& reply);
  // 1 for a line "ErrorCode,<code>,...": the last error becomes 21 and the
  // code the session's last status. Else 0.
  virtual int CheckErrorLine(const std::string& line);
  // One attempt each: sends the request and maps its outcome onto the last
  // error and the session's last status; 1 for status 200.
  virtual int SendDownload(platform::HttpRequest& request);
  virtual int SendUpload(platform::HttpRequest& request, const char* body, size_t length);

  // Fetches and parses the page; without `force` a loaded request answers 1
  // at once. The request is reset first, so a failure leaves it not loaded.
  int Download(bool force);
  // Sends the request's changes and parses the reply; only a loaded
  // request uploads (error 13). The loaded flag stays as it is.
  int Upload();

  bool IsLoaded() const { return loaded_; }
  CSyncHttpSession* GetSession() const { return session_; }

 protected:
  void SetLoaded(bool loaded) { loaded_ = loaded; }

 private:
  // The attempts of one transport operation; false when none succeeded.
  template <typename Attempt>
  bool RunAttempts(Attempt attempt);
  // Maps one exchange's result; 1 for status 200.
  int MapExchange(platform::HttpResult result, const platform::HttpRequest& request);

  CSyncHttpSession* session_;
  bool loaded_ = false;
};

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_REQUEST_H_
