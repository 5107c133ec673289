/*
 * Marks, finds and sorts the appointments of the desktop calendar for a sync. Walks over the
 * calendar start from GetCalendarItems, which refuses it when a file holds several events. The
 * local id in an appointment's user properties ties it to a server record through the relation
 * copies, and an id of 0 means none. ClassifyChanges needs the relations and the timestamp set and
 * ScanAppointments run before it, because it relies on the ids the scan cleared and the series it
 * found unsupported.
 */
#include "synccontrol/schedule/outlook_schedule.h"

#include <cmath>
#include <cstdlib>

#include "platform/pim/pim_time.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/base/window_registry_mgr.h"
#include "synccontrol/schedule/schedule_sync_coordinator.h"

namespace synccontrol {
namespace {

namespace pim = platform::pim;

void CheckAppointment(const Appointment& appointment) {
  if (!appointment) throw ComError(E_POINTER, "No appointment");
}

// Visits the calendar's appointments from the last item to the first,
// taking the count once. An item of another kind is skipped; any other
// failure ends the walk (the caller's catch reports it).
template <typename Visit>
void VisitCalendar(const pim::Items& items, Visit visit) {
  // Going down from the count lets a visitor delete the item it is given, as DeleteAllAppointments
  // and ClassifyChanges do: with three items the order is 3, 2, 1, and a deletion can only shift
  // positions already visited.
  const int count = items.Count();
  for (int index = count; index >= 1; --index) {
    Appointment appointment = std::dynamic_pointer_cast<pim::AppointmentItem>(items.Item(index));
    if (!appointment) continue;
    visit(appointment);
  }
}

// Whether the mask holds exactly one weekday.
bool IsSingleDay(int mask) {
  // One bit per weekday, from 1 for Sunday to 64 for Saturday; 0 and sums such as 10 (Monday and
  // Wednesday) are not a single day.
  switch (mask) {
    case 1: case 2: case 4: case 8: case 16: case 32: case 64:
      return true;
    default:
      return false;
  }
}

}  // namespace

HRESULT COutlookScheduleImp::Open() { return CConnection::GetInstance().ConnectOutlook(); }

HRESULT COutlookScheduleImp::Close() { return CConnection::GetInstance().DisconnectOutlook(); }

// Needed before another ClassifyChanges, which adds to these sets without emptying them; a deleted
// id would otherwise be listed twice.
HRESULT COutlookScheduleImp::Clear() {
  added_.clear();
  updated_.clear();
  deleted_ids_.clear();
  return S_OK;
}

// The whole calendar is checked before it is handed out, so no caller starts deleting in a
// calendar that is then refused. The items are set on success only, which is why callers test the
// result before dereferencing them.
HRESULT COutlookScheduleImp::GetCalendarItems(std::optional<pim::Items>* items) {
  return AnswerOrReport([&]() -> HRESULT {
    std::shared_ptr<pim::Application> application = CConnection::GetInstance().GetApplication();
    if (!application) throw ComError(E_FAIL, "The desktop PIM is not connected");
    std::shared_ptr<pim::Namespace> mapi = application->GetNamespace("MAPI");
    mapi->Logon();
    pim::Items calendar = mapi->GetDefaultFolder(kCalendarFolderType)->Items();
    // A file that holds other events beside its appointment would go up as
    // that one alone, and the others would never reach the server: the run
    // refuses the calendar instead, naming the file.
    VisitCalendar(calendar, [](const Appointment& appointment) {
      const int others = appointment->OtherEventCount();
      if (others == 0) return;
      throw ComError(E_FAIL, "The calendar file " + appointment->FileName() + " holds " + std::to_string(others + 1) +
                                 " events; each event needs a file of its own, so the calendar was not synced");
    });
    items->emplace(std::move(calendar));
    return S_OK;
  });
}

// When no id can be drawn, the appointment is still saved and handed back, with local id -1 and
// E_FAIL, so a failed result does not mean that nothing was created.
HRESULT COutlookScheduleImp::CreateAppointment(Appointment* appointment, int32_t* local_id) {
  appointment->reset();
  return AnswerOrReport([&]() -> HRESULT {
    std::shared_ptr<pim::Application> application = CConnection::GetInstance().GetApplication();
    if (!application) throw ComError(E_FAIL, "The desktop PIM is not connected");
    Appointment created =
        std::dynamic_pointer_cast<pim::AppointmentItem>(application->CreateItem(kAppointmentItem));
    if (!created) throw ComError(E_FAIL, "The desktop PIM made no appointment");
    const HRESULT result = AssignRecordId(created, local_id);
    created->Save();
    *appointment = created;
    return result;
  });
}

HRESULT COutlookScheduleImp::CreateAppointmentOfKind(Appointment* appointment, int32_t* local_id, int kind) {
  appointment->reset();
  return AnswerOrReport([&]() -> HRESULT {
    std::shared_ptr<pim::Application> application = CConnection::GetInstance().GetApplication();
    if (!application) throw ComError(E_FAIL, "The desktop PIM is not connected");
    Appointment created =
        std::dynamic_pointer_cast<pim::AppointmentItem>(application->CreateItem(kAppointmentItem));
    if (!created) throw ComError(E_FAIL, "The desktop PIM made no appointment");
    const HRESULT result = AssignRecordIdAndKind(created, local_id, kind);
    // Covers the case where no id was drawn: AssignRecordIdAndKind then returns before its own
    // save.
    created->Save();
    *appointment = created;
    return result;
  });
}

// Not finding the id still answers S_OK, so the caller has to test the pointer. Each visited
// appointment without an id adds a note to the error handler on the way.
HRESULT COutlookScheduleImp::FindAppointment(Appointment* appointment, int32_t local_id) {
  appointment->reset();
  std::optional<pim::Items> items;
  if (!Succeeded(GetCalendarItems(&items))) return E_FAIL;
  return AnswerOrReport([&]() -> HRESULT {
    const int count = items->Count();
    for (int index = count; index >= 1; --index) {
      Appointment candidate = std::dynamic_pointer_cast<pim::AppointmentItem>(items->Item(index));
      if (!candidate) continue;
      int32_t id = 0;
      GetRecordId(candidate, &id);
      if (id == local_id) {
        *appointment = candidate;
        return S_OK;
      }
    }
    return S_OK;
  });
}

HRESULT COutlookScheduleImp::DeleteAllAppointments() {
  std::optional<pim::Items> items;
  if (!Succeeded(GetCalendarItems(&items))) return E_FAIL;
  return AnswerOrReport([&]() -> HRESULT {
    VisitCalendar(*items, [&](const Appointment& appointment) {
      if (!IsSupported(appointment)) return;
      int32_t local_id = 0;
      GetRecordId(appointment, &local_id);
      // The log node is made from the appointment, so it comes before the deletion. Without a node
      // only the log line is missing; the appointment is deleted all the same.
      if (std::unique_ptr<CLogReportScheduleNode> node = CScheduleSyncCoordinatorImp::MakeOutlookScheduleLogNode(
              local_id, 0, kOutlookSide, appointment)) {
        CLogReport::GetScheduleReport().AddDeleted(*node);
      }
      appointment->Delete();
    });
    return S_OK;
  });
}

pim::UserProperties COutlookScheduleImp::GetUserPropertyCollection(const Appointment& appointment) {
  CheckAppointment(appointment);
  return appointment->GetUserProperties();
}

std::shared_ptr<pim::UserProperty> COutlookScheduleImp::AddUserProperty(const Appointment& appointment,
                                                                      const std::string& name) {
  return GetUserPropertyCollection(appointment).Add(name, pim::kNumberProperty, true);
}

std::shared_ptr<pim::UserProperty> COutlookScheduleImp::FindUserProperty(const Appointment& appointment,
                                                                       const std::string& name) {
  pim::UserProperties properties = GetUserPropertyCollection(appointment);
  const int count = properties.Count();
  for (int index = 1; index <= count; ++index) {
    std::shared_ptr<pim::UserProperty> property = properties.Item(index);
    if (property->Name() == name) return property;
  }
  return nullptr;
}

// Each call saves, so two properties written this way cost two saves; AssignRecordIdAndKind
// therefore sets both values itself and saves once. A double holds every int32_t exactly.
void COutlookScheduleImp::WriteNumberProperty(const Appointment& appointment, const char* name, int32_t value) {
  AddUserProperty(appointment, name)->SetValue(static_cast<double>(value));
  appointment->Save();
}

// The caller reads -1 when the appointment is null or no id could be drawn. A drawn id is handed
// out before the write, so it can come together with E_FAIL when the property or the save fails.
HRESULT COutlookScheduleImp::AssignRecordId(const Appointment& appointment, int32_t* local_id) {
  *local_id = -1;
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(appointment);
    int id = -1;
    if (!Succeeded(CWindowRegistryMgr::GetInstance().NextScheduleId(&id))) return E_FAIL;
    *local_id = id;
    WriteNumberProperty(appointment, kRecordIdProperty, id);
    return S_OK;
  });
}

HRESULT COutlookScheduleImp::AssignRecordIdAndKind(const Appointment& appointment, int32_t* local_id, int kind) {
  *local_id = -1;
  return AnswerOrReport([&]() -> HRESULT {
    CheckAppointment(appointment);
    int id = -1;
    if (!Succeeded(CWindowRegistryMgr::GetInstance().NextScheduleId(&id))) return E_FAIL;
    *local_id = id;
    AddUserProperty(appointment, kRecordIdProperty)->SetValue(static_cast<double>(id));
    AddUserProperty(appointment, kEventTypeProperty)->SetValue(static_cast<double>(kind));
    appointment->Save();
    return S_OK;
  });
}

HRESULT COutlookScheduleImp::GetRecordId(const Appointment& appointment, int32_t* local_id) {
  *local_id = 0;
  return AnswerOrReport([&]() -> HRESULT {
    std::shared_ptr<pim::UserProperty> property = FindUserProperty(appointment, kRecordIdProperty);
    if (!property) {
      // Every appointment made on the desktop since the last run: not a
      // failure of the run, which gives it an id next.
      CActivexErrorHandler::GetInstance().Note("FenwarpActivex", "The appointment has no VelkarRecordID");
      return E_FAIL;
    }
    // The fraction is dropped, so 12.9 reads as 12. The negated range test also catches NaN, for
    // which both comparisons are false. A rejected value leaves the id at 0, and ClassifyChanges
    // then takes the appointment for a new one.
    const double value = std::trunc(property->ValueNumber());
    if (!(value >= INT32_MIN && value <= INT32_MAX)) throw ComError(E_FAIL, "The VelkarRecordID is out of range");
    *local_id = static_cast<int32_t>(value);
    return S_OK;
  });
}

HRESULT COutlookScheduleImp::SetRecordId(const Appointment& appointment, int32_t local_id) {
  return AnswerOrReport([&]() -> HRESULT {
    WriteNumberProperty(appointment, kRecordIdProperty, local_id);
    return S_OK;
  });
}

HRESULT COutlookScheduleImp::SetEventKind(const Appointment& appointment, int kind) {
  return AnswerOrReport([&]() -> HRESULT {
    WriteNumberProperty(appointment, kEventTypeProperty, kind);
    return S_OK;
  });
}

// Works in two passes: names the appointment already has are updated and taken out of the map, so
// what is left is new and is added as text. With a stored VelkarRecordID and a map of
// VelkarRecordID "9" and Colour "red", only Colour reaches the second pass.
HRESULT COutlookScheduleImp::SetUserProperties(const Appointment& appointment, UserPropertyMap* properties) {
  return AnswerOrReport([&]() -> HRESULT {
    pim::UserProperties list = GetUserPropertyCollection(appointment);
    const int count = list.Count();
    for (int index = 1; index <= count; ++index) {
      std::shared_ptr<pim::UserProperty> property = list.Item(index);
      auto entry = properties->find(property->Name());
      if (entry == properties->end()) continue;
      property->SetValue(entry->second);
      properties->erase(entry);
    }
    for (const auto& [name, text] : *properties) {
      list.Add(name, pim::kTextProperty, true)->SetValue(text);
    }
    properties->clear();
    return S_OK;
  });
}

HRESULT COutlookScheduleImp::GetUserProperties(const Appointment& appointment, UserPropertyMap* properties) {
  properties->clear();
  return AnswerOrReport([&]() -> HRESULT {
    pim::UserProperties list = GetUserPropertyCollection(appointment);
    const int count = list.Count();
    for (int index = 1; index <= count; ++index) {
      std::shared_ptr<pim::UserProperty> property = list.Item(index);
      if (property->Type() == pim::kTextProperty || property->Type() == pim::kNumberProperty) {
        (*properties)[property->Name()] = property->ValueText();
      }
    }
    return S_OK;
  });
}

// A relation dropped from the caller's map stays in this copy; it has to be removed through
// GetLocalToServerMap.
void COutlookScheduleImp::SetLocalToServerMap(const IdMap& map) {
  for (const auto& [local, server] : map) local_to_server_[local] = server;
}

void COutlookScheduleImp::SetServerToLocalMap(const IdMap& map) {
  for (const auto& [server, local] : map) server_to_local_[server] = local;
}

bool COutlookScheduleImp::IsSupported(const Appointment& appointment) {
  CheckAppointment(appointment);
  // Only ScanAppointments fills the set, so before a scan every appointment counts as supported.
  // The entry id as key makes the answer independent of which object stands for the appointment.
  return unsupported_.count(appointment->EntryID()) == 0;
}

bool COutlookScheduleImp::IsUnsupportedRecurrence(const Appointment& appointment) {
  try {
    CheckAppointment(appointment);
    if (appointment->AllDayEvent()) return true;
    std::shared_ptr<pim::RecurrencePattern> pattern = appointment->GetRecurrencePattern();
    const bool one_interval = pattern->Interval() <= 1;
    switch (pattern->RecurrenceType()) {
      case 0:  // daily
      case 2:  // monthly on a day
        return !one_interval;
      case 1: {  // weekly
        const int mask = pattern->DayOfWeekMask();
        // 62 is 2+4+8+16+32, Monday to Friday, and 127 is all seven days. Monday and Wednesday,
        // 2+8 = 10, matches neither and is unsupported.
        return !(one_interval && (IsSingleDay(mask) || mask == 62 || mask == 127));
      }
      case 3: {  // monthly on the n-th weekday
        const int mask = pattern->DayOfWeekMask();
        // 127 stands here for the n-th day of the month. Monday to Friday, 62, is accepted for
        // weekly series only.
        return !(one_interval && (IsSingleDay(mask) || mask == 127));
      }
      default:  // yearly patterns and rules the PIM keeps as text
        return true;
    }
  } catch (...) {
    ReportCurrentException();
    return true;
  }
}

// A changed kind becomes a deletion and an addition: with the id at 0, ClassifyChanges gives a
// supported appointment a new id and the current kind, while the old id, if it has a relation, is
// no longer seen and lands in the deleted ids.
void COutlookScheduleImp::CheckEventKindChange(const Appointment& appointment) {
  const int current = GetOutlookEventKind(appointment);
  UserPropertyMap properties;
  GetUserProperties(appointment, &properties);
  // Also empty when reading the properties failed; the id is then left alone, as it is when no
  // kind was stored.
  if (properties.empty()) return;
  auto stored = properties.find(kEventTypeProperty);
  if (stored == properties.end()) return;
  const int kind = static_cast<int>(std::strtol(stored->second.c_str(), nullptr, 10));
  if (kind != current) SetRecordId(appointment, 0);
}

HRESULT COutlookScheduleImp::ScanAppointments() {
  std::optional<pim::Items> items;
  if (!Succeeded(GetCalendarItems(&items))) return E_FAIL;
  return AnswerOrReport([&]() -> HRESULT {
    VisitCalendar(*items, [&](const Appointment& appointment) {
      CheckEventKindChange(appointment);
      // IsRecurring has to be asked first: fetching the recurrence pattern of a single appointment
      // turns it into a series.
      if (!appointment->IsRecurring() || !IsUnsupportedRecurrence(appointment)) return;
      unsupported_.insert(appointment->EntryID());
      if (std::unique_ptr<CLogReportScheduleNode> node =
              CScheduleSyncCoordinatorImp::MakeOutlookScheduleLogNode(-1, -1, kOutlookSide, appointment)) {
        CLogReport::GetScheduleReport().AddException(*node);
      }
    });
    return S_OK;
  });
}

HRESULT COutlookScheduleImp::ClassifyChanges() {
  std::optional<pim::Items> items;
  if (!Succeeded(GetCalendarItems(&items))) return E_FAIL;
  HRESULT result = S_OK;
  return AnswerOrReport([&]() -> HRESULT {
    std::set<int32_t> seen;
    // The timestamp is in UTC and the modification times are local, so it is converted before the
    // comparison. While it is 0, a related appointment modified after 1970 counts as updated.
    const pim::LocalTime last_sync = pim::LocalFromUtc(timestamp_);
    VisitCalendar(*items, [&](const Appointment& appointment) {
      // This also skips the seen ids, so an unsupported series that still has a relation ends up
      // in the deleted ids.
      if (!IsSupported(appointment)) return;
      int32_t local_id = 0;
      result = GetRecordId(appointment, &local_id);
      if (local_id == 0) {
        // The new id need not be marked as seen: it has no relation yet, so the loop over the
        // relations does not look for it.
        result = AssignRecordIdAndKind(appointment, &local_id, GetOutlookEventKind(appointment));
        if (Succeeded(result)) added_[local_id] = appointment;
        return;
      }
      // The time comparison is strict: an appointment modified exactly at the last sync is
      // unchanged, one modified a second later is updated.
      if (local_to_server_.count(local_id) == 0) {
        // An id without a relation: its record is gone from the server.
        appointment->Delete();
      } else if (appointment->LastModificationTime() > last_sync) {
        updated_[local_id] = appointment;
      }
      if (local_id > 0) seen.insert(local_id);
    });
    // With relations for 11, 12 and 14 and a calendar holding 11, 12 and 13, only 14 is listed.
    for (const auto& [local, server] : local_to_server_) {
      if (seen.count(local) == 0) deleted_ids_.push_back(local);
    }
    return result;
  });
}

}  // namespace synccontrol
