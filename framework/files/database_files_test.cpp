// Opening, creating, refusing, restoring and removing database files on a
// temporary instance, with other processes holding them (odbtool hold).
#include "framework/files/database_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "store/base/error_of.h"
#include "store/base/scratch_dir.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs `odbtool hold MODE FILE SECONDS` and returns once it holds the file;
// the holder is stopped when this object goes away.
class Holder {
 public:
  Holder(const char* mode, const std::string& path, int seconds) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      const std::string time = std::to_string(seconds);
      execl(ODBTOOL_PATH, "odbtool", "hold", mode, path.c_str(), time.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') holding_ += c;
    close(out[0]);
  }
  ~Holder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool holding() const { return holding_.rfind("holding", 0) == 0; }

 private:
  pid_t pid_ = -1;
  std::string holding_;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class DatabaseFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.Path("qrv4v2/data/personal"));
    fs::create_directories(dir_.Path("qrv4v2/file"));
    files_.SetParameterList(&parameters_);
  }

  std::string Data(const std::string& name) const { return dir_.Path("qrv4v2/data/" + name); }

  // A database file whose root carries a name, closed again.
  std::string MakeDatabase(const std::string& name, const char* value = "first") {
    const std::string path = Data(name);
    CObjectDatabase database;
    EXPECT_TRUE(database.Create(path, kDatabaseModeReadWrite));
    database.GetRoot()->SetPropertyText("Name", value);
    EXPECT_TRUE(database.Commit(true));
    database.Close();
    return path;
  }
  static void SetMark(const std::string& path) {
    std::string bytes = ScratchDir::ReadAll(path);
    bytes[2] = 1;
    ScratchDir::WriteAll(path, bytes);
  }
  std::string OdbName() const { return parameters_.GetValue("ODBName").AsText(); }
  bool OdbNameIsNull() const { return parameters_.GetValue("ODBName").GetType() == CValue::kNull; }

  ScratchDir dir_;
  CFilePaths paths_{dir_.Path("")};
  CDatabaseFiles files_{paths_};
  CNameValueList parameters_;
};

TEST_F(DatabaseFilesTest, NothingToOpenGivesZeroAndCreatesNothing) {
  CObjectDatabase database;
  const auto start = Clock::now();
  EXPECT_EQ(files_.OpenDatabaseFile(database, "Calendar", kOpenWritable), 0);
  EXPECT_EQ(files_.OpenDatabaseFile(database, nullptr, kOpenWritable), 0);
  EXPECT_EQ(files_.OpenDatabaseFile(database, "", kOpenWritable), 0);
  EXPECT_EQ(files_.OpenDatabaseFile(database, "Personal", kOpenWritable, 12), 0);
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_FALSE(fs::exists(Data("calendar.odb")));
  EXPECT_FALSE(fs::exists(Data("personal/12.odb")));

  fs::create_directories(Data("forum.odb"));
  EXPECT_EQ(files_.OpenDatabaseFile(database, "Forum", kOpenWritable), 0);
  // A name that would lead outside the data directory opens nothing, even
  // where a database lies at the end of that path.
  MakeDatabase("office.odb");
  fs::create_directories(Data("personal/x"));
  for (const char* name : {"../data/office", "personal/../office", "..", "off\\ice"}) {
    EXPECT_EQ(files_.OpenDatabaseFile(database, name, kOpenReadOnly), 0) << name;
  }
  EXPECT_FALSE(database.IsOpen());
  EXPECT_TRUE(parameters_.IsEmpty());
}

TEST_F(DatabaseFilesTest, OpensByLowerCasedNameAndId) {
  MakeDatabase("calendar.odb");
  MakeDatabase("personal/12.odb", "twelve");
  CObjectDatabase calendar;
  EXPECT_EQ(files_.OpenDatabaseFile(calendar, "Calendar", kOpenReadOnly), 1);
  EXPECT_EQ(calendar.GetPath(), Data("calendar.odb"));
  EXPECT_EQ(files_.OpenDatabaseFile(calendar, "Nonsense", kOpenReadOnly), 1);  // already open

  CObjectDatabase personal;
  EXPECT_EQ(files_.OpenDatabaseFile(personal, "Personal", kOpenReadOnly, 12), 1);
  EXPECT_STREQ(personal.GetRoot()->GetProperty("Name").AsText(), "twelve");
  EXPECT_TRUE(OdbNameIsNull());

  CObjectDatabase by_path;
  EXPECT_EQ(files_.OpenDatabaseFile(by_path, Data("calendar.odb").c_str(), kOpenReadOnly, 0,
                                    nullptr, true),
            1);
}

TEST_F(DatabaseFilesTest, FileModeFollowsOpenModePostAndBackup) {
  MakeDatabase("biz.odb");
  struct Case {
    int32_t open_mode;
    bool post;
    bool backup;
    int32_t file_mode;
  } cases[] = {
      {kOpenWritableOnPost, false, false, CObjectDatabase::kModeReadOnly},
      {kOpenWritableOnPost, true, false, kDatabaseModeReadWrite},
      {kOpenReadOnly, true, false, CObjectDatabase::kModeReadOnly},
      {kOpenWritable, false, false, kDatabaseModeReadWrite},
      {kOpenWritable, true, true, CObjectDatabase::kModeReadOnly},
      {kOpenWritableOnPost, true, true, CObjectDatabase::kModeReadOnly},
  };
  for (const Case& c : cases) {
    files_.SetPost(c.post);
    files_.SetBackup(c.backup);
    CObjectDatabase database;
    ASSERT_EQ(files_.OpenDatabaseFile(database, "Biz", c.open_mode), 1);
    EXPECT_EQ(database.GetMode(), c.file_mode)
        << "open mode " << c.open_mode << " post " << c.post << " backup " << c.backup;
  }
}

TEST_F(DatabaseFilesTest, ReadWriteOpenMakesTheMirrorWhole) {
  const std::string path = MakeDatabase("project.odb");
  const std::string mirror = path + ".mrr";
  auto open = [&](int32_t mode, bool mirror_check) {
    CObjectDatabase database;
    ASSERT_EQ(files_.OpenDatabaseFile(database, "Project", mode, 0, nullptr, false, mirror_check), 1);
  };

  // Read-only opens and opens without the check leave it missing.
  open(kOpenReadOnly, true);
  open(kOpenWritable, false);
  EXPECT_FALSE(fs::exists(mirror));

  const std::string whole = ScratchDir::ReadAll(path);
  struct Case {
    const char* what;
    std::string mirror;  // empty: no mirror file
  } cases[] = {
      {"missing", ""},
      {"short", whole.substr(0, whole.size() / 2)},
      {"marked", [&] { std::string m = whole; m[2] = 1; return m; }()},
      {"tiny", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(mirror);
    if (!c.mirror.empty()) ScratchDir::WriteAll(mirror, c.mirror);
    open(kOpenWritable, true);
    EXPECT_EQ(ScratchDir::ReadAll(mirror), whole);
  }
  EXPECT_FALSE(fs::exists(mirror + ".tmp"));

  // A mirror that another process holds is left as it is.
  ScratchDir::WriteAll(mirror, "short");
  platform::File other;
  platform::FileOpenMode shared;
  shared.share = platform::FileShare::kDenyWrite;
  ASSERT_TRUE(other.Open(mirror, shared));
  open(kOpenWritable, true);
  EXPECT_EQ(ScratchDir::ReadAll(mirror), "short");
}

// A commit that broke off leaves the database marked beside a sound mirror:
// the next open, to read or to write, puts the mirror's copy in its place,
// keeps the damaged file as ".bak" and says so in the recovery log.
TEST_F(DatabaseFilesTest, MarkedDatabaseIsRestoredByItsNextOpen) {
  for (const int32_t mode : {kOpenReadOnly, kOpenWritable}) {
    SCOPED_TRACE(mode);
    fs::remove(Data("office.odb"));
    const std::string path = MakeDatabase("office.odb");
    const std::string mirror = path + ".mrr";
    fs::remove(mirror);
    fs::remove(path + ".bak");
    fs::copy_file(path, mirror);
    SetMark(path);
    const std::string damaged = ScratchDir::ReadAll(path);

    // Without the mirror check nothing is restorable.
    CObjectDatabase database;
    EXPECT_EQ(ErrorOf([&] {
                files_.OpenDatabaseFile(database, "Office", mode, 0, nullptr, false, false);
              }),
              401);
    EXPECT_EQ(ScratchDir::ReadAll(path), damaged);

    const std::string log = dir_.Path("qrv4v2/data/recovery.log");
    fs::remove(log);
    ASSERT_EQ(files_.OpenDatabaseFile(database, "Office", mode), 1);
    EXPECT_STREQ(database.GetRoot()->GetProperty("Name").AsText(), "first");
    EXPECT_EQ(database.GetMode() > CObjectDatabase::kModeReadOnly, mode == kOpenWritable);
    database.Close();
    EXPECT_EQ(ScratchDir::ReadAll(path), ScratchDir::ReadAll(mirror));
    EXPECT_EQ(ScratchDir::ReadAll(path + ".bak"), damaged);
    EXPECT_TRUE(OdbNameIsNull());
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    const std::string logged = ScratchDir::ReadAll(log);
    EXPECT_NE(logged.find(" restored " + path + " from its mirror"), std::string::npos) << logged;
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);
  }
}

// A commit hands the database's cleared mark to the system without waiting
// for the disk: a power cut may lose it once the mirror already holds the
// commit and is unmarked. The next open puts that same commit back.
TEST_F(DatabaseFilesTest, ACommitWhoseClearedMarkWasLostIsPutBackWhole) {
  const std::string path = MakeDatabase("forum.odb");
  {
    CObjectDatabase database;
    ASSERT_EQ(files_.OpenDatabaseFile(database, "Forum", kOpenWritable), 1);
    database.GetRoot()->SetPropertyText("Name", "second");
    ASSERT_TRUE(database.Commit(true));
    database.Close();
  }
  const std::string committed = ScratchDir::ReadAll(path);
  ASSERT_EQ(ScratchDir::ReadAll(path + ".mrr"), committed);
  SetMark(path);
  CObjectDatabase database;
  ASSERT_EQ(files_.OpenDatabaseFile(database, "Forum", kOpenReadOnly), 1);
  EXPECT_STREQ(database.GetRoot()->GetProperty("Name").AsText(), "second");
  database.Close();
  EXPECT_EQ(ScratchDir::ReadAll(path), committed);
}

TEST_F(DatabaseFilesTest, MarkedDatabaseWithoutASoundMirrorGives401) {
  const std::string path = MakeDatabase("address.odb");
  const std::string sound = ScratchDir::ReadAll(path);
  SetMark(path);
  files_.SetRestore(true);
  CObjectDatabase database;
  auto open = [&] { files_.OpenDatabaseFile(database, "Address", kOpenReadOnly); };

  EXPECT_EQ(ErrorOf(open), 401);  // no mirror
  fs::create_directories(path + ".mrr");
  EXPECT_EQ(ErrorOf(open), 401);  // a directory
  fs::remove(path + ".mrr");
  ScratchDir::WriteAll(path + ".mrr", "ab");
  EXPECT_EQ(ErrorOf(open), 401);  // cut short
  ScratchDir::WriteAll(path + ".mrr", std::string(100, '\0'));
  EXPECT_EQ(ErrorOf(open), 401);  // restored once, and that copy does not open either
  EXPECT_FALSE(database.IsOpen());
  EXPECT_EQ(OdbName(), "Address");
}

// A commit marks the mirror only once all of the database is on the disk and
// clears the database's mark right after: a database marked beside a marked
// mirror is whole, and any open clears its mark.
TEST_F(DatabaseFilesTest, BothMarkedMeansTheDatabaseIsWhole) {
  const std::string path = MakeDatabase("forum.odb", "committed");
  const std::string mirror = path + ".mrr";
  std::string old_mirror = ScratchDir::ReadAll(path);
  old_mirror[2] = 1;
  for (const int32_t mode : {kOpenReadOnly, kOpenWritable}) {
    SCOPED_TRACE(mode);
    SetMark(path);
    ScratchDir::WriteAll(mirror, old_mirror);
    files_.SetRestore(mode == kOpenWritable);  // the flag plays no part
    CObjectDatabase database;
    ASSERT_EQ(files_.OpenDatabaseFile(database, "Forum", mode), 1);
    EXPECT_STREQ(database.GetRoot()->GetProperty("Name").AsText(), "committed");
    EXPECT_EQ(ScratchDir::ReadAll(path)[2], 0);
    EXPECT_FALSE(fs::exists(path + ".bak"));
    EXPECT_TRUE(OdbNameIsNull());
    database.Close();
    // A read leaves the marked mirror to the next write, whose mirror check
    // makes it whole.
    EXPECT_EQ(ScratchDir::ReadAll(mirror) == old_mirror, mode == kOpenReadOnly);
    EXPECT_EQ(ScratchDir::ReadAll(mirror) == ScratchDir::ReadAll(path), mode == kOpenWritable);
  }

  // A marked database that is not whole beside a marked mirror is beyond
  // repair: neither file is written, and the log says what was found.
  const std::string damaged = std::string("\0\0\x01\0", 4) + std::string(60, '\0');
  ScratchDir::WriteAll(path, damaged);
  ScratchDir::WriteAll(mirror, old_mirror);
  CObjectDatabase database;
  EXPECT_EQ(ErrorOf([&] { files_.OpenDatabaseFile(database, "Forum", kOpenReadOnly); }), 401);
  EXPECT_EQ(ScratchDir::ReadAll(path), damaged);
  EXPECT_EQ(ScratchDir::ReadAll(mirror), old_mirror);
  EXPECT_EQ(OdbName(), "Forum");
  const std::string log = ScratchDir::ReadAll(dir_.Path("qrv4v2/data/recovery.log"));
  EXPECT_NE(log.find("cannot restore " + path + " (found: the database: "), std::string::npos)
      << log;
}

// An unmarked database whose root cannot be read is damaged as well.
TEST_F(DatabaseFilesTest, UnreadableDatabaseIsRestoredToo) {
  const std::string path = MakeDatabase("project.odb");
  fs::copy_file(path, path + ".mrr");
  const std::string cut = ScratchDir::ReadAll(path).substr(0, 60);
  ScratchDir::WriteAll(path, cut);
  CObjectDatabase database;
  ASSERT_EQ(files_.OpenDatabaseFile(database, "Project", kOpenReadOnly), 1);
  EXPECT_STREQ(database.GetRoot()->GetProperty("Name").AsText(), "first");
  EXPECT_EQ(ScratchDir::ReadAll(path + ".bak"), cut);
}

TEST_F(DatabaseFilesTest, RestoreWaitsWhileTheDamagedFileIsHeld) {
  const std::string path = MakeDatabase("report.odb");
  fs::copy_file(path, path + ".mrr");
  SetMark(path);
  const std::string damaged = ScratchDir::ReadAll(path);
  platform::File holder;
  platform::FileOpenMode shared;
  shared.share = platform::FileShare::kDenyWrite;
  ASSERT_TRUE(holder.Open(path, shared));

  files_.SetRestore(true);
  files_.SetWaitLimit(300);
  CObjectDatabase database;
  EXPECT_EQ(ErrorOf([&] { files_.OpenDatabaseFile(database, "Report", kOpenReadOnly); }), 102);
  EXPECT_EQ(ScratchDir::ReadAll(path), damaged);
  EXPECT_FALSE(fs::exists(path + ".bak"));

  holder.Close();
  EXPECT_EQ(files_.OpenDatabaseFile(database, "Report", kOpenReadOnly), 1);
  EXPECT_TRUE(fs::exists(path + ".bak"));
}

TEST_F(DatabaseFilesTest, OpenWaitsForAnotherProcess) {
  const std::string path = MakeDatabase("message.odb");
  for (const int32_t mode : {kOpenReadOnly, kOpenWritable}) {
    SCOPED_TRACE(mode);
    Holder holder("rw", path, 1);
    ASSERT_TRUE(holder.holding());
    const auto start = Clock::now();
    CObjectDatabase database;
    EXPECT_EQ(files_.OpenDatabaseFile(database, "Message", mode), 1);
    EXPECT_GT(SecondsSince(start), 0.5);
    EXPECT_TRUE(OdbNameIsNull());
  }
  // A reader does not keep another reader out.
  Holder reader("ro", path, 5);
  ASSERT_TRUE(reader.holding());
  const auto start = Clock::now();
  CObjectDatabase database;
  EXPECT_EQ(files_.OpenDatabaseFile(database, "Message", kOpenReadOnly), 1);
  EXPECT_LT(SecondsSince(start), 1.0);
}

TEST_F(DatabaseFilesTest, ShortWaitLimitEndsIn102) {
  const std::string path = MakeDatabase("workflow.odb");
  Holder holder("rw", path, 30);
  ASSERT_TRUE(holder.holding());
  files_.SetWaitLimit(300);
  // The first open waits the limit out; the request's later opens of a file
  // in use answer at once rather than each waiting again.
  bool first = true;
  for (const int32_t mode : {kOpenReadOnly, kOpenWritable}) {
    SCOPED_TRACE(mode);
    CObjectDatabase database;
    const auto start = Clock::now();
    EXPECT_EQ(ErrorOf([&] { files_.OpenDatabaseFile(database, "WorkFlow", mode); }), 102);
    if (first) {
      EXPECT_GT(SecondsSince(start), 0.15);
    } else {
      EXPECT_LT(SecondsSince(start), 0.15);
    }
    EXPECT_EQ(OdbName(), "WorkFlow");
    first = false;
  }
}

// The real limit of about ten seconds, once.
TEST_F(DatabaseFilesTest, HoldOfTwelveSecondsEndsIn102NamingTheDatabase) {
  const std::string path = MakeDatabase("cabinet.odb");
  Holder holder("rw", path, 12);
  ASSERT_TRUE(holder.holding());
  CObjectDatabase database;
  const auto start = Clock::now();
  EXPECT_EQ(ErrorOf([&] { files_.OpenDatabaseFile(database, "Cabinet", kOpenReadOnly); }), 102);
  EXPECT_GT(SecondsSince(start), 9.0);
  EXPECT_EQ(OdbName(), "Cabinet");
  EXPECT_FALSE(database.IsOpen());
}

TEST_F(DatabaseFilesTest, CreateDatabaseFile) {
  CObjectDatabase database;
  files_.CreateDatabaseFile(database, "Personal", 7);
  EXPECT_EQ(database.GetPath(), Data("personal/7.odb"));
  EXPECT_EQ(database.GetMode(), kDatabaseModeReadWrite);
  database.Close();

  EXPECT_EQ(ErrorOf([&] { files_.CreateDatabaseFile(database, "Personal", 7); }), 402);
  EXPECT_EQ(ErrorOf([&] { files_.CreateDatabaseFile(database, "", 0); }), 402);
  EXPECT_EQ(ErrorOf([&] { files_.CreateDatabaseFile(database, nullptr, 0); }), 402);
  EXPECT_EQ(ErrorOf([&] { files_.CreateDatabaseFile(database, "..", 0); }), 402);
  EXPECT_EQ(ErrorOf([&] { files_.CreateDatabaseFile(database, "Nowhere", 3); }), 402);
  EXPECT_FALSE(fs::exists(Data("nowhere")));
}

TEST_F(DatabaseFilesTest, RemoveDatabaseFileTakesItsLockFirst) {
  const std::string path = MakeDatabase("personal/9.odb");
  fs::copy_file(path, path + ".mrr");
  files_.SetWaitLimit(200);
  {
    Holder holder("ro", path, 30);
    ASSERT_TRUE(holder.holding());
    EXPECT_FALSE(files_.RemoveDatabaseFile(path, true));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(path + ".mrr"));
  }
  EXPECT_TRUE(files_.RemoveDatabaseFile(path, true));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".mrr"));
  EXPECT_TRUE(files_.RemoveDatabaseFile(path, true));  // nothing left to remove
}

TEST_F(DatabaseFilesTest, CheckFileMarkAndCopyFileTo) {
  const std::string path = MakeDatabase("forum.odb");
  platform::File file;
  platform::FileError error(platform::kFileErrorNone);
  ASSERT_TRUE(CheckFileMark(file, path, &error));
  // Held exclusively while open.
  platform::File other;
  EXPECT_FALSE(CheckFileMark(other, path, &error));
  EXPECT_EQ(error.cause(), platform::kFileErrorSharingViolation);

  ASSERT_TRUE(CopyFileTo(file, dir_.Path("copy")));
  EXPECT_EQ(ScratchDir::ReadAll(dir_.Path("copy")), ScratchDir::ReadAll(path));
  file.Close();

  ScratchDir::WriteAll(dir_.Path("tiny"), "ab");
  EXPECT_FALSE(CheckFileMark(other, dir_.Path("tiny"), &error));
  EXPECT_EQ(error.cause(), platform::kFileErrorEndOfFile);
  SetMark(dir_.Path("copy"));
  EXPECT_FALSE(CheckFileMark(other, dir_.Path("copy"), &error));
  EXPECT_EQ(error.cause(), platform::kFileErrorNone);
  EXPECT_FALSE(other.IsOpen());

  // A full disk: the partial copy goes (the link, never what it points at)
  // and the source is closed.
  ASSERT_TRUE(CheckFileMark(file, path, &error));
  fs::create_symlink("/dev/full", dir_.Path("full"));
  EXPECT_EQ(ErrorOf([&] { CopyFileTo(file, dir_.Path("full")); }), 103);
  EXPECT_FALSE(fs::is_symlink(dir_.Path("full")));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(fs::exists("/dev/full"));
}

}  // namespace
