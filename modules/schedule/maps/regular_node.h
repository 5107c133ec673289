// A regular event is a series; see spot_entry.h.
//
// CRegularNode ("RegularNode"): a node of a calendar map's tree of series.
//
// Leaf entries refer to event records; an inner node's entries link to
// child nodes and cover their subtree: first date = the smallest first date
// below, limit = the latest limit below, or none when a series below is
// open-ended. Links are set when a child is linked or re-linked and
// otherwise only widened (an earlier first date, a later limit, or none).
//
// Entries are ordered by CRegularEntry::Compare (earliest limit first, open
// series last). A link's limit is the latest of its subtree, not its
// smallest, so inner nodes place a new entry by the first leaf entry below
// each link (loading that path) rather than by the link itself. CompareKey
// answers 0 for every entry, which makes the store's removal of a member
// search the whole tree.
//
// A series is found on a day of the viewer (the session zone) when its
// span reaches the day and its pattern, read in its creator's calendar,
// matches the creator's date of the occurrence that starts on that day,
// which is not one of its exception dates. A link is descended when its
// span reaches the day; its limit counts one day further, since a series
// below whose occurrences run past midnight may end on the day after it.
// Several links may reach one day: a find or removal that finds nothing
// below one goes on with the next.
#ifndef MODULES_SCHEDULE_MAPS_REGULAR_NODE_H_
#define MODULES_SCHEDULE_MAPS_REGULAR_NODE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/schedule/maps/spot_entry.h"
#include "store/maps/object_map_node.h"
#include "store/objects/date_time.h"

class CCalendarEventList;
class COccurrenceTimes;

class CRegularNode : public CObjectMapNode {
 public:
  using CObjectMapNode::CObjectMapNode;

  const char* GetClassName() override { return "RegularNode"; }
  int CompareKey(CObjectRef* entry, const CValue& key) override;
  int CompareEntries(CObjectRef* a, CObjectRef* b) override;
  std::unique_ptr<CObjectRef> NewEmptyEntry() override;
  void CopyKey(CObjectRef* to, CObjectRef* from) override;
  void SetLinkEntry(CObjectRef* link) override;
  void UpdateLinkKey(CObjectRef* link, CObjectRef* entry) override;
  std::string DescribeKey(CObjectRef* entry) override;
  // The store's day lookups: FindOccurrence and RemoveOccurrence.
  CObjectRef* FindDate(const CDate& day, int32_t member_id, CObjectMapNode** node) override;
  int32_t RemoveDate(const CDate& day, int32_t member_id, CPersistentObject** member) override;

  // Whether the entry's span reaches the session-zone day: the day's 00:00
  // to 24:00 in the server zone against (first date, start time) to (the
  // day after the limit, end time). An unset start time counts as 00:00, an
  // unset end time as 24:00; a series without limit never ends. Nothing is
  // loaded; an occurrence found on the day is then held against the limit
  // by its own date (WithinLimit).
  bool SpanCovers(CRegularEntry* entry, const CDate& day);
  // Whether the occurrence of the creator date is not past the limit: the
  // creator's date of the last start, which the limit holds as a server
  // date (and the day after it for a one-day series that ends after
  // midnight, which reaches that day).
  static bool WithinLimit(const CRegularEntry& entry, const COccurrenceTimes& times,
                          const CDate& pattern_date);
  // The creator's date on which the pattern and the exceptions are tested
  // for the viewer's day.
  CDate PatternDate(CRegularEntry* entry, const CDate& day);
  // Puts a copy of the entry into the day list when it occurs on the
  // pattern date: at the tail, or ordered by start and end time among the
  // list's events of that date. Answers whether it was added.
  bool AddToDayList(CCalendarEventList& list, const CDate& pattern_date, CRegularEntry* entry,
                    bool ordered);
  // Adds the entries of this subtree that occur on the day, from the last
  // to the first.
  void CollectOccurrences(CCalendarEventList& list, const CDate& day, bool ordered);
  // A leaf entry whose span reaches some of a run of days: bit i for
  // days[i], as CollectOccurrences' walk reaches it on that day.
  struct DaysReached {
    CRegularEntry* entry;
    uint64_t days;
  };
  // Appends the leaf entries of this subtree whose span reaches at least
  // one of the days (at most 64), in the order CollectOccurrences visits
  // them, walking the tree once and loading no event.
  void CollectReachingDays(const std::vector<CDate>& days, std::vector<DaysReached>& out);
  // Whether the loaded series occurs on its pattern date (the creator date
  // `times` gives for the viewer's day): within its limit, on its pattern
  // and not an exception.
  static bool OccursOnPatternDate(CObjectDatabase* database, CRegularEntry& entry,
                                  const COccurrenceTimes& times, const CDate& pattern_date);
  // Puts a copy of the entry into the list as CollectOccurrences does, once
  // it is known to occur on the pattern date.
  static void PlaceInDayList(CCalendarEventList& list, const CDate& pattern_date,
                             const CRegularEntry& entry, bool ordered);
  // The member's entry that occurs on the day; its leaf through `node`.
  // Member id 0 matches nothing.
  CRegularEntry* FindOccurrence(const CDate& day, int32_t member_id, CObjectMapNode** node);
  // Takes that entry out (its event, loaded or nullptr, through `member`),
  // keeping links and dropping emptied children; 1 when removed.
  int32_t RemoveOccurrence(const CDate& day, int32_t member_id, CPersistentObject** member);
  // Whether the entry occurs on the viewer's day: span, pattern date,
  // pattern and exceptions.
  bool OccursOnDay(CRegularEntry* entry, const CDate& day);
  // Visits the leaf entries of this subtree (with their leaf) in entry
  // order while their limit is set and before `cut`; the walk stops at the
  // first entry that ends later or never. False once it stopped. The visit
  // must not change the tree.
  using Visitor = std::function<void(CRegularNode* leaf, CRegularEntry* entry)>;
  bool VisitLimitedBefore(const CDate& cut, const Visitor& visit);

  // The first leaf entry of this subtree; nullptr for an empty node.
  CRegularEntry* FirstLeafEntry();

  static CRegularEntry* AsRegular(CObjectRef* entry) {
    return static_cast<CRegularEntry*>(entry);
  }

 private:
  // A viewer's day with its span in the server zone, computed once per
  // query.
  struct DayQuery {
    CDate day;
    CDateTime from;
    CDateTime to;
  };
  static DayQuery QueryFor(const CDate& day);
  bool SpanCovers(CRegularEntry* entry, const DayQuery& query);
  bool OccursOnDay(CRegularEntry* entry, const DayQuery& query);
  void CollectOccurrences(CCalendarEventList& list, const DayQuery& query, bool ordered);
  CRegularEntry* FindOccurrence(const DayQuery& query, int32_t member_id, CObjectMapNode** node);
  int32_t RemoveOccurrence(const DayQuery& query, int32_t member_id, CPersistentObject** member);
  void CollectReachingDays(const std::vector<DayQuery>& queries, uint64_t within,
                           std::vector<DaysReached>& out);

  // The child under the link at `position`; error 1 when it cannot be
  // loaded or is no regular node.
  CRegularNode* RegularChild(int32_t position);
  // The position of a link of this node; -1 when it is none of them.
  int32_t PositionOf(CObjectRef* link) const;
};

#endif  // MODULES_SCHEDULE_MAPS_REGULAR_NODE_H_
