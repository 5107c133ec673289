/*
 * Exercises the maintenance window writer and reader against real files and compares the exact
 * bytes, since the four-line layout is the contract between the two. Writer tests go through a
 * helper that turns a thrown error into its number, with 0 for success, so accepted and refused
 * windows are checked alike. Reader tests put raw text into the file themselves, which lets them
 * feed damaged layouts the writer would never produce.
 */
#include "modules/admin/maintenance_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/file.h"
#include "store/base/error_of.h"
#include "store/base/scratch_dir.h"

namespace {

using admin::MinuteTime;

class MaintenanceFileTest : public ::testing::Test {
 protected:
  // Opened in binary so that CR LF comes back unchanged and the comparisons see the bytes as
  // written.
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The temporary stream truncates the old contents and closes at the end of the statement, so a
  // read that follows sees exactly this text.
  void Write(const std::string& contents) const {
    std::ofstream(path_, std::ios::binary) << contents;
  }
  int WriteWindow(CTimeOfDay start, CTimeOfDay end, const char* message, const char* zone,
                  bool cancel = false) {
    return ErrorOf([&] { admin::WriteMaintenanceFile(path_, start, end, message, zone, cancel); });
  }

  // Must stay declared before `path_`, whose initializer calls it; members are initialized in
  // declaration order.
  ScratchDir scratch_;
  std::string path_ = scratch_.Path("maint");
};

TEST_F(MaintenanceFileTest, AWindowIsWrittenAsFourLines) {
  EXPECT_EQ(WriteWindow(MinuteTime(22, 0), MinuteTime(23, 30), "Back soon", "UTC0"), 0);
  EXPECT_EQ(Contents(), "Maintenance : File\r\nsh=22sm=00eh=23em=30\r\nBack soon\r\nUTC0\r\n");
  // The end of the day is a valid end; line breaks cannot add lines.
  EXPECT_EQ(WriteWindow(MinuteTime(7, 5), MinuteTime(24, 0), "a\r\nb\nc", ""), 0);
  // CR and LF each become one blank, so "a\r\nb" gets two blanks and "b\nc" one. The empty zone
  // skips the zone checks and still takes its own, empty, fourth line.
  EXPECT_EQ(Contents(), "Maintenance : File\r\nsh=07sm=05eh=24em=00\r\na  b c\r\n\r\n");
}

TEST_F(MaintenanceFileTest, ARefusedWindowKeepsTheFile) {
  ASSERT_EQ(WriteWindow(MinuteTime(22, 0), MinuteTime(23, 30), "kept", "UTC0"), 0);
  const std::string kept = Contents();
  // The writer's order of checks shows in the rows: 24:30 to 25:00 has both times invalid, yet
  // gives 10405 because the start is tested first. A window across midnight, 23:59 to 0:30, counts
  // as start after end.
  struct Case {
    CTimeOfDay start, end;
    const char* zone;
    int error;
  } cases[] = {
      {MinuteTime(23, 59), MinuteTime(0, 30), "UTC0", 10414},
      {MinuteTime(10, 0), MinuteTime(10, 0), "UTC0", 10414},
      {MinuteTime(24, 30), MinuteTime(25, 0), "UTC0", 10405},
      {MinuteTime(10, 0), MinuteTime(10, 60), "UTC0", 10404},
      // 280 would wrap to 24 in a time's byte.
      {MinuteTime(280, 0), MinuteTime(23, 0), "UTC0", 10405},
      {MinuteTime(10, 0), MinuteTime(11, 0), nullptr, 10416},
      {MinuteTime(10, 0), MinuteTime(11, 0), "XY1", 8193},
      // Only a zone known as typed: no bare city, no offset the old cut
      // would make of a typo, no tz name the database lacks.
      {MinuteTime(10, 0), MinuteTime(11, 0), "Tokyo", 8193},
      {MinuteTime(10, 0), MinuteTime(11, 0), "JST+-9", 8193},
      {MinuteTime(10, 0), MinuteTime(11, 0), "Asia/Tokio", 8193},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteWindow(c.start, c.end, "new", c.zone), c.error) << c.error;
    // Compared after each row; the message "new" differs from the stored "kept", so a write by a
    // refused window would show here.
    EXPECT_EQ(Contents(), kept);
  }
}

TEST_F(MaintenanceFileTest, TzNamesAndPosixTextsAreTaken) {
  for (const char* zone : {"Asia/Tokyo", "America/Santiago", "UTC", "JST-9", "EST5EDT",
                           "<+0545>-5:45", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
    // Zones are stored as typed, and the empty message still leaves its line in place.
    EXPECT_EQ(WriteWindow(MinuteTime(1, 0), MinuteTime(2, 0), "", zone), 0) << zone;
    EXPECT_EQ(Contents(), std::string("Maintenance : File\r\nsh=01sm=00eh=02em=00\r\n\r\n") + zone +
                              "\r\n");
  }
}

TEST_F(MaintenanceFileTest, CancelRemovesTheFileWhateverTheTimes) {
  ASSERT_EQ(WriteWindow(MinuteTime(22, 0), MinuteTime(23, 30), "", "UTC0"), 0);
  // The cancel branch returns before the checks, so invalid times and null texts do not matter.
  // The repeat below finds no file and still gives 0.
  EXPECT_EQ(WriteWindow(MinuteTime(99, 0), MinuteTime(-1, 0), nullptr, nullptr, true), 0);
  EXPECT_FALSE(platform::PathExists(path_));
  EXPECT_EQ(WriteWindow(MinuteTime(99, 0), MinuteTime(-1, 0), nullptr, nullptr, true), 0);
}

TEST_F(MaintenanceFileTest, TheReaderTakesWhatTheFileSupplies) {
  // In the third row "7x" becomes 7 * 10 + ('x' - '0') = 70 + 72 = 142, which MinuteTime turns
  // into the null time, seen here as -1. That row also has an empty third line, which replaces the
  // message, while the absent fourth line keeps the zone.
  struct Case {
    const char* contents;
    int start_hour, start_minute, end_hour, end_minute;
    const char* message;
    const char* zone;
  } cases[] = {
      {"Maintenance : File\r\nsh=22sm=00eh=23em=30\r\nBack soon\r\nUTC0\r\n", 22, 0, 23, 30,
       "Back soon", "UTC0"},
      // A missing key, and a key with fewer than two characters after it, read 0.
      {"x\nsm=15sh=01em=4\n", 1, 15, 0, 0, "(kept)", "(kept)"},
      // Two characters are read as digits unchecked: "7x" is no hour.
      {"x\r\nsh=7xsm=00eh=08em=00\r\n\r\n", -1, -1, 8, 0, "", "(kept)"},
      // Without a second line the times stay as they were.
      {"Maintenance : File\r\n", 99, 99, 99, 99, "(kept)", "(kept)"},
  };
  for (const Case& c : cases) {
    Write(c.contents);
    // 99 is neither a valid hour nor a valid minute, so a time left untouched cannot be mistaken
    // for one read from the file.
    CTimeOfDay start{99, 99, 0, 0};
    CTimeOfDay end{99, 99, 0, 0};
    std::string message = "(kept)";
    std::string zone = "(kept)";
    admin::ReadMaintenanceFile(path_, start, end, message, zone);
    SCOPED_TRACE(c.contents);
    EXPECT_EQ(start.hour, c.start_hour);
    EXPECT_EQ(start.minute, c.start_minute);
    EXPECT_EQ(end.hour, c.end_hour);
    EXPECT_EQ(end.minute, c.end_minute);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(zone, c.zone);
  }
  // With the file gone the reader returns before it assigns anything, so the caller's values
  // survive.
  platform::RemoveFile(path_);
  CTimeOfDay start{1, 2, 0, 0};
  CTimeOfDay end{3, 4, 0, 0};
  std::string message = "m";
  std::string zone = "z";
  admin::ReadMaintenanceFile(path_, start, end, message, zone);
  EXPECT_EQ(start.hour, 1);
  EXPECT_EQ(message, "m");
}

}  // namespace
