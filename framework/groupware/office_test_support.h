// Test support for the root object's users, groups and logins: a temporary
// instance with three users and three groups, a root object per request,
// and the cookies a request wrote.
//
//   alice  no password   groups Sales
//   bob    "secret"      groups Sales, Board
//   carol  "carol-pw"    no group
//   Sales {alice, bob}, Board {bob}, Empty {}
#ifndef FRAMEWORK_GROUPWARE_OFFICE_TEST_SUPPORT_H_
#define FRAMEWORK_GROUPWARE_OFFICE_TEST_SUPPORT_H_

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/request_parameters.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/instance_setup.h"
#include "framework/request/cgi_application.h"
#include "platform/files/output_capture.h"
#include "store/base/error_of.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"

// The text thrown by the call (a page to show), or "" when none.
inline std::string PageThrownBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::string& page) {
    return page;
  }
  return "";
}

class OfficeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    GetRequestParameters().RemoveAll();
    unsetenv("HTTP_COOKIE");
    SetProgramObject(&program_);
    instance_ = MakeInstance("instance");
    NewRequest();
  }
  void TearDown() override {
    root_.reset();
    GetRequestParameters().RemoveAll();
    unsetenv("HTTP_COOKIE");
    SetProgramObject(nullptr);
  }

  std::string MakeInstance(const std::string& name) {
    const std::string instance = scratch_.Path(name);
    std::string error;
    EXPECT_TRUE(InitInstance(instance, &error)) << error;
    EXPECT_TRUE(AddUser(instance, {"alice", "Alice", ""}, &alice_, &error)) << error;
    EXPECT_TRUE(AddUser(instance, {"bob", "Bob", "secret"}, &bob_, &error)) << error;
    EXPECT_TRUE(AddUser(instance, {"carol", "Carol", "carol-pw"}, &carol_, &error)) << error;
    EXPECT_TRUE(AddGroup(instance, "Sales", {"alice", "bob"}, &sales_, &error)) << error;
    EXPECT_TRUE(AddGroup(instance, "Board", {"bob"}, &board_, &error)) << error;
    EXPECT_TRUE(AddGroup(instance, "Empty", {}, &empty_, &error)) << error;
    return instance;
  }

  // The root object of a new request on the instance, with no parameters.
  void NewRequest(const std::string& instance = "") {
    root_.reset();
    GetRequestParameters().RemoveAll();
    root_ = std::make_unique<CGroupwareOffice>();
    // A new request brings the environment as it now is (its cookies).
    request_ = CCgiRequest::FromEnvironment();
    root_->SetRequest(&request_);
    root_->SetProgramDirectory(instance.empty() ? instance_ : instance);
    root_->SetRequestTime();
  }
  void Param(const char* name, const char* text) {
    GetRequestParameters().AddNamed(name)->value.Parse(text, static_cast<int>(std::strlen(text)));
  }
  CScriptObject* User(int32_t id) {
    CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
    return users ? users->Get(id) : nullptr;
  }
  void LogInAs(int32_t id) {
    root_->SetCurrentUser(id ? User(id) : nullptr);
    ASSERT_EQ(root_->GetCurrentUserId(), id);
  }

  ScratchDir scratch_;
  std::string instance_;
  int32_t alice_ = 0, bob_ = 0, carol_ = 0;
  int32_t sales_ = 0, board_ = 0, empty_ = 0;
  CCgiApplication program_;
  CCgiRequest request_;
  std::unique_ptr<CGroupwareOffice> root_;
};

#endif  // FRAMEWORK_GROUPWARE_OFFICE_TEST_SUPPORT_H_
