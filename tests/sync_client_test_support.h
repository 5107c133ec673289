// What the CGI tests of the sync pages share: a temporary instance with the
// site's own pages and Ann signed in through the form login, uploads as
// POSTs whose bodies end as a sync client's do, downloads as GETs, and the
// reply read as the client reads it.
#ifndef TESTS_SYNC_CLIENT_TEST_SUPPORT_H_
#define TESTS_SYNC_CLIENT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/cgi_harness.h"

namespace synctest {

inline constexpr char kUploadSuffix[] = "&csv=1&notimecard=1&rw=1";
inline constexpr char kDownloadSuffix[] = "&csv=1&notimecard=1";

// The reply's lines without their carriage returns.
inline std::vector<std::string> Lines(const std::string& body) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : body) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A reply line split as the client splits it: quoted fields with doubled
// quotes, "&#010;" a line feed, no field after a last comma.
inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < line.size()) {
    std::string field;
    if (line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else if (line[i] == '"') {
          ++i;
          break;
        } else {
          field.push_back(line[i]);
        }
      }
      while (i < line.size() && line[i] != ',') ++i;
    } else {
      while (i < line.size() && line[i] != ',') field.push_back(line[i++]);
    }
    for (size_t at = field.find("&#010;"); at != std::string::npos; at = field.find("&#010;")) {
      field.replace(at, 6, "\n");
    }
    fields.push_back(field);
    if (i < line.size()) ++i;  // the comma
  }
  return fields;
}

// The "Login" cookie of a form login with the account and password.
inline std::string SignIn(const cgitest::Instance& instance, const std::string& account,
                          const std::string& password) {
  cgitest::Request login;
  login.method = "POST";
  login.body = "_System=Login&_Login=1&_Account=" + account + "&Password=" + password;
  const std::string cookie = instance.Run(login).Cookie("Login");
  return cookie.empty() ? "" : "Login=" + cookie;
}

class SyncClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ann_id_ = instance_.AddUser("ann", "Ann", "pw-ann");
    instance_.WritePage("SyncConfigTest", "'$Command.Sync.Config\n");
    cookie_ = SignIn(instance_, "ann", "pw-ann");
    ASSERT_NE(cookie_, "");
  }

  std::vector<std::string> Upload(const std::string& body, bool logged_in = true) {
    cgitest::Request request;
    request.method = "POST";
    request.body = body + kUploadSuffix;
    if (logged_in) request.cookies = cookie_;
    const cgitest::Response response = instance_.Run(request);
    EXPECT_TRUE(response.well_formed) << response.raw;
    return Lines(response.body);
  }

  std::vector<std::string> Download(const std::string& query, bool logged_in = true) {
    cgitest::Request request;
    request.query = query + kDownloadSuffix;
    if (logged_in) request.cookies = cookie_;
    const cgitest::Response response = instance_.Run(request);
    EXPECT_TRUE(response.well_formed) << response.raw;
    return Lines(response.body);
  }

  cgitest::Instance instance_;
  int32_t ann_id_ = 0;
  std::string cookie_;
};

}  // namespace synctest

#endif  // TESTS_SYNC_CLIENT_TEST_SUPPORT_H_
