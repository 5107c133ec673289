// A mirrored commit cut short after each of its writes in turn, as by a
// power cut: afterwards one of the two files must always be whole. Either
// the database opens and holds the old or the new state, or it is refused
// as marked and its mirror, opened as a database, holds the old state.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/file.h"
#include "platform/file_error.h"
#include "store/object_database.h"
#include "store/scratch_dir.h"
#include "store/store_object.h"

namespace {

constexpr int32_t kReadWrite = 3;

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
  int64_t CommitWithCut(int64_t writes) {
    using std::filesystem::copy_options;
    std::filesystem::copy_file(Base(), Db(), copy_options::overwrite_existing);
    std::filesystem::copy_file(Base(), Mirror(), copy_options::overwrite_existing);
    CObjectDatabase database(CObjectDatabase::kGrowthUnit, GetParam());
    EXPECT_TRUE(database.Open(Db(), kReadWrite));
    Change(database);
    platform::SetWriteCut(writes < 0 ? INT64_MAX : writes);
    try {
      database.Commit(true);
    } catch (const platform::FileError&) {
      // Only a bad seek leaves a commit as an error; the files are judged
      // by the caller either way.
    }
    const int64_t attempted = platform::WritesSinceCut();
    platform::SetWriteCut(-1);
    return attempted;
  }

  ScratchDir dir_;
  std::string old_state_;
};

TEST_P(CommitCutTest, OneOfTheTwoFilesIsAlwaysWhole) {
  const int64_t total = CommitWithCut(-1);
  const std::string new_state = StateOf(Db());
  ASSERT_NE(new_state, old_state_);
  ASSERT_NE(new_state, "(cannot open)");
  EXPECT_EQ(ScratchDir::ReadAll(Db()), ScratchDir::ReadAll(Mirror()));
  ASSERT_GT(total, 3);

  int opened_old = 0, opened_new = 0, refused = 0;
  for (int64_t k = 0; k <= total; ++k) {
    CommitWithCut(k);
    CObjectDatabase database;
    platform::FileError error(platform::kFileErrorNone);
    if (database.Open(Db(), CObjectDatabase::kModeReadOnly, &error)) {
      const std::string state = State(database);
      if (state == old_state_) {
        ++opened_old;
      } else {
        ASSERT_EQ(state, new_state) << "cut after write " << k;
        ++opened_new;
      }
      continue;
    }
    ++refused;
    ASSERT_EQ(error.cause(), platform::kFileErrorInvalidFile) << "cut after write " << k;
    ASSERT_EQ(ScratchDir::ReadAll(Db())[2], 1) << "refused without its mark, write " << k;
    ASSERT_EQ(StateOf(Mirror()), old_state_) << "cut after write " << k;
  }
  // Every phase was cut at least once: before the mark, while marked, and
  // after the database was whole again.
  EXPECT_GT(opened_old, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(opened_new, 0);
}

INSTANTIATE_TEST_SUITE_P(WriteThroughAndCached, CommitCutTest,
                         ::testing::Values(0, CObjectDatabase::kCachePages));

}  // namespace
