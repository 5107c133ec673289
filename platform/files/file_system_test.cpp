/*
 * Checks name lookup, whole-file replacement and the sweep of leftover temporaries against real
 * files. Each test works in a fresh directory that is removed afterwards, and compares the full
 * set of names left there, so a stray file fails it as surely as a missing one.
 */
#include "platform/files/file_system.h"
#include "platform/text/name_case.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so it needs the writable buffer of a string.
    std::string pattern = (fs::temp_directory_path() / "fsysXXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Put(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  std::string dir_;
};

// The id of a process that has ended.
pid_t EndedProcess() {
  // The child leaves through _exit so that it runs none of the test program's exit handlers.
  // Waiting for it removes its process entry, so the id no longer belongs to a zombie.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// A name is found in another letter case; a name without letters (a
// stored file's id) has no other spelling and is taken as it is.
TEST_F(FileSystemTest, NamesResolveWithoutRegardToLetterCase) {
  // Both spellings must exist side by side, which needs a file system that tells letter case
  // apart. The exact spelling wins where there is one, and a name that matches nothing comes back
  // unchanged.
  Put("Report.TXT");
  Put("report.txt");
  Put("1234");
  Put("12-a");
  struct Case {
    const char* name;
    const char* found;
  } cases[] = {
      {"report.txt", "report.txt"}, {"REPORT.txt", "Report.TXT"}, {"1234", "1234"},
      {"5678", "5678"},             {"12-A", "12-a"},             {"_9.~", "_9.~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ResolveNameCase(dir_, c.name), c.found) << c.name;
  }
}

TEST_F(FileSystemTest, ReplaceFileLeavesTheNewFileAndNothingBesideIt) {
  std::string path = dir_ + "/zws.ini";
  ASSERT_TRUE(platform::ReplaceFile(path, "[General]\nPort=1\n"));
  // The second call replaces an existing file, the first one creates it.
  ASSERT_TRUE(platform::ReplaceFile(path, "[General]\nPort=2\n"));
  std::string contents;
  ASSERT_TRUE(platform::ReadWholeFile(path, &contents));
  EXPECT_EQ(contents, "[General]\nPort=2\n");
  EXPECT_EQ(Names(), std::set<std::string>{"zws.ini"});
}

// What killed writers left is swept; what a live writer (this process)
// holds, and names of another kind, stay.
TEST_F(FileSystemTest, LeftoversOfEndedWritersAreSwept) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(::getpid());
  // Only the first three names are swept: two with a counter and one without. Of the others that
  // carry the ended pid, ".x" is no number, ".~" at the start has no name before it, a final "."
  // has an empty counter, and "ini~" lacks the dot of the mark.
  for (const std::string& name : std::vector<std::string>
       {"zws.ini.~" + dead + ".0", "zws.ini.~" + dead + ".17", "VelkarWebServer.svc.~" + dead,
        "zws.ini.~" + live + ".0", "zws.ini", "notes.~abc", "a.~" + dead + ".x", ".~" + dead,
        "zws.ini.~" + dead + ".", "zws.ini~" + dead + ".0"}) {
    Put(name);
  }
  // This name passes the parser, but it belongs to a directory and so must stay.
  fs::create_directory(dir_ + "/kept.~" + dead + ".0");
  EXPECT_EQ(platform::SweepReplaceLeftovers(dir_), 3);
  EXPECT_EQ(Names(), (std::set<std::string>{"zws.ini.~" + live + ".0", "zws.ini", "notes.~abc",
                                            "a.~" + dead + ".x", ".~" + dead,
                                            "zws.ini.~" + dead + ".", "zws.ini~" + dead + ".0",
                                            "kept.~" + dead + ".0"}));
  EXPECT_EQ(platform::SweepReplaceLeftovers(dir_ + "/missing"), 0);
}

}  // namespace
