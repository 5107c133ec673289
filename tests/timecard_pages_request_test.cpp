// The time card's and the phone memos' pages as a browser meets them:
// qrv4.exe run as CGI against a temporary instance with the site's own
// pages. What they guard: a form login stamps the arrival (not with
// "notimecard"), the first request of a working day closes the day before,
// working days and the present are each user's own wherever the server
// keeps time, another user's card and the settings are the administrator's, a memo
// shows only to its recipient and is written escaped, and the error page
// has words for a correction out of order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file.h"
#include "tests/cgi_harness.h"
#include "tests/form_fields.h"
#include "tests/office_test.h"
#include "tests/schedule_week.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

const char kMemo[] = "<script>alert(1)</script> & \"q\"";
const char kMemoForm[] = "%3Cscript%3Ealert%281%29%3C%2Fscript%3E+%26+%22q%22";
// The framework leaves a lone "&" as it is: no markup can be made of it.
const char kMemoEscaped[] = "&lt;script&gt;alert(1)&lt;/script&gt; & &quot;q&quot;";

// The date fields of the working day that holds the moment: days begin at
// 4:00 UTC.
std::string WorkDateOf(time_t moment) {
  const time_t working = moment - 4 * 3600;
  struct tm day {};
  gmtime_r(&working, &day);
  return "WorkDate.Year=" + std::to_string(day.tm_year + 1900) +
         "&WorkDate.Month=" + std::to_string(day.tm_mon + 1) +
         "&WorkDate.Day=" + std::to_string(day.tm_mday);
}

class TimeCardPagesTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    instance_.SetAdminPassword("admin pw");
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    bob_id_ = AddSignedInUser("bob", "Bob <B>", "pw-bob", &bob_);
    // Working days are each user's own: in UTC, as the server's, the
    // working days that WorkDateOf computes are theirs at any hour.
    for (const int32_t user : {ann_id_, bob_id_}) {
      instance_.SetProperty("office.odb", user, "Timezone", "UTC0");
    }
  }
  int32_t PersonalConfig(int32_t user_id) {
    const std::string dump = Dump(user_id);
    const size_t at = dump.find("child Config -> ");
    EXPECT_NE(at, std::string::npos) << dump;
    return at == std::string::npos ? 0 : std::stoi(dump.substr(at + 16));
  }
  // A colleague's row of the presence table, to the row's end.
  static std::string ColleagueRow(const std::string& body, const std::string& account) {
    const size_t at = body.find("<tr data-user=\"" + account + "\"");
    if (at == std::string::npos) return "";
    return body.substr(at, body.find("</tr>", at) - at);
  }
  std::string Dump(int32_t user_id) {
    const auto [dump, code] = cgitest::RunProgram(
        ODBTOOL_PROGRAM,
        {"dump", instance_.directory() + "qrv4v2/data/personal/" + std::to_string(user_id) + ".odb"},
        {}, "", instance_.directory());
    EXPECT_EQ(code, 0) << dump;
    return dump;
  }
  static int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }
  // The text of today's stamp on the time card page ("" when none).
  static std::string TodayStamp(const std::string& body, const char* name) {
    const std::string start = std::string("data-stamp=\"") + name + "\">";
    const size_t at = body.find(start);
    if (at == std::string::npos) return "missing";
    const size_t from = at + start.size();
    return body.substr(from, body.find("</dd>", from) - from);
  }

  int32_t ann_id_ = 0;
  int32_t bob_id_ = 0;
  std::string ann_, bob_;
};

TEST_F(TimeCardPagesTest, AFormLoginArrivesAndTheNextWorkingDayClosesTheLast) {
  const Response quiet =
      Post("_System=Login&_Login=1&_Account=ann&Password=pw-ann&notimecard=1&page=TimeCardIndex",
           "");
  ASSERT_EQ(quiet.status, 200) << quiet.raw;
  EXPECT_EQ(TodayStamp(Get("page=TimeCardIndex", ann_).body, "PIn"), "")
      << "notimecard stamps nothing";
  const Response login =
      Post("_System=Login&_Login=1&_Account=bob&Password=pw-bob&page=TimeCardIndex", "");
  ASSERT_EQ(login.status, 200) << login.raw;
  const std::string stamped = TodayStamp(Get("page=TimeCardIndex", bob_).body, "PIn");
  EXPECT_NE(stamped, "");
  EXPECT_NE(stamped, "missing");

  // Ann arrived on the previous working day (DateHour 4, the server's zone
  // and the request's zone are UTC) and was last seen a day ago; her next
  // request arrives and closes that day at the last access.
  const time_t now = time(nullptr);
  const time_t last = now - 86400;
  const std::string date = WorkDateOf(last);
  ASSERT_EQ(Post("page=TimeCardIndex&Do=Modify&" + date + "&PIn.Hour=4&PIn.Minute=0&Memo=x", ann_)
                .status,
            302);
  const int32_t config = PersonalConfig(ann_id_);
  ASSERT_NE(config, 0);
  instance_.SetProperty("personal/" + std::to_string(ann_id_) + ".odb", config,
                        "LastAccessTime", "ts." + std::to_string(last));
  EXPECT_EQ(Count(Dump(ann_id_), "property POut"), 0);
  ASSERT_EQ(Get("page=TimeCardIndex&stz=UTC0", ann_).status, 200);
  EXPECT_NE(TodayStamp(Get("page=TimeCardIndex", ann_).body, "PIn"), "");
  struct tm then {};
  gmtime_r(&last, &then);
  char clock[32];
  std::snprintf(clock, sizeof clock, "property POut = time \"tm.%d.%d.%d\"", then.tm_hour,
                then.tm_min, then.tm_sec);
  EXPECT_TRUE(Contains(Dump(ann_id_), clock)) << Dump(ann_id_);
}

// A form sign-in stamps the arrival on the user's own clock, whatever zone
// the browser's "stz" cookie still holds from the sign-in page (the
// server's, or another user's of that browser): Ann, in Tokyo, signs in at
// 23:00 UTC, 08:00 on the next day of hers, and that day's card shows her
// arrival at 8:00, on the sign-in's own page and on the next.
TEST_F(TimeCardPagesTest, AFormSignInStampsTheArrivalOnTheUsersOwnClock) {
  instance_.SetProperty("office.odb", ann_id_, "Timezone", "JST-9");
  const struct {
    const char* cookies;
    const char* clock;
    const char* today;
  } cases[] = {
      {"", "1904338800", "2030/5/7"},                 // 2030-05-06 23:00 UTC
      {"stz=UTC0", "1904425200", "2030/5/8"},         // a day later
      {"stz=HST10", "1904511600", "2030/5/9"},        // and another
      {"stz=PST8PDT; lc=en_US.UTF-8", "1904598000", "2030/5/10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cookies);
    clock_ = c.clock;
    const Response in =
        Post("_System=Login&_Login=1&_Account=ann&Password=pw-ann&page=TimeCardIndex", c.cookies);
    ASSERT_EQ(in.status, 200) << in.raw;
    EXPECT_EQ(in.Cookie("stz"), "JST-9") << in.raw;
    EXPECT_TRUE(Contains(in.body, std::string("Today <span class=\"muted\">") + c.today + "</span>"))
        << in.body;
    EXPECT_EQ(TodayStamp(in.body, "PIn"), "08:00 AM");
    const std::string next = std::string(c.cookies) + (*c.cookies != '\0' ? "; " : "") + "Login=" +
                             in.Cookie("Login");
    const std::string card = Get("page=TimeCardIndex", next).body;
    EXPECT_TRUE(Contains(card, std::string("Today <span class=\"muted\">") + c.today + "</span>"))
        << card;
    EXPECT_EQ(TodayStamp(card, "PIn"), "08:00 AM");
  }
}

// The buttons refuse what the correction form refuses: arriving after the
// day was left, coming back without going out; the day stays as it was.
TEST_F(TimeCardPagesTest, AStampThatContradictsTheDayIsRefused) {
  // The working day begins at 4:00 (the server's and the request's zone are
  // UTC); a day left at 4:00 is left before any moment of it but 4:00 itself.
  const time_t now = time(nullptr);
  struct tm clock {};
  gmtime_r(&now, &clock);
  if (clock.tm_hour == 4 && clock.tm_min == 0) GTEST_SKIP() << "the day's first minute";
  const time_t working = now - 4 * 3600;
  struct tm day {};
  gmtime_r(&working, &day);
  const std::string date = WorkDateOf(now);
  ASSERT_EQ(Post("page=TimeCardIndex&Do=Modify&" + date +
                     "&PIn.Hour=4&PIn.Minute=0&POut.Hour=4&POut.Minute=0&Memo=x",
                 ann_)
                .status,
            302);
  const std::string before = Dump(ann_id_);
  const Response arrive = Post("page=TimeCardIndex&Do=Stamp&PIn=1", ann_);
  EXPECT_EQ(ErrorCode(arrive), "14403") << arrive.body;
  const Response back = Post("page=TimeCardIndex&Do=Stamp&In=1", ann_);
  EXPECT_NE(ErrorCode(back), "") << back.body;
  EXPECT_EQ(Dump(ann_id_), before);

  // A correction out of order comes back open and filled in as sent.
  const Response fixed = Post("page=TimeCardIndex&Do=Modify&" + date +
                                  "&PIn.Hour=10&PIn.Minute=5&POut.Hour=9&POut.Minute=0&Memo=late+%3Cb%3E",
                              ann_);
  EXPECT_EQ(ErrorCode(fixed), "14403") << fixed.body;
  EXPECT_TRUE(Contains(fixed.body, "The arrival must come before leaving."));
  const size_t row = fixed.body.find("<tr id=\"day-" + std::to_string(day.tm_mday) + "\"");
  ASSERT_NE(row, std::string::npos) << fixed.body;
  const std::string day_row = fixed.body.substr(row, fixed.body.find("</tr>", row) - row);
  EXPECT_TRUE(Contains(day_row, "<details open>"));
  const std::vector<cgitest::FormField> sent = cgitest::FormFields(day_row, "PIn.Hour");
  EXPECT_EQ(cgitest::FieldValue(sent, "PIn.Hour"), "10");
  EXPECT_EQ(cgitest::FieldValue(sent, "PIn.Minute"), "5");
  EXPECT_EQ(cgitest::FieldValue(sent, "POut.Hour"), "9");
  EXPECT_EQ(cgitest::FieldValue(sent, "Out.Hour"), "");
  EXPECT_EQ(cgitest::FieldValue(sent, "Memo"), "late <b>");
  EXPECT_EQ(Dump(ann_id_), before);
}

TEST_F(TimeCardPagesTest, PagesRenderWholeAndMemosOnlyForTheirRecipient) {
  for (const std::string& query : std::vector<std::string>{
           "page=TimeCardIndex", "page=TimeCardIndex&vDate.Year=2030&vDate.Month=5&vDate.Day=1",
           "page=CalendarMemoHistory"}) {
    const Response page = Get(query, ann_);
    EXPECT_EQ(page.status, 200) << query << page.raw;
    EXPECT_TRUE(Contains(page.body, "</html>")) << query << page.body;
    EXPECT_TRUE(Contains(page.body, "Bob &lt;B&gt;")) << query << page.body;
  }
  const Response sent =
      Post("page=CalendarMemoHistory&Do=Entry&ID=" + std::to_string(ann_id_) +
               "&Whom=Oda&Request=" + kMemoForm + "&Memo=" + kMemoForm + "&Writer=Bob",
           bob_);
  ASSERT_EQ(sent.status, 302) << sent.raw;
  const Response list = Get("page=CalendarMemoHistory", ann_);
  EXPECT_TRUE(Contains(list.body, kMemoEscaped)) << list.body;
  EXPECT_FALSE(Contains(list.body, kMemo));
  EXPECT_TRUE(Contains(list.body, "(Unread: 1)")) << list.body;
  const size_t mid_at = list.body.find("name=\"MID\" value=\"");
  ASSERT_NE(mid_at, std::string::npos);
  const std::string mid = list.body.substr(mid_at + 18, list.body.find('"', mid_at + 18) - mid_at - 18);

  // Bob cannot read or delete Ann's memo; Ann reads it once.
  EXPECT_FALSE(Contains(Get("page=CalendarMemoHistory&MID=" + mid, bob_).body, kMemoEscaped));
  Post("page=CalendarMemoHistory&Do=Delete&MID=" + mid, bob_);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Post("page=CalendarMemoHistory&Do=Read&MID=" + mid, ann_).status, 302);
  }
  const Response read = Get("page=CalendarMemoHistory&MID=" + mid, ann_);
  EXPECT_TRUE(Contains(read.body, "<dd class=\"memo-text\">" + std::string(kMemoEscaped)))
      << read.body;
  EXPECT_TRUE(Contains(read.body, "(Unread: 0)")) << read.body;
  ASSERT_EQ(Post("page=CalendarMemoHistory&Do=Delete&MID=" + mid, ann_).status, 302);
  EXPECT_FALSE(Contains(Get("page=CalendarMemoHistory", ann_).body, kMemoEscaped));

  // The contact memo is written escaped where colleagues see it.
  ASSERT_EQ(Post("page=TimeCardIndex&Do=Contact&ID=" + std::to_string(bob_id_) + "&Memo=" +
                     kMemoForm,
                 ann_)
                .status,
            302);
  EXPECT_TRUE(Contains(Get("page=TimeCardIndex", ann_).body, "value=\"" + std::string(kMemoEscaped)));
}

TEST_F(TimeCardPagesTest, AnotherUsersCardAndTheSettingsAreTheAdministrators) {
  ASSERT_EQ(Post("page=TimeCardIndex&Do=Modify&WorkDate.Year=2030&WorkDate.Month=5&WorkDate.Day=6"
                 "&PIn.Hour=9&PIn.Minute=0&POut.Hour=18&POut.Minute=30&Memo=bobs+day",
                 bob_)
                .status,
            302);
  const std::string bobs = "page=TimeCardIndex&Manage=1&User=" + std::to_string(bob_id_) +
                           "&vDate.Year=2030&vDate.Month=5&vDate.Day=1";
  const Response refused = Get(bobs, ann_);
  EXPECT_FALSE(Contains(refused.body, "bobs day")) << refused.body;
  const Response own = Get("page=TimeCardIndex&User=" + std::to_string(bob_id_) +
                               "&vDate.Year=2030&vDate.Month=5&vDate.Day=1",
                           ann_);
  EXPECT_FALSE(Contains(own.body, "bobs day")) << "User counts only for administrators";

  // Coming back without going out: the error page says so.
  const Response wrong = Post("page=TimeCardIndex&Do=Modify&WorkDate.Year=2030&WorkDate.Month=5&WorkDate.Day=7"
                              "&PIn.Hour=9&In.Hour=13",
                              ann_);
  EXPECT_EQ(ErrorCode(wrong), "14406") << wrong.raw;
  EXPECT_TRUE(Contains(wrong.body, "Coming back needs a time of going out.")) << wrong.body;

  const std::string admin = SignInAdministrator(ann_);
  const Response shown = Get(bobs, admin);
  EXPECT_TRUE(Contains(shown.body, "bobs day")) << shown.body;
  EXPECT_TRUE(Contains(shown.body, ">9:30<")) << "worked 09:00 to 18:30";
  ASSERT_EQ(Post("page=TimeCardIndex&Manage=1&Do=Settings&rw=1&DateHour=5&UseTimeCard=0&TW=1",
                 admin)
                .status,
            302);
  const Response settings = Get("page=TimeCardIndex&Manage=1", admin);
  EXPECT_TRUE(Contains(settings.body, "name=\"DateHour\" type=\"number\" min=\"0\" max=\"23\" value=\"5\""))
      << settings.body;

}

// Working days and the present are each user's own. Ann is in Tokyo, Bob
// in Hawaii, the server at UTC. Ann was last seen at 22:00 on 6 May; her
// next request comes at 08:00 on 7 May, still 6 May at the server: it is a
// new working day of hers and stamps her arrival. Bob, at 13:00 on 6 May,
// sees her in, on her card's today. At 02:00 on 7 May in Hawaii, before the
// working day changes, Bob sees what Ann is doing at that moment.
TEST_F(TimeCardPagesTest, WorkingDaysAndThePresentAreEachUsersOwn) {
  instance_.SetProperty("office.odb", ann_id_, "Timezone", "JST-9");
  instance_.SetProperty("office.odb", bob_id_, "Timezone", "HST10");
  clock_ = "1904302800";  // 2030-05-06 13:00 UTC
  ASSERT_EQ(Get("page=TimeCardIndex", ann_).status, 200);
  const int32_t config = PersonalConfig(ann_id_);
  ASSERT_NE(config, 0);
  instance_.SetProperty("personal/" + std::to_string(ann_id_) + ".odb", config, "LastAccessTime",
                        "ts." + clock_);

  clock_ = "1904338800";  // 2030-05-06 23:00 UTC
  // The access is stamped once the page is out: the next page shows it.
  ASSERT_EQ(Get("page=QVIndex", ann_).status, 200);
  const std::string card = Get("page=TimeCardIndex", ann_).body;
  EXPECT_TRUE(Contains(card, "Today <span class=\"muted\">2030/5/7</span>")) << card;
  EXPECT_EQ(TodayStamp(card, "PIn"), "08:00 AM");
  const std::string seen = Get("page=TimeCardIndex", bob_).body;
  EXPECT_TRUE(Contains(seen, "Today <span class=\"muted\">2030/5/6</span>")) << seen;
  EXPECT_TRUE(Contains(ColleagueRow(seen, "ann"), "data-status=\"Come\"")) << ColleagueRow(seen, "ann");

  // 20:30 to 22:00 in Tokyo on 7 May: 01:30 to 03:00 in Hawaii.
  ASSERT_EQ(Post("page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&Event=Dinner&" + cgitest::Day(7) + "&" +
                     cgitest::EndDay(7) + "&" + cgitest::Times(20, 30, 22, 0) + "&UID=" + std::to_string(ann_id_),
                 ann_)
                .status,
            302);
  clock_ = "1904385600";  // 2030-05-07 12:00 UTC
  const std::string night = Get("page=TimeCardIndex", bob_).body;
  EXPECT_TRUE(Contains(night, "Today <span class=\"muted\">2030/5/6</span>")) << "before the day changes";
  EXPECT_TRUE(Contains(ColleagueRow(night, "ann"), "<td data-label=\"Current event\">Dinner</td>"))
      << ColleagueRow(night, "ann");
}

// Every card page lists every colleague's presence from that colleague's
// own database, and each request holds its own user's for writing. Cards
// opened at the same moment must neither wait on each other (each holding
// its own database while it waits for the other's, until the wait limit)
// nor keep the Calendar read while they wait, which failed every event
// written meanwhile with 102.
TEST(TimeCardConcurrencyTest, CardsOpenedAtOnceNeitherWaitOnEachOtherNorFailEventWrites) {
  constexpr int kUsers = 8;
  constexpr int kRounds = 4;
  Instance instance;
  std::vector<std::string> accounts;
  std::vector<std::string> cookies;
  std::vector<int32_t> ids;
  for (int i = 0; i < kUsers; ++i) {
    const std::string account = "user" + std::to_string(i);
    const int32_t id = instance.AddUser(account, "User " + std::to_string(i), "pw");
    accounts.push_back(account);
    ids.push_back(id);
    cookies.push_back("Login=" + instance.LoginCookie(id, "pw"));
  }
  // Everybody is in: each colleague's row must say so.
  for (const std::string& cookie : cookies) {
    const Response stamp = instance.Post("page=TimeCardIndex&Do=Stamp&PIn=1", cookie);
    ASSERT_EQ(stamp.status, 302) << stamp.raw;
  }

  std::mutex mutex;
  std::vector<std::string> failures;
  const auto fail = [&](const std::string& what) {
    const std::lock_guard<std::mutex> lock(mutex);
    failures.push_back(what);
  };
  // A request that waited out a lock cycle takes the wait limit (10 s); one
  // that waited only for others' requests to end takes a fraction of it.
  const auto kBound = std::chrono::seconds(6);
  std::atomic<int> events{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kUsers; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const Response card = instance.Get("page=TimeCardIndex", cookies[i]);
        if (std::chrono::steady_clock::now() - start > kBound) fail(accounts[i] + " waited");
        if (card.status != 200 || !ErrorCode(card).empty()) {
          fail(accounts[i] + " card: " + card.body.substr(0, 400));
          continue;
        }
        for (int j = 0; j < kUsers; ++j) {
          const size_t row = card.body.find("<tr data-user=\"" + accounts[j] + "\"");
          const size_t end = card.body.find("</tr>", row);
          if (row == std::string::npos ||
              card.body.substr(row, end - row).find("data-status=\"Come\"") == std::string::npos) {
            fail(accounts[i] + " saw " + accounts[j] + " not in");
          }
        }
      }
    });
  }
  // Two colleagues write events meanwhile.
  for (int writer = 0; writer < 2; ++writer) {
    threads.emplace_back([&, writer] {
      for (int round = 0; round < kRounds * 2; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const Response entry = instance.Post(
            "page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&Event=Meeting&" + cgitest::Day(round + 1) + "&" +
                cgitest::EndDay(round + 1) + "&" + cgitest::Times(10, 0, 11, 0) + "&UID=" +
                std::to_string(ids[writer]),
            cookies[writer]);
        if (std::chrono::steady_clock::now() - start > kBound) fail("an event write waited");
        if (entry.status != 302 || !ErrorCode(entry).empty()) {
          fail("event write: " + entry.body.substr(0, 400));
        } else {
          ++events;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: "
                                << (failures.empty() ? "" : failures.front());
  EXPECT_EQ(events, 2 * kRounds * 2);
}

// A page that asks for a colleague's presence once it holds its own
// database, and finds the colleague's held: it lets go of everything and
// runs again, reading the colleague's first, so that the holder, who wants
// this user's database next, is not kept waiting by it.
TEST(TimeCardConcurrencyTest, APageHoldingItsOwnDatabaseLetsGoRatherThanWaitForAColleagues) {
  Instance instance;
  const int32_t ann = instance.AddUser("ann", "Ann", "pw");
  const int32_t bob = instance.AddUser("bob", "Bob", "pw");
  const std::string ann_cookie = "Login=" + instance.LoginCookie(ann, "pw");
  const std::string bob_cookie = "Login=" + instance.LoginCookie(bob, "pw");
  ASSERT_EQ(instance.Post("page=TimeCardIndex&Do=Stamp&PIn=1", bob_cookie).status, 302);
  instance.WritePage("Presence",
                     "'$mine = $Personal.Config\n"
                     "'set $cal = $Command.Calendar\n"
                     "'$word = $cal.GetCurrentStatus " + std::to_string(bob) + "\n"
                     "word=$word\n");
  ASSERT_TRUE(Contains(instance.Get("page=Presence", ann_cookie).body, "word=Come"));

  const std::string personal = instance.directory() + "qrv4v2/data/personal/";
  platform::FileOpenMode mode;
  mode.access = platform::FileAccess::kReadWrite;
  mode.share = platform::FileShare::kExclusive;
  platform::File bobs;
  ASSERT_TRUE(bobs.Open(personal + std::to_string(bob) + ".odb", mode));
  std::atomic<bool> took_anns{false};
  std::thread other([&] {
    // By now the page holds Ann's database and found Bob's held.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    platform::FileOpenMode wait = mode;
    wait.lock_wait_ms = 8000;
    platform::File anns;
    took_anns = anns.Open(personal + std::to_string(ann) + ".odb", wait);
    anns.Close();
    bobs.Close();
  });
  const auto start = std::chrono::steady_clock::now();
  const Response page = instance.Get("page=Presence", ann_cookie);
  const auto waited = std::chrono::steady_clock::now() - start;
  other.join();
  EXPECT_TRUE(took_anns) << "the page kept its own database while it waited for Bob's";
  EXPECT_LT(waited, std::chrono::seconds(6));
  EXPECT_EQ(ErrorCode(page), "") << page.raw;
  EXPECT_TRUE(Contains(page.body, "word=Come")) << page.raw;
}

}  // namespace
