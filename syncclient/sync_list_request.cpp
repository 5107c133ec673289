#include "syncclient/sync_list_request.h"

#include <strings.h>

#include <algorithm>
#include <new>
#include <string_view>

#include "syncclient/sync_errors.h"
#include "syncclient/sync_fields.h"

namespace syncclient {

namespace {

// "first,second" of two numbers both ReadUnsignedNumber accepts.
bool ReadNumberPair(const std::string& line, int32_t* first, int32_t* second) {
  size_t comma = line.find(',');
  if (comma == std::string::npos) return false;
  std::string_view text(line);
  return ReadUnsignedNumber(text.substr(0, comma), first) &&
         ReadUnsignedNumber(text.substr(comma + 1), second);
}

}  // namespace

CSyncListRequest::~CSyncListRequest() {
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
  return position_ < records_.size() ? records_[position_++] : nullptr;
}

CSyncRecordRequest::~CSyncRecordRequest() = default;

void CSyncRecordRequest::ClearChanges() {
  pending_.clear();  // their records stay in the records list
  modified_.clear();
  deleted_ids_.clear();
}

void CSyncRecordRequest::Reset() {
  ClearChanges();
  relations_.clear();
  relation_position_ = 0;
  timestamp_ = 0;
  CSyncListRequest::Reset();
}

void CSyncRecordRequest::ReadRelationLine(const std::string& line) {
  int32_t server_id = 0, local_id = 0;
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
    if (!ReadNumberPair(line, &local_id, &server_id) || local_id == 0 || server_id == 0) continue;
    auto pending = std::find_if(pending_.begin(), pending_.end(), [local_id](const auto& pair) {
      return pair.local_id == local_id;
    });
    if (pending == pending_.end()) continue;
    pending->record->id = server_id;
    relations_.push_back({server_id, local_id});
  }
  ClearChanges();
  return 1;
}

SyncRecord* CSyncRecordRequest::AddNewRecord(const SyncRecord& record, int32_t local_id) {
  SyncRecord* copy = nullptr;
  try {
    copy = NewRecordFrom(record);
    if (copy == nullptr) return nullptr;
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

const SyncRelation* CSyncRecordRequest::FirstRelation() {
  relation_position_ = 0;
  return NextRelation();
}

const SyncRelation* CSyncRecordRequest::NextRelation() {
  return relation_position_ < relations_.size() ? &relations_[relation_position_++] : nullptr;
}

}  // namespace syncclient
