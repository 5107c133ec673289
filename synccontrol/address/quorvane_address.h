// The server's side of the address sync: the user's address cards as the
// sync pages give them (over the connection's COfficeSession), the
// relations of the control's label between server ids and the local ids of
// contacts, the sorting of the cards into added, updated and deleted ones
// for a two-way run, and the one upload of a run's changes.
//
// Cards, address items and settings belong to the session's requests; what
// it shares with the calendar's server side, and what that guarantees, is
// TServerSyncStore (synccontrol/base/server_sync_store.h).
#ifndef SYNCCONTROL_ADDRESS_QUORVANE_ADDRESS_H_
#define SYNCCONTROL_ADDRESS_QUORVANE_ADDRESS_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "syncclient/sync_address_pages.h"
#include "syncclient/sync_lists.h"
#include "syncclient/sync_setting_pages.h"
#include "synccontrol/base/com_types.h"
#include "synccontrol/base/server_sync_store.h"

namespace synccontrol {

using ServerRecordMap = std::map<int32_t, syncclient::SyncAddressRecord*>;
using AddressItemMap = std::map<int32_t, const syncclient::SyncAddressItem*>;
using ColumnValues = std::map<int32_t, std::string>;
using RelationMap = std::map<int32_t, int32_t>;

// The standard columns the log lines read.
inline constexpr int32_t kFirstNameColumn = -1;
inline constexpr int32_t kLastNameColumn = -2;
inline constexpr int32_t kMailColumn = -10;

class CQuorvaneAddressIf {
 public:
  virtual ~CQuorvaneAddressIf() = default;
  virtual HRESULT Open() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Load() = 0;
  virtual HRESULT EnsureSession() = 0;
  virtual ServerRecordMap* GetRecords() = 0;
  virtual AddressItemMap* GetAddressItems() = 0;
  virtual syncclient::SyncSettingRecord* GetSettings() = 0;
  virtual syncclient::SyncAddressRecord* FindRecord(int32_t server_id) = 0;
  virtual HRESULT PutRecord(syncclient::SyncAddressRecord* record, const ColumnValues& values,
                            int32_t local_id) = 0;
  virtual HRESULT DeleteRecord(int32_t server_id) = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT DeleteAllRecords() = 0;
  virtual HRESULT SetRelation(int32_t server_id, int32_t local_id) = 0;
  virtual HRESULT ClassifyChanges() = 0;
  virtual ServerRecordMap& GetUpdatedRecords() = 0;
  virtual ServerRecordMap& GetAddedRecords() = 0;
  virtual std::list<int32_t>& GetDeletedIds() = 0;
  virtual RelationMap& GetServerToLocalMap() = 0;
  virtual RelationMap& GetLocalToServerMap() = 0;
  virtual HRESULT RemoveRelation(int32_t server_id) = 0;
  virtual int32_t GetTimestamp() = 0;
  virtual HRESULT ClearRelations() = 0;
};

class CQuorvaneAddressImp
    : public TServerSyncStore<CQuorvaneAddressIf, syncclient::CSyncAddressList, syncclient::SyncAddressRecord> {
 public:
  CQuorvaneAddressImp() = default;

  HRESULT Close() override;
  // The cookie line, the settings, the address items, the cards, the
  // relations and the timestamp. E_FAIL unless every download was answered
  // without an error line and the settings came: nothing may be deleted on
  // the strength of lists that did not load.
  HRESULT Load() override;
  AddressItemMap* GetAddressItems() override;
  // The caller fills id (0 for a new card), timestamp, type and group; the
  // values are built here in ascending column id, one for each column a
  // loaded address item has. E_FAIL when the list refuses the card.
  HRESULT PutRecord(syncclient::SyncAddressRecord* record, const ColumnValues& values,
                    int32_t local_id) override;
  HRESULT DeleteRecord(int32_t server_id) override;
  HRESULT DeleteAllRecords() override;
  HRESULT ClearRelations() override;

 private:
  // Empties everything the store holds for a run and drops the list.
  void Release();

  AddressItemMap items_;
  bool items_filled_ = false;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_ADDRESS_QUORVANE_ADDRESS_H_
