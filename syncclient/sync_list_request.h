// Requests whose download is a list of records.
//
// CSyncListRequest reads one record per reply line through the page's
// ParseRecordLine and owns the records (freed through the page's
// FreeRecord). CSyncRecordRequest adds what an upload of changes needs: the
// new records made on the client and not yet known to the server (each
// paired with its local id), the modified records, the deleted server ids,
// the list's timestamp, and the relations (server id, local id) that the
// download's "relation" part and the upload replies bring.
#ifndef SYNCCLIENT_SYNC_LIST_REQUEST_H_
#define SYNCCLIENT_SYNC_LIST_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "syncclient/sync_errors.h"
#include "syncclient/sync_request.h"

namespace syncclient {

// What every page's record holds: its server id (0 for a new record).
// Page records derive from it and are freed by their page's FreeRecord;
// records still held when a request is destroyed (its page's part is gone
// by then) are deleted through the virtual destructor.
struct SyncRecord {
  virtual ~SyncRecord() = default;
  int32_t id = 0;
};

// A new record made on the client, with the local id it is uploaded under.
struct SyncPendingRecord {
  int32_t local_id;
  SyncRecord* record;  // also in the records list, which owns it
};

struct SyncRelation {
  int32_t server_id;
  int32_t local_id;
};

class CSyncListRequest : public CSyncRequest {
 public:
  using CSyncRequest::CSyncRequest;
  ~CSyncListRequest() override;

  // Frees every record; the request is no longer loaded.
  void Reset() override;
  // Every line is an error line (0 at once) or given to ParseRecordLine;
  // blank lines are skipped. 1 at the end.
  int ReadReply(CSyncReply& reply) override;
  // A new record of the line, or null for a line that is no record.
  virtual SyncRecord* ParseRecordLine(const std::string& line) = 0;
  // Frees a record and everything it owns.
  virtual void FreeRecord(SyncRecord* record) = 0;

  const std::vector<SyncRecord*>& GetRecords() const { return records_; }
  // The iteration over the records: null past the last.
  SyncRecord* FirstRecord();
  SyncRecord* NextRecord();
  // The record with the server id, or null (also for id 0); sets no error.
  SyncRecord* FindRecordById(int32_t id) const;

 protected:
  // Takes the record out of the records (the caller then owns it); the
  // iteration goes on with the record after it.
  void TakeRecord(SyncRecord* record);
  // Takes the record, or frees it when it cannot be appended (and raises
  // std::bad_alloc then).
  void AppendRecord(SyncRecord* record);
  void FreeRecords();

 private:
  std::vector<SyncRecord*> records_;
  size_t position_ = 0;
};

class CSyncRecordRequest : public CSyncListRequest {
 public:
  using CSyncListRequest::CSyncListRequest;
  ~CSyncRecordRequest() override;

  // Drops records, changes, relations and the timestamp.
  void Reset() override;
  // Record lines, then (after an empty line) a line "relation" that starts
  // the relation part: "server,local" pairs and the line "ts.<n>".
  int ReadReply(CSyncReply& reply) override;
  // The first line is the new timestamp; each further "local,server" line
  // gives the pending record of that local id its server id and a
  // relation. The pending, modified and deleted sets are then emptied.
  int ReadUploadReply(CSyncReply& reply) override;

  // A copy of the record (NewRecordFrom) paired with the local id, appended
  // to the records and the pending new records; null (error 1, or the
  // copy's error) when it cannot be made.
  virtual SyncRecord* AddNewRecord(const SyncRecord& record, int32_t local_id);
  // A new record with the source copied in; by default error 17 and null.
  virtual SyncRecord* NewRecordFrom(const SyncRecord& source);
  // Copies one record's data over another's; by default error 17 and 0.
  virtual int CopyRecord(const SyncRecord& source, SyncRecord* target);

  // The changes the facade and the tools make between a download and an
  // upload (error 13 when the request is not loaded):
  // A record of id 0 is new: it is copied over the pending record of the
  // same non-zero local id, else a copy is added (AddNewRecord). A record
  // of another id is copied over the stored record of that id (error 15
  // when there is none, 16 when it is that record itself), which joins the
  // modified records. The stored record, or null.
  SyncRecord* PutRecord(const SyncRecord* record, int32_t local_id);
  // The record of the server id leaves the records and the modified ones,
  // its id joins the deleted ids and it is freed; error 15 and 0 for id 0
  // or an id the list does not hold.
  virtual int DeleteRecord(int32_t id);
  // The relation of the server id gets the local id, or a new one is
  // appended; error 16 when either id is 0.
  int SetRelation(int32_t server_id, int32_t local_id);
  // Removes the relation of the server id: 1, or 0 (no error set) for id 0
  // or no such relation.
  int RemoveRelation(int32_t server_id);

  const std::vector<SyncPendingRecord>& GetPendingRecords() const { return pending_; }
  const std::vector<SyncRecord*>& GetModifiedRecords() const { return modified_; }
  const std::vector<int32_t>& GetDeletedIds() const { return deleted_ids_; }
  const std::vector<SyncRelation>& GetRelations() const { return relations_; }
  int32_t GetTimestamp() const { return timestamp_; }
  void SetTimestamp(int32_t timestamp) { timestamp_ = timestamp; }
  // The iteration over the relations: null past the last.
  const SyncRelation* FirstRelation();
  const SyncRelation* NextRelation();

 protected:
  std::vector<SyncRecord*>& ModifiedRecords() { return modified_; }
  std::vector<int32_t>& DeletedIds() { return deleted_ids_; }
  std::vector<SyncRelation>& Relations() { return relations_; }
  std::vector<SyncPendingRecord>& PendingRecords() { return pending_; }

  // The common upload of the record pages: "page=<page>&label=<label>",
  // the deletions (WriteDeletions), the modified records with local id 0,
  // the pending ones with theirs (WriteRecord), "&i=0", "&rt=ts.<stamp>"
  // and every relation as "&i=<server>&s=<local>".
  void WriteRecordUpload(const char* page, std::string* body);
  // One "&i=<id>" per deleted id.
  virtual void WriteDeletions(std::string* body);
  // Appends one record's fields; false when a text could not be encoded,
  // which leaves the rest of that record out.
  virtual bool WriteRecord(const SyncRecord& record, int32_t local_id, std::string* body);

 private:
  void ClearChanges();
  void ReadRelationLine(const std::string& line);

  std::vector<SyncPendingRecord> pending_;
  std::vector<SyncRecord*> modified_;
  std::vector<int32_t> deleted_ids_;
  int32_t timestamp_ = 0;
  std::vector<SyncRelation> relations_;
  size_t relation_position_ = 0;
};

// What the record pages' NewRecordFrom and CopyRecord share: a new record
// of the page's type with the source copied in through the request's
// CopyRecord (null with the error set when it cannot be made), and a copy
// of everything but the id, made whole before the target changes.
template <typename Record, typename Request>
SyncRecord* NewCopy(Request* request, const SyncRecord& source) {
  Record* record = new (std::nothrow) Record;
  if (record == nullptr) {
    SyncSetLastError(kSyncNoMemory);
    return nullptr;
  }
  if (!request->CopyRecord(source, record)) {
    delete record;
    return nullptr;
  }
  return record;
}

template <typename Record>
int CopyAllButId(const SyncRecord& source, SyncRecord* target) {
  return WithoutThrowing([&] {
    Record copy = static_cast<const Record&>(source);
    copy.id = target->id;
    *static_cast<Record*>(target) = std::move(copy);
    return 1;
  });
}

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_LIST_REQUEST_H_
