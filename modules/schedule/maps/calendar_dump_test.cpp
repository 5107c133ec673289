// odbtool dump shows a calendar map's nodes with their spans.
#include <gtest/gtest.h>

#include <string>

#include "modules/schedule/maps/calendar_test_support.h"
#include "tools/odbtool_run.h"

namespace {

using CalendarDumpTest = CalendarFixture;

// Stores one single event and one series, then looks in the tool's output for each node class with
// its key. The unset limit of the series must be printed as "none".
TEST_F(CalendarDumpTest, NodesShowTheirSpans) {
  AddSpan(MakeDateTime(2004, 2, 29, 10, 0), MakeDateTime(2004, 2, 29, 11, 30));
  Add(Keys().Date(2024, 5, 6).Null().Time(9, 0).Time(10, 0).Text("week").Int(1).Int(0));
  // The tool reads the database by its path, so the entries must be committed and the database
  // closed before it runs.
  ASSERT_TRUE(db_.Commit(true));
  db_.Close();
  const OdbtoolResult result = RunOdbtool("dump '" + path_ + "'");
  ASSERT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find("class CalendarMap"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("class SpotNode"), std::string::npos);
  EXPECT_NE(result.out.find("key \"2004-02-29 10:00:00.00 .. 2004-02-29 11:30:00.00\""),
            std::string::npos);
  EXPECT_NE(result.out.find("class RegularNode"), std::string::npos);
  EXPECT_NE(result.out.find("key \"2024-05-06 .. none, 09:00:00.00-10:00:00.00, pattern 1 day 1\""),
            std::string::npos);
}

}  // namespace
