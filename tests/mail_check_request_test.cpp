// The new-mail check of a form login and the pop-up of the automatic check,
// through qrv4.exe as a web server runs it, against a POP3 peer of the
// test's own (a few lines of the protocol, counting its sessions). The
// server entry and the account are made through qrv4-invoke.
#include <gtest/gtest.h>

#include <string>

#include "tests/cgi_harness.h"
#include "tests/line_peer.h"

namespace {

// Greets, accepts every login and offers three messages.
cgitest::LinePeer::Reply Pop3Answer(const std::string& line) {
  if (line.starts_with("STAT")) return {"+OK 3 300\r\n"};
  if (line.starts_with("UIDL")) return {"+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n"};
  if (line.starts_with("LIST")) return {"+OK\r\n1 100\r\n2 100\r\n3 100\r\n.\r\n"};
  if (line.starts_with("QUIT")) return {"+OK\r\n", false, true};
  return {"+OK\r\n"};
}

// An SMTP greeting for the server entry's connection test.
cgitest::LinePeer::Reply SmtpAnswer(const std::string&) { return {"221 bye\r\n", false, true}; }

// The page the tests name "QVIndex" (the name the pop-up treats apart)
// and "Portal": the stored count and the pop-up.
constexpr const char* kCheckPage =
    "<p>[$Personal.Mail.NewMails] [$Personal.Mail.Login]</p>\n"
    "'set $mc = $Command.Mail\n"
    "'$mc.PopupMailCheck\n";

class MailCheckRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ann_ = instance_.AddUser("ann", "Ann", "pw");
    instance_.WritePage("QVIndex", kCheckPage);
    instance_.WritePage("Portal", kCheckPage);
    // Sets the stored check time and the office's denial of the check at
    // login.
    instance_.WritePage("Tune",
                        "'set $pm = $Personal.Mail\n"
                        "'$pm.MailCheckedTime = $age\n"
                        "'set $cm = $Config.Mail\n"
                        "'$cm.DenyMailCheckAtLogin = $deny\n");
    cgitest::LinePeer smtp("220 hi\r\n", SmtpAnswer);
    const std::string server = Invoke({"--admin", "--post", "Mail", "AddMailServer", "Name=local",
                                       "SMTP=127.0.0.1", "POP3=127.0.0.1",
                                       "SMTPPort=" + std::to_string(smtp.port()),
                                       "POP3Port=" + std::to_string(pop3_.port()), "rw=Office"});
    ASSERT_FALSE(server.empty()) << server;
    ASSERT_EQ(Invoke({"--user", std::to_string(ann_), "--post", "Mail", "SetUserAccount",
                      "MailServerID=" + server.substr(0, server.find('\n')), "Name=ann",
                      "Password=pw", "Code=", "MailCheck=1", "MailCheckInterval=10", "rw=Office"}),
              "");
  }

  std::string Invoke(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--instance", instance_.directory()});
    return cgitest::RunProgram(INVOKE_PROGRAM, arguments, {"PATH=/usr/bin:/bin"}, "",
                               instance_.directory())
        .first;
  }

  cgitest::Response Login() {
    cgitest::Request request;
    request.method = "POST";
    request.query = "page=QVIndex";
    request.body = "_System=login&_Login=1&_ID=" + std::to_string(ann_) + "&Password=pw";
    return instance_.Run(request);
  }

  cgitest::Response Get(const std::string& query) {
    cgitest::Request request;
    request.query = query;
    request.cookies = "Login=" + instance_.LoginCookie(ann_, "pw");
    return instance_.Run(request);
  }

  void Tune(int age, int deny) {
    cgitest::Request request;
    request.method = "POST";
    request.query = "page=Tune";
    request.body = "age=" + std::to_string(age) + "&deny=" + std::to_string(deny) + "&rw=1";
    request.cookies = "Login=" + instance_.LoginCookie(ann_, "pw");
    ASSERT_NE(instance_.Run(request).status, 500);
  }

  static std::string PopupTarget(const std::string& page) {
    return "window.open('qrv4.exe?page=MailCheck&currentPage=" + page + "'";
  }

  cgitest::LinePeer pop3_{"+OK ready\r\n", Pop3Answer};
  cgitest::Instance instance_;
  int32_t ann_ = 0;
};

TEST_F(MailCheckRequestTest, AFormLoginAsksTheServerAndStoresTheCount) {
  const int before = pop3_.connections();
  cgitest::Response login = Login();
  ASSERT_EQ(login.status, 200) << login.raw;
  EXPECT_EQ(pop3_.connections(), before + 1);
  EXPECT_TRUE(cgitest::Contains(login.body, "<p>[3] [0]</p>")) << login.body;
  EXPECT_TRUE(cgitest::Contains(login.body, PopupTarget("QVIndex"))) << "the login forces it";
  // Stored: a later page reads the count without asking.
  const int after_login = pop3_.connections();
  EXPECT_TRUE(cgitest::Contains(Get("page=Portal").body, "<p>[3] [0]</p>"));
  EXPECT_EQ(pop3_.connections(), after_login);

  Tune(1000, 1);
  login = Login();
  ASSERT_EQ(login.status, 200) << login.raw;
  EXPECT_EQ(pop3_.connections(), after_login) << "denied at login: the server is not asked";
  EXPECT_TRUE(cgitest::Contains(login.body, "<p>[3] [1]</p>")) << login.body;
}

TEST_F(MailCheckRequestTest, ThePopupIsWrittenWhereACheckIsDue) {
  ASSERT_EQ(Login().status, 200);
  // The last check long ago, so a check is due.
  Tune(1000, 0);
  const struct {
    const char* query;
    const char* page;  // the pop-up's page, or null for none
  } kCases[] = {
      {"page=QVIndex", nullptr},
      {"page=qvindex", nullptr},
      {"page=QVIndex&_Update=1", "QVIndex"},
      {"page=QVIndex&_Login=1", "QVIndex"},
      {"page=Portal", "Portal"},
  };
  for (const auto& test : kCases) {
    const cgitest::Response response = Get(test.query);
    ASSERT_EQ(response.status, 200) << test.query << response.raw;
    EXPECT_EQ(cgitest::Contains(response.body, "window.open("), test.page != nullptr)
        << test.query << response.body;
    if (test.page != nullptr) {
      EXPECT_TRUE(cgitest::Contains(response.body, PopupTarget(test.page))) << response.body;
    }
  }
}

}  // namespace
