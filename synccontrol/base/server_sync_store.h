// TServerSyncStore: what the server's sides of the address and the calendar
// sync share, over the sync list of their page (List, with its Record):
// the list made on first use over the connection's COfficeSession, the
// records and settings as the list gives them, the relations of the
// control's label between server ids and local ids, the sorting of the
// records into added, updated and deleted ones for a two-way run, and the
// upload. Each side derives from it with its interface (If) and keeps what
// differs: loading, storing and deleting a record, and clearing the
// relations.
//
// The maps hold the list's pointers, valid until the record is deleted, the
// list reset or the store closed. No operation lets a failure out: what is
// raised goes to the error reporter and the operation answers E_FAIL (or
// null). Only the control's calling thread uses a store.
#ifndef SYNCCONTROL_BASE_SERVER_SYNC_STORE_H_
#define SYNCCONTROL_BASE_SERVER_SYNC_STORE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "syncclient/sync_setting_pages.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/com_types.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/sync_changes.h"

namespace synccontrol {

template <class If, class List, class Record>
class TServerSyncStore : public If {
 public:
  using RecordMap = std::map<int32_t, Record*>;
  using Relations = std::map<int32_t, int32_t>;

  // Releases what the run held, but leaves the server session open.
  ~TServerSyncStore() override {
    try {
      ReleaseRun();
    } catch (...) {
      ReportCurrentException();
    }
  }
  TServerSyncStore(const TServerSyncStore&) = delete;
  TServerSyncStore& operator=(const TServerSyncStore&) = delete;

  HRESULT Open() override {
    return AnswerOrReport([&]() -> HRESULT { return CConnection::GetInstance().OpenServerSession(); });
  }
  // Makes the session object exist; answers E_FAIL whatever it finds.
  HRESULT EnsureSession() override {
    try {
      CConnection::GetInstance().GetServerSession();
    } catch (...) {
      ReportCurrentException();
    }
    return E_FAIL;
  }
  RecordMap* GetRecords() override {
    try {
      if (!records_filled_) {
        List* list = GetList();
        for (Record* record = list->FirstRecord(); record != nullptr; record = list->NextRecord()) {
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
  // Null while the settings download fails (it is tried again next call).
  syncclient::SyncSettingRecord* GetSettings() override {
    try {
      if (settings_ == nullptr) {
        GetList();
        settings_ = CConnection::GetInstance().GetServerSession()->LoadSettings();
      }
      return settings_;
    } catch (...) {
      ReportCurrentException();
      return nullptr;
    }
  }
  Record* FindRecord(int32_t server_id) override {
    try {
      return GetList()->FindRecord(server_id);
    } catch (...) {
      ReportCurrentException();
      return nullptr;
    }
  }
  // List timestamp -1, the side's pause, the upload; E_FAIL when the upload
  // fails.
  HRESULT Commit() override {
    return AnswerOrReport([&]() -> HRESULT {
      List* list = GetList();
      // -1: the server stamps the relations with its own request time.
      list->SetTimestamp(-1);
      if (commit_delay_.count() > 0) std::this_thread::sleep_for(commit_delay_);
      return list->Upload() != 0 ? S_OK : E_FAIL;
    });
  }
  // The relation maps are not changed by these two; they wait for the next
  // Load.
  HRESULT SetRelation(int32_t server_id, int32_t local_id) override {
    return AnswerOrReport(
        [&]() -> HRESULT { return GetList()->SetRelation(server_id, local_id) != 0 ? S_OK : E_FAIL; });
  }
  HRESULT RemoveRelation(int32_t server_id) override {
    return AnswerOrReport([&]() -> HRESULT { return GetList()->RemoveRelation(server_id) != 0 ? S_OK : E_FAIL; });
  }
  HRESULT ClassifyChanges() override {
    return AnswerOrReport([&]() -> HRESULT {
      RecordMap* records = GetRecords();
      if (records == nullptr) return E_FAIL;
      ClassifyServerRecords(*records, server_to_local_, timestamp_, &added_, &updated_, &deleted_ids_);
      return S_OK;
    });
  }
  RecordMap& GetUpdatedRecords() override { return updated_; }
  RecordMap& GetAddedRecords() override { return added_; }
  std::list<int32_t>& GetDeletedIds() override { return deleted_ids_; }
  Relations& GetServerToLocalMap() override { return server_to_local_; }
  Relations& GetLocalToServerMap() override { return local_to_server_; }
  int32_t GetTimestamp() override { return timestamp_; }

  // Whether the last Load succeeded (until Close).
  bool IsLoaded() const { return loaded_; }

 protected:
  explicit TServerSyncStore(std::chrono::milliseconds commit_delay = std::chrono::milliseconds(0))
      : commit_delay_(commit_delay) {}

  List* GetList() {
    if (!list_) {
      syncclient::COfficeSession* session = CConnection::GetInstance().GetServerSession();
      if (!session->IsOpen()) Open();
      list_ = std::make_unique<List>(CConnection::GetInstance().GetServerSession());
    }
    return list_.get();
  }
  // Empties everything the store holds for a run and drops the list.
  void ReleaseRun() {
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
  // The start of a Load: not loaded, the list, and the cookie line on the
  // session.
  void StartLoad() {
    loaded_ = false;
    GetList();
    std::string cookie;
    BuildCookieHeader(&cookie);
    CConnection::GetInstance().GetServerSession()->SetExtraHeader(cookie.c_str());
  }
  // The list's relations into both maps.
  void ReadRelations() {
    List* list = GetList();
    for (const syncclient::SyncRelation* pair = list->FirstRelation(); pair != nullptr;
         pair = list->NextRelation()) {
      server_to_local_[pair->server_id] = pair->local_id;
      local_to_server_[pair->local_id] = pair->server_id;
    }
  }
  // A record the list deleted is no longer one of the maps'.
  void ForgetRecord(int32_t server_id) {
    records_.erase(server_id);
    added_.erase(server_id);
    updated_.erase(server_id);
  }
  // Logs every record as deleted on the server side (`log`) and deletes it
  // through the side's DeleteRecord.
  void DeleteEveryRecord(const std::function<void(int32_t, const Record&)>& log) {
    RecordMap* records = GetRecords();
    if (records == nullptr) return;
    // The map loses each record as it goes; walk a copy of the ids.
    std::vector<int32_t> ids;
    for (const auto& [id, record] : *records) ids.push_back(id);
    for (int32_t id : ids) {
      const auto found = records->find(id);
      if (found == records->end() || found->second == nullptr) continue;
      log(id, *found->second);
      this->DeleteRecord(id);
    }
  }
  // Removes every pair of the list; the maps stay.
  void RemoveListRelations() {
    List* list = GetList();
    std::vector<int32_t> ids;
    const int count = list->GetRelationCount();
    const syncclient::SyncRelation* pair = list->FirstRelation();
    for (int i = 0; i < count && pair != nullptr; ++i, pair = list->NextRelation()) ids.push_back(pair->server_id);
    for (int32_t id : ids) list->RemoveRelation(id);
  }

  int32_t timestamp_ = -1;
  Relations server_to_local_;
  Relations local_to_server_;
  RecordMap records_;
  RecordMap updated_;
  RecordMap added_;
  std::list<int32_t> deleted_ids_;
  syncclient::SyncSettingRecord* settings_ = nullptr;
  bool records_filled_ = false;
  bool loaded_ = false;

 private:
  std::unique_ptr<List> list_;
  std::chrono::milliseconds commit_delay_;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_SERVER_SYNC_STORE_H_
