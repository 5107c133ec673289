/*
 * Checks case handling, the default code and the entry limit on a small table.
 */
#include "framework/templates/keyword_table.h"

#include <gtest/gtest.h>

namespace {

TEST(KeywordTableTest, LookupKeywordHonoursExactFlagAndLimit) {
  const KeywordEntry table[] = {
      {"Get", 1, true}, {"put", 2, false}, {"post", 3, false}, {nullptr, 0, false}};
  EXPECT_EQ(LookupKeyword(table, "Get", -1, -1), 1);
  EXPECT_EQ(LookupKeyword(table, "get", -1, -1), -1);
  EXPECT_EQ(LookupKeyword(table, "PUT", -1, -1), 2);
  EXPECT_EQ(LookupKeyword(table, "post", -1, -1), 3);
  // "post" is the third entry, so a limit of 2 hides it.
  EXPECT_EQ(LookupKeyword(table, "post", -1, 2), -1);
}

}  // namespace
