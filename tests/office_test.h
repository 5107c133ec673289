// OfficeTest: the fixture the request tests share: a fresh temporary
// instance (cgitest::Instance), its users added and signed in as a browser
// holds them, the administrator's sign-in, and GET and POST requests as a
// browser of the office sends them, in the server zone and at the clock
// the test chose.
#ifndef TESTS_OFFICE_TEST_H_
#define TESTS_OFFICE_TEST_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/cgi_harness.h"

namespace cgitest {

class OfficeTest : public ::testing::Test {
 protected:
  // Adds the user through odbtool; its id, and in `cookies` the "Login"
  // cookie its browser holds once signed in ("Login=...").
  int32_t AddSignedInUser(const std::string& account, const std::string& name, const std::string& password,
                          std::string* cookies);
  // The user's cookies with the "QVAdmin" cookie that posting the
  // administrator password "admin pw" (the one the tests set with
  // SetAdminPassword) on `page` gave; the answer in `answer` when given.
  std::string SignInAdministrator(const std::string& user_cookies, const std::string& page = "SystemAdmin",
                                  Response* answer = nullptr);

  // A GET of the query, and a POST of the URL-encoded body, with the
  // cookies, through Send.
  Response Get(const std::string& query, const std::string& cookies) const;
  Response Post(const std::string& body, const std::string& cookies) const;
  // Runs the request in the server zone UTC when utc_ is set, and at the
  // clock_ when it is not empty.
  Response Send(Request request) const;

  Instance instance_;
  // The server's zone UTC (TZ=UTC0), whatever the machine's, so that stored
  // and shown times differ by the user's zone alone.
  bool utc_ = false;
  // The request time the program reads (QRV_CLOCK), when not empty.
  std::string clock_;
};

}  // namespace cgitest

#endif  // TESTS_OFFICE_TEST_H_
