// A private event on every path that shows, lists, exports or changes an
// event, through qrv4.exe as CGI against a temporary instance with the
// site's own pages. Ann owns a private and a public event; Bob shares the
// group Team with her; Cid is an outsider. Only Ann reads the private one:
// the others see its time and "(Private)" on the views (hers, the group's,
// the room's), cannot open, attach, search, change, decline or delete it,
// whatever the calendar access list says, and the composer offers each
// user only events of their own schedule that they may read. The public
// event reads the same for everybody.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/office_test.h"
#include "tests/schedule_week.h"

namespace {

using cgitest::Contains;
using cgitest::kMonday;
using cgitest::MayDate;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

// Both events are on Wednesday the 8th.
const std::string kDay = MayDate(8);
const char kSecret[] = "Secret plan";
const char kMemo[] = "Behind the station";
const char kOpen[] = "Open meeting";

class PrivateEventPathsTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    utc_ = true;
    instance_.SetAdminPassword("admin pw");
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    bob_id_ = AddSignedInUser("bob", "Bob", "pw-bob", &bob_);
    cid_id_ = AddSignedInUser("cid", "Cid", "pw-cid", &cid_);
    const auto [group, code] = cgitest::RunProgram(
        ODBTOOL_PROGRAM, {"addgroup", instance_.directory(), "Team", "ann", "bob"}, {}, "",
        instance_.directory());
    ASSERT_EQ(code, 0) << group;
    team_ = group.substr(6, group.find(' ', 6) - 6);
    const std::string admin = SignInAdministrator(ann_);
    ASSERT_EQ(Post("page=QVCalendarAdmin&rw=1&Do=AddFacility&GID=0&Name=Room", admin).status, 302);
    const std::string dump = cgitest::RunProgram(
        ODBTOOL_PROGRAM, {"dump", instance_.directory() + "qrv4v2/data/office.odb"}, {}, "",
        instance_.directory()).first;
    const size_t record = dump.rfind("class Record");
    ASSERT_NE(record, std::string::npos) << dump;
    room_ = std::to_string(std::stoi(dump.substr(dump.rfind("object ", record) + 7)));

    private_ = Enter("Event=Secret+plan&Memo=Behind+the+station&Private=1&FID=" + room_ +
                     "&SetTime.Hour=14&EndTime.Hour=15");
    public_ = Enter("Event=Open+meeting&SetTime.Hour=10&EndTime.Hour=11");
    ASSERT_FALSE(private_.empty());
    ASSERT_FALSE(public_.empty());
  }

  // Ann's event on the 8th, with Ann as its one participant; its id.
  std::string Enter(const std::string& fields, const std::string& day = "2030.5.8") {
    const size_t month_at = day.find('.'), day_at = day.rfind('.');
    const std::string year = day.substr(0, month_at);
    const std::string month = day.substr(month_at + 1, day_at - month_at - 1);
    const std::string mday = day.substr(day_at + 1);
    const Response answer = Post(
        "page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&" + fields + "&SetTime.Minute=0&EndTime.Minute=0" +
            "&SetDate.Year=" + year + "&SetDate.Month=" + month + "&SetDate.Day=" + mday +
            "&EndDate.Year=" + year + "&EndDate.Month=" + month + "&EndDate.Day=" + mday +
            "&UID=" + std::to_string(ann_id_),
        ann_);
    EXPECT_EQ(answer.status, 302) << fields << answer.body;
    const std::string location = answer.Header("Location");
    const size_t at = location.find("&eid=");
    return at == std::string::npos ? "" : location.substr(at + 5, location.find('&', at + 5) - at - 5);
  }
  std::string Ann() const { return std::to_string(ann_id_); }

  int32_t ann_id_ = 0, bob_id_ = 0, cid_id_ = 0;
  std::string ann_, bob_, cid_, team_, room_, private_, public_;
};

TEST_F(PrivateEventPathsTest, OnlyItsReadersSeeMoreOfAPrivateEventThanItsTime) {
  struct Path {
    const char* what;
    std::string query;
    bool post;
    // What a reader finds of the event on the path; a non-reader of the
    // private event finds none of it, and "(Private)" where `marks` is set.
    std::string (*found)(const std::string& title, const std::string& eid);
    // Whether the path lists the public event (the room's week holds only
    // what books the room) and marks a hidden event "(Private)".
    bool lists_public, marks;
  };
  const auto title = [](const std::string& t, const std::string&) { return t; };
  const auto option = [](const std::string&, const std::string& eid) {
    return "<option value=\"" + eid + "\">";
  };
  const std::string week = "&date=" + std::string(kMonday);
  const std::vector<Path> paths = {
      {"her week", "page=CalendarWeek&id=" + Ann() + week, false, title, true, true},
      {"her day", "page=QVCalendarDay&id=" + Ann() + "&date=" + kDay, false, title, true, true},
      {"her month", "page=QVCalendarMonth&id=" + Ann() + week, false, title, true, true},
      {"the group's week", "page=CalendarWeek&id=" + team_ + week, false, title, true, true},
      {"the room's week", "page=CalendarWeek&id=" + room_ + week, false, title, false, true},
      {"the search", "page=QVCalendarSearch&Words=e&id=" + Ann() + "&SFrom=" + MayDate(1) + "&STo=" + MayDate(31),
       true, title, true, false},
      {"the composer's events", "page=QVMailCompose&EventDay=" + std::string(kDay), false, option,
       true, false},
  };
  struct Viewer {
    const char* who;
    const std::string& cookies;
    bool owner;
  } viewers[] = {{"Ann, the owner", ann_, true}, {"Bob, of her group", bob_, false},
                 {"Cid, an outsider", cid_, false}};
  for (const Viewer& viewer : viewers) {
    for (const Path& path : paths) {
      SCOPED_TRACE(std::string(viewer.who) + " on " + path.what);
      const Response page = path.post ? Post(path.query, viewer.cookies) : Get(path.query, viewer.cookies);
      ASSERT_EQ(ErrorCode(page), "") << page.body;
      const std::string& body = page.body;
      const bool composer = path.found == +option;
      // The composer offers only the user's own events.
      const bool reads_public = path.lists_public && (viewer.owner || !composer);
      EXPECT_EQ(Contains(body, path.found(kOpen, public_)), reads_public) << body;
      EXPECT_EQ(Contains(body, path.found(kSecret, private_)), viewer.owner) << body;
      EXPECT_EQ(Contains(body, "Secret"), viewer.owner) << body;
      if (!viewer.owner) {
        EXPECT_FALSE(Contains(body, "eid=" + private_ + "&")) << "no link to it";
        EXPECT_FALSE(Contains(body, "EventID=" + private_));
        EXPECT_TRUE(!path.marks || Contains(body, "(Private)")) << body;
      }
    }
  }
}

TEST_F(PrivateEventPathsTest, OnlyItsReadersOpenOrExportAPrivateEvent) {
  const auto view = [&](const std::string& calendar, const std::string& eid) {
    return "page=CalendarView&id=" + calendar + "&date=" + kDay + "&eid=" + eid;
  };
  for (const auto& [who, cookies, owner] :
       {std::tuple{"Ann", ann_, true}, std::tuple{"Bob", bob_, false}, std::tuple{"Cid", cid_, false}}) {
    SCOPED_TRACE(who);
    // The event page, from her calendar and from the group's.
    for (const std::string& calendar : {Ann(), team_}) {
      const std::string shown = Get(view(calendar, private_), cookies).body;
      EXPECT_EQ(Contains(shown, kSecret), owner) << shown;
      EXPECT_EQ(Contains(shown, kMemo), owner);
      EXPECT_EQ(Contains(shown, "delete-form"), owner);
      EXPECT_TRUE(owner || Contains(shown, "<h2 id=\"event-title\">(Private)</h2>")) << shown;
      const std::string open = Get(view(calendar, public_), cookies).body;
      EXPECT_TRUE(Contains(open, "<h2 id=\"event-title\">" + std::string(kOpen))) << open;
    }
    // The change form.
    const Response form = Get("page=QVCalendarEntry&EID=" + private_ + "&date=" + kDay, cookies);
    EXPECT_EQ(ErrorCode(form), owner ? "" : "501");
    EXPECT_EQ(Contains(form.body, kSecret), owner);
    // Attached to a mail as a vCalendar.
    for (const auto& [eid, readable] : {std::pair{private_, owner}, std::pair{public_, true}}) {
      const Response attached = Post("page=QVMailCompose&Do=Event&EventDay=" + std::string(kDay) +
                                         "&EventID=" + eid + "&To=x%40example.jp",
                                     cookies);
      EXPECT_EQ(ErrorCode(attached), readable ? "" : "501") << eid << attached.body;
      EXPECT_EQ(Contains(attached.body, ".vcs"), readable) << eid << attached.body;
      EXPECT_FALSE(Contains(attached.body, kMemo) && !readable);
    }
  }
}

// With every calendar access list empty (nobody refused), a user who may
// not read the private event still cannot change, decline or delete it;
// its owner can.
TEST_F(PrivateEventPathsTest, OnlyItsReadersChangeDeclineOrDeleteAPrivateEvent) {
  const std::string when = "&" + cgitest::Day(8) + "&" + cgitest::EndDay(8) + "&" + cgitest::Times(16, 0, 17, 0);
  const std::string event = "&Date=" + std::string(kDay) + "&EID=" + private_;
  const std::vector<std::string> changes = {
      "page=QVCalendarEntry&Do=Modify&Kind=single&SH=1&Event=Taken" + when + event + "&UID=" +
          std::to_string(bob_id_) + "&UID=" + std::to_string(cid_id_),
      "page=CalendarView&Do=Decline&id=" + Ann() + event + when + "&UserNote=no",
      "page=CalendarView&Do=Delete&id=" + Ann() + event,
      "page=CalendarView&Do=DeleteFile&id=" + Ann() + event + "&FileID=1",
  };
  for (const std::string& cookies : {bob_, cid_}) {
    for (const std::string& change : changes) {
      EXPECT_EQ(ErrorCode(Post(change, cookies)), "501") << change;
    }
  }
  const std::string kept = Get("page=CalendarView&id=" + Ann() + "&date=" + kDay + "&eid=" + private_, ann_).body;
  EXPECT_TRUE(Contains(kept, kSecret)) << kept;
  EXPECT_FALSE(Contains(Get("page=QVCalendarNotify", bob_).body, kSecret));
  EXPECT_FALSE(Contains(Get("page=QVCalendarNotify", cid_).body, kSecret));

  EXPECT_EQ(Post(changes[0], ann_).status, 302);
  // Bob and Cid take part in it: the owner deletes it once she confirmed.
  const Response deleted = Post(changes[2] + "&Confirm=1", ann_);
  EXPECT_EQ(deleted.status, 302) << deleted.body;
  EXPECT_EQ(ErrorCode(Get("page=CalendarView&id=" + Ann() + "&date=" + kDay + "&eid=" + private_, ann_)),
            "501");
}

// The sync client's download lists the user's own events only: Ann's
// private event goes to Ann's device in full and to nobody else's.
TEST_F(PrivateEventPathsTest, ASyncDownloadCarriesOnlyTheUsersOwnEvents) {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  gmtime_r(&now, &today);
  const std::string day = std::to_string(today.tm_year + 1900) + "." + std::to_string(today.tm_mon + 1) +
                          "." + std::to_string(today.tm_mday);
  const std::string eid = Enter("Event=Secret+plan&Memo=Behind+the+station&Private=1&UID=" +
                                    std::to_string(bob_id_) + "&SetTime.Hour=20&EndTime.Hour=21",
                                day);
  ASSERT_FALSE(eid.empty());
  EXPECT_TRUE(Contains(Get("page=SyncCalendar", ann_).body, kMemo));
  EXPECT_TRUE(Contains(Get("page=SyncCalendar", bob_).body, kMemo)) << "Bob takes part in it";
  const std::string outsider = Get("page=SyncCalendar", cid_).body;
  EXPECT_FALSE(Contains(outsider, kSecret)) << outsider;
  EXPECT_FALSE(Contains(outsider, eid + ","));
}

}  // namespace
