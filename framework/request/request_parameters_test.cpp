/*
 * Checks the collectors that pull integers, texts and numbered names out of the request
 * parameters, the array searches, and the args object that walks the parameters. Query feeds a
 * query string through a program object into the shared list, which the tests then read and extend
 * through GetRequestParameters, so it has to come first.
 */
#include "framework/cgi/request_parameters.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/cgi/request_test_support.h"
#include "framework/request/args_object.h"
#include "framework/request/cgi_application.h"
#include "store/objects/name_value_list.h"

namespace {

class CollectorTest : public RequestTest {
 protected:
  void Query(const char* query) {
    setenv("QUERY_STRING", query, 1);
    CCgiApplication program;
    program.SetRequest(CCgiRequest::FromEnvironment());
    program.ReadRequest();
  }
};

TEST_F(CollectorTest, CollectsIntegersTextsAndNumberedNames) {
  Query("uid=3&uid=abc&UID=7&x=1&12=on&13=&007=1&1a=1");
  CNameValueList& list = GetRequestParameters();
  GetRequestParameters().AddNamed("13")->value.SetText("");

  // The 1 already there stays in front; "abc" is no integer and is skipped, and UID counts as uid.
  std::vector<int32_t> ids = {1};
  CollectIntParams("uid", list, ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 7}));

  std::vector<std::string> texts;
  CollectStringParams("uid", list, texts, false);
  EXPECT_EQ(texts, (std::vector<std::string>{"3", "abc", "7"}));
  texts.clear();
  // With true, the texts that read as integers, 3 and 7, are left out.
  CollectStringParams("uid", list, texts, true);
  EXPECT_EQ(texts, (std::vector<std::string>{"abc"}));

  std::vector<int32_t> numbered;
  CollectNumberedParams(list, numbered);
  // "007" gives 7; "1a" is no number, and 13 has an empty value.
  EXPECT_EQ(numbered, (std::vector<int32_t>{12, 7}));
}

TEST(FindInArrays, FirstIndexOrMinusOne) {
  std::vector<int32_t> values = {4, 9, 4};
  EXPECT_EQ(FindInDWordArray(values, 4), 0);
  EXPECT_EQ(FindInDWordArray(values, 9), 1);
  EXPECT_EQ(FindInDWordArray(values, 5), -1);
  EXPECT_EQ(FindInDWordArray({}, 5), -1);
  // A length of 1 hides the 9 at index 1.
  EXPECT_EQ(FindInIntArray(values.data(), 1, 9), -1);
  EXPECT_EQ(FindInIntArray(values.data(), 3, 4), 0);
}

TEST_F(CollectorTest, ArgsWalksEveryParameterAsItself) {
  Query("page=QVIndex&uid=5");
  CArgsObject args;
  EXPECT_TRUE(args.GetProperty("Name").IsEmpty());
  CObjectCollection* collection = GetObjectCollection(&args);
  ASSERT_NE(collection, nullptr);
  CObjectEnumerator* walk = collection->GetEnumerator();
  std::string seen;
  while (walk->HasNext()) {
    CScriptObject* item = walk->Next();
    ASSERT_EQ(item, &args);
    // Added during the first step, the entry is still reached by the running walk.
    if (seen.empty()) GetRequestParameters().AddNamed("added")->value.SetInt(1);
    seen += std::string(item->GetProperty("name").AsText()) + "=" + item->GetProperty("VALUE").AsText() + ";";
    EXPECT_TRUE(item->GetProperty("Other").IsEmpty());
  }
  EXPECT_EQ(seen, "page=QVIndex;uid=5;added=1;");
  EXPECT_THROW(walk->Next(), int);
  collection->GetEnumerator();
  EXPECT_TRUE(args.GetProperty("Value").IsEmpty());
}

}  // namespace
