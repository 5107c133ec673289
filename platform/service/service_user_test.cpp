// What a service's user can reach, seen with that user's own rights in a
// child process, and the hand-over of a tree that never follows a link.
// Needs root (to become another user and to change owners); skipped
// elsewhere.
#include "platform/service/service_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a directory of its own under /tmp. mkdtemp makes it 0700, so SetUp opens it to
// 0755; otherwise nobody would be stopped at this directory in every case, before reaching the
// part the case is about.
class ServiceUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    if (!LookUpUser("nobody", &nobody_)) GTEST_SKIP() << "no user nobody";
    char pattern[] = "/tmp/service-user-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::chmod(dir_.c_str(), 0755);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when no directory was made and the name is still
    // empty. remove_all removes links themselves, not their targets.
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
  // UnreachablePart as nobody: "PART ERRNO-NAME", or "" when reachable.
  std::string AsNobody(const std::string& path, int mode) {
    // The check runs in a child process, so its variables are lost with it; the part and the error
    // number travel back joined in the one text it can answer.
    return CheckAsUser(nobody_, false, [&] {
      int error = 0;
      std::string part = UnreachablePart(path, mode, &error);
      return part.empty() ? part : part + " " + std::to_string(error);
    });
  }

  UserAccount nobody_;
  std::string dir_;
};

TEST_F(ServiceUserTest, TheFirstPartInTheWayIsNamedAlsoBehindLinks) {
  const std::string open = dir_ + "/open", closed = dir_ + "/closed";
  fs::create_directories(open + "/sub");
  fs::create_directories(closed + "/inner");
  ::chmod(closed.c_str(), 0700);
  Touch(open + "/sub/program");
  ::chmod((open + "/sub/program").c_str(), 0755);
  Touch(closed + "/inner/program");
  Touch(open + "/private");
  ::chmod((open + "/private").c_str(), 0600);
  fs::create_symlink(closed + "/inner/program", open + "/absolute");
  // A relative target is resolved from the directory holding the link, so this leads through
  // open/.. to closed. The expected answer names closed without the "..".
  fs::create_symlink("../closed/inner/program", open + "/relative");
  fs::create_symlink("sub", open + "/hop");
  // The leading blank matches the form AsNobody builds: on Linux EACCES is 13, so a closed
  // directory is answered as its path followed by " 13".
  const std::string eacces = " " + std::to_string(EACCES);
  const struct {
    std::string path;
    int mode;
    std::string answer;
  } kCases[] = {
      {open + "/sub/program", R_OK | X_OK, ""},
      {open + "/hop/program", R_OK | X_OK, ""},
      {open + "/sub/../sub/program", R_OK, ""},
      {closed + "/inner/program", R_OK, closed + eacces},
      {open + "/absolute", R_OK, closed + eacces},
      {open + "/relative", R_OK, closed + eacces},
      {open + "/private", R_OK, open + "/private" + eacces},
      {open + "/sub", W_OK, open + "/sub" + eacces},
      {open + "/missing", R_OK, open + "/missing " + std::to_string(ENOENT)},
  };
  for (const auto& test : kCases) {
    EXPECT_EQ(AsNobody(test.path, test.mode), test.answer) << test.path;
  }
}

TEST_F(ServiceUserTest, TheChildHasTheUsersIdsAndOnlyTheCapabilityAskedFor) {
  for (bool keep : {false, true}) {
    const std::string said = CheckAsUser(nobody_, keep, [] {
      std::ifstream status("/proc/self/status");
      std::string line, answer;
      while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) == 0 || line.rfind("CapEff:", 0) == 0 ||
            line.rfind("CapInh:", 0) == 0 || line.rfind("CapAmb:", 0) == 0) {
          answer += line + "\n";
        }
      }
      return answer;
    });
    const std::string id = std::to_string(nobody_.uid);
    // The kernel lists the real, effective, saved and filesystem ids in this order, split by tabs.
    // All four must be nobody's, since a leftover saved id of 0 would let the process become root
    // again.
    EXPECT_NE(said.find("Uid:\t" + id + "\t" + id + "\t" + id + "\t" + id + "\n"),
              std::string::npos)
        << said;
    // CAP_NET_BIND_SERVICE is capability number 10, and 1 << 10 is 0x400. Comparing all sixteen
    // digits also shows that no other capability stayed effective.
    EXPECT_NE(said.find(keep ? "CapEff:\t0000000000000400" : "CapEff:\t0000000000000000"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("CapInh:\t0000000000000000"), std::string::npos) << said;
    EXPECT_NE(said.find("CapAmb:\t0000000000000000"), std::string::npos) << said;
  }
}

TEST_F(ServiceUserTest, HandingOverNeverFollowsALink) {
  const std::string tree = dir_ + "/data", outside = dir_ + "/outside";
  fs::create_directories(tree + "/personal");
  fs::create_directories(outside);
  Touch(tree + "/office.odb");
  Touch(tree + "/personal/1.odb");
  Touch(outside + "/secret");
  fs::create_symlink(outside, tree + "/link");
  // A second name of a file that is not the user's stays as it is.
  ASSERT_EQ(::link((outside + "/secret").c_str(), (tree + "/hard").c_str()), 0);
  std::string why;
  ASSERT_TRUE(ChownTree(tree, nobody_.uid, nobody_.gid, &why)) << why;
  // lstat reports the owner of a link itself; stat would report the directory behind it, which
  // must still belong to root.
  auto owner = [](const std::string& path) {
    struct stat status{};
    ::lstat(path.c_str(), &status);
    return status.st_uid;
  };
  for (const char* mine : {"", "/office.odb", "/personal", "/personal/1.odb", "/link"}) {
    EXPECT_EQ(owner(tree + mine), nobody_.uid) << mine;
  }
  EXPECT_EQ(owner(outside), 0u);
  // This file is also reachable as "hard" inside the tree. Both names share one inode, so an owner
  // change made through the inner name would show here.
  EXPECT_EQ(owner(outside + "/secret"), 0u);
  EXPECT_TRUE(ChownTree(dir_ + "/missing", nobody_.uid, nobody_.gid, &why));
}

}  // namespace
}  // namespace platform
