/*
 * Looks up sync commands by name and carries out those that keep a user's device settings and
 * choose the session time zone. Invoke finds the table entry, demands a POST where the entry says
 * so, and calls the handler. Config checks the sent zone, applies the zone already stored, then
 * lets each group named in the request copy its parameters into its own settings object.
 * SeriesZone is the one command here that carries state between calls: it remembers the request's
 * zone while a series' zone is in force, so a run of calls has to end with one without arguments.
 */
#include "modules/sync/sync_commands.h"

#include <cstdio>
#include <string>

#include "modules/admin/personal_data.h"
#include "modules/sync/sync_relation_view.h"
#include "modules/sync/sync_support.h"
#include "store/objects/locale.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"

namespace {

TCommandFactory<CSyncCommands> commands_factory("Sync");

constexpr int32_t kAddressItemCount = 100;
// The first device type name, the address settings' default.
constexpr const char* kDefaultDeviceType = "Palm";

// Each property of the settings object takes the first request parameter
// of its name, or goes when there is none.
struct Setting {
  const char* property;
  const char* parameter;
};

// Removal depends on the null type, not on emptiness: a parameter that arrives as an empty text is
// stored as such, while an absent one deletes the property.
void SetSettings(const char* group, std::initializer_list<Setting> settings) {
  CScriptObject* object = admin::GetSyncConfig(group);
  for (const Setting& setting : settings) {
    const CValue& value = sync_service::Parameter(setting.parameter);
    if (value.GetType() == CValue::kNull) {
      object->ResetProperty(setting.property);
    } else {
      object->SetProperty(setting.property, value);
    }
  }
}

}  // namespace

const CSyncCommands::Command CSyncCommands::kCommandList[] = {
    {"Config", &CSyncCommands::Config, true},
    {"Schedule", &CSyncCommands::Schedule, true},
    {"ToDo", &CSyncCommands::ToDo, true},
    {"ToDoCategory", &CSyncCommands::ToDoCategory, true},
    {"Address", &CSyncCommands::Address, true},
    {"Memo", &CSyncCommands::Memo, true},
    {"Mail", &CSyncCommands::Mail, true},
    {"SetRelation", &CSyncCommands::SetRelation, true},
    {"ViewRelation", &CSyncCommands::ViewRelation, false},
    {"PalmSyncTimezone", &CSyncCommands::PalmSyncTimezone, false},
    {"Relations", &CSyncCommands::Relations, false},
    {"RelationPairs", &CSyncCommands::RelationPairs, false},
    {"SeriesZone", &CSyncCommands::SeriesZone, false},
};
const TCommandTable<CSyncCommands::Command> CSyncCommands::kCommands(kCommandList);

CSyncCommands::CSyncCommands() = default;
CSyncCommands::~CSyncCommands() = default;

const CValue& CSyncCommands::Invoke(const char* name, CValueCollection* arguments) {
  const Command* command = kCommands.Find(name);
  if (command == nullptr || command->handler == nullptr) return CValue::Null;
  // The check comes before the handler, so a changing command on another kind of request stops
  // before it has read or stored anything.
  if (command->changes) RequirePost();
  return (this->*command->handler)(arguments);
}

// --- device settings -----------------------------------------------------------------

const CValue& CSyncCommands::Config(CValueCollection*) {
  // A handheld zone no rule is known for is refused before any setting
  // changes: stored, every sync would pass over it without a word.
  const std::string zone = sync_service::Parameter("PalmSyncTimezone").AsText();
  if (!zone.empty()) {
    std::string checked = zone;
    // The check works on a copy; SetPalmSyncTimezone later stores the parameter itself.
    CheckZoneText(checked);
  }
  // This runs before the groups are stored, so it uses the zone saved by an earlier request, not
  // one sent with this request.
  ApplyDeviceType();
  struct Group {
    const char* parameter;
    void (*set)();
  };
  static constexpr Group kGroups[] = {
      {"schedule", SetScheduleConfig}, {"ToDo", SetToDoConfig},
      {"Address", SetAddressConfig},   {"Mail", SetMailConfig},
      {"Memo", SetMemoConfig},         {"PalmSyncTimezone", SetPalmSyncTimezone},
  };
  for (const Group& group : kGroups) {
    // The group parameter is only a switch, except for PalmSyncTimezone, which is also the value
    // stored. A request with "Mail" and "MailStyle" alone sets Style and removes Refresh, FID, NUM
    // and SID; without "Mail" that whole group stays untouched. An empty PalmSyncTimezone
    // therefore keeps the stored zone.
    if (!sync_service::Parameter(group.parameter).IsEmpty()) group.set();
  }
  return CValue::Null;
}

void CSyncCommands::SetScheduleConfig() {
  SetSettings("schedule",
              {{"Style", "ScheduleStyle"}, {"From", "ScheduleFrom"}, {"To", "ScheduleTo"}});
}

void CSyncCommands::SetToDoConfig() { SetSettings("ToDo", {{"Style", "ToDoStyle"}}); }

void CSyncCommands::SetMemoConfig() {
  SetSettings("Memo", {{"Style", "MemoStyle"}, {"FID", "MemoFolder"}});
}

void CSyncCommands::SetMailConfig() {
  SetSettings("Mail", {{"Style", "MailStyle"},
                       {"Refresh", "MailRefresh"},
                       {"FID", "MailFolder"},
                       {"NUM", "MailNum"},
                       {"SID", "MailSignature"}});
}

void CSyncCommands::SetPalmSyncTimezone() {
  SetSettings("PalmSyncTimezone", {{"PalmSyncTimezone", "PalmSyncTimezone"}});
}

void CSyncCommands::SetAddressConfig() {
  SetSettings("Address", {{"Style", "AddressStyle"}, {"Refresh", "AddressRefresh"}});
  CScriptObject* settings = admin::GetSyncConfig("Address");
  CScriptObject* record = nullptr;
  try {
    record = CreateObjectIn("Record", settings);
  } catch (int) {
    throw kErrorOutOfMemory;
  }
  std::string device_type = sync_service::TextParameter("DType");
  if (device_type.empty()) device_type = kDefaultDeviceType;
  // The items hang under a name built from the device type: no DType gives "PalmItems", while a
  // DType of "1" gives "1Items".
  const std::string child = device_type + "Items";
  if (settings->SetObject(child.c_str(), record) == 0) throw kErrorOutOfMemory;
  // DType is written only once the record is attached, so a failed attachment leaves the earlier
  // device type in place.
  settings->SetPropertyText("DType", device_type.c_str());
  CRecord* items = AsRecord(record);
  if (items == nullptr) throw kErrorOutOfMemory;
  char name[32];
  for (int32_t i = 1; i <= kAddressItemCount; ++i) {
    std::snprintf(name, sizeof name, "AddressItem%d", static_cast<int>(i));
    const CValue& value = sync_service::Parameter(name);
    // Field numbers follow the parameter numbers and do not close up: AddressItem1 and
    // AddressItem3 fill fields 1 and 3, and field 2 is not set.
    if (value.GetType() != CValue::kNull) items->SetField(i, value);
  }
}

const CValue& CSyncCommands::PalmSyncTimezone(CValueCollection*) { return GetPalmSyncTimezone(); }

const CValue& CSyncCommands::GetPalmSyncTimezone() {
  return admin::GetSyncConfig("PalmSyncTimezone")->GetProperty("PalmSyncTimezone");
}

// --- device type and zone ------------------------------------------------------------------

void CSyncCommands::ApplyDeviceType() {
  const CValue& device_type = sync_service::Parameter("DType");
  if (device_type.IsEmpty() || device_type.AsInt() != 1) return;
  UseDeviceZone(GetPalmSyncTimezone().AsText());
}

std::string CSyncCommands::SeriesZoneName(const std::string& creator_zone) {
  const std::string zone = creator_zone.empty() ? GetServerTimeZone() : creator_zone;
  // A daylight text without its rule ("EST5EDT") is the database's zone of
  // that name here as well; a POSIX text of its own ("JST-9") is no file.
  if (!platform::IsZoneNameForm(zone) || platform::FindNamedZoneRule(zone) == nullptr) return "";
  return zone;
}

const CValue& CSyncCommands::SeriesZone(CValueCollection* arguments) {
  if (arguments == nullptr || arguments->GetCount() == 0) {
    // Without a switch there is no saved zone to put back, so a closing call on its own, or a
    // second one, changes nothing.
    if (zone_switched_) SetSessionTimeZone(request_zone_.c_str());
    zone_switched_ = false;
    return CValue::Null;
  }
  const CValue& argument = arguments->GetAt(0);
  const std::string zone = SeriesZoneName(argument.IsEmpty() ? std::string() : argument.GetTrimmedText());
  if (zone.empty()) return CValue::Null;
  // Only the first switch saves the zone. For a request in zone A with series in B and then C, the
  // second call must not save B, or the closing call would restore B instead of A.
  if (!zone_switched_) request_zone_ = GetSessionTimeZone();
  zone_switched_ = true;
  SetSessionTimeZone(zone.c_str());
  // The answer sits in the static CValue::Result, so it has to be read before other code writes
  // there.
  CValue::Result.SetText(zone.c_str());
  return CValue::Result;
}

void CSyncCommands::UseDeviceZone(const std::string& zone) {
  if (zone.empty()) return;
  std::string checked = zone;
  try {
    CheckZoneText(checked);
  } catch (int) {
    // A refused zone ends quietly here, so the request goes on in the session zone it already had.
    return;
  }
  SetSessionTimeZone(zone.c_str());
}
