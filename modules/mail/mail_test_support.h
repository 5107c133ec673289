// The fixture of web mail's unit tests: an instance with two users (Ann,
// logged in, with the address ann@x.test, and Bob), one request at a time,
// and "Mail" records over sources written as receiving writes them
// ("Personal", user id, record id).
#ifndef MODULES_MAIL_MAIL_TEST_SUPPORT_H_
#define MODULES_MAIL_MAIL_TEST_SUPPORT_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

#include "framework/files/file_paths.h"
#include "framework/groupware/module_test_support.h"
#include "modules/mail/mail_records.h"
#include "platform/files/file_system.h"
#include "store/base/scratch_dir.h"
#include "store/objects/object_collection.h"
#include "store/records/store_access.h"

class MailTest : public ModuleTest {
 protected:
  using Properties = std::initializer_list<std::pair<const char*, std::string>>;

  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    ann_ = AddOfficeUser("ann", "Ann");
    bob_ = AddOfficeUser("bob", "Bob");
    // An administrator password, so that administration is not open to
    // everybody; tests that act as the administrator say so.
    ScratchDir::WriteAll(instance_ + "/qrv4v2/data/admin", "5f4dcc3b5aa765d61d8327deb882cf99\r\n");
    Start(ann_);
    root_->GetCurrentUser()->SetPropertyText("Mail", "ann@x.test");
  }

  // Commits the request and starts the next as the user (nobody for 0).
  void Start(int32_t user) {
    NewRequest(1700000000);
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    if (user != 0) LogIn(user);
  }

  std::string SourcePath(int32_t id) {
    std::string path;
    EXPECT_TRUE(root_->GetFilePaths().BuildFilePath(
        {"Personal", std::to_string(ann_), std::to_string(id)}, path, true));
    return path;
  }

  // A "Mail" record of Ann's with the properties (parsed as request
  // values) and, unless `source` is null, its source file.
  CMail* NewMail(const char* source, Properties properties = {}) {
    CScriptObject* list =
        GetChildObject(root_->GetObject("Personal"), "Mails", kInterfaceObjectCollection, "List");
    CScriptObject* mail = CreateObjectIn("Mail", list);
    EXPECT_TRUE(GetObjectCollection(list)->AddTail(mail));
    for (const auto& [name, text] : properties) mail->SetProperty(name, Value(text));
    if (source != nullptr) ScratchDir::WriteAll(SourcePath(mail->GetId()), source);
    mail->SetPropertyText("Prefix", ("Personal/" + std::to_string(ann_)).c_str());
    auto* record = dynamic_cast<CMail*>(mail);
    EXPECT_NE(record, nullptr);
    return record;
  }

  int32_t ann_ = 0;
  int32_t bob_ = 0;
};

#endif  // MODULES_MAIL_MAIL_TEST_SUPPORT_H_
