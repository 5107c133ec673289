// Test support of the workflow module: an instance in a temporary
// directory with three users, a root object per request (a POST, so the
// workflow database is written back), request parameters set as a request
// would deliver them, and commands run through the real command container.
#ifndef MODULES_WORKFLOW_WORKFLOW_TEST_SUPPORT_H_
#define MODULES_WORKFLOW_WORKFLOW_TEST_SUPPORT_H_

#include <cstdint>
#include <initializer_list>
#include <string>

#include "framework/groupware/module_test_support.h"
#include "modules/workflow/workflow_store.h"

class WorkFlowTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    if (HasFatalFailure()) return;
    mia_ = AddOfficeUser("mia", "Mia");
    ann_ = AddOfficeUser("ann", "Ann");
    cai_ = AddOfficeUser("cai", "Cai");
    NewRequest();
  }

  // Runs a command of the "WorkFlow" object with the arguments, parsed as
  // request values; the result is copied.
  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    return RunModuleCommand("WorkFlow", command, arguments);
  }
  // The error a command throws, 0 when none.
  int RunError(const char* command, std::initializer_list<std::string> arguments = {}) {
    return ErrorOf([&] { Run(command, arguments); });
  }

  int32_t mia_ = 0;
  int32_t ann_ = 0;
  int32_t cai_ = 0;
};

#endif  // MODULES_WORKFLOW_WORKFLOW_TEST_SUPPORT_H_
