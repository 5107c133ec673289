// Test support of the workflow module: an instance in a temporary
// directory with three users, a root object per request (a POST, so the
// workflow database is written back), request parameters set as a request
// would deliver them, and commands run through the real command container.
#ifndef MODULES_WORKFLOW_WORKFLOW_TEST_SUPPORT_H_
#define MODULES_WORKFLOW_WORKFLOW_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "framework/cgi_application.h"
#include "framework/groupware_office.h"
#include "framework/instance_setup.h"
#include "framework/request_parameters.h"
#include "framework/uploaded_files.h"
#include "modules/workflow/workflow_store.h"
#include "store/error_of.h"
#include "store/locale.h"
#include "store/name_value_list.h"
#include "store/object_collection.h"
#include "store/scratch_dir.h"
#include "store/time_zone.h"
#include "store/value.h"
#include "store/value_list.h"

class WorkFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    SetServerTimeZone("UTC0");
    ClearRequest();
    SetProgramObject(&program_);
    instance_ = scratch_.Path("instance");
    std::string error;
    ASSERT_TRUE(InitInstance(instance_, &error)) << error;
    ASSERT_TRUE(AddUser(instance_, {"mia", "Mia", ""}, &mia_, &error)) << error;
    ASSERT_TRUE(AddUser(instance_, {"ann", "Ann", ""}, &ann_, &error)) << error;
    ASSERT_TRUE(AddUser(instance_, {"cai", "Cai", ""}, &cai_, &error)) << error;
    NewRequest();
  }
  void TearDown() override {
    if (root_) root_->CloseAll();
    root_.reset();
    ClearRequest();
    SetProgramObject(nullptr);
  }

  static void ClearRequest() {
    GetRequestParameters().RemoveAll();
    GetRequestUploads().RemoveAll();
  }

  // Ends the current request (committing it) and starts the next one with
  // nobody logged in and no parameters.
  void NewRequest() {
    if (root_) {
      root_->Commit();
      root_->CloseAll();
    }
    root_.reset();
    ClearRequest();
    root_ = std::make_unique<CGroupwareOffice>();
    root_->SetProgramDirectory(instance_);
    root_->SetRequestTime();
    program_.SetPost(1);
  }

  void LogIn(int32_t user_id) {
    CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
    ASSERT_NE(users, nullptr);
    root_->SetCurrentUser(users->Get(user_id));
    ASSERT_NE(root_->GetCurrentUser(), nullptr);
  }
  void LogOut() { root_->ForgetCurrentUser(); }

  // Appends a request parameter whose text is parsed as request values are
  // ("12" an integer, "da.2024.1.31" a date, anything else text).
  static void Param(const char* name, const std::string& text) {
    GetRequestParameters().AddNamed(name)->value.Parse(text.c_str(),
                                                       static_cast<int>(text.size()));
  }
  static void Params(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    for (const auto& [name, text] : pairs) Param(name, text);
  }
  static CValue Value(const std::string& text) {
    CValue value;
    value.Parse(text.c_str(), static_cast<int>(text.size()));
    return value;
  }

  // Runs a command of the "WorkFlow" object with the arguments, parsed as
  // request values; the result is copied.
  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    CScriptObject* commands = root_->GetCommands().GetObject("WorkFlow");
    EXPECT_NE(commands, nullptr);
    CValueList list;
    for (const std::string& argument : arguments) list.Add(Value(argument));
    return CValue(commands->Invoke(command, &list));
  }
  // The error a command throws, 0 when none.
  int RunError(const char* command, std::initializer_list<std::string> arguments = {}) {
    return ErrorOf([&] { Run(command, arguments); });
  }

  ScratchDir scratch_;
  std::string instance_;
  int32_t mia_ = 0;
  int32_t ann_ = 0;
  int32_t cai_ = 0;
  CCgiApplication program_;
  std::unique_ptr<CGroupwareOffice> root_;
};

#endif  // MODULES_WORKFLOW_WORKFLOW_TEST_SUPPORT_H_
