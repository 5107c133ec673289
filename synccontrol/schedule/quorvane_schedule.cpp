#include "synccontrol/schedule/quorvane_schedule.h"

#include <string>
#include <thread>
#include <vector>

#include "syncclient/sync_http_session.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/base/sync_changes.h"
#include "synccontrol/schedule/schedule_sync_coordinator.h"

namespace synccontrol {
namespace {

using syncclient::SyncCalendarRecord;

}  // namespace

CQuorvaneScheduleImp::~CQuorvaneScheduleImp() {
  try {
    Release();
  } catch (...) {
    ReportCurrentException();
  }
}

syncclient::CSyncScheduleList* CQuorvaneScheduleImp::GetScheduleList() {
  if (!list_) {
    syncclient::COfficeSession* session = CConnection::GetInstance().GetServerSession();
    if (!session->IsOpen()) Open();
    list_ = std::make_unique<syncclient::CSyncScheduleList>(CConnection::GetInstance().GetServerSession());
  }
  return list_.get();
}

void CQuorvaneScheduleImp::Release() {
  records_.clear();
  updated_.clear();
  added_.clear();
  server_to_local_.clear();
  local_to_server_.clear();
  deleted_ids_.clear();
  settings_ = nullptr;
  records_filled_ = false;
  loaded_ = false;
  if (list_) {
    list_->Reset();
    list_.reset();
  }
}

HRESULT CQuorvaneScheduleImp::Open() {
  return AnswerOrReport([&]() -> HRESULT {
    return CConnection::GetInstance().OpenServerSession();
  });
}

HRESULT CQuorvaneScheduleImp::Close() {
  return AnswerOrReport([&]() -> HRESULT {
    Release();
    CConnection::GetInstance().CloseServerSession();
    return S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::Load() {
  return AnswerOrReport([&]() -> HRESULT {
    loaded_ = false;
    GetScheduleList();
    std::string cookie;
    BuildCookieHeader(&cookie);
    CConnection::GetInstance().GetServerSession()->SetExtraHeader(cookie.c_str());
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

HRESULT CQuorvaneScheduleImp::EnsureSession() {
  try {
    CConnection::GetInstance().GetServerSession();
  } catch (...) {
    ReportCurrentException();
  }
  return E_FAIL;
}

HRESULT CQuorvaneScheduleImp::Commit() {
  return AnswerOrReport([&]() -> HRESULT {
    syncclient::CSyncScheduleList* list = GetScheduleList();
    // -1: the server stamps the relations with its own request time.
    list->SetTimestamp(-1);
    std::this_thread::sleep_for(commit_delay_);
    return list->Upload() != 0 ? S_OK : E_FAIL;
  });
}

HRESULT CQuorvaneScheduleImp::PutRecord(SyncCalendarRecord* record, int32_t local_id) {
  if (record == nullptr) return E_POINTER;
  return AnswerOrReport([&]() -> HRESULT {
    if (GetScheduleList()->PutRecord(record, local_id) == nullptr) return E_FAIL;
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
    if (GetScheduleList()->DeleteRecord(server_id) == 0) return E_FAIL;
    // The record now waits among the deleted ones for the upload; it is no
    // longer one of the schedule's.
    records_.erase(server_id);
    added_.erase(server_id);
    updated_.erase(server_id);
    return S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::DeleteAllRecords() {
  return AnswerOrReport([&]() -> HRESULT {
    ScheduleRecordMap* records = GetRecords();
    if (records != nullptr) {
      // The map loses each record as it goes; walk a copy of the ids.
      std::vector<int32_t> ids;
      for (const auto& [id, record] : *records) ids.push_back(id);
      for (int32_t id : ids) {
        const auto found = records->find(id);
        if (found == records->end() || found->second == nullptr) continue;
        if (std::unique_ptr<CLogReportScheduleNode> node =
                CScheduleSyncCoordinatorImp::MakeServerScheduleLogNode(0, kServerSide, *found->second)) {
          CLogReport::GetScheduleReport().AddDeleted(*node);
        }
        DeleteRecord(id);
      }
    }
    ClearRelations();
    return S_OK;
  });
}

SyncCalendarRecord* CQuorvaneScheduleImp::FindRecord(int32_t server_id) {
  try {
    return GetScheduleList()->FindRecord(server_id);
  } catch (...) {
    ReportCurrentException();
    return nullptr;
  }
}

ScheduleRecordMap* CQuorvaneScheduleImp::GetRecords() {
  try {
    if (!records_filled_) {
      syncclient::CSyncScheduleList* list = GetScheduleList();
      for (SyncCalendarRecord* record = list->FirstRecord(); record != nullptr; record = list->NextRecord()) {
        records_[record->id] = record;
      }
      records_filled_ = true;
    }
    return &records_;
  } catch (...) {
    ReportCurrentException();
    return nullptr;
  }
}

HRESULT CQuorvaneScheduleImp::SetRelation(int32_t server_id, int32_t local_id) {
  return AnswerOrReport([&]() -> HRESULT {
    return GetScheduleList()->SetRelation(server_id, local_id) != 0 ? S_OK : E_FAIL;
  });
}

HRESULT CQuorvaneScheduleImp::ClearRelations() {
  return AnswerOrReport([&]() -> HRESULT {
    syncclient::CSyncScheduleList* list = GetScheduleList();
    std::vector<int32_t> ids;
    const int count = list->GetRelationCount();
    const syncclient::SyncRelation* pair = list->FirstRelation();
    for (int i = 0; i < count && pair != nullptr; ++i, pair = list->NextRelation()) ids.push_back(pair->server_id);
    for (int32_t id : ids) list->RemoveRelation(id);
    server_to_local_.clear();
    return S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::RemoveRelation(int32_t server_id) {
  return AnswerOrReport([&]() -> HRESULT {
    return GetScheduleList()->RemoveRelation(server_id) != 0 ? S_OK : E_FAIL;
  });
}

HRESULT CQuorvaneScheduleImp::ReadTimestamp(int32_t* timestamp) {
  if (timestamp == nullptr) return E_POINTER;
  return AnswerOrReport([&]() -> HRESULT {
    *timestamp = GetScheduleList()->GetTimestamp();
    return *timestamp == -1 ? E_FAIL : S_OK;
  });
}

HRESULT CQuorvaneScheduleImp::SetTimestamp(int32_t value) {
  return AnswerOrReport([&]() -> HRESULT {
    return GetScheduleList()->SetTimestamp(value) != 0 ? S_OK : E_FAIL;
  });
}

HRESULT CQuorvaneScheduleImp::LoadRelations() {
  return AnswerOrReport([&]() -> HRESULT {
    syncclient::CSyncScheduleList* list = GetScheduleList();
    for (const syncclient::SyncRelation* pair = list->FirstRelation(); pair != nullptr;
         pair = list->NextRelation()) {
      server_to_local_[pair->server_id] = pair->local_id;
      local_to_server_[pair->local_id] = pair->server_id;
    }
    return S_OK;
  });
}

syncclient::SyncSettingRecord* CQuorvaneScheduleImp::GetSettings() {
  try {
    if (settings_ == nullptr) {
      GetScheduleList();
      settings_ = CConnection::GetInstance().GetServerSession()->LoadSettings();
    }
    return settings_;
  } catch (...) {
    ReportCurrentException();
    return nullptr;
  }
}

HRESULT CQuorvaneScheduleImp::ClassifyChanges() {
  return AnswerOrReport([&]() -> HRESULT {
    ScheduleRecordMap* records = GetRecords();
    if (records == nullptr) return E_FAIL;
    ClassifyServerRecords(*records, server_to_local_, timestamp_, &added_, &updated_, &deleted_ids_);
    return S_OK;
  });
}

}  // namespace synccontrol
