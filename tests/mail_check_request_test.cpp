// The new-mail check of a form login and the pop-up of the automatic check,
// through qrv4.exe as a web server runs it, against a POP3 peer of the
// test's own (a few lines of the protocol, counting its sessions). The
// server entry and the account are made through qrv4-invoke.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "platform/unique_fd.h"
#include "tests/cgi_harness.h"

namespace {

// Greets, accepts every login, offers three messages and counts the
// sessions; every connection is served in turn until the peer is destroyed.
class Pop3Peer {
 public:
  Pop3Peer() {
    listener_ = platform::CreateTcpSocket();
    if (!platform::BindTcp(listener_.get(), "127.0.0.1", 0) ||
        !platform::ListenSocket(listener_.get())) {
      return;
    }
    port_ = platform::GetLocalPort(listener_.get());
    thread_ = std::thread([this] { Run(); });
  }
  ~Pop3Peer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  int sessions() const { return sessions_; }

 private:
  void Run() {
    while (!stop_) {
      pollfd item{listener_.get(), POLLIN, 0};
      if (::poll(&item, 1, 50) != 1) continue;
      platform::UniqueFd peer = platform::AcceptConnection(listener_.get());
      if (!peer.valid()) continue;
      ++sessions_;
      Serve(peer.get());
    }
  }
  static void Reply(int fd, const std::string& text) {
    platform::SendAll(fd, text.data(), text.size());
  }
  static bool ReadLine(int fd, std::string& line) {
    line.clear();
    for (char c = 0; c != '\n';) {
      bool timed_out = false;
      if (platform::ReceiveWithin(fd, &c, 1, 5000, &timed_out) != 1) return false;
      line += c;
    }
    return true;
  }
  static void Serve(int fd) {
    Reply(fd, "+OK ready\r\n");
    std::string line;
    while (ReadLine(fd, line)) {
      if (line.starts_with("STAT")) {
        Reply(fd, "+OK 3 300\r\n");
      } else if (line.starts_with("UIDL")) {
        Reply(fd, "+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n");
      } else if (line.starts_with("LIST")) {
        Reply(fd, "+OK\r\n1 100\r\n2 100\r\n3 100\r\n.\r\n");
      } else {
        Reply(fd, "+OK\r\n");
        if (line.starts_with("QUIT")) return;
      }
    }
  }

  platform::UniqueFd listener_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> sessions_{0};
};

// An SMTP greeting for the server entry's connection test.
class SmtpGreeting {
 public:
  SmtpGreeting() {
    listener_ = platform::CreateTcpSocket();
    if (!platform::BindTcp(listener_.get(), "127.0.0.1", 0) ||
        !platform::ListenSocket(listener_.get())) {
      return;
    }
    port_ = platform::GetLocalPort(listener_.get());
    thread_ = std::thread([this] {
      pollfd item{listener_.get(), POLLIN, 0};
      if (::poll(&item, 1, 10000) != 1) return;
      platform::UniqueFd peer = platform::AcceptConnection(listener_.get());
      if (peer.valid()) platform::SendAll(peer.get(), "220 hi\r\n", 8);
    });
  }
  ~SmtpGreeting() {
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }

 private:
  platform::UniqueFd listener_;
  int port_ = 0;
  std::thread thread_;
};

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
    SmtpGreeting smtp;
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

  Pop3Peer pop3_;
  cgitest::Instance instance_;
  int32_t ann_ = 0;
};

TEST_F(MailCheckRequestTest, AFormLoginAsksTheServerAndStoresTheCount) {
  const int before = pop3_.sessions();
  cgitest::Response login = Login();
  ASSERT_EQ(login.status, 200) << login.raw;
  EXPECT_EQ(pop3_.sessions(), before + 1);
  EXPECT_TRUE(cgitest::Contains(login.body, "<p>[3] [0]</p>")) << login.body;
  EXPECT_TRUE(cgitest::Contains(login.body, PopupTarget("QVIndex"))) << "the login forces it";
  // Stored: a later page reads the count without asking.
  const int after_login = pop3_.sessions();
  EXPECT_TRUE(cgitest::Contains(Get("page=Portal").body, "<p>[3] [0]</p>"));
  EXPECT_EQ(pop3_.sessions(), after_login);

  Tune(1000, 1);
  login = Login();
  ASSERT_EQ(login.status, 200) << login.raw;
  EXPECT_EQ(pop3_.sessions(), after_login) << "denied at login: the server is not asked";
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
