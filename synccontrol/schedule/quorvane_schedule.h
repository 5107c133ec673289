// The server's side of the calendar sync: the user's schedule as the
// "SyncCalendar" page gives it (over the connection's COfficeSession), the
// relations of the control's label between server ids and the local ids of
// appointments, the sorting of the records into added, updated and deleted
// ones for a two-way run, and the one upload of a run's changes, which
// waits five seconds first.
//
// Records belong to the session's calendar request: the maps hold pointers
// that stay valid until the upload reply, a reset or Close. A deleted record
// is kept whole by the request until the upload, which names its id and its
// occurrence date. What it shares with the address book's server side, and
// what that guarantees, is TServerSyncStore
// (synccontrol/base/server_sync_store.h).
#ifndef SYNCCONTROL_SCHEDULE_QUORVANE_SCHEDULE_H_
#define SYNCCONTROL_SCHEDULE_QUORVANE_SCHEDULE_H_

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "syncclient/sync_calendar_page.h"
#include "syncclient/sync_lists.h"
#include "syncclient/sync_setting_pages.h"
#include "synccontrol/base/com_types.h"
#include "synccontrol/base/server_sync_store.h"

namespace synccontrol {

using ScheduleRecordMap = std::map<int32_t, syncclient::SyncCalendarRecord*>;
using ScheduleRelationMap = std::map<int32_t, int32_t>;

// The pause before a calendar upload. Appointments saved while a run works
// are then older than the request time the server stamps the relations
// with, so the next two-way run does not take the run's own writes for
// changes.
inline constexpr std::chrono::milliseconds kScheduleCommitDelay{5000};

class CQuorvaneScheduleIf {
 public:
  virtual ~CQuorvaneScheduleIf() = default;
  virtual HRESULT Open() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Load() = 0;
  virtual HRESULT EnsureSession() = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT PutRecord(syncclient::SyncCalendarRecord* record, int32_t local_id) = 0;
  virtual HRESULT DeleteRecord(int32_t server_id) = 0;
  virtual HRESULT DeleteAllRecords() = 0;
  virtual std::list<int32_t>& GetDeletedIds() = 0;
  virtual syncclient::SyncCalendarRecord* FindRecord(int32_t server_id) = 0;
  virtual ScheduleRecordMap* GetRecords() = 0;
  virtual ScheduleRecordMap& GetUpdatedRecords() = 0;
  virtual ScheduleRecordMap& GetAddedRecords() = 0;
  virtual HRESULT SetRelation(int32_t server_id, int32_t local_id) = 0;
  virtual HRESULT ClearRelations() = 0;
  virtual HRESULT RemoveRelation(int32_t server_id) = 0;
  virtual HRESULT ReadTimestamp(int32_t* timestamp) = 0;
  virtual HRESULT SetTimestamp(int32_t value) = 0;
  virtual HRESULT LoadRelations() = 0;
  virtual int32_t GetTimestamp() = 0;
  virtual ScheduleRelationMap& GetServerToLocalMap() = 0;
  virtual ScheduleRelationMap& GetLocalToServerMap() = 0;
  virtual syncclient::SyncSettingRecord* GetSettings() = 0;
  virtual HRESULT ClassifyChanges() = 0;
};

class CQuorvaneScheduleImp
    : public TServerSyncStore<CQuorvaneScheduleIf, syncclient::CSyncScheduleList, syncclient::SyncCalendarRecord> {
 public:
  // The delay is shorter only in unit tests; the control always uses the
  // default.
  explicit CQuorvaneScheduleImp(std::chrono::milliseconds commit_delay = kScheduleCommitDelay)
      : TServerSyncStore(commit_delay) {}

  // Releases what the run held, then closes the server session; S_OK.
  HRESULT Close() override;
  // The cookie line, the settings, the relations, the records and the
  // timestamp. E_FAIL unless the settings and the calendar downloads were
  // answered without an error line and the list has a timestamp: nothing
  // may be deleted on the strength of lists that did not load.
  HRESULT Load() override;
  // Id 0 adds a record, any other changes the stored one. After a success
  // the caller's texts and exception dates are emptied (the list has its
  // own copies); after a failure the record is left as it was.
  HRESULT PutRecord(syncclient::SyncCalendarRecord* record, int32_t local_id) override;
  // E_FAIL when there is no such record.
  HRESULT DeleteRecord(int32_t server_id) override;
  // Logs every record as deleted on the server side, deletes it and
  // removes every relation.
  HRESULT DeleteAllRecords() override;
  // Removes every pair of the list and empties the server-to-local map; the
  // local-to-server map stays.
  HRESULT ClearRelations() override;
  // E_FAIL when the list's timestamp is -1.
  HRESULT ReadTimestamp(int32_t* timestamp) override;
  HRESULT SetTimestamp(int32_t value) override;
  HRESULT LoadRelations() override;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_SCHEDULE_QUORVANE_SCHEDULE_H_
