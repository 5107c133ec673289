// Test support for code that reads the CGI request: sets the environment
// and standard input of this process as a web server would, and empties the
// process-wide request lists before and after each test.
#ifndef FRAMEWORK_CGI_REQUEST_TEST_SUPPORT_H_
#define FRAMEWORK_CGI_REQUEST_TEST_SUPPORT_H_

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "platform/files/file_system.h"
#include "platform/process/unique_fd.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) unsetenv(name);
    Clear();
    saved_stdin_ = platform::UniqueFd(dup(STDIN_FILENO));
  }
  void TearDown() override {
    dup2(saved_stdin_.get(), STDIN_FILENO);
    for (const char* name : kVariables) unsetenv(name);
    Clear();
  }

  static void Clear() {
    GetRequestParameters().RemoveAll();
    GetRequestUploads().RemoveAll();
  }

  // The request as the environment now gives it.
  static CCgiRequest Request() { return CCgiRequest::FromEnvironment(); }

  // Standard input delivers exactly these bytes.
  void SetInput(const std::string& bytes) {
    platform::UniqueFd file = platform::CreateUnlinkedTempFile();
    ASSERT_TRUE(file.valid());
    ASSERT_TRUE(platform::WriteAll(file.get(), bytes.data(), bytes.size()));
    ASSERT_EQ(lseek(file.get(), 0, SEEK_SET), 0);
    ASSERT_EQ(dup2(file.get(), STDIN_FILENO), STDIN_FILENO);
  }

  void Post(const std::string& content_type, const std::string& body) {
    setenv("REQUEST_METHOD", "POST", 1);
    setenv("CONTENT_TYPE", content_type.c_str(), 1);
    setenv("CONTENT_LENGTH", std::to_string(body.size()).c_str(), 1);
    SetInput(body);
  }

  // The request parameters as "name=kind:text" joined by " | ", the kind
  // being the value's type code.
  static std::string Parameters() {
    std::string out;
    for (const CNameValuePair* pair : GetRequestParameters().pairs()) {
      if (!out.empty()) out += " | ";
      out += pair->name + "=" + std::to_string(pair->value.GetType()) + ":" + pair->value.AsText();
    }
    return out;
  }

 private:
  static constexpr const char* kVariables[] = {
      "QUERY_STRING", "REQUEST_METHOD", "CONTENT_TYPE", "CONTENT_LENGTH", "HTTP_COOKIE",
      "SCRIPT_NAME",  "PATH_INFO",      "PATH_TRANSLATED", "DOCUMENT_ROOT", "HTTP_USER_AGENT",
  };
  platform::UniqueFd saved_stdin_;
};

#endif  // FRAMEWORK_CGI_REQUEST_TEST_SUPPORT_H_
