/*
 * Tests who may administer an office and how that is remembered. The admin file holds the
 * password's MD5 digest on its first line and the grants on the lines below; tests write it
 * directly and start a new request when it changes after use. A login sends a "QVAdmin" cookie,
 * which is caught from the output and handed back through HTTP_COOKIE to a later request. Other
 * tests cover saving the file, the key file made for the cookies, the module switches and the
 * cookie scrambler.
 */
#include "framework/office/admin_access.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/credentials/cookie_scrambler.h"
#include "framework/credentials/cookie_token.h"
#include "framework/groupware/office_test_support.h"
#include "framework/module_api/module_switches.h"
#include "framework/office/instance_setup.h"
#include "platform/files/file_system.h"
#include "store/base/md5_hex.h"
#include "store/values/value_collection.h"

namespace {

// Gives the password in the form in which the admin file stores it.
std::string Md5(const std::string& text) {
  std::string hex;
  GetMD5Hex(hex, text.data(), static_cast<int32_t>(text.size()));
  return hex;
}

// The value of the first Set-Cookie of that name in the output; "-" when
// there is none.
std::string SetCookie(const std::string& output, const std::string& name) {
  // The "=" belongs to the key, so a cookie whose name merely begins with this one is not found.
  const std::string key = "Set-Cookie: " + name + "=";
  const size_t at = output.find(key);
  if (at == std::string::npos) return "-";
  const size_t start = at + key.size();
  // The value ends at a semicolon or at the end of the line. If neither follows, the count is
  // still larger than what is left, and substr takes the rest.
  return output.substr(start, output.find_first_of(";\r\n", start) - start);
}

class AdminAccessTest : public OfficeTest {
 protected:
  std::string AdminFile(const std::string& instance = "") {
    // An empty name means the instance the fixture made.
    return (instance.empty() ? instance_ : instance) + "/qrv4v2/data/admin";
  }
  void WriteAdminFile(const std::string& contents) {
    ScratchDir::WriteAll(AdminFile(), contents);
  }
  // Fetched through root_ at each call, so it belongs to the request that is current then.
  CAdminAccess& Admin() { return root_->GetAdminAccess(); }
  bool Denied() { return Admin().GetProperty("Deny").AsInt() == 1; }
  // Logs in as administrator with the password, signed in as carol; the
  // "QVAdmin" cookie set.
  std::string AdminCookie(const char* password) {
    // The capture has to start before the login, because the cookie header is written to the
    // output while AdminLogin runs.
    platform::OutputCapture output(true);
    LogInAs(carol_);
    Param("Password", password);
    EXPECT_EQ(ErrorOf([&] { root_->AdminLogin(); }), 0);
    return SetCookie(output.Take(), "QVAdmin");
  }
};

TEST_F(AdminAccessTest, WhoIsDenied) {
  const std::string digest = Md5("admin-pw") + "\r\n";
  // The values are indexes into ids in the loop below, so both must keep the same order.
  enum Who { kVisitor, kAlice, kBob, kCarol };
  const struct {
    const char* what;
    std::string file;
    Who who;
    // A list that grants nobody, such as a digest alone or a group without members, is not valid
    // and denies nobody. Each row that is denied therefore has a valid list.
    bool valid, denied;
  } cases[] = {
      {"digest only: password alone", digest, kVisitor, false, false},
      {"digest only, user", digest, kCarol, false, false},
      {"All", digest + "All\r\n", kVisitor, true, false},
      {"Guest lets a visitor in", digest + "Guest\r\n", kVisitor, true, false},
      {"Guest, unlisted user", digest + "guest\r\n", kCarol, true, true},
      {"User", digest + "User\r\n", kCarol, true, false},
      {"User, visitor", digest + "User\r\n", kVisitor, true, true},
      {"listed user", digest + std::to_string(carol_) + "\r\n", kCarol, true, false},
      {"listed group, member", digest + std::to_string(board_) + "\r\n", kBob, true, false},
      {"listed group, not a member", digest + std::to_string(board_) + "\r\n", kAlice, true, true},
      {"only a group without members", digest + std::to_string(empty_) + "\r\n", kAlice, false,
       false},
      {"LF lines, junk and zero", digest + "junk\n0\n" + std::to_string(carol_) + "\n", kCarol,
       true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewRequest();
    // Written before the first use of Admin() in this request, so that the list is read from this
    // file.
    WriteAdminFile(c.file);
    const int32_t ids[] = {0, alice_, bob_, carol_};
    LogInAs(ids[c.who]);
    EXPECT_EQ(Admin().GetProperty("IsValid").AsInt(), c.valid ? 1 : 0);
    EXPECT_EQ(Denied(), c.denied);
  }
}

TEST_F(AdminAccessTest, NoUsersShutsNobodyOut) {
  const std::string bare = scratch_.Path("bare");
  std::string error;
  ASSERT_TRUE(InitInstance(bare, &error)) << error;
  // The empty first line means no password. The id listed is a user of the fixture's instance,
  // while the new one has no users, so the list grants nobody.
  ScratchDir::WriteAll(AdminFile(bare), "\r\n" + std::to_string(carol_) + "\r\n");
  NewRequest(bare);
  EXPECT_FALSE(Denied());
}

TEST_F(AdminAccessTest, PropertiesAndIds) {
  WriteAdminFile(Md5("x") + "\r\nUser\r\n" + std::to_string(carol_) + "\r\n" +
                 std::to_string(sales_) + "\r\n");
  // A grant in the file is only a name or an id without a level, and it reads as 100.
  EXPECT_EQ(Admin().GetProperty("User").AsInt(), 100);
  // A grant that is not in the file reads as null, and so does the id of an unlisted user below.
  EXPECT_EQ(Admin().GetProperty("All").GetType(), CValue::kNull);
  EXPECT_EQ(Admin().GetProperty(std::to_string(carol_).c_str()).AsInt(), 100);
  EXPECT_EQ(Admin().GetProperty(std::to_string(bob_).c_str()).GetType(), CValue::kNull);
  EXPECT_EQ(Admin().GetProperty("Digest").GetType(), CValue::kNull) << "never shown";
  auto* ids = static_cast<CValueCollection*>(
      Admin().GetObject("IDs")->GetInterface(kInterfaceValueCollection));
  ASSERT_NE(ids, nullptr);
  std::vector<int32_t> seen;
  for (CValueEnumerator* walk = ids->GetEnumerator(); walk->HasNext();) {
    seen.push_back(walk->Next().AsInt());
  }
  // "User" is a grant by name and does not appear among the ids.
  EXPECT_EQ(seen, (std::vector<int32_t>{carol_, sales_}));
}

TEST_F(AdminAccessTest, SaveAfterResetKeepsThePasswordAndIsPrivate) {
  WriteAdminFile(Md5("admin-pw") + "\r\nUser\r\n" + std::to_string(carol_) + "\r\n");
  // Reset before anything was read still keeps the stored password.
  Admin().Reset();
  Admin().SetAll(true);
  Admin().Save();
  // The reset dropped both "User" and carol's id, so only the digest and the new grant are
  // written.
  EXPECT_EQ(ScratchDir::ReadAll(AdminFile()), Md5("admin-pw") + "\r\nAll\r\n");
  struct stat status{};
  ASSERT_EQ(stat(AdminFile().c_str(), &status), 0);
  // The mask leaves the permission bits; 0600 lets only the file's owner read and write it.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Nothing is left beside it.
  int entries = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(instance_ + "/qrv4v2/data")) {
    // A match at position 0 means the name begins with "admin", so a leftover file with something
    // added to that name would be counted too. The comparison adds 0 or 1.
    entries += entry.path().filename().string().rfind("admin", 0) == 0;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(AdminAccessTest, SaveThatCannotReplaceTheFileFailsAndLeavesNothingBehind) {
  // A directory in the file's place: the new file is written but cannot be
  // renamed over it.
  std::filesystem::create_directories(AdminFile() + "/in-the-way");
  Admin().SetAll(true);
  // Save reports the failure by throwing, so a caller that needs to go on has to catch the code.
  EXPECT_EQ(ErrorOf([&] { Admin().Save(); }), 3);
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(instance_ + "/qrv4v2/data")) {
    entries += entry.path().filename().string().rfind("admin", 0) == 0;
  }
  // The one entry counted is the directory itself.
  EXPECT_EQ(entries, 1) << "no temporary file left";
}

TEST_F(AdminAccessTest, PasswordChangeKeptOrRefusedLeavesTheDigest) {
  WriteAdminFile(Md5("admin-pw") + "\r\n");
  // The two strings differ, yet this pair is not refused as a mismatch: it means that the password
  // is kept, and the 0 says that nothing was changed.
  EXPECT_EQ(Admin().SetPassword("***************", "---------------"), 0);
  EXPECT_EQ(Admin().GetDigest(), Md5("admin-pw"));
  EXPECT_EQ(ErrorOf([&] { Admin().SetPassword("new", "other"); }), 10203);
  // Both strings are the same, so it is the length of 65 that is refused and not a difference
  // between them.
  EXPECT_EQ(ErrorOf([&] { Admin().SetPassword(std::string(65, 'p').c_str(),
                                              std::string(65, 'p').c_str()); }),
            10201);
  EXPECT_EQ(Admin().GetDigest(), Md5("admin-pw"));
  platform::OutputCapture output(true);
  EXPECT_EQ(Admin().SetPassword("new-pw", "new-pw"), 1);
  // Changing the password sends a new cookie at once, and CheckCookie accepts the administrator
  // within the same request.
  EXPECT_NE(SetCookie(output.Take(), "QVAdmin"), "-");
  EXPECT_EQ(Admin().CheckCookie(), 1);
  Admin().Save();
  // The new digest is looked for in the file only after Save has written it.
  EXPECT_EQ(ScratchDir::ReadAll(AdminFile()), Md5("new-pw") + "\r\n");
}

TEST_F(AdminAccessTest, LoginErrors) {
  WriteAdminFile(Md5("admin-pw") + "\r\n" + std::to_string(carol_) + "\r\n");
  LogInAs(alice_);
  Param("Password", "admin-pw");
  // The password is right, so the error comes from the list alone.
  EXPECT_EQ(ErrorOf([&] { root_->AdminLogin(); }), 10104) << "alice is not listed";
  EXPECT_EQ(ErrorOf([&] { root_->CheckAdmin(); }), 10104);

  // A new request is needed to drop the password given above; the next login has to find none.
  NewRequest();
  LogInAs(carol_);
  EXPECT_EQ(ErrorOf([&] { root_->AdminLogin(); }), 10202) << "no password";
  Param("Password", "wrong");
  // A wrong password and a missing one give the same code.
  EXPECT_EQ(ErrorOf([&] { root_->AdminLogin(); }), 10202);
}

TEST_F(AdminAccessTest, CookieMatchesOnlyTheInstanceAndThePassword) {
  WriteAdminFile(Md5("admin-pw") + "\r\n");
  const std::string cookie = AdminCookie("admin-pw");
  ASSERT_NE(cookie, "-");
  EXPECT_EQ(Admin().CheckCookie(), 1);
  std::string text;
  // The cookie is only scrambled and can be turned back into text without a key, so the digest
  // must not be in it.
  ASSERT_TRUE(UnscrambleCookieValue(text, cookie.c_str(), nullptr));
  EXPECT_EQ(text.find(Md5("admin-pw")), std::string::npos) << "the digest never leaves";

  // A later request with the cookie.
  const auto state_with = [&](const std::string& value, const std::string& instance = "") {
    // The cookie has to be in the environment before NewRequest, which stands for the request that
    // brings it.
    setenv("HTTP_COOKIE", ("QVAdmin=" + value).c_str(), 1);
    NewRequest(instance);
    LogInAs(carol_);
    return root_->GetAdminAccess().CheckCookie();
  };
  EXPECT_EQ(state_with(cookie), 1);
  EXPECT_EQ(root_->CheckAdmin(), 1);

  std::string edited = cookie;
  // The fourth character becomes "K", or "Q" if it was "K" already, so the value differs whatever
  // the cookie was.
  edited[3] = edited[3] == 'K' ? 'Q' : 'K';
  EXPECT_EQ(state_with(edited), 0) << "edited";
  EXPECT_EQ(PageThrownBy([&] { root_->CheckAdmin(); }), "LoginAdmin");

  const std::string other = MakeInstance("other");
  // The digest is the same in both instances, so the refusal cannot come from a different
  // password.
  ScratchDir::WriteAll(AdminFile(other), Md5("admin-pw") + "\r\n");
  EXPECT_EQ(state_with(cookie, other), 0) << "another instance, same password";

  int32_t start = 0;
  std::string no_colon, empty_digest;
  // Both values are scrambled correctly, so they fail on what the text holds: one has no colon and
  // the other has nothing after it.
  ScrambleCookieValue(no_colon, "123", start);
  ScrambleCookieValue(empty_digest, "123:", start);
  EXPECT_EQ(state_with(no_colon), 0);
  EXPECT_EQ(state_with(empty_digest), 0);

  // A new password invalidates the cookie.
  ScratchDir::WriteAll(AdminFile(), Md5("changed") + "\r\n");
  EXPECT_EQ(state_with(cookie), 0);
  // No password: administration is open.
  ScratchDir::WriteAll(AdminFile(), "\r\n");
  // The 2 tells an office without a password from the 1 of a matching cookie.
  EXPECT_EQ(state_with(""), 2);
  EXPECT_EQ(root_->CheckAdmin(), 2);
}

TEST_F(AdminAccessTest, NobodySignedInIsAskedForAUserFirst) {
  // Whatever the list grants a visitor, the password given by nobody in an
  // office with users is not looked at and leaves no cookie.
  for (const std::string& grants : {std::string(), std::string("Guest\r\n"),
                                    std::string("All\r\n")}) {
    SCOPED_TRACE(grants);
    WriteAdminFile(Md5("admin-pw") + "\r\n" + grants);
    NewRequest();
    platform::OutputCapture output(true);
    Param("Password", "admin-pw");
    EXPECT_EQ(Admin().GetProperty("NeedsUser").AsInt(), 1);
    // The password is right, but nobody is signed in, so the login page is thrown instead of an
    // error code.
    EXPECT_EQ(PageThrownBy([&] { root_->AdminLogin(); }), "LoginAdmin");
    EXPECT_EQ(PageThrownBy([&] { root_->CheckAdmin(); }), "LoginAdmin");
    EXPECT_EQ(SetCookie(output.Take(), "QVAdmin"), "-");
    NewRequest();
    LogInAs(carol_);
    // With a user signed in the need is gone, whatever the grants are.
    EXPECT_EQ(Admin().GetProperty("NeedsUser").AsInt(), 0);
  }
  // A cookie given to nobody before, when it opened administration beside
  // no login at all, is worth nothing now.
  WriteAdminFile(Md5("admin-pw") + "\r\n");
  NewRequest();
  std::string token, old;
  // The token is signed with the instance's own paths and the current digest, so it does not fail
  // for a wrong password or a foreign instance.
  ASSERT_TRUE(MakeSignedToken(root_->GetFilePaths(), "QVAdmin\n" + Md5("admin-pw") + "\n0\n0",
                              &token));
  int32_t start = 3;
  // The cookie text is four parts joined by colons, with the token second and a zero in each of
  // the last two.
  ASSERT_TRUE(ScrambleCookieValue(old, ("7:" + token + ":0:0").c_str(), start));
  setenv("HTTP_COOKIE", ("QVAdmin=" + old).c_str(), 1);
  NewRequest();
  EXPECT_EQ(Admin().CheckCookie(), 0);
  EXPECT_EQ(PageThrownBy([&] { root_->CheckAdmin(); }), "LoginAdmin");

  // An office without users (new, or all its users deleted) has nobody to
  // sign in: there the password alone opens administration, for nobody,
  // until the office has a user; the older cookie opens nothing there either.
  const std::string bare = scratch_.Path("bare");
  std::string error;
  ASSERT_TRUE(InitInstance(bare, &error)) << error;
  ScratchDir::WriteAll(AdminFile(bare), Md5("admin-pw") + "\r\n");
  NewRequest(bare);
  // The older cookie is still in the environment here and is tried against the office without
  // users.
  EXPECT_EQ(root_->GetAdminAccess().CheckCookie(), 0);
  // Taken away so that the login below starts with no cookie at all.
  unsetenv("HTTP_COOKIE");
  NewRequest(bare);
  std::string cookie;
  {
    // The capture lives in a block of its own, so it is over before the next request starts.
    platform::OutputCapture output(true);
    Param("Password", "admin-pw");
    // Nobody is signed in here either, but an office without users has no one to ask for.
    EXPECT_EQ(Admin().GetProperty("NeedsUser").AsInt(), 0);
    ASSERT_EQ(ErrorOf([&] { root_->AdminLogin(); }), 0);
    cookie = SetCookie(output.Take(), "QVAdmin");
  }
  setenv("HTTP_COOKIE", ("QVAdmin=" + cookie).c_str(), 1);
  NewRequest(bare);
  EXPECT_EQ(root_->CheckAdmin(), 1);
  int32_t first = 0;
  // The request is let go before AddUser changes the same instance from outside it.
  root_.reset();
  ASSERT_TRUE(AddUser(bare, {"dave", "Dave", "dave-pw"}, &first, &error)) << error;
  NewRequest(bare);
  // The cookie in the environment is the one accepted a moment ago; the office now has a user, so
  // it no longer opens administration.
  EXPECT_EQ(PageThrownBy([&] { root_->CheckAdmin(); }), "LoginAdmin");
  NewRequest(bare);
  LogInAs(first);
  EXPECT_EQ(Admin().CheckCookie(), 0) << "nor beside the new user";
}

TEST_F(AdminAccessTest, CookieKeyIsMadeOnceAndPrivate) {
  WriteAdminFile(Md5("admin-pw") + "\r\n");
  const std::string key = instance_ + "/qrv4v2/data/cookie.key";
  // The key is not part of a new instance; the first cookie made creates it.
  EXPECT_FALSE(platform::GetFileStatus(key).exists);
  AdminCookie("admin-pw");
  const std::string first = ScratchDir::ReadAll(key);
  EXPECT_EQ(first.size(), 32u);
  struct stat status{};
  ASSERT_EQ(stat(key.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  NewRequest();
  AdminCookie("admin-pw");
  // The second login uses the stored key. A new key would make the cookies given out before it
  // worthless.
  EXPECT_EQ(ScratchDir::ReadAll(key), first);
  // A damaged key is refused, never replaced: no cookie can be made.
  ScratchDir::WriteAll(key, "short");
  NewRequest();
  LogInAs(carol_);
  Param("Password", "admin-pw");
  // The password is right, but the key has 5 bytes instead of 32, so the login fails as a whole.
  EXPECT_EQ(ErrorOf([&] { root_->AdminLogin(); }), 101);
  EXPECT_EQ(ScratchDir::ReadAll(key), "short");
}

TEST_F(AdminAccessTest, ModuleSwitches) {
  const std::string directory = instance_ + "/qrv4v2/module/";
  // A new instance switches on every module of the build; here none is.
  for (const char* module : kBuiltModules) std::filesystem::remove(directory + module);
  CScriptObject* modules = root_->GetObject("Modules");
  ASSERT_NE(modules, nullptr);
  EXPECT_EQ(modules->GetObject("Nonsense"), nullptr);
  ASSERT_NE(modules->GetObject("project"), nullptr);
  // Names are looked up without regard to case and lead to one object, so a change made under one
  // spelling is seen under the other.
  EXPECT_EQ(modules->GetObject("project"), modules->GetObject("PROJECT"));
  EXPECT_EQ(modules->GetObject("Project")->GetProperty("Available").AsInt(), 0);

  // An empty file with the module's name is the switch: what matters is that it exists, not what
  // it holds.
  ScratchDir::WriteAll(directory + "Project", "");
  std::filesystem::create_directory(directory + "Report");
  ScratchDir::WriteAll(directory + "workflow", "");
  EXPECT_EQ(modules->GetObject("Project")->GetProperty("Available").AsInt(), 0)
      << "kept for the request";
  NewRequest();
  modules = root_->GetObject("Modules");
  EXPECT_EQ(modules->GetObject("Project")->GetProperty("Available").AsInt(), 1);
  EXPECT_EQ(modules->GetObject("Report")->GetProperty("Available").AsInt(), 0) << "a directory";
  EXPECT_EQ(modules->GetObject("WorkFlow")->GetProperty("Available").AsInt(), 1) << "any case";

  modules->GetObject("Pocket")->SetPropertyInt("Available", 1);
  // Switching on makes the file and switching off removes it. The directory named "Report" is no
  // switch, so switching that module off leaves it in place.
  modules->GetObject("Project")->SetPropertyInt("Available", 0);
  modules->GetObject("Report")->SetPropertyInt("Available", 0);
  EXPECT_TRUE(platform::GetFileStatus(directory + "Pocket").is_regular);
  EXPECT_FALSE(platform::GetFileStatus(directory + "Project").exists);
  EXPECT_TRUE(platform::GetFileStatus(directory + "Report").is_directory);
}

TEST(CookieScramblerTest, EdgeCases) {
  std::string out;
  // The start is passed by reference and comes back reduced: 30 modulo 24 is 6.
  int32_t start = 30;
  ASSERT_TRUE(ScrambleCookieValue(out, "12:abc:", start));
  EXPECT_EQ(start, 6) << "taken modulo 24 and handed back";
  // Each of the 7 bytes becomes two symbols, and two more follow: the check symbol and, as the
  // last one, the start.
  EXPECT_EQ(out.size(), 2 * 7 + 2u);
  std::string again;
  int32_t same = 6;
  ScrambleCookieValue(again, "12:abc:", same);
  EXPECT_EQ(again, out) << "same input and start, same output";

  std::string text = "kept";
  int32_t read_start = -1;
  ASSERT_TRUE(UnscrambleCookieValue(text, out.c_str(), &read_start));
  EXPECT_EQ(text, "12:abc:");
  EXPECT_EQ(read_start, 6);

  // A negative start asks for a random one, which is handed back through the same variable.
  int32_t random = -1;
  ASSERT_TRUE(ScrambleCookieValue(out, "\x01\xff text", random));
  EXPECT_GE(random, 0);
  EXPECT_LT(random, 24);
  ASSERT_TRUE(UnscrambleCookieValue(text, out.c_str(), nullptr));
  EXPECT_EQ(text, "\x01\xff text");

  // Every byte comes back from every start.
  std::string all_bytes;
  // Zero is left out because the input is a C string and would end there.
  for (int byte = 1; byte < 256; ++byte) all_bytes.push_back(static_cast<char>(byte));
  for (int32_t each = 0; each < 24; ++each) {
    int32_t used = each;
    ASSERT_TRUE(ScrambleCookieValue(out, all_bytes.c_str(), used));
    ASSERT_TRUE(UnscrambleCookieValue(text, out.c_str(), nullptr)) << each;
    EXPECT_EQ(text, all_bytes) << each;
  }

  // The symbol of each value from the check symbols of one-byte texts.
  std::map<int, char> symbols;
  for (int byte = 1; byte < 256; ++byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char input[2] = {static_cast<char>(byte), '\0'};
    std::string scrambled;
    int32_t s = 0;
    ScrambleCookieValue(scrambled, input, s);
    // The check value is the sum of the hex digits' character codes modulo 31. For byte 0x41 that
    // is 52 + 49 = 101, which leaves 8, so the symbol before the last one is stored as that of 8.
    symbols[(kHex[byte >> 4] + kHex[byte & 15]) % 31] = scrambled[scrambled.size() - 2];
  }
  // The test for a bad start below needs this symbol. Byte 0x4A provides it: 52 + 65 = 117, and
  // 117 modulo 31 is 24.
  ASSERT_TRUE(symbols.count(24));

  text = "kept";
  EXPECT_TRUE(UnscrambleCookieValue(text, "KQ", nullptr)) << "two symbols: nothing decoded";
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(UnscrambleCookieValue(text, "KQX", nullptr)) << "odd length";
  EXPECT_FALSE(UnscrambleCookieValue(text, "", nullptr));
  std::string late = again;
  // The last symbol holds the start. Starts run from 0 to 23, so 24 is the first value out of
  // range, though its symbol is in the alphabet.
  late.back() = symbols[24];
  EXPECT_FALSE(UnscrambleCookieValue(text, late.c_str(), nullptr)) << "start 24";
  std::string checked = again;
  // Puts in the symbol of 0, or that of 1 if 0 was there, so the check symbol is wrong but still
  // one of the alphabet.
  checked[checked.size() - 2] = checked[checked.size() - 2] == symbols[0] ? symbols[1] : symbols[0];
  // Emptied so that the text found afterwards can only come from this call. A caller has to go by
  // the result, since text is filled in even when the check fails.
  text.clear();
  EXPECT_FALSE(UnscrambleCookieValue(text, checked.c_str(), nullptr)) << "check symbol";
  EXPECT_EQ(text, "12:abc:") << "decoded all the same";
  std::string foreign = again;
  foreign[0] = '#';
  EXPECT_FALSE(UnscrambleCookieValue(text, foreign.c_str(), nullptr)) << "not in the alphabet";
}

}  // namespace
