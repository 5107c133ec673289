// The conversions of zones with summer time, against an independent
// implementation: Python's zoneinfo over the same tzdata. Python finds every
// change of 2027 in each zone and answers, around each, the local fields of
// instants every 30 minutes and the instant of local times every 30 minutes
// (the skipped hour of spring counting with the offset before the change,
// the repeated hour of autumn as its first instant). Every text that stands
// for the zone must give the same answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/time/time_zone.h"
#include "store/objects/date_time.h"
#include "store/objects/locale.h"
#include "store/time/time_zone.h"

namespace {

const char kScript[] = R"(
import sys, zoneinfo
from datetime import datetime, timedelta, timezone
zoneinfo.reset_tzpath([sys.argv[1]])
utc = timezone.utc
for name in sys.argv[2:]:
    zone = zoneinfo.ZoneInfo(name)
    moment = datetime(2027, 1, 1, tzinfo=utc)
    changes = []
    while moment.year == 2027:
        later = moment + timedelta(hours=1)
        if moment.astimezone(zone).utcoffset() != later.astimezone(zone).utcoffset():
            changes.append(later)
        moment = later
    # Zones without summer time: the middle of both halves of the year.
    around = changes or [datetime(2027, 1, 15, 12, tzinfo=utc), datetime(2027, 7, 15, 12, tzinfo=utc)]
    print("C", name, len(changes))
    for change in around:
        for step in range(-8, 9):
            t = change + timedelta(minutes=30 * step)
            l = t.astimezone(zone)
            print("U", name, int(t.timestamp()), l.strftime("%Y %m %d %H %M %S"), int(l.dst().total_seconds() != 0))
        wall = change.astimezone(zone).replace(tzinfo=None, fold=0)
        for step in range(-8, 9):
            w = wall + timedelta(minutes=30 * step)
            print("L", name, w.strftime("%Y %m %d %H %M %S"), int(w.replace(tzinfo=zone).timestamp()))
)";

struct Expected {
  std::map<std::string, int> changes;
  std::vector<std::string> lines;
};

std::string ZoneDirectory() {
  const char* dir = std::getenv("TZDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
}

Expected RunZoneinfo(const std::vector<std::string>& names) {
  Expected expected;
  const std::string script = ::testing::TempDir() + "zone_rules_expected.py";
  std::ofstream(script) << kScript;
  std::string command = "python3 '" + script + "' '" + ZoneDirectory() + "'";
  for (const std::string& name : names) command += " '" + name + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return expected;
  std::string output;
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  pclose(pipe);
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("C ", 0) == 0) {
      std::istringstream fields(line.substr(2));
      std::string name;
      int count = 0;
      fields >> name >> count;
      expected.changes[name] = count;
    } else {
      expected.lines.push_back(line);
    }
  }
  return expected;
}

std::string FieldsText(const CDateTime& dt) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d %02d %02d %02d %02d %02d", dt.date.year, dt.date.month,
                dt.date.day, dt.time.hour, dt.time.minute, dt.time.second);
  return text;
}

TEST(ZoneRulesTest, InstantsAcrossThe2027ChangesAgreeWithZoneinfo) {
  // Each zone of the database with the texts that must follow it: the name,
  // the personal zone list's rule, and the older texts without a rule that
  // stored profiles, cookies and peers hold.
  const std::map<std::string, std::vector<std::string>> texts = {
      {"America/New_York", {"America/New_York", "EST5EDT,M3.2.0,M11.1.0", "EST5EDT"}},
      {"Europe/London", {"Europe/London", "GMT0BST,M3.5.0/1,M10.5.0", "GMT0BST"}},
      {"Europe/Berlin", {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST"}},
      {"Australia/Sydney",
       {"Australia/Sydney", "AEST-10AEDT,M10.1.0,M4.1.0/3", "AEST-10AEDT", "AES-10AED"}},
      {"Pacific/Auckland",
       {"Pacific/Auckland", "NZST-12NZDT,M9.5.0,M4.1.0/3", "NZST-12NZDT", "NZS-12NZD"}},
      {"Asia/Tokyo", {"Asia/Tokyo", "JST-9"}},
      {"Etc/UTC", {"Etc/UTC", "UTC0"}},
  };
  std::vector<std::string> names;
  for (const auto& [name, zone_texts] : texts) names.push_back(name);
  const Expected expected = RunZoneinfo(names);
  ASSERT_EQ(expected.changes.size(), texts.size()) << "python3 with zoneinfo gave no table";
  EXPECT_EQ(expected.changes.at("America/New_York"), 2);
  EXPECT_EQ(expected.changes.at("Pacific/Auckland"), 2);
  EXPECT_EQ(expected.changes.at("Asia/Tokyo"), 0);
  SetServerTimeZone("UTC0");
  int checked = 0;
  for (const std::string& line : expected.lines) {
    std::istringstream fields(line);
    std::string kind;
    std::string name;
    fields >> kind >> name;
    if (kind == "U") {
      int64_t utc = 0;
      int year, month, day, hour, minute, second, daylight;
      fields >> utc >> year >> month >> day >> hour >> minute >> second >> daylight;
      char want[32];
      std::snprintf(want, sizeof want, "%04d %02d %02d %02d %02d %02d", year, month, day, hour,
                    minute, second);
      for (const std::string& zone : texts.at(name)) {
        CDateTime local;
        ASSERT_TRUE(local.SetTimeStampInZone(static_cast<int32_t>(utc), zone)) << zone;
        EXPECT_EQ(FieldsText(local), want) << utc << " in " << zone;
        std::tm tm_fields{};
        platform::LocalFieldsIn(ZoneRuleOf(zone), utc, &tm_fields);
        EXPECT_EQ(tm_fields.tm_isdst, daylight) << utc << " in " << zone;
        // From the server's zone into this one, as a view converts it.
        CDateTime server;
        server.SetTimeStampInZone(static_cast<int32_t>(utc), "UTC0");
        server.ConvertToZone(zone);
        EXPECT_EQ(FieldsText(server), want) << utc << " converted to " << zone;
        ++checked;
      }
    } else if (kind == "L") {
      int year, month, day, hour, minute, second;
      int64_t utc = 0;
      fields >> year >> month >> day >> hour >> minute >> second >> utc;
      for (const std::string& zone : texts.at(name)) {
        CDateTime local;
        local.Set(year, month, day, hour, minute, second, 0);
        EXPECT_EQ(local.GetTimeStampInZone(zone), utc) << line << " in " << zone;
        ++checked;
      }
    }
  }
  SetServerTimeZone("");
  // 17 instants and 17 local times around two changes (or two dates) of
  // each zone, in each of its 21 texts.
  EXPECT_EQ(checked, 21 * 2 * 17 * 2);
}

// The names of the zones, as the C library gives them, come from the rules.
TEST(ZoneRulesTest, NamesAndOffsetsOfRules) {
  struct Case {
    const char* zone;
    const char* standard;
    const char* daylight;
    long west;
  } cases[] = {
      {"Pacific/Auckland", "NZST", "NZDT", -43200},
      {"NZST-12NZDT,M9.5.0,M4.1.0/3", "NZST", "NZDT", -43200},
      {"America/New_York", "EST", "EDT", 18000},
      {"JST-9", "JST", "", -32400},
      {"<+0545>-5:45", "+0545", "", -20700},
  };
  for (const Case& c : cases) {
    const platform::ZoneRule& rule = ZoneRuleOf(c.zone);
    EXPECT_EQ(rule.StandardName(), c.standard) << c.zone;
    EXPECT_EQ(rule.DaylightName(), c.daylight) << c.zone;
    EXPECT_EQ(rule.SecondsWest(), c.west) << c.zone;
  }
}

// A rule's days in the three forms POSIX has, and times beyond one day.
TEST(ZoneRulesTest, PosixRuleForms) {
  struct Case {
    const char* zone;
    int year, month, day, hour;  // a UTC moment
    int offset_east;
  } cases[] = {
      // Julian day 60 is 1 March in every year, day 59 (zero-based) is 1 March
      // only outside leap years.
      {"AAA0BBB,J60/0,J300/0", 2028, 3, 1, 0, 3600},
      {"AAA0BBB,J60/0,J300/0", 2028, 2, 29, 23, 0},
      {"AAA0BBB,59/0,300/0", 2028, 2, 29, 0, 3600},
      {"AAA0BBB,59/0,300/0", 2027, 3, 1, 0, 3600},
      // Summer all year round.
      {"EST5EDT,0/0,J365/25", 2027, 7, 1, 0, -4 * 3600},
      {"EST5EDT,0/0,J365/25", 2027, 1, 1, 12, -4 * 3600},
      // Greenland's rule, changing at -1:00 and 0:00 local time.
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2027, 3, 28, 1, -3600},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2027, 3, 28, 0, -7200},
  };
  for (const Case& c : cases) {
    std::tm fields{};
    fields.tm_year = c.year - 1900;
    fields.tm_mon = c.month - 1;
    fields.tm_mday = c.day;
    fields.tm_hour = c.hour;
    const int32_t utc = platform::MakeUtcTimeStamp(&fields);
    EXPECT_EQ(ZoneRuleOf(c.zone).At(utc).offset_east, c.offset_east)
        << c.zone << " at " << c.year << "-" << c.month << "-" << c.day << " " << c.hour;
  }
}

}  // namespace
