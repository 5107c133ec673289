#include "synccontrol/address/quorvane_address.h"

#include "syncclient/sync_http_session.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/log_report.h"

namespace synccontrol {
namespace {

using syncclient::SyncAddressRecord;

std::string ValueText(const SyncAddressRecord& record, int32_t column) {
  const syncclient::SyncAddressValue* value = record.FindValue(column);
  return value == nullptr ? std::string() : std::string(value->text.c_str());
}

}  // namespace

void CQuorvaneAddressImp::Release() {
  items_.clear();
  items_filled_ = false;
  ReleaseRun();
}

HRESULT CQuorvaneAddressImp::Close() {
  return AnswerOrReport([&]() -> HRESULT {
    Release();
    return CConnection::GetInstance().CloseServerSession();
  });
}

HRESULT CQuorvaneAddressImp::Load() {
  return AnswerOrReport([&]() -> HRESULT {
    StartLoad();
    // The items before the cards: the cards' header line names its columns
    // by the loaded items.
    GetSettings();
    GetAddressItems();
    GetRecords();
    ReadRelations();
    timestamp_ = GetList()->GetTimestamp();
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

AddressItemMap* CQuorvaneAddressImp::GetAddressItems() {
  try {
    if (!items_filled_) {
      syncclient::CSyncAddressList* list = GetList();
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
    const bool stored = GetList()->PutRecord(record, local_id) != nullptr;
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
    GetList()->DeleteRecord(server_id);
    // The list freed the card: no map may keep its pointer.
    ForgetRecord(server_id);
    return S_OK;
  });
}

HRESULT CQuorvaneAddressImp::DeleteAllRecords() {
  return AnswerOrReport([&]() -> HRESULT {
    DeleteEveryRecord([](int32_t id, const SyncAddressRecord& record) {
      CLogReport::GetAddressReport().AddDeleted(
          CLogReportAddressNode(id, 0, ValueText(record, kFirstNameColumn), ValueText(record, kLastNameColumn),
                                ValueText(record, kMailColumn), kServerSide));
    });
    return ClearRelations();
  });
}

HRESULT CQuorvaneAddressImp::ClearRelations() {
  return AnswerOrReport([&]() -> HRESULT {
    RemoveListRelations();
    return S_OK;
  });
}

}  // namespace synccontrol
