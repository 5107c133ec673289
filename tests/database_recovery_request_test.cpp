// What a user meets after a broken request, through qrv4.exe run as CGI:
// a personal database that a kill left marked is restored by the next
// request, without the administrator; many first sign-ins of one user at
// once all get in; and a full disk (a file-size limit on the request's
// process) answers 103 before anything is half-written, leaving nothing
// damaged once there is room again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

namespace fs = std::filesystem;
using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

class DatabaseRecoveryTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
  }
  std::string Data(const std::string& name) const {
    return instance_.directory() + "qrv4v2/data/" + name;
  }
  std::string Personal() const { return Data("personal/" + std::to_string(ann_id_) + ".odb"); }
  Response SignIn() const {
    return instance_.Post("_System=Login&_Login=1&_Account=ann&Password=pw-ann", "");
  }

  int32_t ann_id_ = 0;
  std::string ann_;
};

TEST_F(DatabaseRecoveryTest, MarkedPersonalDatabaseIsRestoredByTheNextRequest) {
  ASSERT_FALSE(SignIn().Cookie("Login").empty());
  // A write of the user's makes the mirror whole.
  ASSERT_EQ(ErrorCode(instance_.Post("page=MyFolderIndex", ann_)), "");
  ASSERT_TRUE(fs::exists(Personal() + ".mrr"));
  // A commit killed after it marked the database.
  {
    std::fstream file(Personal(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(2);
    file.put('\1');
  }
  const std::string damaged = cgitest::ReadWholeFile(Personal());

  for (const Response& page : {SignIn(), instance_.Get("page=MyFolderIndex", ann_)}) {
    EXPECT_EQ(ErrorCode(page), "") << page.body;
  }
  EXPECT_EQ(cgitest::ReadWholeFile(Personal()), cgitest::ReadWholeFile(Personal() + ".mrr"));
  EXPECT_EQ(cgitest::ReadWholeFile(Personal() + ".bak"), damaged);
  const std::string log = cgitest::ReadWholeFile(Data("recovery.log"));
  EXPECT_TRUE(Contains(log, " restored ")) << log;
  EXPECT_TRUE(Contains(log, std::to_string(ann_id_) + ".odb from its mirror")) << log;
}

TEST_F(DatabaseRecoveryTest, SimultaneousFirstSignInsAllGetIn) {
  ASSERT_FALSE(fs::exists(Personal()));
  std::vector<std::future<Response>> sign_ins;
  for (int i = 0; i < 16; ++i) {
    sign_ins.push_back(std::async(std::launch::async, [this] { return SignIn(); }));
  }
  int refused = 0;
  for (std::future<Response>& sign_in : sign_ins) {
    const Response response = sign_in.get();
    if (!ErrorCode(response).empty() || response.Cookie("Login").empty()) {
      ++refused;
      ADD_FAILURE() << response.raw.substr(0, 2000);
    }
  }
  // What the refused request and the recovery wrote says which step lost.
  EXPECT_EQ(refused, 0) << "error.log:\n" << cgitest::ReadWholeFile(Data("error.log"))
                        << "recovery.log:\n" << cgitest::ReadWholeFile(Data("recovery.log"));
  // One database, whole, and no half-made copy beside it.
  for (const auto& entry : fs::directory_iterator(Data("personal"))) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == std::to_string(ann_id_) + ".odb" ||
                name == std::to_string(ann_id_) + ".odb.mrr")
        << name;
  }
  EXPECT_EQ(ErrorCode(instance_.Get("page=MyFolderIndex", ann_)), "");
}

// Every database of a new instance has its whole mirror from the layout
// on, so an office database damaged before anybody wrote to it is restored
// by the next request; without a mirror the request answers an error page
// with its status, and the file stays as it was.
TEST_F(DatabaseRecoveryTest, OfficeDatabaseDamagedRightAfterLayoutIsRestored) {
  for (const char* name : {"office", "calendar", "cabinet", "forum", "message", "address",
                           "project", "workflow", "biz", "report"}) {
    const std::string path = Data(std::string(name) + ".odb");
    EXPECT_EQ(cgitest::ReadWholeFile(path), cgitest::ReadWholeFile(path + ".mrr")) << name;
  }
  const std::string office = Data("office.odb");
  const std::string whole = cgitest::ReadWholeFile(office);
  fs::resize_file(office, whole.size() * 4 / 5);
  const Response page = instance_.Get("page=MyFolderIndex", ann_);
  EXPECT_EQ(page.status, 200) << page.raw.substr(0, 2000);
  EXPECT_EQ(ErrorCode(page), "") << page.body;
  EXPECT_EQ(cgitest::ReadWholeFile(office), whole);
  const std::string log = cgitest::ReadWholeFile(Data("recovery.log"));
  EXPECT_TRUE(Contains(log, "restored " + office + " from its mirror (found: cut short")) << log;

  // Both damaged: nothing is written over, and the signed-in user gets the
  // error page with a status, not an empty page.
  fs::resize_file(office, whole.size() / 2);
  fs::resize_file(office + ".mrr", whole.size() * 4 / 5);
  const std::string damaged = cgitest::ReadWholeFile(office);
  const std::string mirror = cgitest::ReadWholeFile(office + ".mrr");
  const Response refused = instance_.Get("page=MyFolderIndex", ann_);
  EXPECT_EQ(ErrorCode(refused), "401") << refused.raw.substr(0, 2000);
  EXPECT_GE(refused.status, 500) << refused.raw.substr(0, 2000);
  EXPECT_EQ(cgitest::ReadWholeFile(office), damaged);
  EXPECT_EQ(cgitest::ReadWholeFile(office + ".mrr"), mirror);
  EXPECT_TRUE(Contains(cgitest::ReadWholeFile(Data("recovery.log")), "cannot restore " + office));
}

// A first sign-in killed while it built the personal database leaves its
// building file; the next first sign-in sweeps those of ended processes.
// On a full disk a first sign-in says so (103).
TEST_F(DatabaseRecoveryTest, FirstSignInSweepsLeftoversAndAnswers103OnAFullDisk) {
  const std::string leftover = Data("personal/.new-999999999-7.odb");
  std::ofstream(leftover, std::ios::binary) << std::string(4096, 'x');
  Request full;
  full.method = "POST";
  full.body = "_System=Login&_Login=1&_Account=ann&Password=pw-ann";
  full.file_size_limit = 4096;
  const Response refused = instance_.Run(full);
  EXPECT_EQ(ErrorCode(refused), "103") << refused.raw.substr(0, 2000);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(Personal()));
  ASSERT_FALSE(SignIn().Cookie("Login").empty());
  EXPECT_EQ(cgitest::ReadWholeFile(Personal()), cgitest::ReadWholeFile(Personal() + ".mrr"));
  for (const auto& entry : fs::directory_iterator(Data("personal"))) {
    EXPECT_NE(entry.path().filename().string().rfind(".new-", 0), 0u) << entry.path();
  }
}

// The cabinet holds one file; an upload over it runs with a file-size
// limit, which fails every write past it as a full disk does.
TEST_F(DatabaseRecoveryTest, FullDiskAnswers103AndLeavesNothingDamaged) {
  instance_.SetAdminPassword("admin pw");
  const Response admin = instance_.Post("_System=Admin&Password=admin+pw&page=SystemAdmin", ann_);
  const std::string admin_cookies = ann_ + "; QVAdmin=" + admin.Cookie("QVAdmin");
  ASSERT_EQ(instance_.Post("page=QVCabinetSettings&UseBack=1&Dusts=7", admin_cookies).status, 302);
  const Response folder = instance_.Post("page=FileIndex&Do=AddFolder&Name=Plans", ann_);
  ASSERT_EQ(folder.status, 302) << folder.body;
  const std::string first(300000, 'a');
  const Response added = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVCabinetAdd"}, {"FID", cgitest::LastId(folder.Header("Location"))},
       {"Subject", "Plan"}, {"Backs", "1"}},
      {{"File", "plan.txt", "text/plain", first}}, ann_));
  ASSERT_EQ(added.status, 302) << added.body;
  const std::string id = cgitest::LastId(added.Header("Location"));
  auto upload = [&](const std::string& content, int64_t limit) {
    Request request = cgitest::MultipartPost({{"page", "QVCabinetUpload"}, {"ID", id}},
                                             {{"File", "plan.txt", "text/plain", content}}, ann_);
    request.file_size_limit = limit;
    return instance_.Run(request);
  };
  auto stored = [&] {
    for (const char* name : {"Cabinet", "cabinet"}) {
      const std::string path = instance_.directory() + "qrv4v2/file/" + name + "/" + id;
      if (fs::is_regular_file(path)) return cgitest::ReadWholeFile(path);
    }
    return std::string("(none)");
  };
  instance_.WritePage("file_size", R"('$System.Access "Login"
'set $cf = $Cabinet.Files.$ID
stored-size=$cf.Size
)");
  auto shown_size = [&] {
    return cgitest::NumberAfter(instance_.Get("page=file_size&ID=" + id, ann_).body, "stored-size=");
  };

  // The content does not fit: nothing of the request is written.
  const Response too_large = upload(std::string(900000, 'b'), 800000);
  EXPECT_EQ(ErrorCode(too_large), "103") << too_large.body;
  EXPECT_TRUE(Contains(too_large.body, "disk")) << too_large.body;
  EXPECT_EQ(stored(), first);
  EXPECT_EQ(shown_size(), "300000");

  // The databases do not fit either (every database file is larger than the
  // limit): the commit fails, and what it began is taken back at the next
  // open.
  const Response no_room = upload(std::string(1000, 'c'), 4096);
  EXPECT_EQ(ErrorCode(no_room), "103") << no_room.body;
  EXPECT_EQ(stored(), first);

  // A board post on the full disk fails the same way, and the board opens
  // once there is room again (a failed commit leaves no board refused).
  auto post = [&](const std::string& subject, int64_t limit) {
    Request request;
    request.method = "POST";
    request.body = "page=QVMessageBoard&Do=Post&BC=1&GID=0&Subject=" + subject + "&Data=Text";
    request.cookies = ann_;
    request.file_size_limit = limit;
    return instance_.Run(request);
  };
  const Response board_full = post("Lost", 4096);
  EXPECT_EQ(ErrorCode(board_full), "103") << board_full.body;
  const Response board = instance_.Get("page=QVMessageBoard&GID=0", ann_);
  EXPECT_EQ(ErrorCode(board), "") << board.body;
  EXPECT_FALSE(Contains(board.body, "Lost"));
  EXPECT_EQ(post("Kept", -1).status, 302);
  EXPECT_TRUE(Contains(instance_.Get("page=QVMessageBoard&GID=0", ann_).body, "Kept"));

  // With room again everything opens and the upload goes through.
  EXPECT_EQ(ErrorCode(instance_.Get("page=QVCabinetFile&ID=" + id, ann_)), "");
  EXPECT_EQ(shown_size(), "300000");
  const Response uploaded = upload("second", -1);
  EXPECT_EQ(uploaded.status, 302) << uploaded.body;
  EXPECT_EQ(stored(), "second");
  for (const auto& entry : fs::recursive_directory_iterator(instance_.directory() + "qrv4v2/file")) {
    EXPECT_NE(entry.path().filename().string().rfind("\\qrvtmp-", 0), 0u) << entry.path();
  }
}

// A database a newer release wrote is refused by name, on the page and in
// the log, and neither it nor its mirror is written.
TEST_F(DatabaseRecoveryTest, ADatabaseOfANewerReleaseIsRefusedByName) {
  instance_.InstallCatalogs();
  const std::string calendar = Data("calendar.odb");
  std::string bytes = cgitest::ReadWholeFile(calendar);
  bytes[3] = 99;
  instance_.WriteFile("qrv4v2/data/calendar.odb", bytes);
  const std::string mirror = cgitest::ReadWholeFile(calendar + ".mrr");
  const Response page = instance_.Get("page=CalendarWeek", ann_);
  EXPECT_EQ(ErrorCode(page), "401") << page.body.substr(0, 2000);
  EXPECT_TRUE(Contains(page.body, "id=\"database-newer\"")) << page.body;
  EXPECT_TRUE(Contains(page.body, "written by a newer release: upgrade the program")) << page.body;
  const std::string log = instance_.ReadFile("qrv4v2/data/error.log");
  EXPECT_TRUE(Contains(log, "error 401 database=Calendar")) << log;
  EXPECT_TRUE(Contains(log, ": written by a newer release: upgrade the program")) << log;
  EXPECT_EQ(cgitest::ReadWholeFile(calendar), bytes);
  EXPECT_EQ(cgitest::ReadWholeFile(calendar + ".mrr"), mirror);
  EXPECT_FALSE(fs::exists(calendar + ".bak"));
}

// The data directory on a small file system of its own (a tmpfs, where the
// machine lets the test mount one), filled to several amounts of free
// room: a post that answers 103 left nothing, one that answers done is
// there, and below the floor the office can still be read and signed in to.
class FullDiskTest : public DatabaseRecoveryTest {
 protected:
  void SetUp() override {
    DatabaseRecoveryTest::SetUp();
    data_ = Data("");
    data_.pop_back();
    const std::string kept = data_ + ".kept";
    fs::rename(data_, kept);
    fs::create_directory(data_);
    const std::string mount = "mount -t tmpfs -o size=48m tmpfs " + data_ + " 2>/dev/null";
    if (geteuid() != 0 || std::system(mount.c_str()) != 0) {
      fs::remove(data_);
      fs::rename(kept, data_);
      GTEST_SKIP() << "no small file system can be mounted here";
    }
    mounted_ = true;
    fs::copy(kept, data_, fs::copy_options::recursive);
    fs::remove_all(kept);
  }
  void TearDown() override {
    if (mounted_) std::system(("umount " + data_).c_str());
  }
  int64_t Free() const {
    struct statvfs st{};
    statvfs(data_.c_str(), &st);
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
  }
  // Leaves `room` bytes free on the data directory's file system.
  void LeaveFree(int64_t room) {
    const std::string filler = data_ + "/filler";
    fs::remove(filler);
    const int64_t take = Free() - room;
    if (take <= 0) return;
    const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::posix_fallocate(fd, 0, take), 0);
    ::close(fd);
  }
  Response Post(const std::string& subject) const {
    return instance_.Post(
        "page=QVMessageBoard&Do=Post&BC=1&GID=0&Subject=" + subject + "&Data=Text", ann_);
  }

  std::string data_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, A103KeepsNothingAndTheOfficeIsReadBelowTheFloor) {
  ASSERT_FALSE(SignIn().Cookie("Login").empty());
  ASSERT_EQ(Post("Before").status, 302);
  constexpr int64_t kMiB = 1 << 20;
  const struct {
    int64_t room;
    bool kept;
  } cases[] = {
      {2 * kMiB, false},   // below the floor
      {10 * kMiB + kMiB / 2, false},  // above it, but not twice the growth
      {16 * kMiB, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    LeaveFree(c.room);
    const std::string subject = "Room" + std::to_string(c.room);
    const Response posted = Post(subject);
    EXPECT_EQ(ErrorCode(posted), c.kept ? "" : "103") << posted.body.substr(0, 2000);
    EXPECT_EQ(posted.status == 302, c.kept);
    fs::remove(data_ + "/filler");
    EXPECT_EQ(Contains(instance_.Get("page=QVMessageBoard&GID=0", ann_).body, subject), c.kept)
        << "103 if and only if nothing was kept";
    LeaveFree(c.room);
    // Views and a sign-in need no room of their own.
    for (const char* page : {"", "page=QVMessageBoard&GID=0", "page=AddressIndex", "page=FileIndex",
                             "page=MyFolderIndex"}) {
      const Response view = instance_.Get(page, ann_);
      EXPECT_EQ(view.status, 200) << page << view.body.substr(0, 2000);
      EXPECT_EQ(ErrorCode(view), "") << page;
    }
    const Response signed_in = SignIn();
    EXPECT_EQ(ErrorCode(signed_in), "") << signed_in.body.substr(0, 2000);
    EXPECT_FALSE(signed_in.Cookie("Login").empty());
  }
  fs::remove(data_ + "/filler");
  // Every database still opens whole.
  EXPECT_EQ(ErrorCode(instance_.Get("page=QVMessageBoard&GID=0", ann_)), "");
}

}  // namespace
