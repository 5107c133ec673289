/*
 * Checks the parsing, checking and splitting of mail addresses, mostly through tables of input and
 * expected result. The cases fix the edges callers lean on: what becomes of a name the text does
 * not give, which bytes an address may hold, and what a list yields when a quote stays open. One
 * test changes the process's current locale and sets another before it ends, so a test that
 * depends on the locale has to set its own.
 */
#include "modules/mail/mime/mail_address.h"

#include <gtest/gtest.h>

#include "store/objects/locale.h"
#include "store/objects/u_string.h"

namespace {

TEST(MailAddressTest, TakesNameAndAddressApart) {
  struct Case {
    const char* text;
    const char* name;     // what the display name becomes, starting as "kept"
    const char* address;
  } cases[] = {
      {"\"Doe,  John\" <J.Doe@X.Test>", "Doe,  John", "j.doe@x.test"},
      {"John Doe <John.Doe@Example.COM>", "John Doe", "john.doe@example.com"},
      {"<j@x.test>  John Doe ", "John Doe", "j@x.test"},
      {"< j@x.test >", "", "j@x.test"},
      {"(John Doe) j@x.test", "John Doe", "j@x.test"},
      {"j@x.test ( John Doe )", "John Doe", "j@x.test"},
      {"J@X.TEST", "kept", "j@x.test"},
      {"> j@x.test <", "kept", "> j@x.test <"},  // brackets out of order name nothing
      {"\"open <j@x.test>", "\"open", "j@x.test"},
      {"", "kept", ""},
  };
  for (const Case& c : cases) {
    std::string name = "kept";
    std::string address;
    ParseMailAddressParts(c.text, name, address);
    EXPECT_EQ(name, c.name) << c.text;
    EXPECT_EQ(address, c.address) << c.text;
  }
}

TEST(MailAddressTest, DisplayNameComesInTheLocaleEncoding) {
  // The locale list is set up before a locale is chosen from it by name.
  InitLocaleList(nullptr);
  SetCurrentLocale("ja_JP.sjis");
  CUString name;
  std::string address;
  // The six bytes are three double-byte Shift_JIS characters, 83 65, 83 58 and 83 67, which must
  // come out as U+30C6, U+30B9 and U+30C8.
  ParseMailAddress("\x83\x65\x83\x58\x83\x67 <T@X.TEST>", name, address);
  EXPECT_EQ(name.text(), u"\u30c6\u30b9\u30c8");
  EXPECT_EQ(address, "t@x.test");
  // The same CUString still holds the name from the call before, so this shows that a bare address
  // clears it.
  ParseMailAddress("t@x.test", name, address);
  EXPECT_TRUE(name.IsEmpty());
  SetCurrentLocale("en_US.UTF-8");
}

TEST(MailAddressTest, ChecksAddressesBeforeTheyAreWritten) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"j.doe@x.test", true},
      {"Any \"name\", really <j.doe@x.test>", true},  // the name is not checked
      {"a b@x.test", false},
      {"<a b@x.test>", false},
      {"<j@x.test", false},
      {"j@x@test", false},
      {"@x.test", false},
      {"j@", false},
      {"", false},
      {"plain", false},
      {"j\x01@x.test", false},
      {"j\xe9@x.test", false},
      {"j(x)@x.test", false},
      {"j+tag@x-y.test", true},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckAddressSpecials(c.text), c.ok) << c.text;
  std::string specials;
  // The loop gathers the refused printable bytes in rising order, which is why the expected string
  // is sorted by byte value. Blank and 0x7F lie outside its range and are checked on their own
  // below.
  for (int byte = 0; byte < 256; ++byte) {
    if (byte > 0x20 && byte < 0x7F && !IsAddressChar(static_cast<char>(byte))) {
      specials += static_cast<char>(byte);
    }
  }
  EXPECT_EQ(specials, "\"(),/:;<=>?@[\\]");
  EXPECT_FALSE(IsAddressChar(' '));
  EXPECT_FALSE(IsAddressChar('\x7f'));
}

// An item of a list is one address: what follows its brackets may only be
// blanks or a comment, so a pasted "a;b" list is refused, not sent to a.
TEST(MailAddressTest, AListItemIsOneAddress) {
  // The nested comment followed by CR LF passes, while an unclosed comment or a second address is
  // refused.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"j@x.test", true},
      {"\"Jo\" <j@x.test>  ", true},
      {"<j@x.test> (Jo (home))\r\n", true},
      {"\"A\" <a@x.test>;\"B\" <b@x.test>;", false},
      {"<a@x.test> <b@x.test>", false},
      {"<a@x.test> (open", false},
      {"\"\" <>", false},
      {"\"Taro\" <a@x.test", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckAddressListItem(c.text), c.ok) << c.text;
}

TEST(MailAddressTest, SplitsListsOutsideQuotes) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::string> items;
  } cases[] = {
      {"\"Doe, John\" <j@x.test>, k@y.test", true, {"\"Doe, John\" <j@x.test>", "k@y.test"}},
      {" a@x.test ,\n\tb@x.test\t ,, ", true, {"a@x.test", "b@x.test"}},
      {"Doe \"a,b\" x, c", true, {"Doe \"a,b\" x", "c"}},
      {"", true, {}},
      {"a@x.test, \"unclosed, b", false, {"a@x.test"}},
  };
  for (const Case& c : cases) {
    // SplitAddressList appends, so each case needs a list of its own. In the unclosed case the
    // item found before the open quote must still be there.
    std::vector<std::string> list;
    EXPECT_EQ(SplitAddressList(list, c.text), c.ok) << c.text;
    EXPECT_EQ(list, c.items) << c.text;
  }
}

}  // namespace
