// CMailReceiver: what receiving mail and the mail settings' server test ask
// of a mail server, whatever protocol it speaks (POP3 in pop3_client.h,
// IMAP4 in imap_client.h). CMailReceiverHolder makes and owns the receiver
// a server's type flag asks for.
//
// Message numbers are positions counted from 1. The unique-id list and the
// size list a receiver fills run parallel: their i-th entries belong to
// message number i. Message texts written to an output stream have their
// lines ended by a single line feed. Nothing here throws: an operation
// answers false, and Login leaves the reason as the last error (a code of
// mail_error.h); the others leave the last error as it was.
//
// A receive run calls Login; GetCount; when the count is above 0,
// GetUidList and GetSizeList; Retrieve of the chosen messages; Delete of
// those not left on the server, then Commit; Logout. TestConnection is used
// alone, on a fresh receiver.
#ifndef MODULES_MAIL_PROTOCOLS_MAIL_RECEIVER_H_
#define MODULES_MAIL_PROTOCOLS_MAIL_RECEIVER_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "modules/mail/protocols/socket_connection.h"

class CMailReceiver {
 public:
  virtual ~CMailReceiver() = default;
  CMailReceiver(const CMailReceiver&) = delete;
  CMailReceiver& operator=(const CMailReceiver&) = delete;

  // Connects (an empty host, user or password is error 3), checks the
  // greeting and logs in. `apop` asks for the POP3 challenge login; `port` 0
  // means the protocol's own port where the protocol says so.
  virtual bool Login(const std::string& host, const std::string& user, const std::string& password,
                     bool apop, int port) = 0;
  // Ends the session and closes the connection.
  virtual bool Logout() = 0;
  // Replaces `ids` by the unique ids of the messages on offer.
  virtual bool GetUidList(std::vector<std::string>& ids) = 0;
  // Replaces `sizes` by the sizes in bytes of those messages.
  virtual bool GetSizeList(std::vector<int32_t>& sizes) = 0;
  // The number of messages on offer; 0 when the answer is false.
  virtual bool GetCount(int32_t& count) = 0;
  // Writes message `number`, or only its header, to `message`.
  virtual bool Retrieve(int number, std::ostream& message, bool header_only) = 0;
  // Marks message `number` for removal at Commit (IMAP4) or Logout (POP3).
  virtual bool Delete(int number) = 0;
  // Delete of each message at `numbers`: true when every one was marked.
  // A receiver that can mark a set in one command does so.
  virtual bool DeleteMessages(const std::vector<int>& numbers) {
    bool all = true;
    for (int number : numbers) all = Delete(number) && all;
    return all;
  }
  virtual bool Commit() = 0;
  // Connects, checks the greeting and closes: 0, or the error code that
  // tells why not. Changes neither the last error nor any session state.
  virtual int32_t TestConnection(const std::string& host, int port) = 0;

  int32_t GetLastError() const { return last_error_; }
  // The connection, for its wait and its own error code (6 or 7 when Login
  // failed to connect with the last error still 0).
  CSocketConnection& GetConnection() { return connection_; }

 protected:
  CMailReceiver() = default;

  int32_t last_error_ = 0;
  CSocketConnection connection_;
};

class CMailReceiverHolder {
 public:
  // An IMAP4 receiver when `imap` is set, a POP3 receiver otherwise.
  explicit CMailReceiverHolder(bool imap);
  ~CMailReceiverHolder();
  CMailReceiverHolder(const CMailReceiverHolder&) = delete;
  CMailReceiverHolder& operator=(const CMailReceiverHolder&) = delete;

  CMailReceiver& Get() { return *receiver_; }
  CMailReceiver* operator->() { return receiver_.get(); }
  int32_t TestConnection(const std::string& host, int port);

 private:
  std::unique_ptr<CMailReceiver> receiver_;
};

#endif  // MODULES_MAIL_PROTOCOLS_MAIL_RECEIVER_H_
