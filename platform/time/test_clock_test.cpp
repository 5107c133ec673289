/*
 * Puts a table of texts into a probe variable one after another and checks the seconds read back.
 */
#include "platform/time/test_clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>

namespace {

TEST(TestClockTest, ReadsWholeNonNegativeSecondsOnly) {
  constexpr const char* kVariable = "QRV_TEST_CLOCK_PROBE";
  unsetenv(kVariable);
  EXPECT_EQ(platform::TestClockSeconds(kVariable), -1);
  // 4102444800 is past the 32-bit signed range, so it shows that the value is not narrowed on the
  // way.
  const struct {
    const char* text;
    int64_t seconds;
  } cases[] = {{"1829304000", 1829304000}, {"0", 0},        {"4102444800", 4102444800},
               {"", -1},                   {"-5", -1},      {"12x", -1},
               {"1.5", -1},                {"abc", -1}};
  for (const auto& c : cases) {
    setenv(kVariable, c.text, 1);
    EXPECT_EQ(platform::TestClockSeconds(kVariable), c.seconds) << c.text;
  }
  unsetenv(kVariable);
}

}  // namespace
