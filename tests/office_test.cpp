/*
 * Turns a test's queries, bodies and cookies into requests that GET and POST alike pass through
 * Send, which adds the chosen zone and clock before running them; the sign-in helpers hand back
 * cookie strings for later requests to carry.
 */
#include "tests/office_test.h"

namespace cgitest {

int32_t OfficeTest::AddSignedInUser(const std::string& account, const std::string& name,
                                    const std::string& password, std::string* cookies) {
  const int32_t id = instance_.AddUser(account, name, password);
  *cookies = "Login=" + instance_.LoginCookie(id, password);
  return id;
}

std::string OfficeTest::SignInAdministrator(const std::string& user_cookies, const std::string& page,
                                            Response* answer) {
  // The plus signs decode to blanks, giving "admin pw"; `page` goes in unencoded.
  const Response login = Post("_System=Admin&Password=admin+pw&page=" + page, user_cookies);
  if (answer != nullptr) *answer = login;
  return user_cookies + "; QVAdmin=" + login.Cookie("QVAdmin");
}

Response OfficeTest::Get(const std::string& query, const std::string& cookies) const {
  return Send(Instance::GetRequest(query, cookies));
}

Response OfficeTest::Post(const std::string& body, const std::string& cookies) const {
  return Send(Instance::PostRequest(body, cookies));
}

// Takes a copy, so the settings added here stay out of the caller's request.
Response OfficeTest::Send(Request request) const {
  if (utc_) request.environment["TZ"] = "UTC0";
  if (!clock_.empty()) request.environment["QRV_CLOCK"] = clock_;
  return instance_.Run(request);
}

}  // namespace cgitest
