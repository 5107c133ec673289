#include "store/objects/object_database.h"

#include <gtest/gtest.h>

#include "platform/files/file_system.h"

#include <cstring>
#include <filesystem>

#include "platform/files/file_error.h"
#include "store/base/little_endian.h"
#include "store/base/scratch_dir.h"
#include "store/base/store_errors.h"
#include "store/file/object_heap.h"
#include "store/maps/object_map.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"

namespace {

using platform::FileError;

constexpr int32_t kReadWrite = 3;

int32_t WordAt(const std::string& bytes, size_t offset) {
  return LoadInt32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

std::vector<int32_t> WordsAt(const std::string& bytes, size_t offset, int count) {
  std::vector<int32_t> words;
  for (int i = 0; i < count; ++i) words.push_back(WordAt(bytes, offset + 4 * i));
  return words;
}

int32_t OpenCause(const std::string& path, int32_t mode) {
  CObjectDatabase database;
  FileError error(platform::kFileErrorNone);
  if (database.Open(path, mode, &error)) return 0;
  return error.cause();
}

class DatabaseTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.Path("t.odb"); }
  std::string Bytes() const { return ScratchDir::ReadAll(Path()); }
  void CreateFresh() {
    CObjectDatabase database;
    ASSERT_TRUE(database.Create(Path(), kReadWrite));
  }

  ScratchDir dir_;
};

TEST_F(DatabaseTest, CreateMakesExactlyTheFreshFile) {
  CreateFresh();
  const std::string bytes = Bytes();
  ASSERT_EQ(bytes.size(), 524288u);
  // The header's last word records the file's length (0 in earlier files);
  // the flag word's last byte names the stored form's generation.
  EXPECT_EQ(WordsAt(bytes, 0, 4),
            (std::vector<int32_t>{CObjectDatabase::kStoredGeneration << 24, 28, 4196, 524288}));
  // The table record in the first block (offset 16, 20 bytes), its first
  // word the commit count: the one commit of Create.
  EXPECT_EQ(WordsAt(bytes, 16, 3), (std::vector<int32_t>{20, 0, 0}));
  EXPECT_EQ(WordsAt(bytes, 28, 5), (std::vector<int32_t>{1, 1, 1, 96, 0}));
  EXPECT_EQ(WordAt(bytes, 48), 16);
  // The root record: block at 52, handle 64, capacity 16; the name word
  // carries the compact and coded-names marks without a length, and the
  // class "Object" is the stored name of place 28 (the compact number 28),
  // then the three empty lists take a byte each.
  EXPECT_EQ(WordsAt(bytes, 52, 3), (std::vector<int32_t>{16, 0, 0}));
  EXPECT_EQ(WordsAt(bytes, 64, 3), (std::vector<int32_t>{16, 1, INT32_MIN | 1 << 30}));
  EXPECT_EQ(bytes.substr(76, 4), std::string("\x1c\0\0\0", 4));
  EXPECT_EQ(WordAt(bytes, 80), 52);
  // The root table page: block at 84, handle 96, one entry (1, 64).
  EXPECT_EQ(WordsAt(bytes, 84, 3), (std::vector<int32_t>{4096, 0, 0}));
  EXPECT_EQ(WordsAt(bytes, 96, 4), (std::vector<int32_t>{1, 0, 1, 64}));
  EXPECT_EQ(WordAt(bytes, 4192), 84);
  // The rest is one free block, but for the trailer at the end (a block in
  // use of 20 bytes at 524252: its mark, the commit count, the generation
  // and its check word), which the free block gave up.
  EXPECT_EQ(WordsAt(bytes, 4196, 3), (std::vector<int32_t>{520040, -1, -1}));
  EXPECT_EQ(WordAt(bytes, 524248), 4196);
  EXPECT_EQ(WordsAt(bytes, 524252, 3), (std::vector<int32_t>{20, 0, 0}));
  EXPECT_EQ(bytes.substr(524264, 8), "QRVCOUNT");
  EXPECT_EQ(WordsAt(bytes, 524272, 2), (std::vector<int32_t>{1, CObjectDatabase::kStoredGeneration}));
  EXPECT_EQ(WordAt(bytes, 524284), 524252);
}

TEST_F(DatabaseTest, ACommitMovesTheRecordAndKeepsTheMirrorIdentical) {
  CreateFresh();
  std::filesystem::copy_file(Path(), CObjectDatabase::GetMirrorPath(Path()));
  {
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), kReadWrite));
    database.GetRoot()->SetPropertyText("Name", "abc");
    ASSERT_TRUE(database.Commit(true));
    EXPECT_EQ(database.table().Find(1, nullptr), 4208);
  }
  const std::string bytes = Bytes();
  EXPECT_EQ(bytes, ScratchDir::ReadAll(CObjectDatabase::GetMirrorPath(Path())));
  EXPECT_EQ(bytes[2], 0);
  // The old root block is free at the head of the list; the new record
  // (capacity 24) sits where the free block began.
  EXPECT_EQ(WordAt(bytes, 8), 52);
  EXPECT_EQ(WordsAt(bytes, 52, 3), (std::vector<int32_t>{16, -1, 4236}));
  EXPECT_EQ(WordsAt(bytes, 4196, 3), (std::vector<int32_t>{24, 0, 0}));
  EXPECT_EQ(WordsAt(bytes, 96, 4), (std::vector<int32_t>{1, 0, 1, 4208}));

  CObjectDatabase again;
  ASSERT_TRUE(again.Open(Path(), CObjectDatabase::kModeReadOnly));
  EXPECT_STREQ(again.GetRoot()->GetProperty("Name").AsText(), "abc");

  // A second change, back to the empty root, takes the freed block back;
  // the block it leaves merges with the free space after it.
  again.Close();
  ASSERT_TRUE(again.Open(Path(), kReadWrite));
  again.GetRoot()->RemoveProperty("Name");
  ASSERT_TRUE(again.Commit(true));
  const std::string after = Bytes();
  EXPECT_EQ(WordAt(after, 8), 4196);
  EXPECT_EQ(WordsAt(after, 52, 3), (std::vector<int32_t>{16, 0, 0}));
  EXPECT_EQ(WordsAt(after, 4196, 3), (std::vector<int32_t>{520040, -1, -1}));
  EXPECT_EQ(after, ScratchDir::ReadAll(CObjectDatabase::GetMirrorPath(Path())));
}

// The facts a file's bytes give when its first page is lost.
CStoredFileFacts FactsWithoutFirstPage(std::string bytes, const std::string& path) {
  bytes.replace(0, 4096, 4096, '\0');
  ScratchDir::WriteAll(path, bytes);
  platform::File file;
  if (!file.Open(path, platform::FileOpenMode{})) return {};
  return CObjectDatabase::ReadFileFacts(file);
}

// The count trailer stays the file's last block as the file grows, so a
// lost first page still leaves the count and the generation; a file an
// earlier release grew past it names no count until the next commit, which
// puts a new trailer at the end.
TEST_F(DatabaseTest, TheCountTrailerStaysLastAndOutlivesTheFirstPage) {
  CreateFresh();
  const std::string lost = dir_.Path("lost.odb");
  uint32_t commits = 0;
  {
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), kReadWrite));
    // Two growths of the file, each over a few commits.
    for (int round = 0; round < 6; ++round) {
      for (int i = 0; i < 400; ++i) {
        CPersistentObject* child = database.CreateObject("Object");
        static_cast<CStoreObject*>(child)->SetPropertyText("Text", std::string(500, 'x').c_str());
        ASSERT_TRUE(database.GetRoot()->SetObject(("C" + std::to_string(round * 400 + i)).c_str(), child));
      }
      ASSERT_TRUE(database.Commit(false));
    }
    commits = database.GetCommitCount();
  }
  std::string bytes = Bytes();
  ASSERT_GT(bytes.size(), 2u * CObjectDatabase::kGrowthUnit);
  EXPECT_EQ(bytes.size() % CObjectDatabase::kGrowthUnit, 0u) << "the trailer lies inside the growth";
  CStoredFileFacts facts = FactsWithoutFirstPage(bytes, lost);
  EXPECT_EQ(facts.commit_count, commits);
  EXPECT_EQ(facts.generation, CObjectDatabase::kStoredGeneration);
  EXPECT_TRUE(facts.from_trailer);
  {
    platform::File file;
    ASSERT_TRUE(file.Open(Path(), platform::FileOpenMode{}));
    std::string finding;
    EXPECT_TRUE(CObjectDatabase::CheckFile(file, &finding)) << finding;
  }

  // An earlier release grows the file past the trailer (a block in use at
  // the end) and leaves the length unrecorded.
  const int32_t at = static_cast<int32_t>(bytes.size());
  std::string block(16 + 64, '\0');
  StoreInt32(reinterpret_cast<uint8_t*>(block.data()), 64);
  StoreInt32(reinterpret_cast<uint8_t*>(block.data()) + 12 + 64, at);
  bytes += block;
  bytes.replace(12, 4, 4, '\0');
  ScratchDir::WriteAll(Path(), bytes);
  EXPECT_EQ(FactsWithoutFirstPage(bytes, lost).commit_count, 0u) << "a trailer not last says nothing";
  {
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), kReadWrite));
    database.GetRoot()->SetPropertyText("Name", "again");
    ASSERT_TRUE(database.Commit(false));
    commits = database.GetCommitCount();
  }
  bytes = Bytes();
  EXPECT_EQ(bytes.size(), static_cast<size_t>(at) + block.size() + CObjectHeap::kTrailerBlock);
  facts = FactsWithoutFirstPage(bytes, lost);
  EXPECT_EQ(facts.commit_count, commits);
  CObjectDatabase reread;
  ASSERT_TRUE(reread.Open(Path(), CObjectDatabase::kModeReadOnly));
  EXPECT_STREQ(reread.GetRoot()->GetProperty("Name").AsText(), "again");
}

TEST_F(DatabaseTest, OpenAndCreateReportTheirCauses) {
  CreateFresh();
  ScratchDir::WriteAll(dir_.Path("empty.odb"), "");
  std::string marked = Bytes();
  marked[2] = 1;
  ScratchDir::WriteAll(dir_.Path("marked.odb"), marked);
  std::string damaged = Bytes();
  damaged[64 + 8] = 100;  // the root's class-name length runs past its block
  ScratchDir::WriteAll(dir_.Path("damaged.odb"), damaged);

  EXPECT_EQ(OpenCause(Path(), kReadWrite), 0);
  EXPECT_EQ(OpenCause(dir_.Path("missing.odb"), kReadWrite), platform::kFileErrorFileNotFound);
  EXPECT_EQ(OpenCause(dir_.Path("empty.odb"), kReadWrite), platform::kFileErrorInvalidFile);
  EXPECT_EQ(OpenCause(dir_.Path("marked.odb"), 1), platform::kFileErrorInvalidFile);
  EXPECT_EQ(OpenCause(dir_.Path("damaged.odb"), 1), platform::kFileErrorInvalidFile);

  CObjectDatabase database;
  FileError error(platform::kFileErrorNone);
  EXPECT_FALSE(database.Create(Path(), kReadWrite, &error));
  EXPECT_EQ(error.cause(), platform::kFileErrorBadPath);
  EXPECT_FALSE(database.Create(dir_.Path("new.odb"), CObjectDatabase::kModeReadOnly));
  EXPECT_FALSE(database.Open(Path(), CObjectDatabase::kModeClosed));

  // Sharing: readers together, a writer alone.
  CObjectDatabase reader;
  ASSERT_TRUE(reader.Open(Path(), CObjectDatabase::kModeReadOnly));
  EXPECT_EQ(OpenCause(Path(), CObjectDatabase::kModeReadOnly), 0);
  EXPECT_EQ(OpenCause(Path(), kReadWrite), platform::kFileErrorSharingViolation);
  EXPECT_FALSE(reader.Open(Path(), CObjectDatabase::kModeReadOnly)) << "already open";
  reader.Close();
  CObjectDatabase writer;
  ASSERT_TRUE(writer.Open(Path(), kReadWrite));
  EXPECT_EQ(OpenCause(Path(), CObjectDatabase::kModeReadOnly), platform::kFileErrorSharingViolation);
}

TEST_F(DatabaseTest, AReaderLetGoLeavesItsObjectsUntilItGoes) {
  CreateFresh();
  CObjectDatabase reader;
  ASSERT_TRUE(reader.Open(Path(), CObjectDatabase::kModeReadOnly));
  CStoreObject* kept = reader.GetRoot();
  ASSERT_NE(kept, nullptr);
  reader.CloseLeavingObjects();
  EXPECT_FALSE(reader.IsOpen());
  // The file is free for a writer, and the object left still reads.
  EXPECT_EQ(OpenCause(Path(), kReadWrite), 0);
  EXPECT_EQ(kept->GetId(), 1);
  // Opened again, the database loads a fresh root; a plain close frees it,
  // and the destructor the one left (the sanitizers see any leak).
  ASSERT_TRUE(reader.Open(Path(), CObjectDatabase::kModeReadOnly));
  EXPECT_NE(reader.GetRoot(), kept);
  reader.Close();
}

TEST_F(DatabaseTest, CommitsThatMustNotWriteLeaveTheFilesAlone) {
  CreateFresh();
  const std::string before = Bytes();
  {
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), CObjectDatabase::kModeReadOnly));
    database.GetRoot()->SetPropertyInt("Count", 1);
    EXPECT_FALSE(database.Commit(true));
  }
  EXPECT_EQ(Bytes(), before);

  // An object above 64 MiB: error 5 before anything is written, and the
  // database stays open.
  CObjectDatabase database;
  ASSERT_TRUE(database.Open(Path(), kReadWrite));
  database.GetRoot()->SetPropertyCString("Big", std::string(34 * 1024 * 1024, 'x'));
  try {
    database.Commit(true);
    FAIL() << "a record over 64 MiB was accepted";
  } catch (int code) {
    EXPECT_EQ(code, kErrorObjectTooLarge);
  }
  EXPECT_TRUE(database.IsOpen());
  EXPECT_EQ(Bytes(), before);
}

TEST_F(DatabaseTest, ACommitWithNothingChangedWritesNothing) {
  CreateFresh();
  {
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), kReadWrite));
    database.GetRoot()->SetPropertyInt("Count", 1);
    ASSERT_TRUE(database.Commit(true));
  }
  const platform::FileStatus before = platform::GetFileStatus(Path());
  CObjectDatabase database;
  ASSERT_TRUE(database.Open(Path(), kReadWrite));
  EXPECT_EQ(database.GetRoot()->GetProperty("Count").AsInt(), 1);
  EXPECT_TRUE(database.Commit(true));
  EXPECT_EQ(platform::GetFileStatus(Path()).modified, before.modified);
  // A change after it is written as always.
  database.GetRoot()->SetPropertyInt("Count", 2);
  EXPECT_TRUE(database.Commit(true));
  database.Close();
  ASSERT_TRUE(database.Open(Path(), kReadWrite));
  EXPECT_EQ(database.GetRoot()->GetProperty("Count").AsInt(), 2);
}

TEST_F(DatabaseTest, MirroredCommitsTouchOnlyAMirrorThatIsWhole) {
  CreateFresh();
  {
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), kReadWrite));
    database.GetRoot()->SetPropertyInt("Count", 1);
    ASSERT_TRUE(database.Commit(true));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path("")), {}), 1)
      << "no file but the database";
  EXPECT_EQ(Bytes()[2], 0);

  // A mirror that is no whole copy (marked by a copy that broke off, of
  // another size, cut short) could not be trusted once this commit marked
  // the database: it goes before the database is marked, and the commit
  // succeeds without it.
  const std::string mirror = CObjectDatabase::GetMirrorPath(Path());
  std::string marked_mirror = Bytes();
  marked_mirror[2] = 1;
  const std::string cases[] = {marked_mirror, Bytes() + std::string(64, '\0'), "ab"};
  int32_t count = 2;
  for (const std::string& bad : cases) {
    ScratchDir::WriteAll(mirror, bad);
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), kReadWrite));
    database.GetRoot()->SetPropertyInt("Count", count++);
    EXPECT_TRUE(database.Commit(true));
    EXPECT_FALSE(std::filesystem::exists(mirror)) << bad.size() << " bytes";
  }

  // A mirror left where a new database is made is no copy of it either.
  ScratchDir::WriteAll(dir_.Path("u.odb.mrr"), Bytes());
  CObjectDatabase fresh;
  ASSERT_TRUE(fresh.Create(dir_.Path("u.odb"), kReadWrite));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("u.odb.mrr")));
}

TEST_F(DatabaseTest, LoadRefusesRecordsThatDoNotFit) {
  CreateFresh();
  int32_t child_id = 0;
  int32_t handle = 0;
  {
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), kReadWrite));
    CPersistentObject* child = database.CreateObject("Object");
    ASSERT_TRUE(database.GetRoot()->SetObject("Child", child));
    child_id = child->GetId();
    ASSERT_TRUE(database.Commit(true));
    handle = database.table().Find(child_id, nullptr);
    EXPECT_EQ(database.LoadObject(999), nullptr);
    EXPECT_EQ(database.LoadObject(0), nullptr);
  }
  struct Case {
    int32_t offset;  // from the record's handle
    int32_t word;
    bool raises;  // end of file; otherwise the object is simply not there
  } cases[] = {
      {4, 77, false},                  // the record names another id
      {8, INT32_MIN | 3, false},       // a class name no class has ("Obj")
      {8, 3, false},                   // the same in an earlier file's record
      {8, 1 << 20, true},              // a class name longer than the block
      {8, INT32_MIN | 1 << 20, true},  // the same, compact
      {8, INT32_MIN | 1 << 30 | 1 << 20, true},  // the same, with coded names
      {8, INT32_MIN | 1 << 29 | 3, true},        // a mark no program writes
      {8, -5, true},                   // a negative length
      {0, 1 << 24, true},              // a capacity larger than the block
      {12, 0x0FFFFFFF, true},          // a class's place past the stored names
      // After the class's one-byte place:
      {12 + 1, 0x0FFFFFFF, true},      // a property count the record cannot hold
      {12 + 1, -1, true},              // a count of five 7-bit groups
  };
  const std::string good = Bytes();
  for (const Case& c : cases) {
    std::string bad = good;
    StoreInt32(reinterpret_cast<uint8_t*>(bad.data()) + handle + c.offset, c.word);
    ScratchDir::WriteAll(Path(), bad);
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), CObjectDatabase::kModeReadOnly));
    try {
      EXPECT_EQ(database.LoadObject(child_id), nullptr) << c.offset << " " << c.word;
      EXPECT_FALSE(c.raises) << c.offset << " " << c.word;
    } catch (const FileError& error) {
      EXPECT_TRUE(c.raises) << c.offset << " " << c.word;
      EXPECT_EQ(error.cause(), platform::kFileErrorEndOfFile);
    }
  }
}

// A stowed object is its record in memory: found again through whatever
// refers to it, changed as before when it comes back, written by the next
// commit whether it came back or not, and its old block freed.
TEST_F(DatabaseTest, AStowedObjectComesBackChangedAndTheCommitWritesItsRecord) {
  CreateFresh();
  int32_t old_block = 0;
  int32_t kept_id = 0;
  int32_t back_id = 0;
  {
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), kReadWrite));
    auto* map = static_cast<CObjectMap*>(database.CreateObject("StringMap"));
    ASSERT_TRUE(database.SetRootObject("Map", map));
    auto* kept = static_cast<CStoreObject*>(database.CreateObject("Object"));
    auto* back = static_cast<CStoreObject*>(database.CreateObject("Object"));
    CValue key;
    key.SetText("kept");
    ASSERT_EQ(map->Add(key, kept), 1);
    ASSERT_EQ(map->Add(CValue().SetString("back"), back), 1);
    kept->SetPropertyText("Name", "first");
    ASSERT_TRUE(database.Commit(true));
    kept_id = kept->GetId();
    back_id = back->GetId();
    old_block = kept->GetBlock();

    kept->SetPropertyText("Name", "changed");
    back->SetPropertyInt("Count", 7);
    ASSERT_TRUE(database.Stow(kept));
    ASSERT_TRUE(database.Stow(back));
    EXPECT_EQ(database.GetLoadedObject(kept_id), nullptr);
    EXPECT_EQ(database.GetDirtyCount(), 0);
    EXPECT_TRUE(database.HasChanges());
    std::vector<std::string> visited;
    database.ForEachStowed([&](CPersistentObject* object) {
      visited.push_back(std::to_string(object->GetId()) + " " + object->GetProperty("Name").AsText());
    });
    EXPECT_EQ(visited, (std::vector<std::string>{std::to_string(kept_id) + " changed",
                                                 std::to_string(back_id) + " "}));

    // Through the map, as a walk or lookup would reach it: changed again.
    CPersistentObject* found = map->FindKey(CValue().SetString("back"))->GetObject(&database);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetProperty("Count").AsInt(), 7);
    EXPECT_FALSE(found->IsClean());
    EXPECT_EQ(database.GetDirtyCount(), 1);
    ASSERT_TRUE(database.Commit(true));
    EXPECT_EQ(database.heap().GetBlockSize(old_block), -1) << "the stowed object's old block is free";
    EXPECT_FALSE(database.HasChanges());
  }
  CObjectDatabase again;
  ASSERT_TRUE(again.Open(Path(), CObjectDatabase::kModeReadOnly));
  EXPECT_STREQ(again.LoadObject(kept_id)->GetProperty("Name").AsText(), "changed");
  EXPECT_EQ(again.LoadObject(back_id)->GetProperty("Count").AsInt(), 7);
}

TEST_F(DatabaseTest, OnlyChangedObjectsAreStowedAndAClosedDatabaseDropsThem) {
  CreateFresh();
  const std::string before = Bytes();
  {
    CObjectDatabase database;
    ASSERT_TRUE(database.Open(Path(), kReadWrite));
    CObjectDatabase other;
    ASSERT_TRUE(other.Create(dir_.Path("o.odb"), kReadWrite));
    CPersistentObject* fresh = database.CreateObject("Object");
    EXPECT_FALSE(database.Stow(fresh)) << "not inserted";
    fresh->Insert();
    CStoreObject* root = database.GetRoot();
    EXPECT_FALSE(database.Stow(root)) << "the root";
    EXPECT_FALSE(other.Stow(fresh)) << "another database's";
    const int32_t id = fresh->GetId();
    ASSERT_TRUE(database.Stow(fresh));
    CPersistentObject* loaded = database.LoadObject(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->Delete());
    EXPECT_EQ(database.LoadObject(id), nullptr);
    CPersistentObject* second = database.CreateObject("Object");
    second->Insert();
    ASSERT_TRUE(database.Stow(second));
    // Closed without a commit: nothing of it reaches the file.
  }
  EXPECT_EQ(Bytes(), before);
  CObjectDatabase database;
  ASSERT_TRUE(database.Open(Path(), kReadWrite));
  EXPECT_FALSE(database.HasChanges());
  CPersistentObject* clean = database.GetRoot();
  ASSERT_NE(clean, nullptr);
  EXPECT_FALSE(database.Stow(clean));
}

TEST_F(DatabaseTest, DeleteUnloadAndReloadKeepIdsAndOwnership) {
  CreateFresh();
  CObjectDatabase database;
  ASSERT_TRUE(database.Open(Path(), kReadWrite));
  CPersistentObject* first = database.CreateObject("Object");
  CPersistentObject* second = database.CreateObject("Object");
  first->Insert();
  second->Insert();
  EXPECT_EQ(first->GetId(), 2);
  EXPECT_EQ(second->GetId(), 3);
  ASSERT_TRUE(database.Commit(true));
  const int32_t freed = second->GetBlock();
  EXPECT_TRUE(second->Delete());
  EXPECT_EQ(database.LoadObject(3), nullptr);
  ASSERT_TRUE(database.CommitAndReload(true));
  EXPECT_EQ(database.heap().GetBlockSize(freed), -1) << "the deleted record's block is free";

  CPersistentObject* third = database.CreateObject("Object");
  third->Insert();
  EXPECT_EQ(third->GetId(), 4) << "ids are never reused";
  CPersistentObject* reloaded = database.LoadObject(2);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_TRUE(reloaded->Unload());
  EXPECT_NE(database.LoadObject(2), nullptr);
  EXPECT_FALSE(third->Unload()) << "a changed object stays";
  EXPECT_EQ(database.LoadObject(4), third);
}

TEST_F(DatabaseTest, RecordsOfEverySizeLoadWhetherTheFileIsReadOrMapped) {
  // Record sizes around what one first read holds, and far above it.
  const size_t lengths[] = {0, 10, 2000, 4040, 4060, 4080, 4100, 30000};
  std::vector<int32_t> ids;
  {
    CObjectDatabase database;
    ASSERT_TRUE(database.Create(Path(), kReadWrite));
    for (size_t length : lengths) {
      CPersistentObject* object = database.CreateObject("Object");
      object->SetPropertyText("Text", std::string(length, 'x').c_str());
      object->Insert();
      ids.push_back(object->GetId());
    }
    ASSERT_TRUE(database.Commit(true));
  }
  CObjectDatabase database;
  ASSERT_TRUE(database.Open(Path(), CObjectDatabase::kModeReadOnly));
  auto load_all = [&] {
    for (size_t i = 0; i < ids.size(); ++i) {
      CPersistentObject* object = database.LoadObject(ids[i]);
      ASSERT_NE(object, nullptr) << lengths[i];
      EXPECT_EQ(object->GetProperty("Text").AsText(), std::string(lengths[i], 'x')) << lengths[i];
      EXPECT_TRUE(object->Unload());
    }
  };
  load_all();
  EXPECT_EQ(database.heap().file().MappedBytes(0, 4), nullptr);
  for (int i = 0; i < 300; ++i) load_all();
  EXPECT_NE(database.heap().file().MappedBytes(0, 4), nullptr) << "mapped once read often";
  load_all();
}

}  // namespace
