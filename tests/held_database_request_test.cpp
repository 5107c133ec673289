// A request that meets the office database held by another process: it
// waits once, about the wait limit, then answers the error page of 102 as a
// server's "503 Service Unavailable" with a time to come back, whether it is
// a GET or a POST and whether anybody is signed in. Neither the sign-in nor
// the error page waits for the database a second time.
//
// A request that would wait for a module database while it holds a later
// one in the fixed order lets go of its locks and runs again, taking them
// in order, so that a holder of the first which wants the second next is
// not kept waiting by it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/files/file.h"
#include "tests/cgi_harness.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

int64_t SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
      .count();
}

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
  const auto seconds = SecondsSince(start);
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

// Report comes after Calendar in the fixed order; the page needs Report first.
constexpr const char* kOutOfOrderPage =
    "'$forms = $Report.Form\n"
    "'$users = $Calendar.Users\n"
    "'$System.Redirect \"qrv4.exe?page=Read&Mark=$Mark\"\n"
    "both read\n";

class OutOfOrderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(OutOfOrderTest, ARequestLetsGoRatherThanWaitOutOfOrder) {
  const bool post = GetParam() == std::string("POST");
  Instance instance;
  const int32_t ann = instance.AddUser("ann", "Ann", "pass word");
  instance.WritePage("OutOfOrder", kOutOfOrderPage);
  Request request;
  request.method = GetParam();
  // A run again reads the same body: the redirect names its mark.
  (post ? request.body : request.query) = "page=OutOfOrder&Mark=m1";
  request.cookies = "Login=" + instance.LoginCookie(ann, "pass word");
  const std::string data = instance.directory() + "qrv4v2/data/";
  const Response free = instance.Run(request);
  ASSERT_EQ(cgitest::ErrorCode(free), "") << free.raw;
  if (!post) {
    ASSERT_NE(free.body.find("both read"), std::string::npos) << free.raw;
  }

  // Another process writes Calendar and wants Report next: while the
  // request held Report waiting for Calendar, each would wait for the other.
  platform::FileOpenMode mode;
  mode.access = platform::FileAccess::kReadWrite;
  mode.share = platform::FileShare::kExclusive;
  platform::File calendar;
  ASSERT_TRUE(calendar.Open(data + "calendar.odb", mode));
  std::atomic<bool> took_report{false};
  std::thread other([&] {
    // By now the request has opened Report and found Calendar held.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    platform::FileOpenMode wait = mode;
    wait.lock_wait_ms = 8000;
    platform::File report;
    took_report = report.Open(data + "report.odb", wait);
    report.Close();
    calendar.Close();
  });
  const auto start = std::chrono::steady_clock::now();
  const Response response = instance.Run(request);
  const auto seconds = SecondsSince(start);
  other.join();
  EXPECT_TRUE(took_report) << "the request kept Report while it waited for Calendar";
  EXPECT_LE(seconds, 5);
  EXPECT_EQ(cgitest::ErrorCode(response), "") << response.raw;
  EXPECT_NE(response.status, 503);
  if (post) {
    EXPECT_NE(response.Header("Location").find("page=Read&Mark=m1"), std::string::npos)
        << response.raw;
  } else {
    EXPECT_NE(response.body.find("both read"), std::string::npos) << response.raw;
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, OutOfOrderTest, ::testing::Values("GET", "POST"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
