// CSyncCommands: the "Sync" command object, through which the sync page
// templates store what handheld and desktop clients upload, and keep the
// user's device settings and the relation store. It keeps no state: every
// command reads the request parameters and works on the current user's
// data.
//
// Commands are matched without regard to case, in the order of kCommands;
// a name that is not in the table answers the null value and does nothing.
// The uploads, "Config" and "SetRelation" run only on a POST (10106 on any
// other request, before the login check); the views run on any request.
// The upload commands need a logged-in user (10101 before anything is
// read; "Mail" 10102, as the mail module answers); "Config",
// "SetRelation" and "ViewRelation" touch only the current user's own
// Personal database. Replies are printed on the framework's standard
// output, into the page the template is writing. "Relations" and
// "RelationPairs" answer rows for the people's page of synced devices, so
// that it shows the device texts escaped, never as printed lines.
#ifndef MODULES_SYNC_SYNC_COMMANDS_H_
#define MODULES_SYNC_SYNC_COMMANDS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"
#include "store/objects/date_time.h"
#include "store/objects/value.h"
#include "store/time/date.h"

class CNameValueList;
struct CNameValuePair;
class CScriptObject;
class CValueCollection;

namespace sync_service {
class CViewRows;
// One record an upload created that the device numbered: (device id,
// server id), in order of creation.
struct NewRecordPair {
  int32_t device_id = 0;
  int32_t server_id = 0;
};
}  // namespace sync_service

class CSyncCommands : public CModuleCommands {
 public:
  using Handler = const CValue& (CSyncCommands::*)(CValueCollection* arguments);
  struct Command {
    const char* name;
    Handler handler;  // null: a kind of upload not offered here
    // Stores or sends what the request carries: a POST only (10106).
    bool changes;
  };
  static const TCommandTable<Command> kCommands;

  CSyncCommands();
  ~CSyncCommands() override;
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  // --- device settings and zone ---
  // The stored Palm zone value (null when unset).
  static const CValue& GetPalmSyncTimezone();
  // A "DType" of the integer 1 (a Palm device) reads the request in the
  // stored Palm zone; anything else leaves the session zone alone.
  static void ApplyDeviceType();
  // Makes a non-empty zone text the session zone, once the zone check has
  // accepted it (a refused one changes nothing, as a refused "stz" does).
  static void UseDeviceZone(const std::string& zone);
  // The tz database name a series' times are read and written in: its
  // stored creator zone (the server zone for a series saved without one)
  // when that is a name of the database, else "" (a POSIX text, which a
  // desktop calendar file cannot name; such a series stays in the session
  // zone).
  static std::string SeriesZoneName(const std::string& creator_zone);
  // Each settings group takes its request parameters; a missing one
  // removes its property. "Address" also gets a new item record for the
  // device type (2 when the record cannot be made).
  static void SetScheduleConfig();
  static void SetToDoConfig();
  static void SetAddressConfig();
  static void SetMailConfig();
  static void SetMemoConfig();
  static void SetPalmSyncTimezone();

  // --- relation store ---
  // Writes the relation record Personal/"Sync"/"Relation"/app/label: its
  // "TimeStamp" (the request time for a negative value, else the value as
  // a timestamp) and, replacing every field it held, the "i"/"s" pairs of
  // the parameters from `position` on and then the new-record pairs.
  // Answers the relation time.
  static int32_t SaveRelation(const std::string& application, const std::string& label,
                              const CValue& relation_time, const CNameValueList& parameters,
                              int32_t position,
                              const std::vector<sync_service::NewRecordPair>& pairs);

  // --- schedule upload ---
  // The event key of a record: two server-zone date-times for a single
  // event, or the series key (first date, limit or null, times, pattern
  // name, Day, the second Day of a series that runs past midnight). The
  // start and end are changed in place. 1 and the key appended, or 0 when
  // the times cannot make an event.
  static int32_t BuildEventTimes(CDateTime& start, CDateTime& end, int32_t repeat, int32_t day,
                                 CValueCollection& keys);
  // The fields of one uploaded schedule record.
  struct EventFields {
    CDateTime start;  // "sd" and "st"
    CDateTime end;    // "ed" and "et"
    int32_t repeat = -1;
    int32_t day = -1;
    int32_t private_flag = 0;
    int32_t banner = 0;
    CValue title;
    CValue detail;
    CValue memo;
    std::vector<CDate> exceptions;
  };
  // The new event's id, or 0 when its times make none.
  static int32_t CreateEvent(CScriptObject* calendar, EventFields fields);
  // 1 when the event of (occurrence date, id) was changed, else 0.
  static int32_t ModifyEvent(CScriptObject* calendar, const CDate& occurrence, int32_t id,
                             EventFields fields);
  // 1 when the user's part in the event went (or the user had none), else 0.
  static int32_t DeleteEvent(CScriptObject* calendar, const CDate& occurrence, int32_t id,
                             int32_t banner);
  static void SetEventTexts(CScriptObject* event, const CValue& title, const CValue& detail,
                            const CValue& memo, int32_t private_flag);
  static void AddExceptionDates(CScriptObject* calendar, int32_t id,
                                const std::vector<CDate>& dates);
  // 1 when the event was created in the session zone of this request.
  static int32_t EventZoneMatchesSession(CScriptObject* calendar, const CDate& date, int32_t id);

  // --- to-do upload ---
  // Writes an uploaded record into the item: "LimitDate" when valid (else
  // removed), "Priority", "Finish" and, when finished, "EndDate" (the
  // request date when the given one is not valid), "Name" only when the
  // title is not empty, "Category", "Memo" and the request time.
  static void SetToDoFields(CScriptObject* item, const CDate& limit, int32_t priority,
                            bool finished, const CDate& end, const CValue& title,
                            const CValue& category, const CValue& memo);
  // Adds the item to, or takes it out of, the index of its state: "History"
  // under its "EndDate" when finished, else "Current".
  static void IndexToDoItem(CScriptObject* to_do, CScriptObject* item, bool finished, bool add);

  // --- address upload ---
  // Appends the field unless the list has one of that name; its value
  // through SetRequiredValue.
  static void AddAddressField(const char* name, CNameValueList& fields, const CValue& value,
                              CScriptObject* definition);
  // "(required)" for an empty value of a required definition, else a copy
  // of the value.
  static void SetRequiredValue(CNameValuePair& field, const CValue& value,
                               CScriptObject* definition);
  // Appends (name, "(required)") for a required definition whose field is
  // missing or empty; answers the definition's "Necessary" (0 without one).
  static int32_t FillRequiredItems(CNameValueList& fields, CScriptObject* definition,
                                   const char* name);
  // FillRequiredItems for the standard items of "Person", then for each
  // custom item of the list under its id.
  static void FillRequiredAddressItems(CNameValueList& fields, CScriptObject* person,
                                       CScriptObject* items);
  // The current user's address groups.
  static CScriptObject* GetAddressGroups();
  // Puts the card into the user's group of that name (made when missing);
  // an empty name does nothing. Answers the group id, else 0.
  static int32_t SetAddressGroup(int32_t card_id, const std::string& name,
                                 CScriptObject* groups);

 private:
  static const Command kCommandList[];

  const CValue& Config(CValueCollection* arguments);
  const CValue& Schedule(CValueCollection* arguments);
  const CValue& ToDo(CValueCollection* arguments);
  const CValue& ToDoCategory(CValueCollection* arguments);
  const CValue& Address(CValueCollection* arguments);
  const CValue& Memo(CValueCollection* arguments);
  const CValue& Mail(CValueCollection* arguments);
  const CValue& SetRelation(CValueCollection* arguments);
  const CValue& ViewRelation(CValueCollection* arguments);
  const CValue& PalmSyncTimezone(CValueCollection* arguments);
  // The calendar download's zone of one series: with the series' stored
  // creator zone as argument 0 (the empty text for none) the session zone
  // becomes the series' own (SeriesZoneName) and that name is answered;
  // without an argument the request's own zone comes back. "" when the
  // session zone stays.
  const CValue& SeriesZone(CValueCollection* arguments);
  // The people's page of synced devices: every relation of the user, and
  // the pairs of the one "App" and "Label" name. The rows live until the
  // next call.
  const CValue& Relations(CValueCollection* arguments);
  const CValue& RelationPairs(CValueCollection* arguments);

  std::unique_ptr<sync_service::CViewRows> relations_;
  std::unique_ptr<sync_service::CViewRows> pairs_;
  // The request's session zone while "SeriesZone" has put a series' own.
  std::string request_zone_;
  bool zone_switched_ = false;
};

#endif  // MODULES_SYNC_SYNC_COMMANDS_H_
