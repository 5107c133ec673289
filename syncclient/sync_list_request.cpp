/*
 * Reads downloaded record lists, notes the changes a client makes to them and writes those changes
 * as an upload body. ReadReply fills the records; PutRecord, DeleteRecord and SetRelation then
 * edit them and note what changed; WriteRecordUpload turns the notes into text, and
 * ReadUploadReply hands out the new server ids and empties the notes. The pending and modified
 * lists only borrow pointers that the records list owns, so a record must leave them before it is
 * freed. The edits do whatever may run out of memory before they change anything, so a failed edit
 * leaves the lists as they were.
 */
#include "syncclient/sync_list_request.h"

#include <strings.h>

#include <algorithm>
#include <new>
#include <string_view>

#include "syncclient/sync_errors.h"
#include "syncclient/sync_fields.h"
#include "syncclient/sync_http_session.h"

namespace syncclient {

namespace {

// "first,second" of two numbers both ReadUnsignedNumber accepts.
bool ReadNumberPair(const std::string& line, int32_t* first, int32_t* second) {
  // The first comma splits the line: "812,5" gives 812 and 5. When only the second number is bad,
  // *first may already be written, so callers must not use either value after false.
  size_t comma = line.find(',');
  if (comma == std::string::npos) return false;
  std::string_view text(line);
  return ReadUnsignedNumber(text.substr(0, comma), first) &&
         ReadUnsignedNumber(text.substr(comma + 1), second);
}

}  // namespace

CSyncListRequest::~CSyncListRequest() {
  // FreeRecord is pure virtual at this level and the page's override can no longer be reached from
  // here, hence the plain delete.
  for (SyncRecord* record : records_) delete record;
}

void CSyncListRequest::Reset() {
  FreeRecords();
  CSyncRequest::Reset();
}

void CSyncListRequest::FreeRecords() {
  for (SyncRecord* record : records_) FreeRecord(record);
  records_.clear();
  position_ = 0;
}

void CSyncListRequest::AppendRecord(SyncRecord* record) {
  try {
    records_.push_back(record);
  } catch (const std::bad_alloc&) {
    FreeRecord(record);
    throw;
  }
}

int CSyncListRequest::ReadReply(CSyncReply& reply) {
  std::string line;
  while (reply.NextLine(&line)) {
    // An error line ends the reading but frees nothing: records appended from earlier lines stay
    // in the list.
    if (CheckErrorLine(line)) return 0;
    if (line.empty()) continue;
    if (SyncRecord* record = ParseRecordLine(line)) AppendRecord(record);
  }
  return 1;
}

SyncRecord* CSyncListRequest::FirstRecord() {
  position_ = 0;
  return NextRecord();
}

SyncRecord* CSyncListRequest::NextRecord() {
  // An index rather than an iterator, so appending during a walk is harmless and the new record is
  // still reached. Past the end the index stays put and further calls give null again.
  return position_ < records_.size() ? records_[position_++] : nullptr;
}

SyncRecord* CSyncListRequest::FindRecordById(int32_t id) const {
  // Every new record has id 0 until its upload is answered, so 0 can't tell one from another.
  if (id == 0) return nullptr;
  for (SyncRecord* record : records_) {
    if (record->id == id) return record;
  }
  return nullptr;
}

void CSyncListRequest::TakeRecord(SyncRecord* record) {
  auto found = std::find(records_.begin(), records_.end(), record);
  if (found == records_.end()) return;
  size_t index = static_cast<size_t>(found - records_.begin());
  records_.erase(found);
  // Keeps the walk from skipping a record. With A, B, C and B just returned, the position is 2;
  // taking A moves C to index 1, and the position must follow to 1.
  if (index < position_) --position_;
}

CSyncRecordRequest::~CSyncRecordRequest() = default;

void CSyncRecordRequest::ClearChanges() {
  pending_.clear();  // their records stay in the records list
  modified_.clear();
  deleted_ids_.clear();
}

void CSyncRecordRequest::Reset() {
  // Must come before the records are freed, as the pending and modified lists point at them.
  ClearChanges();
  relations_.clear();
  relation_position_ = 0;
  timestamp_ = 0;
  CSyncListRequest::Reset();
}

void CSyncRecordRequest::ReadRelationLine(const std::string& line) {
  int32_t server_id = 0, local_id = 0;
  // The comma decides: "812,5" is a server and local pair, while "ts.120" sets the timestamp to
  // 120. Lines that fit neither form are dropped without an error.
  if (line.find(',') != std::string::npos) {
    if (ReadNumberPair(line, &server_id, &local_id)) relations_.push_back({server_id, local_id});
    return;
  }
  constexpr std::string_view kPrefix = "ts.";
  std::string_view text(line);
  if (text.substr(0, kPrefix.size()) != kPrefix) return;
  text.remove_prefix(kPrefix.size());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  int32_t timestamp = 0;
  if (ReadUnsignedNumber(text, &timestamp)) timestamp_ = timestamp;
}

int CSyncRecordRequest::ReadReply(CSyncReply& reply) {
  std::string line;
  bool after_empty_line = false;
  bool relation_part = false;
  while (reply.NextLine(&line)) {
    if (CheckErrorLine(line)) return 0;
    if (relation_part) {
      ReadRelationLine(line);
      continue;
    }
    if (line.empty()) {
      after_empty_line = true;
      continue;
    }
    // "relation" elsewhere is an ordinary record line: only the empty line
    // before it marks the end of the records.
    if (after_empty_line && line.size() == 8 && strncasecmp(line.data(), "relation", 8) == 0) {
      relation_part = true;
      continue;
    }
    // A record line cancels the mark, so "relation" counts only directly after an empty line.
    // Several empty lines in a row leave the mark set.
    after_empty_line = false;
    if (SyncRecord* record = ParseRecordLine(line)) AppendRecord(record);
  }
  return 1;
}

int CSyncRecordRequest::ReadUploadReply(CSyncReply& reply) {
  std::string line;
  bool first_line = true;
  while (reply.NextLine(&line)) {
    if (CheckErrorLine(line)) return 0;
    if (first_line) {
      timestamp_ = ReadLeadingNumber(line);
      first_line = false;
      continue;
    }
    int32_t local_id = 0, server_id = 0;
    // The order is the reverse of the download's pairs: "5,812" gives the pending record of local
    // id 5 the server id 812 and adds the relation 812, 5. Malformed pairs, zeros and unknown
    // local ids are passed over.
    if (!ReadNumberPair(line, &local_id, &server_id) || local_id == 0 || server_id == 0) continue;
    auto pending = std::find_if(pending_.begin(), pending_.end(), [local_id](const auto& pair) {
      return pair.local_id == local_id;
    });
    if (pending == pending_.end()) continue;
    pending->record->id = server_id;
    relations_.push_back({server_id, local_id});
  }
  // Reached only without an error line, so after a refused upload the noted changes are still
  // there to send again. The records themselves stay listed, and those given a server id are from
  // now on edited as stored records.
  ClearChanges();
  return 1;
}

SyncRecord* CSyncRecordRequest::AddNewRecord(const SyncRecord& record, int32_t local_id) {
  SyncRecord* copy = nullptr;
  try {
    copy = NewRecordFrom(record);
    if (copy == nullptr) return nullptr;
    // Reserved before the copy joins the records: if the later push_back could fail, the list
    // would hold a new record that no upload mentions. Up to here the copy belongs to this method,
    // which is why this block frees it itself.
    pending_.reserve(pending_.size() + 1);
  } catch (const std::bad_alloc&) {
    if (copy != nullptr) FreeRecord(copy);
    SyncSetLastError(kSyncNoMemory);
    return nullptr;
  }
  try {
    AppendRecord(copy);  // frees the copy when it cannot be appended
  } catch (const std::bad_alloc&) {
    SyncSetLastError(kSyncNoMemory);
    return nullptr;
  }
  pending_.push_back({local_id, copy});  // room was reserved above
  return copy;
}

SyncRecord* CSyncRecordRequest::NewRecordFrom(const SyncRecord&) {
  SyncSetLastError(kSyncNotOffered);
  return nullptr;
}

int CSyncRecordRequest::CopyRecord(const SyncRecord&, SyncRecord*) {
  SyncSetLastError(kSyncNotOffered);
  return 0;
}

SyncRecord* CSyncRecordRequest::PutRecord(const SyncRecord* record, int32_t local_id) {
  if (!IsLoaded()) {
    SyncSetLastError(kSyncNotLoaded);
    return nullptr;
  }
  if (record == nullptr) {
    SyncSetLastError(kSyncBadArgument);
    return nullptr;
  }
  if (record->id != 0) {
    SyncRecord* stored = FindRecordById(record->id);
    if (stored == nullptr) {
      SyncSetLastError(kSyncNoSuchRecord);
      return nullptr;
    }
    if (stored == record) {
      SyncSetLastError(kSyncBadArgument);
      return nullptr;
    }
    try {
      if (std::find(modified_.begin(), modified_.end(), stored) == modified_.end()) {
        // Room is made before the copy, so a stored record can't be changed and then be missing
        // from the upload. A record already listed needs none, as it is listed only once.
        modified_.reserve(modified_.size() + 1);
      }
    } catch (const std::bad_alloc&) {
      SyncSetLastError(kSyncNoMemory);
      return nullptr;
    }
    if (!CopyRecord(*record, stored)) return nullptr;
    if (std::find(modified_.begin(), modified_.end(), stored) == modified_.end()) {
      modified_.push_back(stored);  // room was reserved above
    }
    return stored;
  }
  if (local_id != 0) {
    // Putting local id 5 twice before an upload overwrites the first version and sends one record.
    // Local id 0 matches nothing, so each such put adds another record.
    for (const SyncPendingRecord& pending : pending_) {
      if (pending.local_id != local_id) continue;
      return CopyRecord(*record, pending.record) ? pending.record : nullptr;
    }
  }
  return AddNewRecord(*record, local_id);
}

int CSyncRecordRequest::DeleteRecord(int32_t id) {
  SyncRecord* record = FindRecordById(id);
  if (record == nullptr) {
    SyncSetLastError(kSyncNoSuchRecord);
    return 0;
  }
  try {
    // The one step that can run out of memory comes first, while the record is still in place.
    // Only then is its pointer removed from both lists and freed. Its relation is left alone;
    // RemoveRelation drops that.
    deleted_ids_.push_back(id);
  } catch (const std::bad_alloc&) {
    SyncSetLastError(kSyncNoMemory);
    return 0;
  }
  modified_.erase(std::remove(modified_.begin(), modified_.end(), record), modified_.end());
  TakeRecord(record);
  FreeRecord(record);
  return 1;
}

int CSyncRecordRequest::SetRelation(int32_t server_id, int32_t local_id) {
  if (!IsLoaded()) {
    SyncSetLastError(kSyncNotLoaded);
    return 0;
  }
  if (server_id == 0 || local_id == 0) {
    SyncSetLastError(kSyncBadArgument);
    return 0;
  }
  for (SyncRelation& relation : relations_) {
    if (relation.server_id == server_id) {
      relation.local_id = local_id;
      return 1;
    }
  }
  try {
    relations_.push_back({server_id, local_id});
  } catch (const std::bad_alloc&) {
    SyncSetLastError(kSyncNoMemory);
    return 0;
  }
  return 1;
}

int CSyncRecordRequest::RemoveRelation(int32_t server_id) {
  if (server_id == 0) return 0;
  auto found = std::find_if(relations_.begin(), relations_.end(), [server_id](const auto& pair) {
    return pair.server_id == server_id;
  });
  if (found == relations_.end()) return 0;
  size_t index = static_cast<size_t>(found - relations_.begin());
  relations_.erase(found);
  // As in TakeRecord: with the position at 3, removing index 1 moves it to 2, so the next relation
  // is not skipped.
  if (index < relation_position_) --relation_position_;
  return 1;
}

void CSyncRecordRequest::WriteDeletions(std::string* body) {
  for (int32_t id : deleted_ids_) AppendNumberField("i", id, body);
}

bool CSyncRecordRequest::WriteRecord(const SyncRecord& record, int32_t, std::string* body) {
  // Writes the id alone; the local id is ignored here, and a page with more to send overrides
  // this.
  AppendNumberField("i", record.id, body);
  return true;
}

// With id 4 deleted, timestamp 120, the relation 812, 5 and no other change, the body is
// "page=<page>&label=<label>&i=4&i=0&rt=ts.120&i=812&s=5". The change lists are not emptied here
// but once the reply has been read.
void CSyncRecordRequest::WriteRecordUpload(const char* page, std::string* body) {
  *body += "page=";
  *body += page;
  // The label is a free text: encoded, it can add no parameter.
  if (!AppendTextFieldAlways("label", GetSession()->GetLabel().c_str(), body)) {
    throw std::bad_alloc();
  }
  WriteDeletions(body);
  for (const SyncRecord* record : modified_) WriteRecord(*record, 0, body);
  for (const SyncPendingRecord& pending : pending_) {
    WriteRecord(*pending.record, pending.local_id, body);
  }
  *body += "&i=0&rt=ts." + std::to_string(timestamp_);
  for (const SyncRelation& relation : relations_) {
    AppendNumberField("i", relation.server_id, body);
    AppendNumberField("s", relation.local_id, body);
  }
}

const SyncRelation* CSyncRecordRequest::FirstRelation() {
  relation_position_ = 0;
  return NextRelation();
}

const SyncRelation* CSyncRecordRequest::NextRelation() {
  // The pointer leads into the vector, so it is good only until a relation is added or removed.
  return relation_position_ < relations_.size() ? &relations_[relation_position_++] : nullptr;
}

}  // namespace syncclient
