// The address sync: moves address records between the desktop PIM's
// contacts (COutlookAddressImp) and the user's address book on the server
// (CQuorvaneAddressImp) one way or both ways, the server winning conflicts,
// and writes every change to the address log report.
//
// The coordinator connects the PIM when it is made and disconnects it when
// it is destroyed; between runs it keeps nothing of its own. A run deletes
// or uploads nothing unless the server store loaded whole and the contacts
// folder opened, and answers E_FAIL when the upload fails; contacts that got
// an id in a run whose upload failed get their earlier id back.
#ifndef SYNCCONTROL_ADDRESS_ADDRESS_SYNC_COORDINATOR_H_
#define SYNCCONTROL_ADDRESS_ADDRESS_SYNC_COORDINATOR_H_

#include <cstdint>
#include <memory>

#include "synccontrol/address/outlook_address.h"
#include "synccontrol/address/quorvane_address.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/base/sync_coordinator_base.h"
#include "synccontrol/base/sync_coordinator_if.h"

namespace synccontrol {

class CAddressSyncCoordinatorImp
    : public TSyncCoordinator<CAddressSyncCoordinatorIf, COutlookAddressImp, CQuorvaneAddressImp> {
 public:
  CAddressSyncCoordinatorImp() : TSyncCoordinator(nullptr, nullptr) {}

  // The desktop is replaced by the server's cards.
  HRESULT SyncServerToOutlook() override;
  // The server's cards are replaced by the desktop's contacts.
  HRESULT SyncOutlookToServer() override;
  // The changes since the last sync travel both ways.
  HRESULT SyncBothWays() override;

  void ResolveConflicts() override;
  void ApplyServerAdded() override;
  void ApplyServerUpdated() override;
  void ApplyServerDeleted() override;
  void ApplyOutlookAdded() override;
  void ApplyOutlookUpdated() override;
  void ApplyOutlookDeleted() override;

 private:
  void EndRun() override;
  bool OutlookReady() override;
  void RevokeAssignedIds() override;

  void PerformAddressSync();
  void CopyServerToOutlook();
  void CopyOutlookToServer();

  // Categories from the group, the values into their fields, save; the
  // categories and values only when the server has settings.
  void WriteRecordToContact(const ContactRef& contact, const syncclient::SyncAddressRecord& record);
  // The contact's names, mapped fields and first category as a card of the
  // server id (0 a new one), under the contact's local id.
  void PutContactToServer(const ContactRef& contact, int32_t server_id);
  // The columns a contact gives: the names (a blank when empty) and every
  // non-empty field the settings map.
  void ContactColumns(const ContactRef& contact, const syncclient::SyncSettingRecord& settings,
                      ColumnValues* columns);

  CLogReportAddressNode MakeContactLogNode(const ContactRef& contact, int32_t server_id, int32_t side);
  void LogAddedInOutlook(const ContactRef& contact, int32_t server_id);
  void LogUpdatedInOutlook(const ContactRef& contact, int32_t server_id);
  void LogDeletedInOutlook(const ContactRef& contact, int32_t server_id);
  void LogAddedOnServer(const ContactRef& contact);
  void LogUpdatedOnServer(const ContactRef& contact, int32_t server_id);
  void LogDeletedOnServer(const syncclient::SyncAddressRecord& record, int32_t local_id);
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_ADDRESS_ADDRESS_SYNC_COORDINATOR_H_
