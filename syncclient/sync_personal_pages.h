// The pages of personal data: to-do items (SyncToDo), their categories
// (SyncToDoCategory), memos (SyncMemo) and the list of users
// (SyncUserList).
#ifndef SYNCCLIENT_SYNC_PERSONAL_PAGES_H_
#define SYNCCLIENT_SYNC_PERSONAL_PAGES_H_

#include <cstdint>
#include <string>

#include "syncclient/sync_fields.h"
#include "syncclient/sync_list_request.h"
#include "syncclient/sync_text.h"

namespace syncclient {

// The title an item without one is given, "無題" in UTF-8 (the server
// reads UTF-8).
extern const char kSyncDefaultTitle[];

struct SyncToDoRecord : SyncRecord {
  int32_t timestamp = 0;
  SyncDate limit_date;    // "l"
  int32_t priority = 0;   // "p", always written
  bool finished = false;  // "f"
  SyncDate end_date;      // "e"
  SyncText name;          // "n"
  SyncText category;      // "c"
  SyncText memo;          // "m"
};

class CSyncToDoRequest : public CSyncRecordRequest {
 public:
  using CSyncRecordRequest::CSyncRecordRequest;

  void BuildDownloadUrl(std::string* url) override;
  SyncRecord* ParseRecordLine(const std::string& line) override;
  void FreeRecord(SyncRecord* record) override;
  SyncRecord* NewRecordFrom(const SyncRecord& source) override;
  int CopyRecord(const SyncRecord& source, SyncRecord* target) override;
  // Changed and new items without a name are given the default title
  // (and keep it) before they are written.
  void WriteUploadBody(std::string* body) override;
  bool WriteRecord(const SyncRecord& record, int32_t local_id, std::string* body) override;
};

struct SyncMemoRecord : SyncRecord {
  int32_t timestamp = 0;
  SyncText title;  // "n"
  SyncText text;   // "d"
};

class CSyncMemoRequest : public CSyncRecordRequest {
 public:
  using CSyncRecordRequest::CSyncRecordRequest;

  void BuildDownloadUrl(std::string* url) override;
  SyncRecord* ParseRecordLine(const std::string& line) override;
  void FreeRecord(SyncRecord* record) override;
  SyncRecord* NewRecordFrom(const SyncRecord& source) override;
  int CopyRecord(const SyncRecord& source, SyncRecord* target) override;
  // As the to-do page: an empty title becomes the default title.
  void WriteUploadBody(std::string* body) override;
  bool WriteRecord(const SyncRecord& record, int32_t local_id, std::string* body) override;
};

struct SyncCategoryRecord : SyncRecord {
  SyncText name;
};

class CSyncToDoCategoryRequest : public CSyncListRequest {
 public:
  using CSyncListRequest::CSyncListRequest;

  void BuildDownloadUrl(std::string* url) override;
  SyncRecord* ParseRecordLine(const std::string& line) override;
  void FreeRecord(SyncRecord* record) override;
  // "page=SyncToDoCategory" and "&c=<name>" per category, the names
  // URL-encoded (a name "x&i=5" must not add a parameter).
  void WriteUploadBody(std::string* body) override;

  // Appends a category to the list the upload sends; error 16 and 0 for an
  // empty name, 1 for one the list holds already.
  int AddCategory(const char* name);
};

struct SyncUserRecord : SyncRecord {
  SyncText name;
};

// Its URL carries "_Logout=1&_System=Login", as SyncQVVersion's does: the
// facade never calls it. Its records cannot be copied (error 17).
class CSyncUserListRequest : public CSyncRecordRequest {
 public:
  using CSyncRecordRequest::CSyncRecordRequest;

  void BuildDownloadUrl(std::string* url) override;
  SyncRecord* ParseRecordLine(const std::string& line) override;
  void FreeRecord(SyncRecord* record) override;
};

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_PERSONAL_PAGES_H_
