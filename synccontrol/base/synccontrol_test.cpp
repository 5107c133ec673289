// The control's shared pieces: the text functions, the input parameters
// and the log report with its paging.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "synccontrol/base/activex_input_parameters.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/com_types.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/base/sync_constants.h"

namespace synccontrol {
namespace {

// The length is passed on, so the text needs no terminator. In a call such as
// Set(Wide(text).get()) the temporary lives until the statement ends; a value read back in a later
// statement is therefore the setter's own copy.
platform::BStr Wide(std::u16string_view text) {
  return platform::BStr(platform::SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size())));
}

// Takes over the BSTR and frees it on return, so pass it only a text the caller owns, such as a
// getter's result. The two property name constants belong to the module and must not go through
// here.
std::u16string Read(platform::BSTR text) {
  platform::BStr owned(text);
  return std::u16string(owned.view());
}

// Sets the four locale variables for one case and removes them after.
class LocaleOverride {
 public:
  LocaleOverride(const char* date, const char* time, const char* marker, const char* zero) {
    Set("FENWARP_LOCALE_IDATE", date);
    Set("FENWARP_LOCALE_ITIME", time);
    Set("FENWARP_LOCALE_ITIMEMARKPOSN", marker);
    Set("FENWARP_LOCALE_ITLZERO", zero);
  }
  // Unsets all four variables instead of putting earlier values back, so a later case that relies
  // on the C library's formats finds none of them. Unsetting a name that was not set does no harm.
  ~LocaleOverride() {
    for (const char* name : {"FENWARP_LOCALE_IDATE", "FENWARP_LOCALE_ITIME", "FENWARP_LOCALE_ITIMEMARKPOSN",
                             "FENWARP_LOCALE_ITLZERO"}) {
      unsetenv(name);
    }
  }

 private:
  // A null value leaves the variable as it was; any other value replaces what is there.
  static void Set(const char* name, const char* value) {
    if (value != nullptr) setenv(name, value, 1);
  }
};

// Time format "0" is the 12-hour clock and "1" the 24-hour one; marker "1" puts AM or PM in front,
// and zero "1" pads to two digits. So 23:59:01 with "0", "1", "0" gives "PM 11:59:1". On the
// 24-hour clock the marker position has no effect, as 21:00:00 shows, and hour 0 stays 00 on the
// 12-hour clock.
TEST(ActivexUtilitiesTest, TimeAndDateFollowTheLocaleValues) {
  struct Case {
    const char *time_format, *marker, *zero;
    int hour, minute, second;
    const char* expected;
  } cases[] = {
      {"0", "0", "1", 12, 5, 0, "12:05:00 AM"},  // noon keeps AM, as the control always wrote it
      {"0", "0", "1", 13, 5, 0, "01:05:00 PM"},
      {"0", "0", "1", 0, 7, 9, "00:07:09 AM"},
      {"0", "1", "0", 23, 59, 1, "PM 11:59:1"},
      {"1", "0", "0", 9, 5, 0, "9:5:0"},
      {"1", "0", "1", 9, 5, 0, "09:05:00"},
      {"1", "1", "1", 21, 0, 0, "21:00:00"},
  };
  for (const Case& c : cases) {
    // The override lives for one pass of the loop, so the format functions have to read the
    // variables at each call; a value cached from the first case would fail the later ones.
    LocaleOverride locale("0", c.time_format, c.marker, c.zero);
    EXPECT_EQ(FormatTimeText(c.hour, c.minute, c.second), c.expected) << c.hour << ":" << c.minute;
  }
  struct DateCase {
    const char* order;
    const char* expected;
  } dates[] = {{"0", "11/8/2003"}, {"1", "8/11/2003"}, {"2", "2003/11/8"}, {"7", "11/8/2003"}, {"x", "11/8/2003"}};
  // The orders "0", "1" and "2" put the month, the day and the year first. An unknown number ("7")
  // and a text that is no number ("x") both fall back to order "0". The 8 stays a single digit, as
  // dates are not padded here.
  for (const DateCase& d : dates) {
    LocaleOverride locale(d.order, "1", "0", "0");
    EXPECT_EQ(FormatDateText(2003, 11, 8), d.expected) << d.order;
  }
}

TEST(ActivexUtilitiesTest, LocaleValuesComeFromLcTimeWithoutOverrides) {
  // Without the variables the C library's formats decide; the "C" locale
  // is a 24-hour clock with leading zeros and month/day/year.
  setenv("LC_ALL", "C", 1);
  // LC_ALL outranks LC_TIME and LANG, so these answers do not depend on the machine's own locale.
  // In the "C" locale the date format is %m/%d/%y, hence order 0, and the time format is %H:%M:%S,
  // hence the 24-hour clock with leading zeros.
  EXPECT_EQ(GetLocaleDateOrder(), 0);
  EXPECT_EQ(GetLocaleTimeFormat(), 1);
  EXPECT_EQ(GetLocaleTimeLeadingZero(), 1);
  EXPECT_EQ(GetLocaleTimeMarkerPosition(), 0);
  unsetenv("LC_ALL");
}

TEST(ActivexUtilitiesTest, EscapeAndConversions) {
  std::string out;
  // The ampersands of the entities must not be escaped again: "<" becomes "&lt;" and not
  // "&amp;lt;".
  EXPECT_TRUE(EscapeHtmlText("a<b & \"c\"", &out));
  EXPECT_EQ(out, "a&lt;b &amp; &quot;c&quot;");
  // The output still holds the first result here, so the exact match below also shows that the
  // text is replaced and not appended to.
  EXPECT_TRUE(EscapeHtmlText("it's >", &out));
  EXPECT_EQ(out, "it&#039;s &gt;");

  // Malformed UTF-8 is refused in several forms: a lead byte with nothing after it, an overlong
  // form, an encoded surrogate and a value above U+10FFFF. Empty input counts as a failure too. A
  // zero byte inside the text is allowed; its length is given explicitly because the literal alone
  // would end at that byte.
  struct Case {
    std::string in;
    bool ok;
  } cases[] = {{"Grüße", true},         {std::string("a\0b", 3), true}, {"", false},
               {"\xC3", false},         {"\xC0\xAF", false},             {"\xED\xA0\x80", false},
               {"\xF4\x90\x80\x80", false}, {"\xF0\x9F\x98\x80", true}};
  for (const Case& c : cases) {
    // The old value is put back before each conversion to show that a failure empties the output.
    // On success the bytes come through unchanged, because the ANSI text of this control is itself
    // UTF-8.
    out = "old";
    EXPECT_EQ(Utf8ToAnsi(c.in, &out), c.ok) << c.in;
    EXPECT_EQ(out, c.ok ? c.in : "") << c.in;
    EXPECT_EQ(AnsiToUtf8(c.in, &out), c.ok);
  }

  out = "kept";
  // A null BSTR fails without touching the output, unlike a text that cannot be converted, which
  // empties it (the lone surrogate below). A caller that reuses its string must check the result.
  EXPECT_FALSE(BstrToString(nullptr, &out));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(BstrToString(Wide(u"Grüße \U0001F600").get(), &out));
  EXPECT_EQ(out, "Grüße \xF0\x9F\x98\x80");
  // A high surrogate with no low one after it has no UTF-8 form. The closing 0 ends the view that
  // Wide takes, so the BSTR holds two units.
  const char16_t lone[] = {u'a', 0xD800, 0};
  EXPECT_FALSE(BstrToString(Wide(lone).get(), &out));
  EXPECT_EQ(out, "");
}

TEST(ActivexUtilitiesTest, FindSyncItemIndexAndEventKinds) {
  std::vector<int32_t> ids(100, 0);
  // Slot 3 holds -2, yet looking up -2 must give -2 and not 3: the ids -1 and -2 are answered as
  // they are, without a search.
  ids[3] = -2;
  ids[14] = -10;
  ids[20] = 7;
  ids[21] = 7;
  struct Case {
    // Of two equal ids the first counts, so 7 gives 20 and not 21, and 0 finds slot 0 because
    // unset slots hold 0. An id that is absent gives 0xEFFFFF, which is the same number as
    // 15728639, so a caller must test for it before using the result as an index.
    int id, expected;
  } cases[] = {{-1, -1}, {-2, -2}, {-10, 14}, {7, 20}, {0, 0}, {99, 0xEFFFFF}, {-3, 15728639}};
  syncclient::SyncSettingRecord settings;
  // The same ids go into a settings record so that both overloads are held to the same answers.
  // The record's array must have room for all 100.
  std::copy(ids.begin(), ids.end(), settings.address_item_ids);
  for (const Case& c : cases) {
    EXPECT_EQ(FindSyncItemIndex(c.id, ids), c.expected) << c.id;
    EXPECT_EQ(FindSyncItemIndex(c.id, settings), c.expected) << c.id;
  }

  EXPECT_EQ(GetRecordEventKind(0, true), 1);
  EXPECT_EQ(GetRecordEventKind(3, false), 2);
  EXPECT_EQ(GetRecordEventKind(-1, true), 3);
  syncclient::SyncCalendarRecord record;
  // A fresh record is of kind 1, and a repeat_kind of 4 makes it kind 2. The banner flag outranks
  // the repetition: repeat_kind is still 4 when the kind becomes 3.
  EXPECT_EQ(GetRecordEventKind(record), 1);
  record.repeat_kind = 4;
  EXPECT_EQ(GetRecordEventKind(record), 2);
  record.banner_flag = true;
  EXPECT_EQ(GetRecordEventKind(record), 3);
  // A null appointment raises ComError instead of giving a kind, so callers need a handler or a
  // check of their own.
  EXPECT_THROW(GetOutlookEventKind(nullptr), ComError);
}

TEST(ActivexUtilitiesTest, ConstantsAndCookieHeader) {
  // The constants are read in place and not through Read, which would free them while the module
  // still uses them.
  EXPECT_EQ(std::u16string(kRecordIdPropertyName), u"VelkarRecordID");
  EXPECT_EQ(std::u16string(kEventTypePropertyName), u"VelkarEventType");
  EXPECT_FALSE(BuildCookieHeader(nullptr));
  // These parameters are process-wide and outlive the case, so the first header below holds only
  // if no earlier case has set a cookie path.
  CActivexInputParameters::GetInstance().SetCookieLogin(Wide(u"abc123").get());
  CActivexInputParameters::GetInstance().SetCookieUserId(Wide(u"7").get());
  std::string line;
  EXPECT_TRUE(BuildCookieHeader(&line));
  // The user id set above does not appear in the line, while the path is written even when it has
  // no value.
  EXPECT_EQ(line, "Cookie:Login=abc123;path=") << "no path set: nothing after the equals sign";
  CActivexInputParameters::GetInstance().SetCookiePath(Wide(u"/").get());
  EXPECT_TRUE(BuildCookieHeader(&line));
  EXPECT_EQ(line, "Cookie:Login=abc123;path=/");
}

TEST(ActivexInputParametersTest, PropertiesKeepTheirValues) {
  // A local object, not the process-wide one, so what other cases set cannot show up as a value
  // that should be empty.
  CActivexInputParameters parameters;
  // Walks the properties by number, which needs the enum to run from 0 without gaps up to
  // kInputPropertyCount.
  for (int i = 0; i < kInputPropertyCount; ++i) {
    const auto property = static_cast<InputProperty>(i);
    EXPECT_EQ(Read(parameters.GetBstr(property)), u"") << InputPropertyName(property);
    EXPECT_EQ(parameters.Get(property), "");
  }
  parameters.SetServerUrl(Wide(u"http://host/qrv4.exe").get());
  parameters.SetServerUrl(Wide(u"").get());
  // Null is treated like the empty text: both leave the URL from the first call in place, so a
  // property cannot be cleared through its setter.
  parameters.SetServerUrl(nullptr);
  EXPECT_EQ(Read(parameters.GetServerUrlBstr()), u"http://host/qrv4.exe") << "empty keeps the value";
  EXPECT_EQ(parameters.GetServerUrl(), "http://host/qrv4.exe");

  parameters.SetUserName(Wide(u"Ann Ö").get());
  parameters.SetUserId(Wide(u"17").get());
  // The non-ASCII letter checks both ways out, the wide text and the UTF-8 string, against one
  // stored value.
  EXPECT_EQ(Read(parameters.GetUserNameBstr()), u"Ann Ö");
  EXPECT_EQ(parameters.GetUserName(), "Ann Ö");
  EXPECT_EQ(parameters.GetUserId(), "17");

  parameters.SetUserPassword(Wide(u"secret").get());
  EXPECT_EQ(Read(parameters.GetUserPasswordBstr()), u"") << "a password is never kept";
  EXPECT_EQ(parameters.GetUserPassword(), "");

  // Each image property reads its own value.
  for (int i = static_cast<int>(InputProperty::kQuorvaneAddressAddedImage); i < kInputPropertyCount; ++i) {
    // The property's own name serves as its value, which makes the values distinct. Because all
    // are written before the second loop reads any, a setter that writes into another property's
    // slot is caught.
    const std::string name = InputPropertyName(static_cast<InputProperty>(i));
    parameters.Set(static_cast<InputProperty>(i), Wide(std::u16string(name.begin(), name.end())).get());
  }
  for (int i = static_cast<int>(InputProperty::kQuorvaneAddressAddedImage); i < kInputPropertyCount; ++i) {
    EXPECT_EQ(parameters.Get(static_cast<InputProperty>(i)), InputPropertyName(static_cast<InputProperty>(i)));
  }
  EXPECT_EQ(FindInputProperty("serverURL"), InputProperty::kServerUrl);
  // A name that belongs to no property gives nullopt, not some default property.
  EXPECT_EQ(FindInputProperty("Server"), std::nullopt);
}

// Log report fixtures: a fresh report with images set on the process-wide
// parameters.
class LogReportTest : public ::testing::Test {
 protected:
  // Sets three images and leaves the others unset, which the row tests use to get an empty image
  // cell. The values stay in the process-wide parameters after the case, while report_ is new for
  // each test.
  void SetUp() override {
    auto& parameters = CActivexInputParameters::GetInstance();
    parameters.SetQuorvaneAddressAddedImage(Wide(u"<img src=qa>").get());
    parameters.SetOutlookAddressDeletedImage(Wide(u"od").get());
    parameters.SetQuorvaneScheduleExceptionImage(Wide(u"qx").get());
  }

  static void AddAddresses(CLogReport& report, int count) {
    for (int i = 0; i < count; ++i) {
      report.AddAdded(CLogReportAddressNode(i + 1, 100 + i, "F" + std::to_string(i), "L", "m@x", kServerSide));
    }
  }

  // The ids of the rows of a detail page, from their "server/local" cells.
  static std::vector<int> RowsOf(const std::string& page) {
    std::vector<int> rows;
    const std::string marker = "<TD CLASS=\"listcell\">";
    // A row is recognized by its first cell, of class listcell1. The header has no such cell, so a
    // page without lines gives an empty vector.
    for (size_t at = page.find("<TR><TD CLASS=\"listcell1\">"); at != std::string::npos;
         at = page.find("<TR><TD CLASS=\"listcell1\">", at + 1)) {
      // The ids are in the first plain listcell after the image cell; the closing quote in the
      // marker keeps it from matching listcell1. From "12/111" stoi reads up to the slash and
      // gives 12, and less one that is row 11.
      const size_t cell = page.find(marker, at) + marker.size();
      rows.push_back(std::stoi(page.substr(cell)) - 1);
    }
    return rows;
  }

  // Both ends are included: Range(0, 49) has 50 rows, and a start beyond the end gives none.
  static std::vector<int> Range(int from, int to) {
    std::vector<int> rows;
    for (int i = from; i <= to; ++i) rows.push_back(i);
    return rows;
  }

  CLogReport report_;
};

// The table is left open on purpose: the tests append the expected rows and the closing tag. The
// header cells carry ids and a blank in place of their texts.
const char kAddressDetailHeader[] =
    "<TABLE CLASS=\"resultstable\"><TR><TD CLASS=\"table_hd\"><B><SPAN ID=\"ABDetailsHeader1\">&nbsp;</SPAN></B></TD>"
    "<TD CLASS=\"table_hd\"><SPAN ID=\"ABDetailsHeader2\">&nbsp;</SPAN></TD>"
    "<TD CLASS=\"table_hd\"><SPAN ID=\"ABDetailsHeader3\">&nbsp;</SPAN></TD>"
    "<TD CLASS=\"table_hd\"><SPAN ID=\"ABDetailsHeader4\">&nbsp;</SPAN></TD>"
    "<TD CLASS=\"table_hd\"><SPAN ID=\"ABDetailsHeader5\">&nbsp;</SPAN></TD></TR>";

// The arguments come in pairs, server count before desktop count, in the order of the table's
// rows: added, updated, deleted.
std::string AddressSummary(int added_server, int added_outlook, int updated_server, int updated_outlook,
                           int deleted_server, int deleted_outlook) {
  auto row = [](int label, int server, int outlook) {
    return "<TR><TD CLASS=\"listcell1\"><SPAN ID=\"ABSummaryLabel" + std::to_string(label) +
           "\">&nbsp;</SPAN></TD><TD CLASS=\"listcell\">" + std::to_string(server) +
           "</TD><TD CLASS=\"listcell\">" + std::to_string(outlook) + "</TD></TR>";
  };
  // The address summary starts with a space before its table and the schedule summary does not.
  // The comparison is exact, so the space has to stay in step with the report.
  return " <TABLE CLASS=\"resultstable\"><TR><TD CLASS=\"table_hd\"><B><SPAN ID=\"ABSummaryHeader1\">&nbsp;"
         "</SPAN></B></TD><TD CLASS=\"table_hd\"><SPAN ID=\"ABSummaryHeader2\">&nbsp;</SPAN></TD>"
         "<TD CLASS=\"table_hd\"><SPAN ID=\"ABSummaryHeader3\">&nbsp;</SPAN></TD></TR>" +
         row(1, added_server, added_outlook) + row(2, updated_server, updated_outlook) +
         row(3, deleted_server, deleted_outlook) + "</TABLE>";
}

TEST_F(LogReportTest, SummariesEmptyAndMixed) {
  EXPECT_EQ(report_.GetAddressSummary(), AddressSummary(0, 0, 0, 0, 0, 0));
  const std::string empty_schedule =
      "<TABLE CLASS=\"resultstable\"><TR><TD CLASS=\"table_hd\"><B><SPAN ID=\"SCSummaryHeader1\">&nbsp;</SPAN>"
      "</B></TD><TD CLASS=\"table_hd\"><SPAN ID=\"SCSummaryHeader2\">&nbsp;</SPAN></TD><TD CLASS=\"table_hd\">"
      "<SPAN ID=\"SCSummaryHeader3\">&nbsp;</SPAN></TD></TR>"
      "<TR><TD CLASS=\"listcell1\"><SPAN ID=\"SCSummaryLabel1\">&nbsp;</SPAN></TD><TD CLASS=\"listcell\">0</TD>"
      "<TD CLASS=\"listcell\">0</TD></TR>"
      "<TR><TD CLASS=\"listcell1\"><SPAN ID=\"SCSummaryLabel2\">&nbsp;</SPAN></TD><TD CLASS=\"listcell\">0</TD>"
      "<TD CLASS=\"listcell\">0</TD></TR>"
      "<TR><TD CLASS=\"listcell1\"><SPAN ID=\"SCSummaryLabel3\">&nbsp;</SPAN></TD><TD CLASS=\"listcell\">0</TD>"
      "<TD CLASS=\"listcell\">0</TD></TR>"
      "<TR><TD CLASS=\"listcell1\"><SPAN ID=\"SCSummaryLabel4\">&nbsp;</SPAN></TD><TD CLASS=\"listcell\">0</TD>"
      "<TD CLASS=\"listcell\">0</TD></TR></TABLE>";
  EXPECT_EQ(report_.GetScheduleSummary(), empty_schedule);
  // Asking for the total is more than a read: it takes in the lines that the detail pages are then
  // drawn from. That is why the tests ask for it before the first page.
  EXPECT_EQ(report_.GetTotalAddressDetailLogCount(), 0);
  report_.SetIterationLimit(50);
  // With no lines a page is still a whole table, the header followed by the closing tag.
  EXPECT_EQ(report_.GetNextAddressDetailLogReport(), std::string(kAddressDetailHeader) + "</TABLE>");

  CLogReportAddressNode server_line(1, 2, "A", "B", "c", kServerSide);
  CLogReportAddressNode outlook_line(0, 3, "D", "E", "f", kOutlookSide);
  CLogReportScheduleNode schedule_line(4, 5, "Recurring", "1/2/2003", "1/3/2003", "T", kServerSide);
  report_.AddAdded(server_line);
  // The same line added again counts again; the report does not look for duplicates.
  report_.AddAdded(server_line);
  report_.AddAdded(outlook_line);
  report_.AddUpdated(outlook_line);
  report_.AddDeleted(server_line);
  report_.AddDeleted(schedule_line);  // counts in the schedule summary only
  report_.AddException(server_line);  // not shown in the address summary
  // Two server lines and one desktop line were added, one desktop line updated and one server line
  // deleted, which gives the pairs 2/1, 0/1 and 1/0.
  EXPECT_EQ(report_.GetAddressSummary(), AddressSummary(2, 1, 0, 1, 1, 0));
  EXPECT_NE(report_.GetScheduleSummary().find("SCSummaryLabel3\">&nbsp;</SPAN></TD><TD CLASS=\"listcell\">1</TD>"),
            std::string::npos);
  // Three added, one updated and one deleted make 5; the address exception is left out of this
  // total as well as out of the summary.
  EXPECT_EQ(report_.GetTotalAddressDetailLogCount(), 5) << "added, updated and deleted address lines";
  EXPECT_EQ(report_.GetTotalScheduleDetailLogCount(), 1);

  report_.Reset();
  EXPECT_EQ(report_.GetAddressSummary(), AddressSummary(0, 0, 0, 0, 0, 0));
}

TEST_F(LogReportTest, RowsAreEscapedAndCarryTheirImages) {
  report_.SetIterationLimit(50);
  // The last field ends in a cut-off UTF-8 sequence. Such a text cannot be converted, so its whole
  // cell comes out blank, without even the valid "a".
  report_.AddAdded(CLogReportAddressNode(12, 34, "<Ann>", "O'Neil & Co", "a\xC3", kServerSide));
  report_.AddDeleted(CLogReportAddressNode(0, 35, "B", "C", "d", kOutlookSide));
  // The side value 7 does not lose the line: it still counts towards the total of 3 and is shown
  // with an empty image cell.
  report_.AddUpdated(CLogReportAddressNode(1, 2, "x", "y", "z", 7));
  ASSERT_EQ(report_.GetTotalAddressDetailLogCount(), 3);
  // Rows are grouped by action, not by the order of the calls: the updated line was put in last
  // but stands before the deleted one.
  EXPECT_EQ(report_.GetNextAddressDetailLogReport(),
            std::string(kAddressDetailHeader) +
                "<TR><TD CLASS=\"listcell1\"><img src=qa></TD><TD CLASS=\"listcell\">12/34</TD>"
                "<TD CLASS=\"listcell\">&lt;Ann&gt;&nbsp;</TD><TD CLASS=\"listcell\">O&#039;Neil &amp; Co&nbsp;</TD>"
                "<TD CLASS=\"listcell\">&nbsp;</TD></TR>"
                "<TR><TD CLASS=\"listcell1\"></TD><TD CLASS=\"listcell\">1/2</TD>"
                "<TD CLASS=\"listcell\">x&nbsp;</TD><TD CLASS=\"listcell\">y&nbsp;</TD>"
                "<TD CLASS=\"listcell\">z&nbsp;</TD></TR>"
                "<TR><TD CLASS=\"listcell1\">od</TD><TD CLASS=\"listcell\">0/35</TD>"
                "<TD CLASS=\"listcell\">B&nbsp;</TD><TD CLASS=\"listcell\">C&nbsp;</TD>"
                "<TD CLASS=\"listcell\">d&nbsp;</TD></TR></TABLE>");

  CLogReport schedule;
  schedule.SetIterationLimit(50);
  // The exception goes in first and the start text contains a tag, so that the page below can show
  // both the order of the groups and which cells are escaped.
  schedule.AddException(CLogReportScheduleNode(9, 8, "Recurring", "1/2/2003  <b>", "x", "<T>", kServerSide));
  schedule.AddAdded(CLogReportScheduleNode(1, 2, "All Day", "s", "e", "t", kOutlookSide));
  schedule.AddAdded(CLogReportScheduleNode(1, 3, "Non-Recurring", "s", "e", "t", kOutlookSide));
  schedule.AddAdded(CLogReportScheduleNode(1, 4, "other", "s", "e", "t", kOutlookSide));
  ASSERT_EQ(schedule.GetTotalScheduleDetailLogCount(), 4);
  const std::string page = schedule.GetNextScheduleDetailLogReport();
  // Position 0 means that nothing, not even a space, comes before the table.
  EXPECT_EQ(page.find("<TABLE CLASS=\"resultstable\"><TR><TD CLASS=\"table_hd\"><B><SPAN ID=\"SCDetailsHeader1\">"),
            0u);
  EXPECT_NE(page.find("<SPAN ID=\"SCDetailsHeader6\">&nbsp;</SPAN></TD></TR>"), std::string::npos);
  EXPECT_NE(page.find("<TR><TD CLASS=\"listcell1\">qx</TD><TD CLASS=\"listcell\">9/8</TD>"
                      "<TD CLASS=\"listcell\">1&nbsp;</TD><TD CLASS=\"listcell\">1/2/2003  <b>&nbsp;</TD>"
                      "<TD CLASS=\"listcell\">x&nbsp;</TD><TD CLASS=\"listcell\">&lt;T&gt;&nbsp;</TD></TR></TABLE>"),
            std::string::npos)
      << "the exception line comes last; its start text is not escaped";
  EXPECT_NE(page.find("1/2</TD><TD CLASS=\"listcell\">2&nbsp;"), std::string::npos);
  EXPECT_NE(page.find("1/3</TD><TD CLASS=\"listcell\">3&nbsp;"), std::string::npos);
  EXPECT_NE(page.find("1/4</TD><TD CLASS=\"listcell\">&nbsp;"), std::string::npos);

  // A node of another kind is not added.
  struct OtherNode : CLogReportNode {
    OtherNode() : CLogReportNode(1, 1, 3, 1) {}
    std::string RenderRow(int) const override { return "x"; }
  };
  schedule.AddAdded(OtherNode());
  // The total is asked for again because that is what takes in new lines; had the node been
  // accepted, it would now be 5.
  EXPECT_EQ(schedule.GetTotalScheduleDetailLogCount(), 4);
  // Two kinds of blank are kept apart: these first two combinations give a single space, while an
  // image that is merely unset gives an empty text. The "qx" is the schedule exception image from
  // SetUp.
  EXPECT_EQ(CLogReportNode::GetImageUrl(1, 1, 4), " ");
  EXPECT_EQ(CLogReportNode::GetImageUrl(2, 3, 1), " ");
  EXPECT_EQ(CLogReportNode::GetImageUrl(2, 1, 4), "qx");
  EXPECT_EQ(CLogReportNode::GetImageUrl(2, 2, 4), "") << "unset: an empty cell";
}

TEST_F(LogReportTest, PagesAtSizeFifty) {
  enum Step { kNext, kPrev };
  // The two flags describe the state after the page of this step has been fetched, not before it.
  struct Expected {
    Step step;
    int from, to;  // rows shown
    bool has_next, has_prev;
  };
  struct Case {
    int lines;
    std::vector<Expected> steps;
  } cases[] = {
      {10, {{kNext, 0, 9, false, false}, {kNext, 0, 9, false, false}}},
      {50, {{kNext, 0, 49, false, false}}},
      {99, {{kNext, 0, 49, true, false}, {kNext, 49, 98, false, true}, {kPrev, 0, 49, true, false}}},
      {100,
       {{kNext, 0, 49, true, false}, {kNext, 50, 99, true, true}, {kNext, 50, 99, false, true},
        {kPrev, 0, 49, true, false}}},
      {160,
       {{kNext, 0, 49, true, false}, {kNext, 50, 99, true, true}, {kNext, 100, 149, true, true},
        {kNext, 110, 159, false, true},
        {kPrev, 60, 109, true, true}, {kPrev, 10, 59, true, true}, {kPrev, 0, 49, true, false}}},
  };
  for (const Case& c : cases) {
    // A new report for each case, since a report remembers its page; within a case each step goes
    // on from the one before.
    CLogReport report;
    report.SetIterationLimit(50);
    AddAddresses(report, c.lines);
    ASSERT_EQ(report.GetTotalAddressDetailLogCount(), c.lines);
    int step_number = 0;
    for (const Expected& e : c.steps) {
      const std::string page =
          e.step == kNext ? report.GetNextAddressDetailLogReport() : report.GetPrevAddressDetailLogReport();
      EXPECT_EQ(RowsOf(page), Range(e.from, e.to)) << c.lines << " lines, step " << step_number;
      EXPECT_EQ(report.HasNextAddressDetailLogReport(), e.has_next) << c.lines << " lines, step " << step_number;
      EXPECT_EQ(report.HasPrevAddressDetailLogReport(), e.has_prev) << c.lines << " lines, step " << step_number;
      ++step_number;
    }
  }
}

TEST_F(LogReportTest, OneLineAPageAdvances) {
  report_.SetIterationLimit(1);
  AddAddresses(report_, 3);
  ASSERT_EQ(report_.GetTotalAddressDetailLogCount(), 3);
  std::vector<std::vector<int>> shown;
  while (true) {
    shown.push_back(RowsOf(report_.GetNextAddressDetailLogReport()));
    // The size check ends the loop if the report never says that it is at its end; the comparison
    // below then fails instead of the test hanging.
    if (!report_.HasNextAddressDetailLogReport() || shown.size() > 6) break;
  }
  // The last page ends at the last line and is shown once more as the last
  // page, as it is at every size.
  EXPECT_EQ(shown, (std::vector<std::vector<int>>{{0}, {1}, {2}, {2}}));
  EXPECT_EQ(RowsOf(report_.GetPrevAddressDetailLogReport()), std::vector<int>{1});
  EXPECT_EQ(RowsOf(report_.GetPrevAddressDetailLogReport()), std::vector<int>{0});
  EXPECT_FALSE(report_.HasPrevAddressDetailLogReport());
}

TEST_F(LogReportTest, PageSizeDefaultsAndUnsetSize) {
  AddAddresses(report_, 3);
  ASSERT_EQ(report_.GetTotalAddressDetailLogCount(), 3);
  // Without a page size the first page has no rows but promises a next one. The second is empty
  // too and ends in kNoPage, so a loop that asks for pages while there is a next one still stops.
  EXPECT_EQ(RowsOf(report_.GetNextAddressDetailLogReport()), std::vector<int>{}) << "no page size yet";
  EXPECT_TRUE(report_.HasNextAddressDetailLogReport());
  EXPECT_EQ(RowsOf(report_.GetNextAddressDetailLogReport()), std::vector<int>{});
  EXPECT_EQ(report_.address_state(), CLogReport::kNoPage);
  EXPECT_FALSE(report_.HasNextAddressDetailLogReport());

  report_.SetIterationLimit(0);
  EXPECT_EQ(report_.page_size(), 50);
  report_.SetIterationLimit(7);
  // The 7 set just before shows that a negative size brings back the default of 50 and does not
  // simply keep the current size.
  report_.SetIterationLimit(-3);
  EXPECT_EQ(report_.page_size(), 50);
  ASSERT_EQ(report_.GetTotalAddressDetailLogCount(), 3);
  EXPECT_EQ(RowsOf(report_.GetNextAddressDetailLogReport()), Range(0, 2));

  // A new run changes nothing shown until the count is asked again.
  report_.Reset();
  // The pages work on the lines taken in by the last count, which Reset leaves alone. The three
  // lines fit on one page, so asking for the next one shows them again; the count that follows
  // then finds nothing.
  EXPECT_EQ(RowsOf(report_.GetNextAddressDetailLogReport()), Range(0, 2));
  EXPECT_EQ(report_.GetTotalAddressDetailLogCount(), 0);
}

}  // namespace
}  // namespace synccontrol
