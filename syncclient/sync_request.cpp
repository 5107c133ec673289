/*
 * Runs the download and the upload of a page: each checks the request's state, lets the page's
 * virtual methods build the request, sends it through RunAttempts and hands the reply to the
 * page's reader. MapExchange records how an attempt went, while CheckErrorLine handles errors
 * reported inside a reply of status 200. Upload needs the loaded flag, which Download sets after
 * reading a reply.
 */
#include "syncclient/sync_request.h"

#include <new>
#include <string_view>

#include "syncclient/csv_field_list.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_fields.h"
#include "syncclient/sync_http_session.h"
#include "syncclient/sync_server_error.h"

namespace syncclient {

void CSyncRequest::Reset() { loaded_ = false; }

void CSyncRequest::WriteUploadBody(std::string*) {}

void CSyncRequest::BuildUploadTarget(std::string* target) { *target = session_->GetObjectPath(); }

int CSyncRequest::ReadUploadReply(CSyncReply& reply) {
  std::string line;
  while (reply.NextLine(&line)) {
    if (CheckErrorLine(line)) return 0;
  }
  return 1;
}

// "ErrorCode,10101" sets the last status to 10101, replacing the 0 that MapExchange stored for the
// successful exchange.
int CSyncRequest::CheckErrorLine(const std::string& line) {
  constexpr std::string_view kErrorLine = "ErrorCode,";
  if (std::string_view(line).substr(0, kErrorLine.size()) != kErrorLine) return 0;
  CCsvFieldList fields(line);
  fields.NextField();
  SyncSetLastError(kSyncServerError);
  if (session_ != nullptr) session_->SetLastStatus(ReadLeadingNumber(fields.NextField()));
  SyncSetServerError(DescribeServerReply(200, line));
  return 1;
}

int CSyncRequest::MapExchange(platform::HttpResult result, const platform::HttpRequest& request) {
  if (result != platform::HttpResult::kDone) {
    SyncSetLastError(result == platform::HttpResult::kConnectFailed ? kSyncConnectFailed
                     : result == platform::HttpResult::kNoStatus    ? kSyncNoStatus
                     : result == platform::HttpResult::kNoMemory    ? kSyncNoMemory
                                                                    : kSyncRequestFailed);
    return 0;
  }
  if (request.status == 200) {
    session_->SetLastStatus(0);
    SyncSetLastError(kSyncOk);
    return 1;
  }
  session_->SetLastStatus(request.status);
  SyncSetServerError(DescribeServerReply(request.status, request.reply));
  SyncSetLastError(request.status == 401 ? kSyncNotAuthorised : kSyncHttpFailure);
  return 0;
}

int CSyncRequest::SendDownload(platform::HttpRequest& request) {
  return MapExchange(session_->GetHttpClient()->Send(&request), request);
}

int CSyncRequest::SendUpload(platform::HttpRequest& request, const char* body, size_t length) {
  return MapExchange(session_->GetHttpClient()->Send(&request, std::string_view(body, length)),
                     request);
}

// The count includes the first try: 3 means at most three requests, and 0 would send none and
// leave the last error as it was.
template <typename Attempt>
bool CSyncRequest::RunAttempts(Attempt attempt) {
  // A refused login stays refused: 401 ends the loop at once.
  for (uint32_t i = 0; i < session_->GetRetries(); ++i) {
    if (attempt()) return true;
    // Relies on the attempt having set the last error, as MapExchange does for each outcome.
    if (SyncGetLastError() == kSyncNotAuthorised) return false;
  }
  return false;
}

int CSyncRequest::Download(bool force) {
  if (!force && loaded_) return 1;
  // Comes before the connection check, so even an unconnected call drops what the request held.
  Reset();
  if (session_ == nullptr || !session_->IsConnected()) {
    SyncSetLastError(kSyncNotConnected);
    return 0;
  }
  platform::HttpRequest request;
  try {
    BuildDownloadUrl(&request.target);
    if (session_->IsRemote()) request.target += "&remote=1";
    request.target += session_->GetModeSuffix();
    // The target is built once and the same request object serves each attempt.
    if (!RunAttempts([&] { return SendDownload(request); })) return 0;
  } catch (const std::bad_alloc&) {
    SyncSetLastError(kSyncNoMemory);
    return 0;
  }
  // Running out of memory while the records are read is the one failure
  // that reaches the caller as an exception.
  CSyncReply reply(request.reply);
  loaded_ = ReadReply(reply) != 0;
  return loaded_ ? 1 : 0;
}

int CSyncRequest::Upload() {
  if (!loaded_) {
    SyncSetLastError(kSyncNotLoaded);
    return 0;
  }
  if (session_ == nullptr || !session_->IsConnected()) {
    SyncSetLastError(kSyncNotConnected);
    return 0;
  }
  try {
    platform::HttpRequest request;
    request.method = platform::HttpMethod::kPost;
    BuildUploadTarget(&request.target);
    std::string body;
    body.reserve(1024);
    // Built before the attempts, so a retry sends the same bytes.
    WriteUploadBody(&body);
    // Unlike the download, the mode comes before "&remote=1" here.
    body += session_->GetModeSuffix();
    if (session_->IsRemote()) body += "&remote=1";
    body += "&rw=1";
    if (!RunAttempts([&] { return SendUpload(request, body.data(), body.size()); })) return 0;
    CSyncReply reply(request.reply);
    // An error line here makes the upload fail without another attempt, since the retry loop has
    // already ended.
    return ReadUploadReply(reply);
  } catch (const std::bad_alloc&) {
    SyncSetLastError(kSyncNoMemory);
    return 0;
  }
}

}  // namespace syncclient
