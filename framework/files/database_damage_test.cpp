// Damage at rest in a database file, beside a whole mirror and beside a
// damaged one (cut short, though unmarked), opened and written as a
// request does and restored by odbtool: no committed record is ever lost
// while a whole copy exists, and where none does nothing is written over
// and the error and the recovery log say so.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "framework/files/database_files.h"
#include "platform/files/file_error.h"
#include "store/objects/name_value_list.h"
#include "store/base/little_endian.h"
#include "store/base/scratch_dir.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPosts = 600;  // a table of two levels

// Where the damage goes, found in the whole file.
struct Layout {
  int64_t length = 0;
  int32_t first_leaf = 0;   // handle of the table's first leaf page
  int32_t record = 0;       // handle of a post's record
  int32_t free_head = 0;    // offset of the free list's head block
};

struct Damage {
  const char* name;
  std::function<void(std::string&, const Layout&)> apply;
};

void FlipBit(std::string& bytes, int64_t offset, int bit) {
  bytes[static_cast<size_t>(offset)] = static_cast<char>(bytes[static_cast<size_t>(offset)] ^ (1 << bit));
}

const Damage kDamages[] = {
    {"cut to 50 %", [](std::string& b, const Layout& l) { b.resize(static_cast<size_t>(l.length / 2)); }},
    {"cut to 80 %", [](std::string& b, const Layout& l) { b.resize(static_cast<size_t>(l.length * 4 / 5)); }},
    {"one page short", [](std::string& b, const Layout& l) { b.resize(static_cast<size_t>(l.length - 4096)); }},
    {"header: first block", [](std::string& b, const Layout&) { FlipBit(b, 4, 3); }},
    {"header: free list head", [](std::string& b, const Layout&) { FlipBit(b, 9, 1); }},
    {"header: recorded length", [](std::string& b, const Layout&) { FlipBit(b, 12, 4); }},
    {"table page: count", [](std::string& b, const Layout& l) { FlipBit(b, l.first_leaf, 6); }},
    {"table page: a key", [](std::string& b, const Layout& l) { FlipBit(b, l.first_leaf + 8 + 8 * 40, 2); }},
    {"table page: a value", [](std::string& b, const Layout& l) { FlipBit(b, l.first_leaf + 12 + 8 * 40, 1); }},
    {"table page: its block", [](std::string& b, const Layout& l) { FlipBit(b, l.first_leaf - 8, 0); }},
    {"free list: the head's next link", [](std::string& b, const Layout& l) { FlipBit(b, l.free_head + 8, 3); }},
    {"record: its id", [](std::string& b, const Layout& l) { FlipBit(b, l.record + 4, 5); }},
};

class DatabaseDamageTest : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.Path("qrv4v2/data"));
    // A board of posts made over several commits, some deleted again so
    // that the free list runs through the file, its mirror made whole by a
    // write open and kept so by every mirrored commit.
    CObjectDatabase database;
    ASSERT_TRUE(database.Create(Path(), kDatabaseModeReadWrite));
    database.Close();
    CDatabaseFiles files(paths_);
    ASSERT_EQ(files.OpenDatabaseFile(database, "Forum", kOpenWritable), 1);
    for (int i = 0; i < kPosts; ++i) {
      auto* post = static_cast<CStoreObject*>(database.CreateObject("Object"));
      post->SetPropertyText("Text", ("post " + std::to_string(i) + std::string(1500, 'x')).c_str());
      database.GetRoot()->SetObject(("Post" + std::to_string(i)).c_str(), post);
      if (i % 100 == 99) {
        ASSERT_TRUE(database.Commit(true));
      }
    }
    for (int i = 5; i < kPosts; i += 50) database.GetRoot()->RemoveObject(("Post" + std::to_string(i)).c_str());
    ASSERT_TRUE(database.Commit(true));
    committed_ = State(database);
    layout_.length = database.heap().GetLength();
    layout_.free_head = database.heap().GetFreeHead();
    database.table().ForEachPage([&](int32_t handle, int32_t level, int32_t) {
      if (level == 0 && layout_.first_leaf == 0) layout_.first_leaf = handle;
    });
    database.table().ForEach([&](int32_t id, int32_t handle) {
      if (id == 300) layout_.record = handle;
    });
    for (auto& entry : database.GetRoot()->objects().entries()) {
      if (entry->GetObjectId() == 300) record_name_ = entry->name;
    }
    ASSERT_FALSE(record_name_.empty());
    database.Close();
    ASSERT_EQ(Read(Path()), Read(Mirror())) << "the mirror is whole";
    ASSERT_GE(layout_.length, 1 << 20);
    ASSERT_GT(layout_.free_head, 0);
  }

  std::string Path() const { return dir_.Path("qrv4v2/data/forum.odb"); }
  std::string Mirror() const { return Path() + ".mrr"; }
  std::string Log() const { return Read(dir_.Path("qrv4v2/data/recovery.log")); }
  static std::string Read(const std::string& path) { return ScratchDir::ReadAll(path); }

  // Every post, by name.
  static std::map<std::string, std::string> State(CObjectDatabase& database) {
    std::map<std::string, std::string> posts;
    CStoreObject* root = database.GetRoot();
    for (auto& entry : root->objects().entries()) {
      auto* post = static_cast<CStoreObject*>(database.LoadObject(entry->GetObjectId()));
      posts[entry->name] = post ? post->GetProperty("Text").AsText() : "(missing)";
    }
    return posts;
  }

  // Opens as a request that writes, reads every post and adds one. The
  // error code thrown, 0 when it went through, -1 when a read failed.
  int WriteRequest(const char* post_name, std::map<std::string, std::string>* seen) {
    CDatabaseFiles files(paths_);
    CObjectDatabase database;
    try {
      if (files.OpenDatabaseFile(database, "Forum", kOpenWritable) != 1) return -2;
      *seen = State(database);
      auto* post = static_cast<CStoreObject*>(database.CreateObject("Object"));
      post->SetPropertyText("Text", "new");
      database.GetRoot()->SetObject(post_name, post);
      if (!database.Commit(true)) return -1;
    } catch (int code) {
      return code;
    } catch (const platform::FileError&) {
      return -1;
    }
    return 0;
  }

  ScratchDir dir_;
  CFilePaths paths_{dir_.Path("")};
  std::map<std::string, std::string> committed_;
  std::string record_name_;
  Layout layout_;
};

TEST_P(DatabaseDamageTest, NoCommittedRecordIsLostWhileAWholeCopyExists) {
  const Damage& damage = kDamages[std::get<0>(GetParam())];
  const bool mirror_whole = std::get<1>(GetParam());
  SCOPED_TRACE(damage.name);
  std::string bytes = Read(Path());
  damage.apply(bytes, layout_);
  ScratchDir::WriteAll(Path(), bytes);
  std::string mirror = Read(Mirror());
  if (!mirror_whole) {
    mirror.resize(mirror.size() * 4 / 5);
    ScratchDir::WriteAll(Mirror(), mirror);
  }
  const bool record_damage = &damage == &kDamages[std::size(kDamages) - 1];

  std::map<std::string, std::string> seen;
  const int first = WriteRequest("First", &seen);
  if (mirror_whole) {
    // Put back from the mirror where the open saw the damage, else when the
    // request that met it (a page read, its commit) closed the database:
    // that request showed an error and wrote nothing, or, for a record no
    // check can see but its id, read it as missing and wrote what it wrote
    // to both files. Either way every committed post is there afterwards.
    EXPECT_NE(Log().find("restored " + Path() + " from its mirror (found"), std::string::npos)
        << Log();
    std::map<std::string, std::string> expected = committed_;
    if (first == 0) {
      expected["First"] = "new";
      std::map<std::string, std::string> shown = committed_;
      if (record_damage) shown[record_name_] = "(missing)";
      EXPECT_EQ(seen, shown);
    } else {
      EXPECT_FALSE(record_damage) << first;
      EXPECT_EQ(Read(Path() + ".bak"), bytes) << "the damaged file is kept";
    }
    EXPECT_EQ(WriteRequest("Second", &seen), 0);
    EXPECT_EQ(seen, expected);
    expected["Second"] = "new";
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), CObjectDatabase::kModeReadOnly));
    EXPECT_EQ(State(database), expected);
    database.Close();
    EXPECT_EQ(Read(Path()).substr(3), Read(Mirror()).substr(3));
    return;
  }
  if (!record_damage) {
    // No whole copy: the write open checks the whole file before it would
    // make the mirror again from it, refuses it, and neither file changes.
    EXPECT_EQ(first, kErrorDatabaseUnusable);
    EXPECT_NE(Log().find("cannot restore " + Path() + " (found"), std::string::npos) << Log();
    EXPECT_EQ(Read(Path()), bytes);
    EXPECT_EQ(Read(Mirror()), mirror);
    EXPECT_EQ(WriteRequest("Second", &seen), kErrorDatabaseUnusable);
    EXPECT_EQ(Read(Path()), bytes);
    return;
  }
  // A damaged record no check of the file can see reads as missing; the
  // mirror, not whole either, was made again from the file, and the log
  // says that no copy was better.
  EXPECT_NE(Log().find("found damage in " + Path() + " while open"), std::string::npos) << Log();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(seen.at(record_name_), "(missing)");
  std::map<std::string, std::string> expected = committed_;
  expected[record_name_] = "(missing)";
  expected["First"] = "new";
  EXPECT_EQ(WriteRequest("Second", &seen), 0);
  EXPECT_EQ(seen, expected);
}

// odbtool restore looks at every page and record: it restores whatever the
// damage, says what it found, and leaves both files alone without a whole
// copy.
TEST_P(DatabaseDamageTest, OdbtoolRestoreRestoresEveryDamageItCanAndSaysWhatItFound) {
  const Damage& damage = kDamages[std::get<0>(GetParam())];
  const bool mirror_whole = std::get<1>(GetParam());
  SCOPED_TRACE(damage.name);
  const std::string whole = Read(Path());
  std::string bytes = whole;
  damage.apply(bytes, layout_);
  ScratchDir::WriteAll(Path(), bytes);
  std::string mirror = Read(Mirror());
  if (!mirror_whole) {
    mirror.resize(mirror.size() * 4 / 5);
    ScratchDir::WriteAll(Mirror(), mirror);
  }
  std::string output;
  const std::string command = std::string(ODBTOOL_PATH) + " restore " + Path() + " 2>&1";
  FILE* run = popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  char buffer[4096];
  while (const size_t got = fread(buffer, 1, sizeof buffer, run)) output.append(buffer, got);
  const int status = pclose(run);
  if (mirror_whole) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("restored " + Path() + " from its mirror (found: "), std::string::npos)
        << output;
    EXPECT_EQ(Read(Path()).substr(3), whole.substr(3));
    EXPECT_EQ(Read(Path() + ".bak"), bytes);
  } else {
    EXPECT_NE(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("cannot restore"), std::string::npos) << output;
    EXPECT_NE(output.find("found: "), std::string::npos) << output;
    EXPECT_EQ(Read(Path()), bytes);
    EXPECT_EQ(Read(Mirror()), mirror);
  }
}

// A mirror of fewer commits than its damaged database (a backup put back, a
// mirror left behind by an earlier fault) never replaces it unannounced;
// one of as many or more does, losing nothing.
class MirrorAgeTest : public DatabaseDamageTest {
 protected:
  // Runs odbtool with the arguments; its output, and its exit status.
  static std::string Odbtool(const std::string& arguments, int* status) {
    std::string output;
    const std::string command = std::string(ODBTOOL_PATH) + " " + arguments + " 2>&1";
    FILE* run = popen(command.c_str(), "r");
    if (run == nullptr) return output;
    char buffer[4096];
    while (const size_t got = fread(buffer, 1, sizeof buffer, run)) output.append(buffer, got);
    *status = WEXITSTATUS(pclose(run));
    return output;
  }
  static uint32_t CountOf(const std::string& path) {
    platform::File file;
    platform::FileOpenMode mode;
    mode.access = platform::FileAccess::kRead;
    mode.creation = platform::FileCreation::kOpenExisting;
    if (!file.Open(path, mode)) return 0;
    return CObjectDatabase::ReadFileFacts(file).commit_count;
  }
};

TEST_F(MirrorAgeTest, ADamagedDatabaseBesideAnOlderMirrorIsRefusedUntilTold) {
  const Damage cut = kDamages[1];
  const Damage zeroed_page{"a zeroed table page", [](std::string& b, const Layout& l) {
                             b.replace(static_cast<size_t>(l.first_leaf - 12), 4096, 4096, '\0');
                           }};
  // The header and the table's record with the count go with it; the
  // trailer at the end still names the count.
  const Damage zeroed_first{"a zeroed first page",
                            [](std::string& b, const Layout&) { b.replace(0, 4096, 4096, '\0'); }};
  enum Age { kOlder, kEqual, kNewer };
  for (const Age age : {kOlder, kEqual, kNewer}) {
    for (const Damage& damage : {cut, zeroed_page, zeroed_first}) {
      SCOPED_TRACE(std::string(damage.name) + (age == kOlder ? ", older" : age == kEqual ? ", equal" : ", newer") + " mirror");
      // Every file starts from the fixture's state; three more commits
      // make the later one.
      const std::string start = Read(Path());
      std::map<std::string, std::string> seen;
      for (const char* name : {"A", "B", "C"}) ASSERT_EQ(WriteRequest(name, &seen), 0);
      const std::string later = Read(Path());
      std::string database = age == kNewer ? start : later;
      const std::string mirror = age == kOlder ? start : later;
      damage.apply(database, layout_);
      ScratchDir::WriteAll(Path(), database);
      ScratchDir::WriteAll(Mirror(), mirror);
      fs::remove(dir_.Path("qrv4v2/data/recovery.log"));

      CDatabaseFiles files(paths_);
      CObjectDatabase opened;
      int code = 0;
      try {
        files.OpenDatabaseFile(opened, "Forum", kOpenWritable);
      } catch (int thrown) {
        code = thrown;
      }
      opened.Close();
      if (age == kOlder) {
        EXPECT_EQ(code, kErrorDatabaseUnusable);
        EXPECT_EQ(files.CauseOfRefusal(), DatabaseCause::kOlderMirror);
        EXPECT_EQ(Read(Path()), database) << "both files are kept";
        EXPECT_EQ(Read(Mirror()), mirror);
        const uint32_t ours = CountOf(dir_.Path("qrv4v2/data/forum.odb"));
        EXPECT_EQ(ours, CountOf(Mirror()) + 3);
        EXPECT_NE(Log().find("(commit " + std::to_string(CountOf(Mirror())) + ")"),
                  std::string::npos) << Log();
        EXPECT_NE(Log().find("(commit " + std::to_string(ours) + ")"), std::string::npos) << Log();
        int status = 0;
        std::string output = Odbtool("restore " + Path(), &status);
        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find("restore --older"), std::string::npos) << output;
        EXPECT_NE(output.find("(commit " + std::to_string(ours) + ")"), std::string::npos) << output;
        EXPECT_EQ(Read(Path()), database);
        output = Odbtool("restore --older " + Path(), &status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("from its older mirror"), std::string::npos) << output;
        EXPECT_NE(output.find("3 commits are lost"), std::string::npos) << output;
        EXPECT_EQ(Read(Path()).substr(3), mirror.substr(3));
      } else {
        EXPECT_EQ(code, 0);
        EXPECT_NE(Log().find("restored " + Path() + " from its mirror"), std::string::npos) << Log();
        CObjectDatabase reread;
        ASSERT_TRUE(reread.Open(Path(), CObjectDatabase::kModeReadOnly));
        EXPECT_EQ(State(reread).count("C"), 1u) << "every commit is there";
      }
      // Back to the fixture's state for the next case.
      ScratchDir::WriteAll(Path(), start);
      ScratchDir::WriteAll(Mirror(), start);
    }
  }
}

// A whole mirror of the database's size but of another commit is no copy
// of it: the next write open makes it again before a commit could copy its
// ranges into it and leave a copy of neither state.
TEST_F(MirrorAgeTest, AWholeMirrorOfAnotherCommitIsMadeAgain) {
  const std::string start = Read(Path());
  std::map<std::string, std::string> seen;
  for (const char* name : {"A", "B", "C"}) ASSERT_EQ(WriteRequest(name, &seen), 0);
  ASSERT_EQ(Read(Path()).size(), start.size()) << "the posts fit the file as it was";
  ScratchDir::WriteAll(Mirror(), start);
  ASSERT_EQ(WriteRequest("D", &seen), 0);
  EXPECT_NE(Log().find("brought the mirror of " + Path() + " up to date (found: it was of commit "),
            std::string::npos) << Log();
  EXPECT_TRUE(Read(Path()).substr(3) == Read(Mirror()).substr(3)) << "the mirror is a copy";
}

TEST_F(MirrorAgeTest, AMissingDatabaseComesBackFromItsWholeMirror) {
  fs::remove(Path());
  int status = 0;
  const std::string output = Odbtool("restore " + Path(), &status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("restored " + Path() + " from its mirror (found: the database missing; its mirror whole)"),
            std::string::npos) << output;
  EXPECT_EQ(output.find(".bak"), std::string::npos) << output;
  CObjectDatabase database;
  ASSERT_TRUE(database.Open(Path(), CObjectDatabase::kModeReadOnly));
  EXPECT_TRUE(State(database) == committed_);
  database.Close();
  // A request's open does the same, with its line in the log.
  fs::remove(Path());
  std::map<std::string, std::string> seen;
  EXPECT_EQ(WriteRequest("After", &seen), 0);
  EXPECT_TRUE(seen == committed_);
  EXPECT_NE(Log().find("restored " + Path() + " from its mirror (found: the database missing"),
            std::string::npos) << Log();
}

TEST_F(MirrorAgeTest, AFileOfANewerReleaseIsRefusedUnreadAndUnwritten) {
  std::string bytes = Read(Path());
  bytes[3] = static_cast<char>(CObjectDatabase::kStoredGeneration + 1);
  ScratchDir::WriteAll(Path(), bytes);
  CNameValueList parameters;
  CDatabaseFiles files(paths_);
  files.SetParameterList(&parameters);
  CObjectDatabase database;
  int code = 0;
  try {
    files.OpenDatabaseFile(database, "Forum", kOpenWritable);
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, kErrorDatabaseUnusable);
  EXPECT_EQ(files.FindingOfRefusal(), kNewerReleaseText);
  EXPECT_STREQ(parameters.GetValue("ODBCause").AsText(), "newer-release");
  EXPECT_EQ(Read(Path()), bytes) << "never written";
  EXPECT_FALSE(fs::exists(Path() + ".bak")) << "never restored";
  for (const std::string command : {"restore ", "get ", "dump "}) {
    int status = 0;
    const std::string output =
        Odbtool(command + Path() + (command == "get " ? " 1 Text" : ""), &status);
    EXPECT_NE(status, 0) << command;
    EXPECT_NE(output.find(kNewerReleaseText), std::string::npos) << command << output;
  }
  EXPECT_EQ(Read(Path()), bytes);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
  std::string name = kDamages[std::get<0>(info.param)].name;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + (std::get<1>(info.param) ? "_mirror_whole" : "_mirror_cut");
}

INSTANTIATE_TEST_SUITE_P(Table, DatabaseDamageTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kDamages))),
                                            ::testing::Bool()),
                         CaseName);

}  // namespace
