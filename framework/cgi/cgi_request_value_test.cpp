#include "framework/cgi/cgi_request.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(CgiRequestTest, AVariableSetEmptyIsThereAndAMissingOneIsNot) {
  const CCgiRequest request(std::vector<CCgiRequest::Variable>{{"HTTPS", ""}, {"A", "1"}});
  EXPECT_TRUE(request.Has("HTTPS"));
  EXPECT_EQ(request.Get("HTTPS"), "");
  EXPECT_FALSE(request.Has("HTTP_COOKIE"));
  EXPECT_EQ(request.Get("A"), "1");
  EXPECT_FALSE(request.IsSecure());
  EXPECT_TRUE(CCgiRequest(std::vector<CCgiRequest::Variable>{{"HTTPS", "ON"}}).IsSecure());
}

// The variable a run leaves for the next one must reach neither the page
// (the Env object lists every variable) nor a program the run starts.
TEST(CgiRequestTest, ATakenVariableLeavesTheValueAndTheProcess) {
  setenv("QRV4_TEST_TAKEN", "2 100 Office", 1);
  CCgiRequest request = CCgiRequest::FromEnvironment();
  ASSERT_EQ(request.Get("QRV4_TEST_TAKEN"), "2 100 Office");
  EXPECT_EQ(request.Take("QRV4_TEST_TAKEN"), "2 100 Office");
  EXPECT_FALSE(request.Has("QRV4_TEST_TAKEN"));
  for (const CCgiRequest::Variable& variable : request.Variables()) {
    EXPECT_NE(variable.first, "QRV4_TEST_TAKEN");
  }
  EXPECT_EQ(std::getenv("QRV4_TEST_TAKEN"), nullptr);
  EXPECT_EQ(request.Take("QRV4_TEST_TAKEN"), "");
}

// The query is cut once: the language and the zone are its segments, with
// whole names (any ASCII case) and decoded values.
TEST(CgiRequestTest, QueryTextIsTheFirstWholeSegmentDecoded) {
  const CCgiRequest request(std::vector<CCgiRequest::Variable>{
      {"QUERY_STRING", "calc=x&lc=&LC=ja_JP.UTF-8&lc=de&stz=Asia%2FTokyo&flag"}});
  EXPECT_EQ(request.QueryText("lc"), "ja_JP.UTF-8");
  EXPECT_EQ(request.QueryText("stz"), "Asia/Tokyo");
  EXPECT_EQ(request.QueryText("flag"), "");
  ASSERT_EQ(request.QuerySegments().size(), 4u);
  EXPECT_EQ(request.QuerySegments()[3].value, "Asia%2FTokyo");
}

}  // namespace
