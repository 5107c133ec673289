// The calendar sync's server store and its coordinator, against reply
// fixtures of a loopback server (fake_sync_server.h) and the desktop PIM
// stand-in of the calendar tests (calendar_test_fixture.h).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "syncclient/sync_lists.h"
#include "synccontrol/activex_input_parameters.h"
#include "synccontrol/calendar_test_fixture.h"
#include "synccontrol/connection.h"
#include "synccontrol/fake_sync_server.h"
#include "synccontrol/log_report.h"
#include "synccontrol/quorvane_schedule.h"
#include "synccontrol/schedule_sync_coordinator.h"

namespace synccontrol {
namespace {

namespace fs = std::filesystem;
using syncclient::SyncCalendarRecord;

// Writes through the shared parameters instance, so a value can outlast the test that set it;
// SetUp therefore sets the URL and both cookie values before each test.
void SetParameter(void (CActivexInputParameters::*setter)(platform::BSTR), const std::string& value) {
  platform::BStr text(syncclient::ConvertAnsiToBSTR(value.c_str(), static_cast<int>(value.size())));
  (CActivexInputParameters::GetInstance().*setter)(text.get());
}

// The schedule synced, one month back and three ahead.
const char kSettings[] = "s,Sync,1,3\nt,Sync,,\n";
// Closes the upload bodies expected below. They are compared as whole strings, so the order of the
// fields counts as well as their values.
const char kUploadTail[] = "&csv=1&notimecard=1&rw=1";

// Every file of a directory and its bytes.
[[maybe_unused]] std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

// Reads the pairs through a list of its own on the connection's current session, not through the
// store. That lets a test tell the pairs the session holds from the store's two maps, which can
// differ from them.
std::vector<std::pair<int32_t, int32_t>> ListPairs() {
  syncclient::CSyncScheduleList list(CConnection::GetInstance().GetServerSession());
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (const syncclient::SyncRelation* pair = list.FirstRelation(); pair != nullptr; pair = list.NextRelation()) {
    pairs.emplace_back(pair->server_id, pair->local_id);
  }
  return pairs;
}

// Gives each test its own loopback server and points the shared parameters at it. Replies are
// keyed by request, and a later Reply for the same key takes the place of the earlier one; the
// tests rely on this to change the server's answer midway.
class ScheduleSyncTest : public CalendarTest {
 protected:
  void SetUp() override {
    CalendarTest::SetUp();
    SetParameter(&CActivexInputParameters::SetServerUrl, server_.Url());
    SetParameter(&CActivexInputParameters::SetCookieLogin, "k3y");
    SetParameter(&CActivexInputParameters::SetCookiePath, "/");
    CLogReport::GetScheduleReport().SetIterationLimit(50);
    server_.Reply("GET SyncSetting", kSettings);
  }
  void TearDown() override {
    // The connection is a shared instance, so a session left open by a failed ASSERT would reach
    // the next test. It is closed here while server_ still exists, as members are destroyed only
    // after TearDown.
    CConnection::GetInstance().CloseServerSession();
    CalendarTest::TearDown();
  }

  FakeServer server_;
};

// The server store --------------------------------------------------------

TEST_F(ScheduleSyncTest, LoadClassifiesAndClearRelationsKeepsTheLocalMap) {
  // The list's own stamp is 50. Record 10 carries the same 50 and counts as unchanged, 11 carries
  // 51 and is updated, 12 has no pair and is added although its stamp is only 10, and the pair
  // 13,3 has no record, so 13 is deleted.
  server_.Reply("GET SyncCalendar",
                "10,ts.50,,2026/1/6,2026/1/6,10:00,11:00,,,,,\"Equal\"\n"
                "11,ts.51,,2026/1/7,2026/1/7,10:00,11:00,,,,,\"Newer\"\n"
                "12,ts.10,,2026/1/8,2026/1/8,,,,,,1,\"Unrelated\"\n"
                "\nrelation\n10,1\n11,2\n13,3\nts.50\n");
  CQuorvaneScheduleImp store(std::chrono::milliseconds(0));
  EXPECT_EQ(store.GetTimestamp(), -1);
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  EXPECT_NE(server_.LastCookie().find("Login=k3y"), std::string::npos) << server_.LastCookie();
  EXPECT_EQ(store.GetTimestamp(), 50);
  ASSERT_NE(store.GetSettings(), nullptr);
  EXPECT_EQ(store.GetSettings()->months_after, 3);
  EXPECT_EQ(store.GetRecords()->size(), 3u);
  // The maps come from the relation lines alone: 13 is in both without a record, and 12 is in
  // neither although its record was loaded.
  EXPECT_EQ(store.GetServerToLocalMap(), (ScheduleRelationMap{{10, 1}, {11, 2}, {13, 3}}));
  EXPECT_EQ(store.GetLocalToServerMap(), (ScheduleRelationMap{{1, 10}, {2, 11}, {3, 13}}));
  ASSERT_EQ(store.ClassifyChanges(), S_OK);
  ASSERT_EQ(store.GetAddedRecords().size(), 1u);
  EXPECT_EQ(store.GetAddedRecords().count(12), 1u);
  ASSERT_EQ(store.GetUpdatedRecords().size(), 1u) << "a stamp equal to the stored one is no change";
  EXPECT_EQ(store.GetUpdatedRecords().count(11), 1u);
  EXPECT_EQ(store.GetDeletedIds(), (std::list<int32_t>{13}));

  int32_t stamp = 0;
  EXPECT_EQ(store.ReadTimestamp(&stamp), S_OK);
  EXPECT_EQ(stamp, 50);
  // With -1 stored the read fails, yet it still writes -1 to the output, the same value
  // GetTimestamp gives before a Load.
  EXPECT_EQ(store.SetTimestamp(-1), S_OK);
  EXPECT_EQ(store.ReadTimestamp(&stamp), E_FAIL);
  EXPECT_EQ(stamp, -1);

  // Clearing reaches the session's pairs and the server-to-local map but leaves the other map as
  // loaded, so until the store is closed the two maps no longer mirror each other.
  ASSERT_EQ(store.ClearRelations(), S_OK);
  EXPECT_TRUE(ListPairs().empty());
  EXPECT_TRUE(store.GetServerToLocalMap().empty());
  EXPECT_EQ(store.GetLocalToServerMap().size(), 3u) << "the local-to-server map stays";
  EXPECT_EQ(store.RemoveRelation(10), E_FAIL) << "no pair left";
  // Succeeds on the session's pairs only; the server-to-local map stays empty, so code that needs
  // the new pair from the maps has to load again.
  EXPECT_EQ(store.SetRelation(10, 7), S_OK);
  EXPECT_TRUE(store.GetServerToLocalMap().empty()) << "the maps wait for the next Load";
  EXPECT_EQ(store.Close(), S_OK);
  EXPECT_TRUE(store.GetLocalToServerMap().empty());
  // Close gives up the session as well as the maps, and EnsureSession does not open a new one.
  EXPECT_EQ(store.EnsureSession(), E_FAIL);
}

TEST_F(ScheduleSyncTest, CommitWithoutChangesStillWaitsAndPosts) {
  server_.Reply("GET SyncCalendar", "3,ts.5,,2026/1/6,2026/1/6,10:00,11:00,,,,,\"A\"\n\nrelation\n3,30\nts.9\n");
  server_.Reply("POST SyncCalendar", "12\n");
  // Pins the normal delay, while the store below is given 300 ms to keep the test short.
  EXPECT_EQ(kScheduleCommitDelay, std::chrono::milliseconds(5000));
  CQuorvaneScheduleImp store(std::chrono::milliseconds(300));
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(store.Commit(), S_OK);
  // Only the lower bound is checked, since a busy machine may take longer. The steady clock keeps
  // changes of the system time out of the measurement.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
  // The unchanged pair 3,30 is still sent, as i=3&s=30, and the stamp goes out as -1 although the
  // loaded list was stamped 9.
  EXPECT_EQ(server_.LastUpload(), std::string("page=SyncCalendar&label=Fenwarp1&i=0&rt=ts.-1&i=3&s=30") + kUploadTail);
  store.Close();

  // A refused upload is the commit's failure.
  server_.Reply("POST SyncCalendar", "ErrorCode,10101,refused\n");
  // The calendar reply from above still answers, so this Load succeeds and the failure checked
  // below is that of the upload.
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  store.DeleteRecord(3);
  EXPECT_EQ(store.Commit(), E_FAIL);
  store.Close();
}

TEST_F(ScheduleSyncTest, DeleteAllRecordsSendsEachIdWithItsDateAndNoPair) {
  // Both records have a pair, and record 4 ends a day after it starts, so the upload can show
  // which of its dates is sent and whether a pair survives the deletion.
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
  // The report is reached through a static getter, so the exact count also requires that no rows
  // of an earlier test remain in it.
  EXPECT_EQ(report.GetTotalScheduleDetailLogCount(), 2);
  const std::string page = report.GetNextScheduleDetailLogReport();
  EXPECT_NE(page.find("Meet"), std::string::npos) << page;
  EXPECT_NE(page.find("Fair"), std::string::npos) << page;
  // The search needs a 0 right after the slash; a row that read 3/30 would not match.
  EXPECT_NE(page.find("3/0"), std::string::npos) << page;
  EXPECT_NE(page.find("4/0"), std::string::npos) << page;
  ASSERT_EQ(store.Commit(), S_OK);
  // The date sent as pd is the start: record 4 runs from 1/7 to 1/8 and sends 2026.1.7. No s field
  // follows, because the pairs 3,30 and 4,40 went with their records.
  EXPECT_EQ(server_.LastUpload(), std::string("page=SyncCalendar&label=Fenwarp1&i=3&pd=da.2026.1.5&i=4&pd=da.2026.1.7"
                                              "&i=0&rt=ts.-1") +
                                      kUploadTail);
  store.Close();
}

TEST_F(ScheduleSyncTest, PutRecordGivesUpTheCallersTextsOnSuccessOnly) {
  server_.Reply("GET SyncCalendar", "3,ts.5,,2026/1/6,2026/1/6,10:00,11:00,,,,,\"Old\"\n\nrelation\nts.9\n");
  server_.Reply("POST SyncCalendar", "12\n0,0\n");
  CQuorvaneScheduleImp store(std::chrono::milliseconds(0));
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  // Fills three texts and the exception dates, so that the checks below can see whether each of
  // them was given up or kept.
  auto fill = [](SyncCalendarRecord* record, int32_t id) {
    record->id = id;
    record->start_date = record->end_date = {2026, 1, 9};
    record->event.Set("Ev");
    record->detail.Set("Detail");
    record->memo.Set("Memo");
    record->exception_dates = {{2026, 1, 16}};
  };
  SyncCalendarRecord unknown;
  // A nonzero id must name a record of the loaded list. 99 is not in it, so the put fails and the
  // caller still has its texts to use or retry with.
  fill(&unknown, 99);
  EXPECT_EQ(store.PutRecord(&unknown, 5), E_FAIL);
  EXPECT_STREQ(unknown.detail.c_str(), "Detail") << "a failed put leaves the record";
  EXPECT_EQ(unknown.exception_dates.size(), 1u);
  SyncCalendarRecord changed;
  fill(&changed, 3);
  ASSERT_EQ(store.PutRecord(&changed, 5), S_OK);
  SyncCalendarRecord fresh;
  // Id 0 asks for a new record, so no lookup can refuse it as it did 99.
  fill(&fresh, 0);
  ASSERT_EQ(store.PutRecord(&fresh, 6), S_OK);
  for (const SyncCalendarRecord* record : {&changed, &fresh}) {
    EXPECT_TRUE(record->event.empty());
    EXPECT_TRUE(record->detail.empty());
    EXPECT_TRUE(record->memo.empty());
    EXPECT_TRUE(record->exception_dates.empty());
  }
  // Checked after the caller's texts were emptied, so the list's text cannot depend on the
  // caller's record.
  EXPECT_STREQ(store.FindRecord(3)->detail.c_str(), "Detail") << "the list has its own copy";
  EXPECT_EQ(store.PutRecord(nullptr, 1), E_POINTER);
  ASSERT_EQ(store.Commit(), S_OK);
  // For the changed record pd is the date before the change, 1/6, while sd and ed carry the new
  // 1/9. The new record has no earlier date and so no pd; its local id 6 goes out as s=6, whereas
  // the 5 given for record 3 does not appear.
  EXPECT_EQ(server_.LastUpload(),
            std::string("page=SyncCalendar&label=Fenwarp1"
                        "&i=3&pd=da.2026.1.6&sd=da.2026.1.9&ed=da.2026.1.9&c=Ev&d=Detail&m=Memo&e=da.2026.1.16"
                        "&i=0&sd=da.2026.1.9&ed=da.2026.1.9&c=Ev&d=Detail&m=Memo&s=6&e=da.2026.1.16"
                        "&i=0&rt=ts.-1") +
                kUploadTail);
  store.Close();
}

// Runs two full rounds on one store object, as nothing of the first round may survive Close and
// the next Open.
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
  // Two requests show that the second Load downloaded again instead of reusing the first list.
  EXPECT_EQ(server_.Count("GET /q/qrv4.exe?page=SyncCalendar&"), 2);
  ASSERT_EQ(store.GetRecords()->size(), 1u);
  EXPECT_EQ(store.GetRecords()->count(7), 1u);
  EXPECT_EQ(store.FindRecord(3), nullptr);
  EXPECT_EQ(store.GetServerToLocalMap(), (ScheduleRelationMap{{7, 70}}));
  EXPECT_EQ(store.GetTimestamp(), 19);
  ASSERT_EQ(store.Commit(), S_OK);
  // Only the pair 7,70 is left to send. A deletion kept from the first round would add i=3 with
  // its pd date.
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
  for (const Case& c : cases) {
    // Both good replies are restored before one is replaced, so each case fails through a single
    // download. The same store serves all cases, which also shows that it can be opened again
    // after a failed Load.
    server_.Reply("GET SyncSetting", kSettings);
    server_.Reply("GET SyncCalendar", "3,ts.5,,2026/1/6,2026/1/6,,,,,,,\"A\"\n\nrelation\n3,30\nts.9\n");
    server_.Reply(c.page, c.reply);
    ASSERT_EQ(store.Open(), S_OK);
    EXPECT_EQ(store.Load(), E_FAIL) << c.name;
    EXPECT_FALSE(store.IsLoaded());
    store.Close();
  }
  // Nothing is expected to answer here. The result of Open is left unchecked, because the test is
  // about Load and Commit failing.
  SetParameter(&CActivexInputParameters::SetServerUrl, "http://127.0.0.1:1/q/qrv4.exe");
  store.Open();
  EXPECT_EQ(store.Load(), E_FAIL) << "no server";
  EXPECT_EQ(store.Commit(), E_FAIL);
  store.Close();
  // Neither the failed loads nor the closes after them sent an upload to the fake server.
  EXPECT_EQ(server_.Count("POST "), 0);
}

}  // namespace
}  // namespace synccontrol
