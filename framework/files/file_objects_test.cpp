// The "Files" list of a record and the file operations it queues.
#include "framework/files/file_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "store/base/error_of.h"
#include "store/base/scratch_dir.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"

namespace {

namespace fs = std::filesystem;

// A fixed time lets the tests compare stamps exactly instead of against the clock.
constexpr int32_t kRequestTime = 1000000000;

// Gives each test a database with one root record, an empty set of uploads and file operations
// that work below a scratch directory. Members are built in this order and destroyed in reverse,
// so the paths and the database go before the directory they lie in.
class FileObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stored-file root has to exist beforehand, because building a path makes directories
    // below it but not the root itself.
    fs::create_directories(dir_.Path("qrv4v2/file"));
    ASSERT_TRUE(database_.Create(dir_.Path("t.odb"), 3));
    record_ = database_.CreateObject("Object");
    ASSERT_TRUE(database_.SetRootObject("Record", record_));
  }

  // Adds one upload to a request body that grows with each call. The whole body is copied again
  // each time, and since new bytes go at the end, the ranges of earlier uploads still point at
  // their own content.
  void Upload(const char* name, const char* type, const std::string& bytes) {
    const std::string body = body_ + bytes;
    std::memcpy(uploads_.AllocateBody(body.size()), body.data(), body.size());
    CUploadedFile* file = uploads_.AddNew();
    file->name = "File";
    file->value = name;
    file->content_type = type;
    file->start = static_cast<int32_t>(body_.size());
    // The end is the last byte itself, not the one after it: "alpha" takes 0 to 4, and "beta"
    // after it takes 5 to 8.
    file->end = static_cast<int32_t>(body.size()) - 1;
    body_ = body;
  }
  // Null both when the record has no "Files" and when that entry is no collection.
  CObjectCollection* Files() {
    CScriptObject* files = record_->GetObject("Files");
    return files ? GetObjectCollection(files) : nullptr;
  }
  std::string Stored(int32_t id) const {
    return ScratchDir::ReadAll(dir_.Path("qrv4v2/file/Cabinet/" + std::to_string(id)));
  }

  ScratchDir dir_;
  CObjectDatabase database_;
  CPersistentObject* record_ = nullptr;
  CUploadedFiles uploads_;
  std::string body_;
  CFilePaths paths_{dir_.Path("")};
  CFileOperations files_{paths_};
};

TEST_F(FileObjectsTest, UploadsBecomeFileObjectsAndQueuedWrites) {
  // The call returns before it looks for the list, so the record stays without one.
  AddUploadedFiles(record_, "Cabinet", true, files_, kRequestTime, uploads_);
  EXPECT_EQ(record_->GetObject("Files"), nullptr);  // nothing uploaded

  Upload("a.txt", "text/plain", "alpha");
  Upload("b.png", "image/png", "beta");
  AddUploadedFiles(record_, "Cabinet", true, files_, kRequestTime, uploads_);
  ASSERT_NE(Files(), nullptr);
  ASSERT_EQ(Files()->GetCount(), 2);
  CScriptObject* first = Files()->GetHead();
  CScriptObject* second = Files()->GetTail();
  EXPECT_STREQ(first->GetProperty("FileName").AsText(), "a.txt");
  EXPECT_STREQ(first->GetProperty("Type").AsText(), "text");
  EXPECT_STREQ(first->GetProperty("SubType").AsText(), "plain");
  // The stamp is stored with a type of its own, and still reads back as plain seconds.
  EXPECT_EQ(first->GetProperty("TimeStamp").GetType(), CValue::kTimeStamp);
  EXPECT_EQ(first->GetProperty("TimeStamp").AsInt(), kRequestTime);
  EXPECT_STREQ(second->GetProperty("FileName").AsText(), "b.png");
  EXPECT_STREQ(second->GetProperty("SubType").AsText(), "png");

  // Nothing is written before the commit runs the queues.
  EXPECT_FALSE(fs::exists(dir_.Path("qrv4v2/file/Cabinet")));
  // Staging also empties the queues, so the later run does not write these two files again.
  files_.Run();
  EXPECT_EQ(Stored(first->GetId()), "alpha");
  EXPECT_EQ(Stored(second->GetId()), "beta");

  // Without the write flag only the objects are made.
  AddUploadedFiles(record_, "Cabinet", false, files_, kRequestTime, uploads_);
  // Both uploads are still in the set, so the second call adds two more objects to the first two.
  EXPECT_EQ(Files()->GetCount(), 4);
  files_.Run();
  // The tail is the newest object, made without the write flag, and so has no file under its id.
  EXPECT_FALSE(fs::exists(dir_.Path("qrv4v2/file/Cabinet/" + std::to_string(Files()->GetTail()->GetId()))));
}

TEST_F(FileObjectsTest, CopyAndRemoveQueueTheirFileOperations) {
  Upload("a.txt", "text/plain", "alpha");
  AddUploadedFiles(record_, "Cabinet", true, files_, kRequestTime, uploads_);
  // Running now puts the original in its place, so the copy below reads a stored file and not a
  // staged one.
  files_.Run();
  CScriptObject* original = Files()->GetHead();

  CPersistentObject* other = database_.CreateObject("Object");
  ASSERT_TRUE(database_.SetRootObject("Other", other));
  // The copy joins the same list as the original, which is why one RemoveFiles call later covers
  // both.
  CScriptObject* target = record_->GetObject("Files");
  CScriptObject* copy = CopyFileObject(target, original, "Cabinet", files_, kRequestTime + 5);
  EXPECT_STREQ(copy->GetProperty("FileName").AsText(), "a.txt");
  EXPECT_STREQ(copy->GetProperty("Type").AsText(), "text");
  EXPECT_EQ(copy->GetProperty("TimeStamp").AsInt(), kRequestTime + 5);
  // The ids must differ, since the id is what separates the two stored files under "Cabinet".
  EXPECT_NE(copy->GetId(), original->GetId());
  files_.Run();
  EXPECT_EQ(Stored(copy->GetId()), "alpha");

  RemoveFiles(other, "Cabinet", files_);  // no "Files": nothing
  RemoveFiles(record_, "Cabinet", files_);
  files_.Run();
  EXPECT_FALSE(fs::exists(dir_.Path("qrv4v2/file/Cabinet/" + std::to_string(copy->GetId()))));
  EXPECT_FALSE(fs::exists(dir_.Path("qrv4v2/file/Cabinet/" + std::to_string(original->GetId()))));
}

TEST_F(FileObjectsTest, StoreErrors) {
  Upload("a.txt", "text/plain", "alpha");
  // "Files" that is no collection.
  CPersistentObject* plain = database_.CreateObject("Object");
  ASSERT_TRUE(record_->SetObject("Files", plain));
  // The list is looked up before any object is made, so the wrong kind of entry is reported as
  // 501.
  EXPECT_EQ(ErrorOf([&] { AddUploadedFiles(record_, "Cabinet", true, files_, 0, uploads_); }), 501);

  // A record that is no stored object.
  CScriptObject loose;
  // The record has no database in which the missing list could be created.
  EXPECT_EQ(ErrorOf([&] { AddUploadedFiles(&loose, "Cabinet", true, files_, 0, uploads_); }), 502);
  // A container that is no collection.
  EXPECT_EQ(ErrorOf([&] { AddFileObject(plain, *uploads_.GetAt(0), "Cabinet", true, files_, 0); }),
            502);
  EXPECT_EQ(ErrorOf([&] { AddUploadedFiles(nullptr, "Cabinet", true, files_, 0, uploads_); }), 502);
  // The source object is checked before the container is used, so the null source decides the
  // error.
  EXPECT_EQ(ErrorOf([&] { CopyFileObject(record_, nullptr, "Cabinet", files_, 0); }), 501);
  // Each failure came before its file operation was queued, so this run finds nothing to do and
  // "Cabinet" is never made.
  files_.Run();
  EXPECT_FALSE(fs::exists(dir_.Path("qrv4v2/file/Cabinet")));
}

}  // namespace
