/*
 * Turns to-do items, memos, to-do categories and users into the URLs, record lines and upload
 * fields of their sync pages. For a download, BuildDownloadUrl names the page and ParseRecordLine
 * makes a heap record of a reply line, or returns null for a line that is no record; FreeRecord of
 * the same class deletes it. For an upload, WriteUploadBody appends the page's fields, with empty
 * to-do and memo titles filled in first. Memory that runs out leaves these methods as
 * std::bad_alloc or, from WriteRecord, as false.
 */
#include "syncclient/sync_personal_pages.h"

#include <new>
#include <string_view>

#include "syncclient/csv_field_list.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_http_session.h"

namespace syncclient {

const char kSyncDefaultTitle[] = "\xE7\x84\xA1\xE9\xA1\x8C";

namespace {

// "page=<page>&label=<label>" with the label encoded.
void BuildLabelledUrl(CSyncHttpSession* session, const char* page, std::string* url) {
  // The label is encoded so that a "&" or "=" in it cannot add a parameter; page comes from
  // literals in the callers and goes in as it is. A failed encoding becomes std::bad_alloc, which
  // CSyncRequest::Download turns into its out of memory error.
  std::string label;
  if (!UrlEncodeToString(session->GetLabel().c_str(), &label)) throw std::bad_alloc();
  *url = session->GetObjectPath() + "page=" + page + "&label=" + label;
}

// Splits "<before>,<rest>" at the first comma, no CSV rules.
bool SplitAtComma(const std::string& line, std::string_view* before, std::string_view* rest) {
  // Both views point into line, so they hold only while it lives unchanged. Later commas stay in
  // the rest: "3,a,b" gives "3" and "a,b".
  size_t comma = line.find(',');
  if (comma == std::string::npos) return false;
  *before = std::string_view(line).substr(0, comma);
  *rest = std::string_view(line).substr(comma + 1);
  return true;
}

}  // namespace

void CSyncToDoRequest::BuildDownloadUrl(std::string* url) {
  BuildLabelledUrl(GetSession(), "SyncToDo", url);
}

// The order of the NextField calls is the format of the line: id, timestamp, limit date, priority,
// finished, end date, category, name, memo. The references are kept over later calls, so this
// relies on earlier fields staying intact.
SyncRecord* CSyncToDoRequest::ParseRecordLine(const std::string& line) {
  CCsvFieldList fields(line);
  int32_t id = 0;
  if (!ReadUnsignedNumber(fields.NextField(), &id)) return nullptr;
  const std::string& stamp = fields.NextField();
  const std::string& limit = fields.NextField();
  const std::string& priority = fields.NextField();
  const std::string& finished = fields.NextField();
  const std::string& end = fields.NextField();
  const std::string& category = fields.NextField();
  const std::string& name = fields.NextField();
  // Checked before the record is allocated, so there is nothing to free on this way out.
  if (name.empty()) return nullptr;
  auto* record = new SyncToDoRecord;
  try {
    record->id = id;
    record->timestamp = ParseTimestamp(stamp);
    ParseSlashDate(limit, &record->limit_date);
    record->priority = ReadLeadingNumber(priority);
    // Whatever text the field holds counts as finished, even "0"; only an empty field leaves the
    // item open.
    record->finished = !finished.empty();
    ParseSlashDate(end, &record->end_date);
    record->category.Set(category.c_str());
    record->name.Set(name.c_str());
    record->memo.Set(fields.NextField().c_str());
  } catch (const std::bad_alloc&) {
    // No list holds the record yet, so nobody else would delete it.
    delete record;
    throw;
  }
  return record;
}

// Deletes through the base type, which relies on SyncRecord having a virtual destructor to release
// the texts.
void CSyncToDoRequest::FreeRecord(SyncRecord* record) { delete record; }

// The template argument has to be the type ParseRecordLine creates, since a SyncRecord does not
// tell which fields to copy.
SyncRecord* CSyncToDoRequest::NewRecordFrom(const SyncRecord& source) {
  return NewCopy<SyncToDoRecord>(this, source);
}

int CSyncToDoRequest::CopyRecord(const SyncRecord& source, SyncRecord* target) {
  return CopyAllButId<SyncToDoRecord>(source, target);
}

// Fields go straight into body, so after a false return it still holds those written before the
// failure and must not be sent. The record's timestamp is not among the fields.
bool CSyncToDoRequest::WriteRecord(const SyncRecord& record, int32_t local_id, std::string* body) {
  const auto& item = static_cast<const SyncToDoRecord&>(record);
  AppendNumberField("i", item.id, body);
  AppendDateField("l", item.limit_date, body);
  AppendNumberField("p", item.priority, body);
  AppendFlagField("f", item.finished, body);
  AppendDateField("e", item.end_date, body);
  if (!AppendTextField("n", item.name.c_str(), body) ||
      !AppendTextField("c", item.category.c_str(), body) ||
      !AppendTextField("m", item.memo.c_str(), body)) {
    return false;
  }
  // With local id 0 there is no "s" field; another value is sent beside the record's own id in
  // "i".
  if (local_id != 0) AppendNumberField("s", local_id, body);
  return true;
}

// The title is set in the records themselves, so both loops have to run before WriteRecordUpload.
// Without it, an item the server returned nameless would be dropped by ParseRecordLine.
void CSyncToDoRequest::WriteUploadBody(std::string* body) {
  for (SyncRecord* record : ModifiedRecords()) {
    auto* item = static_cast<SyncToDoRecord*>(record);
    if (item->name.empty()) item->name.Set(kSyncDefaultTitle);
  }
  for (const SyncPendingRecord& pending : PendingRecords()) {
    auto* item = static_cast<SyncToDoRecord*>(pending.record);
    if (item->name.empty()) item->name.Set(kSyncDefaultTitle);
  }
  WriteRecordUpload("SyncToDo", body);
}

void CSyncMemoRequest::BuildDownloadUrl(std::string* url) {
  BuildLabelledUrl(GetSession(), "SyncMemo", url);
}

// Expects id, timestamp, title and text in this order. A line without an unsigned id or with an
// empty title is no record.
SyncRecord* CSyncMemoRequest::ParseRecordLine(const std::string& line) {
  CCsvFieldList fields(line);
  int32_t id = 0;
  if (!ReadUnsignedNumber(fields.NextField(), &id)) return nullptr;
  const std::string& stamp = fields.NextField();
  const std::string& title = fields.NextField();
  if (title.empty()) return nullptr;
  auto* record = new SyncMemoRecord;
  try {
    record->id = id;
    record->timestamp = ParseTimestamp(stamp);
    record->title.Set(title.c_str());
    record->text.Set(fields.NextField().c_str());
  } catch (const std::bad_alloc&) {
    delete record;
    throw;
  }
  return record;
}

void CSyncMemoRequest::FreeRecord(SyncRecord* record) { delete record; }

SyncRecord* CSyncMemoRequest::NewRecordFrom(const SyncRecord& source) {
  return NewCopy<SyncMemoRecord>(this, source);
}

int CSyncMemoRequest::CopyRecord(const SyncRecord& source, SyncRecord* target) {
  return CopyAllButId<SyncMemoRecord>(source, target);
}

// As for to-do items, a false return leaves a partly written body behind.
bool CSyncMemoRequest::WriteRecord(const SyncRecord& record, int32_t local_id, std::string* body) {
  const auto& memo = static_cast<const SyncMemoRecord&>(record);
  AppendNumberField("i", memo.id, body);
  if (!AppendTextField("n", memo.title.c_str(), body) ||
      !AppendTextField("d", memo.text.c_str(), body)) {
    return false;
  }
  if (local_id != 0) AppendNumberField("s", local_id, body);
  return true;
}

void CSyncMemoRequest::WriteUploadBody(std::string* body) {
  for (SyncRecord* record : ModifiedRecords()) {
    auto* memo = static_cast<SyncMemoRecord*>(record);
    if (memo->title.empty()) memo->title.Set(kSyncDefaultTitle);
  }
  for (const SyncPendingRecord& pending : PendingRecords()) {
    auto* memo = static_cast<SyncMemoRecord*>(pending.record);
    if (memo->title.empty()) memo->title.Set(kSyncDefaultTitle);
  }
  WriteRecordUpload("SyncMemo", body);
}

void CSyncToDoCategoryRequest::BuildDownloadUrl(std::string* url) {
  *url = GetSession()->GetObjectPath() + "page=SyncToDoCategory";
}

SyncRecord* CSyncToDoCategoryRequest::ParseRecordLine(const std::string& line) {
  std::string_view before, rest;
  // Only lines starting with exactly "c," and a name count. The name is not read as CSV, so
  // "c,a,b" is the one category "a,b".
  if (!SplitAtComma(line, &before, &rest) || before != "c" || rest.empty()) return nullptr;
  auto* record = new SyncCategoryRecord;
  try {
    record->name = SyncText(rest.data(), static_cast<ptrdiff_t>(rest.size()));
  } catch (const std::bad_alloc&) {
    delete record;
    throw;
  }
  return record;
}

void CSyncToDoCategoryRequest::FreeRecord(SyncRecord* record) { delete record; }

// Sends the whole list, not just the categories added since the download; an empty list still
// names the page.
void CSyncToDoCategoryRequest::WriteUploadBody(std::string* body) {
  *body += "page=SyncToDoCategory";
  // Encoded, unlike the original: a name "x&i=5" would add a parameter.
  for (const SyncRecord* record : GetRecords()) {
    if (!AppendTextFieldAlways("c", static_cast<const SyncCategoryRecord*>(record)->name.c_str(),
                               body)) {
      // This method has no result to report a failure with, so it throws; CSyncRequest::Upload
      // catches it before anything is sent.
      throw std::bad_alloc();
    }
  }
}

int CSyncToDoCategoryRequest::AddCategory(const char* name) {
  if (name == nullptr || *name == 0) {
    SyncSetLastError(kSyncBadArgument);
    return 0;
  }
  for (const SyncRecord* record : GetRecords()) {
    // Compares exact bytes, so "Home" and "home" are two categories.
    if (std::string_view(static_cast<const SyncCategoryRecord*>(record)->name.c_str()) == name) {
      return 1;
    }
  }
  return WithoutThrowing([&] {
    auto* record = new SyncCategoryRecord;
    try {
      record->name.Set(name);
    } catch (const std::bad_alloc&) {
      delete record;
      throw;
    }
    // Appended only once the name is set, so the list does not get a category without one.
    AppendRecord(record);
    return 1;
  });
}

void CSyncUserListRequest::BuildDownloadUrl(std::string* url) {
  *url = GetSession()->GetObjectPath() + "page=SyncUserList&_Logout=1&_System=Login";
}

SyncRecord* CSyncUserListRequest::ParseRecordLine(const std::string& line) {
  std::string_view before, rest;
  int32_t id = 0;
  // The split has to come first, as before and rest are empty until it succeeds. "12,a,b" gives id
  // 12 and the name "a,b".
  if (!SplitAtComma(line, &before, &rest) || !ReadUnsignedNumber(before, &id) || rest.empty()) {
    return nullptr;
  }
  auto* record = new SyncUserRecord;
  try {
    record->id = id;
    record->name = SyncText(rest.data(), static_cast<ptrdiff_t>(rest.size()));
  } catch (const std::bad_alloc&) {
    delete record;
    throw;
  }
  return record;
}

void CSyncUserListRequest::FreeRecord(SyncRecord* record) { delete record; }

}  // namespace syncclient
