// The sync pages as a sync client meets them: qrv4.exe run as CGI against a
// temporary instance with the site's own pages, after a form login. Uploads
// are POSTs whose bodies end as the client's do; downloads are GETs. What
// they guard: an uploaded event comes back in the download with its
// relation, a series keeps its pattern and exceptions and goes with its
// pair, nobody without a login reads or writes anything, and the settings
// line carries the address items of the device type.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/sync_client_test_support.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

using synctest::Fields;
using synctest::Lines;

struct Day {
  int year, month, day;
  std::string Upload() const {
    return "da." + std::to_string(year) + "." + std::to_string(month) + "." + std::to_string(day);
  }
  std::string Shown() const {
    return std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day);
  }
};

// Today plus the days, in the machine's zone (the instance's server zone).
Day DaysFromToday(int days) {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  today.tm_mday += days;
  today.tm_hour = 12;
  std::mktime(&today);
  return {today.tm_year + 1900, today.tm_mon + 1, today.tm_mday};
}

// The first day from tomorrow on that falls on the weekday (0 Sunday).
int DaysToWeekday(int weekday) {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  int days = 1;
  while ((today.tm_wday + days) % 7 != weekday) ++days;
  return days;
}

class SyncPagesTest : public synctest::SyncClientTest {
 protected:
  // The download line of the event, split; empty when there is none.
  static std::vector<std::string> EventLine(const std::vector<std::string>& lines,
                                            const std::string& id) {
    for (const std::string& line : lines) {
      if (line.empty()) break;
      std::vector<std::string> fields = Fields(line);
      if (!fields.empty() && fields[0] == id) return fields;
    }
    return {};
  }

  // The lines after the empty line and "relation".
  static std::vector<std::string> RelationPart(const std::vector<std::string>& lines) {
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].empty() && lines[i + 1] == "relation") {
        return {lines.begin() + static_cast<long>(i) + 2, lines.end()};
      }
    }
    return {"no relation part"};
  }

};

TEST_F(SyncPagesTest, AnUploadedEventComesBackWithItsRelation) {
  const Day day = DaysFromToday(7);
  const std::vector<std::string> reply =
      Upload("page=SyncCalendar&label=T&i=0&sd=" + day.Upload() +
             "&st=tm.9.0.0&et=tm.10.0.0&c=Meet&d=Room&s=5&i=0&rt=ts.-1");
  ASSERT_EQ(reply.size(), 2u) << "the relation time and one pair";
  const long relation_time = std::stol(reply[0]);
  EXPECT_GT(relation_time, 0);
  ASSERT_EQ(reply[1].rfind("5,", 0), 0u) << reply[1];
  const std::string id = reply[1].substr(2);

  const std::vector<std::string> lines = Download("page=SyncCalendar&label=T");
  const std::vector<std::string> fields = EventLine(lines, id);
  ASSERT_GE(fields.size(), 13u) << "no line of the event";
  EXPECT_EQ(fields[1].rfind("ts.", 0), 0u) << fields[1];
  const std::vector<std::string> expected = {
      id, fields[1], "", day.Shown(), day.Shown(), "9:00", "10:00", "", "", "", "", "Meet", "Room"};
  EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 13), expected);
  const std::vector<std::string> relation = RelationPart(lines);
  EXPECT_EQ(relation, (std::vector<std::string>{"ts." + std::to_string(relation_time), id + ",5"}));
}

TEST_F(SyncPagesTest, ATitleCannotAddRelationLines) {
  const Day day = DaysFromToday(2);
  const std::vector<std::string> reply =
      Upload("page=SyncCalendar&label=T&i=0&sd=" + day.Upload() +
             "&c=x%0A%0Arelation%0A99%2C1&m=%22quoted%22&s=3&i=0&rt=ts.-1");
  ASSERT_EQ(reply.size(), 2u);
  const std::string id = reply[1].substr(2);
  const std::vector<std::string> lines = Download("page=SyncCalendar&label=T");
  const std::vector<std::string> fields = EventLine(lines, id);
  ASSERT_GE(fields.size(), 14u);
  EXPECT_EQ(fields[11], "x\n\nrelation\n99,1") << "one field, its line breaks kept";
  EXPECT_EQ(fields[13], "\"quoted\"");
  EXPECT_EQ(RelationPart(lines).size(), 2u) << "the time and the event's own pair";
}

TEST_F(SyncPagesTest, ASeriesKeepsItsPatternAndGoesWithItsPair) {
  const int first = DaysToWeekday(3);
  const Day start = DaysFromToday(first);
  const Day excepted = DaysFromToday(first + 7);
  const std::vector<std::string> reply = Upload(
      "page=SyncCalendar&label=T&i=0&sd=" + start.Upload() +
      "&st=tm.9.0.0&et=tm.10.0.0&t=w&n=3&c=Weekly&e=" + excepted.Upload() + "&s=8&i=0&rt=ts.-1");
  ASSERT_EQ(reply.size(), 2u);
  const std::string id = reply[1].substr(2);

  const std::vector<std::string> fields = EventLine(Download("page=SyncCalendar&label=T"), id);
  ASSERT_GE(fields.size(), 15u) << "no line of the series";
  EXPECT_EQ(fields[2], start.Shown()) << "the series' start";
  EXPECT_EQ(fields[3], start.Shown());
  EXPECT_EQ(fields[4], "") << "no last date";
  EXPECT_EQ(fields[5], "9:00");
  EXPECT_EQ(fields[7], "w");
  EXPECT_EQ(fields[8], "3");
  EXPECT_EQ(fields[11], "Weekly");
  EXPECT_EQ(fields[14], excepted.Shown());

  Upload("page=SyncCalendar&label=T&i=" + id + "&pd=" + start.Upload() + "&i=0&rt=ts.-1");
  const std::vector<std::string> after = Download("page=SyncCalendar&label=T");
  EXPECT_TRUE(EventLine(after, id).empty()) << "the series went";
  for (const std::string& line : RelationPart(after)) {
    EXPECT_EQ(line.rfind(id + ",", 0), std::string::npos) << "and its pair";
  }
}

// A client whose zone (the "stz" cookie) lies west of the server's (UTC0
// here): 17:00 there is the server's next date at any time of year. The
// download gives back the dates the client sent, also for an event without
// times, and a change the client names by that date moves the event.
TEST_F(SyncPagesTest, AnEveningEventWestOfTheServerComesBackOnItsDay) {
  cookie_ += "; stz=PST8PDT";
  const Day day = DaysFromToday(DaysToWeekday(2));
  std::string ids[2];
  const std::string records[2] = {"&st=tm.17.0.0&et=tm.18.0.0&c=Evening", "&c=AllDay"};
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::string> reply = Upload("page=SyncCalendar&label=T&i=0&sd=" +
                                                  day.Upload() + records[i] + "&s=" +
                                                  std::to_string(i + 1) + "&i=0&rt=ts.-1");
    ASSERT_EQ(reply.size(), 2u);
    ids[i] = reply[1].substr(2);
  }
  std::vector<std::string> lines = Download("page=SyncCalendar&label=T");
  std::vector<std::string> evening = EventLine(lines, ids[0]);
  ASSERT_GE(evening.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(evening.begin() + 3, evening.begin() + 7),
            (std::vector<std::string>{day.Shown(), day.Shown(), "17:00", "18:00"}));
  const std::vector<std::string> all_day = EventLine(lines, ids[1]);
  ASSERT_GE(all_day.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(all_day.begin() + 3, all_day.begin() + 7),
            (std::vector<std::string>{day.Shown(), day.Shown(), "", ""}));

  Upload("page=SyncCalendar&label=T&i=" + ids[0] + "&pd=" + day.Upload() + "&sd=" +
         day.Upload() + "&st=tm.18.0.0&et=tm.19.0.0&c=Evening&i=0&rt=ts.-1");
  evening = EventLine(Download("page=SyncCalendar&label=T"), ids[0]);
  ASSERT_GE(evening.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(evening.begin() + 3, evening.begin() + 7),
            (std::vector<std::string>{day.Shown(), day.Shown(), "18:00", "19:00"}));
}

// An event from 09:00 on one day to a later day without an end time ends
// at 24:00 of that day in the client's zone, not the server's: west of the
// server (UTC0 here) it came back ending at 16:00 or 17:00.
TEST_F(SyncPagesTest, AnEventWithoutAnEndTimeEndsAtTheClientsMidnight) {
  cookie_ += "; stz=PST8PDT";
  const Day first = DaysFromToday(7);
  const Day last = DaysFromToday(8);
  const std::vector<std::string> reply =
      Upload("page=SyncCalendar&label=T&i=0&sd=" + first.Upload() + "&ed=" + last.Upload() +
             "&st=tm.9.0.0&c=Trip&s=1&i=0&rt=ts.-1");
  ASSERT_EQ(reply.size(), 2u);
  const std::vector<std::string> fields =
      EventLine(Download("page=SyncCalendar&label=T"), reply[1].substr(2));
  ASSERT_GE(fields.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 3, fields.begin() + 7),
            (std::vector<std::string>{first.Shown(), last.Shown(), "9:00", "24:00"}));
}

TEST_F(SyncPagesTest, NobodyWithoutALoginReadsOrWrites) {
  const Day day = DaysFromToday(3);
  EXPECT_EQ(
      Upload("page=SyncCalendar&label=T&i=0&sd=" + day.Upload() + "&c=X&s=1&i=0&rt=ts.-1", false),
      std::vector<std::string>{"ErrorCode,10101"});
  for (const char* page : {"page=SyncCalendar&label=T", "page=SyncSetting&dtype=Test&max=38",
                           "page=SyncRelation&app=X&label=T"}) {
    EXPECT_EQ(Download(page, false), std::vector<std::string>{"ErrorCode,10101"}) << page;
  }
  const std::vector<std::string> own = Download("page=SyncCalendar&label=T");
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own[0], "") << "the refused upload made no event";
}

TEST_F(SyncPagesTest, TheSettingsLineCarriesTheItemsOfTheDeviceType) {
  Request config;
  config.method = "POST";
  config.body =
      "page=SyncConfigTest&Address=1&AddressStyle=Sync&AddressRefresh=1&DType=Test"
      "&AddressItem15=-10&schedule=1&ScheduleStyle=Down&ScheduleFrom=2&ScheduleTo=6";
  config.cookies = cookie_;
  const Response stored = instance_.Run(config);
  ASSERT_TRUE(stored.well_formed) << stored.raw;
  ASSERT_EQ(cgitest::ErrorCode(stored), "") << stored.raw;

  std::vector<std::string> address;
  std::vector<std::string> schedule;
  for (const std::string& line : Download("page=SyncSetting&dtype=Test&max=38")) {
    std::vector<std::string> fields = Fields(line);
    if (!fields.empty() && fields[0] == "a") address = fields;
    if (!fields.empty() && fields[0] == "s") schedule = fields;
  }
  ASSERT_EQ(address.size(), 107u);
  EXPECT_EQ(std::vector<std::string>(address.begin(), address.begin() + 4),
            (std::vector<std::string>{"a", "Sync", "1", "38"}));
  EXPECT_EQ(address[6].rfind("ts.", 0), 0u) << address[6];
  EXPECT_EQ(address[21], "-10") << "the 22nd field is item 15";
  EXPECT_EQ(address[22], "0") << "an unset item";
  EXPECT_EQ(schedule, (std::vector<std::string>{"s", "Down", "2", "6"}));
}

// A series entered in New York on 26 October 2027, Tuesdays 10:00-11:00,
// downloaded in December, after the change back: the client repeats it
// from its first occurrence, at 10:00 in New York and 23:00 in Tokyo, not
// from the times the occurrences of December have in Tokyo (00:00).
TEST_F(SyncPagesTest, ASeriesGoesWithItsFirstOccurrencesTimes) {
  const auto run = [&](const std::string& zone, bool post, const std::string& text) {
    cgitest::Request request;
    // The zone named by the query holds over whatever the user has stored.
    if (post) {
      request.method = "POST";
      request.query = "stz=" + zone;
      request.body = text + synctest::kUploadSuffix;
    } else {
      request.query = text + synctest::kDownloadSuffix + "&stz=" + zone;
    }
    request.cookies = cookie_;
    request.environment["TZ"] = "UTC0";
    request.environment["QRV_CLOCK"] = "1829304000";  // 2027-12-20 12:00 UTC
    const cgitest::Response response = instance_.Run(request);
    EXPECT_TRUE(response.well_formed) << response.raw;
    return Lines(response.body);
  };
  const std::vector<std::string> reply =
      run("EST5EDT", true,
          "page=SyncCalendar&label=T&i=0&sd=da.2027.10.26&st=tm.10.0.0&et=tm.11.0.0&t=w&n=2"
          "&c=Weekly&s=8&i=0&rt=ts.-1");
  ASSERT_EQ(reply.size(), 2u) << reply.front();
  const std::string id = reply[1].substr(2);
  struct Case {
    const char* zone;
    std::vector<std::string> first;  // series start, start date, start and end time
  } cases[] = {
      {"EST5EDT", {"2027/10/26", "2027/10/26", "", "10:00", "11:00"}},
      {"JST-9", {"2027/10/26", "2027/10/26", "", "23:00", "0:00"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> fields = EventLine(run(c.zone, false, "page=SyncCalendar&label=T"), id);
    ASSERT_GE(fields.size(), 9u) << c.zone;
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 2, fields.begin() + 7), c.first) << c.zone;
    EXPECT_EQ(fields[7], "w");
    EXPECT_EQ(fields[8], "2");
  }
}

}  // namespace

