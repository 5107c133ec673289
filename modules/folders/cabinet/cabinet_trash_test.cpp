// The cabinet's trash: deleting, the purge by age with everything a file
// keeps, restoring with its rights and name rule, and the notices.
#include "modules/folders/cabinet/cabinet_trash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "modules/folders/cabinet/cabinet_files_test_support.h"

namespace {

using cabinet::DeleteCabinetFile;
using cabinet::RestoreCabinetFile;

// Seconds in an hour, for the steps by which the tests move the clock.
constexpr int32_t kHour = 3600;

class CabinetTrashTest : public CabinetFilesTest {
 protected:
  // Asks the cabinet's whole set of files, which holds a trashed file as well; the answer turns
  // false once a purge has removed the record.
  static bool Exists(int32_t file_id) {
    return GetObjectCollection(cabinet::GetCabinetFiles())->Contains(file_id);
  }
  // Before the first deletion the cabinet has no trash relation; that reads as an empty list here.
  // The ids come in list order, so the longest deleted file is first.
  static std::vector<int32_t> TrashIds() {
    std::vector<int32_t> ids;
    auto* trash = dynamic_cast<CList*>(Stored(cabinet::GetCabinet())->GetRelationOfKind("Trush", 2));
    for (int32_t i = 0, n = trash ? trash->GetCount() : 0; i < n; ++i) {
      ids.push_back(trash->GetIdAt(i));
    }
    return ids;
  }
  static bool InTrash(int32_t file_id) {
    const std::vector<int32_t> ids = TrashIds();
    return std::find(ids.begin(), ids.end(), file_id) != ids.end();
  }
  // Follows the file's own link to its "FileRemove" entry, so it answers null for a file that was
  // never deleted or has been restored.
  static CScriptObject* RemoveEntry(int32_t file_id) {
    return Stored(File(file_id))->GetRelationOfKind("Log", 0);
  }
  static CScriptObject* LastFolderLog(int32_t folder_id) {
    return GetObjectCollection(Folder(folder_id)->GetObject("Logs"))->GetTail();
  }
};

// Walks through one deletion: first the two refusals, then the links, log fields and notices it
// leaves, and last the commands that no longer reach the file.
TEST_F(CabinetTrashTest, DeletingMovesTheFileOutOfItsFolderAndEveryList) {
  BobReadsOnly(docs_);
  for (int32_t user : {bob_, cid_}) {
    At(user);
    cabinet::SubscribeCabinetFolder(docs_, true, false);
  }
  At(ann_);
  const int32_t id = Add("Doc", "v1", "doc.txt");
  EXPECT_EQ(Notices(bob_), std::vector<int32_t>{id});
  At(bob_);
  EXPECT_EQ(ErrorOf([&] { DeleteCabinetFile(id, "gone"); }), 10103);
  Settings(1, 0);
  At(ann_);
  cabinet::LockCabinetFile(id);
  // DeleteCabinetFile asks only whether there is a locker, not who it is, so Ann's own lock stops
  // her.
  EXPECT_EQ(ErrorOf([&] { DeleteCabinetFile(id, "gone"); }), 14902) << "the holder too";
  Settings(0, 0);
  // The refused attempts left nothing behind, since rights and lock are checked before the purge
  // and before the log entry is written.
  EXPECT_EQ(DeleteCabinetFile(id, "gone"), 1) << "a lock counts only while locks are on";

  EXPECT_EQ(TrashIds(), std::vector<int32_t>{id});
  EXPECT_EQ(Notices(bob_), std::vector<int32_t>{});
  EXPECT_EQ(Notices(cid_), std::vector<int32_t>{});
  EXPECT_EQ(
      GetObjectCollection(GetRelationObject(Folder(docs_), "Files", 2, "Folder", "FileList"))
          ->GetCount(),
      0);
  // The entry reached from the file must be the same object as the last one in the folder's log,
  // and its "File" link must lead back: a restore checks that round trip.
  CScriptObject* entry = RemoveEntry(id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->GetId(), LastFolderLog(docs_)->GetId());
  EXPECT_EQ(Text(entry, "Command"), "FileRemove");
  EXPECT_EQ(Text(entry, "Data"), "gone");
  EXPECT_EQ(Text(entry, "Subject"), "Doc");
  EXPECT_EQ(Text(entry, "FileName"), "doc.txt");
  EXPECT_EQ(entry->GetProperty("FID").AsInt(), docs_);
  EXPECT_EQ(entry->GetProperty("TimeStamp").AsTimeStamp(), Now());
  EXPECT_EQ(Stored(entry)->GetRelationOfKind("File", 0)->GetId(), id);

  // In the trash the file is in no folder: only a restore reaches it.
  At(ann_);
  // An existing log entry, so the 501 expected from Rollback cannot be blamed on an unknown entry
  // id.
  const int32_t log_id = Log(id)[0]->GetId();
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"Modify", [&] { cabinet::ModifyCabinetFile(id, "Doc", "", "", 0, "", docs_); }},
      {"Lock", [&] { cabinet::LockCabinetFile(id); }},
      {"Unlock", [&] { cabinet::UnlockCabinetFile(id); }},
      {"Upload", [&] { Put(id, "v2"); }},
      {"Delete", [&] { DeleteCabinetFile(id, ""); }},
      {"Rollback", [&] { cabinet::RollbackCabinetFile(id, log_id, ""); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(ErrorOf(call), 501) << name;
  // The refused upload of "v2" must not have touched the stored content.
  EXPECT_EQ(Content(id), "v1");
  EXPECT_EQ(ErrorOf([&] { DeleteCabinetFile(999999, ""); }), 501);
}

// The third setting is the keeping period in days. A value below 1 counts as 1, so 0 and -3 both
// keep a file for 86400 seconds: 25 hours (90000) is over it, 23 hours (82800) is not. At exactly
// 24 hours with one day the deletion time equals the limit, and IsDue wants it to be smaller, so
// the file stays.
TEST_F(CabinetTrashTest, TheNextDeletionPurgesWhatIsOlderThanTheKeepingPeriod) {
  struct Case {
    int32_t dusts;
    int32_t hours_ago;
    bool purged;
  } cases[] = {
      {0, 25, true}, {0, 23, false}, {-3, 25, true}, {1, 24, false}, {2, 47, false}, {2, 49, true},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dusts) + " days, " + std::to_string(c.hours_ago) + " hours");
    Settings(0, 0, c.dusts);
    At(ann_);
    const int32_t id = Add(("old" + std::to_string(++n)).c_str(), "o", "o");
    DeleteCabinetFile(id, "");
    At(ann_, c.hours_ago * kHour);
    const int32_t next = Add(("next" + std::to_string(n)).c_str(), "n", "n");
    // The purge runs inside this call before the new file enters the trash, so it can only take
    // the older one.
    DeleteCabinetFile(next, "");
    EXPECT_EQ(Exists(id), !c.purged);
    EXPECT_EQ(InTrash(id), !c.purged);
    // Empties the trash for the next case.
    At(ann_, 10 * 24 * kHour);
    // Ten days exceed the longest period used, two days, so both files of this case go. The file
    // deleted here stays behind, but it is older than the next case's file and so cannot hold up
    // that purge.
    DeleteCabinetFile(Add(("last" + std::to_string(n)).c_str(), "l", "l"), "");
  }
}

TEST_F(CabinetTrashTest, APurgeStopsAtTheFirstFileStillKept) {
  Settings(0, 0, 1);
  At(ann_);
  const int32_t first = Add("first", "1", "1");
  DeleteCabinetFile(first, "");
  At(ann_, 2 * kHour);
  const int32_t second = Add("second", "2", "2");
  DeleteCabinetFile(second, "");
  At(ann_, 23 * kHour);
  // With one day kept, the first file is now 2 + 23 = 25 hours in the trash and the second 23, so
  // the purge takes one and stops.
  DeleteCabinetFile(Add("third", "3", "3"), "");
  EXPECT_FALSE(Exists(first));
  EXPECT_TRUE(Exists(second));
}

TEST_F(CabinetTrashTest, APurgeRemovesTheRecordItsLogTheContentAndEveryBackup) {
  Settings(0, 1);
  At(ann_);
  const int32_t id = Add("Doc", "v1", "f", 2);
  for (const char* content : {"v2", "v3"}) {
    At(ann_);
    Put(id, content);
  }
  At(ann_);
  cabinet::RollbackCabinetFile(id, Log(id)[1]->GetId(), "");
  At(ann_);
  // The rollback leaves two backups beside the current content, which gives the purge three stored
  // pieces to remove.
  EXPECT_EQ(Backups(id), (std::vector<std::string>{"v1", "v3"}));
  const std::vector<CScriptObject*> log = Log(id);
  // The ids are noted while the entries exist; after the purge they are what the database can
  // still be asked for.
  std::vector<int32_t> log_ids;
  for (CScriptObject* entry : log) log_ids.push_back(entry->GetId());
  DeleteCabinetFile(id, "");
  // Read now, because the way to this entry leads through the file, which the purge removes.
  const int32_t entry_id = RemoveEntry(id)->GetId();
  At(ann_, 25 * kHour);
  const int32_t other = Add("Other", "o", "o");
  DeleteCabinetFile(other, "");
  At(ann_);
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(TrashIds(), std::vector<int32_t>{other});
  EXPECT_EQ(StoredCount(), 1u) << "only the other file's content";
  EXPECT_EQ(Content(other), "o");
  CObjectDatabase* database = Stored(cabinet::GetCabinet())->GetDatabase();
  for (int32_t log_id : log_ids) EXPECT_EQ(database->LoadObject(log_id), nullptr) << log_id;
  // The folder's record of the deletion stays, without its link.
  CScriptObject* entry = GetObjectCollection(Folder(docs_)->GetObject("Logs"))->Get(entry_id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Stored(entry)->GetRelationOfKind("File", 0), nullptr);
}

// Each refusal fails on a different check of RestoreCabinetFile, and the file must stay in the
// trash until Cid, who has rights on both folders, restores it.
TEST_F(CabinetTrashTest, RestoringNeedsAFreeNameAndTheRightsOfBothFolders) {
  const int32_t other = cabinet::AddCabinetFolder("Other", "", 0);
  BobReadsOnly(docs_);
  for (int32_t user : {bob_, cid_}) {
    At(user);
    cabinet::SubscribeCabinetFolder(other, true, false);
  }
  At(ann_);
  // The missing trash is noticed before either id is looked up, so the file id 1 plays no part.
  EXPECT_EQ(ErrorOf([&] { RestoreCabinetFile(other, 1, nullptr); }), 501) << "no trash yet";
  const int32_t id = Add("Doc", "v1", "doc.txt");
  DeleteCabinetFile(id, "");
  const int32_t removed_at = Now();
  // The name "Doc" is free again because the deleted file left the folder's list. This second file
  // later blocks the restore into the same folder with 14901.
  const int32_t again = Add("Doc", "again", "again.txt");
  // Now there is a trash, so this 501 comes from the file having no "FileRemove" entry.
  EXPECT_EQ(ErrorOf([&] { RestoreCabinetFile(other, again, nullptr); }), 501) << "not deleted";
  At(ann_);
  EXPECT_EQ(ErrorOf([&] { RestoreCabinetFile(docs_, id, nullptr); }), 14901);
  // The name is checked before any link is changed, so a refused restore leaves the trash as it
  // was.
  EXPECT_EQ(TrashIds(), std::vector<int32_t>{id}) << "still in the trash";
  EXPECT_EQ(ErrorOf([&] { RestoreCabinetFile(999999, id, nullptr); }), 501);
  At(bob_);
  EXPECT_EQ(ErrorOf([&] { RestoreCabinetFile(other, id, nullptr); }), 10103)
      << "Bob may only read the folder it was deleted from";

  At(cid_);
  // Fetched before the restore, which cuts the "Log" link that RemoveEntry follows.
  CScriptObject* entry = RemoveEntry(id);
  EXPECT_EQ(RestoreCabinetFile(other, id, nullptr), 1);
  EXPECT_EQ(FolderOf(id), other);
  EXPECT_EQ(TrashIds(), std::vector<int32_t>{});
  EXPECT_EQ(entry->GetProperty("RTime").AsTimeStamp(), Now());
  EXPECT_EQ(Stored(entry)->GetRelationOfKind("File", 0), nullptr);
  EXPECT_EQ(Stored(File(id))->GetRelationOfKind("Log", 0), nullptr);
  CScriptObject* restored = LastFolderLog(other);
  EXPECT_EQ(Text(restored, "Command"), "FileRestore");
  EXPECT_EQ(Text(restored, "Subject"), "Doc");
  // "BTime" carries the time of the deletion, taken from the old entry, not the time of the
  // restore.
  EXPECT_EQ(restored->GetProperty("BTime").AsTimeStamp(), removed_at);
  EXPECT_EQ(Notices(bob_), std::vector<int32_t>{id});
  EXPECT_EQ(Notices(cid_), std::vector<int32_t>{}) << "not the restorer's";
  At(cid_);
  EXPECT_EQ(Content(id), "v1");
  EXPECT_EQ(ErrorOf([&] { RestoreCabinetFile(other, id, nullptr); }), 501) << "restored already";
}

// The last second of the period still counts: with two days, 172800 seconds after the deletion the
// answer is yes and at 172801 it is no. This matches the purge, which also spares a file exactly
// at the limit.
TEST_F(CabinetTrashTest, CanRestoreAnswersWithinTheKeepingPeriodOnly) {
  Settings(0, 0, 2);
  At(ann_);
  const int32_t id = Add("Doc", "v1", "doc.txt");
  DeleteCabinetFile(id, "");
  const int32_t removed_at = Now();
  struct Case {
    int32_t later;
    bool can;
  } cases[] = {{0, true}, {2 * 86400, true}, {2 * 86400 + 1, false}};
  for (const Case& c : cases) {
    // The time is counted from the deletion each round, so the cases do not add up.
    Next(ann_, removed_at + c.later);
    EXPECT_EQ(cabinet::CanRestoreCabinetFile(RemoveEntry(id)), c.can) << c.later;
  }
}

}  // namespace
