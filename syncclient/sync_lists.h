// The two lists the desktop sync control changes, over a COfficeSession:
// the address cards (with their address items) and the calendar. Each page
// is downloaded at most once, by the first call that needs it (FirstItem,
// FirstRecord, FindRecord, FirstRelation, GetRelationCount), until Reset.
// What they return belongs to the session's requests and stays valid until
// the request is reset or downloaded again or the session closes; callers
// never free it. Every call answers 0 or null with error 2 when the facade
// has no open session; none throws.
#ifndef SYNCCLIENT_SYNC_LISTS_H_
#define SYNCCLIENT_SYNC_LISTS_H_

#include <cstdint>

#include "platform/text/ole_string.h"
#include "syncclient/office_session.h"
#include "syncclient/sync_address_pages.h"
#include "syncclient/sync_calendar_page.h"
#include "syncclient/sync_list_request.h"

namespace syncclient {

class CSyncAddressList {
 public:
  explicit CSyncAddressList(COfficeSession* session) : session_(session) {}

  // Drops records, changes, relations and the timestamp of the cards.
  void Reset();
  // The address items, downloading them when not loaded.
  const SyncAddressItem* FirstItem();
  const SyncAddressItem* NextItem();
  // The cards (with the new ones put), downloading them (and the items
  // before them) when not loaded.
  SyncAddressRecord* FirstRecord();
  SyncAddressRecord* NextRecord();
  // Error 15 and null for id 0 or no such card.
  SyncAddressRecord* FindRecord(int32_t server_id);
  // Stores a copy of the caller's record: a new card (id 0), kept under the
  // local id, or the changed data of the card of its id. Error 13 when not
  // loaded (it does not download), 15 for an id the list does not hold, 16
  // for the stored record itself.
  SyncAddressRecord* PutRecord(const SyncAddressRecord* record, int32_t local_id);
  // The card is freed and only its id is uploaded; error 15 and 0 for id 0
  // or an id the list does not hold.
  int DeleteRecord(int32_t server_id);
  const SyncRelation* FirstRelation();
  const SyncRelation* NextRelation();
  // 0 when the download fails.
  int GetRelationCount();
  // Error 13 when not loaded, 16 for an id 0.
  int SetRelation(int32_t server_id, int32_t local_id);
  // 0 for id 0 or no such relation, and the last error stays.
  int RemoveRelation(int32_t server_id);
  // No download; 0 when not loaded.
  int32_t GetTimestamp();
  // Error 13 when not loaded.
  int SetTimestamp(int32_t value);
  int Upload();

 private:
  CSyncAddressRequest* Request() const;
  CSyncAddressRequest* LoadedRequest() const;

  COfficeSession* session_;
};

class CSyncScheduleList {
 public:
  explicit CSyncScheduleList(COfficeSession* session) : session_(session) {}

  void Reset();
  SyncCalendarRecord* FirstRecord();
  SyncCalendarRecord* NextRecord();
  SyncCalendarRecord* FindRecord(int32_t server_id);
  SyncCalendarRecord* PutRecord(const SyncCalendarRecord* record, int32_t local_id);
  // The calendar's own delete: the record is kept whole, so that the
  // upload names its occurrence date.
  int DeleteRecord(int32_t server_id);
  const SyncRelation* FirstRelation();
  const SyncRelation* NextRelation();
  int GetRelationCount();
  int SetRelation(int32_t server_id, int32_t local_id);
  int RemoveRelation(int32_t server_id);
  int32_t GetTimestamp();
  int SetTimestamp(int32_t value);
  int Upload();

 private:
  CSyncCalendarRequest* Request() const;
  CSyncCalendarRequest* LoadedRequest() const;

  COfficeSession* session_;
};

// A new BSTR of the UTF-8 text (the control's "ANSI" texts are UTF-8),
// owned by the caller: `length` bytes, or up to the terminator for -1.
// Null for a null text, invalid UTF-8 or a failed allocation.
platform::BSTR ConvertAnsiToBSTR(const char* text, int length);

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_LISTS_H_
