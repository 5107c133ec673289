// The schedule's pages as a browser meets them: qrv4.exe run as CGI against
// a temporary instance with the site's own pages. What they guard: every
// page renders whole, stored markup (a title, a facility's and a user's
// name) is written escaped, a GET changes nothing, another user's private
// event and its files are neither shown nor sent, the day grid widens and
// splits into columns for what it shows, declines show on their occurrence,
// free times become a temporary event that is fixed, a removed notice is
// recycled, and administration asks for the administrator password.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/office_test.h"
#include "tests/schedule_week.h"

namespace {

using cgitest::Contains;
using cgitest::Day;
using cgitest::EndDay;
using cgitest::kMonday;
using cgitest::MayDate;
using cgitest::Times;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

const char kTitle[] = "<script>alert(1)</script> & \"q\"";
const char kTitleForm[] = "%3Cscript%3Ealert%281%29%3C%2Fscript%3E+%26+%22q%22";
// The event's "Title" escapes "<" and ">" only; element content needs no more.
const char kTitleContent[] = "&lt;script&gt;alert(1)&lt;/script&gt; & \"q\"";
// A value written with $x: the framework leaves a lone "&" as it is.
const char kTitleEscaped[] = "&lt;script&gt;alert(1)&lt;/script&gt; & &quot;q&quot;";

class SchedulePagesTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    // The server keeps UTC; the users see the office's default zone, some
    // hours behind it, so every page is read in another zone than stored.
    utc_ = true;
    instance_.SetAdminPassword("admin pw");
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    bob_id_ = AddSignedInUser("bob", "Bob <B>", "pw-bob", &bob_);
    cid_id_ = AddSignedInUser("cid", "Cid", "pw-cid", &cid_);
    admin_ = SignInAdministrator(ann_);
  }
  // Enters an event through the entry page; the new id from its redirect
  // (0 when it was refused or was a series).
  int32_t Enter(const std::string& fields, const std::string& cookies) {
    const Response answer = Post("page=QVCalendarEntry&Do=Entry&SH=1&" + fields, cookies);
    EXPECT_EQ(answer.status, 302) << fields << answer.body;
    const std::string location = answer.Header("Location");
    const size_t at = location.find("&eid=");
    if (at == std::string::npos) return 0;
    return std::stoi(location.substr(at + 5));
  }
  std::string Dump(const std::string& database) {
    const auto [dump, code] =
        cgitest::RunProgram(ODBTOOL_PROGRAM, {"dump", instance_.directory() + "qrv4v2/data/" + database},
                            {}, "", instance_.directory());
    EXPECT_EQ(code, 0) << dump;
    return dump;
  }
  std::string View(int day, int32_t eid, const std::string& cookies) {
    return Get("page=CalendarView&id=" + std::to_string(ann_id_) + "&date=" + MayDate(day) +
                   "&eid=" + std::to_string(eid),
               cookies)
        .body;
  }
  std::string Users(int32_t a, int32_t b) {
    return "UID=" + std::to_string(a) + "&UID=" + std::to_string(b);
  }
  int32_t AddFacility(const std::string& name_form) {
    EXPECT_EQ(Post("page=QVCalendarAdmin&rw=1&Do=AddFacility&GID=0&Name=" + name_form, admin_).status,
              302);
    const std::string dump = Dump("office.odb");
    const size_t at = dump.rfind("class Record");
    EXPECT_NE(at, std::string::npos) << dump;
    const size_t object = dump.rfind("object ", at);
    return std::stoi(dump.substr(object + 7));
  }

  // The day a week or month view marks as today ("" when none).
  static std::string Today(const std::string& page) {
    const std::string key = " today\" data-date=\"";
    const size_t mark = page.find(key);
    if (mark == std::string::npos) return "";
    const size_t from = mark + key.size();
    return page.substr(from, page.find('"', from) - from);
  }
  // The part of a page from the element with that id to the next `end`.
  static std::string Part(const std::string& page, const std::string& id, const std::string& end) {
    const size_t at = page.find("id=\"" + id + "\"");
    if (at == std::string::npos) return "";
    return page.substr(at, page.find(end, at) - at);
  }

  int32_t ann_id_ = 0, bob_id_ = 0, cid_id_ = 0;
  std::string ann_, bob_, cid_, admin_;
};

TEST_F(SchedulePagesTest, EveryPageRendersWholeAndWritesStoredMarkupEscaped) {
  const int32_t room = AddFacility("Room+%3Ci%3E");
  ASSERT_EQ(Post("page=QVCalendarAdmin&Do=SetHoliday&HDate.Year=2030&HDate.Month=5&HDate.Day=8&Name=Day+%3Cb%3Eoff%3C%2Fb%3E",
                 admin_)
                .status,
            302);
  const int32_t eid = Enter("Kind=single&Event=" + std::string(kTitleForm) + "&Memo=%3Cb%3Ememo%3C%2Fb%3E&" +
                                Day(7) + "&" + EndDay(7) + "&" + Times(10, 0, 11, 0) + "&" +
                                Users(ann_id_, bob_id_) + "&FID=" + std::to_string(room),
                            ann_);
  ASSERT_NE(eid, 0);
  const std::string who = "&id=" + std::to_string(ann_id_) + "&date=" + kMonday;
  for (const std::string& query : std::vector<std::string>{
           "page=CalendarWeek" + who, "page=QVCalendarDay&id=" + std::to_string(ann_id_) + "&date=" + MayDate(7),
           "page=QVCalendarMonth" + who, "page=QVCalendarSearch", "page=QVCalendarEntry",
           "page=QVCalendarEntry&Kind=repeat", "page=QVCalendarEntry&Kind=banner",
           "page=QVCalendarEntry&EID=" + std::to_string(eid) + "&date=" + MayDate(7),
           "page=QVCalendarFree", "page=QVCalendarNotify", "page=QVCalendarPersonal",
           "page=CalendarView&id=" + std::to_string(ann_id_) + "&date=" + MayDate(7) + "&eid=" + std::to_string(eid)}) {
    const Response page = Get(query, ann_);
    EXPECT_EQ(page.status, 200) << query << page.raw;
    EXPECT_TRUE(Contains(page.body, "</html>")) << query << page.body;
    EXPECT_EQ(ErrorCode(page), "") << query << page.body;
    EXPECT_FALSE(Contains(page.body, "<script>")) << query;
    EXPECT_FALSE(Contains(page.body, "Bob <B>")) << query;
    EXPECT_FALSE(Contains(page.body, "<b>")) << query;
  }
  const Response admin = Get("page=QVCalendarAdmin&date=da.2030.1.1", admin_);
  EXPECT_TRUE(Contains(admin.body, "</html>")) << admin.body;
  EXPECT_TRUE(Contains(admin.body, "value=\"Room &lt;i&gt;\"")) << admin.body;
  EXPECT_TRUE(Contains(admin.body, "Day &lt;b&gt;off&lt;/b&gt;")) << admin.body;

  const std::string week = Get("page=CalendarWeek" + who, bob_).body;
  EXPECT_TRUE(Contains(week, kTitleEscaped)) << week;
  EXPECT_TRUE(Contains(week, "<p class=\"holiday\">Day &lt;b&gt;off&lt;/b&gt;</p>")) << week;
  const std::string view = View(7, eid, bob_);
  EXPECT_TRUE(Contains(view, "<h2 id=\"event-title\">" + std::string(kTitleContent) + "</h2>")) << view;
  EXPECT_TRUE(Contains(view, kTitleEscaped));
  EXPECT_TRUE(Contains(view, "&lt;b&gt;memo&lt;/b&gt;"));
  EXPECT_TRUE(Contains(view, "<li data-id=\"" + std::to_string(bob_id_) + "\">Bob &lt;B&gt;</li>")) << view;
  EXPECT_TRUE(Contains(view, "<li>Room &lt;i&gt;</li>")) << view;
  const std::string entry = Get("page=QVCalendarEntry&EID=" + std::to_string(eid) + "&date=" + MayDate(7), ann_).body;
  EXPECT_TRUE(Contains(entry, "value=\"" + std::string(kTitleEscaped) + "\"")) << entry;
  // A banner books no facility: its form offers none.
  EXPECT_FALSE(Contains(Get("page=QVCalendarEntry&Kind=banner", ann_).body, "name=\"FID\""));
  EXPECT_TRUE(Contains(Get("page=QVCalendarEntry&Kind=single", ann_).body, "name=\"FID\""));
  // A link (or another module) fills the entry form; what it brings is escaped.
  const std::string filled = Get("page=QVCalendarEntry&Kind=repeat&Event=%22%3E%3Cx&Type=month&Day=15", ann_).body;
  EXPECT_TRUE(Contains(filled, "value=\"%22%3E%3Cx\"")) << filled;
  EXPECT_TRUE(Contains(filled, "<option value=\"month\" selected>")) << filled;
  EXPECT_TRUE(Contains(filled, "name=\"MDay\" type=\"number\" min=\"0\" max=\"31\" value=\"15\"")) << filled;
}

TEST_F(SchedulePagesTest, AGetChangesNothing) {
  const int32_t eid = Enter("Kind=single&Event=Keep&" + Day(7) + "&" + EndDay(7) + "&" +
                                Times(10, 0, 11, 0) + "&" + Users(ann_id_, bob_id_),
                            ann_);
  const std::string before = Dump("calendar.odb");
  const std::string id = "&EID=" + std::to_string(eid) + "&Date=" + MayDate(7) + "&date=" + MayDate(7);
  for (const std::string& query : std::vector<std::string>{
           "page=CalendarView&Do=Delete" + id, "page=CalendarView&Do=Decline&UserNote=x" + id,
           "page=QVCalendarEntry&Do=Modify&Event=Changed&" + Day(8) + "&" + EndDay(8) + id,
           "page=QVCalendarEntry&Do=Entry&SH=1&Event=New&" + Day(9) + "&" + EndDay(9),
           "page=QVCalendarAdmin&Do=SetHoliday&HDate.Year=2030&HDate.Month=5&HDate.Day=9&Name=x",
           "page=QVCalendarAdmin&Do=Settings&SaveMonths=3&Advance=2",
           "page=QVCalendarNotify&Do=Settings", "page=QVCalendarPersonal&Do=Anniversary&Month=5&Day=9&Name=x"}) {
    const Response page = Get(query, query.find("Admin") != std::string::npos ? admin_ : bob_);
    EXPECT_EQ(page.status, 200) << query << page.raw;
  }
  EXPECT_EQ(Dump("calendar.odb"), before);
  EXPECT_TRUE(Contains(View(7, eid, ann_), ">Keep<"));
}

TEST_F(SchedulePagesTest, AnotherUsersPrivateEventAndItsFilesStayHidden) {
  const Response entered = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVCalendarEntry"}, {"Do", "Entry"}, {"Kind", "single"}, {"Event", "Secret plan"},
       {"Private", "1"}, {"SetDate.Year", "2030"}, {"SetDate.Month", "5"}, {"SetDate.Day", "8"},
       {"EndDate.Year", "2030"}, {"EndDate.Month", "5"}, {"EndDate.Day", "8"}, {"SetTime.Hour", "14"},
       {"SetTime.Minute", "0"}, {"EndTime.Hour", "15"}, {"EndTime.Minute", "0"}, {"SH", "1"},
       {"UID", std::to_string(ann_id_)}, {"UID", std::to_string(cid_id_)}},
      {{"Upload", "plan.html", "text/html", "<p>the plan</p>"}}, ann_));
  ASSERT_EQ(entered.status, 302) << entered.body;
  const std::string location = entered.Header("Location");
  const int32_t eid = std::stoi(location.substr(location.find("&eid=") + 5));

  // Bob sees the time and "(Private)" in Ann's week, nothing more.
  const std::string week = Get("page=CalendarWeek&id=" + std::to_string(ann_id_) + "&date=" + kMonday, bob_).body;
  EXPECT_TRUE(Contains(week, "(Private)")) << week;
  EXPECT_FALSE(Contains(week, "Secret plan"));
  EXPECT_FALSE(Contains(week, "eid=" + std::to_string(eid)));
  // The marker is in the words of the page's language.
  instance_.InstallCatalogs();
  const std::string week_ja = Get("page=CalendarWeek&lc=ja_JP.UTF-8&id=" + std::to_string(ann_id_) +
                                      "&date=" + kMonday,
                                  bob_)
                                  .body;
  EXPECT_TRUE(Contains(week_ja, "（非公開）")) << week_ja;
  EXPECT_FALSE(Contains(week_ja, "(Private)"));
  const std::string hidden = View(8, eid, bob_);
  EXPECT_TRUE(Contains(hidden, "<h2 id=\"event-title\">(Private)</h2>")) << hidden;
  EXPECT_FALSE(Contains(hidden, "Secret plan"));
  EXPECT_FALSE(Contains(hidden, "plan.html"));
  EXPECT_FALSE(Contains(hidden, "delete-form"));
  // Nor does the change form show its texts.
  const Response change = Get("page=QVCalendarEntry&EID=" + std::to_string(eid) + "&date=" + MayDate(8), bob_);
  EXPECT_EQ(ErrorCode(change), "501");
  EXPECT_FALSE(Contains(change.body, "Secret plan"));
  // Nor does the search tell what it is about.
  const std::string search = Post("page=QVCalendarSearch&Words=Secret&id=" + std::to_string(ann_id_) +
                                      "&SFrom=" + MayDate(1) + "&STo=" + MayDate(31),
                                  bob_)
                                 .body;
  EXPECT_TRUE(Contains(search, "No event matches.")) << search;

  // Cid takes part: the event, its file and the link to it.
  const std::string shown = View(8, eid, cid_);
  EXPECT_TRUE(Contains(shown, "Secret plan")) << shown;
  const size_t at = shown.find("?page=QVCalendarDownload");
  ASSERT_NE(at, std::string::npos) << shown;
  const size_t id_at = shown.find("&amp;id=", at) + 8;
  const std::string file_id = shown.substr(id_at, shown.find('&', id_at) - id_at);
  const std::string download = "page=QVCalendarDownload&ct=1&id=" + file_id + "&aid=" + std::to_string(eid);
  const Response sent = Get(download, cid_);
  EXPECT_EQ(sent.body, "<p>the plan</p>");
  // An uploaded page goes as a download, never as a page of the office.
  EXPECT_EQ(sent.Header("Content-Type"), "application/octet-stream");
  EXPECT_NE(Get(download, bob_).body, "<p>the plan</p>");
  EXPECT_EQ(ErrorCode(Get(download, bob_)), "501");
  // A file is sent only through the event that holds it.
  const int32_t other = Enter("Kind=single&Event=Open&" + Day(9) + "&" + EndDay(9) + "&" +
                                  Times(9, 0, 10, 0) + "&UID=" + std::to_string(bob_id_),
                              bob_);
  EXPECT_EQ(ErrorCode(Get("page=QVCalendarDownload&ct=1&id=" + file_id + "&aid=" + std::to_string(other), bob_)),
            "501");
}

TEST_F(SchedulePagesTest, TheDayGridWidensAndSplitsIntoConflictColumns) {
  Enter("Kind=single&Event=Early&" + Day(7) + "&" + EndDay(7) + "&" + Times(7, 30, 9, 0) + "&UID=" +
            std::to_string(ann_id_),
        ann_);
  Enter("Kind=single&Event=Overlap&" + Day(7) + "&" + EndDay(7) + "&" + Times(8, 0, 10, 0) + "&UID=" +
            std::to_string(ann_id_),
        ann_);
  Enter("Kind=single&Event=Late&" + Day(7) + "&" + EndDay(7) + "&" + Times(18, 0, 19, 30) + "&UID=" +
            std::to_string(ann_id_),
        ann_);
  const std::string day = Get("page=QVCalendarDay&date=" + MayDate(7), ann_).body;
  // 7:00 to 20:00 in rows of 30 minutes, in two columns.
  EXPECT_TRUE(Contains(day, "repeat(2, minmax(8rem, 1fr)); grid-template-rows: repeat(26,")) << day;
  EXPECT_TRUE(Contains(day, ">07:00 AM</div>"));
  EXPECT_TRUE(Contains(day, ">07:00 PM</div>"));
  EXPECT_FALSE(Contains(day, ">08:00 PM</div>"));
  EXPECT_TRUE(Contains(day, "style=\"grid-row: 2 / span 3; grid-column: 2;\"")) << day;
  EXPECT_TRUE(Contains(day, "style=\"grid-row: 3 / span 4; grid-column: 3;\"")) << day;
  EXPECT_TRUE(Contains(day, "style=\"grid-row: 23 / span 3; grid-column: 2;\"")) << day;
}

TEST_F(SchedulePagesTest, DeclinesShowOnTheirOccurrenceAndNoticesAreRecycled) {
  const Response series = Post("page=QVCalendarEntry&Do=Entry&SH=1&Kind=repeat&Event=Standup&" + Day(6) +
                                   "&" + Times(9, 0, 9, 15) + "&Type=week&WDay=1&Limit=1&LimitDate.Year=2030"
                                   "&LimitDate.Month=5&LimitDate.Day=27&" + Users(ann_id_, bob_id_),
                               ann_);
  ASSERT_EQ(series.status, 302) << series.body;
  const std::string week = Get("page=CalendarWeek&id=" + std::to_string(bob_id_) + "&date=" + MayDate(13), bob_).body;
  const size_t at = week.find("eid=");
  ASSERT_NE(at, std::string::npos) << week;
  const int32_t eid = std::stoi(week.substr(at + 4));
  const std::string on_13 = View(13, eid, bob_);
  EXPECT_TRUE(Contains(on_13, "Every week, until 2030/5/27")) << on_13;
  const size_t decline_at = on_13.find("id=\"decline-form\"");
  ASSERT_NE(decline_at, std::string::npos) << on_13;
  const std::string decline_form = on_13.substr(decline_at, on_13.find("</form>", decline_at) - decline_at);
  EXPECT_TRUE(Contains(decline_form, "value=\"this\""));
  EXPECT_FALSE(Contains(decline_form, "value=\"after\"")) << "a decline offers no \"after\"";
  ASSERT_EQ(Post("page=CalendarView&Do=Decline&id=" + std::to_string(bob_id_) +
                     "&Date=" + MayDate(13) + "&EID=" + std::to_string(eid) +
                     "&RP=1&ApplyDate=" + MayDate(13) + "&SetDate=" + MayDate(13) + "&Type=week&Week=week&Day=1&WDay=1"
                     "&Limit=1&LimitDate=" + MayDate(27) + "&SetTime.Hour=9&SetTime.Minute=0&EndTime.Hour=9"
                     "&EndTime.Minute=15&Apply=this&UserNote=At+the+dentist+%3Cx%3E",
                 bob_)
                .status,
            302);
  const std::string declined = View(13, eid, ann_);
  EXPECT_TRUE(Contains(declined, "<span class=\"decline-note\">At the dentist &lt;x&gt;</span>")) << declined;
  EXPECT_TRUE(Contains(declined, "<li data-id=\"" + std::to_string(bob_id_) + "\">Bob &lt;B&gt;"));
  // The owner's notice of the decline carries the note, escaped.
  const std::string owners = Get("page=QVCalendarNotify", ann_).body;
  EXPECT_TRUE(Contains(owners, "<span class=\"decline-note\">Note: At the dentist &lt;x&gt;</span>")) << owners;
  const std::string on_20 = View(20, eid, ann_);
  EXPECT_FALSE(Contains(on_20, "At the dentist"));
  EXPECT_FALSE(Contains(on_20, "declined this occurrence"));

  // Bob's notice of the series goes to the recycle list, not away.
  const std::string notices = Get("page=QVCalendarNotify", bob_).body;
  const size_t nid_at = notices.find("name=\"NID\" value=\"");
  ASSERT_NE(nid_at, std::string::npos) << notices;
  const std::string nid = notices.substr(nid_at + 18, notices.find('"', nid_at + 18) - nid_at - 18);
  ASSERT_EQ(Post("page=QVCalendarNotify&Do=Remove&NID=" + nid, ann_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVCalendarNotify", bob_).body, "name=\"NID\" value=\"" + nid + "\""))
      << "nobody removes another user's notice";
  ASSERT_EQ(Post("page=QVCalendarNotify&Do=Remove&NID=" + nid, bob_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVCalendarNotify", bob_).body, "No notices."));
  const std::string dump = Dump("calendar.odb");
  const size_t recycle = dump.find("relation NotifyRecycle -> ");
  ASSERT_NE(recycle, std::string::npos) << dump;
  const std::string relation = "  object " + std::to_string(std::stoi(dump.substr(recycle + 26))) + " ";
  const size_t block = dump.find(relation);
  ASSERT_NE(block, std::string::npos) << dump;
  const std::string members = dump.substr(block, dump.find("\n  object ", block + 1) - block);
  EXPECT_TRUE(Contains(members + "\n", "member " + nid + "\n")) << "the notice waits in the recycle list\n" << members;

  // Declining a single event leaves it; the note stays with the occurrence.
  const int32_t single = Enter("Kind=single&Event=Review&" + Day(14) + "&" + EndDay(14) + "&" +
                                   Times(10, 0, 11, 0) + "&" + Users(ann_id_, bob_id_),
                               ann_);
  ASSERT_EQ(Post("page=CalendarView&Do=Decline&id=" + std::to_string(bob_id_) + "&Date=" + MayDate(14) + "&EID=" +
                     std::to_string(single) + "&UserNote=Away",
                 bob_)
                .status,
            302);
  const std::string left = View(14, single, ann_);
  EXPECT_FALSE(Contains(left, "<li data-id=\"" + std::to_string(bob_id_) + "\">")) << left;
  EXPECT_TRUE(Contains(left, "<li>Bob &lt;B&gt;: <span class=\"decline-note\">Away</span></li>")) << left;
}

// Every time a page shows is in the viewer's notation: Bob keeps the
// 12-hour clock, Cid the 24-hour one, and each page shows both the same
// moment in their own. An event from 22:00 to 02:00 names its end on its
// page, day and time.
TEST_F(SchedulePagesTest, EveryTimeShownFollowsTheViewersClock) {
  instance_.SetProperty("office.odb", bob_id_, "TimeNotation", "am/pm");
  instance_.SetProperty("office.odb", cid_id_, "TimeNotation", "24");
  const int32_t late = Enter("Kind=single&Event=Late&" + Day(7) + "&" + EndDay(8) + "&" +
                                 Times(22, 0, 2, 0) + "&" + Users(bob_id_, cid_id_),
                             ann_);
  ASSERT_GT(late, 0);
  Enter("Kind=single&Event=Busy&" + Day(9) + "&" + EndDay(9) + "&" + Times(9, 0, 13, 0) + "&UID=" +
            std::to_string(bob_id_),
        bob_);
  // Ann takes a call for each of them.
  for (int32_t for_whom : {bob_id_, cid_id_}) {
    ASSERT_EQ(Post("page=CalendarMemoHistory&Do=Entry&ID=" + std::to_string(for_whom) +
                       "&Whom=Oda&Request=Call+back&Writer=Ann",
                   ann_)
                  .status,
              302);
  }
  const std::string free_times = "page=QVCalendarFree&SH=1&" + Users(bob_id_, cid_id_) + "&" + Day(9) +
                                 "&" + EndDay(9) + "&SetTime=9&EndTime=15&Term=1&Unit=60&Type=1&MaxCount=0";
  struct Page {
    const char* what;
    std::string query;
    bool post;
    std::string part;  // the id of where in the page; empty: anywhere
    const char* end;
    const char* twelve;
    const char* twentyfour;
  };
  const Page pages[] = {
      {"the event page", "page=CalendarView&id=" + std::to_string(bob_id_) + "&date=" + MayDate(7) + "&eid=" +
           std::to_string(late), false, "event-time", "</dd>",
       "2030/5/7 10:00 PM &ndash; 2030/5/8 02:00 AM", "2030/5/7 22:00 &ndash; 2030/5/8 02:00"},
      {"the week", "page=CalendarWeek&date=" + std::string(kMonday), false, "", "", "10:00 PM", "22:00"},
      {"the day grid", "page=QVCalendarDay&date=" + MayDate(9), false, "", "", ">01:00 PM</div>",
       ">13:00</div>"},
      {"the notices", "page=QVCalendarNotify", false, "notices", "</table>", "2030/5/7 10:00 PM",
       "2030/5/7 22:00"},
      {"free times", free_times, true, "", "", "Thursday 2030/5/9 01:00 PM&ndash;02:00 PM",
       "Thursday 2030/5/9 13:00&ndash;14:00"},
  };
  for (const Page& page : pages) {
    for (const auto& [cookies, wanted, other] :
         {std::tuple{&bob_, page.twelve, page.twentyfour}, std::tuple{&cid_, page.twentyfour, page.twelve}}) {
      SCOPED_TRACE(std::string(page.what) + (cookies == &bob_ ? " for 12 hours" : " for 24 hours"));
      const Response response = page.post ? Post(page.query, *cookies) : Get(page.query, *cookies);
      ASSERT_EQ(response.status, 200) << response.body;
      const std::string shown =
          page.part.empty() ? response.body : Part(response.body, page.part, page.end);
      EXPECT_TRUE(Contains(shown, wanted)) << shown;
      EXPECT_FALSE(Contains(shown, other)) << shown;
    }
  }
  // A memo's time, taken at the request's moment, in each reader's notation.
  const std::string twelve = Part(Get("page=CalendarMemoHistory", bob_).body, "memos", "</table>");
  const std::string twentyfour = Part(Get("page=CalendarMemoHistory", cid_).body, "memos", "</table>");
  EXPECT_TRUE(Contains(twelve, " AM</td>") || Contains(twelve, " PM</td>")) << twelve;
  EXPECT_EQ(twentyfour.find(" AM</td>"), std::string::npos) << twentyfour;
  EXPECT_EQ(twentyfour.find(" PM</td>"), std::string::npos) << twentyfour;
}

TEST_F(SchedulePagesTest, FreeTimesBecomeATemporaryEventThatIsFixed) {
  Enter("Kind=single&Event=Busy&" + Day(9) + "&" + EndDay(9) + "&" + Times(9, 0, 11, 0) + "&UID=" +
            std::to_string(bob_id_),
        bob_);
  const Response found = Post("page=QVCalendarFree&SH=1&" + Users(ann_id_, bob_id_) + "&" + Day(9) + "&" +
                                  EndDay(9) + "&SetTime=9&EndTime=13&Term=1&Unit=60&Type=1&MaxCount=0",
                              ann_);
  EXPECT_TRUE(Contains(found.body, "name=\"ChooseDates\" value=\"0\"> Thursday 2030/5/9 11:00 AM&ndash;12:00 PM"))
      << found.body;
  EXPECT_TRUE(Contains(found.body, "name=\"ChooseDates\" value=\"1\"> Thursday 2030/5/9 12:00 PM&ndash;01:00 PM"));
  EXPECT_FALSE(Contains(found.body, "name=\"ChooseDates\" value=\"2\""));
  const Response entered = Post("page=QVCalendarFree&Do=Enter&SH=1&" + Users(ann_id_, bob_id_) +
                                    "&ChooseDates=0&ChooseDates=1&Temporary=1&Event=Review",
                                ann_);
  ASSERT_EQ(entered.status, 302) << entered.body;
  const std::string week = Get("page=CalendarWeek&id=" + std::to_string(bob_id_) + "&date=" + kMonday, bob_).body;
  EXPECT_TRUE(Contains(week, "11:00 AM Review")) << week;
  EXPECT_TRUE(Contains(week, "12:00 PM Review")) << week;
  const size_t second = week.find("eid=", week.find("12:00 PM Review") - 120);
  const int32_t candidate = std::stoi(week.substr(second + 4));
  const std::string view = View(9, candidate, ann_);
  EXPECT_TRUE(Contains(view, "name=\"TempFix" + std::to_string(candidate) + "\"")) << view;
  // The candidates are told apart by their times, not only their day.
  const std::string candidates = Part(view, "candidates", "</ul>");
  EXPECT_TRUE(Contains(candidates, "Candidate 1: Thursday 2030/5/9 11:00 AM&ndash;12:00 PM ")) << candidates;
  EXPECT_TRUE(Contains(candidates, "Candidate 2: Thursday 2030/5/9 12:00 PM&ndash;01:00 PM ")) << candidates;
  ASSERT_EQ(Post("page=CalendarView&Do=Fix&Date=" + MayDate(9) + "&EID=" + std::to_string(candidate) + "&TempFix" +
                     std::to_string(candidate) + "=1",
                 ann_)
                .status,
            302);
  const std::string fixed = Get("page=CalendarWeek&id=" + std::to_string(bob_id_) + "&date=" + kMonday, bob_).body;
  EXPECT_FALSE(Contains(fixed, "11:00 AM Review")) << fixed;
  EXPECT_TRUE(Contains(fixed, "12:00 PM Review"));
  EXPECT_FALSE(Contains(View(9, candidate, ann_), "fix-form"));
}

TEST_F(SchedulePagesTest, TheErrorPageNamesWhoAndWhatRefused) {
  const int32_t room = AddFacility("Room+1");
  Enter("Kind=single&Event=Booked&" + Day(7) + "&" + EndDay(7) + "&" + Times(10, 0, 11, 0) + "&UID=" +
            std::to_string(ann_id_) + "&FID=" + std::to_string(room),
        ann_);
  const std::string before = Dump("calendar.odb");
  const Response clash = Post("page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&Event=Mine&" + Day(7) + "&" +
                                  EndDay(7) + "&" + Times(10, 30, 11, 30) + "&UID=" +
                                  std::to_string(bob_id_) + "&FID=" + std::to_string(room),
                              bob_);
  // The form comes back filled in, the clash named above it.
  EXPECT_EQ(clash.status, 200);
  EXPECT_EQ(ErrorCode(clash), "14312") << clash.body;
  EXPECT_TRUE(Contains(clash.body, "Room 1: the facility is booked by another event at that time.")) << clash.body;
  EXPECT_FALSE(Contains(clash.body, "<dt>Record</dt>")) << "the facility is named, not numbered";
  EXPECT_TRUE(Contains(clash.body, "id=\"files-again\"")) << clash.body;
  EXPECT_TRUE(Contains(clash.body, "name=\"FID\" value=\"" + std::to_string(room) + "\" checked"))
      << clash.body;
  EXPECT_TRUE(Contains(clash.body, "name=\"Event\" type=\"text\" list=\"event-menu\" value=\"Mine\"")) << clash.body;
  EXPECT_EQ(Dump("calendar.odb"), before);

  // Bob and Cid keep Ann out of their calendars.
  for (const std::string& who : {bob_, cid_}) {
    ASSERT_EQ(Post("page=QVCalendarPersonal&Do=Access&All=10", who).status, 302);
  }
  const Response refused = Post("page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&Event=Mine&" + Day(8) + "&" +
                                    EndDay(8) + "&" + Times(10, 0, 11, 0) + "&" + Users(bob_id_, cid_id_),
                                ann_);
  EXPECT_EQ(ErrorCode(refused), "14302") << refused.body;
  EXPECT_TRUE(Contains(refused.body, "<li>Bob &lt;B&gt;</li>")) << refused.body;
  EXPECT_TRUE(Contains(refused.body, "<li>Cid</li>"));
}

// An import is an upload, then the import of the stored file; the rows it
// refused are listed with their codes, the others are stored.
TEST_F(SchedulePagesTest, ImportsListTheRowsTheyRefused) {
  struct Import {
    const char* page;
    const char* upload;
    const char* import;
    const char* file;
    std::string cookies;
    const char* stored;
  } imports[] = {
      {"QVCalendarAdmin", "UploadFacilities", "ImportFacilities", ",Room 2,Floors,memo\n, ,x,\n", admin_,
       "value=\"Room 2\""},
      {"QVCalendarAdmin", "UploadHolidays", "ImportHolidays", "2030/5/8,Founders\n2030/13/1,Bad\n", admin_,
       "Founders"},
      {"QVCalendarPersonal", "Upload", "Import", "3/14,Pi day\n5/5,\n", ann_, "3/14 Pi day"},
  };
  for (const Import& i : imports) {
    SCOPED_TRACE(i.page + std::string(" ") + i.import);
    const Response uploaded = instance_.Run(cgitest::MultipartPost(
        {{"page", i.page}, {"Do", i.upload}}, {{"File", "rows.csv", "text/csv", i.file}}, i.cookies));
    ASSERT_EQ(uploaded.status, 302) << uploaded.body;
    EXPECT_TRUE(Contains(uploaded.Header("Location"), std::string("Step=") + i.import));
    const Response imported =
        Post(std::string("page=") + i.page + "&rw=1&Do=" + i.import, i.cookies);
    EXPECT_EQ(imported.status, 200) << imported.raw;
    EXPECT_TRUE(Contains(imported.body, "<tr><td class=\"num\">2</td><td class=\"num\">")) << imported.body;
    EXPECT_TRUE(Contains(Get(std::string("page=") + i.page + "&date=" + MayDate(1), i.cookies).body, i.stored));
  }
}

TEST_F(SchedulePagesTest, AdministrationAsksForTheAdministratorPassword) {
  const std::string before = Dump("calendar.odb");
  const std::string office = Dump("office.odb");
  for (const std::string& body : std::vector<std::string>{
           "page=QVCalendarAdmin&Do=SetHoliday&HDate.Year=2030&HDate.Month=5&HDate.Day=9&Name=Mine",
           "page=QVCalendarAdmin&Do=Settings&SaveMonths=1&Advance=1&Regular=1",
           "page=QVCalendarAdmin&rw=1&Do=AddFacility&Name=Mine&GID=0"}) {
    const Response answer = Post(body, bob_);
    EXPECT_NE(answer.status, 302) << body;
    EXPECT_TRUE(Contains(answer.body, "name=\"Password\"")) << body << answer.body;
  }
  const Response page = Get("page=QVCalendarAdmin", bob_);
  EXPECT_TRUE(Contains(page.body, "name=\"Password\"")) << page.body;
  EXPECT_FALSE(Contains(page.body, "Schedule administration"));
  EXPECT_EQ(Dump("calendar.odb"), before);
  EXPECT_EQ(Dump("office.odb"), office);
  // The commands check too, whatever page calls them.
  instance_.WritePage("CalHoliday", "'$Command.Calendar.SetHoliday\n'$Command.Facility.Add\nDone\n");
  const Response direct = Post("page=CalHoliday&HDate=" + MayDate(9) + "&Name=Mine&rw=1", bob_);
  EXPECT_EQ(ErrorCode(direct), "10104") << direct.body;
  EXPECT_EQ(Dump("calendar.odb"), before);
}

// The entry form offers the user's draft files (here one the mail composer
// would keep); a ticked one is attached to the new event, and another
// user's form never lists it.
TEST_F(SchedulePagesTest, TheEntryFormAttachesFilesFromTheDrafts) {
  instance_.WritePage("MakeDraft",
                      "'$System.Access \"Login\"\n'$newdraft = $Command.Personal.AttachFile\n"
                      "'$System.Redirect \"qrv4.exe?page=MakeDraft&F=$newdraft\"\n");
  const Response made = instance_.Run(cgitest::MultipartPost(
      {{"page", "MakeDraft"}}, {{"File", "agenda.txt", "text/plain", "1. figures"}}, ann_));
  ASSERT_EQ(made.status, 302) << made.body;
  const std::string location = made.Header("Location");
  const std::string draft = location.substr(location.rfind('=') + 1);
  ASSERT_FALSE(draft.empty() || draft == "0") << location;

  const std::string form = Get("page=QVCalendarEntry&Kind=single", ann_).body;
  const std::string box = "<input type=\"checkbox\" name=\"File\" value=\"" + draft + "\"";
  EXPECT_TRUE(Contains(form, box + " > <bdi>agenda.txt</bdi></label>")) << form;
  EXPECT_TRUE(Contains(Get("page=QVCalendarEntry&Kind=single&File=" + draft, ann_).body,
                       box + " checked> <bdi>agenda.txt</bdi></label>"));
  EXPECT_FALSE(Contains(Get("page=QVCalendarEntry&Kind=single", bob_).body, "agenda.txt"));
  EXPECT_FALSE(Contains(Get("page=QVCalendarEntry&Kind=banner", ann_).body, "agenda.txt"));

  const int32_t eid = Enter("Kind=single&Event=Review&" + Day(14) + "&" + EndDay(14) + "&" +
                                Times(9, 0, 10, 0) + "&UID=" + std::to_string(ann_id_) +
                                "&File=" + draft,
                            ann_);
  ASSERT_NE(eid, 0);
  const std::string shown = View(14, eid, ann_);
  EXPECT_TRUE(Contains(shown, "agenda.txt")) << shown;
  const size_t at = shown.find("?page=QVCalendarDownload");
  ASSERT_NE(at, std::string::npos) << shown;
  const size_t id_at = shown.find("&amp;id=", at) + 8;
  const std::string file_id = shown.substr(id_at, shown.find('&', id_at) - id_at);
  EXPECT_EQ(Get("page=QVCalendarDownload&ct=1&id=" + file_id + "&aid=" + std::to_string(eid), ann_)
                .body,
            "1. figures");
}

// Ann in New York enters "every Tuesday 10:00-11:00" from 26 October to 30
// November 2027, across the change back of 7 November. She sees 10:00 on
// every Tuesday; Bob in Tokyo and Cid in UTC see the meeting where it
// happens, an hour later after the change (for Bob on the next day).
TEST_F(SchedulePagesTest, ASeriesAcrossTheChangeBackKeepsItsInstantOnEveryPage) {
  instance_.SetProperty("office.odb", ann_id_, "Timezone", "EST5EDT");
  instance_.SetProperty("office.odb", bob_id_, "Timezone", "JST-9");
  instance_.SetProperty("office.odb", cid_id_, "Timezone", "UTC0");
  ASSERT_EQ(Post("page=QVCalendarEntry&Do=Entry&SH=1&Kind=repeat&Event=Tuesday+review"
                 "&SetDate.Year=2027&SetDate.Month=10&SetDate.Day=26&" + Times(10, 0, 11, 0) +
                     "&Type=week&WDay=2&Limit=1&LimitDate.Year=2027&LimitDate.Month=11"
                     "&LimitDate.Day=30&UID=" + std::to_string(ann_id_) + "&UID=" +
                     std::to_string(bob_id_) + "&UID=" + std::to_string(cid_id_),
                 ann_)
                .status,
            302);
  struct Case {
    const std::string* viewer;
    const char* day;
    const char* time;
  } cases[] = {
      {&ann_, "da.2027.10.26", "10:00 AM-11:00 AM"}, {&ann_, "da.2027.11.16", "10:00 AM-11:00 AM"},
      {&cid_, "da.2027.10.26", "02:00 PM-03:00 PM"}, {&cid_, "da.2027.11.16", "03:00 PM-04:00 PM"},
      {&bob_, "da.2027.10.26", "11:00 PM-10/27"}, {&bob_, "da.2027.11.17", "12:00 AM-01:00 AM"},
  };
  for (const Case& c : cases) {
    const std::string where = std::string(c.day) + " " + c.time;
    const std::string day = Get("page=QVCalendarDay&id=" + std::to_string(ann_id_) + "&date=" + c.day,
                                *c.viewer)
                                .body;
    // The event's link text: its time, then its title.
    const size_t title = day.find(" Tuesday review");
    ASSERT_NE(title, std::string::npos) << where << day;
    const size_t text = day.rfind('>', title) + 1;
    EXPECT_EQ(day.substr(text, title - text), c.time) << where;
    // The week and the month list it on that day with its start.
    for (const char* page : {"CalendarWeek", "QVCalendarMonth"}) {
      const std::string body = Get(std::string("page=") + page + "&id=" +
                                       std::to_string(ann_id_) + "&date=" + c.day,
                                   *c.viewer)
                                   .body;
      const size_t link = body.find(std::string("date=") + c.day + "&eid=");
      ASSERT_NE(link, std::string::npos) << where << " " << page << body;
      const size_t from = body.find('>', link) + 1;
      EXPECT_EQ(body.substr(from, body.find(" Tuesday review", from) - from),
                std::string(c.time).substr(0, 8))
          << where << " " << page;
    }
  }
}

}  // namespace

// One stopped instant, 2030-05-07 20:30 UTC, for three people: Tuesday
// morning in Hawaii, Tuesday evening at UTC, Wednesday morning fourteen
// hours ahead. Each sees their own today and their own time of a memo left
// at that instant, whatever the server's zone or the zone of who left it.
TEST_F(SchedulePagesTest, TodayAndAMemosTimeAreTheViewersOwn) {
  clock_ = "1904416200";
  struct Case {
    const char* zone;
    std::string* cookies;
    int32_t id;
    const char* today;
    const char* received;
  } cases[] = {
      {"HST10", &ann_, ann_id_, "2030-5-7", "2030/5/7 10:30 AM"},
      {"UTC0", &bob_, bob_id_, "2030-5-7", "2030/5/7 08:30 PM"},
      {"LIN-14", &cid_, cid_id_, "2030-5-8", "2030/5/8 10:30 AM"},
  };
  for (const Case& c : cases) instance_.SetProperty("office.odb", c.id, "Timezone", c.zone);
  for (const Case& c : cases) {
    // The week and the month of 6 May, the same days for everybody.
    EXPECT_EQ(Today(Get("page=CalendarWeek&date=" + std::string(kMonday), *c.cookies).body), c.today) << c.zone;
    EXPECT_EQ(Today(Get("page=QVCalendarMonth&date=" + std::string(kMonday), *c.cookies).body), c.today)
        << c.zone;
    // Without a date the views open on the viewer's today, also on the
    // first request, before any cookie names the zone.
    const std::string week = Get("page=CalendarWeek", *c.cookies).body;
    EXPECT_EQ(Today(week), c.today) << c.zone;
    std::string shown = c.today;
    std::replace(shown.begin(), shown.end(), '-', '/');
    const std::string day = Get("page=QVCalendarDay", *c.cookies).body;
    EXPECT_TRUE(Contains(Part(day, "day-title", "</h3>"), " " + shown)) << c.zone << Part(day, "day-title", "</h3>");
    // Ann, in Hawaii, takes the call for each of them.
    ASSERT_EQ(Post("page=CalendarMemoHistory&Do=Entry&ID=" + std::to_string(c.id) +
                       "&Whom=Oda+%3Cb%3E&Request=Call+back&Writer=Ann",
                   ann_)
                  .status,
              302);
    const std::string memos = Get("page=CalendarMemoHistory", *c.cookies).body;
    const std::string list = Part(memos, "memos", "</table>");
    EXPECT_TRUE(Contains(list, ">" + std::string(c.received) + "</td>")) << c.zone << list;
    EXPECT_TRUE(Contains(list, "<td data-label=\"Caller\">Oda &lt;b&gt;</td>")) << list;
  }
}

// A series offers facilities only where repeating events may reserve them;
// otherwise the form says why there are none, where a single event still
// offers them.
TEST_F(SchedulePagesTest, ARepeatingEventOffersFacilitiesOnlyWhereRepeatsMayReserveThem) {
  AddFacility("Room+A");
  const std::string repeat = "page=QVCalendarEntry&Kind=repeat&SetDate=" + std::string(kMonday);
  const std::string off = Get(repeat, ann_).body;
  EXPECT_FALSE(Contains(off, "name=\"FID\"")) << off;
  EXPECT_TRUE(Contains(off, "id=\"no-repeat-facilities\""));
  const std::string single = Get("page=QVCalendarEntry&Kind=single&SetDate=" + std::string(kMonday), ann_).body;
  EXPECT_TRUE(Contains(single, "name=\"FID\""));
  EXPECT_FALSE(Contains(single, "no-repeat-facilities"));
  ASSERT_EQ(Post("page=QVCalendarAdmin&rw=1&Do=Settings&SaveMonths=12&Advance=0&Regular=1&Unit=30", admin_).status,
            302);
  const std::string on = Get(repeat, ann_).body;
  EXPECT_TRUE(Contains(on, "name=\"FID\"")) << on;
  EXPECT_FALSE(Contains(on, "no-repeat-facilities"));
}

// Deleting an event that others take part in, or that another person made,
// asks once on the page and deletes only the confirmed POST; the viewer's
// own event of their own goes at once. Whoever made an event cannot decline
// it, an event without a title is called so, and the overlap mark has words.
TEST_F(SchedulePagesTest, DeletingAnEventOfOthersAsksOnce) {
  const int32_t shared = Enter("Kind=single&Event=Review&" + Day(7) + "&" + EndDay(7) + "&" +
                                   Times(10, 0, 11, 0) + "&" + Users(ann_id_, bob_id_),
                               ann_);
  const int32_t own = Enter("Kind=single&Event=Dentist&" + Day(7) + "&" + EndDay(7) + "&" +
                                Times(10, 30, 11, 30) + "&UID=" + std::to_string(ann_id_),
                            ann_);
  const std::string week = "page=CalendarWeek&id=" + std::to_string(ann_id_) + "&date=" + kMonday;
  const auto listed = [&](const std::string& title) { return Contains(Get(week, ann_).body, title); };

  // The creator takes part but has nothing to decline; Bob has.
  EXPECT_FALSE(Contains(View(7, shared, ann_), "id=\"decline-form\""));
  EXPECT_TRUE(Contains(View(7, shared, bob_), "id=\"decline-form\""));

  const std::string remove = "page=CalendarView&Do=Delete&id=" + std::to_string(ann_id_) + "&Date=" + MayDate(7) + "&EID=";
  struct Case {
    const char* what;
    int32_t eid;
    std::string* cookies;
    const char* title;
  } cases[] = {
      {"Ann's event that Bob takes part in", shared, &ann_, "AM Review"},
      {"Ann's event, deleted by Cid", own, &cid_, "AM Dentist"},
  };
  for (const Case& c : cases) {
    const Response asked = Post(remove + std::to_string(c.eid), *c.cookies);
    ASSERT_EQ(asked.status, 302) << c.what;
    const std::string location = asked.Header("Location");
    EXPECT_TRUE(Contains(location, "page=CalendarView") && Contains(location, "AskDelete=1")) << location;
    EXPECT_TRUE(listed(c.title)) << c.what << ": nothing is deleted before the answer";
    const std::string query = location.substr(location.find('?') + 1);
    const std::string confirm = Part(Get(query, *c.cookies).body, "delete-confirm", "</div>");
    EXPECT_TRUE(Contains(confirm, "<form method=\"post\"")) << c.what << confirm;
    EXPECT_TRUE(Contains(confirm, "name=\"Confirm\" value=\"1\""));
    EXPECT_TRUE(Contains(confirm, "name=\"EID\" value=\"" + std::to_string(c.eid) + "\""));
    ASSERT_EQ(Post(remove + std::to_string(c.eid) + "&Confirm=1", *c.cookies).status, 302);
    EXPECT_FALSE(listed(c.title)) << c.what;
  }
  // The viewer's own event of their own goes at once.
  const int32_t mine = Enter("Kind=single&Event=Lunch&" + Day(8) + "&" + EndDay(8) + "&" +
                                 Times(12, 0, 13, 0) + "&UID=" + std::to_string(ann_id_),
                             ann_);
  const Response gone = Post("page=CalendarView&Do=Delete&id=" + std::to_string(ann_id_) +
                                 "&Date=" + MayDate(8) + "&EID=" + std::to_string(mine),
                             ann_);
  EXPECT_TRUE(Contains(gone.Header("Location"), "page=CalendarWeek")) << gone.Header("Location");
  EXPECT_FALSE(listed("PM Lunch"));

  // No title at all; two events at one time.
  const int32_t untitled = Enter("Kind=single&Event=&Detail=&" + Day(9) + "&" + EndDay(9) + "&" +
                                     Times(9, 0, 10, 0) + "&UID=" + std::to_string(ann_id_),
                                 ann_);
  const std::string untitled_view = View(9, untitled, ann_);
  EXPECT_TRUE(Contains(untitled_view, "<h2 id=\"event-title\">(no title)</h2>")) << untitled_view;
  Enter("Kind=single&Event=Call&" + Day(9) + "&" + EndDay(9) + "&" + Times(9, 30, 10, 30) + "&UID=" +
            std::to_string(ann_id_),
        ann_);
  EXPECT_TRUE(Contains(Get(week, ann_).body,
                       "<span class=\"conflict\"><span aria-hidden=\"true\">X</span><span "
                       "class=\"visually-hidden\">overlaps</span></span>"));
}

// Notices show the occurrence in the reader's zone, whoever acted: Ann, in
// Tokyo, enters and deletes a meeting at 08:00 on 31 December, which is
// 23:00 the day before at UTC and 13:00 the day before in Hawaii.
TEST_F(SchedulePagesTest, NoticesShowTheOccurrenceInTheReadersZone) {
  instance_.SetProperty("office.odb", ann_id_, "Timezone", "JST-9");
  instance_.SetProperty("office.odb", bob_id_, "Timezone", "UTC0");
  instance_.SetProperty("office.odb", cid_id_, "Timezone", "HST10");
  const int32_t meeting =
      Enter("Kind=single&Event=Review&SetDate.Year=2030&SetDate.Month=12&SetDate.Day=31&EndDate.Year=2030"
            "&EndDate.Month=12&EndDate.Day=31&" + Times(8, 0, 9, 0) + "&UID=" + std::to_string(ann_id_) +
            "&UID=" + std::to_string(bob_id_) + "&UID=" + std::to_string(cid_id_),
            ann_);
  ASSERT_NE(meeting, 0);
  const auto notice_date = [&](const std::string& cookies) {
    const std::string list = Part(Get("page=QVCalendarNotify", cookies).body, "notices", "</table>");
    const std::string key = "<td data-label=\"Date\">";
    const size_t at = list.rfind(key);
    if (at == std::string::npos) return std::string();
    return list.substr(at + key.size(), list.find("</td>", at) - at - key.size());
  };
  EXPECT_EQ(notice_date(bob_), "2030/12/30 11:00 PM");
  EXPECT_EQ(notice_date(cid_), "2030/12/30 01:00 PM");
  // The link opens the occurrence on the reader's day.
  EXPECT_TRUE(Contains(Get("page=QVCalendarNotify", cid_).body, "date=da.2030.12.30&amp;eid=" + std::to_string(meeting)));
  // The search finds it on the reader's day, at the reader's time.
  const std::string found =
      Part(Post("page=QVCalendarSearch&Words=Review&id=" + std::to_string(ann_id_) +
                    "&SFrom=da.2030.12.1&STo=da.2031.1.31",
                cid_)
               .body,
           "results", "</ul>");
  EXPECT_TRUE(Contains(found, "2030/12/30</span>")) << found;
  EXPECT_TRUE(Contains(found, "01:00 PM")) << found;

  ASSERT_EQ(Post("page=CalendarView&Do=Delete&Confirm=1&id=" + std::to_string(ann_id_) +
                     "&Date=da.2030.12.31&EID=" + std::to_string(meeting),
                 ann_)
                .status,
            302);
  const std::string deleted = Get("page=QVCalendarNotify", bob_).body;
  EXPECT_TRUE(Contains(deleted, "data-type=\"Delete\"")) << deleted;
  EXPECT_EQ(notice_date(bob_), "2030/12/30 11:00 PM");
  EXPECT_EQ(notice_date(cid_), "2030/12/30 01:00 PM");

  // A series on Monday mornings in Tokyo starts on Sunday evenings at UTC.
  ASSERT_EQ(Post("page=QVCalendarEntry&Do=Entry&SH=1&Kind=repeat&Event=Standup&" + Day(6) + "&" +
                     Times(8, 0, 8, 15) + "&Type=week&WDay=1&Limit=1&LimitDate.Year=2030"
                     "&LimitDate.Month=5&LimitDate.Day=27&" + Users(ann_id_, bob_id_),
                 ann_)
                .status,
            302);
  EXPECT_EQ(notice_date(bob_), "2030/5/5 11:00 PM");
}
