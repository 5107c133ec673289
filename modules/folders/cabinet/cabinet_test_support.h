// Test support for the file cabinet: an instance with the users Ann, Bob
// and Cid and the group Sales (Ann and Cid), a request per step, and
// helpers that make folders and file records as the cabinet keeps them.
#ifndef MODULES_FOLDERS_CABINET_CABINET_TEST_SUPPORT_H_
#define MODULES_FOLDERS_CABINET_CABINET_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "framework/files/database_entry.h"
#include "framework/files/uploaded_files.h"
#include "framework/groupware/module_test_support.h"
#include "framework/office/access.h"
#include "modules/folders/cabinet/cabinet_folders.h"
#include "modules/folders/cabinet/shared_folder.h"
#include "platform/files/file_system.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/list.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

class CabinetTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    ann_ = AddOfficeUser("ann", "Ann");
    bob_ = AddOfficeUser("bob", "Bob");
    cid_ = AddOfficeUser("cid", "Cid");
    std::string error;
    ASSERT_TRUE(AddGroup(instance_, "Sales", {"ann", "cid"}, &sales_, &error)) << error;
    Next(ann_);
  }

  // Commits and starts the next request as that user (0: nobody), at the
  // time given (now for 0).
  void Next(int32_t user, int32_t request_time = 0) {
    NewRequest(request_time);
    if (user != 0) LogIn(user);
  }
  // The next request, which writes "Office" back as "rw=1" on a POST
  // makes it: the mode is set before the login opens "Office".
  void NextWritingOffice(int32_t user) {
    NewRequest();
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    if (user != 0) LogIn(user);
  }

  static CStoreObject* Stored(CScriptObject* object) {
    return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
  }
  static CSharedFolder* Folder(int32_t id) { return cabinet::GetCabinetFolder(id); }
  static int32_t ParentId(int32_t folder_id) {
    CPersistentObject* parent = Stored(Folder(folder_id))->GetRelationOfKind("Parent", 1);
    return parent ? parent->GetId() : 0;
  }
  static CValue TextValue(const char* text) {
    CValue value;
    value.SetText(text);
    return value;
  }
  static std::string Text(CScriptObject* object, const char* name) {
    return object->GetProperty(name).AsText();
  }
  // A chain of `depth` folders "L1" ... below the parent; the ids, top first.
  static std::vector<int32_t> Chain(int32_t parent_id, int depth) {
    std::vector<int32_t> ids;
    for (int level = 1; level <= depth; ++level) {
      const std::string name = "L" + std::to_string(level);
      parent_id = cabinet::AddCabinetFolder(name.c_str(), "", parent_id);
      ids.push_back(parent_id);
    }
    return ids;
  }
  // The values of a value collection as integers.
  static std::vector<int32_t> Ints(CScriptObject* set) {
    std::vector<int32_t> values;
    CValueCollection* collection = set ? GetValueCollection(set) : nullptr;
    for (int32_t i = 0, n = collection ? collection->GetCount() : 0; i < n; ++i) {
      values.push_back(collection->GetAt(i).AsInt());
    }
    return values;
  }
  // A file record in the folder as the cabinet keeps it; times are
  // timestamps, 0 leaves one out.
  static CScriptObject* AddFile(int32_t folder_id, const char* subject, const char* file_name,
                                int32_t size = 0, int32_t ctime = 0, int32_t mtime = 0) {
    CScriptObject* files = cabinet::GetCabinetFiles();
    CScriptObject* file = CreateObjectIn("Object", files);
    EXPECT_TRUE(GetObjectCollection(files)->Add(file));
    file->SetPropertyText("Subject", subject);
    file->SetPropertyText("FileName", file_name);
    file->SetPropertyInt("Size", size);
    if (ctime != 0) file->SetPropertyTimeStamp("CTime", ctime);
    if (mtime != 0) file->SetPropertyTimeStamp("MTime", mtime);
    CScriptObject* list = GetRelationObject(Folder(folder_id), "Files", 2, "Folder", "FileList");
    EXPECT_TRUE(GetObjectCollection(list)->Add(file));
    return file;
  }

  // A further upload "File" of the request with these bytes and that name.
  // The earlier ones keep their bytes: writes queued until the commit
  // point at them.
  static const CUploadedFile& Upload(const std::string& bytes, const char* file_name) {
    CUploadedFiles& uploads = GetRequestUploads();
    const size_t start = uploads.GetBody() ? uploads.GetBodyLength() : 0;
    std::string body(uploads.GetBody() ? uploads.GetBody() : "", start);
    body += bytes;
    std::memcpy(uploads.AllocateBody(body.size()), body.data(), body.size());
    CUploadedFile* file = uploads.AddNew();
    file->name = "File";
    file->value.SetText(file_name);
    file->start = static_cast<int32_t>(start);
    file->end = static_cast<int32_t>(body.size()) - 1;
    return *file;
  }
  // The cabinet's settings.
  static void Settings(int32_t use_lock, int32_t use_back, int32_t dusts = 0) {
    CScriptObject* cabinet = cabinet::GetCabinet();
    cabinet->SetPropertyInt("UseLock", use_lock);
    cabinet->SetPropertyInt("UseBack", use_back);
    cabinet->SetPropertyInt("Dusts", dusts);
  }
  // The stored file Cabinet/<id> as committed, or "-" when there is none.
  std::string Content(int32_t id) const {
    std::string bytes;
    const std::string path = instance_ + "/qrv4v2/file/Cabinet/" + std::to_string(id);
    return platform::ReadWholeFile(path, &bytes) ? bytes : "-";
  }
  // How many stored files the cabinet keeps.
  size_t StoredCount() const {
    std::error_code error;
    std::filesystem::directory_iterator files(instance_ + "/qrv4v2/file/Cabinet", error);
    return error ? 0 : static_cast<size_t>(std::distance(files, {}));
  }

  int32_t ann_ = 0;
  int32_t bob_ = 0;
  int32_t cid_ = 0;
  int32_t sales_ = 0;
};

#endif  // MODULES_FOLDERS_CABINET_CABINET_TEST_SUPPORT_H_
