// The mail page (SyncMail: received mails down, mails to send up) and the
// page of a relation of its own (SyncRelation).
#ifndef SYNCCLIENT_SYNC_MAIL_RELATION_PAGES_H_
#define SYNCCLIENT_SYNC_MAIL_RELATION_PAGES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "syncclient/sync_list_request.h"
#include "syncclient/sync_text.h"

namespace syncclient {

// A mail: its texts in the order of the download line.
struct SyncMailRecord : SyncRecord {
  int32_t first_timestamp = 0;   // received
  int32_t second_timestamp = 0;  // changed
  bool flag = false;             // unread
  SyncText subject;              // upload "s"
  SyncText second_text;          // the sender's name
  SyncText to;                   // "t"
  SyncText cc;                   // "c"
  SyncText bcc;                  // "b"
  SyncText sixth_text;           // the sender's address
  SyncText seventh_text;
  SyncText body;                 // "d"
};

class CSyncMailRequest : public CSyncListRequest {
 public:
  using CSyncListRequest::CSyncListRequest;
  ~CSyncMailRequest() override;

  // Also releases the outgoing mails.
  void Reset() override;
  void BuildDownloadUrl(std::string* url) override;
  SyncRecord* ParseRecordLine(const std::string& line) override;
  void FreeRecord(SyncRecord* record) override;
  // "page=SyncMail" and per outgoing mail "&s=&t=&c=&b=&d=".
  void WriteUploadBody(std::string* body) override;
  // On success the outgoing mails are released.
  int ReadUploadReply(CSyncReply& reply) override;
  // "ErrorCode,<code>,<mail number>": error 21, the code as the last
  // status and the number of the mail that failed (counted from 1).
  int CheckErrorLine(const std::string& line) override;

  // A new outgoing mail (id, timestamps and flag 0) with copies of the
  // mail's texts; null with error 1 when it cannot be made.
  SyncMailRecord* NewMailFrom(const SyncMailRecord& mail);

  const std::vector<SyncMailRecord*>& GetOutgoingMails() const { return outgoing_; }
  int32_t GetErrorMailNumber() const { return error_mail_; }

 private:
  void ReleaseOutgoing();

  std::vector<SyncMailRecord*> outgoing_;
  int32_t error_mail_ = 0;
};

struct SyncRelationRecord : SyncRecord {
  int32_t server_id = 0;
  int32_t local_id = 0;
};

class CSyncRelationRequest : public CSyncListRequest {
 public:
  // The session's request is made with the application "WebMail".
  CSyncRelationRequest(CSyncHttpSession* session, const char* application);

  // Also the timestamp back to 0.
  void Reset() override;
  void BuildDownloadUrl(std::string* url) override;
  SyncRecord* ParseRecordLine(const std::string& line) override;
  void FreeRecord(SyncRecord* record) override;
  // "page=SyncRelation&app=&label=&rt=ts.<stamp>" and "&i=&s=" per pair;
  // application and label URL-encoded.
  void WriteUploadBody(std::string* body) override;
  // The first line is the new timestamp, then the default reading.
  int ReadUploadReply(CSyncReply& reply) override;

  // The pair of the server id gets the local id, or a new pair is
  // appended: error 13 when not loaded, 16 for an id 0.
  int SetPair(int32_t server_id, int32_t local_id);
  const char* GetApplication() const { return application_.c_str(); }
  int32_t GetTimestamp() const { return timestamp_; }
  void SetTimestamp(int32_t timestamp) { timestamp_ = timestamp; }

 private:
  SyncText application_;
  int32_t timestamp_ = 0;
};

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_MAIL_RELATION_PAGES_H_
