// The calendar sync's server store and its coordinator, against reply
// fixtures of a loopback server (syncclient/sync_fixture_server.h) and the desktop PIM
// stand-in of the calendar tests (calendar_test_fixture.h).
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "syncclient/sync_fixture_server.h"
#include "syncclient/sync_lists.h"
#include "synccontrol/base/activex_input_parameters.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/base/window_registry_mgr.h"
#include "synccontrol/schedule/calendar_test_fixture.h"
#include "synccontrol/schedule/quorvane_schedule.h"
#include "synccontrol/schedule/schedule_sync_coordinator.h"

namespace synccontrol {
namespace {

namespace fs = std::filesystem;
using syncclient::SyncCalendarRecord;

// Takes the setter as a member pointer, so one helper serves the server URL, the login cookie and
// the cookie path. The byte length is passed along with the text rather than left to be measured.
void SetParameter(void (CActivexInputParameters::*setter)(platform::BSTR), const std::string& value) {
  platform::BStr text(syncclient::ConvertAnsiToBSTR(value.c_str(), static_cast<int>(value.size())));
  (CActivexInputParameters::GetInstance().*setter)(text.get());
}

// The schedule synced, one month back and three ahead.
const char kSettings[] = "s,Sync,1,3\nt,Sync,,\n";
// The end of an upload body. Tests that compare a whole body append it, so a change to these
// parameters shows up in each of those comparisons.
const char kUploadTail[] = "&csv=1&notimecard=1&rw=1";

// Every file of a directory and its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // The map is keyed by file name, so two snapshots compare equal whatever order the directory is
  // walked in. The bytes are read in binary mode, so a rewrite that alters even one byte makes the
  // snapshots differ.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

// Reads the pairs through a new list over the connection's server session, not through the store's
// own maps. A test can thus tell a change to the pair list from a change to the maps, which
// ClearRelations and SetRelation do not keep in step. The session has to be open when this is
// called.
std::vector<std::pair<int32_t, int32_t>> ListPairs() {
  syncclient::CSyncScheduleList list(CConnection::GetInstance().GetServerSession());
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (const syncclient::SyncRelation* pair = list.FirstRelation(); pair != nullptr; pair = list.NextRelation()) {
    pairs.emplace_back(pair->server_id, pair->local_id);
  }
  return pairs;
}

// Joins the calendar fixture to a loopback server. SetUp directs the control at server_, and a
// test then scripts replies by request prefix, runs a store or coordinator_, and checks three
// results: the calendar items, the last upload body and the report's detail lines. Local ids up to
// 100 are left to the tests; ids the code gives out lie above that.
class ScheduleSyncTest : public CalendarTest {
 protected:
  // The base SetUp runs first, since the registry and parameters used below belong to the
  // environment of the calendar tests. The settings reply given here serves a test unless it
  // scripts its own.
  void SetUp() override {
    CalendarTest::SetUp();
    SetParameter(&CActivexInputParameters::SetServerUrl, server_.Url());
    SetParameter(&CActivexInputParameters::SetCookieLogin, "k3y");
    SetParameter(&CActivexInputParameters::SetCookiePath, "/");
    // Lines() reads a single page of the report, so the limit has to exceed the number of detail
    // lines a test produces; the largest here is 7.
    CLogReport::GetScheduleReport().SetIterationLimit(500);
    // New local ids start above the fixed ones the tests give.
    uint32_t counter = 0;
    // The counter is raised only when it is below 100, so a higher value already in the registry
    // is kept and ids are not handed out twice. A missing value leaves counter at 0 and is raised
    // as well. With 100 stored, an id the code gives is greater than 100, which the tests use to
    // tell new ids from fixed ones such as 4 or 7.
    const auto& registry = CWindowRegistryMgr::GetInstance().store();
    registry.QueryDword(kFenwarpKeyPath, kScheduleIdValueName, &counter);
    if (counter < 100) {
      ASSERT_TRUE(registry.SetDword(kFenwarpKeyPath, kScheduleIdValueName, 100));
    }
    server_.Reply("GET SyncSetting", kSettings);
    // Each line's image cell names its list and side.
    const std::pair<InputProperty, const char*> images[] = {
        {InputProperty::kQuorvaneScheduleAddedImage, "SA"},     {InputProperty::kQuorvaneScheduleUpdatedImage, "SU"},
        {InputProperty::kQuorvaneScheduleDeletedImage, "SD"},   {InputProperty::kQuorvaneScheduleExceptionImage, "SX"},
        {InputProperty::kOutlookScheduleAddedImage, "OA"},      {InputProperty::kOutlookScheduleUpdatedImage, "OU"},
        {InputProperty::kOutlookScheduleDeletedImage, "OD"},    {InputProperty::kOutlookScheduleExceptionImage, "OX"},
    };
    // The tags take the place of image addresses. Lines() recognises a detail row by its
    // two-letter first cell, so a tag of another length would make its rows disappear from the
    // result.
    for (const auto& [property, tag] : images) {
      platform::BStr text(syncclient::ConvertAnsiToBSTR(tag, -1));
      CActivexInputParameters::GetInstance().Set(property, text.get());
    }
  }
  // The null desktop store lets the coordinator make its own. The server store is passed in only
  // to set its commit delay to zero, so that a run's upload does not hold up the test.
  std::unique_ptr<CScheduleSyncCoordinatorImp> MakeCoordinator() override {
    return std::make_unique<CScheduleSyncCoordinatorImp>(
        nullptr, std::make_unique<CQuorvaneScheduleImp>(std::chrono::milliseconds(0)));
  }
  // The session is closed before the base class takes down its environment, so the next test opens
  // its own session instead of inheriting this one's list.
  void TearDown() override {
    CConnection::GetInstance().CloseServerSession();
    CalendarTest::TearDown();
  }

  // One detail row of the report. The ids stand in the order of the report's "server/local" cell,
  // so {"OD", 0, 7, "Old"} is a desktop deletion shown as 0/7.
  struct Line {
    std::string list;  // image tag: S or O for the side, A U D X for the list
    int32_t server_id, local_id;
    std::string title;
    bool operator==(const Line&) const = default;
  };

  // The detail lines of the schedule report, in the report's order.
  static std::vector<Line> Lines() {
    CLogReport& report = CLogReport::GetScheduleReport();
    report.GetTotalScheduleDetailLogCount();
    const std::string page = report.GetNextScheduleDetailLogReport();
    static const std::string kRow = "<TR><TD CLASS=\"listcell1\">";
    static const std::string kCell = "<TD CLASS=\"listcell\">";
    std::vector<Line> lines;
    // Searching again from at + 1 finds the next row, as the current match starts at `at`. The
    // loop ends when no further row start is found.
    for (size_t at = page.find(kRow); at != std::string::npos; at = page.find(kRow, at + 1)) {
      const size_t row_end = page.find("</TR>", at);
      // The row text begins after the opening tag of the first cell, so the first "</TD>" closes
      // that cell and what stands before it is the image tag.
      const std::string row = page.substr(at + kRow.size(), row_end - at - kRow.size());
      std::vector<std::string> cells;
      size_t cut = row.find("</TD>");
      cells.push_back(row.substr(0, cut));
      // kCell ends in a quote and bracket right after "listcell", so it does not match the
      // "listcell1" of the first cell. That cell is therefore taken separately above, and the five
      // found here bring the count to six.
      for (size_t cell = row.find(kCell); cell != std::string::npos; cell = row.find(kCell, cell + 1)) {
        const size_t text = cell + kCell.size();
        cells.push_back(row.substr(text, row.find("</TD>", text) - text));
      }
      // Tag, ids, kind, start, end, title; the last four end in "&nbsp;".
      if (cells.size() != 6 || cells[0].size() != 2) continue;
      // For a cell "30/0" the slash is at 2, giving server id 30 and local id 0. The title is cut
      // at its last "&nbsp;", so one inside the title would survive; without any, the whole text
      // is kept.
      const size_t slash = cells[1].find('/');
      const std::string title = cells[5].substr(0, cells[5].rfind("&nbsp;"));
      lines.push_back({cells[0], std::stoi(cells[1].substr(0, slash)), std::stoi(cells[1].substr(slash + 1)), title});
    }
    return lines;
  }

  // A saved appointment with a local id and an event kind, last changed
  // long ago unless `fresh`.
  Appointment Synced(Appointment appointment, int32_t local_id, int kind, bool fresh) {
    // The id and kind are set before the file is aged, so that storing them cannot leave a newer
    // time behind. `kind` is what the last sync is meant to have seen and need not fit the
    // appointment: a series given kind 1 stands for a single event made recurring since.
    EXPECT_EQ(store()->SetRecordId(appointment, local_id), S_OK);
    EXPECT_EQ(store()->SetEventKind(appointment, kind), S_OK);
    if (!fresh) Age(appointment, 1000);
    return appointment;
  }

  // Sets the file's access and modification times back, which makes the appointment look unchanged
  // since then. The appointment must have been saved, as utime fails without its file. In the
  // both-ways test an age of 1000 seconds lies before the relation stamp of now - 100, so the item
  // counts as unchanged.
  void Age(const Appointment& appointment, int64_t seconds_ago) {
    const std::string path = calendar_dir_ + "/" + appointment->FileName();
    const time_t when = std::time(nullptr) - seconds_ago;
    utimbuf times{when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }

  // Compares the whole subject and returns the first match, or null, which tests also use to show
  // that an item is gone. Items made from a record carry "c:d", as in "Single:single", so
  // searching for "Single" would not find one.
  Appointment BySubject(const std::string& subject) {
    for (const Appointment& appointment : CalendarItems()) {
      if (appointment->Subject() == subject) return appointment;
    }
    return nullptr;
  }

  syncclient::SyncFixtureServer server_;
};

// The server store --------------------------------------------------------

TEST_F(ScheduleSyncTest, LoadClassifiesAndClearRelationsKeepsTheLocalMap) {
  // The reply holds the records, a blank line, the relation pairs and the stamp of the last sync,
  // here 50. Record 11 with stamp 51 is updated and record 10 with 50 is not. Record 12 has no
  // pair, so it is added although its stamp of 10 is older. Pair 13 has no record, so 13 is
  // deleted.
  server_.Reply("GET SyncCalendar",
                "10,ts.50,,2026/1/6,2026/1/6,10:00,11:00,,,,,\"Equal\"\n"
                "11,ts.51,,2026/1/7,2026/1/7,10:00,11:00,,,,,\"Newer\"\n"
                "12,ts.10,,2026/1/8,2026/1/8,,,,,,1,\"Unrelated\"\n"
                "\nrelation\n10,1\n11,2\n13,3\nts.50\n");
  CQuorvaneScheduleImp store(std::chrono::milliseconds(0));
  // Before a Load the stamp is -1, the same value that ReadTimestamp further down answers with
  // E_FAIL.
  EXPECT_EQ(store.GetTimestamp(), -1);
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  EXPECT_NE(server_.LastCookie().find("Login=k3y"), std::string::npos) << server_.LastCookie();
  EXPECT_EQ(store.GetTimestamp(), 50);
  ASSERT_NE(store.GetSettings(), nullptr);
  EXPECT_EQ(store.GetSettings()->months_after, 3);
  EXPECT_EQ(store.GetRecords()->size(), 3u);
  EXPECT_EQ(store.GetServerToLocalMap(), (ScheduleRelationMap{{10, 1}, {11, 2}, {13, 3}}));
  EXPECT_EQ(store.GetLocalToServerMap(), (ScheduleRelationMap{{1, 10}, {2, 11}, {3, 13}}));
  ASSERT_EQ(store.ClassifyChanges(), S_OK);
  ASSERT_EQ(store.GetAddedRecords().size(), 1u);
  EXPECT_EQ(store.GetAddedRecords().count(12), 1u);
  ASSERT_EQ(store.GetUpdatedRecords().size(), 1u) << "a stamp equal to the stored one is no change";
  EXPECT_EQ(store.GetUpdatedRecords().count(11), 1u);
  EXPECT_EQ(store.GetDeletedIds(), (std::list<int32_t>{13}));

  // ReadTimestamp gives both a result and a value. Storing -1 succeeds, but reading it back is a
  // failure that still writes -1 to the output.
  int32_t stamp = 0;
  EXPECT_EQ(store.ReadTimestamp(&stamp), S_OK);
  EXPECT_EQ(stamp, 50);
  EXPECT_EQ(store.SetTimestamp(-1), S_OK);
  EXPECT_EQ(store.ReadTimestamp(&stamp), E_FAIL);
  EXPECT_EQ(stamp, -1);

  // From here on the pair list and the maps drift apart on purpose. Clearing empties the list and
  // the server-to-local map but keeps the local-to-server one, and a pair set afterwards reaches
  // the list alone. Code that needs current maps has to Load again.
  ASSERT_EQ(store.ClearRelations(), S_OK);
  EXPECT_TRUE(ListPairs().empty());
  EXPECT_TRUE(store.GetServerToLocalMap().empty());
  EXPECT_EQ(store.GetLocalToServerMap().size(), 3u) << "the local-to-server map stays";
  EXPECT_EQ(store.RemoveRelation(10), E_FAIL) << "no pair left";
  EXPECT_EQ(store.SetRelation(10, 7), S_OK);
  EXPECT_TRUE(store.GetServerToLocalMap().empty()) << "the maps wait for the next Load";
  EXPECT_EQ(store.Close(), S_OK);
  EXPECT_TRUE(store.GetLocalToServerMap().empty());
  EXPECT_EQ(store.EnsureSession(), E_FAIL);
}

// Commit waits and posts even when no record changed, because the body also carries the pairs. The
// store gets 300 ms instead of the 5000 ms constant, long enough to measure and short enough for a
// test.
TEST_F(ScheduleSyncTest, CommitWithoutChangesStillWaitsAndPosts) {
  server_.Reply("GET SyncCalendar", "3,ts.5,,2026/1/6,2026/1/6,10:00,11:00,,,,,\"A\"\n\nrelation\n3,30\nts.9\n");
  server_.Reply("POST SyncCalendar", "12\n");
  EXPECT_EQ(kScheduleCommitDelay, std::chrono::milliseconds(5000));
  CQuorvaneScheduleImp store(std::chrono::milliseconds(300));
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(store.Commit(), S_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
  // The body has no record part: "i=0&rt=ts.-1" opens the relation part and the pair 3/30 follows.
  // The stamp sent is -1, not the 9 that was loaded.
  EXPECT_EQ(server_.LastUpload(), std::string("page=SyncCalendar&label=Fenwarp1&i=0&rt=ts.-1&i=3&s=30") + kUploadTail);
  store.Close();

  // A refused upload is the commit's failure.
  server_.Reply("POST SyncCalendar", "ErrorCode,10101,refused\n");
  // The store is opened and loaded again after Close, so the deletion is made on a fresh list and
  // Commit's result depends on the refused reply alone.
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  store.DeleteRecord(3);
  EXPECT_EQ(store.Commit(), E_FAIL);
  store.Close();
}

// Deleting all records also drops their pairs, so nothing follows "rt=ts.-1" in the upload. The
// log lines show local id 0 although the records were paired with 30 and 40.
TEST_F(ScheduleSyncTest, DeleteAllRecordsSendsEachIdWithItsDateAndNoPair) {
  server_.Reply("GET SyncCalendar",
                "3,ts.5,2026/1/5,2026/1/5,2026/2/23,9:00,10:00,w,1,,,\"Weekly\",\"Meet\"\n"
                "4,ts.5,,2026/1/7,2026/1/8,,,,,,1,\"Banner\",\"Fair\"\n"
                "\nrelation\n3,30\n4,40\nts.9\n");
  server_.Reply("POST SyncCalendar", "12\n");
  CQuorvaneScheduleImp store(std::chrono::milliseconds(0));
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  ASSERT_EQ(store.DeleteAllRecords(), S_OK);
  EXPECT_TRUE(store.GetRecords()->empty());
  EXPECT_EQ(store.FindRecord(3), nullptr);
  EXPECT_TRUE(ListPairs().empty());
  EXPECT_EQ(store.DeleteRecord(3), E_FAIL) << "already deleted";
  CLogReport& report = CLogReport::GetScheduleReport();
  EXPECT_EQ(report.GetTotalScheduleDetailLogCount(), 2);
  const std::string page = report.GetNextScheduleDetailLogReport();
  EXPECT_NE(page.find("Meet"), std::string::npos) << page;
  EXPECT_NE(page.find("Fair"), std::string::npos) << page;
  EXPECT_NE(page.find("3/0"), std::string::npos) << page;
  EXPECT_NE(page.find("4/0"), std::string::npos) << page;
  ASSERT_EQ(store.Commit(), S_OK);
  // Each deletion sends the record's start date as "pd": record 4 runs from 2026/1/7 to 2026/1/8
  // and sends da.2026.1.7.
  EXPECT_EQ(server_.LastUpload(), std::string("page=SyncCalendar&label=Fenwarp1&i=3&pd=da.2026.1.5&i=4&pd=da.2026.1.7"
                                              "&i=0&rt=ts.-1") +
                                      kUploadTail);
  store.Close();
}

// PutRecord empties the caller's texts and exception dates once it succeeds, so a caller that
// still needs them must read them first. After a failure the record is left whole and can be used
// again.
TEST_F(ScheduleSyncTest, PutRecordGivesUpTheCallersTextsOnSuccessOnly) {
  server_.Reply("GET SyncCalendar", "3,ts.5,,2026/1/6,2026/1/6,10:00,11:00,,,,,\"Old\"\n\nrelation\nts.9\n");
  server_.Reply("POST SyncCalendar", "12\n0,0\n");
  CQuorvaneScheduleImp store(std::chrono::milliseconds(0));
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  auto fill = [](SyncCalendarRecord* record, int32_t id) {
    record->id = id;
    record->start_date = record->end_date = {2026, 1, 9};
    record->event.Set("Ev");
    record->detail.Set("Detail");
    record->memo.Set("Memo");
    record->exception_dates = {{2026, 1, 16}};
  };
  // Id 99 is not among the loaded records, and a put can change only a known record or add one
  // under id 0.
  SyncCalendarRecord unknown;
  fill(&unknown, 99);
  EXPECT_EQ(store.PutRecord(&unknown, 5), E_FAIL);
  EXPECT_STREQ(unknown.detail.c_str(), "Detail") << "a failed put leaves the record";
  EXPECT_EQ(unknown.exception_dates.size(), 1u);
  SyncCalendarRecord changed;
  fill(&changed, 3);
  ASSERT_EQ(store.PutRecord(&changed, 5), S_OK);
  SyncCalendarRecord fresh;
  fill(&fresh, 0);
  ASSERT_EQ(store.PutRecord(&fresh, 6), S_OK);
  for (const SyncCalendarRecord* record : {&changed, &fresh}) {
    EXPECT_TRUE(record->event.empty());
    EXPECT_TRUE(record->detail.empty());
    EXPECT_TRUE(record->memo.empty());
    EXPECT_TRUE(record->exception_dates.empty());
  }
  // The stored record keeps its texts after the caller's are emptied, so the two do not share
  // them.
  EXPECT_STREQ(store.FindRecord(3)->detail.c_str(), "Detail") << "the list has its own copy";
  EXPECT_EQ(store.PutRecord(nullptr, 1), E_POINTER);
  ASSERT_EQ(store.Commit(), S_OK);
  // A changed record sends its earlier start date as "pd" (2026/1/6) beside the new "sd"
  // (2026/1/9). The new record goes out under i=0 with its local id as s=6, since it has no server
  // id to pair yet. No pair follows the stamp, so putting record 3 with local id 5 did not relate
  // the two.
  EXPECT_EQ(server_.LastUpload(),
            std::string("page=SyncCalendar&label=Fenwarp1"
                        "&i=3&pd=da.2026.1.6&sd=da.2026.1.9&ed=da.2026.1.9&c=Ev&d=Detail&m=Memo&e=da.2026.1.16"
                        "&i=0&sd=da.2026.1.9&ed=da.2026.1.9&c=Ev&d=Detail&m=Memo&s=6&e=da.2026.1.16"
                        "&i=0&rt=ts.-1") +
                kUploadTail);
  store.Close();
}

// One store object goes through two full cycles of Open, Load, Commit and Close. Record 3 is
// deleted in the first, so any state left over from it would show in the second as a record, a map
// entry or a repeated deletion.
TEST_F(ScheduleSyncTest, SecondSyncWorksOnAFreshList) {
  server_.Reply("GET SyncCalendar", "3,ts.5,,2026/1/6,2026/1/6,10:00,11:00,,,,,\"First\"\n\nrelation\n3,30\nts.9\n");
  server_.Reply("POST SyncCalendar", "12\n");
  CQuorvaneScheduleImp store(std::chrono::milliseconds(0));
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  ASSERT_EQ(store.DeleteAllRecords(), S_OK);
  ASSERT_EQ(store.Commit(), S_OK);
  store.Close();

  server_.Reply("GET SyncCalendar", "7,ts.15,,2026/1/9,2026/1/9,10:00,11:00,,,,,\"Second\"\n\nrelation\n7,70\nts.19\n");
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  // The count of two requests shows that the second Load downloaded again instead of reusing the
  // first list.
  EXPECT_EQ(server_.Count("GET /q/qrv4.exe?page=SyncCalendar&"), 2);
  ASSERT_EQ(store.GetRecords()->size(), 1u);
  EXPECT_EQ(store.GetRecords()->count(7), 1u);
  EXPECT_EQ(store.FindRecord(3), nullptr);
  EXPECT_EQ(store.GetServerToLocalMap(), (ScheduleRelationMap{{7, 70}}));
  EXPECT_EQ(store.GetTimestamp(), 19);
  ASSERT_EQ(store.Commit(), S_OK);
  EXPECT_EQ(server_.LastUpload(), std::string("page=SyncCalendar&label=Fenwarp1&i=0&rt=ts.-1&i=7&s=70") + kUploadTail)
      << "the first run's deletions are not sent again";
  store.Close();
}

TEST_F(ScheduleSyncTest, LoadFailsUnlessEveryDownloadWasAnswered) {
  struct Case {
    const char* name;
    const char* page;
    const char* reply;
  } cases[] = {
      {"calendar error line", "GET SyncCalendar", "ErrorCode,10101,x\n"},
      {"settings error line", "GET SyncSetting", "ErrorCode,2,x\n"},
  };
  CQuorvaneScheduleImp store(std::chrono::milliseconds(0));
  // Both pages first get good replies and then one is overwritten with an error. This order keeps
  // the previous case's error from carrying over and makes a failure point to the page under test.
  for (const Case& c : cases) {
    server_.Reply("GET SyncSetting", kSettings);
    server_.Reply("GET SyncCalendar", "3,ts.5,,2026/1/6,2026/1/6,,,,,,,\"A\"\n\nrelation\n3,30\nts.9\n");
    server_.Reply(c.page, c.reply);
    ASSERT_EQ(store.Open(), S_OK);
    EXPECT_EQ(store.Load(), E_FAIL) << c.name;
    EXPECT_FALSE(store.IsLoaded());
    store.Close();
  }
  // Nothing is expected to listen at this URL, so the download gets no reply at all, unlike the
  // error lines above. Open's result is not checked because only Load and Commit matter here;
  // Commit must refuse when no list was loaded.
  SetParameter(&CActivexInputParameters::SetServerUrl, "http://127.0.0.1:1/q/qrv4.exe");
  store.Open();
  EXPECT_EQ(store.Load(), E_FAIL) << "no server";
  EXPECT_EQ(store.Commit(), E_FAIL);
  store.Close();
  EXPECT_EQ(server_.Count("POST "), 0);
}

// The coordinator --------------------------------------------------------

TEST_F(ScheduleSyncTest, ServerToDesktopReplacesAllButUnsupportedSeries) {
  // Covers a one-way run to the desktop over a calendar that holds a synced appointment and a
  // series repeating every two weeks, a pattern the server's records do not express. The first
  // must be replaced, the second left in place and reported as an exception.
  Synced(NewAppointment("Old", At(2027, 1, 5, 9), At(2027, 1, 5, 10)), 7, 1, false);
  Appointment fortnightly = NewSeries("Fortnightly", At(2027, 1, 4, 8), 1, 2, 2);
  server_.Reply("GET SyncCalendar",
                "20,ts.5,,2027/1/5,2027/1/5,10:00,11:00,,,,,\"Single\",\"single\"\n"
                "21,ts.5,,2027/1/6,2027/1/7,,,,,,1,\"Banner\",\"banner\"\n"
                "22,ts.5,2027/1/4,2027/1/4,2027/1/25,9:00,10:00,w,1,,,\"Weekly\",\"weekly\",,,2027/1/11\n"
                "\nrelation\n5,7\nts.9\n");
  server_.Reply("POST SyncCalendar", "40\n");
  ASSERT_EQ(coordinator_->SyncServerToOutlook(), S_OK);

  // Three items come from the records and the fourth is the series that stayed; "Old" is gone.
  ASSERT_EQ(CalendarItems().size(), 4u);
  EXPECT_TRUE(BySubject("Fortnightly")) << "an unsupported series stays";
  Appointment banner = BySubject("Banner:banner");
  ASSERT_TRUE(banner);
  EXPECT_TRUE(banner->AllDayEvent());
  Appointment weekly = BySubject("Weekly:weekly");
  ASSERT_TRUE(weekly);
  ASSERT_TRUE(weekly->IsRecurring());
  // Record 22 repeats on Mondays from 1/4 to 1/25 and names 1/11 as an exception date, so that
  // occurrence is deleted from the pattern. Items of the exception collection are counted from 1.
  auto exceptions = weekly->GetRecurrencePattern()->GetExceptions();
  ASSERT_EQ(exceptions.Count(), 1);
  EXPECT_TRUE(exceptions.Item(1)->Deleted());

  const std::string upload = server_.LastUpload();
  // Each record must be paired with the local id its new appointment got. The closing "&" in the
  // searched text keeps an id such as 101 from matching 1011.
  for (const auto& [server_id, subject] :
       std::vector<std::pair<int, std::string>>{{20, "Single:single"}, {21, "Banner:banner"}, {22, "Weekly:weekly"}}) {
    Appointment appointment = BySubject(subject);
    ASSERT_TRUE(appointment) << subject;
    EXPECT_NE(upload.find("&i=" + std::to_string(server_id) + "&s=" + std::to_string(LocalId(appointment)) + "&"),
              std::string::npos)
        << upload;
  }
  EXPECT_EQ(upload.find("&i=5&s=7&"), std::string::npos) << "the old relation is gone";
  // The report lists the three additions first, then the deletion, then the exception. The
  // deletion shows server id 0, although the download still paired local id 7 with 5.
  std::vector<Line> lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], (Line{"OA", 20, LocalId(BySubject("Single:single")), "Single:single"}));
  EXPECT_EQ(lines[3], (Line{"OD", 0, 7, "Old"}));
  EXPECT_EQ(lines[4].list, "OX");
  EXPECT_EQ(lines[4].title, "Fortnightly");
  (void)fortnightly;
}

// The four appointments cover a synced one, a weekly series with a moved occurrence, the single
// event split off from it and an all-day event. Record 30 must be deleted on the server even
// though it was paired with "One", because this direction replaces everything there.
TEST_F(ScheduleSyncTest, DesktopToServerSendsEveryAppointmentAndDetachesOccurrences) {
  Synced(NewAppointment("One", At(2027, 1, 5, 9), At(2027, 1, 5, 10)), 4, 1, false);
  Appointment series = NewSeries("Team", At(2027, 1, 4, 9), 1, 1, 2);
  // The occurrence is fetched by its original start, Monday 1/11 at 9:00, and then moved to 1/12
  // at 14:00. The series must later give up 1/11, the date of the pattern, and not the new one.
  auto occurrence = series->GetRecurrencePattern()->GetOccurrence(At(2027, 1, 11, 9));
  occurrence->SetSubject("Moved");
  occurrence->SetStart(At(2027, 1, 12, 14));
  occurrence->SetEnd(At(2027, 1, 12, 15));
  occurrence->Save();
  Appointment holiday = NewAppointment("Holiday", At(2027, 1, 6), At(2027, 1, 7));
  holiday->SetAllDayEvent(true);
  holiday->Save();
  server_.Reply("GET SyncCalendar",
                "30,ts.5,,2027/1/8,2027/1/8,10:00,11:00,,,,,\"Gone\",\"gone\"\n\nrelation\n30,4\nts.9\n");
  server_.Reply("POST SyncCalendar", "40\n");
  ASSERT_EQ(coordinator_->SyncOutlookToServer(), S_OK);

  Appointment moved = BySubject("Moved");
  ASSERT_TRUE(moved);
  EXPECT_FALSE(moved->IsRecurring());
  EXPECT_EQ(moved->Start(), At(2027, 1, 12, 14));
  auto exceptions = BySubject("Team")->GetRecurrencePattern()->GetExceptions();
  ASSERT_EQ(exceptions.Count(), 1);
  EXPECT_TRUE(exceptions.Item(1)->Deleted()) << "the occurrence's date is a deleted exception";

  const std::string upload = server_.LastUpload();
  // rfind with position 0 can only match at the very start, so this checks that the body begins
  // with the deletion of record 30, followed directly by the first new record.
  EXPECT_EQ(upload.rfind("page=SyncCalendar&label=Fenwarp1&i=30&pd=da.2027.1.8&i=0&", 0), 0u) << upload;
  for (const char* subject : {"One", "Team", "Moved"}) {
    // "One" had local id 4 and still gets a new one: the run sends every appointment as a new
    // record and no longer relies on ids from earlier pairs.
    const int32_t id = LocalId(BySubject(subject));
    EXPECT_GT(id, 100) << subject << " has a new id";
    EXPECT_NE(upload.find("&s=" + std::to_string(id) + "&"), std::string::npos) << subject << upload;
  }
  // The series' weekday mask 2 is Monday, which the record counts as 1, hence n=1. The date of the
  // detached occurrence follows as the exception "e".
  EXPECT_NE(upload.find("&t=w&n=1&d=Team&s=" + std::to_string(LocalId(BySubject("Team"))) + "&e=da.2027.1.11"),
            std::string::npos)
      << upload;
  EXPECT_NE(upload.find("&b=1&d=Holiday&s="), std::string::npos) << upload;
  // The all-day event keeps its own kind, so the next scan does not take it
  // for one made all-day since.
  UserPropertyMap properties;
  store()->GetUserProperties(BySubject("Holiday"), &properties);
  EXPECT_EQ(properties[kEventTypeProperty], "3");
  // The four additions show server id 0 because the server has not given them ids when the lines
  // are written. The deleted record is titled by its detail "gone", not by its event text "Gone".
  std::vector<Line> lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].list, "SA");
    EXPECT_EQ(lines[i].server_id, 0);
  }
  EXPECT_EQ(lines[4], (Line{"SD", 30, 0, "gone"}));
}

// Each pair stands for one combination of changes, judged against the stamp now - 100: `fresh`
// items are newer and `old` ones older. Local ids 2 and 4 have no appointment, so they were
// deleted on the desktop; server ids 12 and 13 have no record, so they were deleted on the server.
// Pair 13/4 is gone on both sides and 15/6 is unchanged.
TEST_F(ScheduleSyncTest, BothWaysTheServerWinsEveryConflict) {
  const int64_t now = std::time(nullptr);
  const std::string fresh = "ts." + std::to_string(now);
  const std::string old = "ts." + std::to_string(now - 5000);
  Synced(NewAppointment("Both", At(2027, 1, 4, 9), At(2027, 1, 4, 10)), 1, 1, true);
  Synced(NewAppointment("DeskChanged", At(2027, 1, 6, 9), At(2027, 1, 6, 10)), 3, 1, true);
  Synced(NewSeries("MadeRecurring", At(2027, 1, 4, 12), 1, 1, 2), 5, 1, false);
  Synced(NewAppointment("Quiet", At(2027, 1, 8, 9), At(2027, 1, 8, 10)), 6, 1, false);
  NewAppointment("New", At(2027, 1, 9, 9), At(2027, 1, 9, 10));
  server_.Reply("GET SyncCalendar",
                "10," + fresh + ",,2027/1/4,2027/1/4,9:00,10:30,,,,,\"ServerBoth\",\"both\"\n"
                "11," + fresh + ",,2027/1/5,2027/1/5,9:00,10:00,,,,,\"ServerBack\",\"back\"\n"
                "14," + old + ",,2027/1/7,2027/1/7,12:00,13:00,,,,,\"Old14\",\"old14\"\n"
                "15," + old + ",,2027/1/8,2027/1/8,9:00,10:00,,,,,\"Quiet\",\"\"\n"
                "16," + fresh + ",,2027/1/10,2027/1/10,9:00,10:00,,,,,\"ServerNew\",\"new\"\n"
                "\nrelation\n10,1\n11,2\n12,3\n13,4\n14,5\n15,6\nts." + std::to_string(now - 100) + "\n");
  server_.Reply("POST SyncCalendar", "40\n");
  ASSERT_EQ(coordinator_->SyncBothWays(), S_OK);

  // These ids are given during the run, so they can only be looked up afterwards, and the case
  // table that uses them has to be built after that.
  const int32_t back = LocalId(BySubject("ServerBack:back"));
  const int32_t recurring = LocalId(BySubject("MadeRecurring"));
  const int32_t added = LocalId(BySubject("New"));
  const int32_t server_new = LocalId(BySubject("ServerNew:new"));
  struct Case {
    const char* name;
    std::vector<Line> lines;  // the lines that name the case's item
  } cases[] = {
      {"changed on both sides", {{"OU", 10, 1, "ServerBoth:both"}}},
      {"changed on the server, deleted on the desktop", {{"OA", 11, back, "ServerBack:back"}}},
      {"deleted on the server, changed on the desktop", {{"OD", 12, 3, "DeskChanged"}}},
      {"made recurring on the desktop", {{"SA", 0, recurring, "MadeRecurring"}, {"SD", 14, 5, "old14"}}},
      {"new on the desktop", {{"SA", 0, added, "New"}}},
      {"new on the server", {{"OA", 16, server_new, "ServerNew:new"}}},
  };
  std::vector<Line> lines = Lines();
  size_t expected = 0;
  for (const Case& c : cases) {
    expected += c.lines.size();
    for (const Line& line : c.lines) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.name << ": " << line.list << " "
                                                                           << line.server_id << "/" << line.local_id;
    }
  }
  // The cases expect 7 lines together. Matching the total as well as each line proves there are no
  // extra ones, whatever order the report uses.
  EXPECT_EQ(lines.size(), expected) << "deleted on both sides and unchanged items give no line";
  EXPECT_GT(back, 100);
  // An appointment made recurring is sent as a new record and its old record 14 is deleted, so it
  // has to give up local id 5.
  EXPECT_NE(recurring, 5);

  // What remains is ServerBoth, ServerBack, MadeRecurring, Quiet, New and ServerNew. DeskChanged
  // was deleted despite its own change, because the server's deletion wins.
  ASSERT_EQ(CalendarItems().size(), 6u);
  EXPECT_FALSE(BySubject("DeskChanged"));
  EXPECT_EQ(BySubject("ServerBoth:both")->End(), At(2027, 1, 4, 10, 30));
  const std::string upload = server_.LastUpload();
  // "&i=10&pd" would open a change or deletion of record 10. The pair "&i=10&s=1" is still
  // expected in the relation part.
  EXPECT_EQ(upload.find("&i=10&pd"), std::string::npos) << "the desktop's change is not sent: " << upload;
  EXPECT_NE(upload.find("&i=14&pd=da.2027.1.7&i=0&"), std::string::npos) << upload;
  EXPECT_NE(upload.find("&t=w&n=1&d=MadeRecurring&s=" + std::to_string(recurring)), std::string::npos) << upload;
  // The pair checks look only at the text from the relation stamp on. Record 14 does appear
  // earlier in the body, as a deletion, so searching the whole upload for "&i=14&" would find it.
  const std::string pairs = upload.substr(upload.find("&rt=ts.-1"));
  for (const char* kept : {"&i=10&s=1&", "&i=15&s=6&"}) EXPECT_NE(pairs.find(kept), std::string::npos) << pairs;
  for (const char* gone : {"&i=11&s=2&", "&i=12&", "&i=13&", "&i=14&"}) {
    EXPECT_EQ(pairs.find(gone), std::string::npos) << gone << " in " << pairs;
  }
  // Record 11 returns to the desktop as a new appointment, so its pair with local id 2 is replaced
  // by one with the new id.
  EXPECT_NE(pairs.find("&i=11&s=" + std::to_string(back) + "&"), std::string::npos) << pairs;
}

// An empty calendar and an empty record list are a valid state, not a failed load, so the run
// still succeeds and posts once.
TEST_F(ScheduleSyncTest, BothWaysWithNothingOnEitherSideStillCommits) {
  server_.Reply("GET SyncCalendar", "\nrelation\nts.9\n");
  server_.Reply("POST SyncCalendar", "40\n");
  ASSERT_EQ(coordinator_->SyncBothWays(), S_OK);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(server_.Count("POST "), 1);
}

TEST_F(ScheduleSyncTest, NothingChangesWhenTheServerDidNotAnswer) {
  Synced(NewAppointment("Kept", At(2027, 1, 5, 9), At(2027, 1, 5, 10)), 4, 1, false);
  NewAppointment("Fresh", At(2027, 1, 6, 9), At(2027, 1, 6, 10));
  // Taken after both appointments are saved. Because it holds the files' bytes, an id written to
  // "Fresh" or any other stored change would show in the comparison at the end.
  const auto before = Snapshot(calendar_dir_);
  struct Case {
    const char* page;
    const char* reply;
  } cases[] = {{"GET SyncCalendar", "ErrorCode,10101,Not signed in\n"}, {"GET SyncSetting", "ErrorCode,2,x\n"}};
  // Both good replies are restored at the start of each pass; otherwise the calendar error of the
  // first case would also fail the second and hide whether the settings reply matters.
  for (const Case& c : cases) {
    server_.Reply("GET SyncSetting", kSettings);
    server_.Reply("GET SyncCalendar", "50,ts.5,,2027/1/5,2027/1/5,9:00,10:00,,,,,\"Kept\"\n\nrelation\n50,4\nts.9\n");
    server_.Reply(c.page, c.reply);
    EXPECT_EQ(coordinator_->SyncServerToOutlook(), E_FAIL) << c.page;
    EXPECT_EQ(coordinator_->SyncBothWays(), E_FAIL) << c.page;
    EXPECT_EQ(coordinator_->SyncOutlookToServer(), E_FAIL) << c.page;
  }
  EXPECT_EQ(server_.Count("POST "), 0) << "nothing uploaded";
  EXPECT_EQ(Snapshot(calendar_dir_), before);
  EXPECT_TRUE(Lines().empty());
}

// The download succeeds here and only the upload is refused, so each run gets as far as giving ids
// before it fails. The three runs share one calendar and the last one replaces its content, so
// their order matters.
TEST_F(ScheduleSyncTest, FailedUploadGivesTheIdsBack) {
  Synced(NewAppointment("Kept", At(2027, 1, 5, 9), At(2027, 1, 5, 10)), 4, 1, false);
  NewAppointment("Fresh", At(2027, 1, 6, 9), At(2027, 1, 6, 10));
  server_.Reply("GET SyncCalendar", "50,ts.5,,2027/1/5,2027/1/5,9:00,10:00,,,,,\"Kept\"\n\nrelation\n50,4\nts.9\n");
  server_.Reply("POST SyncCalendar", "ErrorCode,10101,Not signed in\n");
  // The ids are sorted so that the checks do not depend on the order in which the calendar lists
  // its items.
  auto ids = [&] {
    std::vector<int32_t> list;
    for (const Appointment& appointment : CalendarItems()) list.push_back(LocalId(appointment));
    std::sort(list.begin(), list.end());
    return list;
  };
  // Both ways: the new appointment got an id the server never related.
  EXPECT_EQ(coordinator_->SyncBothWays(), E_FAIL);
  EXPECT_EQ(ids(), (std::vector<int32_t>{0, 4}));
  // Desktop to server: every appointment had a new id; the old ones come back.
  EXPECT_EQ(coordinator_->SyncOutlookToServer(), E_FAIL);
  EXPECT_EQ(ids(), (std::vector<int32_t>{0, 4}));
  // Server to desktop: the appointments made from records lose their ids.
  EXPECT_EQ(coordinator_->SyncServerToOutlook(), E_FAIL);
  // One item is left: the appointment made from record 50, back at id 0. Giving ids back does not
  // undo the replacement itself, so "Kept" with id 4 and "Fresh" are gone.
  EXPECT_EQ(ids(), (std::vector<int32_t>{0}));
}

}  // namespace
}  // namespace synccontrol
