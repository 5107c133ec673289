// The odbtool program, run as a user runs it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "store/base/scratch_dir.h"
#include "tools/odbtool_run.h"

namespace {

// Drives the built odbtool program through RunOdbtool and checks its exit status and printed text.
// GoogleTest makes a new fixture for each test, so each starts with its own scratch directory and
// creates its own t.odb there. Changes go through the program's commands, while damage is made by
// rewriting the file's bytes between two runs. Several tests also look at t.odb.mrr, the mirror
// that a write keeps beside the database.
class OdbtoolTest : public ::testing::Test {
 protected:
  // Quoted for the shell, since RunOdbtool passes its arguments on as shell text. Calls that open
  // the file directly take dir_.Path without the quotes.
  std::string Db() const { return "'" + dir_.Path("t.odb") + "'"; }
  ScratchDir dir_;
};

TEST_F(OdbtoolTest, CreateSetGetAndDump) {
  ASSERT_EQ(RunOdbtool("create " + Db()).status, 0);
  // This copy stands in as the mirror before the first write. The set below must then leave both
  // files equal byte for byte.
  EXPECT_EQ(std::filesystem::file_size(dir_.Path("t.odb")), 524288u);
  std::filesystem::copy_file(dir_.Path("t.odb"), dir_.Path("t.odb.mrr"));

  ASSERT_EQ(RunOdbtool("set " + Db() + " 1 Name abc").status, 0);
  // The value was set as "Name" and is read as "name", so the lookup must ignore case.
  const OdbtoolResult get = RunOdbtool("get " + Db() + " 1 name");
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out, "abc\n");
  EXPECT_EQ(ScratchDir::ReadAll(dir_.Path("t.odb")), ScratchDir::ReadAll(dir_.Path("t.odb.mrr")));

  const OdbtoolResult dump = RunOdbtool("dump " + Db());
  ASSERT_EQ(dump.status, 0);
  for (const char* line : {"first block 28", "free list head 52", "object 1 handle 4208",
                           "class Object capacity 24", "property Name = wtext \"abc\"",
                           "52 size 16 free, prev -1 next 4236", "page 96 level 0 entries 1"}) {
    // The offsets depend on each other: the page at 96 takes the 4112 bytes that space reports
    // below, and 96 + 4112 = 4208 is the handle of object 1.
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
  }

  // The root's 23 bytes: its head of 12, "Object" and "Name" one byte each
  // as stored names, the value, three empty lists.
  const OdbtoolResult space = RunOdbtool("space " + Db());
  ASSERT_EQ(space.status, 0);
  for (const char* line : {"file 524288 bytes\n", "\nObject 1 40 24 23 1 1 1 0 0\n",
                           "block heads and tags 16\n", "capacities past their records 1\n",
                           "table pages 1 4112 bytes\n", "free blocks 2 520048 bytes\n"}) {
    // The Object row agrees with the totals: 40 - 24 = 16 for heads and tags, and 24 - 23 = 1 past
    // the record. The line feeds in the patterns keep a longer number from matching.
    EXPECT_NE(space.out.find(line), std::string::npos) << line << "\n" << space.out;
  }
}

TEST_F(OdbtoolTest, FailuresPrintTheirCause) {
  ASSERT_EQ(RunOdbtool("create " + Db()).status, 0);
  const OdbtoolResult exists = RunOdbtool("create " + Db());
  EXPECT_NE(exists.status, 0);
  EXPECT_NE(exists.out.find("cause 3"), std::string::npos) << exists.out;

  // The cause's words and the errno, not its number alone; a restore says
  // what it found of the two files.
  for (const char* command : {"get", "restore", "dump"}) {
    // The command is a char pointer, so one side is made a std::string to compare text and not
    // addresses. Only get needs an object and a property after the path.
    const std::string tail = command == std::string("get") ? " 1 Name" : "";
    const OdbtoolResult missing =
        RunOdbtool(std::string(command) + " '" + dir_.Path("none.odb") + "'" + tail);
    EXPECT_NE(missing.status, 0) << command;
    const std::string expected =
        command == std::string("restore")
            ? "neither the database nor a mirror of it is there"
            : "file error cause 2: the file does not exist (ENOENT (No such file or directory))";
    EXPECT_NE(missing.out.find(expected), std::string::npos) << command << ": " << missing.out;
  }

  std::string marked = ScratchDir::ReadAll(dir_.Path("t.odb"));
  // Sets the byte at offset 2, the mark of a commit that did not finish. The copy has no mirror
  // beside it, and dump must refuse it with cause 6.
  marked[2] = 1;
  ScratchDir::WriteAll(dir_.Path("marked.odb"), marked);
  const OdbtoolResult refused = RunOdbtool("dump '" + dir_.Path("marked.odb") + "'");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.out.find("cause 6"), std::string::npos) << refused.out;

  // A new database has no object 99, which is a failure, whereas an unset Name on object 1 reads
  // with status 0 in the hold test.
  EXPECT_NE(RunOdbtool("get " + Db() + " 99 Name").status, 0);
  EXPECT_NE(RunOdbtool("frobnicate").status, 0);
}

// The office's zone is taken only with a rule the conversions know.
TEST_F(OdbtoolTest, AnOfficeZoneWithoutARuleIsRefused) {
  ASSERT_EQ(RunOdbtool("create " + Db()).status, 0);
  for (const char* zone : {"Pacific/Auckland", "NZST-12NZDT,M9.5.0,M4.1.0/3", "JST-9", "CET-1CEST"}) {
    EXPECT_EQ(RunOdbtool("set " + Db() + " 1 TimeZone '" + zone + "'").status, 0) << zone;
    EXPECT_EQ(RunOdbtool("get " + Db() + " 1 TimeZone").out, std::string(zone) + "\n");
  }
  // A misspelt name, an offset without an abbreviation, and a rule whose month 13 is outside 1 to
  // 12.
  for (const char* zone : {"Europe/Berln", "9", "CET-1CEST,M3.5.0,M13.5.0"}) {
    const OdbtoolResult refused = RunOdbtool("set " + Db() + " 1 TimeZone '" + zone + "'");
    EXPECT_NE(refused.status, 0) << zone;
    EXPECT_NE(refused.out.find("error 8193"), std::string::npos) << refused.out;
  }
  // CET-1CEST was the last zone accepted above, so the three refused sets must not have touched
  // it.
  EXPECT_EQ(RunOdbtool("get " + Db() + " 1 TimeZone").out, "CET-1CEST\n") << "kept as it was";
}

TEST_F(OdbtoolTest, HoldKeepsOthersOutUntilItEnds) {
  ASSERT_EQ(RunOdbtool("create " + Db()).status, 0);
  // Started with popen directly because RunOdbtool returns only once the program has ended, and
  // the hold must still be running during the next commands.
  FILE* holder = popen((std::string(ODBTOOL_PATH) + " hold rw " + Db() + " 2").c_str(), "r");
  ASSERT_NE(holder, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, holder), nullptr);  // holding now
  // dump takes the file as it is; get waits as a request does.
  const OdbtoolResult dump = RunOdbtool("dump " + Db());
  // The dump has to come before the get: get waits for the hold to end, after which dump would
  // find the file free.
  EXPECT_NE(dump.status, 0);
  EXPECT_NE(dump.out.find("cause 11"), std::string::npos) << dump.out;
  EXPECT_EQ(RunOdbtool("get " + Db() + " 1 Name").status, 0);
  pclose(holder);
}

TEST_F(OdbtoolTest, DamagedDatabaseIsRestoredByItsNextOpen) {
  ASSERT_EQ(RunOdbtool("create " + Db()).status, 0);
  ASSERT_EQ(RunOdbtool("set " + Db() + " 1 Name kept").status, 0);  // makes the mirror
  EXPECT_TRUE(std::filesystem::exists(dir_.Path("t.odb.mrr")));
  const OdbtoolResult fine = RunOdbtool("restore " + Db());
  EXPECT_EQ(fine.status, 0);
  EXPECT_NE(fine.out.find("nothing to restore"), std::string::npos) << fine.out;

  // A commit broke off after it marked the database: a read, a write and
  // the restore command each find the mirror's state.
  std::string marked = ScratchDir::ReadAll(dir_.Path("t.odb"));
  // The same mark as an unfinished commit leaves; the rest of the bytes still hold "kept".
  marked[2] = 1;
  ScratchDir::WriteAll(dir_.Path("t.odb"), marked);
  EXPECT_EQ(RunOdbtool("get " + Db() + " 1 Name").out, "kept\n");
  // The damaged file is set aside as t.odb.bak, unchanged, when the mirror takes its place.
  EXPECT_EQ(ScratchDir::ReadAll(dir_.Path("t.odb.bak")), marked);
  ScratchDir::WriteAll(dir_.Path("t.odb"), marked);
  ASSERT_EQ(RunOdbtool("set " + Db() + " 1 Name changed").status, 0);
  EXPECT_EQ(RunOdbtool("get " + Db() + " 1 Name").out, "changed\n");
  // These bytes still hold "kept" while the mirror now holds "changed". Reading "changed"
  // afterwards proves that the state came from the mirror and that the mark was not merely
  // cleared.
  ScratchDir::WriteAll(dir_.Path("t.odb"), marked);
  const OdbtoolResult restore = RunOdbtool("restore " + Db());
  EXPECT_EQ(restore.status, 0) << restore.out;
  EXPECT_NE(restore.out.find("restored "), std::string::npos) << restore.out;
  EXPECT_EQ(RunOdbtool("get " + Db() + " 1 Name").out, "changed\n");

  // Without a mirror nothing can restore it.
  ScratchDir::WriteAll(dir_.Path("t.odb"), marked);
  std::filesystem::remove(dir_.Path("t.odb.mrr"));
  const OdbtoolResult lost = RunOdbtool("restore " + Db());
  EXPECT_NE(lost.status, 0);
  EXPECT_NE(lost.out.find("error 401"), std::string::npos) << lost.out;
}

}  // namespace
