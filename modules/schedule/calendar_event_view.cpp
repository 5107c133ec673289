/*
 * Passes the script-object interface of one calendar entry on to its event record. Property,
 * object and method access goes through GetRecord, which asks the entry for its object in the
 * map's database; without a record, reads give null and writes do nothing.
 */
#include "modules/schedule/calendar_event_view.h"

#include "modules/schedule/calendar_map.h"
#include "store/persistent_object.h"
#include "store/value.h"

void CCalendarEventView::SetEntry(const CSpotEntry& entry) { entry_ = entry.Clone(); }

CPersistentObject* CCalendarEventView::GetRecord() {
  return entry_ ? entry_->GetObject(owner_->GetDatabase()) : nullptr;
}

int32_t CCalendarEventView::GetId() { return entry_ ? entry_->GetObjectId() : 0; }

const CValue& CCalendarEventView::GetProperty(const char* name) {
  CPersistentObject* record = GetRecord();
  return record ? record->GetProperty(name) : CValue::Null;
}

void CCalendarEventView::SetProperty(const char* name, const CValue& value) {
  if (CPersistentObject* record = GetRecord()) record->SetProperty(name, value);
}

void CCalendarEventView::ResetProperty(const char* name) {
  if (CPersistentObject* record = GetRecord()) record->ResetProperty(name);
}

CScriptObject* CCalendarEventView::GetObject(const char* name) {
  CPersistentObject* record = GetRecord();
  if (!record) return nullptr;
  // Tested before the record is asked, so a child of the record that is itself called "Inner"
  // cannot be reached through the view.
  if (NameEquals(name, "Inner")) return record;
  return record->GetObject(name);
}

const CValue& CCalendarEventView::Invoke(const char* name, CValueCollection* arguments) {
  // Handled before the record is fetched, so it also runs without an entry and then passes a null
  // pointer.
  if (NameEquals(name, "View")) return owner_->WriteEventLink(entry_.get(), this, arguments);
  CPersistentObject* record = GetRecord();
  return record ? record->Invoke(name, arguments) : CValue::Null;
}
