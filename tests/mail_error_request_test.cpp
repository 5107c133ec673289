// The mail error record as pages read it through the root object, in a
// request where no mail client has run.
#include <gtest/gtest.h>

#include <string>

#include "tests/cgi_harness.h"

namespace {

TEST(MailErrorRequestTest, APageBeforeAnyMailStepShowsNoDetail) {
  cgitest::Instance instance;
  instance.WritePage("Detail",
                     "<p>[$ErrorDetailIsAvailable] [$ErrorDetailCode] [$ErrorDetailMessage]</p>\n"
                     "<p>[$System.ErrorDetailCode] [$System.ErrorDetailMessage]</p>\n");
  cgitest::Request request;
  request.query = "page=Detail";
  cgitest::Response response = instance.Run(request);
  ASSERT_EQ(response.status, 200) << response.raw;
  EXPECT_TRUE(cgitest::Contains(response.body,
                                "<p>[0] [(no detail error code)] [(no detail message)]</p>"))
      << response.body;
  EXPECT_TRUE(cgitest::Contains(response.body,
                                "<p>[(no detail error code)] [(no detail message)]</p>"))
      << response.body;
}

}  // namespace
