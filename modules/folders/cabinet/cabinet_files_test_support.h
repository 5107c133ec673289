// Test support for cabinet files: a folder "Docs", a request per step a
// second apart, files added and uploaded as the model does it, and the
// file's log, backups and notices as the tests read them.
#ifndef MODULES_FOLDERS_CABINET_CABINET_FILES_TEST_SUPPORT_H_
#define MODULES_FOLDERS_CABINET_CABINET_FILES_TEST_SUPPORT_H_

#include <string>
#include <utility>
#include <vector>

#include "modules/folders/cabinet/cabinet_files.h"
#include "modules/folders/cabinet/cabinet_notices.h"
#include "modules/folders/cabinet/cabinet_test_support.h"

class CabinetFilesTest : public CabinetTest {
 protected:
  static constexpr int32_t kNow = 1700000000;

  void SetUp() override {
    CabinetTest::SetUp();
    if (HasFatalFailure()) return;
    docs_ = cabinet::AddCabinetFolder("Docs", "", 0);
    At(ann_);
  }

  // The next request as that user, a second later each time (or `later`
  // seconds), so the log entries of successive requests can be told apart.
  void At(int32_t user, int32_t later = 1) { Next(user, kNow + (step_ += later)); }
  int32_t Now() const { return kNow + step_; }

  int32_t Add(const char* subject, const std::string& bytes, const char* name,
              int32_t backs = 0, int32_t folder = -1) {
    return cabinet::AddCabinetFile(subject, "about", "Sales", backs, Upload(bytes, name),
                          folder < 0 ? docs_ : folder);
  }
  void Put(int32_t file_id, const std::string& bytes) {
    cabinet::UploadCabinetFile(file_id, "", "", Upload(bytes, "doc.txt"));
  }
  static CScriptObject* File(int32_t id) { return cabinet::GetCabinetFile(id); }
  // The file's log entries, oldest first.
  static std::vector<CScriptObject*> Log(int32_t id) {
    std::vector<CScriptObject*> entries;
    auto* log = dynamic_cast<CList*>(File(id)->GetObject("Logs"));
    for (int32_t i = 0, n = log ? log->GetCount() : 0; i < n; ++i) {
      entries.push_back(log->Get(log->GetIdAt(i)));
    }
    return entries;
  }
  static std::vector<std::string> Commands(int32_t id) {
    std::vector<std::string> commands;
    for (CScriptObject* entry : Log(id)) commands.push_back(Text(entry, "Command"));
    return commands;
  }
  // The contents of the generations whose backup is kept, oldest first.
  std::vector<std::string> Backups(int32_t id) const {
    std::vector<std::string> contents;
    for (CScriptObject* entry : Log(id)) {
      if (entry->GetProperty("Back").AsInt() != 0) contents.push_back(Content(entry->GetId()));
    }
    return contents;
  }
  static std::vector<int32_t> Notices(int32_t user_id) {
    return Ints(cabinet::GetCabinetUser(user_id)->GetObject("NotifyFiles"));
  }
  static int32_t FolderOf(int32_t file_id) {
    CPersistentObject* folder = Stored(File(file_id))->GetRelationOfKind("Folder", 1);
    return folder ? folder->GetId() : 0;
  }
  // Bob may only read the folder; Ann and Cid have full rights.
  void BobReadsOnly(int32_t folder_id) {
    CNameValueList access;
    for (const auto& [user, level] : {std::pair{ann_, CAccess::kFull}, {cid_, CAccess::kFull},
                                      {bob_, CAccess::kRead}}) {
      access.AddNamed(std::to_string(user).c_str())->value.Assign(CValue(level));
    }
    cabinet::SetCabinetFolderAccess(folder_id, access);
  }

  int32_t docs_ = 0;
  int32_t step_ = 0;
};

#endif  // MODULES_FOLDERS_CABINET_CABINET_FILES_TEST_SUPPORT_H_
