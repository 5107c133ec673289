// Runs the request tool as a web server runs the program: a CGI
// environment, the body on standard input, and the answer on standard
// output.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/files/file_system.h"
#include "platform/process/unique_fd.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the tool once and returns all it wrote to standard output. Unlinked files stand in for
// pipes, so neither side can block on a full buffer and nothing is left to delete. An exit status
// other than 0 fails the test, also for malformed requests.
std::string RunTool(const std::vector<std::string>& environment, const std::string& input) {
  platform::UniqueFd in = platform::CreateUnlinkedTempFile();
  platform::UniqueFd out = platform::CreateUnlinkedTempFile();
  EXPECT_TRUE(in.valid() && out.valid());
  EXPECT_TRUE(platform::WriteAll(in.get(), input.data(), input.size()));
  // The child's descriptor shares this file offset. Without the rewind the tool would start at the
  // end and read an empty body.
  EXPECT_EQ(lseek(in.get(), 0, SEEK_SET), 0);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.get(), STDOUT_FILENO);
  std::vector<char*> envp;
  // The tool sees these entries and nothing of the test's own environment. The pointers lead into
  // the caller's strings, which outlive the spawn.
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char tool[] = CGI_REQUEST_TOOL;
  char* argv[] = {tool, nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, tool, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  off_t size = lseek(out.get(), 0, SEEK_END);
  std::string answer(static_cast<size_t>(size), '\0');
  // Reading from offset 0 is needed because the lseek above left the position at the end.
  EXPECT_EQ(platform::ReadAt(out.get(), answer.data(), answer.size(), 0), size);
  return answer;
}

std::vector<std::string> PostEnvironment(const std::string& content_type, size_t length) {
  return {"REQUEST_METHOD=POST", "CONTENT_TYPE=" + content_type,
          "CONTENT_LENGTH=" + std::to_string(length)};
}

// "a%20b" is decoded to "a b", but "%35", the escape of the digit 5, stays as written and does not
// become an integer as uid=5 does.
TEST(CgiRequestTool, QueryValuesAreParsedAndOnlyTextIsDecoded) {
  std::string answer = RunTool({"REQUEST_METHOD=GET", "QUERY_STRING=page=QVIndex&uid=5&text=a%20b&v=%35"}, "");
  EXPECT_EQ(answer,
            "flags\tpost=0 multipart=0 body-wanted=1\n"
            "param\tpage\ttext\tQVIndex\n"
            "param\tuid\tinteger\t5\n"
            "param\ttext\ttext\ta b\n"
            "param\tv\ttext\t%35\n"
            "upload-failure\t0\n");
}

// The leading "?" is not part of the first name, and "+" becomes a space. As an integer the
// password 0123 would lose its zero. A name with nothing after "=" still gives a parameter, with
// empty text.
TEST(CgiRequestTool, UrlEncodedPostKeepsPasswordsAsText) {
  std::string body = "?x=1&y=a+b&Password=0123&empty=";
  std::string answer =
      RunTool(PostEnvironment("application/x-www-form-urlencoded", body.size()), body);
  EXPECT_EQ(answer,
            "flags\tpost=1 multipart=0 body-wanted=1\n"
            "param\tx\tinteger\t1\n"
            "param\ty\ttext\ta b\n"
            "param\tPassword\ttext\t0123\n"
            "param\tempty\ttext\t\n"
            "upload-failure\t0\n");
}

// The upload has 14 bytes: two lines of 6 and the CR LF between them. The CR LF before the
// boundary belongs to the boundary. The client's folders are dropped and the space in the name
// becomes "_". The empty file gives neither a param nor an upload line and only sets the failure
// flag.
TEST(CgiRequestTool, MultipartGivesSafeBaseNamesAndFlagsEmptyFiles) {
  std::string body =
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"title\"\r\n"
      "\r\n"
      "Minutes\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"File\"; filename=\"C:\\My Docs\\a b.txt\"\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "line 1\r\nline 2\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"empty\"; filename=\"e.txt\"\r\n"
      "Content-Type: text/plain\r\n"
      "\r\n"
      "\r\n"
      "--XyZ--\r\n";
  std::string answer =
      RunTool(PostEnvironment("multipart/form-data; boundary=XyZ", body.size()), body);
  EXPECT_EQ(answer,
            "flags\tpost=1 multipart=1 body-wanted=1\n"
            "param\ttitle\ttext\tMinutes\n"
            "param\tFile\ttext\ta_b.txt\n"
            "upload\tFile\ta_b.txt\ttext/plain\t14\tline 1\\r\\nline 2\n"
            "upload-failure\t1\n");
}

TEST(CgiRequestTool, UnusableContentLengthReadsNoBody) {
  // "12abc" must not pass as 12. In each case the query is still read, while x and y from the body
  // do not appear and no upload failure is reported.
  for (const char* length : {"-5", "abc", "12abc", ""}) {
    SCOPED_TRACE(length);
    std::string answer = RunTool({"REQUEST_METHOD=POST", "CONTENT_TYPE=application/x-www-form-urlencoded",
                                  std::string("CONTENT_LENGTH=") + length, "QUERY_STRING=q=1"},
                                 "x=1&y=2");
    EXPECT_EQ(answer,
              "flags\tpost=1 multipart=0 body-wanted=1\n"
              "param\tq\tinteger\t1\n"
              "upload-failure\t0\n");
  }
}

TEST(CgiRequestTool, BodyAboveTheLimitIsNotReadAndFails) {
  // This length does not fit in 64 bits. It must count as too large, with the failure flag set,
  // unlike the unusable lengths above, which leave it at 0.
  std::string answer = RunTool({"REQUEST_METHOD=POST", "CONTENT_TYPE=multipart/form-data; boundary=B",
                                "CONTENT_LENGTH=99999999999999999999999"},
                               "--B\r\n");
  EXPECT_THAT(answer, HasSubstr("upload-failure\t1\n"));
  EXPECT_THAT(answer, Not(HasSubstr("param")));
}

TEST(CgiRequestTool, FormLocaleAndZoneAreSentAsCookiesFirst) {
  std::string body = "lc=ja_JP.sjis&stz=JST-9";
  std::vector<std::string> environment =
      PostEnvironment("application/x-www-form-urlencoded", body.size());
  // The cookie path is the script's folder, so /cgi/qrv4.exe gives /cgi/.
  environment.push_back("SCRIPT_NAME=/cgi/qrv4.exe");
  std::string answer = RunTool(environment, body);
  // Everything before "flags" is compared, so the two cookie lines must come first, in this order
  // and with nothing else.
  EXPECT_EQ(answer.substr(0, answer.find("flags")),
            "Set-Cookie: lc=ja_JP.sjis; path=/cgi/\r\n"
            "Set-Cookie: stz=JST-9; path=/cgi/\r\n");
}

}  // namespace
