// The fixture of the message board tests: an instance with three users
// (Ann, Ben, Cid), one request at a time at a time the test chooses, and
// shorthands for posting, following up and uploading.
#ifndef MODULES_FOLDERS_MESSAGES_MESSAGE_TEST_SUPPORT_H_
#define MODULES_FOLDERS_MESSAGES_MESSAGE_TEST_SUPPORT_H_

#include <cstdint>
#include <cstring>
#include <string>

#include "framework/files/uploaded_files.h"
#include "framework/groupware/module_test_support.h"
#include "framework/office/instance_setup.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "store/base/scratch_dir.h"

class MessageTest : public ModuleTest {
 protected:
  static constexpr int32_t kStart = 1700000000;

  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    // Without a password administration is open to all; with one only a
    // test that gives it is the administrator.
    std::string password;
    std::string error;
    ASSERT_TRUE(SetFirstAdministratorPassword(instance_, &password, &error)) << error;
    ann_ = AddOfficeUser("ann", "Ann");
    ben_ = AddOfficeUser("ben", "Ben");
    cid_ = AddOfficeUser("cid", "Cid");
    At(0, ann_);
  }

  // Commits the request and starts the next at kStart + seconds as the user
  // (nobody for 0).
  void At(int32_t seconds, int32_t user) {
    NewRequest(kStart + seconds);
    body_.clear();
    if (user != 0) LogIn(user);
  }

  // Appends an uploaded file part named "File".
  void Upload(const char* file_name, const std::string& bytes) {
    const std::string body = body_ + bytes;
    std::memcpy(GetRequestUploads().AllocateBody(body.size()), body.data(), body.size());
    CUploadedFile* file = GetRequestUploads().AddNew();
    file->name = "File";
    file->value.SetText(file_name);
    file->content_type = "text/plain";
    file->start = static_cast<int32_t>(body_.size());
    file->end = static_cast<int32_t>(body.size()) - 1;
    body_ = body;
  }

  int32_t Post(const std::string& subject, int32_t group = 0, int32_t folder = 0) {
    Params({{"Subject", subject}, {"Data", "text of " + subject}});
    const int32_t id =
        PostPublicMessage(GetRequestParameters(), GetRequestUploads(), group, folder);
    // The uploads stay: the commit writes them.
    GetRequestParameters().RemoveAll();
    return id;
  }
  int32_t FollowUp(int32_t message, const std::string& data, int32_t kind = kPublicMessage) {
    Param("Data", data);
    const int32_t id = FollowMessage(message, GetRequestParameters(), GetRequestUploads(), kind);
    GetRequestParameters().RemoveAll();
    return id;
  }

  std::string StoredFile(const std::string& path) const {
    return ScratchDir::ReadAll(instance_ + "/qrv4v2/file/" + path);
  }
  static std::string Text(CScriptObject* object, const char* name) {
    return object->GetProperty(name).AsText();
  }

  int32_t ann_ = 0;
  int32_t ben_ = 0;
  int32_t cid_ = 0;
  std::string body_;
};

#endif  // MODULES_FOLDERS_MESSAGES_MESSAGE_TEST_SUPPORT_H_
