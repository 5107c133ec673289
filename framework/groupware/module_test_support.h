// Test support for code that runs inside a request of a module: an instance
// in a temporary directory, a root object per request (a POST, so the
// databases are written back when the next request starts), request
// parameters parsed as a request delivers them, and a module's commands
// run through the real command container. A module's fixture derives from
// it and adds its users and its own command shorthand.
#ifndef FRAMEWORK_GROUPWARE_MODULE_TEST_SUPPORT_H_
#define FRAMEWORK_GROUPWARE_MODULE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/instance_setup.h"
#include "framework/request/cgi_application.h"
#include "store/base/error_of.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"
#include "store/values/value_list.h"

class ModuleTest : public ::testing::Test {
 protected:
  // Lays out the instance; the fixture then adds its users and calls
  // NewRequest().
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    SetServerTimeZone("UTC0");
    SetSessionTimeZone("");
    ClearRequest();
    SetProgramObject(&program_);
    instance_ = scratch_.Path("instance");
    std::string error;
    ASSERT_TRUE(InitInstance(instance_, &error)) << error;
  }
  void TearDown() override {
    if (root_) root_->CloseAll();
    root_.reset();
    ClearRequest();
    SetProgramObject(nullptr);
    SetServerTimeZone("");
    SetSessionTimeZone("");
  }

  // A user of the office without a password; answers the new id.
  int32_t AddOfficeUser(const char* account, const char* name) {
    int32_t id = 0;
    std::string error;
    EXPECT_TRUE(AddUser(instance_, {account, name, ""}, &id, &error)) << error;
    return id;
  }

  static void ClearRequest() {
    GetRequestParameters().RemoveAll();
    GetRequestUploads().RemoveAll();
  }

  // Commits the current request and starts the next one at the time given
  // (now when 0), with nobody logged in and no parameters.
  void NewRequest(int32_t request_time = 0) {
    if (root_) {
      root_->Commit();
      root_->CloseAll();
    }
    root_.reset();
    ClearRequest();
    root_ = std::make_unique<CGroupwareOffice>();
    root_->SetProgramDirectory(instance_);
    if (request_time == 0) {
      root_->SetRequestTime();
    } else {
      root_->SetRequestTime(request_time);
    }
    program_.SetPost(1);
  }

  void LogIn(int32_t user_id) {
    CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
    ASSERT_NE(users, nullptr);
    root_->SetCurrentUser(users->Get(user_id));
    ASSERT_NE(root_->GetCurrentUser(), nullptr);
  }
  void LogOut() { root_->ForgetCurrentUser(); }

  // A value parsed from its text as request values are ("12" an integer,
  // "da.2024.1.31" a date, anything else text).
  static CValue Value(const std::string& text) {
    CValue value;
    value.Parse(text.c_str(), static_cast<int>(text.size()));
    return value;
  }
  // Appends a request parameter parsed as request values are.
  static void Param(const char* name, const std::string& text) {
    GetRequestParameters().AddNamed(name)->value.Assign(Value(text));
  }
  static void Params(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    for (const auto& [name, text] : pairs) Param(name, text);
  }

  // Runs a command of the module's command object with the arguments
  // (parsed as request values); the result is copied.
  CValue RunModuleCommand(const char* module, const char* command,
                          std::initializer_list<std::string> arguments) {
    CValueList list;
    for (const std::string& argument : arguments) list.Add(Value(argument));
    return RunModuleCommand(module, command, list);
  }
  CValue RunModuleCommand(const char* module, const char* command, CValueList& arguments) {
    CScriptObject* commands = root_->GetCommands().GetObject(module);
    EXPECT_NE(commands, nullptr);
    return CValue(commands->Invoke(command, &arguments));
  }

  ScratchDir scratch_;
  std::string instance_;
  CCgiApplication program_;
  std::unique_ptr<CGroupwareOffice> root_;
};

#endif  // FRAMEWORK_GROUPWARE_MODULE_TEST_SUPPORT_H_
