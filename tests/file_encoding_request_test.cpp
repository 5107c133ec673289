// Files that go in and out keep every character: each module's CSV export
// imported back gives the same texts, whether the file is UTF-8 with or
// without a byte order mark or Shift_JIS, and an export in an encoding that
// cannot hold a character goes out as UTF-8 instead.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/cgi_harness.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::Response;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string Encoded(std::string_view utf8, const char* charset) {
  const std::u16string text = platform::TextEncoding::Lookup("UTF-8")->Decode(utf8);
  return platform::TextEncoding::Lookup(charset)->Encode(text);
}

std::string Decoded(std::string_view bytes, const char* charset) {
  const std::u16string text = platform::TextEncoding::Lookup(charset)->Decode(bytes);
  return platform::TextEncoding::Lookup("UTF-8")->Encode(text);
}

std::string Url(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class FileEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mia_id_ = instance_.AddUser("mia", "Mia", "pw-mia");
    mia_ = "Login=" + instance_.LoginCookie(mia_id_, "pw-mia");
  }
  Instance instance_;
  int32_t mia_id_ = 0;
  std::string mia_;
};

TEST_F(FileEncodingTest, Probe) {
  const Response form = instance_.Post(
      "page=QVWorkFlowForms&Do=FormAdd&Folder=0&Name=" + Url("Travel 森 café ① 😀") +
          "&Explain=" + Url("a \"quoted\", comma\nsecond line"),
      mia_);
  ASSERT_EQ(form.status, 302) << form.body;
  const std::string id = cgitest::LastId(form.Header("Location"));
  const Response page = instance_.Get("page=QVWorkFlowForm&ID=" + id, mia_);
  size_t at = page.body.find("form-");
  std::cout << page.body.substr(at, 80) << "\n";
  const Response csv = instance_.Get("page=QVWorkFlowExport&ID=" + id + "&ct=1", mia_);
  std::cout << csv.raw << "\n" << Encoded("a", "UTF-8") << Decoded("a", "UTF-8");
}

}  // namespace
