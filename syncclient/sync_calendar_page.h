// The calendar page (SyncCalendar): events, series and their exceptions.
#ifndef SYNCCLIENT_SYNC_CALENDAR_PAGE_H_
#define SYNCCLIENT_SYNC_CALENDAR_PAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "syncclient/sync_fields.h"
#include "syncclient/sync_list_request.h"
#include "syncclient/sync_text.h"

namespace syncclient {

// Repeat kinds: 0 "" (none), 1 "d", 2 "n", 3 "w", 4 "m", 5 "1", 6 "2",
// 7 "3", 8 "4", 9 "l"; names compare without case, -1 is an unknown name.
extern const SyncCodeName kSyncRepeatKindNames[];

// A calendar record, named by its upload keys.
struct SyncCalendarRecord : SyncRecord {
  int32_t timestamp = 0;
  SyncDate occurrence_date;  // "pd": which event or occurrence a change means
  SyncDate repeat_date;      // the series start of the download line
  SyncDate start_date;       // "sd"
  SyncDate end_date;         // "ed"
  SyncTime start_time;       // "st"
  SyncTime end_time;         // "et"
  int32_t repeat_kind = 0;        // "t"
  int32_t repeat_parameter = -1;  // "n"; -1 for none
  bool private_flag = false;      // "p"
  bool banner_flag = false;       // "b"
  SyncText event;                 // "c"
  SyncText detail;                // "d"
  SyncText memo;                  // "m"
  // "z": the tz database name a series' dates, times and day are in (its
  // own zone, as the server keeps it); empty for the session zone.
  SyncText zone;
  std::vector<SyncDate> exception_dates;  // "e"
  // The occurrence date its dates give: the repeat date of a series, else
  // the start date.
  SyncDate CurrentOccurrenceDate() const;
};

class CSyncCalendarRequest : public CSyncRecordRequest {
 public:
  using CSyncRecordRequest::CSyncRecordRequest;
  ~CSyncCalendarRequest() override;

  // Also frees the deleted records.
  void Reset() override;
  // Asks for series in their own zones and, when the session has a zone,
  // for everything else in that one ("stz"); the upload names it too.
  void BuildDownloadUrl(std::string* url) override;
  void BuildUploadTarget(std::string* target) override;
  SyncRecord* ParseRecordLine(const std::string& line) override;
  void FreeRecord(SyncRecord* record) override;
  SyncRecord* NewRecordFrom(const SyncRecord& source) override;
  // Everything but the id and the target's occurrence date.
  int CopyRecord(const SyncRecord& source, SyncRecord* target) override;
  void WriteUploadBody(std::string* body) override;
  void WriteDeletions(std::string* body) override;
  bool WriteRecord(const SyncRecord& record, int32_t local_id, std::string* body) override;
  // Modified and new records take their occurrence dates from their current
  // dates; after a successful reading the deleted records are freed.
  int ReadUploadReply(CSyncReply& reply) override;
  // The record leaves the records and the modified ones and is kept whole
  // among the deleted records, whose upload names its occurrence date;
  // error 15 and 0 for id 0 or no such record.
  int DeleteRecord(int32_t id) override;

  const std::vector<SyncCalendarRecord*>& GetDeletedRecords() const { return deleted_; }

 private:
  void FreeDeletedRecords();

  std::vector<SyncCalendarRecord*> deleted_;
};

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_CALENDAR_PAGE_H_
