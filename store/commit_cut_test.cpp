// A mirrored commit cut short after each of its writes in turn, as by a
// power cut: afterwards one of the two files must always be whole. Either
// the database opens and holds the old or the new state (and a mirror that
// is not marked is its byte copy), or it is refused as marked: then either
// the mirror is sound and holds the old state, or the mirror is marked too
// and the database, its mark cleared, holds the new state.
//
// Two commits cut in a row, every cut point of the first with every cut
// point of the second, with the database opened between and after them as
// a request opens it (restored from its mirror where it is refused), never
// come back with a state older than the one read after the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "framework/files/database_files.h"
#include "framework/files/file_paths.h"
#include "platform/files/file.h"
#include "platform/files/file_error.h"
#include "store/base/scratch_dir.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"

namespace {

constexpr int32_t kReadWrite = 3;

// The cuts stand for power cuts through the write hook, so flushes to a real
// disk would only add time, thousands of times over: the files lie in
// memory where the system offers a file system there.
std::filesystem::path ScratchParent() {
  std::error_code error;
  return std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm"
                                                           : std::filesystem::temp_directory_path();
}

// Every object of the table, as text.
std::string State(CObjectDatabase& database) {
  std::ostringstream out;
  database.table().ForEach([&](int32_t id, int32_t) {
    CPersistentObject* object = database.LoadObject(id);
    out << id << " " << (object ? object->GetClassName() : "?") << "\n";
    auto* record = object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists))
                          : nullptr;
    if (!record) return;
    for (const CNameValuePair* pair : record->properties().pairs()) {
      out << "  " << pair->name << "=" << pair->value.GetType() << ":" << pair->value.AsText()
          << "\n";
    }
    for (auto& entry : record->objects().entries()) {
      out << "  child " << entry->name << " " << entry->GetObjectId() << "\n";
    }
    for (auto& entry : record->relations().entries()) {
      out << "  relation " << entry->name << " " << entry->GetObjectId() << " "
          << entry->partner_name << " " << entry->kind << "\n";
    }
  });
  return out.str();
}

std::string StateOf(const std::string& path) {
  CObjectDatabase database;
  if (!database.Open(path, CObjectDatabase::kModeReadOnly)) return "(cannot open)";
  return State(database);
}

// The changes of the commit under test: a changed root, new records with
// children and a link, a deleted record, and one record large enough to
// make the file grow.
void Change(CObjectDatabase& database) {
  CStoreObject* root = database.GetRoot();
  root->SetPropertyText("Name", "new");
  for (int i = 0; i < 20; ++i) {
    auto* record = static_cast<CStoreObject*>(database.CreateObject("Object"));
    record->SetPropertyInt("Number", i);
    record->SetObject("Detail", database.CreateObject("Object"));
    root->SetObject(("Record" + std::to_string(i)).c_str(), record);
  }
  static_cast<CStoreObject*>(root->GetObject("Record1"))
      ->AddRelation("Next", root->GetObject("Record2"), "Previous", 0);
  root->RemoveObject("Old5");
  auto* big = static_cast<CStoreObject*>(database.CreateObject("Object"));
  big->SetPropertyCString("Text", std::string(300000, 'x'));
  root->SetObject("Big", big);
}

class CommitCutTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    CObjectDatabase database;
    ASSERT_TRUE(database.Create(Base(), kReadWrite));
    CStoreObject* root = database.GetRoot();
    root->SetPropertyText("Name", "old");
    for (int i = 0; i < 600; ++i) {  // a table of two levels
      auto* record = static_cast<CStoreObject*>(database.CreateObject("Object"));
      record->SetPropertyInt("Number", i);
      root->SetObject(("Old" + std::to_string(i)).c_str(), record);
    }
    ASSERT_TRUE(database.Commit(true));
    database.Close();
    old_state_ = StateOf(Base());
  }
  void TearDown() override { platform::SetWriteCut(-1); }

  std::string Base() const { return dir_.Path("base.odb"); }
  std::string Db() const { return dir_.Path("t.odb"); }
  std::string Mirror() const { return CObjectDatabase::GetMirrorPath(Db()); }

  // Copies the base database and a whole mirror of it, makes the changes
  // and commits with the cut after `writes` writes (negative: no cut).
  // Answers the writes the commit attempted.
  int64_t CommitWithCut(int64_t writes, bool* answered_done = nullptr) {
    using std::filesystem::copy_options;
    std::filesystem::copy_file(Base(), Db(), copy_options::overwrite_existing);
    std::filesystem::copy_file(Base(), Mirror(), copy_options::overwrite_existing);
    CObjectDatabase database(CObjectDatabase::kGrowthUnit, GetParam());
    EXPECT_TRUE(database.Open(Db(), kReadWrite));
    Change(database);
    platform::SetWriteCut(writes < 0 ? INT64_MAX : writes);
    try {
      const bool done = database.Commit(true);
      if (answered_done) *answered_done = done;
    } catch (const platform::FileError&) {
      if (answered_done) *answered_done = false;
      // Only a bad seek leaves a commit as an error; the files are judged
      // by the caller either way.
    }
    const int64_t attempted = platform::WritesSinceCut();
    platform::SetWriteCut(-1);
    return attempted;
  }

  ScratchDir dir_{ScratchParent()};
  std::string old_state_;
};

// The state of a marked database once its mark is cleared.
std::string StateWithoutMark(const std::string& path, const std::string& scratch) {
  std::string bytes = ScratchDir::ReadAll(path);
  bytes[2] = 0;
  ScratchDir::WriteAll(scratch, bytes);
  return StateOf(scratch);
}

TEST_P(CommitCutTest, OneOfTheTwoFilesIsAlwaysWhole) {
  const int64_t total = CommitWithCut(-1);
  const std::string new_state = StateOf(Db());
  ASSERT_TRUE(new_state != old_state_);
  ASSERT_NE(new_state, "(cannot open)");
  EXPECT_TRUE(ScratchDir::ReadAll(Db()) == ScratchDir::ReadAll(Mirror()));
  ASSERT_GT(total, 3);

  int opened_old = 0, opened_new = 0, restorable = 0, both_marked = 0;
  for (int64_t k = 0; k <= total; ++k) {
    CommitWithCut(k);
    const bool mirror_marked = ScratchDir::ReadAll(Mirror())[2] != 0;
    CObjectDatabase database;
    platform::FileError error(platform::kFileErrorNone);
    if (database.Open(Db(), CObjectDatabase::kModeReadOnly, &error)) {
      const std::string state = State(database);
      if (state == old_state_) {
        ++opened_old;
      } else {
        ASSERT_TRUE(state == new_state) << "neither state, cut after write " << k;
        ++opened_new;
      }
      // An unmarked mirror never lags behind its database.
      ASSERT_TRUE(mirror_marked || ScratchDir::ReadAll(Db()) == ScratchDir::ReadAll(Mirror()))
          << "stale mirror, cut after write " << k;
      continue;
    }
    ASSERT_EQ(error.cause(), platform::kFileErrorInvalidFile) << "cut after write " << k;
    ASSERT_EQ(ScratchDir::ReadAll(Db())[2], 1) << "refused without its mark, write " << k;
    if (mirror_marked) {
      ++both_marked;
      ASSERT_TRUE(StateWithoutMark(Db(), dir_.Path("cleared.odb")) == new_state)
          << "both marked but the database is not whole, cut after write " << k;
    } else {
      ++restorable;
      ASSERT_TRUE(StateOf(Mirror()) == old_state_) << "cut after write " << k;
    }
  }
  // Every phase was cut at least once: before the mark, while only the
  // database was marked, while both were, and after the database was whole.
  EXPECT_GT(opened_old, 0);
  EXPECT_GT(restorable, 0);
  EXPECT_GT(both_marked, 0);
  EXPECT_GT(opened_new, 0);
}

// The commit's answer tells the truth: a commit answered as done is there
// at the next open (a request's, which restores or finishes what the cut
// left, and makes a mirror that fell behind again), one answered as failed
// is not, wherever the cut fell.
TEST_P(CommitCutTest, ACommitAnsweredDoneIsKeptAndOneAnsweredFailedIsNot) {
  const int64_t total = CommitWithCut(-1);
  const std::string new_state = StateOf(Db());
  int done = 0;
  int failed = 0;
  for (int64_t k = 0; k <= total; ++k) {
    bool answered_done = false;
    CommitWithCut(k, &answered_done);
    CFilePaths paths(dir_.Path(""));
    CDatabaseFiles files(paths);
    CObjectDatabase database;
    ASSERT_EQ(files.OpenDatabaseFile(database, Db().c_str(), kOpenWritable, 0, nullptr, true), 1)
        << "cut after write " << k;
    const std::string state = State(database);
    database.Close();
    ++(answered_done ? done : failed);
    ASSERT_TRUE(state == (answered_done ? new_state : old_state_))
        << (answered_done ? "done but not kept" : "failed but kept") << ", cut after write " << k;
    ASSERT_TRUE(ScratchDir::ReadAll(Db()).substr(3) == ScratchDir::ReadAll(Mirror()).substr(3))
        << "the open left the mirror behind, cut after write " << k;
  }
  EXPECT_GT(done, 0);
  EXPECT_GT(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(WriteThroughAndCached, CommitCutTest,
                         ::testing::Values(0, CObjectDatabase::kCachePages));


// Two commits in a row on a small database, each cut after every one of its
// writes in turn (the second also not cut at all).
class DoubleCutTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    CObjectDatabase database;
    ASSERT_TRUE(database.Create(Base(), kReadWrite));
    database.GetRoot()->SetPropertyText("Name", "old");
    for (int i = 0; i < 8; ++i) {
      database.GetRoot()->SetObject(("Old" + std::to_string(i)).c_str(),
                                    database.CreateObject("Object"));
    }
    ASSERT_TRUE(database.Commit(true));
  }
  void TearDown() override { platform::SetWriteCut(-1); }

  std::string Base() const { return dir_.Path("base.odb"); }
  std::string Db() const { return dir_.Path("t.odb"); }
  std::string Mirror() const { return CObjectDatabase::GetMirrorPath(Db()); }
  std::string Saved(const char* which) const { return dir_.Path(which); }

  // The first commit: a new name, a new record with a child, one removed.
  // The file keeps its size, so the mirror check cannot tell a mirror that
  // lacks this commit by its size.
  static void First(CObjectDatabase& database) {
    CStoreObject* root = database.GetRoot();
    root->SetPropertyText("Name", "first");
    auto* record = static_cast<CStoreObject*>(database.CreateObject("Object"));
    record->SetObject("Detail", database.CreateObject("Object"));
    root->SetObject("First", record);
    root->RemoveObject("Old3");
  }
  // The second: another name, another record removed, and one large
  // enough to make the file grow.
  static void Second(CObjectDatabase& database) {
    CStoreObject* root = database.GetRoot();
    root->SetPropertyText("Name", "second");
    root->RemoveObject("Old5");
    auto* big = static_cast<CStoreObject*>(database.CreateObject("Object"));
    big->SetPropertyCString("Text", std::string(300000, 'x'));
    root->SetObject("Big", big);
  }

  static void Copy(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  }
  // Puts a database and its mirror in place.
  void Place(const std::string& database, const std::string& mirror) {
    Copy(database, Db());
    Copy(mirror, Mirror());
  }
  void Keep(const char* database, const char* mirror) {
    Copy(Db(), Saved(database));
    Copy(Mirror(), Saved(mirror));
  }

  // Opens the database read-write, makes a change and commits it with the
  // cut after `writes` writes (negative: none). The writes it attempted.
  int64_t CommitWithCut(void (*change)(CObjectDatabase&), int64_t writes) {
    CObjectDatabase database(CObjectDatabase::kGrowthUnit, GetParam());
    EXPECT_TRUE(database.Open(Db(), kReadWrite));
    change(database);
    platform::SetWriteCut(writes < 0 ? INT64_MAX : writes);
    try {
      database.Commit(true);
    } catch (const platform::FileError&) {
    }
    const int64_t attempted = platform::WritesSinceCut();
    platform::SetWriteCut(-1);
    return attempted;
  }

  // Opens the database as a request does (read-write, with the mirror
  // check); one refused as damaged is first restored from its mirror, as a
  // request with "_RestoreMode" does. Its state then, or why not.
  std::string OpenAsRequest(int32_t open_mode) {
    CFilePaths paths;
    CDatabaseFiles files(paths);
    CObjectDatabase database;
    try {
      files.OpenDatabaseFile(database, Db().c_str(), open_mode, 0, nullptr, true);
      return State(database);
    } catch (int code) {
      if (code != kErrorDatabaseRestorable) return "(error " + std::to_string(code) + ")";
    }
    CDatabaseFiles restoring(paths);
    restoring.SetRestore(true);
    try {
      restoring.OpenDatabaseFile(database, Db().c_str(), kOpenReadOnly, 0, nullptr, true);
      database.Close();
      files.OpenDatabaseFile(database, Db().c_str(), open_mode, 0, nullptr, true);
      return State(database);
    } catch (int code) {
      return "(error " + std::to_string(code) + " after a restore)";
    }
  }

  ScratchDir dir_{ScratchParent()};
};

TEST_P(DoubleCutTest, NoCutPairLosesACommitThatWasReadBack) {
  Place(Base(), Base());
  const std::string old_state = OpenAsRequest(kOpenReadOnly);
  const int64_t first_writes = CommitWithCut(First, -1);
  const std::string first_state = OpenAsRequest(kOpenWritable);
  CommitWithCut(Second, -1);
  const std::string both_state = OpenAsRequest(kOpenReadOnly);
  Place(Base(), Base());
  const int64_t second_writes = CommitWithCut(Second, -1);
  const std::string second_only_state = OpenAsRequest(kOpenReadOnly);
  ASSERT_GT(first_writes, 3);
  ASSERT_GT(second_writes, 3);

  bool first_seen = false;
  int pairs = 0;
  for (int64_t k1 = 0; k1 <= first_writes; ++k1) {
    Place(Base(), Base());
    CommitWithCut(First, k1);
    // The next request opens it to write: recovery and the mirror check.
    const std::string between = OpenAsRequest(kOpenWritable);
    if (between == first_state) {
      first_seen = true;
    } else {
      ASSERT_TRUE(between == old_state) << "first cut after write " << k1 << ": " << between.substr(0, 40);
      ASSERT_FALSE(first_seen) << "a later cut lost the first commit, write " << k1;
    }
    const std::string& after_second = between == first_state ? both_state : second_only_state;
    Keep("between.odb", "between.mrr");

    bool second_seen = false;
    for (int64_t k2 = 0; k2 <= second_writes + 1; ++k2, ++pairs) {
      Place(Saved("between.odb"), Saved("between.mrr"));
      CommitWithCut(Second, k2 > second_writes ? -1 : k2);
      const std::string after = OpenAsRequest(kOpenReadOnly);
      if (after == after_second) {
        second_seen = true;
        continue;
      }
      ASSERT_TRUE(after == between) << "cuts after writes " << k1 << " and " << k2
                                    << " read back an older state: " << after.substr(0, 40);
      ASSERT_FALSE(second_seen) << "a later cut lost the second commit, writes " << k1 << ", "
                                << k2;
    }
    EXPECT_TRUE(second_seen) << "first cut after write " << k1;
  }
  EXPECT_TRUE(first_seen);
  std::cout << pairs << " pairs of cuts (" << first_writes << " and " << second_writes
            << " writes)" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(WriteThroughAndCached, DoubleCutTest,
                         ::testing::Values(0, CObjectDatabase::kCachePages));

}  // namespace
