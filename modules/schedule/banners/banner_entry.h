// A banner is an event over a span of whole days (a single event is a
// spot, a series regular: maps/spot_entry.h); the same tree keeps the
// office's holidays.
//
// CBannerEntry: one entry of a banner map's tree (banner_map.h): a span of
// whole days, the first and the last day, and the reference to the member
// record (leaf) or to the child node (inner node).
//
// A new entry has both days unset (the null date). Stored in 12 bytes:
// int32 object id, start and end in the store's 4-byte date form. Entries
// are ordered by start, then by end.
#ifndef MODULES_SCHEDULE_BANNERS_BANNER_ENTRY_H_
#define MODULES_SCHEDULE_BANNERS_BANNER_ENTRY_H_

#include <cstdint>
#include <string>

#include "store/objects/object_ref.h"
#include "store/time/date.h"

class CBannerEntry : public CObjectRef {
 public:
  static constexpr int32_t kStoredSize = 12;

  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t GetStoredSize() override { return kStoredSize; }

  // Whether the day lies in the span, both ends included.
  bool Covers(const CDate& day) const {
    return start.Compare(day) <= 0 && day.Compare(end) <= 0;
  }
  // Whether the span shares a day with [first, last].
  bool Overlaps(const CDate& first, const CDate& last) const {
    return start.Compare(last) <= 0 && first.Compare(end) <= 0;
  }
  // "2024-05-01 .. 2024-05-05", for dumps.
  std::string Describe() const;

  static int Compare(const CBannerEntry& a, const CBannerEntry& b);

  CDate start;
  CDate end;
};

#endif  // MODULES_SCHEDULE_BANNERS_BANNER_ENTRY_H_
