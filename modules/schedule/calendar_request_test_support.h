// Test support for the schedule's model operations and commands as a
// request runs them: an instance in a temporary directory with two users,
// a root object per request (a POST, so the databases are written back) at
// a chosen request date, request parameters as a request delivers them,
// and the "Calendar" commands through the real command container.
#ifndef MODULES_SCHEDULE_CALENDAR_REQUEST_TEST_SUPPORT_H_
#define MODULES_SCHEDULE_CALENDAR_REQUEST_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "framework/cgi_application.h"
#include "framework/groupware_office.h"
#include "framework/instance_setup.h"
#include "framework/request_parameters.h"
#include "framework/uploaded_files.h"
#include "modules/schedule/event_formats.h"
#include "store/error_of.h"
#include "store/locale.h"
#include "store/name_value_list.h"
#include "store/object_collection.h"
#include "store/scratch_dir.h"
#include "store/time_zone.h"
#include "store/value.h"
#include "store/value_list.h"

class CalendarRequestTest : public ::testing::Test {
 protected:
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
    ASSERT_TRUE(AddUser(instance_, {"ann", "Ann", ""}, &ann_, &error)) << error;
    ASSERT_TRUE(AddUser(instance_, {"bob", "Bob", ""}, &bob_, &error)) << error;
    NewRequest();
  }
  void TearDown() override {
    if (root_) root_->CloseAll();
    root_.reset();
    ClearRequest();
    SetProgramObject(nullptr);
    SetServerTimeZone("");
    SetSessionTimeZone("");
  }

  static void ClearRequest() {
    GetRequestParameters().RemoveAll();
    GetRequestUploads().RemoveAll();
  }

  // Commits the current request and starts the next one, on the date given
  // (noon UTC) or today, with nobody logged in and no parameters.
  void NewRequest(int year = 0, int month = 0, int day = 0) {
    if (root_) {
      root_->Commit();
      root_->CloseAll();
    }
    root_.reset();
    ClearRequest();
    root_ = std::make_unique<CGroupwareOffice>();
    root_->SetProgramDirectory(instance_);
    if (year == 0) {
      root_->SetRequestTime();
    } else {
      CDate date;
      date.Set(year, month, day);
      root_->SetRequestTime(static_cast<int32_t>(DayNumberOf(date) * 86400 + 12 * 3600));
    }
    program_.SetPost(1);
  }
  // The next request with an administrator password stored, which the
  // visitor has not given.
  void NewRequestWithoutAdministrator() {
    std::string password;
    ASSERT_TRUE(SetFirstAdministratorPassword(instance_, &password, nullptr));
    NewRequest();
  }

  void LogIn(int32_t user_id) {
    CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
    ASSERT_NE(users, nullptr);
    root_->SetCurrentUser(users->Get(user_id));
    ASSERT_NE(root_->GetCurrentUser(), nullptr);
  }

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
  // Runs a "Calendar" command with the arguments (parsed as request values);
  // the result is copied.
  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    CValueList list;
    for (const std::string& argument : arguments) list.Add(Value(argument));
    return RunWith(command, list);
  }
  CValue RunWith(const char* command, CValueList& list) {
    CScriptObject* commands = root_->GetCommands().GetObject("Calendar");
    EXPECT_NE(commands, nullptr);
    return CValue(commands->Invoke(command, &list));
  }
  // The result's text form ("" for the null value) or "ERROR code".
  std::string RunText(const char* command, std::initializer_list<std::string> arguments = {}) {
    std::string text;
    const int error = ErrorOf([&] {
      const CValue result = Run(command, arguments);
      if (result.GetType() != CValue::kNull) text = result.AsText();
    });
    return error != 0 ? "ERROR " + std::to_string(error) : text;
  }

  CScriptObject* CalendarRoot() { return root_->GetObject("Calendar"); }

  ScratchDir scratch_;
  std::string instance_;
  int32_t ann_ = 0;
  int32_t bob_ = 0;
  CCgiApplication program_;
  std::unique_ptr<CGroupwareOffice> root_;
};

#endif  // MODULES_SCHEDULE_CALENDAR_REQUEST_TEST_SUPPORT_H_
