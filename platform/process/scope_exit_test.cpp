/*
 * Checks ScopeExit by counting cleanup runs over three ways out of a scope, and by letting a
 * cleanup throw both with and without another exception in flight.
 */
#include "platform/process/scope_exit.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using platform::ScopeExit;

// Leaves a guarded scope by its end, an exception or after Dismiss, and
// counts how often the cleanup ran.
int RunGuarded(bool fail, bool dismiss) {
  int cleanups = 0;
  try {
    ScopeExit guard([&cleanups] { ++cleanups; });
    if (fail) throw std::runtime_error("work");
    if (dismiss) guard.Dismiss();
  } catch (const std::runtime_error&) {
  }
  // Read only after the try block, when the guard's destructor has run; inside it the count would
  // still be 0.
  return cleanups;
}

TEST(ScopeExitTest, RunsOnceOnEveryWayOutUnlessDismissed) {
  struct Case {
    bool fail;
    bool dismiss;
    int cleanups;
  };
  for (const Case& c : {Case{false, false, 1}, Case{true, false, 1}, Case{false, true, 0}}) {
    EXPECT_EQ(RunGuarded(c.fail, c.dismiss), c.cleanups) << c.fail << c.dismiss;
  }
}

TEST(ScopeExitTest, FailingCleanupThrowsOnSuccessAndGivesWayOnFailure) {
  auto failing = [] { throw std::logic_error("cleanup"); };
  EXPECT_THROW({ ScopeExit guard(failing); }, std::logic_error);
  try {
    // Unwinding destroys the guard with one exception in flight against none at its construction,
    // so its logic_error is swallowed.
    ScopeExit guard(failing);
    throw std::runtime_error("work");
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "work");
  } catch (...) {
    ADD_FAILURE() << "the cleanup's exception replaced the work's";
  }
}

}  // namespace
