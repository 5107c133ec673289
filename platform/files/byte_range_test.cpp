#include "platform/files/byte_range.h"

#include <gtest/gtest.h>

namespace {

using Kind = platform::ByteRange::Kind;

TEST(ParseByteRange, OneRangeOfAFile) {
  struct Case {
    const char* header;
    uint64_t size;
    Kind kind;
    uint64_t first, last;
  } cases[] = {
      {"bytes=0-99", 1000, Kind::kPartial, 0, 99},
      {"bytes=500-", 1000, Kind::kPartial, 500, 999},
      {"Bytes=990-5000", 1000, Kind::kPartial, 990, 999},
      {"bytes=-100", 1000, Kind::kPartial, 900, 999},
      {"bytes=-5000", 1000, Kind::kPartial, 0, 999},
      {"bytes=999-999", 1000, Kind::kPartial, 999, 999},
      // Past the end, or nothing asked of an empty file.
      {"bytes=1000-", 1000, Kind::kUnsatisfiable, 0, 0},
      {"bytes=-0", 1000, Kind::kUnsatisfiable, 0, 0},
      {"bytes=0-", 0, Kind::kUnsatisfiable, 0, 0},
      // What is not one range of bytes is answered whole.
      {"bytes=0-1,5-9", 1000, Kind::kWhole, 0, 0},
      {"bytes=9-5", 1000, Kind::kWhole, 0, 0},
      {"bytes=a-", 1000, Kind::kWhole, 0, 0},
      {"bytes=-", 1000, Kind::kWhole, 0, 0},
      {"items=0-5", 1000, Kind::kWhole, 0, 0},
      {"bytes=+1-5", 1000, Kind::kWhole, 0, 0},
      {"bytes=99999999999999999999-", 1000, Kind::kWhole, 0, 0},
      {"", 1000, Kind::kWhole, 0, 0},
  };
  for (const Case& c : cases) {
    const platform::ByteRange range = platform::ParseByteRange(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind) << c.header;
    if (c.kind != Kind::kPartial) continue;
    EXPECT_EQ(range.first, c.first) << c.header;
    EXPECT_EQ(range.last, c.last) << c.header;
  }
  EXPECT_EQ(platform::ContentRangeValue(platform::ParseByteRange("bytes=-10", 1000), 1000), "bytes 990-999/1000");
  EXPECT_EQ(platform::ContentRangeValue(platform::ParseByteRange("bytes=2000-", 1000), 1000), "bytes */1000");
}

// A range is given only of the version the client has: an If-Range that is
// not the file's tag or date gets the whole file.
TEST(ParseByteRange, IfRangeNamesTheVersion) {
  constexpr const char* kTag = "\"10-7.0\"";
  constexpr const char* kDate = "Sat, 26 Dec 2026 10:00:00 GMT";
  struct Case {
    const char* range;
    const char* condition;
    const char* tag;
    Kind kind;
  } cases[] = {
      {nullptr, nullptr, kTag, Kind::kWhole},
      {"bytes=2-", nullptr, kTag, Kind::kPartial},
      {"bytes=2-", kTag, kTag, Kind::kPartial},
      {"bytes=2-", kDate, kTag, Kind::kPartial},
      {"bytes=2-", kDate, "", Kind::kPartial},
      {"bytes=2-", "\"11-7.0\"", kTag, Kind::kWhole},
      {"bytes=2-", "W/\"10-7.0\"", kTag, Kind::kWhole},
      {"bytes=2-", "Sat, 26 Dec 2026 10:00:01 GMT", kTag, Kind::kWhole},
      // A file without a tag is not matched by an empty condition.
      {"bytes=2-", "", "", Kind::kWhole},
      {"bytes=20-", kTag, kTag, Kind::kUnsatisfiable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::RequestedRange(c.range, c.condition, 10, c.tag, kDate).kind, c.kind)
        << (c.range ? c.range : "-") << " " << (c.condition ? c.condition : "-") << " " << c.tag;
  }
}

}  // namespace
