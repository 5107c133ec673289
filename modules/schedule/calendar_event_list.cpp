/*
 * Fills and reads one day's entry list, in which each element is a clone owned by the list.
 */
#include "modules/schedule/calendar_event_list.h"

#include <utility>

void CCalendarEventList::InsertCopies(int32_t position, const std::vector<CSpotEntry*>& entries) {
  if (position < 0) position = 0;
  if (position > GetCount()) position = GetCount();
  // The clones are all made before the list changes, so an exception from Clone leaves entries_ as
  // it was. The move iterators then hand over the unique pointers, which cannot be copied.
  std::vector<std::unique_ptr<CSpotEntry>> copies;
  copies.reserve(entries.size());
  for (CSpotEntry* entry : entries) copies.push_back(entry->Clone());
  entries_.insert(entries_.begin() + position, std::make_move_iterator(copies.begin()),
                  std::make_move_iterator(copies.end()));
}

void CCalendarEventList::AddTail(const CSpotEntry& entry) { entries_.push_back(entry.Clone()); }

void CCalendarEventList::InsertCopy(int32_t position, const CSpotEntry& entry) {
  if (position < 0) position = 0;
  // A position equal to the count is kept and appends.
  if (position > GetCount()) position = GetCount();
  entries_.insert(entries_.begin() + position, entry.Clone());
}

CSpotEntry* CCalendarEventList::GetEntry(int32_t position) const {
  if (position < 0 || position >= GetCount()) return nullptr;
  return entries_[static_cast<size_t>(position)].get();
}
