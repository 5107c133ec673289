// Parsing whole template files: line kinds, statements, blocks and their end
// lines, text lines, includes and subs. Whole pages of the product's kind
// are checked by the tplcheck fixtures under tests/templates.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/templates/include_node.h"
#include "framework/templates/template.h"
#include "framework/templates/template_dump.h"
#include "framework/templates/template_reader.h"
#include "platform/files/memory_stream.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"

namespace {

// Each test starts with a fresh page, but the Parse calls within one test share it. What a parse
// leaves on the page, such as its subs and its last error line, is therefore seen by the next
// call.
class TemplateParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    // Catalog texts such as $"Welcome" are looked up with the page name, so it is set before the
    // first parse.
    page.SetPageName("page");
  }

  // The dump of the page, or "301 line N".
  std::string Parse(const std::string& text) {
    platform::MemoryStream file(text);
    try {
      // A template error is thrown as a plain int. Any other exception passes through and fails
      // the test.
      page.Load(file);
    } catch (int code) {
      return std::to_string(code) + " line " + std::to_string(page.GetErrorLine());
    }
    return DumpTemplate(page);
  }

  // The kind of the one statement or block a line makes, or "301".
  std::string KindOf(const std::string& line) {
    // The line stands alone, so a block head is accepted without its end line: the end of the file
    // closes it.
    std::string dump = Parse(line + "\n");
    if (dump.rfind("301", 0) == 0) return "301";
    // Skips the dump's first line and takes the next one up to its colon. "page\n  statement 5
    // inc: ..." gives "  statement 5 inc", which is why the expected kinds keep two leading
    // spaces.
    size_t begin = dump.find('\n') + 1;
    return dump.substr(begin, dump.find(':', begin) - begin);
  }

  CTemplate page;
};

// Keywords match in any letter case, and the names a statement changes need their "$". The right
// side of "set" must be a reference or NULL, so 5 is refused there while "init" accepts 0. An end
// line such as 'next is an error when no block is open.
TEST_F(TemplateParserTest, StatementAndBlockHeadRules) {
  const struct {
    const char* line;
    const char* kind;
  } cases[] = {
      {"'", "  statement 0 empty"},
      {"'   ", "  statement 0 empty"},
      {"'$a = 1", "  statement 1 reference"},
      {"'$list.Add $v", "  statement 1 reference"},
      {"'SET $a = $b", "  statement 2 set"},
      {"'set $a = NULL", "  statement 2 set"},
      {"'set $a = 5", "301"},
      {"'set a = $b", "301"},
      {"'set $a $b", "301"},
      {"'init $a =", "301"},
      {"'init $a = 0", "  statement 3 init"},
      {"'toggle $sort", "301"},
      {"'toggle $sort asc desc", "  statement 4 toggle"},
      {"'inc $n", "  statement 5 inc"},
      {"'inc n", "301"},
      {"'options", "301"},
      {"'options $month in 1 to 12 unit _Month", "  statement 6 options"},
      {"'view", "301"},
      {"'view $memo 1", "  statement 7 view"},
      {"'call", "301"},
      {"'call row $item", "  statement 8 call"},
      {"'Exit", "  statement 9 exit"},
      {"'continue", "  statement 10 continue"},
      {"'\"\"", "301"},
      {"'frobnicate $a", "301"},
      {"'next", "301"},
      {"'endif", "301"},
      {"'for $i = 1 to 10", "  block 2 for-to"},
      {"'for $i = 1 to", "301"},
      {"'for $i 1 to 3", "301"},
      {"'for $i = 1 til 3", "301"},
      {"'FOR EACH $x IN $list", "  block 3 for-each"},
      {"'for each $x in $list Group", "  block 3 for-each"},
      {"'for each x in $list", "301"},
      {"'for each $x of $list", "301"},
      {"'for each $x in list", "301"},
      {"'if", "301"},
      {"'if $a and", "301"},
      {"'if $a", "  block 4 if"},
      {"'select", "301"},
      {"'select $kind", "  block 6 select"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(KindOf(c.line), c.kind);
  }
}

// A quote makes a statement only in the first column; after a space or tab the line is text, and
// its references still count. A line that begins with two quotes leaves no node at all, while a
// lone quote leaves an empty statement. Each text line keeps its own node, even next to another
// text.
TEST_F(TemplateParserTest, LineKinds) {
  EXPECT_EQ(Parse("''a comment $x\n"
                  " 'not a statement $x\n"
                  "\t'nor this\n"
                  "'\n"
                  "plain\n"),
            "page\n"
            "  text \" 'not a statement \"\n"
            "  ref \"x\"\n"
            "  text \"\\n\"\n"
            "  text \"\\t'nor this\\n\"\n"
            "  statement 0 empty:\n"
            "  text \"plain\\n\"\n");
}

// A "$" before a digit, a space or a minus sign is plain text. A closing "$" separates a name from
// what follows: "$name." takes the full stop into the name, and "$name$." leaves it in the text.
// Catalog text is scanned for references too, so $"$user" yields one. Two backslashes at the end
// of a line join it to the next by dropping themselves and the line feed; a single one, or a pair
// in mid-line, stays.
TEST_F(TemplateParserTest, TextLineReferences) {
  const struct {
    const char* line;
    const char* nodes;
  } cases[] = {
      {"Price: $price$USD\n", "text \"Price: \"|ref \"price\"|text \"USD\\n\"|"},
      {"$5 and $ x and $-1\n", "text \"$5 and $ x and $-1\\n\"|"},
      {"a.$b.c\n", "text \"a.\"|ref \"b\"|text \".c\\n\"|"},
      {"file.$ext$txt\n", "text \"file.\"|ref \"ext\"|ref \"txt\"|text \"\\n\"|"},
      {"$user.$field.Name x\n", "ref \"user.$field.Name\"|text \" x\\n\"|"},
      {"Bye $name.\n", "text \"Bye \"|ref \"name.\"|text \"\\n\"|"},
      {"Bye $name$.\n", "text \"Bye \"|ref \"name\"|text \".\\n\"|"},
      {"$_html$", "ref \"_html\"|"},
      {"$\"Welcome\", $user!\n", "text \"Welcome, \"|ref \"user\"|text \"!\\n\"|"},
      {"<b>$\"$user\"</b>\n", "text \"<b>\"|ref \"user\"|text \"</b>\\n\"|"},
      {"joined \\\\\n", "text \"joined \"|"},
      {"$a\\\\\n", "ref \"a\"|text \"\"|"},
      {"kept \\\n", "text \"kept \\\\\\n\"|"},
      {"mid \\\\ line\n", "text \"mid \\\\\\\\ line\\n\"|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string dump = Parse(c.line);
    std::string nodes;
    // The first line of the dump names the block and is skipped.
    size_t at = dump.find('\n') + 1;
    while (at < dump.size()) {
      size_t end = dump.find('\n', at);
      // Cuts the two-space indent and the line feed, then closes the node with "|". Line feeds
      // inside a text are dumped as escapes, so each dump line is exactly one node.
      nodes += dump.substr(at + 2, end - at - 2) + "|";
      at = end + 1;
    }
    EXPECT_EQ(nodes, c.nodes);
  }
}

// The reader already folds "\r\n", so this form is handed to the block directly.
TEST_F(TemplateParserTest, JoiningDropsABackslashPairBeforeCarriageReturnToo) {
  CTemplateBlock block;
  // The length of 5 counts the letter, two backslashes, the carriage return and the line feed.
  // With true as the last argument only the letter remains; with false all five bytes are kept.
  block.AddText("a\\\\\r\n", 5, true);
  block.AddText("b\\\\\r\n", 5, false);
  EXPECT_EQ(DumpBlock(block), "page\n  text \"a\"\n  text \"b\\\\\\\\\\r\\n\"\n");
}

// Each "elif" or "else" is nested as the else block of the branch before it, so one 'endif has to
// close the whole chain however deep it is.
TEST_F(TemplateParserTest, IfChainIsClosedByOneEndif) {
  EXPECT_EQ(Parse("'if $a\nA\n'ELIF $b\nB\n'else\nC\n'endif\nafter\n"),
            "page\n"
            "  block 4 if: \"if\" \"$a\"\n"
            "    condition one(\"$a\")\n"
            "    text \"A\\n\"\n"
            "    else block 4 if: \"ELIF\" \"$b\"\n"
            "      condition one(\"$b\")\n"
            "      text \"B\\n\"\n"
            "      else block 5 else: \"else\"\n"
            "        text \"C\\n\"\n"
            "  text \"after\\n\"\n");
  // After "else" no further branch may follow. The error names the line of the surplus branch, not
  // that of the "if".
  EXPECT_EQ(Parse("'if $a\n'else\n'elif $b\n'endif\n"), "301 line 3");
  EXPECT_EQ(Parse("'if $a\n'else\n'else\n'endif\n"), "301 line 3");
  EXPECT_EQ(Parse("'if $a\n'elif\n'endif\n"), "301 line 2");
}

// Text before the first "case" is kept in the select's own list, apart from the branches. Cases
// are held in file order and "default" takes the place of the else block. The 'endif inside a case
// closes only its own "if", so the case goes on until the next branch line.
TEST_F(TemplateParserTest, SelectBranches) {
  EXPECT_EQ(Parse("'select $kind\nnever run\n'case 1\none\n'case $two\n"
                  "'if $x\n'endif\n'default\nother\n'endselect\n"),
            "page\n"
            "  block 6 select: \"select\" \"$kind\"\n"
            "    condition one(\"$kind\")\n"
            "    text \"never run\\n\"\n"
            "    case block 7 case: \"case\" \"1\"\n"
            "      condition one(\"1\")\n"
            "      text \"one\\n\"\n"
            "    case block 7 case: \"case\" \"$two\"\n"
            "      condition one(\"$two\")\n"
            "      block 4 if: \"if\" \"$x\"\n"
            "        condition one(\"$x\")\n"
            "    else block 8 default: \"default\"\n"
            "      text \"other\\n\"\n");
  // A select without branches is valid, and the text after 'endselect belongs to the page again.
  EXPECT_EQ(Parse("'select $a\n'endselect\nx\n"),
            "page\n  block 6 select: \"select\" \"$a\"\n    condition one(\"$a\")\n"
            "  text \"x\\n\"\n");
  EXPECT_EQ(Parse("'select $a\n'default\nd\n'endselect\n"),
            "page\n  block 6 select: \"select\" \"$a\"\n    condition one(\"$a\")\n"
            "    else block 8 default: \"default\"\n      text \"d\\n\"\n");
  // "default" has to come last, and a "case" needs a value.
  EXPECT_EQ(Parse("'select $a\n'default\n'case 1\n'endselect\n"), "301 line 3");
  EXPECT_EQ(Parse("'select $a\n'case\n'endselect\n"), "301 line 2");
}

// Four blocks are open when the text ends, and none has an end line. The last line also lacks its
// line feed, so its text node is "in" without one.
TEST_F(TemplateParserTest, EndOfFileEndsEveryOpenBlock) {
  EXPECT_EQ(Parse("'for $i = 1 to 3\n'select $i\n'case 1\n'if $a\nin"),
            "page\n"
            "  block 2 for-to: \"for\" \"$i\" \"=\" \"1\" \"to\" \"3\"\n"
            "    block 6 select: \"select\" \"$i\"\n"
            "      condition one(\"$i\")\n"
            "      case block 7 case: \"case\" \"1\"\n"
            "        condition one(\"1\")\n"
            "        block 4 if: \"if\" \"$a\"\n"
            "          condition one(\"$a\")\n"
            "          text \"in\"\n");
}

// A sub is moved out of the block it is written in: the "if" around it ends up empty, so the sub
// is defined whatever the condition says. A later sub of the same name is added behind the first
// and does not replace it.
TEST_F(TemplateParserTest, SubsGoToTheRequestWideList) {
  EXPECT_EQ(Parse("'if $a\n'sub row $item\n<td>$item</td>\n'endsub\n'endif\n"),
            "page\n"
            "  block 4 if: \"if\" \"$a\"\n"
            "    condition one(\"$a\")\n"
            "subs\n"
            "  block 9 sub: \"sub\" \"row\" \"$item\"\n"
            "    text \"<td>\"\n"
            "    ref \"item\"\n"
            "    text \"</td>\\n\"\n");
  ASSERT_EQ(page.GetSubs().GetCount(), 1);
  EXPECT_EQ(page.GetSubs().GetHead()->GetName(), "row");

  // A second page of the request empties the root block but keeps the subs.
  EXPECT_EQ(Parse("'sub row\n'endsub\nsecond\n"),
            "page\n  text \"second\\n\"\n"
            "subs\n"
            "  block 9 sub: \"sub\" \"row\" \"$item\"\n    text \"<td>\"\n    ref \"item\"\n"
            "    text \"</td>\\n\"\n"
            "  block 9 sub: \"sub\" \"row\"\n");
}

TEST_F(TemplateParserTest, ErrorLineIsKeptForTheErrorPage) {
  EXPECT_EQ(page.GetErrorLine(), 0);
  EXPECT_EQ(Parse("ok\r\n''comment\r\n'for $i = 1 to 2\r\n'next\r\n'next\r\n"), "301 line 5");
  EXPECT_EQ(page.GetErrorLine(), 5);
  // A parse that succeeds leaves the last error line for the error page.
  EXPECT_NE(Parse("fine\n").rfind("301", 0), 0u);
  EXPECT_EQ(page.GetErrorLine(), 5);
}

// Covers what the reader must keep: a line longer than its chunk, a carriage return that is not
// followed by a line feed, and a last line without a line feed.
TEST_F(TemplateParserTest, ReaderKeepsLongLinesWholeAndFoldsCrLf) {
  // At 40000 characters the line runs over three of the reader's 16384-byte chunks.
  std::string long_text(40000, 'x');
  std::string file = "a\r\n" + long_text + "\r\n\rb\r\nlast";
  platform::MemoryStream stream(file);
  CTemplateReader reader(stream, page);
  std::vector<std::string> lines;
  while (reader.ReadLine()) lines.push_back(reader.GetLine());
  EXPECT_EQ(lines, (std::vector<std::string>{"a\n", long_text + "\n", "\rb\n", "last"}));

  // In a template, such a line stays one text node.
  std::string dump = Parse("<img src=\"data:image/png;base64," + long_text + "\">\n");
  EXPECT_EQ(dump, "page\n  text \"<img src=\\\"data:image/png;base64," + long_text +
                      "\\\">\\n\"\n");
}

// The include has to start in the first column. An include whose file name lacks its closing quote
// leaves no node, not even a text, while the "virtual" form is written to the page unchanged.
TEST_F(TemplateParserTest, IncludeLines) {
  EXPECT_EQ(Parse("<!--#include file=\"menu.html\" -->\n"
                  "<!--#include file=\"unclosed.html -->\n"
                  "<!--#include virtual=\"x.html\" -->\n"
                  " <!--#include file=\"indented.html\" -->\n"),
            "page\n"
            "  include \"menu.html\"\n"
            "  text \"<!--#include virtual=\\\"x.html\\\" -->\\n\"\n"
            "  text \" <!--#include file=\\\"indented.html\\\" -->\\n\"\n");
}

// Includes do not nest: an include line inside an included file is only text, though references
// there work as on a page.
TEST_F(TemplateParserTest, IncludedFilesKeepIncludeLinesAsText) {
  ScratchDir dir;
  ScratchDir::WriteAll(dir.Path("menu.html"),
                       "<nav>$user</nav>\n<!--#include file=\"other.html\" -->\n");
  CIncludeNode include("menu.html");
  EXPECT_EQ(include.GetPageName(), "menu");
  // The page name is the file name without its ".html"; a name without that ending has none.
  EXPECT_EQ(CIncludeNode("menu").GetPageName(), "");
  EXPECT_TRUE(include.LoadFile(dir.Path("menu.html"), page));
  EXPECT_EQ(include.IsLoaded(), 1);
  EXPECT_EQ(DumpBlock(include),
            "include \"menu.html\"\n"
            "  text \"<nav>\"\n"
            "  ref \"user\"\n"
            "  text \"</nav>\\n\"\n"
            "  text \"<!--#include file=\\\"other.html\\\" -->\\n\"\n");

  CIncludeNode missing("gone.html");
  EXPECT_FALSE(missing.LoadFile(dir.Path("gone.html"), page));
  // IsLoaded tells that loading was tried, not that it succeeded: a missing file counts as loaded
  // and has no nodes.
  EXPECT_EQ(missing.IsLoaded(), 1);
  EXPECT_TRUE(missing.GetNodes().IsEmpty());

  ScratchDir::WriteAll(dir.Path("bad.html"), "ok\n'if $a\n'next\n");
  CIncludeNode bad("bad.html");
  // Starts at 0, so the 3 below can only have been written by LoadFile.
  int32_t line = 0;
  EXPECT_THROW(bad.LoadFile(dir.Path("bad.html"), page, &line), int);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(page.GetErrorLine(), 0);  // only a page's own lines are recorded
}

// A file is listed when its name begins with the given prefix and ends in ".html". "cards.html"
// fails on the underscore and "card_notes.txt" on the ending.
TEST_F(TemplateParserTest, MultipleIncludeListsMatchingFilesByName) {
  ScratchDir dir;
  // The team card is created before the agenda card, yet the list below has them in name order.
  for (const char* name : {"card_team.html", "card_agenda.html", "card_notes.txt", "cards.html"}) {
    ScratchDir::WriteAll(dir.Path(name), "x\n");
  }
  // The folder's name matches in full, so only its being a directory keeps it out of the list.
  std::filesystem::create_directory(dir.Path("card_folder.html"));
  page.SetTemplateDirectory(dir.Path(""));
  // The second line lacks its closing quote and adds nothing; otherwise both cards would be listed
  // twice. A prefix without matches adds nothing either.
  const std::string lines =
      "<!--#include files=\"card_\" -->\n"
      "<!--#include files=\"card_\n"
      "<!--#include files=\"none_\" -->\n";
  EXPECT_EQ(Parse(lines),
            "page\n  include \"card_agenda.html\"\n  include \"card_team.html\"\n");
  // A directory that does not exist gives an empty list, not an error.
  page.SetTemplateDirectory(dir.Path("missing/"));
  EXPECT_EQ(Parse(lines), "page\n");
}

}  // namespace
