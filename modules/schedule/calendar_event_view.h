// CCalendarEventView: the object that page templates and callers see for
// one entry of a calendar map. The map, its lookups and its event list
// position the one view of a map on an entry at a time; a caller that needs
// two entries copies what it needs before positioning the view again.
//
// The view keeps a copy of the entry (never a pointer into a node) and
// loads the entry's event record from the map's database on first use. Its
// id is the record's id; properties, objects and methods are the record's
// ("Inner" is the record itself), and "View" is handed to the calendar's
// link operation. Nothing of it is stored.
#ifndef MODULES_SCHEDULE_CALENDAR_EVENT_VIEW_H_
#define MODULES_SCHEDULE_CALENDAR_EVENT_VIEW_H_

#include <cstdint>
#include <memory>

#include "modules/schedule/spot_entry.h"
#include "store/script_object.h"

class CCalendarMap;
class CPersistentObject;

class CCalendarEventView : public CScriptObject {
 public:
  explicit CCalendarEventView(CCalendarMap* owner) : owner_(owner) {}

  // Positions the view on a copy of the entry.
  void SetEntry(const CSpotEntry& entry);
  void ClearEntry() { entry_.reset(); }
  // The copy of the current entry, or nullptr.
  CSpotEntry* GetEntry() const { return entry_.get(); }
  // The current entry's event record, loaded on first use; nullptr without
  // an entry or when it cannot be loaded.
  CPersistentObject* GetRecord();

  // The record's id; 0 without an entry.
  int32_t GetId() override;
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;
  void ResetProperty(const char* name) override;
  CScriptObject* GetObject(const char* name) override;
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

 private:
  CCalendarMap* const owner_;
  std::unique_ptr<CSpotEntry> entry_;
};

#endif  // MODULES_SCHEDULE_CALENDAR_EVENT_VIEW_H_
