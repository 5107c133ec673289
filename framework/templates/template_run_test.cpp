// Running templates: what the fixture pages under tests/templates/run
// cannot show from one request (a second page after the body began, the
// page object's body tag), calls that must not reach an object's Invoke,
// the browser-dependent view, and the small built-in helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/request_parameters.h"
#include "framework/formats/arg_list.h"
#include "framework/formats/text_lines.h"
#include "framework/templates/template.h"
#include "framework/templates/template_host.h"
#include "platform/files/memory_stream.h"
#include "platform/files/output_capture.h"
#include "store/base/error_of.h"
#include "store/objects/locale.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/values/value_list.h"

namespace {

class FakeProgram : public CTemplateProgram {
 public:
  std::string TemplateDir() override { return "page/"; }
  bool FindTemplateFile(const char*, std::string&) override { return false; }
  void WriteFooter() override { platform::StandardOutput().Write("[footer]"); }
  int32_t IsHtmlHeaderWritten() override { return html_header; }

  int32_t html_header = 1;
};

// A map index that records which of its calls reached Invoke.
class RecordingMap : public CScriptObject, public CMapIndex {
 public:
  void* GetInterface(int32_t kind) override {
    return kind == kInterfaceMapIndex ? static_cast<CMapIndex*>(this) : nullptr;
  }
  const CValue& Invoke(const char* name, CValueCollection* arguments) override {
    calls.push_back(std::string(name) + "/" + std::to_string(arguments->GetCount()));
    return CValue::Null;
  }
  int32_t RemoveKey(const CValue& key) override {
    calls.push_back(std::string("RemoveKey ") + key.AsText());
    return 1;
  }

  std::vector<std::string> calls;
};

// A collection of numbered members that counts how many it handed out, so a
// test sees that a loop which stops reads no member past the one it stops on.
class CountingList : public CScriptObject, public CObjectCollection, public CObjectEnumerator {
 public:
  class Member : public CScriptObject {
   public:
    const CValue& GetProperty(const char* name) override {
      if (!NameEquals(name, "n")) return CValue::Null;
      CValue::Result.SetInt(number);
      return CValue::Result;
    }
    int32_t number = 0;
  };

  explicit CountingList(int32_t count) : members(count) {
    for (int32_t i = 0; i < count; ++i) members[i].number = i + 1;
  }
  void* GetInterface(int32_t kind) override {
    return kind == kInterfaceObjectCollection ? static_cast<CObjectCollection*>(this) : nullptr;
  }
  CObjectEnumerator* GetEnumerator() override {
    position = 0;
    return this;
  }
  bool HasNext() override { return position < members.size(); }
  CScriptObject* Next() override {
    ++handed_out;
    return &members[position++];
  }

  std::vector<Member> members;
  size_t position = 0;
  int32_t handed_out = 0;
};

class Root : public CScriptObject, public CTemplateRoot {
 public:
  CScriptObject* GetSystemObject() override { return this; }
  int32_t CanAccess(CScriptObject*, const char*) override { return 1; }
  const CDateTime& GetRequestDateTime() override { return now; }
  const CCgiRequest& GetRequest() const override { return request; }
  CScriptObject* GetObject(const char* name) override {
    if (NameEquals(name, "List")) return &list;
    return NameEquals(name, "Map") ? &map : nullptr;
  }
  const CValue& GetProperty(const char* name) override {
    if (!NameEquals(name, "Shared")) return CValue::Null;
    CValue::Result.SetText("from the root");
    return CValue::Result;
  }

  CDateTime now;
  CCgiRequest request;
  RecordingMap map;
  CountingList list{50};
};

class TemplateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    GetRequestParameters().RemoveAll();
    page.SetPageName("page");
    page.SetRequestObjects(&program, &root);
  }
  void TearDown() override { GetRequestParameters().RemoveAll(); }

  std::string Render(const std::string& text) {
    platform::MemoryStream file(text);
    page.Load(file);
    page.Render();
    return output.Take();
  }

  platform::OutputCapture output{true};
  FakeProgram program;
  Root root;
  CTemplate page;
};

TEST_F(TemplateRunTest, SecondPageAfterTheBodyBeganSkipsItsHead) {
  EXPECT_EQ(Render("<html>\n<body>\npartial\n"), "<html>\n<body>\npartial\n[footer]");
  EXPECT_EQ(page.IsPageOutputBegun(), 1);
  // An error page of the same request: its head, up to and with its body
  // tag, is not written again, and the footer is not repeated.
  EXPECT_EQ(Render("<html><head>error head</head>\n<body class=\"error\">\nerror body\n</body>\n"),
            "error body\n</body>\n");
}

TEST_F(TemplateRunTest, NoBodyCheckCountsEveryNodeAsBody) {
  page.SetNoBodyCheck(1);
  program.html_header = 0;
  EXPECT_EQ(Render("head-like text\n"), "head-like text\n");
  EXPECT_EQ(page.IsPageOutputBegun(), 1);
  EXPECT_EQ(page.IsFooterWritten(), 0);  // no HTML header, no closing body tag
}

TEST_F(TemplateRunTest, FooterSuppressedByOtherCode) {
  page.SetFooterWritten(1);
  EXPECT_EQ(Render("<body>\nx\n</body>\n"), "<body>\nx\n</body>\n");
}

TEST_F(TemplateRunTest, SubCallsNestOnlyToABoundedDepth) {
  // Deep but finite recursion runs; a sub that never stops calling itself
  // fails the page with 301 instead of exhausting the stack.
  const std::string countdown =
      "'sub down $n\n'if $n > 0\n'$m = $n - 1\n'call down $m\n'endif\n'endsub\n";
  EXPECT_EQ(Render(countdown + "'call down 200\ndone\n"), "done\n[footer]");
  EXPECT_EQ(ErrorOf([&] { Render(countdown + "'call down 300\n"); }), kErrorTemplate);
  output.Take();
  EXPECT_EQ(ErrorOf([&] { Render("'sub again\n'$again\n'endsub\n'call again\n"); }), kErrorTemplate);
  output.Take();
  EXPECT_EQ(Render(countdown + "'call down 255\nagain\n"), "again\n");
}

TEST_F(TemplateRunTest, BreakEndsTheInnermostLoopAndReadsNoFurtherMember) {
  // A page that shows the first few of a long list stops reading it there.
  // (The footer follows the first page only: later pages of this test are
  // pages of the same request.)
  EXPECT_EQ(Render("'for each $m in $List\n'if $m.n > 3\n'break\n'endif\n[$m.n]\\\\\n'next\nafter\n"),
            "[1][2][3]after\n[footer]");
  EXPECT_EQ(root.list.handed_out, 4);
  // Inside an "if" of a nested loop it ends only the inner loop; "continue"
  // goes on with the next member; a counting loop stops the same way.
  EXPECT_EQ(Render("'for $i = 1 to 3\n'for $j = 1 to 9\n'if $j > $i\n'break\n'endif\n'if $j = 2\n"
                   "'continue\n'endif\n[$i$$j$]\\\\\n'next\n'next\nend\n"),
            "[11][21][31][33]end\n");
  // A sub's result is dropped, as for "exit": a "break" in a sub ends the
  // sub, not the caller's loop.
  EXPECT_EQ(Render("'sub stop\n'break\nnot shown\n'endsub\n'for $k = 1 to 3\n'call stop\n[$k]\\\\\n"
                   "'next\nend\n"),
            "[1][2][3]end\n");
  // Outside a loop it ends the page as "exit" does.
  EXPECT_EQ(Render("before\n'break\nnot shown\n"), "before\n");
}

TEST_F(TemplateRunTest, MapsTakeNoGenericTwoArgumentCall) {
  Render(
      "'$Map.Frobnicate a b\n"
      "'$Map.Frobnicate a\n"
      "'$Map.Frobnicate a b c\n"
      "'$Map.Remove k\n"
      "'$Map.Rehash\n");
  EXPECT_EQ(root.map.calls,
            (std::vector<std::string>{"Frobnicate/1", "Frobnicate/3", "RemoveKey k", "Rehash/0"}));
}

TEST_F(TemplateRunTest, ViewEnlargesTheFontForOneBrowserUnlessPlain) {
  GetRequestParameters().AddNamed("m")->value.SetText("a<b");
  root.request = CCgiRequest(std::vector<CCgiRequest::Variable>{
      {"HTTP_USER_AGENT", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"}});
  EXPECT_EQ(Render("'view $m\n'view $m 1\n"),
            "<tt><font size=+1>a&lt;b</font></tt><tt>a&lt;b</tt>[footer]");
  root.request =
      CCgiRequest(std::vector<CCgiRequest::Variable>{{"HTTP_USER_AGENT", "Mozilla/5.0 Gecko"}});
  EXPECT_EQ(Render("'view $m\n"), "<tt>a&lt;b</tt>");
}

TEST_F(TemplateRunTest, NameResolutionOrder) {
  CNameValueList& parameters = GetRequestParameters();
  parameters.AddNamed("shared")->value.SetText("from the request");
  parameters.AddNamed("a.b")->value.SetInt(5);
  EXPECT_STREQ(page.ResolveVariable("Shared").AsText(), "from the request");
  parameters.RemoveAll();
  EXPECT_STREQ(page.ResolveVariable("SHARED").AsText(), "from the root");
  EXPECT_EQ(page.ResolveVariable("_Shared").GetType(), CValue::kNull);
  EXPECT_EQ(page.ResolveObject("System.Map"), &root.map);
  EXPECT_EQ(page.ResolveObject("Map.Nothing"), nullptr);
  parameters.AddNamed("a.b")->value.SetInt(5);
  EXPECT_EQ(page.ResolveVariable("a.b").AsInt(), 5);
  EXPECT_EQ(page.EvaluateToken("12").GetType(), CValue::kInt);
  EXPECT_EQ(page.EvaluateToken("abc").GetType(), CValue::kUString);
}

TEST(NameValueCursorTest, FollowsRemovals) {
  CNameValueList list;
  for (const char* name : {"a", "b", "c", "d"}) list.AddNamed(name);
  CNameValueList::Cursor cursor(list, 2);  // on "c"
  list.RemoveAt(0);
  EXPECT_EQ(cursor.position, 1);
  EXPECT_FALSE(cursor.removed);
  list.RemoveAt(2);  // "d", after the cursor
  EXPECT_EQ(cursor.position, 1);
  list.RemoveAt(1);  // "c" itself
  EXPECT_TRUE(cursor.removed);
  EXPECT_EQ(cursor.position, 1);
  {
    CNameValueList::Cursor other(list, 0);
    list.RemoveAll();
    EXPECT_TRUE(other.removed);
    EXPECT_EQ(other.position, 0);
  }
  EXPECT_EQ(cursor.position, 0);
}

TEST(ArgListTest, FieldsAndNumbers) {
  CArgList row;
  for (const char16_t* text : {u"12a", u"", u"-5", u"0042"}) {
    row.Add(std::make_unique<CUString>(CUString::FromUTF16(text)));
  }
  row.Add(nullptr);
  int32_t position = 0;
  EXPECT_EQ(CArgList::NextIntArg(row, position, 9), 9);
  EXPECT_EQ(CArgList::NextIntArg(row, position, 9), 9);
  EXPECT_EQ(CArgList::NextIntArg(row, position, 9), 9);
  EXPECT_EQ(CArgList::NextIntArg(row, position, 9), 42);
  EXPECT_TRUE(CArgList::NextArg(row, position).IsEmpty());  // a field without text
  EXPECT_TRUE(CArgList::NextArg(row, position).IsEmpty());  // past the end
  EXPECT_EQ(position, 5);
}

TEST(TextLinesTest, LinesOfAText) {
  CValueList list;
  list.Add(CValue(1));
  AddTextLinesToList(&list, "a\r\n\nb\n\r\nc\r");
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_STREQ(list.GetAt(0).AsText(), "a");
  EXPECT_STREQ(list.GetAt(1).AsText(), "b");
  EXPECT_STREQ(list.GetAt(2).AsText(), "c\r");
  AddTextLinesToList(&list, "");
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
