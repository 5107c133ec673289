/*
 * Reads address columns and address cards from reply lines and writes cards into an upload body.
 * The column ids tie the two requests together: the items must be loaded before the first header
 * line of the card list arrives, because that line is resolved against them once and the result is
 * kept. Card values are then matched to the columns by position, and those of unknown columns are
 * dropped.
 */
#include "syncclient/sync_address_pages.h"

#include <strings.h>

#include <new>

#include "syncclient/csv_field_list.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_fields.h"
#include "syncclient/sync_http_session.h"

namespace syncclient {

// The negative ids keep the standard columns apart from user-defined items, whose ids are read as
// unsigned numbers, and 0 stays free to mean no column. The null name ends the table.
const SyncCodeName kSyncAddressColumnNames[] = {
    {-1, "FirstName"}, {-2, "LastName"}, {-3, "Post"}, {-4, "City"},
    {-5, "State"},     {-6, "Country"},  {-7, "Address"}, {-8, "Zip"},
    {-9, "Tel"},       {-10, "Mail"},    {-11, "Memo"},  {0, nullptr}};

namespace {

// A column named by an unsigned decimal id or a standard column's name;
// 0 for anything else.
int32_t ReadColumnId(const std::string& field) {
  // "12" gives 12 and "Mail" gives -10. A literal "0" and an unlisted name both come out as 0,
  // which the callers treat as no column.
  int32_t id = 0;
  if (ReadUnsignedNumber(field, &id)) return id;
  return LookupCodeByName(field.c_str(), kSyncAddressColumnNames, true, 0);
}

}  // namespace

// Scans in column order and returns the first match. The pointer goes into values, so it is good
// only until that vector changes or the record is freed.
const SyncAddressValue* SyncAddressRecord::FindValue(int32_t item_id) const {
  for (const SyncAddressValue& value : values) {
    if (value.item.id == item_id) return &value;
  }
  return nullptr;
}

void CSyncAddressItemRequest::BuildDownloadUrl(std::string* url) {
  *url = GetSession()->GetObjectPath() + "page=SyncAddressItem";
}

// The fields are column, kind, two flags and name: "12,Text,1,,Room" gives item 12 of kind text
// with the first flag set and the second clear. A line without a usable column or name yields no
// record.
SyncRecord* CSyncAddressItemRequest::ParseRecordLine(const std::string& line) {
  CCsvFieldList fields(line);
  const int32_t id = ReadColumnId(fields.NextField());
  if (id == 0) return nullptr;
  // The reference points into the list's own strings, which do not move while fields lives, so
  // kind is still good after the later reads.
  const std::string& kind = fields.NextField();
  // Any text at all sets a flag, even "0"; only an empty or missing field leaves it clear.
  const bool first = !fields.NextField().empty();
  const bool second = !fields.NextField().empty();
  const std::string& name = fields.NextField();
  if (name.empty()) return nullptr;
  auto* item = new SyncAddressItem;
  try {
    item->id = id;
    item->kind = strcasecmp(kind.c_str(), "Text") == 0   ? kSyncItemText
                 : strcasecmp(kind.c_str(), "File") == 0 ? kSyncItemFile
                                                         : kSyncItemOther;
    item->first_flag = first;
    item->second_flag = second;
    item->name.Set(name.c_str());
  } catch (const std::bad_alloc&) {
    // Until the return nothing else owns the item, so it must be freed before the exception goes
    // on.
    delete item;
    throw;
  }
  return item;
}

void CSyncAddressItemRequest::FreeRecord(SyncRecord* record) { delete record; }

const SyncAddressItem* CSyncAddressItemRequest::FindItem(int32_t id) const {
  return static_cast<const SyncAddressItem*>(FindRecordById(id));
}

void CSyncAddressRequest::BuildDownloadUrl(std::string* url) {
  std::string label;
  if (!UrlEncodeToString(GetSession()->GetLabel().c_str(), &label)) throw std::bad_alloc();
  *url = GetSession()->GetObjectPath() + "page=SyncAddress&label=" + label;
}

// Both results are built in locals and stored at the end, so an exception halfway leaves columns_
// empty and a later header line can still fill it.
void CSyncAddressRequest::ReadHeaderLine(const std::string& line) {
  CCsvFieldList fields(line);
  // These four places hold a card's id, timestamp, type and group; the columns start at the fifth.
  for (int skipped = 0; skipped < 4; ++skipped) fields.NextField();
  std::vector<Column> columns;
  int32_t known = 0;
  for (;;) {
    const std::string& field = fields.NextField();
    if (field.empty()) break;
    Column column;
    const int32_t id = ReadColumnId(field);
    const SyncAddressItem* item = id == 0 || items_ == nullptr ? nullptr : items_->FindItem(id);
    if (item != nullptr) {
      column.known = true;
      column.item = *item;
      ++known;
    } else {
      // An unknown column keeps its place so that later values still line up. With
      // "0,,,,Mail,99,Tel" and no item 99 loaded, a card's fifth field goes to Mail, its sixth is
      // dropped and its seventh goes to Tel.
      column.item.id = id;
    }
    columns.push_back(std::move(column));
  }
  columns_ = std::move(columns);
  known_columns_ = known;
}

SyncRecord* CSyncAddressRequest::ParseRecordLine(const std::string& line) {
  CCsvFieldList fields(line);
  int32_t id = 0;
  if (!ReadUnsignedNumber(fields.NextField(), &id)) return nullptr;
  if (id == 0) {
    // The header line names the columns once, for the life of the request.
    if (columns_.empty()) ReadHeaderLine(line);
    return nullptr;
  }
  // Without columns a card's values cannot be assigned, so cards ahead of the header line are
  // skipped.
  if (columns_.empty()) return nullptr;
  auto* record = new SyncAddressRecord;
  try {
    record->id = id;
    record->timestamp = ParseTimestamp(fields.NextField());
    record->type = ReadLeadingNumber(fields.NextField());
    record->group.Set(fields.NextField().c_str());
    record->values.reserve(static_cast<size_t>(known_columns_));
    for (const Column& column : columns_) {
      // The field is read before the column is tested, so that an unknown column still uses up its
      // field. A short line reads as empty texts, so a record holds one value for each known
      // column.
      const std::string& field = fields.NextField();
      if (!column.known) continue;
      SyncAddressValue value;
      value.item = column.item;
      value.text.Set(field.c_str());
      record->values.push_back(std::move(value));
    }
  } catch (const std::bad_alloc&) {
    delete record;
    throw;
  }
  return record;
}

void CSyncAddressRequest::FreeRecord(SyncRecord* record) { delete record; }

SyncRecord* CSyncAddressRequest::NewRecordFrom(const SyncRecord& source) {
  return NewCopy<SyncAddressRecord>(this, source);
}

int CSyncAddressRequest::CopyRecord(const SyncRecord& source, SyncRecord* target) {
  return CopyAllButId<SyncAddressRecord>(source, target);
}

bool CSyncAddressRequest::WriteRecord(const SyncRecord& record, int32_t local_id,
                                      std::string* body) {
  const auto& card = static_cast<const SyncAddressRecord&>(record);
  AppendNumberField("i", card.id, body);
  AppendNumberField("t", 1, body);
  // A changed card always names its group: with every other value empty,
  // "i=<id>" alone would delete the card on the server.
  if (card.id != 0 ? !AppendTextFieldAlways("g", card.group.c_str(), body)
                   : !AppendTextField("g", card.group.c_str(), body)) {
    return false;
  }
  // The count covers every stored value, empty ones included.
  AppendNumberField("c", card.value_count(), body);
  for (const SyncAddressValue& value : card.values) {
    // The column id itself is the field name, so a Mail value goes out under "-10".
    if (!AppendTextField(std::to_string(value.item.id).c_str(), value.text.c_str(), body)) {
      return false;
    }
  }
  if (local_id != 0) AppendNumberField("s", local_id, body);
  return true;
}

void CSyncAddressRequest::WriteUploadBody(std::string* body) {
  WriteRecordUpload("SyncAddress", body);
}

}  // namespace syncclient
