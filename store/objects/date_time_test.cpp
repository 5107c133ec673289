#include "store/objects/date_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/time/time_zone.h"
#include "store/objects/locale.h"
#include "store/time/time_zone.h"

namespace {

// Every test starts from the zones a request runs with; the process's own
// zone is whatever TZ the test runs under and must not change any result.
class DateTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetServerTimeZone("UTC0");
    SetSessionTimeZone("UTC0");
  }
  void TearDown() override {
    SetServerTimeZone("");
    SetSessionTimeZone("");
  }
};

CDateTime DT(int y, int mo, int d, int h, int mi, int s, const char* zone) {
  CDateTime dt;
  dt.Set(y, mo, d, h, mi, s, 0);
  dt.SetZone(zone);
  return dt;
}

std::string Fields(const CDateTime& dt) {
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d %s", dt.date.year, dt.date.month,
                dt.date.day, dt.time.hour, dt.time.minute, dt.time.second,
                dt.GetZone().c_str());
  return text;
}

int ZoneError(const char* zone) {
  std::string text = zone;
  try {
    CheckZoneText(text);
  } catch (int code) {
    return code;
  }
  return 0;
}

TEST_F(DateTimeTest, FieldsToTimeStampInZones) {
  struct Case {
    CDateTime fields;
    int32_t seconds;
  } cases[] = {
      {DT(1970, 1, 1, 0, 0, 0, "UTC0"), 0},
      {DT(2024, 1, 1, 9, 0, 0, "JST-9"), 1704067200},
      {DT(2024, 7, 1, 12, 0, 0, "EST5EDT"), 1719849600},  // daylight saving
      {DT(2024, 1, 1, 0, 0, 0, "EST5EDT"), 1704085200},
      {DT(2001, 12, 31, 24, 0, 0, "UTC0"), 1009843200},   // 24:00 is the next midnight
      {DT(2038, 1, 19, 3, 14, 7, "UTC0"), 2147483647},
      {DT(2038, 1, 19, 3, 14, 8, "UTC0"), -1},            // past the 32-bit clock
      {DT(1969, 12, 31, 23, 59, 59, "UTC0"), -1},
      {DT(1970, 1, 1, 8, 0, 0, "JST-9"), -1},             // before 1970 in UTC
      {DT(2024, 1, 1, 0, 0, 0, ""), 1704067200},          // empty: the server zone
  };
  for (const Case& c : cases) EXPECT_EQ(c.fields.GetTimeStamp(), c.seconds) << Fields(c.fields);
}

TEST_F(DateTimeTest, InvalidFieldsGiveThePresent) {
  int32_t before = platform::CurrentTimeStamp();
  CDateTime invalid = DT(2024, 2, 30, 0, 0, 0, "JST-9");
  int32_t seconds = invalid.GetTimeStamp();
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, platform::CurrentTimeStamp());
}

TEST_F(DateTimeTest, TimeStampToFields) {
  CDateTime dt;
  EXPECT_TRUE(dt.SetTimeStampInZone(0, "JST-9"));
  EXPECT_EQ(Fields(dt), "1970-01-01 09:00:00 JST-9");
  EXPECT_TRUE(dt.SetTimeStampInZone(1719849600, "EST5EDT"));
  EXPECT_EQ(Fields(dt), "2024-07-01 12:00:00 EST5EDT");
  // A negative timestamp has no fields: the zone changes, the fields stay.
  EXPECT_FALSE(dt.SetTimeStampInZone(-1, "UTC0"));
  EXPECT_EQ(Fields(dt), "2024-07-01 12:00:00 UTC0");

  CDateTime in_server;  // empty zone: filled in the server zone, which it takes
  EXPECT_TRUE(in_server.SetTimeStamp(86400));
  EXPECT_EQ(Fields(in_server), "1970-01-02 00:00:00 UTC0");
}

TEST_F(DateTimeTest, ConvertKeepsTheInstant) {
  CDateTime dt = DT(2024, 3, 1, 23, 30, 0, "UTC0");
  dt.ConvertToZone("JST-9");
  EXPECT_EQ(Fields(dt), "2024-03-02 08:30:00 JST-9");
  dt.ConvertToZone("Eastern5Daylight");  // cut to Eas5Day when applied
  EXPECT_EQ(Fields(dt), "2024-03-01 18:30:00 Eastern5Daylight");

  CDateTime old = DT(1960, 1, 1, 0, 0, 0, "UTC0");  // no timestamp: only the zone changes
  old.ConvertToZone("JST-9");
  EXPECT_EQ(Fields(old), "1960-01-01 00:00:00 JST-9");

  EXPECT_EQ(DT(2024, 1, 1, 9, 0, 0, "JST-9").Compare(DT(2024, 1, 1, 0, 0, 0, "UTC0")), 0);
  // Fields without a zone are server time, on both sides of a comparison.
  EXPECT_EQ(DT(2024, 1, 1, 0, 0, 0, "").Compare(DT(2024, 1, 1, 9, 0, 0, "JST-9")), 0);
  CDateTime to_server = DT(2024, 1, 1, 9, 0, 0, "JST-9");
  to_server.ConvertToZone("");
  EXPECT_EQ(Fields(to_server), "2024-01-01 00:00:00 UTC0");
  EXPECT_EQ(DT(2024, 1, 1, 9, 0, 0, "JST-9").CompareFields(DT(2024, 1, 1, 0, 0, 0, "UTC0")), 1);
  EXPECT_EQ(DT(2024, 1, 1, 8, 0, 0, "JST-9").Compare(DT(2024, 1, 1, 0, 0, 0, "UTC0")), -1);
}

TEST_F(DateTimeTest, SessionAndServerZones) {
  SetSessionTimeZone("JST-9");
  CDateTime out = DT(1999, 1, 1, 0, 0, 0, "x");
  ServerToSessionDateTime(CDate{2024, 12, 31}, CTimeOfDay{20, 0, 0, 0}, out);
  EXPECT_EQ(Fields(out), "2025-01-01 05:00:00 JST-9");
  SessionToServerDateTime(CDate{2025, 1, 1}, CTimeOfDay{5, 0, 0, 0}, out);
  EXPECT_EQ(Fields(out), "2024-12-31 20:00:00 UTC0");
  // Either part invalid: the output is left alone.
  SessionToServerDateTime(CDate{2025, 2, 30}, CTimeOfDay{5, 0, 0, 0}, out);
  ServerToSessionDateTime(CDate{2025, 1, 1}, CTimeOfDay{}, out);
  EXPECT_EQ(Fields(out), "2024-12-31 20:00:00 UTC0");

  CDateTime dt = DT(2024, 6, 1, 12, 0, 0, "zzz");
  EXPECT_EQ(ConvertToSessionZone(&dt, ""), 1);  // taken in the server zone
  EXPECT_EQ(Fields(dt), "2024-06-01 21:00:00 JST-9");
  EXPECT_EQ(ConvertToServerZone(&dt, ""), 1);   // taken in the session zone
  EXPECT_EQ(Fields(dt), "2024-06-01 12:00:00 UTC0");
  EXPECT_EQ(ConvertToServerZone(nullptr, ""), 0);
}

TEST_F(DateTimeTest, HourSteps) {
  CDateTime dt = DT(2023, 12, 31, 23, 0, 0, "UTC0");
  EXPECT_TRUE(dt.NextHour());
  EXPECT_EQ(Fields(dt), "2024-01-01 00:00:00 UTC0");
  EXPECT_FALSE(dt.NextHour());  // the date did not move
  EXPECT_EQ(Fields(dt), "2024-01-01 01:00:00 UTC0");
  dt = DT(2024, 3, 1, 0, 30, 0, "UTC0");
  EXPECT_TRUE(dt.PrevHour());
  EXPECT_EQ(Fields(dt), "2024-02-29 23:30:00 UTC0");
}

TEST_F(DateTimeTest, EmptyZoneIsTheProcesssOwn) {
  // Compared with the C library in the zone the test runs under.
  std::tm fields{};
  fields.tm_year = 124;
  fields.tm_mon = 6;
  fields.tm_mday = 1;
  fields.tm_hour = 12;
  fields.tm_isdst = -1;
  int32_t own = static_cast<int32_t>(std::mktime(&fields));
  CDateTime dt = DT(2024, 7, 1, 12, 0, 0, "UTC0");
  EXPECT_EQ(dt.GetTimeStampInZone(""), own);
  CDateTime filled;
  EXPECT_TRUE(filled.SetTimeStampInZone(own, ""));
  EXPECT_EQ(Fields(filled), "2024-07-01 12:00:00 ");
}

// The C library's TZ, set for one comparison and put back.
class LibraryZone {
 public:
  explicit LibraryZone(const std::string& tz) {
    if (const char* before = std::getenv("TZ")) before_ = before;
    setenv("TZ", tz.c_str(), 1);
    tzset();
  }
  ~LibraryZone() {
    if (before_) {
      setenv("TZ", before_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> before_;
};

// Zones of one fixed offset, against the C library's own reading of them,
// also at the ends of the timestamp range, across a leap day and at 24:00.
TEST_F(DateTimeTest, FixedOffsetZonesConvertAsTheLibraryDoes) {
  const char* zones[] = {"UTC0", "JST-9", "EST5", "IST-5:30", "NPT-5:45", "XXX24",
                         "YYY-24", "ABC12:34:56", "EST", "GMT0", "Tokyo Standard Time-9"};
  const CDateTime moments[] = {
      DT(1970, 1, 1, 0, 0, 0, ""),   DT(1970, 1, 1, 8, 59, 59, ""), DT(1969, 12, 31, 23, 0, 0, ""),
      DT(2004, 2, 29, 23, 30, 0, ""), DT(2000, 3, 1, 0, 0, 1, ""),  DT(2038, 1, 19, 3, 14, 7, ""),
      DT(2038, 1, 19, 12, 0, 0, ""), DT(2100, 12, 31, 23, 59, 59, ""), DT(1900, 1, 1, 0, 0, 0, "")};
  const int32_t stamps[] = {0, 1, 32399, 32400, 86399, 951782400, 1078012800, 2147483647};
  for (const char* zone : zones) {
    std::string tz = zone;
    CheckZoneText(tz);
    if (tz.size() == 3) tz += '0';
    for (CDateTime moment : moments) {
      std::tm fields{};
      fields.tm_year = moment.date.year - 1900;
      fields.tm_mon = moment.date.month - 1;
      fields.tm_mday = moment.date.day;
      fields.tm_hour = moment.time.hour;
      fields.tm_min = moment.time.minute;
      fields.tm_sec = moment.time.second;
      fields.tm_isdst = -1;
      int64_t expected;
      {
        LibraryZone in_zone(tz);
        expected = std::mktime(&fields);
      }
      if (expected < 0 || expected > INT32_MAX) expected = -1;
      EXPECT_EQ(moment.GetTimeStampInZone(zone), expected) << Fields(moment) << " in " << zone;
    }
    CDateTime end_of_day = DT(2004, 2, 28, 0, 0, 0, "");
    end_of_day.time.hour = 24;
    CDateTime next_day = DT(2004, 2, 29, 0, 0, 0, "");
    EXPECT_EQ(end_of_day.GetTimeStampInZone(zone), next_day.GetTimeStampInZone(zone)) << zone;
    for (int32_t seconds : stamps) {
      std::tm fields{};
      {
        LibraryZone in_zone(tz);
        const time_t t = seconds;
        ASSERT_NE(localtime_r(&t, &fields), nullptr);
      }
      CDateTime filled;
      ASSERT_TRUE(filled.SetTimeStampInZone(seconds, zone));
      CDateTime expected = DT(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                              fields.tm_hour, fields.tm_min, fields.tm_sec, zone);
      EXPECT_EQ(Fields(filled), Fields(expected)) << seconds << " in " << zone;
    }
    CDateTime kept = DT(2004, 3, 2, 10, 0, 0, "");
    EXPECT_FALSE(kept.SetTimeStampInZone(-1, zone));
    EXPECT_EQ(Fields(kept), std::string("2004-03-02 10:00:00 ") + zone);
  }
  // A text the check refuses still throws.
  EXPECT_THROW(DT(2024, 1, 1, 0, 0, 0, "").GetTimeStampInZone("AB-9"), int);
  CDateTime refused;
  EXPECT_THROW(refused.SetTimeStampInZone(0, "AB-9"), int);
}

TEST_F(DateTimeTest, ConversionsLeaveTheProcessZoneAlone) {
  const char* tz = std::getenv("TZ");
  std::optional<std::string> before;
  if (tz != nullptr) before = tz;
  DT(2024, 1, 1, 0, 0, 0, "JST-9").ConvertToZone("Pacific/Auckland");
  EXPECT_THROW(DT(2024, 1, 1, 0, 0, 0, "AB-9").GetTimeStamp(), int);
  tz = std::getenv("TZ");
  std::optional<std::string> after;
  if (tz != nullptr) after = tz;
  EXPECT_EQ(before, after);
}

TEST_F(DateTimeTest, CheckZoneText) {
  struct Case {
    const char* zone;
    const char* cut;  // null: refused with the error
    int error;
  } cases[] = {
      {"JST-9", "JST-9", 0},
      {"UTC0", "UTC0", 0},
      {"EST5EDT", "EST5EDT", 0},
      {"Tokyo Standard Time-9", "Tok-9", 0},
      {"Eastern5Daylight", "Eastern5Daylight", 0},
      // A rule and a tz database name are kept whole.
      {"EST5EDT,M3.2.0,M11.1.0", "EST5EDT,M3.2.0,M11.1.0", 0},
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3", 0},
      {"<+0545>-5:45", "<+0545>-5:45", 0},
      {"Pacific/Auckland", "Pacific/Auckland", 0},
      {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires", 0},
      {"GMT+9", "GMT+9", 0},
      {"IST-5:30", "IST-5:30", 0},
      {"EST", "EST", 0},
      {"Europe", "Eur", 0},
      {"AB-9", nullptr, 8193},
      {"AB", nullptr, 8193},
      {"", nullptr, 8193},
      {"EST5ED", nullptr, 8194},
      // A name the tz database does not have, or a rule that is no rule, is
      // refused rather than read as something else.
      {"Europe/Berln", nullptr, 8193},
      {"right/Asia/Tokyo", nullptr, 8193},
      {"Asia/../../etc/passwd", nullptr, 8193},
      {"CET-1CEST,M3.5.0,M13.5.0", nullptr, 8193},
      {"CET-1CEST,M3.5.0", nullptr, 8193},
      // Nothing outside the zone directory is ever read.
      {"../../etc/passwd", nullptr, 8193},
      {"/tm", nullptr, 8193},
      {":Asia/Tokyo", nullptr, 8193},
      {"A/B-9", nullptr, 8193},
      {"EST99", nullptr, 8193},
      {"EST5:99", nullptr, 8193},
      {"EST5x/E", nullptr, 8193},
      {"JST-9jd1", nullptr, 8194},
  };
  for (const Case& c : cases) {
    if (c.cut == nullptr) {
      EXPECT_EQ(ZoneError(c.zone), c.error) << c.zone;
      continue;
    }
    std::string text = c.zone;
    EXPECT_NO_THROW(CheckZoneText(text)) << c.zone;
    EXPECT_EQ(text, c.cut) << c.zone;
  }
}

TEST_F(DateTimeTest, ZoneOffsets) {
  EXPECT_EQ(GetZoneOffsetMinutes("JST-9"), 540);
  EXPECT_EQ(GetZoneOffsetMinutes("UTC0"), 0);
  EXPECT_EQ(GetZoneOffsetMinutes("IST-5:30"), 330);
  EXPECT_EQ(GetZoneOffsetMinutes("XYZ3"), -180);
  EXPECT_EQ(GetZoneOffsetMinutes("Asia/Kathmandu"), 345);
  // A name without offset is UTC, even where a zone file of that name exists.
  EXPECT_EQ(GetZoneOffsetMinutes("EST"), 0);
  EXPECT_THROW(GetZoneOffsetMinutes("AB-9"), int);
}

TEST_F(DateTimeTest, DefaultZoneTextFromNames) {
  EXPECT_EQ(MakeZoneTextFromNames("Tokyo Standard Time", "Tokyo Daylight Time", -32400),
            "TST-9TDT");
  EXPECT_EQ(MakeZoneTextFromNames("Eastern Standard Time", "Eastern Daylight Time", 18000),
            "EST5EDT");
  EXPECT_EQ(MakeZoneTextFromNames("Pacific", "Pacific", 28800), "PPP8PPP");
  EXPECT_EQ(MakeZoneTextFromNames("JST", "JDT", -32400), "   -9   ");
  EXPECT_FALSE(BuildDefaultZoneText().empty());
}

}  // namespace
