// The address pages: the address items (SyncAddressItem), which name the
// columns, and the address cards (SyncAddress), whose values are keyed by
// those columns.
#ifndef SYNCCLIENT_SYNC_ADDRESS_PAGES_H_
#define SYNCCLIENT_SYNC_ADDRESS_PAGES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "syncclient/sync_list_request.h"
#include "syncclient/sync_text.h"

namespace syncclient {

// The standard columns and their ids: -1 "FirstName", -2 "LastName",
// -3 "Post", -4 "City", -5 "State", -6 "Country", -7 "Address", -8 "Zip",
// -9 "Tel", -10 "Mail", -11 "Memo". User-defined items have positive ids.
extern const SyncCodeName kSyncAddressColumnNames[];

enum SyncAddressItemKind : int32_t {
  kSyncItemOther = 0,
  kSyncItemText = 1,  // "Text"
  kSyncItemFile = 2,  // "File"
};

// An address item; its `id` (SyncRecord) is the column id.
struct SyncAddressItem : SyncRecord {
  SyncText name;
  int32_t kind = kSyncItemOther;
  bool first_flag = false;   // the server: the item must be filled
  bool second_flag = false;  // the server: the item is switched off
};

// One value of a card: a copy of its column's item and the text.
struct SyncAddressValue {
  SyncAddressItem item;
  SyncText text;
};

struct SyncAddressRecord : SyncRecord {
  int32_t timestamp = 0;
  int32_t type = 0;  // the third field of the download line
  SyncText group;    // "g"
  std::vector<SyncAddressValue> values;
  int32_t value_count() const { return static_cast<int32_t>(values.size()); }
  // The value of the column id, or null.
  const SyncAddressValue* FindValue(int32_t item_id) const;
};

class CSyncAddressItemRequest : public CSyncListRequest {
 public:
  using CSyncListRequest::CSyncListRequest;

  void BuildDownloadUrl(std::string* url) override;
  SyncRecord* ParseRecordLine(const std::string& line) override;
  void FreeRecord(SyncRecord* record) override;

  // The loaded item of the id, or null.
  const SyncAddressItem* FindItem(int32_t id) const;
};

class CSyncAddressRequest : public CSyncRecordRequest {
 public:
  // A column of the header line: the item it names, unknown when no loaded
  // item had its id (its fields are read and dropped).
  struct Column {
    bool known = false;
    SyncAddressItem item;
  };

  CSyncAddressRequest(CSyncHttpSession* session, CSyncAddressItemRequest* items)
      : CSyncRecordRequest(session), items_(items) {}

  void BuildDownloadUrl(std::string* url) override;
  SyncRecord* ParseRecordLine(const std::string& line) override;
  void FreeRecord(SyncRecord* record) override;
  SyncRecord* NewRecordFrom(const SyncRecord& source) override;
  int CopyRecord(const SyncRecord& source, SyncRecord* target) override;
  void WriteUploadBody(std::string* body) override;
  bool WriteRecord(const SyncRecord& record, int32_t local_id, std::string* body) override;

  // The columns of the first header line; kept through resets and later
  // downloads for the life of the request.
  const std::vector<Column>& GetColumns() const { return columns_; }
  int32_t GetKnownColumnCount() const { return known_columns_; }
  CSyncAddressItemRequest* GetItemRequest() const { return items_; }

 private:
  void ReadHeaderLine(const std::string& line);

  CSyncAddressItemRequest* items_;
  std::vector<Column> columns_;
  int32_t known_columns_ = 0;
};

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_ADDRESS_PAGES_H_
