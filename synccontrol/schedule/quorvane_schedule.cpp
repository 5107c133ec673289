#include "synccontrol/schedule/quorvane_schedule.h"

#include <vector>

#include "syncclient/sync_http_session.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/schedule/schedule_sync_coordinator.h"

namespace synccontrol {
namespace {

using syncclient::SyncCalendarRecord;

}  // namespace

HRESULT CQuorvaneScheduleImp::Close() {
  return AnswerOrReport([&]() -> HRESULT {
    ReleaseRun();
    CConnection::GetInstance().CloseServerSession();
    return S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::Load() {
  return AnswerOrReport([&]() -> HRESULT {
    StartLoad();
    GetSettings();
    LoadRelations();
    GetRecords();
    const HRESULT stamped = ReadTimestamp(&timestamp_);
    // A failed download (or an error line) leaves its request unloaded and
    // its list empty, which a run must never take for an empty schedule: it
    // would delete every appointment or record it "no longer" finds.
    syncclient::CSyncHttpSession* http = CConnection::GetInstance().GetServerSession()->FindSession();
    const bool answered = http != nullptr && http->GetCalendarRequest()->IsLoaded();
    if (!answered || settings_ == nullptr || !Succeeded(stamped)) return E_FAIL;
    loaded_ = true;
    return S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::PutRecord(SyncCalendarRecord* record, int32_t local_id) {
  if (record == nullptr) return E_POINTER;
  return AnswerOrReport([&]() -> HRESULT {
    if (GetList()->PutRecord(record, local_id) == nullptr) return E_FAIL;
    // The list keeps its own copies; the caller's are given up here.
    record->event = syncclient::SyncText();
    record->detail = syncclient::SyncText();
    record->memo = syncclient::SyncText();
    std::vector<syncclient::SyncDate>().swap(record->exception_dates);
    return S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::DeleteRecord(int32_t server_id) {
  return AnswerOrReport([&]() -> HRESULT {
    if (GetList()->DeleteRecord(server_id) == 0) return E_FAIL;
    // The record now waits among the deleted ones for the upload; it is no
    // longer one of the schedule's.
    ForgetRecord(server_id);
    return S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::DeleteAllRecords() {
  return AnswerOrReport([&]() -> HRESULT {
    DeleteEveryRecord([](int32_t, const SyncCalendarRecord& record) {
      if (std::unique_ptr<CLogReportScheduleNode> node =
              CScheduleSyncCoordinatorImp::MakeServerScheduleLogNode(0, kServerSide, record)) {
        CLogReport::GetScheduleReport().AddDeleted(*node);
      }
    });
    ClearRelations();
    return S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::ClearRelations() {
  return AnswerOrReport([&]() -> HRESULT {
    RemoveListRelations();
    server_to_local_.clear();
    return S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::ReadTimestamp(int32_t* timestamp) {
  if (timestamp == nullptr) return E_POINTER;
  return AnswerOrReport([&]() -> HRESULT {
    *timestamp = GetList()->GetTimestamp();
    return *timestamp == -1 ? E_FAIL : S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::SetTimestamp(int32_t value) {
  return AnswerOrReport([&]() -> HRESULT { return GetList()->SetTimestamp(value) != 0 ? S_OK : E_FAIL; });
}

HRESULT CQuorvaneScheduleImp::LoadRelations() {
  return AnswerOrReport([&]() -> HRESULT {
    ReadRelations();
    return S_OK;
  });
}

}  // namespace synccontrol
