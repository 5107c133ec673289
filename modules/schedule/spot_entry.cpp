/*
 * Stores, copies, prints and orders single events and repeating series. A series builds on the
 * event record: its Read and Write run the base's first and then handle their own four fields, in
 * the same order on both sides. Single events sort by start, then end; series use a separate order
 * over limit and first.
 */
#include "modules/schedule/spot_entry.h"

#include <cstdio>
#include <new>

#include "store/object_stream.h"
#include "store/store_errors.h"

namespace {

template <class T>
std::unique_ptr<CSpotEntry> CopyOf(const T& entry) {
  // T has to be the entry's actual class, or the copy loses the derived fields; this is why each
  // class has its own Clone.
  auto* copy = new (std::nothrow) T(entry);
  if (!copy) throw kErrorOutOfMemory;
  return std::unique_ptr<CSpotEntry>(copy);
}

}  // namespace

std::string DescribeDate(const CDate& date) {
  if (date.year == CDate::kNullYear) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string DescribeTime(const CTimeOfDay& time) {
  if (time.hour < 0) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", time.hour, time.minute, time.second,
                time.hundredths);
  return text;
}

// --- single events ---------------------------------------------------------------

void CSpotEntry::Read(CObjectStream& stream) {
  CObjectRef::Read(stream);
  ReadStoredDateTime(stream, start);
  ReadStoredDateTime(stream, end);
}

void CSpotEntry::Write(CObjectStream& stream) {
  CObjectRef::Write(stream);
  WriteStoredDateTime(stream, start);
  WriteStoredDateTime(stream, end);
}

std::unique_ptr<CSpotEntry> CSpotEntry::Clone() const { return CopyOf(*this); }

std::string CSpotEntry::Describe() const {
  return DescribeDate(start.date) + " " + DescribeTime(start.time) + " .. " +
         DescribeDate(end.date) + " " + DescribeTime(end.time);
}

int CSpotEntry::Compare(const CSpotEntry& a, const CSpotEntry& b) {
  const int order = a.start.CompareFields(b.start);
  return order != 0 ? order : a.end.CompareFields(b.end);
}

// --- series ------------------------------------------------------------------------

void CRegularEntry::Read(CObjectStream& stream) {
  CSpotEntry::Read(stream);
  ReadStoredDate(stream, first);
  ReadStoredDate(stream, limit);
  pattern = stream.ReadInt32();
  day = stream.ReadInt32();
}

void CRegularEntry::Write(CObjectStream& stream) {
  CSpotEntry::Write(stream);
  WriteStoredDate(stream, first);
  WriteStoredDate(stream, limit);
  stream.WriteInt32(pattern);
  stream.WriteInt32(day);
}

std::unique_ptr<CSpotEntry> CRegularEntry::Clone() const { return CopyOf(*this); }

std::string CRegularEntry::Describe() const {
  // Prints for example 2024-03-01 .. none, 09:00:00.00-10:00:00.00, pattern 2 day 1; the dates in
  // start and end are left out.
  return DescribeDate(first) + " .. " + DescribeDate(limit) + ", " + DescribeTime(start.time) +
         "-" + DescribeTime(end.time) + ", pattern " + std::to_string(pattern) + " day " +
         std::to_string(day);
}

int CRegularEntry::Compare(const CRegularEntry& a, const CRegularEntry& b) {
  const bool a_limited = a.HasLimit();
  const bool b_limited = b.HasLimit();
  // Settled before the limits are compared, because a missing limit must not be ranked as a date.
  if (a_limited != b_limited) return a_limited ? -1 : 1;
  if (a_limited) {
    const int order = a.limit.Compare(b.limit);
    if (order != 0) return order;
  }
  // Reached with equal limits or with none on both sides; series that differ only in pattern or
  // day compare as 0.
  return a.first.Compare(b.first);
}
