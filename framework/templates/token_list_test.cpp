/*
 * Pins down how a statement line is cut into tokens and how tokens are compared with keywords.
 * Table-driven cases run whole lines through Tokenize and check both the token list and the sign
 * flag, while smaller tests cover reads outside the list, keyword matching and the reading of
 * catalog keys. The fixture resets the locale before each of its tests, since the tokenizer
 * translates catalog texts before it splits.
 */
#include "framework/templates/token_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/templates/catalog_text.h"
#include "store/objects/locale.h"

namespace {

class TokenListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
  }
};

struct TokenCase {
  const char* line;  // the text after the "'"
  std::vector<std::string> tokens;
  // True only for a bare "+" or "-" with a blank right after it; one that is quoted, followed by
  // ")" or last in a line without a line feed leaves it false.
  bool signs;
};

// Translation comes before splitting, so $"Hello world" standing alone gives two tokens, but one
// when outer quotes enclose it.
TEST_F(TokenListTest, SplitsStatementLines) {
  // Catalog texts answer with their keys while no catalog is open.
  const TokenCase cases[] = {
      {"set $a = $b\n", {"set", "$a", "=", "$b"}, false},
      {"\tif ($a<1)or(x)\r\n", {"if", "(", "$a<1", ")", "or", "(", "x", ")"}, false},
      {"x \"a b\" \"\" y\n", {"x", "a b", "", "y"}, false},
      {"say \"(quoted) stays\"\n", {"say", "(quoted) stays"}, false},
      {"ab\"cd\" e\n", {"ab\"cd\"", "e"}, false},
      {"call \"open end\n", {"call", "open end"}, false},
      {"call \"open end", {"call", "open end"}, false},
      {"$x = $a + 1\n", {"$x", "=", "$a", "+", "1"}, true},
      {"$x = $a -\n", {"$x", "=", "$a", "-"}, true},
      {"$x = $a +1 -5\n", {"$x", "=", "$a", "+1", "-5"}, false},
      {"$x = ($a +)\n", {"$x", "=", "(", "$a", "+", ")"}, false},
      {"$x = $a \"+\" 1\n", {"$x", "=", "$a", "+", "1"}, false},
      {"$x = $a +", {"$x", "=", "$a", "+"}, false},
      {"\n", {}, false},
      {"$t = $\"Hello world\"\n", {"$t", "=", "Hello", "world"}, false},
      {"$t = \"$\"Hello world\"\"\n", {"$t", "=", "Hello world"}, false},
      {"$t = $\"say \\\"hi\\\"\"\n", {"$t", "=", "say", "hi"}, false},
      {"$t = $\"back\\\\slash\"x\n", {"$t", "=", "back\\slashx"}, false},
      {"$t = $\"no end\n", {"$t", "=", "no", "end"}, false},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Tokenize rewrites the line it is given, so it gets a copy.
    std::string line = c.line;
    // A fresh list for each case, because Tokenize appends to the tokens already held and never
    // clears the sign flag.
    CTokenList tokens;
    tokens.Tokenize(line, 0, "page");
    EXPECT_EQ(tokens.tokens(), c.tokens);
    EXPECT_EQ(tokens.HasSignTokens(), c.signs);
  }
}

TEST(TokenEqualsTest, KeywordsMatchWithoutAsciiCase) {
  const struct {
    const char* token;
    const char* keyword;
    bool equal;
  } cases[] = {
      {"if", "if", true},       {"IF", "if", true},     {"eLsE", "else", true},
      {"if ", "if", false},     {"i", "if", false},     {"ifx", "if", false},
      {"", "", true},           {"", "if", false},      {"\xc3\x8d" "F", "if", false},
      {"endIF", "endif", true}, {"end", "endif", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(TokenEquals(c.token, c.keyword), c.equal);
  }
  // The explicit length 4 keeps the bytes after the zero; the sizes 4 and 2 then differ, where a C
  // string comparison would stop at "if" and match.
  EXPECT_FALSE(TokenEquals(std::string("if\0x", 4), "if"));
}

TEST_F(TokenListTest, MissingTokensReadAsEmpty) {
  std::string line = "inc $n\n";
  CTokenList tokens;
  tokens.Tokenize(line, 0, "page");
  EXPECT_EQ(tokens.GetCount(), 2);
  EXPECT_EQ(tokens.GetToken(1), "$n");
  EXPECT_EQ(tokens.GetToken(2), "");
  EXPECT_EQ(tokens.GetToken(-1), "");
}

TEST_F(TokenListTest, CatalogKeysResolveEscapesInOrder) {
  struct KeyCase {
    const char* text;  // from the byte after the opening quote
    const char* key;
    // Offset just past the closing quote, or the text's length if none closes it: "plain" has its
    // quote at 5, giving 6.
    size_t end;
  };
  const KeyCase cases[] = {
      {"plain\" rest", "plain", 6},
      {"a\\\"b\" rest", "a\"b", 5},
      {"a\\\\\" rest", "a\\", 4},
      {"\\\\\\\"x\"", "\\\"x", 6},
      {"a\\x\"", "a\\x", 4},
      {"runs to the end", "runs to the end", 15},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.text);
    size_t end = 0;
    EXPECT_EQ(CCatalogTexts::ReadKey(c.text, 0, &end), c.key);
    EXPECT_EQ(end, c.end);
  }
}

}  // namespace
