// The sync client library against qrv4.exe under zws, as the desktop
// control uses it: a session with the Login cookie of a form login in its
// extra header line. tests/syncclient_e2e_test.sh lays out the instance,
// starts zws once, signs the first user in and runs this program with
// SYNC_E2E_URL and SYNC_E2E_LOGIN (the cookie's value) set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "syncclient/office_session.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_http_session.h"
#include "syncclient/sync_lists.h"

namespace syncclient {
namespace {

// An unset variable becomes an empty string, so that SetUp can test both variables with empty()
// alone.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// Gives each test its own office session, connected and signed in by the Login cookie. The server
// behind it is shared by the tests, so what one test uploads stays there until it is deleted; the
// address and calendar tests therefore delete what they made.
class SyncE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string url = Environment("SYNC_E2E_URL");
    const std::string login = Environment("SYNC_E2E_LOGIN");
    // A fatal failure in SetUp keeps the test body from running, so a run without the script stops
    // here with the hint and not with connection errors.
    ASSERT_FALSE(url.empty() || login.empty()) << "run through syncclient_e2e_test.sh";
    ASSERT_EQ(office_.Connect(url.c_str(), nullptr, 0), 1) << SyncGetLastError();
    ASSERT_EQ(office_.SetLabel("Fenwarp", 1), 1);
    ASSERT_EQ(office_.SetLocaleCookie("en_US.UTF-8"), 1);
    ASSERT_EQ(office_.SetExtraHeader(("Cookie:Login=" + login + ";path=/").c_str()), 1);
  }

  COfficeSession office_;
};

// Makes one column of an address card; the column number goes into the item id, and ValueOf looks
// columns up by the same number.
SyncAddressValue Value(int32_t column, const char* text) {
  SyncAddressValue value;
  value.item.id = column;
  value.text.Set(text);
  return value;
}

std::string ValueOf(const SyncAddressRecord& card, int32_t column) {
  const SyncAddressValue* value = card.FindValue(column);
  return value == nullptr ? "<none>" : value->text.c_str();
}

// Splits a day count since 1970/1/1 (UTC) into the three numbers of a SyncDate. The double casts
// are needed because the chrono year converts explicitly to int, and month and day to unsigned.
SyncDate DateOf(std::chrono::sys_days day) {
  std::chrono::year_month_day date(day);
  return {static_cast<int32_t>(static_cast<int>(date.year())),
          static_cast<int32_t>(static_cast<unsigned>(date.month())),
          static_cast<int32_t>(static_cast<unsigned>(date.day()))};
}

TEST_F(SyncE2eTest, SettingsAndAddressItems) {
  SyncSettingRecord* settings = office_.LoadSettings();
  ASSERT_NE(settings, nullptr) << SyncGetLastError();
  EXPECT_EQ(settings->device_type, 4);
  EXPECT_EQ(settings->months_before, 1);
  EXPECT_EQ(settings->months_after, 3);
  EXPECT_GT(settings->address_timestamp, 0);  // the request time
  CSyncAddressList list(&office_);
  std::vector<int32_t> ids;
  for (const SyncAddressItem* item = list.FirstItem(); item != nullptr; item = list.NextItem()) {
    ids.push_back(item->id);
  }
  // Fatal, because the reads of ids[0] to ids[9] below need that many entries. The checked places
  // follow one pattern: index n holds -(n + 1), so index 9 holds -10.
  ASSERT_GE(ids.size(), 11u);
  EXPECT_EQ(ids[0], -1);
  EXPECT_EQ(ids[1], -2);
  EXPECT_EQ(ids[9], -10);
}

// Takes one card through upload, change and deletion. The steps build on each other through
// server_id and relation_time, so they cannot be split or reordered.
TEST_F(SyncE2eTest, AddressCardUpChangedAndDeleted) {
  CSyncAddressList list(&office_);
  EXPECT_EQ(list.FirstRecord(), nullptr);
  // A null first record can mean an empty list or a failed download; only the last error tells
  // them apart.
  ASSERT_EQ(SyncGetLastError(), kSyncOk);
  SyncAddressRecord card;
  card.values = {Value(-1, "Taro"), Value(-2, "Yamada"), Value(-10, "t@example.com")};
  // 17 is the local id of the new card. The server picks its own id at the upload, and the
  // relation read below must pair the two.
  ASSERT_NE(list.PutRecord(&card, 17), nullptr);
  ASSERT_EQ(list.SetTimestamp(-1), 1);
  ASSERT_EQ(list.Upload(), 1) << SyncGetLastError();
  // Kept for three uses: the next download must bring the same stamp, the wait below runs until
  // the clock has passed it, and the changed card must carry a later one.
  const int32_t relation_time = list.GetTimestamp();
  EXPECT_GT(relation_time, 0);
  const SyncRelation* pair = list.FirstRelation();
  ASSERT_NE(pair, nullptr);
  const int32_t server_id = pair->server_id;
  EXPECT_NE(server_id, 0);
  EXPECT_EQ(pair->local_id, 17);
  EXPECT_EQ(list.FindRecord(server_id), list.FirstRecord());

  // Drops what the list holds, so that the values checked next come from a new download and not
  // from the card that was just put in.
  list.Reset();
  SyncAddressRecord* stored = list.FindRecord(server_id);
  ASSERT_NE(stored, nullptr) << SyncGetLastError();
  EXPECT_EQ(ValueOf(*stored, -1), "Taro");
  EXPECT_EQ(ValueOf(*stored, -2), "Yamada");
  EXPECT_EQ(ValueOf(*stored, -10), "t@example.com");
  EXPECT_EQ(list.GetTimestamp(), relation_time);
  ASSERT_EQ(list.GetRelationCount(), 1);
  EXPECT_EQ(list.FirstRelation()->local_id, 17);

  // Stamps count seconds: the change must fall into a later one than the
  // upload's (bounded, should the two clocks differ).
  const auto waited_from = std::chrono::steady_clock::now();
  // 1100 milliseconds are a little more than the one second a stamp lasts, so with equal clocks
  // the first condition ends the loop. The steady clock bounds the wait even if the system time is
  // set back.
  while (std::time(nullptr) <= relation_time &&
         std::chrono::steady_clock::now() - waited_from < std::chrono::milliseconds(1100)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The change is made in a copy, because the list refuses a change by the stored record itself
  // (kSyncBadArgument).
  SyncAddressRecord changed = *stored;
  for (SyncAddressValue& value : changed.values) {
    if (value.item.id == -10) value.text.Set("taro@example.org");
  }
  ASSERT_NE(list.PutRecord(&changed, 0), nullptr);
  ASSERT_EQ(list.SetTimestamp(-1), 1);
  ASSERT_EQ(list.Upload(), 1) << SyncGetLastError();
  list.Reset();
  // Looked up again, since a pointer from before Reset must not be used after it.
  stored = list.FindRecord(server_id);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(ValueOf(*stored, -10), "taro@example.org");
  EXPECT_EQ(ValueOf(*stored, -1), "Taro");
  // Strictly later: without the wait above both uploads could fall into the same second and the
  // stamps would be equal.
  EXPECT_GT(stored->timestamp, relation_time);

  // The card and its relation are removed separately and go up together; the checks after the next
  // download need both to be gone.
  ASSERT_EQ(list.DeleteRecord(server_id), 1);
  ASSERT_EQ(list.RemoveRelation(server_id), 1);
  ASSERT_EQ(list.SetTimestamp(-1), 1);
  ASSERT_EQ(list.Upload(), 1) << SyncGetLastError();
  list.Reset();
  EXPECT_EQ(list.FirstRecord(), nullptr);
  EXPECT_EQ(SyncGetLastError(), kSyncOk);
  EXPECT_EQ(list.GetRelationCount(), 0);
}

// Sends a weekly series with one exception up and reads it back, then deletes it. Its dates are
// counted from the current day, so the test does not depend on when it runs.
TEST_F(SyncE2eTest, WeeklyEventWithAnException) {
  using namespace std::chrono;
  // The day is the UTC one. On a Monday the loop below adds two days; on a Wednesday it adds none
  // and the series starts today.
  const sys_days today = floor<days>(system_clock::now());
  // A Wednesday series from the next Wednesday on for eight weeks, without
  // the second one.
  sys_days first = today;
  while (weekday(first) != Wednesday) first += days(1);
  SyncCalendarRecord event;
  event.start_date = DateOf(first);
  // 56 days are eight whole weeks, so the end date is a Wednesday too.
  event.end_date = DateOf(first + days(56));
  event.start_time = {9, 0};
  event.end_time = {10, 0};
  // Kind 3 is "w" in the repeat kind table.
  event.repeat_kind = 3;
  event.repeat_parameter = 3;
  event.event.Set("Weekly");
  event.exception_dates = {DateOf(first + days(7))};
  CSyncScheduleList list(&office_);
  // Asked before the change, because a list that was not downloaded takes none (kSyncNotLoaded).
  // The last error then shows that the download went through.
  ASSERT_GE(list.GetRelationCount(), 0);
  ASSERT_EQ(SyncGetLastError(), kSyncOk);
  ASSERT_NE(list.PutRecord(&event, 5), nullptr);
  ASSERT_EQ(list.SetTimestamp(-1), 1);
  ASSERT_EQ(list.Upload(), 1) << SyncGetLastError();
  int32_t server_id = 0;
  // Searches by the local id given to PutRecord, so other pairs on the server do not matter.
  // Without a match server_id stays 0, which the check below catches.
  for (const SyncRelation* pair = list.FirstRelation(); pair != nullptr;
       pair = list.NextRelation()) {
    if (pair->local_id == 5) server_id = pair->server_id;
  }
  ASSERT_NE(server_id, 0);

  list.Reset();
  SyncCalendarRecord* stored = list.FindRecord(server_id);
  ASSERT_NE(stored, nullptr) << SyncGetLastError();
  EXPECT_EQ(stored->repeat_kind, 3);
  EXPECT_EQ(stored->repeat_parameter, 3);
  // The parentheses keep the macro from taking the comma inside the braces as the start of another
  // argument.
  EXPECT_EQ(stored->start_time, (SyncTime{9, 0}));
  EXPECT_EQ(stored->end_time, (SyncTime{10, 0}));
  EXPECT_EQ(stored->end_date, event.end_date);
  EXPECT_STREQ(stored->event.c_str(), "Weekly");
  EXPECT_EQ(stored->exception_dates, event.exception_dates);
  // A series is named by its start, so both dates must agree; the deletion below depends on it.
  EXPECT_EQ(stored->occurrence_date, stored->repeat_date);

  // Deleted by its occurrence date, the series is gone.
  ASSERT_EQ(list.DeleteRecord(server_id), 1);
  ASSERT_EQ(list.RemoveRelation(server_id), 1);
  ASSERT_EQ(list.Upload(), 1) << SyncGetLastError();
  list.Reset();
  EXPECT_EQ(list.FindRecord(server_id), nullptr);
  // Here the list was loaded but does not hold the id, which is error 15. An empty list asked for
  // its first record leaves kSyncOk instead, as in the address test.
  EXPECT_EQ(SyncGetLastError(), kSyncNoSuchRecord);
}

TEST_F(SyncE2eTest, UploadWithoutTheLoginIsRefused) {
  CSyncAddressList list(&office_);
  // Loads the list while the cookie is still good, so that the refusal shows in the upload and not
  // already in the download.
  ASSERT_GE(list.GetRelationCount(), 0);
  ASSERT_EQ(SyncGetLastError(), kSyncOk);
  // The cookie goes: the next request carries none the server knows.
  ASSERT_EQ(office_.SetExtraHeader("Cookie:Login=none;path=/"), 1);
  SyncAddressRecord card;
  card.values = {Value(-1, "Nobody")};
  ASSERT_NE(list.PutRecord(&card, 3), nullptr);
  EXPECT_EQ(list.Upload(), 0);
  // The refusal arrives as an error line inside the reply, hence error 21 and not the error 7 of a
  // status 401.
  EXPECT_EQ(SyncGetLastError(), kSyncServerError);
  // The number is read from the HTTP session under the office session, since the last error only
  // says that there was an error line.
  EXPECT_EQ(office_.FindSession()->GetLastStatus(), 10101);
}

}  // namespace
}  // namespace syncclient
