// The two trees that a calendar map embeds: CSpotMap ("SpotMap") with one
// CSpotEntry per single event and CRegularMap ("RegularMap") with one
// CRegularEntry per series, and their common base CCalendarEntryMap.
//
// They are calendar-family maps of the store: keys are date values, and
// every lookup, removal and collection asks which entries cover a day. They
// live only inside their calendar map's record (member count and root node
// id, written by the calendar map), are never created by name and never
// stored on their own: every change of their stored state marks the
// calendar map. They iterate from the first entry; they have no row set.
// The member of an entry, as their lookups and their iteration answer it,
// is the calendar map's event view positioned on that entry.
//
// All insertion goes through the calendar map (InsertSpot, InsertRegular),
// which sets the entries' spans; the store's own Add would insert an entry
// without a span, and is refused because the embedded maps have no id.
#ifndef MODULES_SCHEDULE_MAPS_CALENDAR_ENTRY_MAP_H_
#define MODULES_SCHEDULE_MAPS_CALENDAR_ENTRY_MAP_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/schedule/maps/spot_entry.h"
#include "store/maps/calendar_family_map.h"

class CCalendarEventList;
class CCalendarMap;
class CRegularNode;
class CSpotNode;

class CCalendarEntryMap : public CCalendarFamilyMap {
 public:
  CCalendarEntryMap(CObjectDatabase* database, CCalendarMap* owner);

  CCalendarMap* GetOwner() const { return owner_; }

  // The calendar map's view on the entry.
  CScriptObject* GetEntryObject(CObjectRef* entry) override;
  // The view on the entry of (key's date, member id); nullptr when none.
  CScriptObject* GetMember(const CValue& key, int32_t member_id) override;
  void MarkMapModified() override;

 private:
  CCalendarMap* const owner_;
};

class CSpotMap : public CCalendarEntryMap {
 public:
  using CCalendarEntryMap::CCalendarEntryMap;
  using CObjectMap::CreateNode;

  const char* GetClassName() override { return "SpotMap"; }
  CObjectMapNode* CreateNode() override;
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override;
  // Deletes the member only when the calendar map's may-release hook
  // agrees.
  int32_t ReleaseMember(CPersistentObject* member) override;

  // The root, or nullptr for an empty map; error 1 when it is no spot node.
  CSpotNode* LoadSpotRoot();
  // Puts copies of the entries covering the day at the head of the list,
  // in entry order.
  void CollectCovering(CCalendarEventList& list, const CDate& day);
};

class CRegularMap : public CCalendarEntryMap {
 public:
  using CCalendarEntryMap::CCalendarEntryMap;
  using CObjectMap::CreateNode;

  const char* GetClassName() override { return "RegularMap"; }
  CObjectMapNode* CreateNode() override;
  std::unique_ptr<CObjectRef> NewEntry(CPersistentObject* member) override;

  // The root, or nullptr for an empty map; error 1 when it is no regular
  // node.
  CRegularNode* LoadRegularRoot();
  // Adds copies of the entries occurring on the day to the list (see
  // CRegularNode::CollectOccurrences).
  void CollectOccurrences(CCalendarEventList& list, const CDate& day, bool ordered);
  // Removes the member's entry wherever it is in the tree, whether or not
  // the series occurs on any day, and releases (deletes) the member.
  int32_t RemoveSeries(int32_t member_id);
};

#endif  // MODULES_SCHEDULE_MAPS_CALENDAR_ENTRY_MAP_H_
