// The page requests and the facade against small reply fixtures, served by
// a loopback server of the test's own that answers each page with the reply
// it was given and keeps every request it got.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/text/ole_string.h"
#include "syncclient/office_session.h"
#include "syncclient/sync_address_pages.h"
#include "syncclient/sync_calendar_page.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_fixture_server.h"
#include "syncclient/sync_http_session.h"
#include "syncclient/sync_lists.h"
#include "syncclient/sync_mail_relation_pages.h"
#include "syncclient/sync_personal_pages.h"
#include "syncclient/sync_setting_pages.h"

namespace syncclient {
namespace {


// Seven lines that give five items. The names FirstName, LastName and Mail become the ids -1, -2
// and -10, while 5 and 7 keep their numbers. The line with id 0 and the line of item 8, which has
// no name, are dropped. The third field sets first_flag and the fourth second_flag.
const char kItems[] =
    "FirstName,Text,,,\"FirstName\"\n"
    "LastName,Text,1,,\"LastName\"\n"
    "Mail,Text,,,\"Mail\"\n"
    "5,Text,,1,\"Nickname\"\n"
    "7,File,,,\"Photo\"\n"
    "0,Text,,,\"Zero\"\n"
    "8,Text,,,\n";

// Gives each test an open session against its own loopback server. A test first sets the reply for
// a page, then makes the call that requests it, and last compares what was parsed or what the
// server received. A failed ASSERT in SetUp keeps the test body from running.
class SyncPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(office_.Connect(server_.Url().c_str(), nullptr, 0), 1);
    ASSERT_EQ(office_.SetLabel("Fenwarp", 1), 1);
    session_ = office_.FindSession();
    ASSERT_NE(session_, nullptr);
    // Set for all the tests here because a download of the address cards fetches the items first.
    server_.Reply("GET SyncAddressItem", kItems);
  }

  // Declared before office_, so that the server is destroyed after it and still runs while the
  // session goes away.
  SyncFixtureServer server_;
  COfficeSession office_;
  CSyncHttpSession* session_ = nullptr;
};

TEST_F(SyncPagesTest, SettingLinesGiveModesMonthsAndAddressItems) {
  std::string ids;
  // Builds ",1,2,x,-7,5,...,100" to fill the hundred id slots. The unreadable third entry must
  // leave 0 in its slot without shifting the ones after it, and the negative fourth must be kept.
  for (int i = 1; i <= 100; ++i) ids += i == 3 ? ",x" : i == 4 ? ",-7" : "," + std::to_string(i);
  server_.Reply("GET SyncSetting",
                "s,Down,13,0\nt,\"Sync\",,\na,Sync,1,30,1,0,ts.99" + ids +
                    "\nw,Down,2,7,x\nm,DOWN,12\nq,Sync\n");
  SyncSettingRecord* settings = office_.LoadSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(server_.Requests().back(),
            "GET /q/qrv4.exe?page=SyncSetting&dtype=QuorvaneOutlook&max=38&csv=1&notimecard=1");
  // "Down" gives mode 5 and "Sync" mode 3. The schedule's 13 is split into its digits: 1 month
  // before and 3 after.
  EXPECT_EQ(settings->schedule_mode, 5);
  EXPECT_EQ(settings->months_before, 1);
  EXPECT_EQ(settings->months_after, 3);
  EXPECT_EQ(settings->todo_mode, 3);
  EXPECT_EQ(settings->address_mode, 3);
  EXPECT_EQ(settings->address_count, 30);
  EXPECT_EQ(settings->address_flags, 2);
  EXPECT_EQ(settings->address_timestamp, 99);
  EXPECT_EQ(settings->address_item_ids[0], 1);
  EXPECT_EQ(settings->address_item_ids[2], 0);
  EXPECT_EQ(settings->address_item_ids[3], -7);
  EXPECT_EQ(settings->address_item_ids[99], 100);
  EXPECT_EQ(settings->mail_mode, 5);
  EXPECT_EQ(settings->mail_first_number, 7);
  // The "x" in the second number's place is not a number and reads as 0.
  EXPECT_EQ(settings->mail_second_number, 0);
  // "DOWN" gives the same mode as "Down", so the mode word is matched without regard to case.
  EXPECT_EQ(settings->memo_mode, 5);
  EXPECT_EQ(settings->memo_number, 12);
  EXPECT_EQ(settings->device_type, 4);
  // Loaded: a second call asks nothing; a reset keeps the device type.
  size_t requests = server_.Requests().size();
  EXPECT_EQ(office_.LoadSettings(), settings);
  EXPECT_EQ(server_.Requests().size(), requests);
  // The reset clears the settings in place, which is why the pointer from the first call can still
  // be read below.
  session_->GetSettingRequest()->Reset();
  EXPECT_EQ(settings->schedule_mode, 0);
  EXPECT_EQ(settings->device_type, 4);
}

TEST_F(SyncPagesTest, VersionIsTimesTen) {
  // The line "name,x" comes first to show that lines before VERSION are passed over. 2.5 is kept
  // as the integer 25 and 1.5 as 15.
  server_.Reply("GET SyncQVVersion", "name,x\nVERSION,2.5,1.5\n");
  CSyncQVVersionRequest* version = session_->GetQVVersionRequest();
  ASSERT_EQ(version->Download(true), 1);
  EXPECT_EQ(server_.Requests().back(),
            "GET /q/qrv4.exe?page=SyncQVVersion&_Logout=1&_System=Login&csv=1&notimecard=1");
  EXPECT_EQ(version->GetVersion().major, 25);
  EXPECT_EQ(version->GetVersion().minor, 15);
}

// The columns start at the fifth field of the header and end at its first empty one, so
// "5,FirstName,999,,Tel" gives three columns and Tel is none. The later LastName header changes
// nothing, and the line starting with "x" has no numeric id and gives no card. After the blank
// line come the relation pairs and the list's own timestamp.
TEST_F(SyncPagesTest, AddressColumnsComeFromTheFirstHeaderAndOutliveResets) {
  server_.Reply("GET SyncAddress",
                "1,ts.3,1,g,x\n"  // before the header: no record
                "0,,,,5,FirstName,999,,Tel\n"
                "12,ts.40,1,\"Friends\",nick,Taro,dropped,t@example.com\n"
                "0,,,,LastName\n"
                "x,ts.1,1,,a,b,c\n"
                "13,ts.41,2,,,Jiro\n"
                "\nrelation\n12,7\nts.50\n");
  CSyncAddressList list(&office_);
  std::vector<int32_t> items;
  for (const SyncAddressItem* item = list.FirstItem(); item != nullptr; item = list.NextItem()) {
    items.push_back(item->id);
  }
  // The items come in the order of their lines, not sorted by id.
  EXPECT_EQ(items, (std::vector<int32_t>{-1, -2, -10, 5, 7}));
  const SyncAddressItem* last_name = session_->GetAddressItemRequest()->FindItem(-2);
  ASSERT_NE(last_name, nullptr);
  EXPECT_TRUE(last_name->first_flag);
  EXPECT_EQ(session_->GetAddressItemRequest()->FindItem(5)->kind, kSyncItemText);
  EXPECT_TRUE(session_->GetAddressItemRequest()->FindItem(5)->second_flag);
  EXPECT_EQ(session_->GetAddressItemRequest()->FindItem(7)->kind, kSyncItemFile);

  SyncAddressRecord* card = list.FirstRecord();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->id, 12);
  EXPECT_EQ(card->timestamp, 40);
  EXPECT_STREQ(card->group.c_str(), "Friends");
  // Two values: the third field of the columns, of the unknown 999, is
  // dropped, and the field after them belongs to no column.
  ASSERT_EQ(card->value_count(), 2);
  EXPECT_EQ(card->values[0].item.id, 5);
  EXPECT_STREQ(card->values[0].text.c_str(), "nick");
  EXPECT_EQ(card->values[1].item.id, -1);
  EXPECT_STREQ(card->values[1].text.c_str(), "Taro");
  SyncAddressRecord* second = list.NextRecord();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->id, 13);
  EXPECT_EQ(second->type, 2);
  // Jiro is in the sixth field, so it falls to the second column, FirstName. The empty field
  // before it still takes up the first value.
  EXPECT_STREQ(second->values[1].text.c_str(), "Jiro");
  EXPECT_EQ(list.NextRecord(), nullptr);
  // This is the ts.50 of the relation part; the timestamps 40 and 41 belong to the cards.
  EXPECT_EQ(list.GetTimestamp(), 50);
  EXPECT_EQ(list.GetRelationCount(), 1);

  // The column list stays through a reset and a download of another header.
  const auto& columns = session_->GetAddressRequest()->GetColumns();
  ASSERT_EQ(columns.size(), 3u);
  // The unknown column 999 stays in the list, because its place is needed to skip the matching
  // field of each card.
  EXPECT_FALSE(columns[2].known);
  list.Reset();
  // Under the kept columns "n" belongs to item 5 and "f" to FirstName. Had the new header counted,
  // "n" would be the LastName value.
  server_.Reply("GET SyncAddress", "0,,,,LastName\n20,ts.1,1,,n,f\n");
  card = list.FirstRecord();
  ASSERT_NE(card, nullptr);
  ASSERT_EQ(card->value_count(), 2);
  EXPECT_EQ(card->values[1].item.id, -1);
  EXPECT_STREQ(card->values[1].text.c_str(), "f");
}

TEST_F(SyncPagesTest, CalendarLinesTakeTheirOccurrenceDate) {
  server_.Reply("GET SyncCalendar",
                "3,ts.10,2026/1/5,2026/1/5,2026/6/30,9:00,10:30,w,3,1,,\"Meet\",\"d\",\"m\","
                "\"Europe/London\",2026/1/12,bad,2026/1/19\n"
                "4,ts.11,2026/2/1,2026/3/4,2026/3/4,,,,,,1,\"One\"\n"
                "5,ts.12,2026/2/1,2026/3/5,,25:00,,zz,x\n");
  CSyncScheduleList list(&office_);
  // FindRecord is the first call on this list, so it does the download itself.
  SyncCalendarRecord* weekly = list.FindRecord(3);
  ASSERT_NE(weekly, nullptr);
  EXPECT_EQ(weekly->repeat_kind, 3);
  EXPECT_EQ(weekly->repeat_parameter, 3);
  EXPECT_EQ(weekly->occurrence_date, (SyncDate{2026, 1, 5}));
  EXPECT_EQ(weekly->start_time, (SyncTime{9, 0}));
  EXPECT_EQ(weekly->end_time, (SyncTime{10, 30}));
  EXPECT_TRUE(weekly->private_flag);
  EXPECT_FALSE(weekly->banner_flag);
  EXPECT_STREQ(weekly->event.c_str(), "Meet");
  EXPECT_STREQ(weekly->zone.c_str(), "Europe/London");
  // The unreadable "bad" between the two dates is skipped and does not end the list of exceptions.
  EXPECT_EQ(weekly->exception_dates,
            (std::vector<SyncDate>{{2026, 1, 12}, {2026, 1, 19}}));
  SyncCalendarRecord* single = list.FindRecord(4);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->repeat_kind, 0);
  // Without a repeat the occurrence date is the start date in the fourth field, not the 2026/2/1
  // in the third.
  EXPECT_EQ(single->occurrence_date, (SyncDate{2026, 3, 4}));
  EXPECT_TRUE(single->banner_flag);
  EXPECT_EQ(single->start_time, SyncTime{});
  SyncCalendarRecord* unknown = list.FindRecord(5);
  ASSERT_NE(unknown, nullptr);
  // An unknown repeat letter gives -1, which keeps it apart from the 0 of a record that does not
  // repeat. The unreadable parameter "x" gives -1 as well.
  EXPECT_EQ(unknown->repeat_kind, -1);
  EXPECT_EQ(unknown->repeat_parameter, -1);
  EXPECT_EQ(unknown->occurrence_date, (SyncDate{2026, 3, 5}));
  // The hour 25 is out of range, so the time ends up the same as one left out.
  EXPECT_EQ(unknown->start_time, SyncTime{});
}

// Follows one changed, one new and one deleted record through an upload. The body has the deletion
// first, then the change, then the new record, and last the timestamp with the relations. The
// reply gives a new timestamp and the server id for the local id.
TEST_F(SyncPagesTest, CalendarUploadWritesOccurrenceDatesAndDeletions) {
  server_.Reply("GET SyncCalendar",
                "3,ts.10,2026/1/5,2026/1/5,2026/6/30,9:00,10:00,w,3,,,\"Meet\"\n"
                "4,ts.11,,2026/3/4,2026/3/4,,,,,,,\"One\"\n"
                "\nrelation\n3,30\n4,40\nts.77\n");
  CSyncScheduleList list(&office_);
  // PutRecord does not download, so the list has to be loaded first.
  ASSERT_NE(list.FirstRecord(), nullptr);
  // Works on a copy, because PutRecord refuses the stored record itself.
  SyncCalendarRecord changed = *list.FindRecord(3);
  changed.start_date = changed.repeat_date = {2026, 1, 6};
  changed.event.Set("Meet & greet");
  changed.occurrence_date = {1999, 1, 1};  // the stored one's stays
  ASSERT_NE(list.PutRecord(&changed, 0), nullptr);
  SyncCalendarRecord fresh;
  fresh.start_date = fresh.end_date = {2026, 4, 1};
  fresh.start_time = {8, 5};
  fresh.event.Set("New");
  fresh.exception_dates = {{2026, 4, 8}};
  // The 9 is the local id: it goes up as "s=9", and the reply line "9,51" gives that record the
  // server id 51.
  ASSERT_NE(list.PutRecord(&fresh, 9), nullptr);
  ASSERT_EQ(list.DeleteRecord(4), 1);
  // The first delete took the record out of the list, so the same id is now unknown.
  EXPECT_EQ(list.DeleteRecord(4), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncNoSuchRecord);

  server_.Reply("POST SyncCalendar", "88\n9,51\n");
  ASSERT_EQ(list.Upload(), 1);
  // In "i=3", pd still names the old occurrence of January 5 while sd has the new start of January
  // 6: pd tells the server which occurrence is meant. "i=4" carries the date of the deleted
  // record, which is why the calendar keeps that record whole.
  EXPECT_EQ(server_.LastUpload(),
            "page=SyncCalendar&label=Fenwarp1"
            "&i=4&pd=da.2026.3.4"
            "&i=3&pd=da.2026.1.5&sd=da.2026.1.6&ed=da.2026.6.30&st=tm.9.0.0&et=tm.10.0.0&t=w&n=3"
            "&c=Meet+%26+greet"
            "&i=0&sd=da.2026.4.1&ed=da.2026.4.1&st=tm.8.5.0&c=New&s=9&e=da.2026.4.8"
            "&i=0&rt=ts.77&i=3&s=30&i=4&s=40&csv=1&notimecard=1&rw=1");
  EXPECT_EQ(list.GetTimestamp(), 88);
  // Once the upload succeeded the occurrence date moves to the new start, so a later change would
  // name January 6.
  EXPECT_EQ(list.FindRecord(3)->occurrence_date, (SyncDate{2026, 1, 6}));
  EXPECT_EQ(list.FindRecord(51)->occurrence_date, (SyncDate{2026, 4, 1}));
  EXPECT_TRUE(session_->GetCalendarRequest()->GetDeletedRecords().empty());
  // The pairs are 3-30, 4-40 and the added 51-9. Deleting record 4 did not remove its pair.
  EXPECT_EQ(list.GetRelationCount(), 3);
}

TEST_F(SyncPagesTest, ToDoAndMemoWriting) {
  server_.Reply("GET SyncToDo",
                "6,ts.3,2026/5/1,3,1,2026/5/2,\"Home\",\"Paint\",\"blue\"\n7,ts.4,,,,,,\n");
  CSyncToDoRequest* todo = session_->GetToDoRequest();
  ASSERT_EQ(todo->Download(false), 1);
  ASSERT_EQ(todo->GetRecords().size(), 1u);  // a to-do needs its name
  const auto* paint = static_cast<const SyncToDoRecord*>(todo->GetRecords()[0]);
  EXPECT_EQ(paint->limit_date, (SyncDate{2026, 5, 1}));
  EXPECT_EQ(paint->priority, 3);
  EXPECT_TRUE(paint->finished);
  EXPECT_STREQ(paint->category.c_str(), "Home");
  EXPECT_STREQ(paint->memo.c_str(), "blue");
  SyncToDoRecord open;
  open.priority = 0;
  open.name.Set("Buy");
  ASSERT_NE(todo->PutRecord(&open, 2), nullptr);
  SyncToDoRecord untitled;
  ASSERT_NE(todo->PutRecord(&untitled, 3), nullptr);
  // The body is written directly here, so it lacks the "&csv=1&notimecard=1&rw=1" seen at the end
  // of bodies sent by Upload.
  std::string body;
  todo->WriteUploadBody(&body);
  // The unchanged to-do 6 is not sent. The untitled one goes up under the default title,
  // percent-encoded, and priority 0 is written out. The timestamp is 0 because the reply held
  // none.
  EXPECT_EQ(body,
            "page=SyncToDo&label=Fenwarp1&i=0&p=0&n=Buy&s=2"
            "&i=0&p=0&n=%E7%84%A1%E9%A1%8C&s=3&i=0&rt=ts.0");

  server_.Reply("GET SyncMemo", "8,ts.1,\"Title\",\"Text\"\n9,ts.1,,\"no title\"\n");
  CSyncMemoRequest* memo = session_->GetMemoRequest();
  ASSERT_EQ(memo->Download(false), 1);
  ASSERT_EQ(memo->GetRecords().size(), 1u);
  SyncMemoRecord changed;
  changed.id = 8;
  changed.text.Set("a=b");
  ASSERT_NE(memo->PutRecord(&changed, 0), nullptr);
  // WriteUploadBody appends to the string, so the to-do body has to go first.
  body.clear();
  memo->WriteUploadBody(&body);
  EXPECT_EQ(body, "page=SyncMemo&label=Fenwarp1&i=8&n=%E7%84%A1%E9%A1%8C&d=a%3Db&i=0&rt=ts.0");
  // The default title is also put into the stored record, not just into the body.
  EXPECT_STREQ(static_cast<SyncMemoRecord*>(memo->FindRecordById(8))->title.c_str(),
               kSyncDefaultTitle);
}

TEST_F(SyncPagesTest, AddressWritingKeysValuesByColumnAndAlwaysNamesTheGroup) {
  server_.Reply("GET SyncAddress", "0,,,,FirstName,LastName,Mail\n12,ts.4,1,,Taro,Yamada,t@x\n");
  CSyncAddressList list(&office_);
  SyncAddressRecord empty = *list.FindRecord(12);
  // Emptying the texts but keeping the three values shows what a cleared card sends: "c=3" still
  // counts them, though no value field is written.
  for (SyncAddressValue& value : empty.values) value.text.Set("");
  ASSERT_NE(list.PutRecord(&empty, 0), nullptr);
  SyncAddressRecord fresh;
  fresh.values.resize(2);
  fresh.values[0].item.id = -1;
  fresh.values[0].text.Set("Hanako");
  fresh.values[1].item.id = -10;
  // Holds "&i=5" on purpose: unless it is encoded, it would start another record in the body.
  fresh.values[1].text.Set("h&i=5@example.com");
  ASSERT_NE(list.PutRecord(&fresh, 21), nullptr);
  std::string body;
  session_->GetAddressRequest()->WriteUploadBody(&body);
  // The changed card sends its empty group as "g=", whereas the new card with an empty group sends
  // no g.
  EXPECT_EQ(body,
            "page=SyncAddress&label=Fenwarp1&i=12&t=1&g=&c=3"
            "&i=0&t=1&c=2&-1=Hanako&-10=h%26i%3D5%40example%2Ecom&s=21&i=0&rt=ts.0");
}

TEST_F(SyncPagesTest, CategoriesUsersMailAndRelationPages) {
  // Two of the four lines count. The capital "C" is not accepted, "c," has no name, and "c,a,b"
  // gives the one name "a,b" because the rest of the line is the name.
  server_.Reply("GET SyncToDoCategory", "c,Home\nC,no\nc,\nc,a,b\n");
  CSyncToDoCategoryRequest* categories = session_->GetToDoCategoryRequest();
  ASSERT_EQ(categories->Download(false), 1);
  ASSERT_EQ(categories->GetRecords().size(), 2u);
  ASSERT_EQ(categories->AddCategory("x&i=5"), 1);
  std::string body;
  categories->WriteUploadBody(&body);
  // The page sends its whole list, downloaded categories included, and not just the added one.
  EXPECT_EQ(body, "page=SyncToDoCategory&c=Home&c=a%2Cb&c=x%26i%3D5");

  // As with the categories, the name runs to the end of the line, so "Ann, Admin" keeps its comma.
  // The lines without a numeric id or without a name are dropped.
  server_.Reply("GET SyncUserList", "1,Ann, Admin\nx,Bob\n2,\n3,Carl\n");
  CSyncUserListRequest* users = session_->GetUserListRequest();
  ASSERT_EQ(users->Download(false), 1);
  ASSERT_EQ(users->GetRecords().size(), 2u);
  EXPECT_STREQ(static_cast<SyncUserRecord*>(users->GetRecords()[0])->name.c_str(), "Ann, Admin");
  SyncUserRecord user;
  EXPECT_EQ(users->PutRecord(&user, 1), nullptr);
  EXPECT_EQ(SyncGetLastError(), kSyncNotOffered);

  server_.Reply("GET SyncMail", "4,ts.1,ts.2,\"Hi\",1,Ann,me,,,a@x,,\"body\"\n5,ts.1,ts.1,,,,,,,,,\n");
  CSyncMailRequest* mail = session_->GetMailRequest();
  ASSERT_EQ(mail->Download(false), 1);
  EXPECT_EQ(server_.Requests().back(),
            "GET /q/qrv4.exe?page=SyncMail&rw=WebMail&csv=1&notimecard=1");
  // Mail 5 has neither subject nor body and is not kept.
  ASSERT_EQ(mail->GetRecords().size(), 1u);
  const auto* received = static_cast<const SyncMailRecord*>(mail->GetRecords()[0]);
  EXPECT_TRUE(received->flag);
  EXPECT_STREQ(received->sixth_text.c_str(), "a@x");
  EXPECT_STREQ(received->body.c_str(), "body");
  // Makes a mail to send from a received one: the texts are copied, but the id and the flag start
  // afresh.
  SyncMailRecord* outgoing = mail->NewMailFrom(*received);
  ASSERT_NE(outgoing, nullptr);
  EXPECT_EQ(outgoing->id, 0);
  EXPECT_FALSE(outgoing->flag);
  // The reply names code 14703 and mail 1. The code becomes the session's last status, and the
  // mail stays queued.
  server_.Reply("POST SyncMail", "ErrorCode,14703,1\n");
  EXPECT_EQ(mail->Upload(), 0);
  EXPECT_EQ(server_.LastUpload(),
            "page=SyncMail&s=Hi&t=me&c=&b=&d=body&csv=1&notimecard=1&rw=1");
  EXPECT_EQ(SyncGetLastError(), kSyncServerError);
  EXPECT_EQ(session_->GetLastStatus(), 14703);
  EXPECT_EQ(mail->GetErrorMailNumber(), 1);
  EXPECT_EQ(mail->GetOutgoingMails().size(), 1u);
  // An empty reply counts as success. It releases the mail, so outgoing must not be used after the
  // next call.
  server_.Reply("POST SyncMail", "");
  EXPECT_EQ(mail->Upload(), 1);
  EXPECT_TRUE(mail->GetOutgoingMails().empty());

  session_->SetLabel("a&b", 1);
  // The timestamp line has a trailing blank that must not spoil the number, and "7,x" has no
  // numeric local id and gives no pair.
  server_.Reply("GET SyncRelation", "ts.9 \n5,6\n7,x\n");
  CSyncRelationRequest* relation = session_->GetRelationRequest();
  ASSERT_EQ(relation->Download(false), 1);
  EXPECT_EQ(server_.Requests().back(),
            "GET /q/qrv4.exe?page=SyncRelation&app=WebMail&label=a%26b1&csv=1&notimecard=1");
  EXPECT_EQ(relation->GetTimestamp(), 9);
  ASSERT_EQ(relation->GetRecords().size(), 1u);
  EXPECT_EQ(relation->SetPair(8, 0), 0);
  ASSERT_EQ(relation->SetPair(8, 9), 1);
  server_.Reply("POST SyncRelation", "123\n");
  ASSERT_EQ(relation->Upload(), 1);
  // The downloaded pair 5-6 goes up with the added 8-9, under the downloaded timestamp 9; the
  // reply then replaces that by 123.
  EXPECT_EQ(server_.LastUpload(),
            "page=SyncRelation&app=WebMail&label=a%26b1&rt=ts.9&i=5&s=6&i=8&s=9"
            "&csv=1&notimecard=1&rw=1");
  EXPECT_EQ(relation->GetTimestamp(), 123);
}

TEST_F(SyncPagesTest, FacadeEdgeCases) {
  server_.Reply("GET SyncAddress",
                "0,,,,FirstName,LastName\n12,ts.4,1,,Taro,Yamada\n13,ts.4,1,,Jiro,Sato\n"
                "\nrelation\n12,1\nts.60\n");
  CSyncAddressList list(&office_);
  // A second Connect fails and keeps the first session.
  uint32_t id = office_.session_id;
  EXPECT_EQ(office_.Connect(server_.Url().c_str(), nullptr, 0), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncAlreadyConnected);
  EXPECT_EQ(office_.session_id, id);

  // Nothing is put before a download, and PutRecord does not download.
  SyncAddressRecord fresh;
  fresh.values.resize(1);
  fresh.values[0].item.id = -1;
  fresh.values[0].text.Set("first");
  EXPECT_EQ(list.PutRecord(&fresh, 5), nullptr);
  EXPECT_EQ(SyncGetLastError(), kSyncNotLoaded);
  EXPECT_EQ(list.SetTimestamp(1), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncNotLoaded);
  EXPECT_EQ(list.SetRelation(3, 4), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncNotLoaded);
  ASSERT_NE(list.FirstRecord(), nullptr);
  // Counted after the first download, to prove that the calls below are answered from the loaded
  // page.
  size_t requests = server_.Requests().size();
  EXPECT_EQ(list.GetRelationCount(), 1);
  EXPECT_NE(list.FindRecord(13), nullptr);
  EXPECT_EQ(server_.Requests().size(), requests);  // at most one download

  // One local id put twice: one pending record with the second data.
  SyncAddressRecord* stored = list.PutRecord(&fresh, 5);
  ASSERT_NE(stored, nullptr);
  fresh.values[0].text.Set("second");
  EXPECT_EQ(list.PutRecord(&fresh, 5), stored);
  EXPECT_EQ(session_->GetAddressRequest()->GetPendingRecords().size(), 1u);
  EXPECT_STREQ(stored->values[0].text.c_str(), "second");

  // A change by the stored record itself, or of an id the list lacks.
  SyncAddressRecord* twelve = list.FindRecord(12);
  EXPECT_EQ(list.PutRecord(twelve, 0), nullptr);
  EXPECT_EQ(SyncGetLastError(), kSyncBadArgument);
  SyncAddressRecord missing;
  missing.id = 99;
  EXPECT_EQ(list.PutRecord(&missing, 0), nullptr);
  EXPECT_EQ(SyncGetLastError(), kSyncNoSuchRecord);
  EXPECT_EQ(list.FindRecord(0), nullptr);
  EXPECT_EQ(SyncGetLastError(), kSyncNoSuchRecord);

  // A modified record deleted goes up as its id alone.
  SyncAddressRecord changed = *twelve;
  changed.group.Set("Work");
  // The change is copied into the stored card, so pointers to it stay good.
  ASSERT_EQ(list.PutRecord(&changed, 0), twelve);
  EXPECT_EQ(twelve->id, 12);
  ASSERT_EQ(list.DeleteRecord(12), 1);
  EXPECT_TRUE(session_->GetAddressRequest()->GetModifiedRecords().empty());
  EXPECT_EQ(list.DeleteRecord(0), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncNoSuchRecord);

  // Relations: ids 0 refused, an unknown one removed leaves the last error.
  EXPECT_EQ(list.SetRelation(0, 4), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncBadArgument);
  ASSERT_EQ(list.SetRelation(13, 2), 1);
  // Setting server id 13 again replaces its local id 2 by 3, so with 12-1 there are two pairs and
  // not three.
  ASSERT_EQ(list.SetRelation(13, 3), 1);
  EXPECT_EQ(list.GetRelationCount(), 2);
  // Plants a known error, so that the check after the two failed removals can tell that they left
  // it alone.
  SyncSetLastError(kSyncNoSuchRecord);
  EXPECT_EQ(list.RemoveRelation(77), 0);
  EXPECT_EQ(list.RemoveRelation(0), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncNoSuchRecord);
  ASSERT_EQ(list.RemoveRelation(12), 1);
  ASSERT_EQ(list.SetTimestamp(-1), 1);

  // The new timestamp is 61, and local id 5 becomes server id 14. That also adds the pair 14-5
  // checked below, next to 13-3; 12-1 was removed before the upload.
  server_.Reply("POST SyncAddress", "61\n5,14\n");
  ASSERT_EQ(list.Upload(), 1);
  EXPECT_EQ(server_.LastUpload(),
            "page=SyncAddress&label=Fenwarp1&i=12&i=0&t=1&c=1&-1=second&s=5"
            "&i=0&rt=ts.-1&i=13&s=3&csv=1&notimecard=1&rw=1");
  // The new card got its id in place, so the pointer from PutRecord outlives the upload.
  EXPECT_EQ(stored->id, 14);
  EXPECT_EQ(list.GetTimestamp(), 61);
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (const SyncRelation* pair = list.FirstRelation(); pair != nullptr;
       pair = list.NextRelation()) {
    pairs.emplace_back(pair->server_id, pair->local_id);
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{13, 3}, {14, 5}}));

  // After Close every call finds no session.
  office_.Close();
  EXPECT_FALSE(office_.IsOpen());
  EXPECT_EQ(office_.timeout, 90000);
  EXPECT_EQ(list.GetTimestamp(), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncNoSuchSession);
  EXPECT_EQ(list.FirstRecord(), nullptr);
  EXPECT_EQ(SyncGetLastError(), kSyncNoSuchSession);
  EXPECT_EQ(office_.SetExtraHeader("Cookie:Login=x;path=/"), 0);
  EXPECT_EQ(office_.LoadSettings(), nullptr);
  CSyncScheduleList schedule(&office_);
  EXPECT_EQ(schedule.GetRelationCount(), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncNoSuchSession);
}

TEST(SyncOfficeSessionTest, FailedConnectClosesAndCopiesShareTheSession) {
  COfficeSession office;
  // Both settings are moved off their defaults, so the checks after the failed Connect show that
  // they were put back.
  office.timeout = 5;
  office.SetRemoteSync();
  EXPECT_EQ(office.remote, 1);
  EXPECT_EQ(office.Connect("ftp://127.0.0.1/x", nullptr, 0), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncBadUrl);
  EXPECT_FALSE(office.IsOpen());
  EXPECT_EQ(office.timeout, 90000);
  EXPECT_EQ(office.remote, 0);
  ASSERT_EQ(office.Connect("http://127.0.0.1:9/x", nullptr, 0), 1);
  COfficeSession copy;
  // Assignment copies the session id, not the session, so closing through office ends it for the
  // copy as well.
  copy = office;
  EXPECT_EQ(copy.session_id, office.session_id);
  EXPECT_NE(copy.FindSession(), nullptr);
  office.Close();
  EXPECT_EQ(copy.FindSession(), nullptr);
  EXPECT_EQ(SyncGetLastError(), kSyncNoSuchSession);
  copy.session_id = 0;
}

// Each case gives a UTF-8 text, a byte length (-1 for up to the terminator) and the expected
// UTF-16 units. The four-byte character becomes two units, so with its "!" the result has three.
// One bad byte refuses the whole text, as in "a\xFF", where the good "a" is not returned either.
// An empty text is valid and gives an empty string, not null.
TEST(SyncBstrTest, Utf8BecomesUtf16AndInvalidTextNothing) {
  struct Case {
    const char* text;
    int length;
    std::u16string expected;
    bool valid;
  } cases[] = {
      {"", -1, u"", true},
      {"abc", -1, u"abc", true},
      {"abc", 2, u"ab", true},
      {"\xE7\x84\xA1\xE9\xA1\x8C", -1, u"\u7121\u984C", true},
      {"\xF0\x9F\x98\x80!", -1, u"\U0001F600!", true},
      {"\xC3", -1, u"", false},           // cut short
      {"\xC0\xAF", -1, u"", false},       // overlong
      {"\xED\xA0\x80", -1, u"", false},   // a surrogate
      {"\xF4\x90\x80\x80", -1, u"", false},  // past U+10FFFF
      {"a\xFF", -1, u"", false},
  };
  for (const Case& c : cases) {
    platform::BStr text(ConvertAnsiToBSTR(c.text, c.length));
    if (!c.valid) {
      EXPECT_EQ(text.get(), nullptr) << c.text;
      continue;
    }
    ASSERT_NE(text.get(), nullptr) << c.text;
    EXPECT_EQ(text.view(), c.expected) << c.text;
    // The terminator is checked too, since a BSTR may be read as a plain zero-terminated string.
    EXPECT_EQ(text.get()[c.expected.size()], 0);
  }
  EXPECT_EQ(ConvertAnsiToBSTR(nullptr, -1), nullptr);
}

TEST(SyncBstrTest, LengthsAndOwnership) {
  // With a null source the length alone counts: three units, set to zero.
  platform::BStr zeros(platform::SysAllocStringLen(nullptr, 3));
  ASSERT_NE(zeros.get(), nullptr);
  EXPECT_EQ(platform::SysStringLen(zeros.get()), 3u);
  EXPECT_EQ(zeros.view(), std::u16string(3, u'\0'));
  platform::BStr copy(platform::SysAllocString(u"hello"));
  EXPECT_EQ(platform::SysStringLen(copy.get()), 5u);
  uint32_t bytes = 0;
  // The four bytes before the text hold its length in bytes, not units: "hello" has 5 units of 2
  // bytes, so 10.
  std::memcpy(&bytes, reinterpret_cast<const char*>(copy.get()) - 4, 4);
  EXPECT_EQ(bytes, 10u);
  platform::BStr moved(std::move(copy));
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_EQ(moved.view(), u"hello");
  // release gives the string up, so it has to be freed by hand below; moved no longer does it.
  platform::BSTR raw = moved.release();
  EXPECT_EQ(moved.get(), nullptr);
  platform::SysFreeString(raw);
  // Freeing null is allowed and does nothing.
  platform::SysFreeString(nullptr);
  EXPECT_EQ(platform::SysStringLen(nullptr), 0u);
  EXPECT_EQ(platform::SysAllocString(nullptr), nullptr);
}

}  // namespace
}  // namespace syncclient
