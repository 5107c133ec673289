// Pages run through qrv4.exe as a web server runs it: the format options of
// values, the date selects of two locales, the page helper's time geometry
// and file links, and the String functions. Each page under tests/pages/
// is rendered with its query and the part between "<!--begin-->" and
// "<!--end-->" compared with the .out file of the case.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/cgi_harness.h"

namespace {

std::string ReadSource(const std::string& name) {
  std::ifstream file(std::string(PAGES_DIRECTORY) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// The marked part of a page, without the line ends of the markers.
std::string MarkedPart(const std::string& body) {
  const std::string begin = "<!--begin-->";
  const size_t start = body.find(begin);
  const size_t end = body.find("<!--end-->");
  if (start == std::string::npos || end == std::string::npos || end < start) return "[no marks]";
  std::string part = body.substr(start + begin.size(), end - start - begin.size());
  // The server's text mode writes CR LF; the expected files hold LF.
  std::string out;
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '\r' && i + 1 < part.size() && part[i + 1] == '\n') continue;
    out.push_back(part[i]);
  }
  while (!out.empty() && out.front() == '\n') out.erase(out.begin());
  return out;
}

TEST(PageOutputRequest, FixturePagesMatchTheirOutputs) {
  cgitest::Instance instance;
  const struct {
    const char* page;
    const char* extra_query;
    const char* expected;
  } cases[] = {
      {"formats", "", "formats.out"},
      {"date_order", "lc=en_US.UTF-8&Date=da.2004.3.9", "date_order_en.out"},
      {"date_order", "lc=ja_JP.sjis&Date=da.2004.3.9", "date_order_ja.out"},
      {"helper", "", "helper.out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    instance.WritePage(c.page, ReadSource(std::string(c.page) + ".html"));
    cgitest::Request request;
    request.query = std::string("page=") + c.page;
    const std::string query = Trimmed(ReadSource(std::string(c.page) + ".query"));
    if (!query.empty()) request.query += "&" + query;
    if (*c.extra_query != '\0') request.query += std::string("&") + c.extra_query;
    const cgitest::Response response = instance.Run(request);
    ASSERT_EQ(response.status, 200) << response.raw;
    EXPECT_EQ(MarkedPart(response.body), ReadSource(c.expected)) << response.body;
  }
}

}  // namespace
