// The server's side of the address sync: the user's address cards as the
// sync pages give them (over the connection's COfficeSession), the
// relations of the control's label between server ids and the local ids of
// contacts, the sorting of the cards into added, updated and deleted ones
// for a two-way run, and the one upload of a run's changes.
//
// Cards, address items and settings belong to the session's requests: the
// maps hold pointers that stay valid until the card is deleted, the list is
// reset or the store closed. No operation lets a failure out: what is
// raised goes to the error reporter and the operation answers E_FAIL (or
// null). Only the control's calling thread uses a store.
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

class CQuorvaneAddressImp : public CQuorvaneAddressIf {
 public:
  CQuorvaneAddressImp() = default;
  // Releases like Close, but leaves the server session open.
  ~CQuorvaneAddressImp() override;
  CQuorvaneAddressImp(const CQuorvaneAddressImp&) = delete;
  CQuorvaneAddressImp& operator=(const CQuorvaneAddressImp&) = delete;

  HRESULT Open() override;
  HRESULT Close() override;
  // The cookie line, the settings, the address items, the cards, the
  // relations and the timestamp. E_FAIL unless every download was answered
  // without an error line and the settings came: nothing may be deleted on
  // the strength of lists that did not load.
  HRESULT Load() override;
  // Makes the session object exist; answers E_FAIL whatever it finds.
  HRESULT EnsureSession() override;
  ServerRecordMap* GetRecords() override;
  AddressItemMap* GetAddressItems() override;
  // Null while the settings download fails (it is tried again next call).
  syncclient::SyncSettingRecord* GetSettings() override;
  syncclient::SyncAddressRecord* FindRecord(int32_t server_id) override;
  // The caller fills id (0 for a new card), timestamp, type and group; the
  // values are built here in ascending column id, one for each column a
  // loaded address item has. E_FAIL when the list refuses the card.
  HRESULT PutRecord(syncclient::SyncAddressRecord* record, const ColumnValues& values,
                    int32_t local_id) override;
  HRESULT DeleteRecord(int32_t server_id) override;
  // Uploads with the list timestamp -1; E_FAIL when the upload fails.
  HRESULT Commit() override;
  HRESULT DeleteAllRecords() override;
  HRESULT SetRelation(int32_t server_id, int32_t local_id) override;
  HRESULT ClassifyChanges() override;
  ServerRecordMap& GetUpdatedRecords() override { return updated_; }
  ServerRecordMap& GetAddedRecords() override { return added_; }
  std::list<int32_t>& GetDeletedIds() override { return deleted_ids_; }
  RelationMap& GetServerToLocalMap() override { return server_to_local_; }
  RelationMap& GetLocalToServerMap() override { return local_to_server_; }
  HRESULT RemoveRelation(int32_t server_id) override;
  int32_t GetTimestamp() override { return timestamp_; }
  HRESULT ClearRelations() override;

  // Whether the last Load succeeded (until Close).
  bool IsLoaded() const { return loaded_; }

 private:
  syncclient::CSyncAddressList* GetAddressList();
  // Empties everything the store holds for a run and drops the list.
  void Release();

  std::unique_ptr<syncclient::CSyncAddressList> list_;
  int32_t timestamp_ = -1;
  RelationMap server_to_local_;
  RelationMap local_to_server_;
  ServerRecordMap added_;
  ServerRecordMap updated_;
  std::list<int32_t> deleted_ids_;
  AddressItemMap items_;
  ServerRecordMap records_;
  syncclient::SyncSettingRecord* settings_ = nullptr;
  bool items_filled_ = false;
  bool records_filled_ = false;
  bool loaded_ = false;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_ADDRESS_QUORVANE_ADDRESS_H_
