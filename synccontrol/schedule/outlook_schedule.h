// The calendar sync's access to the desktop PIM's default calendar: it
// creates, finds and deletes appointments, keeps each appointment's local
// id and event kind in its user properties "VelkarRecordID" and
// "VelkarEventType", sorts the calendar's changes since the last sync into
// added, updated and deleted, and remembers the recurring appointments the
// server cannot express.
//
// Every operation that calls the PIM catches its own failures, reports them
// to CActivexErrorHandler and answers E_FAIL (or no appointment); what it
// changed before the failure stays. `IsSupported` alone passes a failure
// on. The unsupported entry ids, the two relation copies and the timestamp
// live as long as the store; `Clear` empties only the change sets.
#ifndef SYNCCONTROL_SCHEDULE_OUTLOOK_SCHEDULE_H_
#define SYNCCONTROL_SCHEDULE_OUTLOOK_SCHEDULE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/pim/application.h"
#include "platform/pim/appointment_item.h"
#include "synccontrol/base/com_types.h"

namespace synccontrol {

using Appointment = std::shared_ptr<platform::pim::AppointmentItem>;
using AppointmentMap = std::map<int32_t, Appointment>;
using IdMap = std::map<int32_t, int32_t>;
using UserPropertyMap = std::map<std::string, std::string>;

inline constexpr char kRecordIdProperty[] = "VelkarRecordID";
inline constexpr char kEventTypeProperty[] = "VelkarEventType";

// The desktop PIM's item type of an appointment and its calendar folder.
inline constexpr int kAppointmentItem = 1;
inline constexpr int kCalendarFolderType = 9;

class COutlookScheduleIf {
 public:
  virtual ~COutlookScheduleIf() = default;
  virtual HRESULT Open() = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT CreateAppointment(Appointment* appointment, int32_t* local_id) = 0;
  virtual HRESULT CreateAppointmentOfKind(Appointment* appointment, int32_t* local_id, int kind) = 0;
  virtual HRESULT FindAppointment(Appointment* appointment, int32_t local_id) = 0;
  virtual HRESULT DeleteAllAppointments() = 0;
  virtual HRESULT GetCalendarItems(std::optional<platform::pim::Items>* items) = 0;
  virtual HRESULT AssignRecordId(const Appointment& appointment, int32_t* local_id) = 0;
  virtual HRESULT AssignRecordIdAndKind(const Appointment& appointment, int32_t* local_id, int kind) = 0;
  virtual HRESULT GetRecordId(const Appointment& appointment, int32_t* local_id) = 0;
  virtual HRESULT SetRecordId(const Appointment& appointment, int32_t local_id) = 0;
  virtual HRESULT SetEventKind(const Appointment& appointment, int kind) = 0;
  virtual HRESULT SetUserProperties(const Appointment& appointment, UserPropertyMap* properties) = 0;
  virtual HRESULT GetUserProperties(const Appointment& appointment, UserPropertyMap* properties) = 0;
  virtual IdMap& GetServerToLocalMap() = 0;
  virtual IdMap& GetLocalToServerMap() = 0;
  virtual void SetLocalToServerMap(const IdMap& map) = 0;
  virtual void SetServerToLocalMap(const IdMap& map) = 0;
  virtual int32_t GetTimestamp() const = 0;
  virtual void SetTimestamp(int32_t timestamp) = 0;
  virtual HRESULT ClassifyChanges() = 0;
  virtual AppointmentMap& GetUpdatedAppointments() = 0;
  virtual AppointmentMap& GetAddedAppointments() = 0;
  virtual std::vector<int32_t>& GetDeletedIds() = 0;
  virtual bool IsSupported(const Appointment& appointment) = 0;
  virtual HRESULT ScanAppointments() = 0;
};

class COutlookScheduleImp : public COutlookScheduleIf {
 public:
  COutlookScheduleImp() = default;
  ~COutlookScheduleImp() override = default;
  COutlookScheduleImp(const COutlookScheduleImp&) = delete;
  COutlookScheduleImp& operator=(const COutlookScheduleImp&) = delete;

  // Through CConnection's connect and disconnect.
  HRESULT Open() override;
  HRESULT Close() override;
  // Empties the added and updated appointments and the deleted ids.
  HRESULT Clear() override;
  // A new saved appointment with a new local id (and kind); none, and the
  // local id as the caller gave it, when the PIM makes no appointment.
  HRESULT CreateAppointment(Appointment* appointment, int32_t* local_id) override;
  HRESULT CreateAppointmentOfKind(Appointment* appointment, int32_t* local_id, int kind) override;
  // The first appointment from the calendar's end with the local id; none
  // when no appointment has it.
  HRESULT FindAppointment(Appointment* appointment, int32_t local_id) override;
  // Logs (deleted, desktop side) and deletes every supported appointment.
  HRESULT DeleteAllAppointments() override;
  HRESULT GetCalendarItems(std::optional<platform::pim::Items>* items) override;
  // A new local id from "FenwarpScheduleId", written and saved. When no id
  // can be drawn nothing is written and the result is E_FAIL: an appointment
  // must not carry an id that no relation can ever hold.
  HRESULT AssignRecordId(const Appointment& appointment, int32_t* local_id) override;
  HRESULT AssignRecordIdAndKind(const Appointment& appointment, int32_t* local_id, int kind) override;
  // 0 and E_FAIL (reported) when the appointment has no local id.
  HRESULT GetRecordId(const Appointment& appointment, int32_t* local_id) override;
  HRESULT SetRecordId(const Appointment& appointment, int32_t local_id) override;
  HRESULT SetEventKind(const Appointment& appointment, int kind) override;
  // Existing names get the map's text (their type stays), the rest become
  // new text properties; the map is emptied. The caller saves.
  HRESULT SetUserProperties(const Appointment& appointment, UserPropertyMap* properties) override;
  // Every text and number property as name and text.
  HRESULT GetUserProperties(const Appointment& appointment, UserPropertyMap* properties) override;
  IdMap& GetServerToLocalMap() override { return server_to_local_; }
  IdMap& GetLocalToServerMap() override { return local_to_server_; }
  // Pairs of the argument are entered or replace; other keys stay.
  void SetLocalToServerMap(const IdMap& map) override;
  void SetServerToLocalMap(const IdMap& map) override;
  int32_t GetTimestamp() const override { return timestamp_; }
  void SetTimestamp(int32_t timestamp) override { timestamp_ = timestamp; }
  HRESULT ClassifyChanges() override;
  AppointmentMap& GetUpdatedAppointments() override { return updated_; }
  AppointmentMap& GetAddedAppointments() override { return added_; }
  std::vector<int32_t>& GetDeletedIds() override { return deleted_ids_; }
  // False for an appointment a scan found unsupported.
  bool IsSupported(const Appointment& appointment) override;
  // Clears the local id of re-kinded appointments and collects (and logs as
  // exceptions) the recurring ones the server cannot express.
  HRESULT ScanAppointments() override;

  const std::set<std::string>& unsupported_entry_ids() const { return unsupported_; }

  // True when the server cannot express the recurring appointment's
  // pattern, or when reading it fails.
  bool IsUnsupportedRecurrence(const Appointment& appointment);
  // Sets the local id to 0 when the stored event kind is not the current.
  void CheckEventKindChange(const Appointment& appointment);

 private:
  platform::pim::UserProperties GetUserPropertyCollection(const Appointment& appointment);
  std::shared_ptr<platform::pim::UserProperty> AddUserProperty(const Appointment& appointment,
                                                               const std::string& name);
  std::shared_ptr<platform::pim::UserProperty> FindUserProperty(const Appointment& appointment,
                                                                const std::string& name);
  // Writes a number property and saves the appointment.
  void WriteNumberProperty(const Appointment& appointment, const char* name, int32_t value);

  AppointmentMap added_;
  AppointmentMap updated_;
  std::set<std::string> unsupported_;
  std::vector<int32_t> deleted_ids_;
  IdMap server_to_local_;
  IdMap local_to_server_;
  // Seconds since 1970 of the last sync; unset (0) until SetTimestamp.
  int32_t timestamp_ = 0;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_SCHEDULE_OUTLOOK_SCHEDULE_H_
