// A request that meets the office database held by another process: it
// waits once, about the wait limit, then answers the error page of 102 as a
// server's "503 Service Unavailable" with a time to come back, whether it is
// a GET or a POST and whether anybody is signed in. Neither the sign-in nor
// the error page waits for the database a second time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/file.h"
#include "tests/cgi_harness.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

struct HeldCase {
  const char* name;
  const char* method;
  bool signed_in;
};

class HeldDatabaseTest : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldDatabaseTest, OneWaitThenTheBusyPage) {
  const HeldCase& held = GetParam();
  Instance instance;
  const int32_t ann = instance.AddUser("ann", "Ann", "pass word");
  Request request;
  request.method = held.method;
  if (held.method == std::string("POST")) {
    request.body = "page=QVIndex";
  } else {
    request.query = "page=QVIndex";
  }
  if (held.signed_in) request.cookies = "Login=" + instance.LoginCookie(ann, "pass word");
  // The portal (or the sign-in) answers as usual while nobody holds the database.
  const Response free = instance.Run(request);
  ASSERT_NE(free.status, 503);
  ASSERT_EQ(cgitest::ErrorCode(free), "");

  platform::File holder;
  platform::FileOpenMode mode;
  mode.access = platform::FileAccess::kReadWrite;
  mode.share = platform::FileShare::kExclusive;
  ASSERT_TRUE(holder.Open(instance.directory() + "qrv4v2/data/office.odb", mode));

  const auto start = std::chrono::steady_clock::now();
  const Response response = instance.Run(request);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LE(seconds, 15) << "the request waited more than once";
  EXPECT_GE(seconds, 5) << "the request gave up without waiting";
  EXPECT_TRUE(response.well_formed);
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(response.Header("Retry-After"), "10");
  EXPECT_EQ(cgitest::ErrorCode(response), "102") << response.body;
  EXPECT_EQ(response.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, HeldDatabaseTest,
                         ::testing::Values(HeldCase{"SignedInGet", "GET", true},
                                           HeldCase{"AnonymousGet", "GET", false},
                                           HeldCase{"SignedInPost", "POST", true},
                                           HeldCase{"AnonymousPost", "POST", false}),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return info.param.name; });

}  // namespace
