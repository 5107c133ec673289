// The people's pages of device sync through qrv4.exe as CGI, after a form
// login: the settings page stores every group and shows it again, the
// desktop device type's item mapping reaches the settings line a device
// reads, the page of synced devices shows a device's label as text, and
// the error page words the sync refusals.
#include <gtest/gtest.h>

#include <string>

#include "tests/cgi_harness.h"
#include "tests/sync_client_test_support.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

// Each test works through whole requests: Post changes what the instance stores, and a later Get
// fetches the page that must show it, both under the cookie SetUp obtained. Selected and
// InputValue then pick values out of the HTML by plain text search, so the checks depend on the
// order and spelling of the attributes as well as on the values.
class SyncPeoplePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_.AddUser("ann", "Ann", "pw-ann");
    cookie_ = synctest::SignIn(instance_, "ann", "pw-ann");
    // SignIn returns an empty string when no cookie came back. A fatal failure in SetUp keeps the
    // test body from running, so no test goes on signed out by accident.
    ASSERT_NE(cookie_, "");
  }

  Response Get(const std::string& query) {
    Request request;
    request.query = query;
    request.cookies = cookie_;
    return instance_.Run(request);
  }

  Response Post(const std::string& body) {
    Request request;
    request.method = "POST";
    request.body = body;
    request.cookies = cookie_;
    return instance_.Run(request);
  }

  // The value of the option marked selected in the select of that id.
  static std::string Selected(const std::string& page, const std::string& id) {
    // The closing quote belongs to the search: without it "sync-item-1" would also match
    // "sync-item-15".
    const size_t select = page.find("<select id=\"" + id + "\"");
    if (select == std::string::npos) return "no select " + id;
    const size_t end = page.find("</select>", select);
    const size_t mark = page.find(" selected>", select);
    // A mark past this select's end tag belongs to a later select, so it counts as none here.
    if (mark == std::string::npos || mark > end) return "none selected";
    // Searching backwards from the mark finds the value of the marked option itself, and 7 is the
    // length of value=" with its quote. From <option value="Off" selected> this gives Off.
    const size_t value = page.rfind("value=\"", mark) + 7;
    return page.substr(value, page.find('"', value) - value);
  }

  // The search runs forward from the id, so the value attribute has to come after the id in the
  // tag.
  static std::string InputValue(const std::string& page, const std::string& id) {
    const size_t input = page.find("id=\"" + id + "\"");
    if (input == std::string::npos) return "no input " + id;
    const size_t value = page.find("value=\"", input) + 7;
    return page.substr(value, page.find('"', value) - value);
  }

  // The framework builds a new fixture for each test, so settings and relations stored by one test
  // are not there in the next.
  Instance instance_;
  std::string cookie_;
};

TEST_F(SyncPeoplePagesTest, TheSettingsAreStoredAndShownAgain) {
  const Response first = Get("page=QVSyncSettings");
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(Selected(first.body, "sync-sched"), "Off") << "nothing stored yet";
  EXPECT_EQ(InputValue(first.body, "sync-from"), "1");
  EXPECT_EQ(InputValue(first.body, "sync-to"), "3");

  const Response saved = Post(
      "page=QVSyncSettings&schedule=1&ToDo=1&Address=1&Mail=1&Memo=1&ScheduleStyle=Sync"
      "&ScheduleFrom=1&ScheduleTo=3&ToDoStyle=Down&AddressStyle=Sync&AddressRefresh=1"
      "&DType=QuorvaneOutlook&MailStyle=Off&MailFolder=0&MailNum=5&MailSignature=0"
      "&MemoStyle=Down&MemoFolder=0&PalmSyncTimezone=JST-9");
  // A stored form answers with a redirect, while a refused one answers with an error page that
  // carries a code.
  EXPECT_EQ(saved.status, 302) << saved.raw;

  const Response again = Get("page=QVSyncSettings");
  EXPECT_EQ(Selected(again.body, "sync-sched"), "Sync");
  EXPECT_EQ(Selected(again.body, "sync-todo"), "Down");
  EXPECT_EQ(Selected(again.body, "sync-addr"), "Sync");
  EXPECT_EQ(Selected(again.body, "sync-memo"), "Down");
  EXPECT_EQ(Selected(again.body, "sync-dtype"), "QuorvaneOutlook");
  EXPECT_EQ(InputValue(again.body, "sync-mail-num"), "5");
  EXPECT_EQ(InputValue(again.body, "sync-zone"), "JST-9");
  EXPECT_TRUE(Contains(again.body, "id=\"sync-addr-refresh\" name=\"AddressRefresh\" type=\"checkbox\" value=\"1\" checked"));
  EXPECT_TRUE(Contains(again.body, "<select id=\"sync-item-38\""))
      << "the desktop control's 38 contact fields";
  // Together with the check before it this pins the end of the list: 38 is there, 39 is not.
  EXPECT_FALSE(Contains(again.body, "<select id=\"sync-item-39\""));
}

// The handheld's zone is taken with its rule, by name too; one no rule is
// known for is refused before any setting changes.
TEST_F(SyncPeoplePagesTest, AHandheldZoneWithoutARuleIsRefused) {
  // Storing a good zone first gives the refusal below a known value that it must leave in place.
  EXPECT_EQ(Post("page=QVSyncSettings&PalmSyncTimezone=Pacific/Auckland").status, 302);
  EXPECT_EQ(InputValue(Get("page=QVSyncSettings").body, "sync-zone"), "Pacific/Auckland");
  // The schedule fields are good and stand before the bad zone, so a handler that stored fields as
  // it read them would leave the schedule at Sync instead of Off.
  const Response refused =
      Post("page=QVSyncSettings&schedule=1&ScheduleStyle=Sync&PalmSyncTimezone=Europe/Berln");
  EXPECT_EQ(ErrorCode(refused), "8193") << refused.raw;
  EXPECT_TRUE(Contains(refused.body, "The system knows no rule for this time zone")) << refused.body;
  const Response page = Get("page=QVSyncSettings");
  EXPECT_EQ(InputValue(page.body, "sync-zone"), "Pacific/Auckland");
  EXPECT_EQ(Selected(page.body, "sync-sched"), "Off") << "nothing of the form was stored";
}

TEST_F(SyncPeoplePagesTest, TheDesktopMappingReachesTheSettingsLine) {
  Post("page=QVSyncSettings&Address=1&AddressStyle=Sync&DType=QuorvaneOutlook"
       "&AddressItem15=-10&AddressItem38=-11");
  const Response page = Get("page=QVSyncSettings");
  EXPECT_EQ(Selected(page.body, "sync-item-15"), "-10") << "the first e-mail field to Mail";
  EXPECT_EQ(Selected(page.body, "sync-item-38"), "-11") << "the notes to Memo";
  // Item 1 was not in the form, and an item without a mapping shows as 0.
  EXPECT_EQ(Selected(page.body, "sync-item-1"), "0");

  const Response line =
      Get("page=SyncSetting&dtype=QuorvaneOutlook&max=38&csv=1&notimecard=1");
  // The line feed in the search ties the match to the start of a line, so "a," inside another line
  // is not taken.
  const size_t at = line.body.find("\na,");
  ASSERT_NE(at, std::string::npos) << line.body;
  // Both offsets step over that line feed. In "x\na,b\n" it is at 1 and the next one at 5, so 5 -
  // 1 - 1 = 3 characters are taken from 2: "a,b".
  const std::string a = line.body.substr(at + 1, line.body.find('\n', at + 1) - at - 1);
  // a, style, refresh, count, two flags, stamp, then item 1 to 100.
  std::string fields[120];
  size_t count = 0;
  // The bound keeps a longer line inside the array, and fields a shorter line lacks stay empty, so
  // the checks below fail on them instead of reading past the end. The split is on bare commas and
  // gives quotes no meaning.
  for (size_t from = 0; count < 120; ++count) {
    const size_t comma = a.find(',', from);
    fields[count] = a.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  EXPECT_EQ(fields[3], "38");
  // Items count from 1 and the stamp is at index 6, so item n is at 6 + n: item 15 at 21, item 38
  // at 44.
  EXPECT_EQ(fields[6 + 15], "-10");
  EXPECT_EQ(fields[6 + 38], "-11");
}

TEST_F(SyncPeoplePagesTest, SyncedDevicesShowTheirLabelsAsText) {
  const Response none = Get("page=QVSyncRelations");
  // The empty list is checked first, so the row and the count seen later can only come from the
  // one upload below.
  EXPECT_TRUE(Contains(none.body, "id=\"sync-none\""));
  Post("page=SyncAddress&label=%3Cb%3Edev%3C%2Fb%3E&i=0&-1=Taro&s=9&i=0&rt=ts.-1"
       "&csv=1&notimecard=1&rw=1");
  const Response list = Get("page=QVSyncRelations");
  EXPECT_TRUE(Contains(list.body, "&lt;b&gt;dev&lt;/b&gt;")) << list.body;
  // The escaped label being present does not rule out a second, raw copy elsewhere on the page,
  // hence this check too.
  EXPECT_FALSE(Contains(list.body, "<b>dev</b>"));
  EXPECT_TRUE(Contains(list.body, "<td data-label=\"Application\">Address</td>"));
  EXPECT_TRUE(Contains(list.body, "class=\"num\">1</td></tr>")) << "one pair";

  const Response pairs = Get("page=QVSyncRelations&Dev=1");
  EXPECT_TRUE(Contains(pairs.body, "id=\"sync-pairs-title\">Address &middot; &lt;b&gt;dev&lt;/b&gt;"))
      << pairs.body;
  // 9 is the s value the upload sent, shown as the device's side of the pair.
  EXPECT_TRUE(Contains(pairs.body, "<td class=\"num\">9</td></tr>")) << pairs.body;
  EXPECT_FALSE(Contains(pairs.body, "<form")) << "no way to empty a relation";
}

// Each case gives one reason to refuse. The first is signed in but sends no t field, so only the
// address can be at fault; the second has a t field but no cookie, so only the login can.
TEST_F(SyncPeoplePagesTest, TheErrorPageWordsTheSyncRefusals) {
  // A page of the sync context whose command refuses, as a browser sees it.
  struct Case {
    const char* command;
    const char* body;
    bool logged_in;
    const char* words;
  } cases[] = {
      {"Mail", "s=Hi&d=Body", true, "it needs a To or a CC address"},
      {"Mail", "s=Hi&t=b%40y.test&d=Body", false,
       "mail from a device is sent only for a signed-in user"},
      {"ToDo", "i=0&n=X&i=0", false, "device sync works only for a signed-in user"},
  };
  for (const Case& c : cases) {
    // The page is written anew before each request, since the command it runs differs from case to
    // case.
    instance_.WritePage("SyncErrorTest",
                        std::string("'$ErrorContext = Sync\n'$Command.Sync.") + c.command + "\n");
    Request request;
    request.method = "POST";
    request.body = std::string("page=SyncErrorTest&") + c.body;
    if (c.logged_in) request.cookies = cookie_;
    const Response page = instance_.Run(request);
    EXPECT_TRUE(Contains(page.body, c.words)) << c.command << ": " << page.body;
  }
}

}  // namespace
