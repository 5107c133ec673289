#include "framework/request/request_phases.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string Names(const CRequestPhaseList& run) {
  std::string names;
  for (const CRequestPhase& phase : run.phases()) {
    names += (names.empty() ? "" : " ") + phase.name + (phase.page ? "*" : "");
  }
  return names;
}

// A layer's phase lands right after the one it follows and runs under the
// same handling (a page phase's failure becomes the error page); one that
// follows no known phase comes last.
TEST(RequestPhaseListTest, AddedPhasesFollowTheirPhaseAndTakeItsKind) {
  CRequestPhaseList run;
  std::string ran;
  auto step = [&ran](const char* name) {
    return [&ran, name] {
      ran += name;
      return true;
    };
  };
  run.Add("prepare", step("p"));
  run.Add("release", step("r"));
  run.AddPage("page", step("g"));
  run.AddPage("commit", step("c"));
  run.AddAfter("prepare", "office", step("o"));
  run.AddAfter("office", "modes", step("m"));
  run.AddAfter("page", "stamp", step("s"));
  run.AddAfter("nothing", "last", step("l"));
  EXPECT_EQ(Names(run), "prepare office modes release page* stamp* commit* last");
  for (const CRequestPhase& phase : run.phases()) phase.run();
  EXPECT_EQ(ran, "pomrgscl");
  ASSERT_NE(run.Find("modes"), nullptr);
  EXPECT_EQ(run.Find("none"), nullptr);
}

}  // namespace
