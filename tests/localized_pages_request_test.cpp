// The product's pages in the user's language, through qrv4.exe with the
// built catalogs: Japanese in UTF-8 and in Shift_JIS (header, <meta charset>
// and every byte of the page agree), and English as before without "lc".
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/text/text_encoding.h"
#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;
using cgitest::Contains;

bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The page's bytes read as CP932 and written as UTF-8; "" when a byte
// sequence is no CP932 character.
std::string FromCp932(const std::string& bytes) {
  const std::u16string text = platform::TextEncoding::Lookup("cp932")->Decode(bytes);
  if (text.find(u'\uFFFD') != std::u16string::npos) return "";
  return platform::TextEncoding::Lookup("UTF-8")->Encode(text);
}

class LocalizedPagesTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    instance_.InstallCatalogs();
    AddSignedInUser("mia", "Mia", "pw-mia", &mia_);
  }
  Response Get(const std::string& query, const std::string& cookies = "") {
    Request request;
    request.query = query;
    request.cookies = cookies;
    return instance_.Run(request);
  }

  std::string mia_;
};

TEST_F(LocalizedPagesTest, SignInPageInJapaneseUtf8) {
  const Response page = Get("page=Login&lc=ja_JP.UTF-8");
  ASSERT_EQ(page.status, 200) << page.raw;
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_EQ(page.Cookie("lc"), "ja_JP.UTF-8");
  EXPECT_TRUE(Contains(page.body, "<html lang=\"ja\">")) << page.body;
  EXPECT_TRUE(Contains(page.body, "<meta charset=\"UTF-8\">"));
  EXPECT_TRUE(Contains(page.body, "<h2>ログイン</h2>")) << page.body;
  EXPECT_TRUE(Contains(page.body, ">アカウント</label>"));
  EXPECT_TRUE(Contains(page.body, ">パスワード</label>"));
  EXPECT_TRUE(Contains(page.body, "<title>オフィスグループウェア: ログイン</title>"));
  EXPECT_FALSE(Contains(page.body, "Sign in"));
  EXPECT_FALSE(Contains(page.body, "$\""));
}

// "lc" is a parameter like any other: a whole name, its value decoded; a
// parameter whose name only ends in "lc" chooses nothing.
TEST_F(LocalizedPagesTest, OnlyTheWholeParameterNameChoosesTheLanguage) {
  struct Case {
    const char* query;
    bool japanese;
  } cases[] = {
      {"page=Login&calc=ja_JP.UTF-8", false},
      {"page=Login&xlc=ja_JP.UTF-8&stz=Asia/Tokyo", false},
      {"page=Login&lc=ja_JP%2EUTF-8", true},
      {"lc=ja_JP.UTF-8&page=Login", true},
  };
  for (const Case& c : cases) {
    const Response page = Get(c.query);
    ASSERT_EQ(page.status, 200) << c.query << page.raw;
    EXPECT_EQ(Contains(page.body, "<h2>ログイン</h2>"), c.japanese) << c.query;
    EXPECT_EQ(page.Cookie("lc") == "ja_JP.UTF-8", c.japanese) << c.query;
  }
}

TEST_F(LocalizedPagesTest, SignInPageInShiftJis) {
  // The cookie chooses the locale as well as the query does.
  const Response page = Get("page=Login", "lc=ja_JP.sjis");
  ASSERT_EQ(page.status, 200) << page.raw;
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=Shift_JIS");
  EXPECT_TRUE(Contains(page.body, "<meta charset=\"Shift_JIS\">"));
  // Not one UTF-8 byte sequence: the whole page reads as CP932.
  EXPECT_FALSE(Contains(page.body, "ログイン"));
  const std::string text = FromCp932(page.body);
  ASSERT_FALSE(text.empty()) << "the page holds bytes that are no CP932";
  EXPECT_TRUE(Contains(text, "<h2>ログイン</h2>")) << text;
  EXPECT_TRUE(Contains(text, "このコンピューターにアカウントを記憶する"));
  EXPECT_FALSE(Contains(text, "Sign in"));
}

TEST_F(LocalizedPagesTest, WithoutALocaleThePagesStayEnglish) {
  for (const char* query : {"page=Login", "page=Login&lc=xx_YY.nothing"}) {
    SCOPED_TRACE(query);
    const Response page = Get(query);
    ASSERT_EQ(page.status, 200) << page.raw;
    EXPECT_TRUE(IsAscii(page.body));
    EXPECT_TRUE(Contains(page.body, "<html lang=\"en\">"));
    EXPECT_TRUE(Contains(page.body, "<h2>Sign in</h2>"));
    EXPECT_TRUE(Contains(page.body, "<label for=\"account\">Account</label>"));
    EXPECT_TRUE(Contains(page.body, "<title>Office groupware: sign in</title>"));
  }
  const Response english = Get("page=Login");
  EXPECT_EQ(english.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_TRUE(Contains(english.body, "<meta charset=\"UTF-8\">"));
  // An unknown locale is the built-in one, whose charset the page names too.
  const Response unknown = Get("page=Login&lc=xx_YY.nothing");
  EXPECT_EQ(unknown.Header("Content-Type"), "text/html; charset=us-ascii");
  EXPECT_TRUE(Contains(unknown.body, "<meta charset=\"us-ascii\">"));
}

TEST_F(LocalizedPagesTest, IncludedTextsAndPageSectionsFollowTheLocale) {
  // The workflow's entry page: its own texts, the shared header's and the
  // head's, for a signed-in user in Shift_JIS.
  const std::string text = FromCp932(Get("page=WorkFlowIndex", mia_ + "; lc=ja_JP.sjis").body);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(Contains(text, "<h2>ワークフロー</h2>")) << text;
  EXPECT_TRUE(Contains(text, "ログイン中: <strong>Mia</strong>"));
  EXPECT_TRUE(Contains(text, ">処理待ちの申請</a>"));
  EXPECT_TRUE(Contains(text, "フォームはまだ定義されていません。"));
  EXPECT_TRUE(Contains(text, "aria-label=\"ワークフロー\""));

  // A refused request's page is in the user's language too.
  Request forged;
  forged.method = "POST";
  forged.query = "page=QVWorkFlowForms";
  forged.body = "Name=Forged&Do=FormAdd";
  forged.cookies = mia_ + "; lc=ja_JP.UTF-8";
  forged.environment = {{"HTTP_ORIGIN", "http://evil.example"}};
  const Response refused = instance_.Run(forged);
  EXPECT_TRUE(Contains(refused.body, "他のサイトから送られた要求のため、拒否しました。")) << refused.raw;
  EXPECT_TRUE(Contains(refused.body, "<dt>エラーコード</dt><dd>10106</dd>"));
}

}  // namespace

namespace {

// Texts the program itself writes and texts pages once left in English
// come out in Japanese too, each where a user meets it.
TEST_F(LocalizedPagesTest, FixedTextsOfThePagesAreJapanese) {
  const std::string ja = mia_ + "; lc=ja_JP.UTF-8";
  const struct {
    const char* query;
    const char* shown;
    const char* gone;
  } cases[] = {
      {"page=QVIndex", "<footer><small>オフィスグループウェア &copy; 2003-2026 作成者一同</small></footer>",
       "its authors"},
      {"page=QVIndex", "<h2>ようこそ Mia</h2>", "ようこそ、"},
      {"page=QVIndex", "やることリスト", ">ToDo<"},
      {"page=QVMailSettings", "0 バイト", "0byte"},
      {"page=QVSyncSettings", "<option value=\"-3\">役職</option>", "value=\"-3\">郵便番号"},
      {"page=QVMyFolder&FID=Trash", "<h2 id=\"folder-name\">ごみ箱</h2>", "folder-name\">フォルダ"},
      {"page=QVMyFolder&FID=Sent", "<h2 id=\"folder-name\">送信済み", "folder-name\">フォルダ"},
  };
  for (const auto& c : cases) {
    const Response page = Get(c.query, ja);
    EXPECT_TRUE(Contains(page.body, c.shown)) << c.query << ": " << c.shown << "\n" << page.body;
    EXPECT_FALSE(Contains(page.body, c.gone)) << c.query << ": " << c.gone;
  }
  // English keeps its words.
  EXPECT_TRUE(Contains(Get("page=QVMailSettings", mia_).body, "0 bytes"));
  EXPECT_TRUE(Contains(Get("page=QVIndex", mia_).body, "<h2>Welcome, Mia</h2>"));
}

}  // namespace
