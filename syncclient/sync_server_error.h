// What the server said when it refused a request of the sync client, kept
// as plain text for a person to read: the sync pages refuse with an error
// line ("ErrorCode,<code>", the page's answer otherwise being 200), and a
// failing request gets an error page (HTML) with the HTTP status of the
// failure. The library keeps the last refusal process-wide, beside the last
// error, until its owner clears it; nothing of a reply's markup is kept.
#ifndef SYNCCLIENT_SYNC_SERVER_ERROR_H_
#define SYNCCLIENT_SYNC_SERVER_ERROR_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace syncclient {

struct SyncServerError {
  int32_t status = 0;  // the HTTP status; 200 for an error line of a sync answer, 0 for none
  int32_t code = 0;    // the server's error code, else the status
  std::string text;    // one line of plain UTF-8 text, at most kSyncServerErrorTextLimit bytes
};

inline constexpr size_t kSyncServerErrorTextLimit = 300;

// The refusal of a reply: an error line of a sync answer (`status` 200), or
// any other status with its body (an error line, this system's error page,
// or another server's page or text).
SyncServerError DescribeServerReply(int32_t status, std::string_view body);

// The last refusal since the last clear; `status` 0 when there was none.
const SyncServerError& SyncGetServerError();
void SyncSetServerError(SyncServerError error);
void SyncClearServerError();

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_SERVER_ERROR_H_
