/*
 * Turns calendar lines into event records and writes changed, new and deleted events for upload.
 * An existing event is named to the server by its id and its occurrence_date, which is set when
 * the line is parsed and renewed when an upload reply arrives. Deleted events move from the loaded
 * list into deleted_, which this class owns, and stay there until an upload succeeds, the request
 * is reset or it is destroyed.
 */
#include "syncclient/sync_calendar_page.h"

#include <algorithm>
#include <new>

#include "syncclient/csv_field_list.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_http_session.h"

namespace syncclient {

const SyncCodeName kSyncRepeatKindNames[] = {{0, ""},  {1, "d"}, {2, "n"}, {3, "w"},
                                             {4, "m"}, {5, "1"}, {6, "2"}, {7, "3"},
                                             {8, "4"}, {9, "l"}, {0, nullptr}};

// A repeat kind such as 3 ("w") selects repeat_date. Kind 0 and the -1 stored for an unlisted name
// both select start_date.
SyncDate SyncCalendarRecord::CurrentOccurrenceDate() const {
  return repeat_kind > 0 ? repeat_date : start_date;
}

// The deleted records are no longer in the loaded list, so they have to be freed separately.
CSyncCalendarRequest::~CSyncCalendarRequest() { FreeDeletedRecords(); }

void CSyncCalendarRequest::FreeDeletedRecords() {
  for (SyncCalendarRecord* record : deleted_) delete record;
  deleted_.clear();
}

// Deletions that have not been uploaded are forgotten here and will not be sent.
void CSyncCalendarRequest::Reset() {
  FreeDeletedRecords();
  CSyncRecordRequest::Reset();
}

void CSyncCalendarRequest::BuildDownloadUrl(std::string* url) {
  std::string label;
  if (!UrlEncodeToString(GetSession()->GetLabel().c_str(), &label)) throw std::bad_alloc();
  *url = GetSession()->GetObjectPath() + "page=SyncCalendar&label=" + label + "&zones=1";
  if (!GetSession()->GetZone().empty()) *url += "&stz=" + GetSession()->GetZone();
}

void CSyncCalendarRequest::BuildUploadTarget(std::string* target) {
  *target = GetSession()->GetObjectPath();
  if (!GetSession()->GetZone().empty()) *target += "stz=" + GetSession()->GetZone();
}

SyncRecord* CSyncCalendarRequest::ParseRecordLine(const std::string& line) {
  CCsvFieldList fields(line);
  int32_t id = 0;
  // A line whose first field is not an unsigned number yields no record.
  if (!ReadUnsignedNumber(fields.NextField(), &id)) return nullptr;
  auto* record = new SyncCalendarRecord;
  try {
    record->id = id;
    record->timestamp = ParseTimestamp(fields.NextField());
    // Each NextField call moves one field on, so these reads must keep the order of the line. The
    // parse results are not checked: a malformed date or time does not reject the event.
    ParseSlashDate(fields.NextField(), &record->repeat_date);
    ParseSlashDate(fields.NextField(), &record->start_date);
    ParseSlashDate(fields.NextField(), &record->end_date);
    ParseColonTime(fields.NextField(), &record->start_time);
    ParseColonTime(fields.NextField(), &record->end_time);
    record->repeat_kind =
        LookupCodeByName(fields.NextField().c_str(), kSyncRepeatKindNames, true, -1);
    int32_t parameter = 0;
    // A missing or non-numeric parameter becomes -1, which WriteRecord leaves out. A 0 is a real
    // value and is sent for a repeating event.
    record->repeat_parameter = ReadUnsignedNumber(fields.NextField(), &parameter) ? parameter : -1;
    record->private_flag = !fields.NextField().empty();
    record->banner_flag = !fields.NextField().empty();
    record->event.Set(fields.NextField().c_str());
    record->detail.Set(fields.NextField().c_str());
    record->memo.Set(fields.NextField().c_str());
    record->zone.Set(fields.NextField().c_str());
    // The exception dates run up to the first empty field or the end of the line. A malformed date
    // is passed over without ending the list.
    for (;;) {
      const std::string& field = fields.NextField();
      if (field.empty()) break;
      SyncDate date;
      if (ParseSlashDate(field, &date)) record->exception_dates.push_back(date);
    }
    // This needs the repeat kind and both dates, so it comes after they are parsed. It remembers
    // the date the server knows the event by, and later edits of start_date or repeat_date leave
    // it alone.
    record->occurrence_date = record->CurrentOccurrenceDate();
  } catch (const std::bad_alloc&) {
    delete record;
    throw;
  }
  return record;
}

void CSyncCalendarRequest::FreeRecord(SyncRecord* record) { delete record; }

SyncRecord* CSyncCalendarRequest::NewRecordFrom(const SyncRecord& source) {
  // A new record starts with no occurrence date: the copy keeps the target's.
  return NewCopy<SyncCalendarRecord>(this, source);
}

int CSyncCalendarRequest::CopyRecord(const SyncRecord& source, SyncRecord* target) {
  return WithoutThrowing([&] {
    const auto& from = static_cast<const SyncCalendarRecord&>(source);
    auto* to = static_cast<SyncCalendarRecord*>(target);
    // The full copy is made aside, so running out of memory while copying leaves the target as it
    // was. The target then keeps its own id and occurrence date, because those name it to the
    // server and must not come from the source.
    SyncCalendarRecord copy = from;
    copy.id = to->id;
    copy.occurrence_date = to->occurrence_date;
    *to = std::move(copy);
    return 1;
  });
}

bool CSyncCalendarRequest::WriteRecord(const SyncRecord& record, int32_t local_id,
                                       std::string* body) {
  const auto& event = static_cast<const SyncCalendarRecord&>(record);
  AppendNumberField("i", event.id, body);
  // The date sent is the remembered one, not the edited one: an event loaded for the 3rd and moved
  // to the 5th sends the 3rd as "pd" and the 5th as "sd". A new event has id 0 and no earlier date
  // to name.
  if (event.id != 0) AppendDateField("pd", event.occurrence_date, body);
  AppendDateField("sd", event.start_date, body);
  AppendDateField("ed", event.end_date, body);
  AppendTimeField("st", event.start_time, body);
  AppendTimeField("et", event.end_time, body);
  if (event.repeat_kind > 0) {
    if (!AppendTextField("t", LookupNameByCode(event.repeat_kind, kSyncRepeatKindNames), body)) {
      return false;
    }
    if (event.repeat_parameter >= 0) AppendNumberField("n", event.repeat_parameter, body);
  }
  AppendFlagField("p", event.private_flag, body);
  AppendFlagField("b", event.banner_flag, body);
  if (!AppendTextField("c", event.event.c_str(), body) ||
      !AppendTextField("d", event.detail.c_str(), body) ||
      !AppendTextField("m", event.memo.c_str(), body)) {
    return false;
  }
  if (event.zone.c_str()[0] != '\0' && !AppendTextField("z", event.zone.c_str(), body)) return false;
  if (local_id != 0) AppendNumberField("s", local_id, body);
  for (const SyncDate& date : event.exception_dates) AppendDateField("e", date, body);
  return true;
}

// A deletion consists of the id, the occurrence date and the zone if there is one, with none of
// the event's other fields.
void CSyncCalendarRequest::WriteDeletions(std::string* body) {
  for (const SyncCalendarRecord* record : deleted_) {
    AppendNumberField("i", record->id, body);
    AppendDateField("pd", record->occurrence_date, body);
    if (record->zone.c_str()[0] != '\0') AppendTextField("z", record->zone.c_str(), body);
  }
}

void CSyncCalendarRequest::WriteUploadBody(std::string* body) {
  WriteRecordUpload("SyncCalendar", body);
}

int CSyncCalendarRequest::ReadUploadReply(CSyncReply& reply) {
  // The dates of the uploaded version become the ones a later change names as "pd". An event moved
  // from the 3rd to the 5th is named by the 5th next time.
  for (SyncRecord* record : GetModifiedRecords()) {
    auto* event = static_cast<SyncCalendarRecord*>(record);
    event->occurrence_date = event->CurrentOccurrenceDate();
  }
  // A new record the reply gives a server id is a server's event from now
  // on: without its date a later change of it would be passed over.
  for (const SyncPendingRecord& pending : GetPendingRecords()) {
    auto* event = static_cast<SyncCalendarRecord*>(pending.record);
    event->occurrence_date = event->CurrentOccurrenceDate();
  }
  if (!CSyncRecordRequest::ReadUploadReply(reply)) return 0;
  // A failed upload keeps them, as it keeps the other changes, so that a
  // second upload still sends the deletions.
  FreeDeletedRecords();
  return 1;
}

int CSyncCalendarRequest::DeleteRecord(int32_t id) {
  SyncRecord* record = FindRecordById(id);
  if (record == nullptr) {
    SyncSetLastError(kSyncNoSuchRecord);
    return 0;
  }
  try {
    // Room is made first so that the push_back below cannot fail. Otherwise a record already taken
    // out of the list could be left without an owner.
    deleted_.reserve(deleted_.size() + 1);
  } catch (const std::bad_alloc&) {
    SyncSetLastError(kSyncNoMemory);
    return 0;
  }
  auto& modified = ModifiedRecords();
  // The record must leave the modified list too, or an upload would send it both as a change and
  // as a deletion, and the list would keep a pointer to a record that is freed later.
  modified.erase(std::remove(modified.begin(), modified.end(), record), modified.end());
  // Ownership passes from the loaded list to deleted_ here; if the record stayed in both, it would
  // be freed twice.
  TakeRecord(record);
  deleted_.push_back(static_cast<SyncCalendarRecord*>(record));
  return 1;
}

}  // namespace syncclient
