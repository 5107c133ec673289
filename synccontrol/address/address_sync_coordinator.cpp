/*
 * Moves contacts between the desktop store and the server store and logs what it changes. The
 * one-way syncs empty the target and copy everything over; the two-way sync goes through
 * MergeBothWays, and ResolveConflicts and the Apply methods work on the change lists the two
 * stores hold. A card and a contact belong together through a relation of server id and local id,
 * kept in the server store. Field values cross by the settings' address_item_ids array, whose
 * index is the contact's field number and whose entry is the server's column id.
 */
#include "synccontrol/address/address_sync_coordinator.h"

#include <algorithm>
#include <string>

#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/sync_changes.h"

namespace synccontrol {
namespace {

using syncclient::SyncAddressRecord;

// Field numbers offered to the settings' 100 column ids; those past the
// contact's 38 fields give no value.
constexpr int kSettingsFieldCount = 100;

// A card without the column gives an empty string, so a log line can be built from a card that has
// no mail or name.
std::string ColumnText(const SyncAddressRecord& record, int32_t column) {
  const syncclient::SyncAddressValue* value = record.FindValue(column);
  return value == nullptr ? std::string() : std::string(value->text.c_str());
}

}  // namespace

void CAddressSyncCoordinatorImp::EndRun() { GetOutlookStore()->Clear(); }

bool CAddressSyncCoordinatorImp::OutlookReady() { return GetOutlookStore()->GetContactItems() != nullptr; }

void CAddressSyncCoordinatorImp::RevokeAssignedIds() { GetOutlookStore()->RevokeAssignedIds(); }

HRESULT CAddressSyncCoordinatorImp::SyncServerToOutlook() {
  return Run([this] { PerformAddressSync(); });
}

HRESULT CAddressSyncCoordinatorImp::SyncOutlookToServer() {
  return Run([this] {
    // The old cards are deleted before the contacts are put, each as its own step.
    RunStep([&] { GetServerStore()->DeleteAllRecords(); });
    RunStep([&] { CopyOutlookToServer(); });
  });
}

HRESULT CAddressSyncCoordinatorImp::SyncBothWays() {
  return Run([this] { MergeBothWays(); });
}

void CAddressSyncCoordinatorImp::PerformAddressSync() {
  RunStep([&] { GetOutlookStore()->DeleteAllContacts(); });
  // Must come before the copy, which records a new relation for each card; clearing afterwards
  // would drop those. The earlier relations name contacts the step above has deleted.
  RunStep([&] { GetServerStore()->ClearRelations(); });
  RunStep([&] { CopyServerToOutlook(); });
}

void CAddressSyncCoordinatorImp::CopyServerToOutlook() {
  CQuorvaneAddressImp* server = GetServerStore();
  COutlookAddressImp* outlook = GetOutlookStore();
  server->GetAddressItems();
  ServerRecordMap* records = server->GetRecords();
  // Without settings no column can be matched to a field, so this stops before any contact is
  // created.
  if (records == nullptr || server->GetSettings() == nullptr) return;
  for (const auto& [server_id, record] : *records) {
    int32_t local_id = 0;
    ContactRef contact = outlook->CreateContact(&local_id);
    // A card whose contact cannot be made is passed over, with no relation and no log line.
    if (!contact) continue;
    server->SetRelation(server_id, local_id);
    WriteRecordToContact(contact, *record);
    LogAddedInOutlook(contact, server_id);
  }
}

// Turns field numbers into column ids: if address_item_ids[14] is -10, the text of field 14 goes
// under column -10. The names are set first, apart from the mapping, so a non-empty field mapped
// to a name column replaces the name. When two fields share a column, the later non-empty one
// wins.
void CAddressSyncCoordinatorImp::ContactColumns(const ContactRef& contact,
                                                const syncclient::SyncSettingRecord& settings,
                                                ColumnValues* columns) {
  COutlookAddressImp* outlook = GetOutlookStore();
  std::string first, last;
  outlook->GetField(contact, &first, kFirstNameField);
  outlook->GetField(contact, &last, kLastNameField);
  (*columns)[kFirstNameColumn] = first.empty() ? " " : first;
  (*columns)[kLastNameColumn] = last.empty() ? " " : last;
  for (int field = 0; field < kSettingsFieldCount; ++field) {
    const int32_t column = settings.address_item_ids[field];
    // A zero entry means the field is mapped to no column.
    if (column == 0) continue;
    std::string value;
    // An empty or refused field leaves its column out altogether instead of sending it as empty.
    if (!Succeeded(outlook->GetField(contact, &value, field)) || value.empty()) continue;
    (*columns)[column] = value;
  }
}

void CAddressSyncCoordinatorImp::CopyOutlookToServer() {
  CQuorvaneAddressImp* server = GetServerStore();
  COutlookAddressImp* outlook = GetOutlookStore();
  std::shared_ptr<platform::pim::Items> items = outlook->GetContactItems();
  if (!items) return;
  // Items are counted from 1 and walked from the last one down, so the new local ids and the order
  // of the upload run opposite to the folder's order.
  for (int index = items->Count(); index >= 1; --index) {
    RunStep([&] {
      ContactRef contact = std::dynamic_pointer_cast<platform::pim::ContactItem>(items->Item(index));
      if (!contact) return;  // a distribution list or another kind of item
      const syncclient::SyncSettingRecord* settings = server->GetSettings();
      if (settings == nullptr) return;
      SyncAddressRecord record;
      // Id 0 makes each contact a new card, since the step before has deleted the cards the server
      // had.
      record.id = 0;
      record.group.Set(outlook->GetFirstCategory(contact).c_str());
      ColumnValues columns;
      ContactColumns(contact, *settings, &columns);
      int32_t local_id = 0;
      // The new id has to exist before PutRecord, which takes it as the local half of the card's
      // relation. A contact that gets none is neither put nor logged.
      if (!Succeeded(outlook->AssignLocalId(contact, &local_id))) return;
      server->PutRecord(&record, columns, local_id);
      LogAddedOnServer(contact);
    });
  }
}

// ResolveChangeConflicts decides which changes collide; this method hands it the change lists of
// both stores and the two actions it may need, dropping a relation and deleting a contact. A
// contact deleted this way gets no log line here.
void CAddressSyncCoordinatorImp::ResolveConflicts() {
  CQuorvaneAddressImp* server = GetServerStore();
  COutlookAddressImp* outlook = GetOutlookStore();
  ResolveChangeConflicts(
      server->GetServerToLocalMap(), server->GetUpdatedRecords(), server->GetAddedRecords(),
      server->GetDeletedIds(), outlook->GetUpdatedContacts(), outlook->GetDeletedIds(),
      [&](int32_t server_id) { server->RemoveRelation(server_id); },
      [&](const ContactRef& contact, int32_t) { RunStep([&] { contact->Delete(); }); });
}

// Runs the mapping of ContactColumns backwards: a value of column -10 is looked up in
// address_item_ids, found at index 14 and written to field 14. Only columns the card holds are
// written, so other fields of an existing contact keep their text.
void CAddressSyncCoordinatorImp::WriteRecordToContact(const ContactRef& contact, const SyncAddressRecord& record) {
  COutlookAddressImp* outlook = GetOutlookStore();
  const syncclient::SyncSettingRecord* settings = GetServerStore()->GetSettings();
  if (settings == nullptr) return;
  outlook->SetField(contact, record.group.c_str(), kCategoriesField);
  for (const syncclient::SyncAddressValue& value : record.values) {
    // A column no field takes is refused by the store and dropped.
    const int field = FindSyncItemIndex(value.item.id, std::span<const int32_t>(settings->address_item_ids));
    if (COutlookAddressImp::FieldPropertyName(field) == nullptr) continue;
    outlook->SetField(contact, value.text.c_str(), field);
  }
  // Saved once, after the group and all values are set.
  contact->Save();
}

// Does for the added cards what CopyServerToOutlook does for all of them, but with a step for each
// card. A return inside the lambda ends that card only, and the loop goes on.
void CAddressSyncCoordinatorImp::ApplyServerAdded() {
  CQuorvaneAddressImp* server = GetServerStore();
  COutlookAddressImp* outlook = GetOutlookStore();
  for (const auto& [server_id, record] : server->GetAddedRecords()) {
    RunStep([&] {
      int32_t local_id = 0;
      ContactRef contact = outlook->CreateContact(&local_id);
      if (!contact) return;
      server->SetRelation(server_id, local_id);
      WriteRecordToContact(contact, *record);
      LogAddedInOutlook(contact, server_id);
    });
  }
}

// Finds the contact by way of the relation. A card without a relation, or whose contact is gone,
// is skipped without a log line and creates nothing.
void CAddressSyncCoordinatorImp::ApplyServerUpdated() {
  CQuorvaneAddressImp* server = GetServerStore();
  COutlookAddressImp* outlook = GetOutlookStore();
  const RelationMap& server_to_local = server->GetServerToLocalMap();
  for (const auto& [server_id, record] : server->GetUpdatedRecords()) {
    RunStep([&] {
      const auto relation = server_to_local.find(server_id);
      if (relation == server_to_local.end()) return;
      ContactRef contact = outlook->FindContact(relation->second);
      if (!contact) return;
      WriteRecordToContact(contact, *record);
      LogUpdatedInOutlook(contact, server_id);
    });
  }
}

void CAddressSyncCoordinatorImp::ApplyServerDeleted() {
  CQuorvaneAddressImp* server = GetServerStore();
  COutlookAddressImp* outlook = GetOutlookStore();
  const RelationMap& server_to_local = server->GetServerToLocalMap();
  for (int32_t server_id : server->GetDeletedIds()) {
    RunStep([&] {
      const auto relation = server_to_local.find(server_id);
      if (relation == server_to_local.end()) return;
      if (ContactRef contact = outlook->FindContact(relation->second)) {
        // Logged before the deletion, because the log line reads the names and mail from the
        // contact.
        LogDeletedInOutlook(contact, server_id);
        contact->Delete();
      }
      // Dropped even when the contact was already gone, so no relation is left for a deleted card.
      server->RemoveRelation(server_id);
    });
  }
}

// Server id 0 asks for a new card. Unlike CopyOutlookToServer, this assigns no local id but relies
// on the one the contact already carries.
void CAddressSyncCoordinatorImp::ApplyOutlookAdded() {
  for (const auto& [local_id, contact] : GetOutlookStore()->GetAddedContacts()) {
    RunStep([&] {
      PutContactToServer(contact, 0);
      LogAddedOnServer(contact);
    });
  }
}

// The relation supplies the server id, so the existing card is replaced and no second one is made;
// a contact without a relation is skipped.
void CAddressSyncCoordinatorImp::ApplyOutlookUpdated() {
  const RelationMap& local_to_server = GetServerStore()->GetLocalToServerMap();
  for (const auto& [local_id, contact] : GetOutlookStore()->GetUpdatedContacts()) {
    RunStep([&] {
      const auto relation = local_to_server.find(local_id);
      if (relation == local_to_server.end()) return;
      PutContactToServer(contact, relation->second);
      LogUpdatedOnServer(contact, relation->second);
    });
  }
}

void CAddressSyncCoordinatorImp::ApplyOutlookDeleted() {
  CQuorvaneAddressImp* server = GetServerStore();
  const RelationMap& local_to_server = server->GetLocalToServerMap();
  for (int32_t local_id : GetOutlookStore()->GetDeletedIds()) {
    RunStep([&] {
      const auto relation = local_to_server.find(local_id);
      if (relation == local_to_server.end()) return;
      // Copied out of the map entry, so the calls below do not depend on that entry staying in
      // place.
      const int32_t server_id = relation->second;
      // When the card is missing on the server too, nothing is logged or deleted and only the
      // relation goes. The log line comes first because it reads the card.
      if (SyncAddressRecord* record = server->FindRecord(server_id)) {
        LogDeletedOnServer(*record, local_id);
        server->DeleteRecord(server_id);
      }
      server->RemoveRelation(server_id);
    });
  }
}

// Shared by the added and updated contacts, which differ only in server_id. The local id is read,
// not assigned, and without settings nothing is put.
void CAddressSyncCoordinatorImp::PutContactToServer(const ContactRef& contact, int32_t server_id) {
  CQuorvaneAddressImp* server = GetServerStore();
  COutlookAddressImp* outlook = GetOutlookStore();
  const syncclient::SyncSettingRecord* settings = server->GetSettings();
  if (settings == nullptr) return;
  SyncAddressRecord record;
  record.id = server_id;
  record.group.Set(outlook->GetFirstCategory(contact).c_str());
  ColumnValues columns;
  ContactColumns(contact, *settings, &columns);
  int32_t local_id = 0;
  outlook->GetLocalId(contact, &local_id);
  server->PutRecord(&record, columns, local_id);
}

// Reads the contact as it is at the moment of the call, so callers log after writing a contact but
// before deleting one. A field that cannot be read stays empty in the line.
CLogReportAddressNode CAddressSyncCoordinatorImp::MakeContactLogNode(const ContactRef& contact, int32_t server_id,
                                                                     int32_t side) {
  COutlookAddressImp* outlook = GetOutlookStore();
  std::string first, last, mail;
  int32_t local_id = 0;
  outlook->GetField(contact, &first, kFirstNameField);
  outlook->GetField(contact, &last, kLastNameField);
  outlook->GetField(contact, &mail, kFirstMailField);
  outlook->GetLocalId(contact, &local_id);
  return CLogReportAddressNode(server_id, local_id, first, last, mail, side);
}

void CAddressSyncCoordinatorImp::LogAddedInOutlook(const ContactRef& contact, int32_t server_id) {
  CLogReport::GetAddressReport().AddAdded(MakeContactLogNode(contact, server_id, kOutlookSide));
}

void CAddressSyncCoordinatorImp::LogUpdatedInOutlook(const ContactRef& contact, int32_t server_id) {
  CLogReport::GetAddressReport().AddUpdated(MakeContactLogNode(contact, server_id, kOutlookSide));
}

void CAddressSyncCoordinatorImp::LogDeletedInOutlook(const ContactRef& contact, int32_t server_id) {
  CLogReport::GetAddressReport().AddDeleted(MakeContactLogNode(contact, server_id, kOutlookSide));
}

// Server id 0 is logged because a new card has no id of its own until the server has answered the
// upload.
void CAddressSyncCoordinatorImp::LogAddedOnServer(const ContactRef& contact) {
  CLogReport::GetAddressReport().AddAdded(MakeContactLogNode(contact, 0, kServerSide));
}

void CAddressSyncCoordinatorImp::LogUpdatedOnServer(const ContactRef& contact, int32_t server_id) {
  CLogReport::GetAddressReport().AddUpdated(MakeContactLogNode(contact, server_id, kServerSide));
}

// Built from the card, since the contact it belonged to no longer exists; the names and mail come
// from their columns.
void CAddressSyncCoordinatorImp::LogDeletedOnServer(const SyncAddressRecord& record, int32_t local_id) {
  CLogReport::GetAddressReport().AddDeleted(CLogReportAddressNode(record.id, local_id,
                                                                  ColumnText(record, kFirstNameColumn),
                                                                  ColumnText(record, kLastNameColumn),
                                                                  ColumnText(record, kMailColumn), kServerSide));
}

}  // namespace synccontrol
