// Cabinet files: the name rule, the file record and its log, kept
// generations and the rollback, the lock rules and changing a file, each
// checked on the records and on the stored files after the commit.
#include "modules/folders/cabinet/cabinet_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/folders/cabinet/cabinet_files_test_support.h"

namespace {

using cabinet::UploadCabinetFile;

TEST_F(CabinetFilesTest, TheNameIsTheSubjectOrTheFileNameComparedByteForByte) {
  Add("Plan", "p", "plan.txt");
  Add("", "r", "report.txt");
  struct Case {
    const char* subject;
    const char* file_name;
    int error;
  } cases[] = {
      {"", "Plan", 14901},         // an upload name that is another file's subject
      {"report.txt", "x", 14901},  // a subject that is another file's upload name
      {"PLAN", "p", 0},            // a case difference is another name
      {"Plan ", "p", 0},
      {"", "", 10302},
      {"../x", "", 0},  // text to show, nothing more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.subject) + "|" + c.file_name);
    EXPECT_EQ(ErrorOf([&] { Add(c.subject, "b", c.file_name); }), c.error);
  }
  // The file itself is excluded when it is checked again, and an upload
  // under an empty subject takes the rule with its new name.
  At(ann_);
  const int32_t unnamed = Add("", "u", "u.txt");
  EXPECT_EQ(ErrorOf([&] { Put(unnamed, "v"); }), 0) << "doc.txt is free";
  EXPECT_EQ(ErrorOf([&] { UploadCabinetFile(unnamed, "", "", Upload("w", "Plan")); }), 14901);
}

TEST_F(CabinetFilesTest, AddingKeepsTheRecordTheLogTheContentAndTellsTheSubscribers) {
  cabinet::SubscribeCabinetFolder(docs_, true, false);
  At(bob_);
  cabinet::SubscribeCabinetFolder(docs_, true, false);
  At(ann_);
  GetObjectCollection(root_->GetObject("Users"))->Get(ann_)->SetPropertyText("Mail", "ann@x");
  const int32_t id = Add("Q1\tplan\x7f", "contents", "q1.bin", 3);
  CScriptObject* file = File(id);
  EXPECT_EQ(Text(file, "Subject"), "Q1_plan_") << "control bytes";
  EXPECT_EQ(Text(file, "Data"), "about");
  EXPECT_EQ(Text(file, "FileName"), "q1.bin");
  EXPECT_EQ(file->GetProperty("Size").AsInt(), 8);
  EXPECT_EQ(Text(file, "Mail"), "ann@x");
  EXPECT_EQ(file->GetProperty("Backs").AsInt(), 3);
  EXPECT_EQ(file->GetProperty("UID").AsInt(), ann_);
  EXPECT_EQ(Text(file, "Group"), "Sales");
  EXPECT_EQ(file->GetProperty("CTime").AsTimeStamp(), Now());
  EXPECT_EQ(FolderOf(id), docs_);
  ASSERT_EQ(Log(id).size(), 1u);
  CScriptObject* created = Log(id)[0];
  EXPECT_EQ(Text(created, "Command"), "Create");
  EXPECT_EQ(Text(created, "Group"), "Sales");
  EXPECT_EQ(Text(created, "Name"), "Ann");
  EXPECT_EQ(created->GetProperty("Size").AsInt(), 8);
  EXPECT_TRUE(created->GetProperty("Data").IsEmpty());
  EXPECT_EQ(Notices(bob_), std::vector<int32_t>{id});
  EXPECT_EQ(Notices(ann_), std::vector<int32_t>{});
  At(ann_);
  EXPECT_EQ(Content(id), "contents");

  EXPECT_EQ(ErrorOf([&] { Add("x", "b", "b", 0, 999999); }), 501);
  BobReadsOnly(docs_);
  At(bob_);
  EXPECT_EQ(ErrorOf([&] { Add("x", "b", "b"); }), 10103);
  Next(0);
  EXPECT_EQ(ErrorOf([&] { Add("x", "b", "b"); }), 10102);
}

TEST_F(CabinetFilesTest, UploadsKeepAsManyGenerationsAsBacksSays) {
  struct Case {
    int32_t use_back;
    int32_t backs;
    std::vector<std::string> backups;  // after v2, v3 and v4 replaced v1
  } cases[] = {
      {1, 1, {"v3"}},
      {1, 2, {"v2", "v3"}},
      {1, 0, {}},
      {1, -4, {}},
      {0, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.use_back) + "/" + std::to_string(c.backs));
    Settings(0, c.use_back);
    At(ann_);
    const int32_t id = Add(std::to_string(c.backs).c_str(), "v1", "f", c.backs);
    for (const char* content : {"v2", "v3", "v4"}) {
      At(ann_);
      Put(id, content);
    }
    At(ann_);
    EXPECT_EQ(Content(id), "v4");
    EXPECT_EQ(Backups(id), c.backups);
    EXPECT_EQ(Commands(id), (std::vector<std::string>{"Create", "Update", "Update", "Update"}));
  }
  // Only the current contents and the kept backups are on the disk.
  EXPECT_EQ(StoredCount(), 5u + 1 + 2);
}

TEST_F(CabinetFilesTest, BacksZeroRemovesTheBackupsOfOlderGenerations) {
  Settings(0, 1);
  At(ann_);
  const int32_t id = Add("Doc", "v1", "f", 2);
  for (const char* content : {"v2", "v3"}) {
    At(ann_);
    Put(id, content);
  }
  At(ann_);
  EXPECT_EQ(Backups(id), (std::vector<std::string>{"v1", "v2"}));
  cabinet::ModifyCabinetFile(id, "Doc", "", "", 0, "", docs_);
  Put(id, "v4");
  At(ann_);
  EXPECT_EQ(Backups(id), std::vector<std::string>{});
  EXPECT_EQ(StoredCount(), 1u);
  EXPECT_EQ(Content(id), "v4");
}

TEST_F(CabinetFilesTest, ARollbackKeepsTheCurrentContentAndMarksBothEntries) {
  Settings(0, 1);
  At(ann_);
  const int32_t id = Add("Doc", "v1", "one.txt", 2);
  At(ann_);
  UploadCabinetFile(id, "Ops", "second", Upload("v2-longer", "two.txt"));
  At(ann_);
  Put(id, "v3");
  At(ann_);
  std::vector<CScriptObject*> log = Log(id);
  const int32_t oldest = log[0]->GetId();
  EXPECT_EQ(ErrorOf([&] { cabinet::RollbackCabinetFile(id, log[2]->GetId(), ""); }), 14904)
      << "the current generation has no backup";
  EXPECT_EQ(ErrorOf([&] { cabinet::RollbackCabinetFile(id, 999999, ""); }), 501);
  const int32_t other = Add("Other", "o", "o");
  EXPECT_EQ(ErrorOf([&] { cabinet::RollbackCabinetFile(other, oldest, ""); }), 501)
      << "another file's generation";

  At(ann_);
  cabinet::RollbackCabinetFile(id, oldest, "Ops");
  log = Log(id);
  ASSERT_EQ(log.size(), 4u);
  CScriptObject* rollback = log[3];
  EXPECT_EQ(Text(rollback, "Command"), "Rollback");
  EXPECT_EQ(rollback->GetProperty("BID").AsInt(), oldest);
  EXPECT_EQ(rollback->GetProperty("BTime").AsTimeStamp(), kNow + 2);
  EXPECT_EQ(log[0]->GetProperty("RID").AsInt(), rollback->GetId());
  EXPECT_EQ(log[0]->GetProperty("RTime").AsTimeStamp(), Now());
  EXPECT_EQ(Text(File(id), "FileName"), "one.txt");
  EXPECT_EQ(File(id)->GetProperty("Size").AsInt(), 2);
  EXPECT_EQ(Text(File(id), "Subject"), "Doc");
  EXPECT_EQ(Text(File(id), "ModifierGroup"), "Ops");
  At(ann_);
  EXPECT_EQ(Content(id), "v1");
  EXPECT_EQ(Backups(id), (std::vector<std::string>{"v2-longer", "v3"}));

  // The generation brought back is skipped when backups are counted: two
  // are kept, the rolled-back content and v3.
  Put(id, "v4");
  At(ann_);
  EXPECT_EQ(Content(id), "v4");
  EXPECT_EQ(Backups(id), (std::vector<std::string>{"v3", "v1"}));
}

TEST_F(CabinetFilesTest, ARollbackToAMiddleGenerationSkipsItAndTrimsBehindIt) {
  Settings(0, 1);
  At(ann_);
  const int32_t id = Add("Doc", "v1", "f", 3);
  for (const char* content : {"v2", "v3", "v4"}) {
    At(ann_);
    Put(id, content);
  }
  At(ann_);
  cabinet::RollbackCabinetFile(id, Log(id)[1]->GetId(), "");
  At(ann_);
  EXPECT_EQ(Content(id), "v2");
  EXPECT_EQ(Backups(id), (std::vector<std::string>{"v1", "v3", "v4"}));
  Put(id, "v5");
  At(ann_);
  // Counting v2 (brought back, no backup) would have stopped before v1.
  EXPECT_EQ(Backups(id), (std::vector<std::string>{"v3", "v4", "v2"}));
  EXPECT_EQ(StoredCount(), 4u);
}

TEST_F(CabinetFilesTest, LocksSerialiseUploadsWhileTheyAreOn) {
  BobReadsOnly(docs_);
  Settings(1, 0);
  At(ann_);
  const int32_t id = Add("Doc", "v1", "f");
  EXPECT_EQ(ErrorOf([&] { Put(id, "v2"); }), 14903) << "nobody holds the lock";
  EXPECT_EQ(cabinet::LockCabinetFile(id), 1);
  EXPECT_EQ(ErrorOf([&] { cabinet::LockCabinetFile(id); }), 14902) << "the holder again";
  At(bob_);
  EXPECT_EQ(ErrorOf([&] { cabinet::LockCabinetFile(id); }), 10103);
  EXPECT_EQ(ErrorOf([&] { cabinet::UnlockCabinetFile(id); }), 10103);
  At(cid_);
  EXPECT_EQ(ErrorOf([&] { Put(id, "c"); }), 14902) << "another user's lock";
  EXPECT_EQ(ErrorOf([&] { cabinet::RollbackCabinetFile(id, Log(id)[0]->GetId(), ""); }), 14902);
  At(ann_);
  Put(id, "v2");
  EXPECT_TRUE(File(id)->GetProperty("Editor").IsEmpty()) << "an upload ends the lock";

  // Cid's lock: broken by Ann, who has full rights; a lock of a user who
  // left the office counts as none.
  At(cid_);
  cabinet::LockCabinetFile(id);
  At(ann_);
  EXPECT_EQ(cabinet::UnlockCabinetFile(id), 1);
  File(id)->SetPropertyInt("Editor", 999999);
  EXPECT_EQ(cabinet::GetFileLocker(File(id)), 0);
  EXPECT_EQ(cabinet::LockCabinetFile(id), 1);
  EXPECT_EQ(cabinet::GetFileLocker(File(id)), ann_);

  // Off: locking answers 0 and changes nothing, uploads need no lock.
  Settings(0, 0);
  At(bob_);
  EXPECT_EQ(cabinet::LockCabinetFile(id), 0) << "before the rights check";
  At(cid_);
  EXPECT_EQ(ErrorOf([&] { Put(id, "v3"); }), 0);
  Next(0);
  EXPECT_EQ(ErrorOf([&] { cabinet::UnlockCabinetFile(id); }), 10102);
}

TEST_F(CabinetFilesTest, ModifyRenamesLogsAndMovesWithTheNotices) {
  const int32_t other = cabinet::AddCabinetFolder("Other", "", 0);
  for (int32_t user : {bob_, cid_}) {
    At(user);
    cabinet::SubscribeCabinetFolder(docs_, true, false);
  }
  At(cid_);
  cabinet::SubscribeCabinetFolder(other, true, false);
  At(ann_);
  const int32_t id = Add("Doc", "v1", "f", 2);
  EXPECT_EQ(Notices(bob_), std::vector<int32_t>{id});

  At(ann_);
  cabinet::ModifyCabinetFile(id, "Doc", "new text", "G", 5, "just text", docs_);
  cabinet::ModifyCabinetFile(id, "Doc", "new text", "G", 5, "", docs_);
  cabinet::ModifyCabinetFile(id, "Doc2", "d", "G", 5, "renamed", other);
  EXPECT_EQ(Commands(id), (std::vector<std::string>{"Create", "Text", "Rename"}));
  EXPECT_EQ(Text(Log(id)[2], "Data"), "renamed");
  EXPECT_EQ(Text(Log(id)[2], "Group"), "G");
  EXPECT_EQ(File(id)->GetProperty("Backs").AsInt(), 2) << "backups are off";
  EXPECT_EQ(FolderOf(id), other);
  EXPECT_EQ(Notices(bob_), std::vector<int32_t>{}) << "left the old folder";
  EXPECT_EQ(Notices(cid_), std::vector<int32_t>{id});

  // Without a target the file goes to the root; a name the target has, or
  // a target without full rights, is refused.
  cabinet::ModifyCabinetFile(id, "Doc2", "d", "", 0, "", 0);
  EXPECT_EQ(FolderOf(id), cabinet::GetCabinetRoot()->GetId());
  Add("Taken", "t", "t");
  EXPECT_EQ(ErrorOf([&] { cabinet::ModifyCabinetFile(id, "Taken", "", "", 0, "", docs_); }),
            14901);
  BobReadsOnly(docs_);
  cabinet::ModifyCabinetFile(id, "Doc2", "d", "", 0, "", other);
  At(bob_);
  EXPECT_EQ(ErrorOf([&] { cabinet::ModifyCabinetFile(id, "x", "", "", 0, "", docs_); }), 10103);
  EXPECT_EQ(FolderOf(id), other);
  EXPECT_EQ(ErrorOf([&] { cabinet::ModifyCabinetFile(999999, "x", "", "", 0, "", 0); }), 501);

  Settings(0, 1);
  At(ann_);
  cabinet::ModifyCabinetFile(id, "Doc2", "d", "", 7, "", other);
  EXPECT_EQ(File(id)->GetProperty("Backs").AsInt(), 7) << "backups are on";
}

}  // namespace
