/*
 * Runs a schedule synchronisation in one of three ways: the server replaces Outlook, Outlook
 * replaces the server, or changes on both sides are merged. Appointments and records come from the
 * two stores, pass through the record conversions, and are then written to the other side and
 * logged. The relation maps tie a server id to a local id and decide whether a change finds its
 * counterpart. The ids handed out are kept in assigned_, so that they can be taken back. Scanning
 * comes before detaching changed occurrences, and both come before appointments are uploaded or
 * merged.
 */
#include "synccontrol/schedule/schedule_sync_coordinator.h"

#include <algorithm>
#include <optional>

#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/sync_changes.h"

namespace synccontrol {
namespace {

using syncclient::SyncCalendarRecord;
namespace pim = platform::pim;

}  // namespace

// Runs ----------------------------------------------------------------------

bool CScheduleSyncCoordinatorImp::OutlookReady() {
  // A server-to-desktop run deletes the appointments first, and a two-way
  // classification deletes every appointment whose id has no relation.
  std::optional<pim::Items> items;
  return Succeeded(GetOutlookStore()->GetCalendarItems(&items));
}

HRESULT CScheduleSyncCoordinatorImp::SyncServerToOutlook() {
  return Run([this] {
    RunStep([&] { GetOutlookStore()->ScanAppointments(); });
    RunStep([&] { GetOutlookStore()->DeleteAllAppointments(); });
    // Old relations must go before the copying, because CreateAppointmentFromRecord adds a new one
    // for each appointment. Cleared afterwards, those would be lost as well.
    RunStep([&] { GetServerStore()->ClearRelations(); });
    CopyServerToOutlook();
  });
}

HRESULT CScheduleSyncCoordinatorImp::SyncOutlookToServer() {
  return Run([this] {
    RunStep([&] { GetServerStore()->DeleteAllRecords(); });
    RunStep([&] { GetOutlookStore()->ScanAppointments(); });
    // Has to precede the upload: each changed occurrence becomes an appointment of its own, and
    // its date in the series turns into an exception that the series' record then lists.
    DetachModifiedOccurrences();
    CopyOutlookToServer();
    GetOutlookStore()->Clear();
  });
}

HRESULT CScheduleSyncCoordinatorImp::SyncBothWays() {
  return Run([this] {
    RunStep([&] { GetOutlookStore()->ScanAppointments(); });
    // Done before the merge so that the detached copies and the changed series are both there when
    // changes are compared.
    DetachModifiedOccurrences();
    MergeBothWays();
    GetOutlookStore()->Clear();
  });
}

// Ids given in a run ------------------------------------------------------------

int32_t CScheduleSyncCoordinatorImp::LocalIdOf(const Appointment& appointment) {
  // Stays 0, meaning no id, if the store does not supply one.
  int32_t local_id = 0;
  GetOutlookStore()->GetRecordId(appointment, &local_id);
  return local_id;
}

// Remembers the id the appointment had before this run gave it another; 0 means it had none.
void CScheduleSyncCoordinatorImp::NoteAssigned(const Appointment& appointment, int32_t before) {
  assigned_.emplace_back(appointment, before);
}

void CScheduleSyncCoordinatorImp::RevokeAssignedIds() {
  COutlookScheduleImp* outlook = GetOutlookStore();
  // Last first, so an appointment given two ids in one run ends with its first.
  for (auto it = assigned_.rbegin(); it != assigned_.rend(); ++it) {
    // An appointment deleted later in the run has nothing to give back; the
    // store reports it.
    outlook->SetRecordId(it->first, it->second);
  }
  // Emptied so that a second call does not set old ids over newer ones.
  assigned_.clear();
}

// Steps ---------------------------------------------------------------------

void CScheduleSyncCoordinatorImp::CreateAppointmentFromRecord(int32_t server_id, const SyncCalendarRecord& record) {
  COutlookScheduleImp* outlook = GetOutlookStore();
  Appointment appointment;
  int32_t local_id = -1;
  // Creation can fail in two ways: with no appointment at all, where nothing is left to undo, or
  // with an appointment that has no id, which has to be deleted again.
  const HRESULT created = outlook->CreateAppointmentOfKind(&appointment, &local_id, GetRecordEventKind(record));
  if (!appointment) return;
  if (!Succeeded(created)) {
    // No id could be drawn: an appointment without one would go up as a
    // new event at the next two-way run, beside the record it came from.
    appointment->Delete();
    return;
  }
  // Noted before the filling, so that the id can be revoked even if the record's contents cannot
  // be applied.
  NoteAssigned(appointment, 0);
  GetServerStore()->SetRelation(server_id, local_id);
  FillAppointmentFromRecord(record, appointment);
  // The kind is read from the filled appointment, not from the record, since the next scan
  // compares the stored kind with the appointment's own. The save after it also covers a single
  // event, which the filling leaves unsaved.
  outlook->SetEventKind(appointment, GetOutlookEventKind(appointment));
  appointment->Save();
  LogAddedInOutlook(appointment, server_id);
}

void CScheduleSyncCoordinatorImp::CopyServerToOutlook() {
  RunStep([&] {
    ScheduleRecordMap* records = GetServerStore()->GetRecords();
    // Without a record map there is nothing to copy, and the step ends quietly.
    if (records == nullptr) return;
    for (const auto& [server_id, record] : *records) {
      if (record != nullptr) CreateAppointmentFromRecord(server_id, *record);
    }
  });
}

void CScheduleSyncCoordinatorImp::CopyOutlookToServer() {
  RunStep([&] {
    COutlookScheduleImp* outlook = GetOutlookStore();
    CQuorvaneScheduleImp* server = GetServerStore();
    std::optional<pim::Items> items;
    if (!Succeeded(outlook->GetCalendarItems(&items))) return;
    // The count is read once and the loop runs down to 1, the first index of the PIM's
    // collections.
    for (int index = items->Count(); index >= 1; --index) {
      // The calendar's items need not be appointments; the cast gives null for others and they are
      // skipped.
      Appointment appointment = std::dynamic_pointer_cast<pim::AppointmentItem>(items->Item(index));
      if (!appointment || !outlook->IsSupported(appointment)) continue;
      SyncCalendarRecord record;
      // A record that could not be built would go up as an event without
      // dates; the conversion reported why.
      if (!Succeeded(FillRecordFromAppointment(appointment, &record))) continue;
      // Read before the next call replaces the id, because revoking needs the earlier value.
      const int32_t before = LocalIdOf(appointment);
      int32_t local_id = -1;
      // The appointment's own kind, which the next scan compares with: the
      // record's kind of an all-day event is 1 (it does not repeat), and
      // storing that would re-kind every all-day event at the next run,
      // deleting its record and uploading it anew.
      if (!Succeeded(outlook->AssignRecordIdAndKind(appointment, &local_id, GetOutlookEventKind(appointment)))) {
        continue;
      }
      NoteAssigned(appointment, before);
      server->PutRecord(&record, local_id);
      LogAddedOnServer(appointment);
    }
  });
}

void CScheduleSyncCoordinatorImp::DetachModifiedOccurrences() {
  RunStep([&] {
    std::optional<pim::Items> items;
    if (!Succeeded(GetOutlookStore()->GetCalendarItems(&items))) return;
    // Copies made in this loop are new calendar items. As the count is read only at the start,
    // they do not extend it.
    for (int index = items->Count(); index >= 1; --index) {
      Appointment appointment = std::dynamic_pointer_cast<pim::AppointmentItem>(items->Item(index));
      // Recurrence is checked before the pattern is requested, since that request is meant for
      // series only.
      if (!appointment || !appointment->IsRecurring()) continue;
      pim::Exceptions exceptions = appointment->GetRecurrencePattern()->GetExceptions();
      const int count = exceptions.Count();
      for (int number = 1; number <= count; ++number) {
        std::shared_ptr<pim::Exception> exception = exceptions.Item(number);
        // An occurrence that was deleted has no changed appointment to copy; its date is already
        // an exception.
        if (exception->Deleted()) continue;
        Appointment occurrence = exception->AppointmentItem();
        // Deleting the occurrence leaves a deleted exception at its date.
        if (Succeeded(CopyOccurrenceToAppointment(occurrence))) occurrence->Delete();
      }
    }
  });
}

void CScheduleSyncCoordinatorImp::ClassifyOutlookChanges() {
  COutlookScheduleImp* outlook = GetOutlookStore();
  outlook->ClassifyChanges();
  // Added appointments receive their ids during classification, not through AssignRecordIdAndKind
  // here, so they are noted afterwards with 0 as the id before.
  for (const auto& [local_id, appointment] : outlook->GetAddedAppointments()) NoteAssigned(appointment, 0);
}

void CScheduleSyncCoordinatorImp::ResolveConflicts() {
  COutlookScheduleImp* outlook = GetOutlookStore();
  CQuorvaneScheduleImp* server = GetServerStore();
  ResolveChangeConflicts(
      server->GetServerToLocalMap(), server->GetUpdatedRecords(), server->GetAddedRecords(),
      server->GetDeletedIds(), outlook->GetUpdatedAppointments(), outlook->GetDeletedIds(),
      [&](int32_t server_id) { server->RemoveRelation(server_id); },
      [&](const Appointment& appointment, int32_t server_id) {
        // Logged before the deletion because the log line is built from the appointment itself.
        LogDeletedInOutlook(appointment, server_id);
        appointment->Delete();
      });
}

void CScheduleSyncCoordinatorImp::ApplyServerAdded() {
  for (const auto& [server_id, record] : GetServerStore()->GetAddedRecords()) {
    if (record != nullptr) CreateAppointmentFromRecord(server_id, *record);
  }
}

void CScheduleSyncCoordinatorImp::ApplyServerUpdated() {
  COutlookScheduleImp* outlook = GetOutlookStore();
  CQuorvaneScheduleImp* server = GetServerStore();
  const ScheduleRelationMap& server_to_local = server->GetServerToLocalMap();
  for (const auto& [server_id, record] : server->GetUpdatedRecords()) {
    if (record == nullptr) continue;
    // The relation is looked up by the id in the record. An update without a relation, or whose
    // appointment cannot be found, is skipped and does not create a new appointment.
    const auto relation = server_to_local.find(record->id);
    if (relation == server_to_local.end()) continue;
    Appointment appointment;
    outlook->FindAppointment(&appointment, relation->second);
    if (!appointment) continue;
    ApplyRecordToAppointment(*record, appointment);
    LogUpdatedInOutlook(appointment, record->id);
  }
}

void CScheduleSyncCoordinatorImp::ApplyServerDeleted() {
  COutlookScheduleImp* outlook = GetOutlookStore();
  CQuorvaneScheduleImp* server = GetServerStore();
  const ScheduleRelationMap& server_to_local = server->GetServerToLocalMap();
  for (int32_t server_id : server->GetDeletedIds()) {
    const auto relation = server_to_local.find(server_id);
    if (relation == server_to_local.end()) continue;
    Appointment appointment;
    outlook->FindAppointment(&appointment, relation->second);
    if (appointment) {
      LogDeletedInOutlook(appointment, server_id);
      appointment->Delete();
    }
    // The relation goes even if the appointment was already missing, or it would keep pointing to
    // nothing. It comes last because the iterator refers to the map that the removal changes.
    server->RemoveRelation(server_id);
  }
}

void CScheduleSyncCoordinatorImp::ApplyOutlookAdded() {
  COutlookScheduleImp* outlook = GetOutlookStore();
  for (const auto& [local_id, appointment] : outlook->GetAddedAppointments()) {
    if (!outlook->IsSupported(appointment)) continue;
    // Server id 0 marks the record as new; ApplyOutlookUpdated passes the related id instead, so
    // that the existing record is replaced.
    PutAppointmentToServer(appointment, 0);
    LogAddedOnServer(appointment);
  }
}

void CScheduleSyncCoordinatorImp::ApplyOutlookUpdated() {
  COutlookScheduleImp* outlook = GetOutlookStore();
  const ScheduleRelationMap& local_to_server = GetServerStore()->GetLocalToServerMap();
  for (const auto& [local_id, appointment] : outlook->GetUpdatedAppointments()) {
    if (!outlook->IsSupported(appointment)) continue;
    const auto relation = local_to_server.find(local_id);
    // A changed appointment without a relation has no record to update and is left out.
    if (relation == local_to_server.end()) continue;
    PutAppointmentToServer(appointment, relation->second);
    LogUpdatedOnServer(appointment, relation->second);
  }
}

void CScheduleSyncCoordinatorImp::ApplyOutlookDeleted() {
  CQuorvaneScheduleImp* server = GetServerStore();
  const ScheduleRelationMap& local_to_server = server->GetLocalToServerMap();
  for (int32_t local_id : GetOutlookStore()->GetDeletedIds()) {
    const auto relation = local_to_server.find(local_id);
    if (relation == local_to_server.end()) continue;
    // Copied out of the map entry, because the id is still needed while the record and the
    // relation are being removed.
    const int32_t server_id = relation->second;
    // The log line needs the record's contents, so it is written before the deletion. If the
    // record is not found the line is omitted, but the deletion and the removal of the relation
    // still follow.
    if (SyncCalendarRecord* record = server->FindRecord(server_id)) LogDeletedOnServer(*record, local_id);
    server->DeleteRecord(server_id);
    server->RemoveRelation(server_id);
  }
}

HRESULT CScheduleSyncCoordinatorImp::PutAppointmentToServer(const Appointment& appointment, int32_t server_id) {
  return AnswerOrReport([&]() -> HRESULT {
    SyncCalendarRecord record;
    // A record that could not be built would go up without its dates; the
    // conversion reported why.
    if (!Succeeded(FillRecordFromAppointment(appointment, &record))) return E_FAIL;
    // Set after the conversion, which resets the id to 0 and would wipe out an earlier value.
    record.id = server_id;
    return GetServerStore()->PutRecord(&record, LocalIdOf(appointment));
  });
}

// Log lines -----------------------------------------------------------------

void CScheduleSyncCoordinatorImp::LogOutlookLine(void (CLogReport::*add)(const CLogReportNode&),
                                                 const Appointment& appointment, int32_t server_id, int32_t side) {
  // The member pointer selects the list of the report that gets the line: added, updated or
  // deleted. When no node can be made, no line is written.
  if (std::unique_ptr<CLogReportScheduleNode> node =
          MakeOutlookScheduleLogNode(LocalIdOf(appointment), server_id, side, appointment)) {
    (CLogReport::GetScheduleReport().*add)(*node);
  }
}

void CScheduleSyncCoordinatorImp::LogAddedInOutlook(const Appointment& appointment, int32_t server_id) {
  // The side names where the change was made, not where it came from: a record from the server
  // that creates an appointment is logged on the Outlook side.
  LogOutlookLine(&CLogReport::AddAdded, appointment, server_id, kOutlookSide);
}

void CScheduleSyncCoordinatorImp::LogUpdatedInOutlook(const Appointment& appointment, int32_t server_id) {
  LogOutlookLine(&CLogReport::AddUpdated, appointment, server_id, kOutlookSide);
}

void CScheduleSyncCoordinatorImp::LogDeletedInOutlook(const Appointment& appointment, int32_t server_id) {
  LogOutlookLine(&CLogReport::AddDeleted, appointment, server_id, kOutlookSide);
}

void CScheduleSyncCoordinatorImp::LogAddedOnServer(const Appointment& appointment) {
  // The line carries 0 as server id, since the callers have no id of the new record at hand.
  LogOutlookLine(&CLogReport::AddAdded, appointment, 0, kServerSide);
}

void CScheduleSyncCoordinatorImp::LogUpdatedOnServer(const Appointment& appointment, int32_t server_id) {
  LogOutlookLine(&CLogReport::AddUpdated, appointment, server_id, kServerSide);
}

// Built from the record rather than from an appointment, because the appointment whose deletion
// caused this is no longer in Outlook.
void CScheduleSyncCoordinatorImp::LogDeletedOnServer(const SyncCalendarRecord& record, int32_t local_id) {
  if (std::unique_ptr<CLogReportScheduleNode> node = MakeServerScheduleLogNode(local_id, kServerSide, record)) {
    CLogReport::GetScheduleReport().AddDeleted(*node);
  }
}

}  // namespace synccontrol
