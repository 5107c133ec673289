// Failures of the server as a signed-in user meets them on everyday pages:
// each answers with a status that says what kind of failure it was, one
// whole error page (nothing of the page that failed), and one line for the
// operator, in the instance's error log or, when the data directory cannot
// take it, on standard error, which the web server keeps.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "framework/files/error_log.h"
#include "tests/cgi_harness.h"

namespace {

namespace fs = std::filesystem;
using cgitest::CountOf;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

// The lines of the error log and of standard error that report a failure.
size_t FailureLines(const Instance& instance, const Response& response) {
  const std::string log =
      instance.ReadFile("qrv4v2/data/error.log") + instance.ReadFile("qrv4v2/error.log.seen");
  return CountOf(log, "] error ") + CountOf(response.error_output, "] qrv4: error ");
}

std::string FailureText(const Instance& instance, const Response& response) {
  return instance.ReadFile("qrv4v2/data/error.log") + instance.ReadFile("qrv4v2/error.log.seen") +
         response.error_output;
}

// Whether this process may give a program a mount namespace of its own,
// where the data directory can be made read-only even for root.
bool CanMountReadOnly() {
  return std::system("unshare -m --propagation private true >/dev/null 2>&1") == 0;
}

struct FailureCase {
  const char* name;
  const char* page;
  int status;
  const char* code;
  const char* cause;  // what the log line names
  // Breaks the instance (or the request) before the request runs.
  std::function<void(Instance&, Request&)> arrange;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailurePagesTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailurePagesTest, OneStatusOneWholeErrorPageOneLogLine) {
  const FailureCase& c = GetParam();
  Instance instance;
  instance.InstallCatalogs();
  const int32_t ann = instance.AddUser("ann", "Ann", "pw-ann");
  Request request;
  request.query = std::string("page=") + c.page;
  request.cookies = "Login=" + instance.LoginCookie(ann, "pw-ann");
  // The page works, and has made what it keeps (the personal database).
  for (int i = 0; i < 2; ++i) {
    const Response before = instance.Run(request);
    ASSERT_EQ(before.status, 200) << before.raw;
    ASSERT_EQ(cgitest::ErrorCode(before), "") << before.body;
  }
  fs::remove(instance.directory() + "qrv4v2/data/error.log");
  c.arrange(instance, request);

  const Response response = instance.Run(request);
  EXPECT_EQ(response.status, c.status) << response.raw;
  EXPECT_EQ(cgitest::ErrorCode(response), c.code) << response.body;
  EXPECT_TRUE(response.well_formed);
  EXPECT_EQ(CountOf(response.body, "<html"), 1u) << response.body;
  EXPECT_EQ(CountOf(response.body, "</html>"), 1u);
  EXPECT_EQ(CountOf(response.raw, "Content-Type:"), 1u);
  EXPECT_FALSE(cgitest::Contains(response.body, "<nav")) << "nothing of the failed page";
  EXPECT_EQ(FailureLines(instance, response), 1u) << FailureText(instance, response);
  EXPECT_TRUE(cgitest::Contains(FailureText(instance, response), c.cause))
      << FailureText(instance, response);
  EXPECT_TRUE(cgitest::Contains(FailureText(instance, response), "account=ann"));
}

// Runs the program in a mount namespace of its own where `script` (sh, with
// $D the data directory) has changed what the data directory is.
// What the program logged there is copied out beside the data directory
// ("qrv4v2/error.log.seen"), since the namespace's mounts end with it.
void InNamespace(Instance& instance, Request& request, const std::string& script) {
  if (!CanMountReadOnly()) GTEST_SKIP() << "no mount namespace to be had here";
  request.wrapper = {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                     "D='" + instance.directory() + "qrv4v2/data'; " + script +
                         " || exit 99; \"$0\" \"$@\"; r=$?; "
                         "cp \"$D/error.log\" \"$D/../error.log.seen\" 2>/dev/null; exit $r"};
}

// The data directory on a file system with 4 MiB free, less than the
// floor the program keeps free, holding what it held.
void OnAlmostFullDisk(Instance& instance, Request& request) {
  InNamespace(instance, request,
              "S=$(mktemp -d) && cp -a \"$D/.\" \"$S/\" && "
              "K=$(( $(du -sk \"$S\" | cut -f1) + 4096 )) && "
              "mount -t tmpfs -o size=${K}k none \"$D\" && cp -a \"$S/.\" \"$D/\" && rm -rf \"$S\"");
}

const FailureCase kCases[] = {
    // A view writes nothing the user asked for and goes on below the floor;
    // a change answers 103.
    // A view writes nothing the user asked for and goes on below the floor
    // (full_disk tests); a change answers 103.
    {"FullDiskOnAChangeOfTheToDoCategories", "ToDoIndex", 507, "103", "page=QVToDoCategories",
     [](Instance& instance, Request& request) {
       OnAlmostFullDisk(instance, request);
       request.method = "POST";
       request.query.clear();
       request.body = "page=QVToDoCategories&Category=Phone";
     }},
    {"UnwritableDataDirectory", "QVIndex", 500, "401", "EROFS",
     [](Instance& instance, Request& request) {
       InNamespace(instance, request, "mount --bind \"$D\" \"$D\" && mount -o remount,bind,ro \"$D\"");
     }},
    // A database gone beside a whole mirror comes back from it; beside one
    // a copy broke off, nothing can bring it back.
    {"DeletedDatabaseBesideABrokenMirror", "QVIndex", 500, "401",
     ": the database missing; its mirror is not whole (marked by a copy that broke off)",
     [](Instance& instance, Request&) {
       for (const auto& entry : fs::directory_iterator(instance.directory() + "qrv4v2/data/personal")) {
         if (entry.path().extension() != ".odb") continue;
         const std::string mirror = entry.path().string() + ".mrr";
         std::string bytes = cgitest::ReadWholeFile(mirror);
         bytes[2] = 1;
         std::ofstream(mirror, std::ios::binary) << bytes;
         fs::remove(entry.path());
       }
     }},
};

INSTANTIATE_TEST_SUITE_P(Failures, FailurePagesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

// A visitor who repeats one failure a thousand times leaves the line once
// and its count, and the lines before it stay.
TEST(ErrorLogTest, ARepeatedFailureIsCountedNotRepeated) {
  Instance instance;
  // Damaged with its mirror: nothing to restore from.
  instance.WriteFile("qrv4v2/data/calendar.odb", "not a database");
  instance.WriteFile("qrv4v2/data/calendar.odb.mrr", "not a database");
  instance.WritePage("Broken", "<html><body>\n'$System.CreateObject Object Calendar\n</body></html>\n");
  instance.WritePage("Other", "<html><body>\n'endif\n</body></html>\n");
  Request first;
  first.query = "page=Other";
  EXPECT_EQ(instance.Run(first).status, 500);
  Request broken;
  broken.query = "page=Broken";
  for (int i = 0; i < 40; ++i) EXPECT_EQ(instance.Run(broken).status, 500);
  EXPECT_EQ(instance.Run(first).status, 500);
  const std::string log = instance.ReadFile("qrv4v2/data/error.log");
  EXPECT_EQ(CountOf(log, "error 301"), 2u) << log;
  EXPECT_EQ(CountOf(log, "error 401 database=Calendar page=Broken"), 1u) << log;
  EXPECT_EQ(CountOf(log, "the line above came 39 times more"), 1u) << log;
  EXPECT_LT(log.find("error 301"), log.find("error 401")) << "the first line stays first";
}

// A visitor who asks for page after unknown page, each name long and
// different, leaves lines of a bounded size, and a minute's share of them:
// the rest are counted, and the count is written once the minute is over.
TEST(ErrorLogTest, OneClientsLinesAreBoundedAndRateLimited) {
  Instance instance;
  const int asked = kClientLinesPerMinute * 3;
  for (int i = 0; i < asked; ++i) {
    Request request;
    request.query = "page=Missing" + std::to_string(i) + std::string(10000, 'x');
    instance.Run(request);
  }
  std::string log = instance.ReadFile("qrv4v2/data/error.log");
  EXPECT_EQ(CountOf(log, "template file not found"), static_cast<size_t>(kClientLinesPerMinute));
  EXPECT_EQ(CountOf(log, "...(10008 bytes)"), 10u) << "Missing0 to Missing9";
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 1024u);
  // The minute is over (its start moved back), and the next line comes.
  const std::string clients = instance.ReadFile("qrv4v2/data/error.log.clients");
  ASSERT_EQ(clients.rfind("127.0.0.1 ", 0), 0u) << clients;
  const long long start = std::stoll(clients.substr(10));
  instance.WriteFile("qrv4v2/data/error.log.clients",
                     "127.0.0.1 " + std::to_string(start - 61) + clients.substr(clients.find(' ', 10)));
  Request later;
  later.query = "page=Later";
  instance.Run(later);
  log = instance.ReadFile("qrv4v2/data/error.log");
  EXPECT_EQ(CountOf(log, std::to_string(asked - kClientLinesPerMinute) +
                             " lines caused by 127.0.0.1 were not written"),
            1u)
      << log;
  EXPECT_EQ(CountOf(log, "page=Later"), 1u) << log;
}

// The log and its older files stay within the instance's limits: exactly
// ErrorLogFiles files, the one written included.
TEST(ErrorLogTest, RotatesWithinItsLimits) {
  Instance instance;
  instance.WriteFile("qrv4.ini", "ErrorLogSize = 4096\nErrorLogFiles = 2\n");
  // Long page names make long lines, so that few requests fill the files.
  const std::string padding(150, 'x');
  for (int i = 0; i < 40; ++i) {
    const std::string name = "Broken" + std::to_string(i) + padding;
    instance.WritePage(name, "<html><body>\n'endif\n</body></html>\n");
    Request request;
    request.query = "page=" + name;
    // Each from an address of its own, past one client's share of lines.
    request.environment["REMOTE_ADDR"] = "192.0.2." + std::to_string(i + 1);
    EXPECT_EQ(instance.Run(request).status, 500);
  }
  const std::string data = instance.directory() + "qrv4v2/data/error.log";
  EXPECT_TRUE(fs::exists(data + ".1"));
  EXPECT_FALSE(fs::exists(data + ".2"));
  for (const std::string& path : {data, data + ".1"}) {
    EXPECT_LT(fs::file_size(path), 4096u + 400u) << path;
  }
  EXPECT_TRUE(cgitest::Contains(instance.ReadFile("qrv4v2/data/error.log"), "page=Broken39"));
}

// A mistyped value of qrv4.ini is no reason to run on a default: every
// request answers the error page, and the log names the line.
TEST(ErrorLogTest, MistypedInstanceSettingsRefuseEveryRequest) {
  Instance instance;
  instance.WriteFile("qrv4.ini", "MaxBodyLength = 2k\nMaxBodyLenght = 1024\n");
  Request request;
  const auto response = instance.Run(request);
  EXPECT_EQ(response.status, 500);
  EXPECT_TRUE(cgitest::Contains(response.body, "101")) << response.body;
  const std::string log = instance.ReadFile("qrv4v2/data/error.log");
  EXPECT_TRUE(cgitest::Contains(log, "qrv4.ini line 2: MaxBodyLenght=1024 is no setting")) << log;
  EXPECT_TRUE(cgitest::Contains(
      log, "error 101 page=QVIndex: " + instance.directory() +
               "qrv4.ini line 1: MaxBodyLength=2k is not a whole number (0 to 2147483646); the "
               "program does not run with it"))
      << log;
  EXPECT_FALSE(cgitest::Contains(response.body, "qrv4.ini")) << "no path on the page";
}

}  // namespace
