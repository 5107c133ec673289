// The parts of the request run and of "System" that need no whole request:
// the maintenance window, the cookie scrambler, the program directory, the
// base URL, message pages and the request layer's functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/credentials/cookie_scrambler.h"
#include "framework/credentials/password_digest.h"
#include "framework/groupware/groupware_application.h"
#include "framework/office/application.h"
#include "framework/request/instance_settings.h"
#include "platform/files/output_capture.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/values/value_list.h"

namespace {

// Checks pieces of the request layer by direct calls. The first tests hand texts to the parsers of
// the maintenance window and the settings, to the cookie scrambler, the directory resolver and the
// password check, and compare what comes back. The later ones share a fixture that holds a program
// object: Give builds its request from CGI variables, and Call runs functions of its root object.
// Refusals take different forms, such as a false result, a list of problems, a null value or a
// thrown integer, and the tests fix which one each function uses.
TEST(MaintenanceWindowTest, WindowsAndTimesOfDay) {
  struct Case {
    const char* line;
    int hour;
    int minute;
    bool inside;
  };
  // Both ends count as inside, to the minute: 02:00 is in and 02:01 is out. A start later than the
  // end runs over midnight, so 22:00 to 02:00 holds 23:30 and 01:00. Equal start and end cover the
  // whole day, which is why 15:45 lies inside 09:00 to 09:00.
  const Case cases[] = {
      {"sh=22sm=00eh=02em=00", 23, 30, true},  {"sh=22sm=00eh=02em=00", 1, 0, true},
      {"sh=22sm=00eh=02em=00", 12, 0, false},  {"sh=22sm=00eh=02em=00", 2, 0, true},
      {"sh=22sm=00eh=02em=00", 2, 1, false},   {"sh=09sm=00eh=09em=00", 15, 45, true},
      {"sh=09sm=00eh=17em=30", 17, 30, true},  {"sh=09sm=00eh=17em=30", 8, 59, false},
  };
  for (const Case& c : cases) {
    CApplication::MaintenanceWindow window;
    // The window is read from the second line of the text, hence the filler line before it.
    ASSERT_TRUE(CApplication::ParseMaintenanceWindow(std::string("x\n") + c.line + "\n", window));
    // Times are compared as minutes since midnight: 23:30 is 1410, and the window from 22:00 to
    // 02:00 runs from 1320 to 120.
    EXPECT_EQ(CApplication::IsInsideWindow(window, c.hour * 60 + c.minute), c.inside)
        << c.line << " " << c.hour << ":" << c.minute;
  }
}

TEST(MaintenanceWindowTest, MalformedWindowsMeanNoMaintenance) {
  CApplication::MaintenanceWindow window;
  // An hour of 25, a minute of 60 or a letter among the digits refuses the whole window instead of
  // being clipped to the range.
  EXPECT_FALSE(CApplication::ParseMaintenanceWindow("x\nsh=25sm=00eh=02em=00\n", window));
  EXPECT_FALSE(CApplication::ParseMaintenanceWindow("x\nsh=22sm=60eh=02em=00\n", window));
  EXPECT_FALSE(CApplication::ParseMaintenanceWindow("x\nsh=2xsm=00eh=02em=00\n", window));
  // Missing keys read 0; CR LF lines and the message and zone lines are kept.
  ASSERT_TRUE(CApplication::ParseMaintenanceWindow("x\r\nsh=01\r\nBack soon\r\nJST-9\r\n", window));
  EXPECT_EQ(window.start_hour, 1);
  // The refused lines above carried eh=02 and used the same object, so the 0 also shows that
  // nothing of them is left in the result.
  EXPECT_EQ(window.end_hour, 0);
  EXPECT_EQ(window.text, "Back soon");
  EXPECT_EQ(window.zone, "JST-9");
}

TEST(CookieScramblerTest, RoundTripAndStart) {
  std::string scrambled;
  // The start is passed in and written back. Values from 24 on wrap around, so 30 becomes 6.
  int32_t start = 30;
  ASSERT_TRUE(ScrambleCookieValue(scrambled, "5:0cc175b9c0f1b6a831c399e269772661:", start));
  EXPECT_EQ(start, 6);
  // The text has 35 bytes: the id and its colon, 32 digest digits and a closing colon. Each byte
  // becomes two letters, and two more at the end hold the check and the start, 72 in all.
  EXPECT_EQ(scrambled.size(), 2 * 35 + 2u);
  std::string again;
  // The same text and start must give the same letters; the start is the only part that varies.
  int32_t same = 6;
  ScrambleCookieValue(again, "5:0cc175b9c0f1b6a831c399e269772661:", same);
  EXPECT_EQ(again, scrambled);

  std::string text;
  int32_t read_start = -1;
  ASSERT_TRUE(UnscrambleCookieValue(text, scrambled.c_str(), &read_start));
  EXPECT_EQ(text, "5:0cc175b9c0f1b6a831c399e269772661:");
  EXPECT_EQ(read_start, 6);

  // A negative start asks for a random one from 0 to 23. The letters can't be predicted then, so
  // the test checks the range and reads the text back.
  int32_t random = -1;
  ScrambleCookieValue(scrambled, "12:", random);
  EXPECT_GE(random, 0);
  EXPECT_LT(random, 24);
  ASSERT_TRUE(UnscrambleCookieValue(text, scrambled.c_str(), nullptr));
  EXPECT_EQ(text, "12:");
}

TEST(CookieScramblerTest, RefusesDamagedTexts) {
  std::string scrambled;
  int32_t start = 3;
  ScrambleCookieValue(scrambled, "7:", start);
  std::string text = "kept";
  // Three characters' worth of pairs would be even; dropping one letter leaves a length that can't
  // be split into pairs.
  EXPECT_FALSE(UnscrambleCookieValue(text, scrambled.substr(1).c_str(), nullptr));  // odd
  EXPECT_FALSE(UnscrambleCookieValue(text, "K", nullptr));
  // Only the check and the start are present, with no data between them. That counts as success
  // but leaves the caller's text as it was.
  EXPECT_TRUE(UnscrambleCookieValue(text, "KK", nullptr));
  EXPECT_EQ(text, "kept") << "two letters decode nothing";
  std::string bad_start = scrambled;
  // The last letter holds the start, which must be below 24 when read; only the scrambling side
  // wraps larger values.
  bad_start.back() = 'r';  // the letter of 30
  EXPECT_FALSE(UnscrambleCookieValue(text, bad_start.c_str(), nullptr));
  std::string bad_check = scrambled;
  // The letter before the last is the check. It is swapped for one that surely differs: K becomes
  // Q, and whatever else it was becomes K.
  bad_check[bad_check.size() - 2] = bad_check[bad_check.size() - 2] == 'K' ? 'Q' : 'K';
  EXPECT_FALSE(UnscrambleCookieValue(text, bad_check.c_str(), nullptr));
  // The text is filled before the check is compared, so a caller must go by the result and not by
  // the text.
  EXPECT_EQ(text, "7:") << "the data decodes although the check fails";
  std::string foreign = scrambled;
  // A character outside the alphabet of letters is refused.
  foreign[0] = '!';
  EXPECT_FALSE(UnscrambleCookieValue(text, foreign.c_str(), nullptr));
}

// The answer ends in a slash, so file names can be appended directly. An absolute path just loses
// the program's name; a relative one is put behind the current directory, with backslashes turned
// into slashes.
TEST(ProgramDirectoryTest, FromTheProgramsOwnPath) {
  EXPECT_EQ(CCgiApplication::ResolveProgramDirectory("/srv/office/qrv4.exe"), "/srv/office/");
  EXPECT_EQ(CCgiApplication::ResolveProgramDirectory("/qrv4.exe"), "/");
  const std::string here = platform::GetCurrentDirectory();
  EXPECT_EQ(CCgiApplication::ResolveProgramDirectory("bin\\qrv4.exe"), here + "/bin/");
  EXPECT_EQ(CCgiApplication::ResolveProgramDirectory("qrv4.exe"), here + "/");
}

TEST(InstanceSettingsTest, BodyCap) {
  // An empty text gives the default of 200 MB, 209715200 bytes.
  EXPECT_EQ(ParseInstanceSettings("").max_body_length, 200 * 1024 * 1024);
  // Section lines are passed over, key names ignore case, and blanks and the carriage return
  // around the value are dropped.
  EXPECT_EQ(ParseInstanceSettings("[Request]\n maxbodylength = 1024 \r\n").max_body_length, 1024);
  const CInstanceSettings settings =
      ParseInstanceSettings("# MaxBodyLength = 5\nErrorLogSize = 4096\nErrorLogFiles=1\n");
  // The line that begins with # is a comment, so its 5 is not read and the default stays.
  EXPECT_EQ(settings.max_body_length, 200 * 1024 * 1024);
  EXPECT_EQ(settings.error_log_size, 4096);
  EXPECT_EQ(settings.error_log_files, 1);
  EXPECT_TRUE(settings.problems.empty());
  EXPECT_TRUE(settings.unknown_keys.empty());
}

// A typed value is read whole or refused, by file, line, key and value.
TEST(InstanceSettingsTest, MistypedValuesAreRefusedByName) {
  struct Case {
    const char* line;
    const char* named;
  } cases[] = {
      {"MaxBodyLength = 2k", "qrv4.ini line 2: MaxBodyLength=2k is not a whole number (0 to "},
      {"MaxBodyLength=-5", "MaxBodyLength=-5 is not a whole number"},
      {"MaxBodyLength=1e3", "MaxBodyLength=1e3 is not a whole number"},
      {"MaxBodyLength=4294967296", "MaxBodyLength=4294967296 is above the most allowed"},
      {"ErrorLogSize = 10MB", "ErrorLogSize=10MB is not a whole number (4096 to "},
      {"ErrorLogSize=100", "ErrorLogSize=100 is below the least allowed, 4096"},
      {"ErrorLogFiles=0", "ErrorLogFiles=0 is below the least allowed, 1"},
      {"ErrorLogFiles=ten", "ErrorLogFiles=ten is not a whole number (1 to 1000)"},
      {"MaxBodyLength 1024", "qrv4.ini line 2: MaxBodyLength 1024 is no line of the form"},
  };
  for (const Case& c : cases) {
    const CInstanceSettings settings =
        ParseInstanceSettings(std::string("; limits\n") + c.line + "\n");
    // This has to be an ASSERT, since the next line reads the first problem.
    ASSERT_EQ(settings.problems.size(), 1u) << c.line;
    EXPECT_NE(settings.problems[0].find(c.named), std::string::npos) << settings.problems[0];
    // A refused value leaves the default in force, and so do the lines about other keys.
    EXPECT_EQ(settings.max_body_length, 200 * 1024 * 1024) << c.line;
  }
  // An unknown key is not a problem but goes to a list of its own, although its value would be
  // valid. The second argument is the name under which the file appears in the message.
  const CInstanceSettings misspelt =
      ParseInstanceSettings("MaxBodyLenght = 1024\n", "/srv/office/qrv4.ini");
  EXPECT_TRUE(misspelt.problems.empty());
  ASSERT_EQ(misspelt.unknown_keys.size(), 1u);
  EXPECT_EQ(misspelt.unknown_keys[0],
            "/srv/office/qrv4.ini line 1: MaxBodyLenght=1024 is no setting and is not read");
}

TEST(PasswordDigestTest, NewPasswords) {
  std::string digest = "old";
  // Asterisks in the first field and dashes in the second are the pair for an unchanged password:
  // the answer is 0 and the digest keeps its old value.
  EXPECT_EQ(CheckNewPassword(digest, "***************", "---------------"), 0);
  EXPECT_EQ(digest, "old");
  // With one dash fewer it is no longer that pair, and the two differing texts are refused by a
  // throw.
  EXPECT_THROW(CheckNewPassword(digest, "***************", "--------------"), int);
  // Length 64 is the last one accepted; 65 throws 10201.
  const std::string longest(64, 'p');
  EXPECT_EQ(CheckNewPassword(digest, longest.c_str(), longest.c_str()), 1);
  const std::string too_long(65, 'p');
  try {
    CheckNewPassword(digest, too_long.c_str(), too_long.c_str());
    // Reached only if the call above did not throw, so a silent acceptance fails the test.
    ADD_FAILURE();
  } catch (int code) {
    EXPECT_EQ(code, 10201);
  }
  EXPECT_EQ(CheckNewPassword(digest, "abc", "abc"), 1);
  // The digest is the MD5 of the password in lower-case hex, and the 1 says that it was replaced.
  EXPECT_EQ(digest, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(CheckNewPassword(digest, "", ""), 1);
  // An empty password gives an empty digest, not the MD5 of an empty text.
  EXPECT_EQ(digest, "");
}

// A record with texts and an id, standing in for stored users and files.
struct FakeRecord : CScriptObject {
  int32_t GetId() override { return id; }
  // The answer refers to the one member value, so the next call overwrites it; read a property
  // before asking for another. Names are matched with their case here.
  const CValue& GetProperty(const char* name) override {
    auto found = texts.find(name);
    if (found == texts.end()) return CValue::Null;
    value.SetText(found->second.c_str());
    return value;
  }
  void SetPropertyText(const char* name, const char* text) override { texts[name] = text; }

  int32_t id = 0;
  std::map<std::string, std::string> texts;
  CValue value;
};

// A program object and its root, with the request lists emptied around
// each test and the output captured.
class ProgramTest : public ::testing::Test {
 protected:
  // Variables inherited from the shell that runs the tests are removed, so a test that expects one
  // to be absent does not depend on where it runs.
  void SetUp() override {
    for (const char* name : kVariables) unsetenv(name);
    GetRequestParameters().RemoveAll();
    SetProgramObject(&program_);
  }
  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
    GetRequestParameters().RemoveAll();
  }

  // The list is a member so that the arguments outlive the call, as the answer is only a
  // reference. The next call empties the list; read the answer before that.
  const CValue& Call(const char* name, std::initializer_list<CValue> values) {
    arguments_.RemoveAll();
    for (const CValue& value : values) arguments_.Add(value);
    return program_.GetOffice().Invoke(name, &arguments_);
  }

  static CValue Text(const char* text) {
    CValue value;
    value.SetText(text);
    return value;
  }

  // The request gets the variable (replacing one of the name), as a web
  // server would have set it.
  void Give(const char* name, const char* value) {
    variables_[name] = value;
    // The request is rebuilt from all variables given so far, so the steps of a test add up.
    program_.SetRequest(CCgiRequest({variables_.begin(), variables_.end()}));
  }

  static constexpr const char* kVariables[] = {"HTTP_REFERER", "SCRIPT_NAME", "SERVER_NAME",
                                               "SERVER_PORT", "HTTP_USER_AGENT"};
  std::map<std::string, std::string> variables_;
  CGroupwareApplication program_;
  CValueList arguments_;
};

TEST_F(ProgramTest, BaseUrl) {
  std::string url;
  // The script's path is the one part that can't be missing. Each step below adds a variable and
  // gets a fuller address: first the directory alone, then the scheme and the server.
  EXPECT_FALSE(program_.GetBaseUrl(url)) << "no SCRIPT_NAME";
  Give("SCRIPT_NAME", "/cgi/qrv4.exe");
  EXPECT_TRUE(program_.GetBaseUrl(url));
  EXPECT_EQ(url, "/cgi/") << "no SERVER_NAME";
  Give("SERVER_NAME", "srv");
  EXPECT_TRUE(program_.GetBaseUrl(url));
  EXPECT_EQ(url, "http://srv/cgi/") << "no SERVER_PORT";
  Give("SERVER_PORT", "443");
  // The referer's host equals the server's name, so its scheme and directory are used: /x/
  // replaces the script's /cgi/.
  Give("HTTP_REFERER", "https://srv/x/qrv4.exe?page=A");
  EXPECT_TRUE(program_.GetBaseUrl(url));
  EXPECT_EQ(url, "https://srv/x/");
  // This host merely begins with the server's name. It must not match, so the directory comes from
  // the script again, and https now follows from port 443.
  Give("HTTP_REFERER", "https://srv.evil/x/qrv4.exe");
  EXPECT_TRUE(program_.GetBaseUrl(url));
  EXPECT_EQ(url, "https://srv/cgi/");
  EXPECT_EQ(std::string(program_.GetOffice().GetProperty("LocationPath").AsText()),
            "https://srv/cgi/");
}

TEST_F(ProgramTest, ThrownTextWithoutTemplateIsShownEscaped) {
  platform::OutputCapture output(true);
  program_.ShowMessagePage("<script>alert(1)</script>");
  const std::string page = output.Take();
  EXPECT_NE(page.find("<html><body>\n&lt;script&gt;alert(1)&lt;/script&gt;</body></html>\n"),
            std::string::npos)
      << page;
  // The check above finds an escaped copy; this one makes sure that no raw copy stands anywhere
  // else on the page.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
}

TEST_F(ProgramTest, DisplayHelpers) {
  // The hours sit on both sides of each border: 6 to 11 has one colour, 12 to 17 another, and the
  // remaining hours share the third.
  const struct {
    int hour;
    const char* color;
  } colors[] = {{5, "#BBBBBB"},  {6, "#E0E0E0"},  {11, "#E0E0E0"},
                {12, "#D2D2D2"}, {17, "#D2D2D2"}, {18, "#BBBBBB"}};
  for (const auto& c : colors) {
    EXPECT_STREQ(Call("TimeColor", {CValue(c.hour)}).AsText(), c.color) << c.hour;
  }
  // The span is how many whole steps fit into an hour: 60/15 is 4, 60/7 is cut to 8 and 60/61 to
  // 0. Zero, a negative number or no argument gives 2, which also avoids a division by zero.
  const struct {
    int minutes;
    int span;
  } spans[] = {{15, 4}, {7, 8}, {0, 2}, {61, 0}, {-5, 2}};
  for (const auto& s : spans) EXPECT_EQ(Call("TimeSpan", {CValue(s.minutes)}).AsInt(), s.span);
  EXPECT_EQ(Call("TimeSpan", {}).AsInt(), 2);
}

TEST_F(ProgramTest, PropertiesOfTheRequest) {
  CGroupwareOffice& root = program_.GetOffice();
  EXPECT_STREQ(root.GetProperty("ErrorLine").AsText(),
               "[not available. error might occur in included file]");
  root.SetProperty("Error", CValue(10101));
  // Set as "Error" and read as "error": property names of the root ignore case.
  EXPECT_EQ(root.GetProperty("error").AsInt(), 10101);
  EXPECT_STREQ(root.GetProperty("Version").AsText(), "2.2");
  EXPECT_STREQ(root.GetProperty("Build").AsText(), "0.1 20031107201638");
  EXPECT_STREQ(root.GetProperty("Server").AsText(), "qrv4.exe");
  EXPECT_EQ(root.GetProperty("IsPost").GetType(), CValue::False.GetType());
  EXPECT_EQ(root.GetProperty("Unknown").GetType(), CValue::kNull);

  Give("HTTP_USER_AGENT", "Mozilla/5.0 (Macintosh) Netscape/8.0");
  CScriptObject* env = root.GetObject("Env");
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->GetProperty("IsNS8").GetType(), CValue::kNull);
  EXPECT_EQ(env->GetProperty("IsMac").GetType(), CValue::True.GetType());
  // The object was fetched before this variable was given, so it reads the current request and not
  // a copy. Values come back escaped for HTML, quotes included.
  Give("HTTP_REFERER", "http://a/?q=\"<x>\"");
  EXPECT_STREQ(env->GetProperty("HTTP_REFERER").AsText(), "http://a/?q=&quot;&lt;x&gt;&quot;");
  // A variable that is not set reads as an empty text.
  EXPECT_STREQ(env->GetProperty("NOT_SET_ANYWHERE").AsText(), "");

  CScriptObject* mime = root.GetObject("MIME");
  ASSERT_NE(mime, nullptr);
  // Without a file name there is no type. Once it is set, the type follows from the extension,
  // whose case does not matter.
  EXPECT_EQ(mime->GetProperty("Type").GetType(), CValue::kNull);
  mime->SetProperty("FileName", Text("photo.JPG"));
  EXPECT_STREQ(mime->GetProperty("Type").AsText(), "image/jpeg");
}

TEST_F(ProgramTest, SetParameterReplacesAndSetPasswordWantsTexts) {
  Call("SetParameter", {Text("Name"), CValue(1)});
  Call("SetParameter", {Text("name"), CValue(2)});
  // The names differ only in case, so the second call replaces the first value instead of adding
  // an entry.
  ASSERT_EQ(GetRequestParameters().GetCount(), 1);
  EXPECT_EQ(GetRequestParameters().GetValue("Name").AsInt(), 2);

  FakeRecord user;
  CValue object;
  object.SetObjectRef(&user);
  try {
    // The two integers are equal, so it is their kind that is refused, with the same code as a
    // password that is too long.
    Call("SetPassword", {object, CValue(1234), CValue(1234)});
    ADD_FAILURE() << "an integer password is refused";
  } catch (int code) {
    EXPECT_EQ(code, 10201);
  }
  CValue password;
  // A string object is accepted like a plain text, and its digest is stored in the record under
  // "_md5".
  password.SetUString(CUString::FromLocal("abc"));
  Call("SetPassword", {object, password, password});
  EXPECT_EQ(user.texts["_md5"], "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(ProgramTest, FileLinks) {
  FakeRecord file;
  file.id = 42;
  file.texts = {{"FileName", "pic.gif"}, {"Type", "image"}, {"SubType", "gif"}};
  CValue object;
  object.SetObjectRef(&file);
  platform::OutputCapture output(true);

  // The 1 asks for an inline picture: the image tag is written and the answer is null. The page
  // name is the second argument with "Download" added.
  EXPECT_EQ(Call("FileLink", {object, Text("Cabinet"), CValue(1)}).GetType(), CValue::kNull);
  EXPECT_EQ(output.Take(),
            "<img src=\"qrv4.exe?page=CabinetDownload&amp;type=image&amp;subtype=gif&amp;id=42"
            "&amp;aid=&amp;ct=1\">");

  // With 0 the same file becomes a link, and the answer is its type as text. Each Take empties the
  // capture, so the next one holds only the newest call's output.
  EXPECT_STREQ(Call("FileLink", {object, Text("Cabinet"), CValue(0)}).AsText(), "image/gif");
  EXPECT_EQ(output.Take(),
            "<a href=\"qrv4.exe/pic.gif?page=CabinetDownload&amp;type=image&amp;subtype=gif&amp;"
            "id=42&amp;aid=&amp;ct=1&amp;filename=pic.gif\" target=\"_top\"><bdi>pic.gif</bdi></a> (image/gif)");

  // The type of an octet stream comes from the name; a hostile name stays text.
  file.texts = {{"FileName", "a\"><b>&.pdf"}, {"Type", "application"}, {"SubType", "octet-stream"}};
  EXPECT_STREQ(Call("FileLink", {object, Text("File"), CValue(0), CValue(1)}).AsText(),
               "application/pdf");
  // Kept in a variable because the address in it is checked again after the next file.
  const std::string link = output.Take();
  EXPECT_EQ(link.find("<b>"), std::string::npos) << link;
  EXPECT_NE(link.find("><bdi>a&quot;&gt;&lt;b&gt;&amp;.pdf</bdi></a>"), std::string::npos) << link;

  // A name that turns itself around shows its control by name, in the link
  // as in every list; the address keeps every byte.
  InitLocaleList(nullptr);
  // A UTF-8 locale, so that the bytes of the control character are read as one character and can
  // be shown by name.
  SetDefaultLocale("en_US.UTF-8");
  SetCurrentLocaleObject(nullptr);
  file.texts = {{"FileName", "invoice\u202Efdp.exe"}, {"Type", "application"}, {"SubType", "x-msdownload"}};
  Call("FileLink", {object, Text("File"), CValue(0), CValue(1)});
  const std::string turned = output.Take();
  EXPECT_NE(turned.find("><bdi>invoice<span class=\"bidi-mark\" title=\"U+202E\">RLO</span>fdp.exe</bdi></a>"),
            std::string::npos)
      << turned;
  EXPECT_NE(turned.find("qrv4.exe/invoice\u202Efdp.exe?"), std::string::npos) << turned;
  // In the address, the quote, the angle brackets and the ampersand are percent-encoded, while the
  // visible name uses HTML entities.
  EXPECT_NE(link.find("qrv4.exe/a%22%3E%3Cb%3E%26.pdf?"), std::string::npos) << link;

  // A first argument that is no object answers null and writes nothing, rather than a link without
  // a target.
  EXPECT_EQ(Call("FileLink", {Text("not an object"), Text("File")}).GetType(), CValue::kNull);
  EXPECT_EQ(output.Take(), "");
}

}  // namespace
