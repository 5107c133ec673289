// The person index paged and searched through qrv4.exe as a web server
// runs it: the fixture page tests/pages/address_search.html prints "Prev",
// "Next" and the ids of a page of 10, as a list page reads them. Ann adds
// 25 shared cards P01..P25 through the "Address" command; Bob keeps a
// private card between P10 and P11 that Ann's pages never show.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

std::string ReadSource(const std::string& name) {
  std::ifstream file(std::string(PAGES_DIRECTORY) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The texts of the body's <p>...</p> lines, each followed by ";".
std::string Paragraphs(const std::string& body) {
  std::string found;
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("<p>", 0) != 0 || line.size() < 7 || line.substr(line.size() - 4) != "</p>") {
      continue;
    }
    found += line.substr(3, line.size() - 7) + ";";
  }
  return found;
}

class AddressSearchRequestTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    AddSignedInUser("bob", "Bob", "pw-bob", &bob_);
    // A POST answers with a redirect unless its page writes the header.
    instance_.WritePage("AddCard",
                        "'$id = $Command.Address.Add\n'$System.ContentType\n<p>$id</p>\n");
    instance_.WritePage("AddressSearch", ReadSource("address_search.html"));
    for (int i = 1; i <= 25; ++i) {
      char reading[16];
      std::snprintf(reading, sizeof reading, "P%02d", i);
      std::string body = std::string("NoCompany=1&LastYomi=") + reading;
      if (i == 13) body += "&Memo=kiwami";
      cards_.push_back(AddCard(body, ann_));
      if (i == 10) hidden_ = AddCard("NoCompany=1&Private=1&LastYomi=P105&Memo=kiwami", bob_);
    }
  }

  std::string AddCard(const std::string& body, const std::string& cookies) {
    Request request;
    request.method = "POST";
    request.query = "page=AddCard";
    request.body = body;
    request.cookies = cookies;
    const Response response = instance_.Run(request);
    EXPECT_EQ(response.status, 200) << response.raw;
    std::string id = Paragraphs(response.body);
    if (!id.empty()) id.pop_back();
    EXPECT_FALSE(id.empty()) << response.raw;
    return id;
  }

  std::string Page(const std::string& query, const std::string& cookies) {
    Request request;
    request.query = "page=AddressSearch&" + query;
    request.cookies = cookies;
    const Response response = instance_.Run(request);
    EXPECT_EQ(response.status, 200) << response.raw;
    return Paragraphs(response.body);
  }

  // What the page prints: "Prev", "Next", then cards `from` to `to`.
  std::string Expected(const std::string& prev, const std::string& next, int from, int to) {
    std::string text = "prev " + prev + " next " + next + ";";
    for (int n = from; n <= to; ++n) text += Card(n) + ";";
    return text;
  }
  const std::string& Card(int n) const { return cards_[static_cast<size_t>(n - 1)]; }

  std::string ann_;
  std::string bob_;
  std::vector<std::string> cards_;
  std::string hidden_;
};

TEST_F(AddressSearchRequestTest, PagesTenAtATimeAndSearches) {
  EXPECT_EQ(Page("", ann_), Expected("", Card(11), 1, 10));
  EXPECT_EQ(Page("First=" + Card(11), ann_), Expected(Card(1), Card(21), 11, 20));
  EXPECT_EQ(Page("First=" + Card(21), ann_), Expected(Card(11), "", 21, 25));
  EXPECT_EQ(Page("First=-1", ann_), Expected(Card(6), "", 16, 25));
  EXPECT_EQ(Page("Text=kiwami", ann_), Expected("", "", 13, 13));
  EXPECT_EQ(Page("Text=kiwami", bob_), "prev  next ;" + hidden_ + ";" + Card(13) + ";");
  EXPECT_EQ(Page("Text=P105", ann_), "prev  next ;");
}

}  // namespace
