// CCalendarFamilyMap: the base of the maps whose lookups name a day rather
// than a key: the schedule's maps of single events, repeating events and
// day spans. Their entries carry spans (of their own entry classes), their
// nodes widen and reset link entries so that a link covers its whole
// subtree, and every lookup asks which entry covers a given day.
//
// What this class fixes, beside the generic map:
// - interface kinds 7 and 8 both answer the map index (8 tells the
//   schedule's code that the map is one of its day maps);
// - only date values (type 5) are accepted as keys;
// - FindKey and Find take the key's date (CValue::AsDate) and ask
//   FindCovering with member id 0 or the given id;
// - FindCovering answers none for the null date, an invalid date or an
//   empty map (without loading the root), and otherwise the root node's
//   FindDate;
// - Remove takes the key's date to the root node's RemoveDate and, when an
//   entry went, releases its member, counts down and marks the map.
//
// A derived map supplies the node factory, NewEntry, its own insertion
// (through InsertEntry, ordered by its nodes' CompareEntries) and whatever
// else its lookups need. Its nodes implement FindDate and RemoveDate, and a
// CompareKey that answers 0 for every entry, so that the generic removal of
// a member's entry (RemoveMember) searches the whole tree by member id. The
// key setter does nothing and the key comparison orders nothing here: spans
// are set by the derived map's own insertion.
#ifndef STORE_MAPS_CALENDAR_FAMILY_MAP_H_
#define STORE_MAPS_CALENDAR_FAMILY_MAP_H_

#include <cstdint>

#include "store/maps/object_map.h"

struct CDate;

class CCalendarFamilyMap : public CObjectMap {
 public:
  using CObjectMap::CObjectMap;
  using CObjectMap::CreateNode;

  void* GetInterface(int32_t kind) override;
  CObjectRef* Find(const CValue& key, int32_t member_id, CObjectMapNode** node = nullptr) override;
  CObjectRef* FindKey(const CValue& key, CObjectMapNode** node = nullptr) override;
  bool AcceptsKey(const CValue& key) override;
  void SetEntryKey(CObjectRef* entry, const CValue& key) override;
  int32_t Remove(const CValue& key, int32_t member_id) override;

  // The entry covering the day for the member id (what 0 matches is the
  // nodes' choice), its leaf through `node`.
  virtual CObjectRef* FindCovering(const CDate& day, int32_t member_id,
                                   CObjectMapNode** node = nullptr);
};

#endif  // STORE_MAPS_CALENDAR_FAMILY_MAP_H_
