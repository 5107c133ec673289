/*
 * Implements the trees of single events and of series inside a calendar map. Each tree makes its
 * own nodes and entries, and hands day queries to its root node, which fills an event list.
 * Lookups answer the calendar map's one event view, moved to the entry found. The trees have no
 * record of their own, so a change to them has to mark the calendar map as modified.
 */
#include "modules/schedule/maps/calendar_entry_map.h"

#include <new>

#include "modules/schedule/maps/calendar_event_list.h"
#include "modules/schedule/maps/calendar_event_view.h"
#include "modules/schedule/maps/calendar_map.h"
#include "modules/schedule/maps/regular_node.h"
#include "modules/schedule/maps/spot_node.h"
#include "store/base/store_errors.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"

namespace {

// Plain new would throw std::bad_alloc; the nothrow form lets a lack of memory surface as the
// store's error code.
template <class Entry>
std::unique_ptr<CObjectRef> NewEntryFor(CPersistentObject* member) {
  auto* entry = new (std::nothrow) Entry;
  if (!entry) throw kErrorOutOfMemory;
  entry->Set(member);
  return std::unique_ptr<CObjectRef>(entry);
}

// Keeps an empty map (nullptr) apart from a root of the wrong node class, which throws.
template <class Node>
Node* RootAs(CObjectMap& map) {
  CObjectMapNode* root = map.LoadRootNode();
  if (!root) return nullptr;
  auto* node = dynamic_cast<Node*>(root);
  if (!node) throw kErrorMissingNode;
  return node;
}

}  // namespace

// --- common part -----------------------------------------------------------------

CCalendarEntryMap::CCalendarEntryMap(CObjectDatabase* database, CCalendarMap* owner)
    : CCalendarFamilyMap(database), owner_(owner) {
  SetReverse(false);
}

// Every call moves the same view, so an object answered earlier then shows the new entry. Series
// entries take this cast too, so CRegularEntry must remain a CSpotEntry.
CScriptObject* CCalendarEntryMap::GetEntryObject(CObjectRef* entry) {
  if (!entry) return nullptr;
  CCalendarEventView& view = owner_->GetEventView();
  view.SetEntry(*static_cast<CSpotEntry*>(entry));
  return &view;
}

CScriptObject* CCalendarEntryMap::GetMember(const CValue& key, int32_t member_id) {
  CObjectRef* entry = Find(key, member_id);
  if (!entry) return nullptr;
  // A series' view holds the occurrence of the day it was looked up on.
  CCalendarEventView& view = owner_->GetEventView();
  view.SetEntry(*static_cast<CSpotEntry*>(entry), key.AsDate());
  return &view;
}

void CCalendarEntryMap::MarkMapModified() { owner_->SetModified(); }

// --- single events -------------------------------------------------------------------

CObjectMapNode* CSpotMap::CreateNode() {
  return dynamic_cast<CSpotNode*>(GetDatabase()->CreateObject("SpotNode"));
}

std::unique_ptr<CObjectRef> CSpotMap::NewEntry(CPersistentObject* member) {
  return NewEntryFor<CSpotEntry>(member);
}

// Answers 1 even when the hook keeps the member, so the result does not tell whether it was
// deleted.
int32_t CSpotMap::ReleaseMember(CPersistentObject* member) {
  if (member && GetOwner()->MayReleaseMember(member)) member->Delete();
  return 1;
}

CSpotNode* CSpotMap::LoadSpotRoot() { return RootAs<CSpotNode>(*this); }

void CSpotMap::CollectCovering(CCalendarEventList& list, const CDate& day) {
  CSpotNode* root = LoadSpotRoot();
  if (!root) return;
  // Gathered first and inserted in one step at index 0, which keeps the entries in tree order
  // ahead of what the list already holds.
  std::vector<CSpotEntry*> covering;
  root->CollectCovering(day, covering);
  list.InsertCopies(0, covering);
}

// --- series ----------------------------------------------------------------------------

CObjectMapNode* CRegularMap::CreateNode() {
  return dynamic_cast<CRegularNode*>(GetDatabase()->CreateObject("RegularNode"));
}

std::unique_ptr<CObjectRef> CRegularMap::NewEntry(CPersistentObject* member) {
  return NewEntryFor<CRegularEntry>(member);
}

CRegularNode* CRegularMap::LoadRegularRoot() { return RootAs<CRegularNode>(*this); }

void CRegularMap::CollectOccurrences(CCalendarEventList& list, const CDate& day, bool ordered) {
  if (CRegularNode* root = LoadRegularRoot()) root->CollectOccurrences(list, day, ordered);
}

int32_t CRegularMap::RemoveSeries(int32_t member_id) {
  CRegularNode* root = LoadRegularRoot();
  // The key used below matches every entry, so the id alone picks the series and 0 cannot name
  // one.
  if (!root || member_id == 0) return 0;
  CPersistentObject* member = nullptr;
  // The nodes compare every entry equal to any key, so the store's removal
  // searches the whole tree for the member id.
  if (!root->RemoveEntry(CValue::Null, member_id, &member)) return 0;
  ReleaseMember(member);
  // The count is stored in the calendar map's record, so the change is lost unless that map is
  // marked.
  SetCount(GetCount() - 1);
  MarkMapModified();
  return 1;
}
