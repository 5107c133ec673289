// main() of every test program. A program holds the tests of all the test
// sources of its directory (cmake/qrv.cmake); a positive filter pattern that
// names a source, such as --gtest_filter=value_test.cpp, stands for the tests
// defined in that source, so one source's tests list and run alone. Other
// patterns keep their GoogleTest meaning and may be mixed in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type begin = 0;
  while (true) {
    const auto end = text.find(separator, begin);
    parts.push_back(text.substr(begin, end - begin));
    if (end == std::string::npos) return parts;
    begin = end + 1;
  }
}

// The full names of the tests that `source` defines, joined by ':'; the
// pattern itself when it defines none, so that it still selects nothing
// (an empty positive part would select every test).
std::string TestsOfSource(const std::string& source) {
  std::string names;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const testing::TestInfo& test = *suite.GetTestInfo(j);
      if (BaseName(test.file()) != source) continue;
      if (!names.empty()) names += ':';
      names += std::string(test.test_suite_name()) + "." + test.name();
    }
  }
  return names.empty() ? source : names;
}

std::string ExpandSourcePatterns(const std::string& filter) {
  const auto dash = filter.find('-');
  const std::string positive = filter.substr(0, dash);
  const std::string negative = dash == std::string::npos ? "" : filter.substr(dash);
  std::string expanded;
  for (const std::string& pattern : Split(positive, ':')) {
    if (!expanded.empty()) expanded += ':';
    expanded += EndsWith(pattern, ".cpp") ? TestsOfSource(pattern) : pattern;
  }
  return expanded + negative;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(filter, ExpandSourcePatterns(GTEST_FLAG_GET(filter)));
  return RUN_ALL_TESTS();
}
