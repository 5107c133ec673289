/*
 * Reads and writes a banner entry as its object reference followed by its two dates, and defines
 * the entries' order.
 */
#include "modules/schedule/banners/banner_entry.h"

#include "modules/schedule/maps/spot_entry.h"
#include "store/objects/date_time.h"

void CBannerEntry::Read(CObjectStream& stream) {
  // The base part comes first here and in Write; both must keep the same order.
  CObjectRef::Read(stream);
  ReadStoredDate(stream, start);
  ReadStoredDate(stream, end);
}

void CBannerEntry::Write(CObjectStream& stream) {
  CObjectRef::Write(stream);
  WriteStoredDate(stream, start);
  WriteStoredDate(stream, end);
}

std::string CBannerEntry::Describe() const {
  return DescribeDate(start) + " .. " + DescribeDate(end);
}

int CBannerEntry::Compare(const CBannerEntry& a, const CBannerEntry& b) {
  const int order = a.start.Compare(b.start);
  // The end only breaks ties: 1-3 May sorts before 1-5 May, and both before 2-2 May.
  return order != 0 ? order : a.end.Compare(b.end);
}
