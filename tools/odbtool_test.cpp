// The odbtool program, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "store/scratch_dir.h"

namespace {

struct Result {
  int status = -1;
  std::string out;  // standard output and error together
};

Result RunTool(const std::string& arguments) {
  Result result;
  const std::string command = std::string(ODBTOOL_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class OdbtoolTest : public ::testing::Test {
 protected:
  std::string Db() const { return "'" + dir_.Path("t.odb") + "'"; }
  ScratchDir dir_;
};

TEST_F(OdbtoolTest, CreateSetGetAndDump) {
  ASSERT_EQ(RunTool("create " + Db()).status, 0);
  EXPECT_EQ(std::filesystem::file_size(dir_.Path("t.odb")), 524288u);
  std::filesystem::copy_file(dir_.Path("t.odb"), dir_.Path("t.odb.mrr"));

  ASSERT_EQ(RunTool("set " + Db() + " 1 Name abc").status, 0);
  const Result get = RunTool("get " + Db() + " 1 name");
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out, "abc\n");
  EXPECT_EQ(ScratchDir::ReadAll(dir_.Path("t.odb")), ScratchDir::ReadAll(dir_.Path("t.odb.mrr")));

  const Result dump = RunTool("dump " + Db());
  ASSERT_EQ(dump.status, 0);
  for (const char* line : {"first block 28", "free list head 52", "object 1 handle 4256",
                           "class Object capacity 64", "property Name = wtext \"abc\"",
                           "52 size 64 free, prev -1 next 4324", "page 144 level 0 entries 1"}) {
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << "\n" << dump.out;
  }
}

TEST_F(OdbtoolTest, FailuresPrintTheirCause) {
  ASSERT_EQ(RunTool("create " + Db()).status, 0);
  const Result exists = RunTool("create " + Db());
  EXPECT_NE(exists.status, 0);
  EXPECT_NE(exists.out.find("cause 3"), std::string::npos) << exists.out;

  const Result missing = RunTool("get '" + dir_.Path("none.odb") + "' 1 Name");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.out.find("cause 2"), std::string::npos) << missing.out;

  std::string marked = ScratchDir::ReadAll(dir_.Path("t.odb"));
  marked[2] = 1;
  ScratchDir::WriteAll(dir_.Path("marked.odb"), marked);
  const Result refused = RunTool("dump '" + dir_.Path("marked.odb") + "'");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.out.find("cause 6"), std::string::npos) << refused.out;

  EXPECT_NE(RunTool("get " + Db() + " 99 Name").status, 0);
  EXPECT_NE(RunTool("frobnicate").status, 0);
}

TEST_F(OdbtoolTest, HoldKeepsOthersOut) {
  ASSERT_EQ(RunTool("create " + Db()).status, 0);
  FILE* holder = popen((std::string(ODBTOOL_PATH) + " hold rw " + Db() + " 2").c_str(), "r");
  ASSERT_NE(holder, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, holder), nullptr);  // holding now
  const Result second = RunTool("get " + Db() + " 1 Name");
  EXPECT_NE(second.status, 0);
  EXPECT_NE(second.out.find("cause 11"), std::string::npos) << second.out;
  pclose(holder);
  EXPECT_EQ(RunTool("get " + Db() + " 1 Name").status, 0);
}

}  // namespace
