#include "synccontrol/address/quorvane_address.h"

#include <vector>

#include "syncclient/sync_http_session.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/base/sync_changes.h"

namespace synccontrol {
namespace {

using syncclient::SyncAddressRecord;

std::string ValueText(const SyncAddressRecord& record, int32_t column) {
  const syncclient::SyncAddressValue* value = record.FindValue(column);
  return value == nullptr ? std::string() : std::string(value->text.c_str());
}

}  // namespace

CQuorvaneAddressImp::~CQuorvaneAddressImp() { Release(); }

syncclient::CSyncAddressList* CQuorvaneAddressImp::GetAddressList() {
  if (!list_) {
    syncclient::COfficeSession* session = CConnection::GetInstance().GetServerSession();
    if (!session->IsOpen()) Open();
    list_ = std::make_unique<syncclient::CSyncAddressList>(CConnection::GetInstance().GetServerSession());
  }
  return list_.get();
}

HRESULT CQuorvaneAddressImp::Open() {
  return AnswerOrReport([&]() -> HRESULT {
    return CConnection::GetInstance().OpenServerSession();
  });
}

void CQuorvaneAddressImp::Release() {
  items_.clear();
  records_.clear();
  server_to_local_.clear();
  local_to_server_.clear();
  added_.clear();
  updated_.clear();
  deleted_ids_.clear();
  settings_ = nullptr;
  items_filled_ = false;
  records_filled_ = false;
  loaded_ = false;
  if (list_) {
    list_->Reset();
    list_.reset();
  }
}

HRESULT CQuorvaneAddressImp::Close() {
  return AnswerOrReport([&]() -> HRESULT {
    Release();
    return CConnection::GetInstance().CloseServerSession();
  });
}

HRESULT CQuorvaneAddressImp::Load() {
  return AnswerOrReport([&]() -> HRESULT {
    loaded_ = false;
    syncclient::CSyncAddressList* list = GetAddressList();
    std::string cookie;
    BuildCookieHeader(&cookie);
    CConnection::GetInstance().GetServerSession()->SetExtraHeader(cookie.c_str());
    // The items before the cards: the cards' header line names its columns
    // by the loaded items.
    GetSettings();
    GetAddressItems();
    GetRecords();
    for (const syncclient::SyncRelation* pair = list->FirstRelation(); pair != nullptr;
         pair = list->NextRelation()) {
      server_to_local_[pair->server_id] = pair->local_id;
      local_to_server_[pair->local_id] = pair->server_id;
    }
    timestamp_ = list->GetTimestamp();
    // A failed download (or an error line) leaves its request unloaded and
    // its list empty, which a run must never take for an empty address
    // book: it would delete every contact or card it "no longer" finds.
    syncclient::CSyncHttpSession* http = CConnection::GetInstance().GetServerSession()->FindSession();
    const bool answered = http != nullptr && http->GetAddressItemRequest()->IsLoaded() &&
                          http->GetAddressRequest()->IsLoaded();
    if (!answered || settings_ == nullptr || timestamp_ == -1) return E_FAIL;
    loaded_ = true;
    return S_OK;
  });
}

HRESULT CQuorvaneAddressImp::EnsureSession() {
  CConnection::GetInstance().GetServerSession();
  return E_FAIL;
}

ServerRecordMap* CQuorvaneAddressImp::GetRecords() {
  try {
    if (!records_filled_) {
      syncclient::CSyncAddressList* list = GetAddressList();
      for (SyncAddressRecord* record = list->FirstRecord(); record != nullptr; record = list->NextRecord()) {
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

AddressItemMap* CQuorvaneAddressImp::GetAddressItems() {
  try {
    if (!items_filled_) {
      syncclient::CSyncAddressList* list = GetAddressList();
      for (const syncclient::SyncAddressItem* item = list->FirstItem(); item != nullptr; item = list->NextItem()) {
        items_[item->id] = item;
      }
      items_filled_ = true;
    }
    return &items_;
  } catch (...) {
    ReportCurrentException();
    return nullptr;
  }
}

syncclient::SyncSettingRecord* CQuorvaneAddressImp::GetSettings() {
  try {
    if (settings_ == nullptr) {
      GetAddressList();
      settings_ = CConnection::GetInstance().GetServerSession()->LoadSettings();
    }
    return settings_;
  } catch (...) {
    ReportCurrentException();
    return nullptr;
  }
}

SyncAddressRecord* CQuorvaneAddressImp::FindRecord(int32_t server_id) {
  try {
    return GetAddressList()->FindRecord(server_id);
  } catch (...) {
    ReportCurrentException();
    return nullptr;
  }
}

HRESULT CQuorvaneAddressImp::PutRecord(SyncAddressRecord* record, const ColumnValues& values, int32_t local_id) {
  if (record == nullptr) return E_POINTER;
  try {
    AddressItemMap* items = GetAddressItems();
    record->values.clear();
    // Only values whose column the server named: a value without its item
    // would go up under column 0.
    for (const auto& [column, text] : values) {
      const auto found = items == nullptr ? AddressItemMap::iterator() : items->find(column);
      if (items == nullptr || found == items->end()) continue;
      syncclient::SyncAddressValue value;
      value.item = *found->second;
      value.text.Set(text.c_str());
      record->values.push_back(std::move(value));
    }
    const bool stored = GetAddressList()->PutRecord(record, local_id) != nullptr;
    record->values.clear();
    return stored ? S_OK : E_FAIL;
  } catch (...) {
    record->values.clear();
    ReportCurrentException();
    return E_FAIL;
  }
}

HRESULT CQuorvaneAddressImp::DeleteRecord(int32_t server_id) {
  return AnswerOrReport([&]() -> HRESULT {
    GetAddressList()->DeleteRecord(server_id);
    // The list freed the card: no map may keep its pointer.
    records_.erase(server_id);
    added_.erase(server_id);
    updated_.erase(server_id);
    return S_OK;
  });
}

HRESULT CQuorvaneAddressImp::Commit() {
  return AnswerOrReport([&]() -> HRESULT {
    syncclient::CSyncAddressList* list = GetAddressList();
    // -1: the server stamps the relations with its own request time.
    list->SetTimestamp(-1);
    return list->Upload() != 0 ? S_OK : E_FAIL;
  });
}

HRESULT CQuorvaneAddressImp::DeleteAllRecords() {
  return AnswerOrReport([&]() -> HRESULT {
    ServerRecordMap* records = GetRecords();
    if (records != nullptr) {
      // The map loses each card as it goes; walk a copy of the ids.
      std::vector<int32_t> ids;
      for (const auto& [id, record] : *records) ids.push_back(id);
      for (int32_t id : ids) {
        SyncAddressRecord* record = (*records)[id];
        CLogReport::GetAddressReport().AddDeleted(
            CLogReportAddressNode(id, 0, ValueText(*record, kFirstNameColumn), ValueText(*record, kLastNameColumn),
                                  ValueText(*record, kMailColumn), kServerSide));
        DeleteRecord(id);
      }
    }
    return ClearRelations();
  });
}

HRESULT CQuorvaneAddressImp::SetRelation(int32_t server_id, int32_t local_id) {
  return AnswerOrReport([&]() -> HRESULT {
    return GetAddressList()->SetRelation(server_id, local_id) != 0 ? S_OK : E_FAIL;
  });
}

HRESULT CQuorvaneAddressImp::ClassifyChanges() {
  return AnswerOrReport([&]() -> HRESULT {
    ServerRecordMap* records = GetRecords();
    if (records == nullptr) return E_FAIL;
    ClassifyServerRecords(*records, server_to_local_, timestamp_, &added_, &updated_, &deleted_ids_);
    return S_OK;
  });
}

HRESULT CQuorvaneAddressImp::RemoveRelation(int32_t server_id) {
  return AnswerOrReport([&]() -> HRESULT {
    return GetAddressList()->RemoveRelation(server_id) != 0 ? S_OK : E_FAIL;
  });
}

HRESULT CQuorvaneAddressImp::ClearRelations() {
  return AnswerOrReport([&]() -> HRESULT {
    syncclient::CSyncAddressList* list = GetAddressList();
    std::vector<int32_t> ids;
    const int count = list->GetRelationCount();
    const syncclient::SyncRelation* pair = list->FirstRelation();
    for (int i = 0; i < count && pair != nullptr; ++i, pair = list->NextRelation()) ids.push_back(pair->server_id);
    for (int32_t id : ids) list->RemoveRelation(id);
    return S_OK;
  });
}

}  // namespace synccontrol
