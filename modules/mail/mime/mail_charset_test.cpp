/*
 * Checks that a charset name in any case comes back in the table's spelling, that other names give
 * nullptr, and that the rows keep their order.
 */
#include "modules/mail/mime/mail_charset.h"

#include <gtest/gtest.h>

namespace {

TEST(MailCharsetTest, FindsTheTablesSpelling) {
  EXPECT_STREQ(FindMailCharset("ISO-8859-1"), "iso-8859-1");
  EXPECT_STREQ(FindMailCharset("Iso-2022-JP"), "iso-2022-jp");
  EXPECT_STREQ(FindMailCharset("iso-8859-3"), "iso-8859-3");
  EXPECT_EQ(FindMailCharset("UTF-8"), nullptr);
  EXPECT_EQ(FindMailCharset("ja"), nullptr);  // languages only mark the rows
  EXPECT_EQ(FindMailCharset(""), nullptr);
  auto table = MailCharsetTable();
  ASSERT_EQ(table.size(), 29u);
  EXPECT_STREQ(table[0].language, "ja");
  // Rows 1 to 19 are the iso-8859-1 block, so 19 and 20 pin the border to iso-8859-2.
  EXPECT_STREQ(table[19].language, "sv");
  EXPECT_STREQ(table[20].charset, "iso-8859-2");
  EXPECT_STREQ(table[28].language, "mt");
}

}  // namespace
