// A spot is a single event; see spot_entry.h.
//
// CSpotNode ("SpotNode"): a node of a calendar map's tree of single events.
//
// Leaf entries refer to event records; an inner node's entries link to
// child nodes and cover their whole subtree: start = the start of the
// child's first entry, end = the latest end below it (an unset end time
// counting as 24:00). Links are set when a child is linked or re-linked
// (split, or its first entry removed) and otherwise only widened, so a link
// may be wider than its child, never narrower. A day query descends only
// into children whose link covers the day.
//
// Entries are ordered by CSpotEntry::Compare. Links are lower bounds of
// their subtrees by start only (their end is the subtree's latest end), so
// inner nodes place new entries by start; the store's insertion then finds
// the exact place among equal starts. CompareKey answers 0 for every entry,
// which makes the store's removal of a member search the whole tree.
//
// Event spans overlap, so several children may cover one day: a find or
// removal that finds nothing below one covering link goes on with the next.
#ifndef MODULES_SCHEDULE_MAPS_SPOT_NODE_H_
#define MODULES_SCHEDULE_MAPS_SPOT_NODE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/schedule/maps/spot_entry.h"
#include "store/maps/object_map_node.h"

class CSpotNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "SpotNode"; }
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
  std::unique_ptr<CObjectRef> NewEmptyEntry() override;
  void CopyKey(CObjectRef* to, CObjectRef* from) override;
  void SetLinkEntry(CObjectRef* link) override;
  void UpdateLinkKey(CObjectRef* link, CObjectRef* entry) override;
  CObjectRef* FindDate(const CDate& day, int32_t member_id, CObjectMapNode** node) override;
  int32_t RemoveDate(const CDate& day, int32_t member_id, CPersistentObject** member) override;
  std::string DescribeKey(CObjectRef* entry) override;
  // What a leaf keeps of each entry for the facility check's walk: its
  // start as a number (CSpotEntry::FieldOrder), and the end of a timed span
  // likewise (0 for an entry that is no timed span, so that it overlaps
  // nothing).
  bool KeyPrefix(CObjectRef* entry, uint64_t* prefix) const override;
  uint64_t LeafExtraWord(CObjectRef* entry) const override;
  // A timed span's extra word is its end in field order, the second key.
  bool ExtraWordOrdersTies() const override { return true; }

  // The days of the session zone that the entry covers, first and last. A
  // leaf entry's event is loaded: a banner event (property "Banner"
  // nonzero) covers its stored dates; otherwise its start (unset time
  // 00:00) and end (unset time 24:00) are converted from the server zone. A
  // link is never an event and its child is not loaded. False when the
  // event cannot be loaded.
  bool CoveredDays(CSpotEntry* entry, CDate* first, CDate* last);
  // Whether the entry covers the day, as CoveredDays tells; the event is
  // loaded only when its stored or its converted days reach the day.
  bool Covers(CSpotEntry* entry, const CDate& day);
  // Appends the covering leaf entries of this subtree in entry order.
  void CollectCovering(const CDate& day, std::vector<CSpotEntry*>& out);
  // The leaf's CoveredDays, for an entry (or a copy of one) of a leaf of
  // `database`.
  static bool LeafCoveredDays(CSpotEntry& entry, CObjectDatabase* database, CDate* first,
                              CDate* last);

  // --- a run of days (at most 64, bit i standing for days[i]) ---
  // A leaf entry that may cover some of the run's days, with the days its
  // links cover (`within`).
  struct NearDays {
    CSpotEntry* entry;
    uint64_t within;
  };
  // Appends, in entry order and walking the tree once, the leaf entries of
  // this subtree that pass Covers' tests needing no event on some day of
  // `within`: those whose events a day lookup of one of these days loads.
  // No event is loaded here.
  void CollectNearDays(const std::vector<CDate>& days, uint64_t within,
                       std::vector<NearDays>& out);
  // The days of `within` that a leaf entry covers, as Covers tells for each
  // day alone; the event is loaded once.
  static uint64_t LeafDaysCovered(CSpotEntry& entry, CObjectDatabase* database,
                                  const std::vector<CDate>& days, uint64_t within);

  // Visits the leaf entries of this subtree (with their leaf) in entry
  // order while their start date is before `cut`; subtrees starting later
  // are not loaded. False once an entry starting on or after the cut was
  // met. The visit must not change the tree.
  using Visitor = std::function<void(CSpotNode* leaf, CSpotEntry* entry)>;
  bool VisitStartingBefore(const CDate& cut, const Visitor& visit);
  // The start date of the first leaf entry, walking toward the tail or the
  // head, whose start date is valid; the null date when none.
  CDate FirstValidStartDate(bool backward);

  static CSpotEntry* AsSpot(CObjectRef* entry) { return static_cast<CSpotEntry*>(entry); }

 private:
  // The child under the link at `position`; error 1 when it cannot be
  // loaded or is no spot node.
  CSpotNode* SpotChild(int32_t position);
  // Covers' tests that need no event: false when the entry cannot cover
  // the day whatever its event says.
  bool MayCover(CSpotEntry* entry, const CDate& day);
  // The run's days of `within` that the entry covers, as Covers tells for
  // each (a leaf's event loaded at most once); with `any_is_enough`, the
  // first day that passes the tests needing no event, loading nothing.
  static uint64_t DaysCovered(CSpotEntry& entry, bool leaf, CObjectDatabase* database,
                              const std::vector<CDate>& days, uint64_t within,
                              bool any_is_enough);
  // Whether a leaf entry passes those tests on some day of `within`.
  static bool MayCoverSome(CSpotEntry& entry, const std::vector<CDate>& days, uint64_t within);
};

#endif  // MODULES_SCHEDULE_MAPS_SPOT_NODE_H_
