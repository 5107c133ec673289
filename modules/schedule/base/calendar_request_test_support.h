// Test support for the schedule's model operations and commands as a
// request runs them: an instance in a temporary directory with two users,
// a root object per request (a POST, so the databases are written back) at
// a chosen request date, request parameters as a request delivers them,
// and the "Calendar" commands through the real command container.
#ifndef MODULES_SCHEDULE_BASE_CALENDAR_REQUEST_TEST_SUPPORT_H_
#define MODULES_SCHEDULE_BASE_CALENDAR_REQUEST_TEST_SUPPORT_H_

#include <cstdint>
#include <initializer_list>
#include <string>

#include "framework/groupware/module_test_support.h"
#include "modules/schedule/base/event_formats.h"

class CalendarRequestTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    ann_ = AddOfficeUser("ann", "Ann");
    bob_ = AddOfficeUser("bob", "Bob");
    NewRequest();
  }

  // Commits the current request and starts the next one, on the date given
  // (noon UTC) or today, with nobody logged in and no parameters.
  void NewRequest(int year = 0, int month = 0, int day = 0) {
    if (year == 0) {
      ModuleTest::NewRequest();
      return;
    }
    CDate date;
    date.Set(year, month, day);
    ModuleTest::NewRequest(static_cast<int32_t>(DayNumberOf(date) * 86400 + 12 * 3600));
  }
  // The next request with an administrator password stored, which the
  // visitor has not given.
  void NewRequestWithoutAdministrator() {
    std::string password;
    ASSERT_TRUE(SetFirstAdministratorPassword(instance_, &password, nullptr));
    NewRequest();
  }

  // Runs a "Calendar" command with the arguments (parsed as request values);
  // the result is copied.
  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    return RunModuleCommand("Calendar", command, arguments);
  }
  CValue RunWith(const char* command, CValueList& list) {
    return RunModuleCommand("Calendar", command, list);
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

  int32_t ann_ = 0;
  int32_t bob_ = 0;
};

#endif  // MODULES_SCHEDULE_BASE_CALENDAR_REQUEST_TEST_SUPPORT_H_
